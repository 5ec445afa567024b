#pragma once

#include "model/AlarmModel.h"

#include <QObject>
#include <QString>
#include <QVariant>

class ChannelControl;
class QQmlApplicationEngine;

// The alarm settings of the alarm screens (context property "AlarmControl")
// and the alarm part of the main screen.
class AlarmControl : public QObject
{
    Q_OBJECT
public:
    explicit AlarmControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // The alarm-number page (root "changealms(int, QString, QVariant)").
    void onAlarm1To8ArgsChange(int alarmIndex, QString type, QVariant val);
    // Root "alarmcontrol(bool)".
    void initUI(bool state);

private:
    AlarmModel mAlarmModel;
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
};
