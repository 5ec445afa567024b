#pragma once

#include "model/SaveModel.h"

#include <QObject>

class ChannelControl;
class FileControl;
class MeasureControl;
class QQmlApplicationEngine;
class QQuickWindow;

// The save settings of the Save pages (context property "SaveControl") and
// the manual save.
class SaveControl : public QObject
{
    Q_OBJECT
public:
    explicit SaveControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, MeasureControl *measureControl,
        FileControl *fileControl, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();

    // The root window's answer to sigScreenShot: saves a picture of itself.
    Q_INVOKABLE void screenShot(QQuickWindow *win);

public slots:
    // Root "savecontrol(bool)".
    void initUI(bool state);

signals:
    // An image save needs the root window's picture.
    void sigScreenShot();

private:
    SaveModel mSaveModel;
    MeasureControl *mMeasureControl = nullptr;
    FileControl *mFileControl = nullptr;
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
};
