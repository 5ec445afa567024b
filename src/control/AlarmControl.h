#pragma once

#include "model/AlarmModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class ChannelControl;
class QQmlApplicationEngine;
class UnitBase;

// The alarm settings of the alarm screens (context property "AlarmControl")
// and the alarm part of the main screen: the switches and per-number
// settings the evaluation uses, kept in "config/alarm.conf" (the model's
// file) and passed on to the embedded model; the per-channel alarms of the
// units, kept in the units' files; the logic alarms of the pulse unit; and
// the alarm list and number states for the main screen.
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
    Q_PROPERTY(
        QStringList allUnitName READ getAllUnitName WRITE setAllUnitName NOTIFY sigAllUnitName)
    Q_PROPERTY(QString unitName READ getUnitName WRITE setUnitName NOTIFY sigUnitName)
    Q_PROPERTY(QStringList allChName READ getAllChName WRITE setAllChName NOTIFY sigAllChName)
    Q_PROPERTY(QString setupChName READ getSetupChName WRITE setSetupChName NOTIFY sigSetupChName)
    Q_PROPERTY(QJsonObject alarmArgs READ getAlarmArgs WRITE setAlarmArgs NOTIFY sigAlarmArgs)
    Q_PROPERTY(QJsonObject copyData READ getCopyData WRITE setCopyData NOTIFY sigCopyData)
    // Written by the logic page only; they have no change signal.
    Q_PROPERTY(QString logicCondition READ getLogicCondition WRITE setLogicCondition)
    Q_PROPERTY(QString logicPattern READ getLogicPattern WRITE setLogicPattern)
public:
    explicit AlarmControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // Factory settings (the initial-setting command too). The alarm numbers
    // show the default colours; the model's filters and the file stay as
    // they are until the page changes a number.
    void initProperty();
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

    // "Alarm1~8" and the live units without "Pulse".
    QStringList getAllUnitName();
    void setAllUnitName(QStringList names);
    QString getUnitName() const { return mUnitName; }
    void setUnitName(QString name);
    QStringList getAllChName() const { return mAllChName; }
    void setAllChName(QStringList names);
    QString getSetupChName() const { return mSetupChName; }
    void setSetupChName(QString name);
    QJsonObject getAlarmArgs() const { return mAlarmArgs; }
    void setAlarmArgs(QJsonObject args);
    QJsonObject getCopyData() const { return mCopyData; }
    void setCopyData(QJsonObject data);
    QString getLogicCondition() const { return mLogicCondition; }
    void setLogicCondition(QString text);
    QString getLogicPattern() const { return mLogicPattern; }
    void setLogicPattern(QString text);

    AlarmModel mAlarmModel;

public slots:
    // The alarm-number page (root "changealms(int, QString, QVariant)").
    void onAlarm1To8ArgsChange(int alarmIndex, QString type, QVariant val);
    // Root "alarmcontrol(bool)"; an opened screen shows the chosen
    // channel's alarms as they are now.
    void initUI(bool state);
    // The set of live units changed.
    void onUnitNumChange(QStringList units, QString unit);

signals:
    void sigAlarmSwitch();
    void sigAlarmHold();
    void sigAlarmBuzzer();
    void sigAlarmHistory();
    void sigAlarmCond();
    void sigAlarm1To8();
    void sigAlarmMessage();
    void sigAlarmState();
    void sigAllUnitName();
    void sigUnitName();
    void sigAllChName();
    void sigSetupChName();
    void sigAlarmArgs();
    void sigCopyData();
    // "Pulse" was chosen: per P1 to P8 whether it is a logic channel.
    void sigPulseLogic(QList<bool> states);

private:
    void loadArgs();
    void passFilter(int number, int filterIndex);
    // The chosen channel's alarms read again from its unit, without storing
    // anything; the page hears of it when they changed.
    void refreshAlarmArgs();
    // The chosen unit; null (and logged under `operation`) without a channel
    // control or when no live unit has the chosen identifier.
    QSharedPointer<UnitBase> chosenUnit(const char *operation) const;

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
    int mUnitId = -1;
    QStringList mAllUnitName;
    QString mUnitName;
    QStringList mAllChName;
    QString mSetupChName;
    QJsonObject mAlarmArgs;
    QJsonObject mCopyData;
    QString mLogicCondition;
    QString mLogicPattern;
};
