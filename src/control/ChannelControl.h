#pragma once

#include "model/ChannelModel.h"

#include <QObject>
#include <QString>

class QQmlApplicationEngine;
class ScreenControl;

// The control of the channel screen (context property "ChannelControl"). It
// holds the system's one channel registry; everyone else reaches the registry
// through this control.
class ChannelControl : public QObject
{
    Q_OBJECT
public:
    explicit ChannelControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ScreenControl *screenControl);
    void setRootObject(QObject *root);
    void initArgs();

    ChannelModel mChannelModel;

public slots:
    // Opening (true) or closing (false) of the channel screen (root
    // "channelcontrol(bool)").
    void initUI(bool state);
    // Page change inside the channel screen (root "subunittype(QString, int)").
    void initSubModualUI(QString unitName, int index);
    // Zero adjustment of the open list page's unit (root "zero()").
    void onZeroAdjust();

private:
    ScreenControl *mScreenControl = nullptr;
    QObject *mRootObject = nullptr;
};
