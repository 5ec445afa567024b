#pragma once

#include "model/AlarmModel.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class ChannelControl;
class QQmlApplicationEngine;

// The alarm settings of the alarm screens (context property "AlarmControl")
// and the alarm part of the main screen: the switches and per-number
// settings the evaluation uses, kept in "config/alarm.conf" (the model's
// file) and passed on to the embedded model, and the alarm list and number
// states for the main screen.
class AlarmControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool alarmSwitch READ getAlarmSwitch WRITE setAlarmSwitch NOTIFY sigAlarmSwitch)
    Q_PROPERTY(bool alarmHold READ getAlarmHold WRITE setAlarmHold NOTIFY sigAlarmHold)
    Q_PROPERTY(bool alarmBuzzer READ getAlarmBuzzer WRITE setAlarmBuzzer NOTIFY sigAlarmBuzzer)
    Q_PROPERTY(int alarmHistory READ getAlarmHistory WRITE setAlarmHistory NOTIFY sigAlarmHistory)
    Q_PROPERTY(QList<int> alarmCond READ getAlarmCond WRITE setAlarmCond NOTIFY sigAlarmCond)
    Q_PROPERTY(QJsonArray alarm1To8 READ getAlarm1To8 WRITE setAlarm1To8 NOTIFY sigAlarm1To8)
    Q_PROPERTY(
        QJsonArray alarmMessage READ getAlarmMessage WRITE setAlarmMessage NOTIFY sigAlarmMessage)
    Q_PROPERTY(QList<bool> alarmState READ getAlarmState WRITE setAlarmState NOTIFY sigAlarmState)
public:
    explicit AlarmControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // The record-interval fan-out.
    void setRecordInterval(double seconds);

    bool getAlarmSwitch() const { return mAlarmSwitch; }
    void setAlarmSwitch(bool on);
    bool getAlarmHold() const { return mAlarmHold; }
    void setAlarmHold(bool on);
    bool getAlarmBuzzer() const { return mAlarmBuzzer; }
    void setAlarmBuzzer(bool on);
    int getAlarmHistory() const { return mAlarmHistory; }
    void setAlarmHistory(int history);
    QList<int> getAlarmCond() const { return mAlarmCond; }
    void setAlarmCond(QList<int> conditions);
    QJsonArray getAlarm1To8() const { return mAlarm1To8; }
    void setAlarm1To8(QJsonArray array);
    QJsonArray getAlarmMessage() const { return mAlarmMessage; }
    void setAlarmMessage(QJsonArray rows);
    QList<bool> getAlarmState() const { return mAlarmState; }
    void setAlarmState(QList<bool> states);

    AlarmModel mAlarmModel;

public slots:
    // The alarm-number page (root "changealms(int, QString, QVariant)").
    void onAlarm1To8ArgsChange(int alarmIndex, QString type, QVariant val);
    // Root "alarmcontrol(bool)".
    void initUI(bool state);

signals:
    void sigAlarmSwitch();
    void sigAlarmHold();
    void sigAlarmBuzzer();
    void sigAlarmHistory();
    void sigAlarmCond();
    void sigAlarm1To8();
    void sigAlarmMessage();
    void sigAlarmState();

private:
    void loadArgs();
    void passFilter(int number, int filterIndex);

    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;

    bool mAlarmSwitch = false;
    bool mAlarmHold = false;
    bool mAlarmBuzzer = false;
    int mAlarmHistory = 1;
    QList<int> mAlarmCond { 0, 0, 0, 0, 0, 0, 0, 0 };
    QJsonArray mAlarm1To8;
    QJsonArray mAlarmMessage;
    QList<bool> mAlarmState { false, false, false, false, false, false, false, false };
};
