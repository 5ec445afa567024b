#pragma once

#include "model/TriggerModel.h"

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

// The trigger settings of the trigger screens (context property
// "TriggerControl"): the ones the trigger evaluation uses, kept in
// "config/trigger.conf" (the model's file) and passed on to the embedded
// model; the per-channel start and stop conditions of the units, kept in the
// units' files; the logic trigger of the pulse unit; the edge of the
// external trigger input; the relay of the run state to the model and of the
// main screen's manual trigger.
class TriggerControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QStringList allUnitName READ getAllUnitName WRITE setAllUnitName NOTIFY sigAllUnitName)
    Q_PROPERTY(QStringList allChName READ getAllChName WRITE setAllChName NOTIFY sigAllChName)
    Q_PROPERTY(QString unitName READ getUnitName WRITE setUnitName NOTIFY sigUnitName)
    Q_PROPERTY(bool trigSwitch READ getTrigSwitch WRITE setTrigSwitch NOTIFY sigTrigSwitch)
    Q_PROPERTY(int trigTiming READ getTrigTiming WRITE setTrigTiming NOTIFY sigTrigTiming)
    Q_PROPERTY(int preTrigDay READ getPreTrigDay WRITE setPreTrigDay NOTIFY sigPreTrigDay)
    Q_PROPERTY(int preTrigHour READ getPreTrigHour WRITE setPreTrigHour NOTIFY sigPreTrigHour)
    Q_PROPERTY(int preTrigMin READ getPreTrigMin WRITE setPreTrigMin NOTIFY sigPreTrigMin)
    Q_PROPERTY(int preTrigSec READ getPreTrigSec WRITE setPreTrigSec NOTIFY sigPreTrigSec)
    Q_PROPERTY(
        int startConditon READ getStartConditon WRITE setStartConditon NOTIFY sigStartConditon)
    Q_PROPERTY(int stopConditon READ getStopConditon WRITE setStopConditon NOTIFY sigStopConditon)
    Q_PROPERTY(
        bool extTrigSwitch READ getExtTrigSwitch WRITE setExtTrigSwitch NOTIFY sigExtTrigSwitch)
    Q_PROPERTY(int extTrigSlope READ getExtTrigSlope WRITE setExtTrigSlope NOTIFY sigExtTrigSlope)
    Q_PROPERTY(QList<int> preTrigMaxTime READ getPreTrigMaxTime WRITE setPreTrigMaxTime NOTIFY
            sigPreTrigMaxTime)
    Q_PROPERTY(QString setupChName READ getSetupChName WRITE setSetupChName NOTIFY sigSetupChName)
    Q_PROPERTY(QJsonObject setupData READ getSetupData WRITE setSetupData NOTIFY sigSetupData)
    Q_PROPERTY(QJsonObject copyData READ getCopyData WRITE setCopyData NOTIFY sigCopyData)
    // Written by the logic page only; they have no change signal.
    Q_PROPERTY(int logicStart READ getLogicStart WRITE setLogicStart)
    Q_PROPERTY(int logicStop READ getLogicStop WRITE setLogicStop)
    Q_PROPERTY(QString logicStartCond READ getLogicStartCond WRITE setLogicStartCond)
    Q_PROPERTY(QString logicStopCond READ getLogicStopCond WRITE setLogicStopCond)
public:
    explicit TriggerControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    // Factory settings, then the stored ones.
    void initArgs();
    // Factory settings (the initial-setting command too); the edge of the
    // external input stays as it is.
    void initProperty();

    // The live units without "Pulse" (the pulse unit has its own page).
    QStringList getAllUnitName();
    void setAllUnitName(QStringList names);
    QStringList getAllChName() const { return mAllChName; }
    void setAllChName(QStringList names);
    QString getUnitName() const { return mUnitName; }
    void setUnitName(QString name);

    bool getTrigSwitch() const { return mTrigSwitch; }
    void setTrigSwitch(bool on);
    int getTrigTiming() const { return mTrigTiming; }
    void setTrigTiming(int timing);
    int getPreTrigDay() const { return mPreTrigDay; }
    void setPreTrigDay(int days);
    int getPreTrigHour() const { return mPreTrigHour; }
    void setPreTrigHour(int hours);
    int getPreTrigMin() const { return mPreTrigMin; }
    void setPreTrigMin(int minutes);
    int getPreTrigSec() const { return mPreTrigSec; }
    void setPreTrigSec(int seconds);
    int getStartConditon() const { return mStartConditon; }
    void setStartConditon(int condition);
    int getStopConditon() const { return mStopConditon; }
    void setStopConditon(int condition);
    bool getExtTrigSwitch() const { return mExtTrigSwitch; }
    void setExtTrigSwitch(bool on);
    int getExtTrigSlope() const { return mExtTrigSlope; }
    void setExtTrigSlope(int slope);
    QList<int> getPreTrigMaxTime() const { return mPreTrigMaxTime; }
    void setPreTrigMaxTime(QList<int> time);

    QString getSetupChName() const { return mSetupChName; }
    void setSetupChName(QString name);
    QJsonObject getSetupData() const { return mSetupData; }
    void setSetupData(QJsonObject data);
    QJsonObject getCopyData() const { return mCopyData; }
    void setCopyData(QJsonObject data);

    int getLogicStart() const { return mLogicStart; }
    void setLogicStart(int condition);
    int getLogicStop() const { return mLogicStop; }
    void setLogicStop(int condition);
    QString getLogicStartCond() const { return mLogicStartCond; }
    void setLogicStartCond(QString text);
    QString getLogicStopCond() const { return mLogicStopCond; }
    void setLogicStopCond(QString text);

    // A touch on a setting that a run or monitor mode keeps: prompt 52.
    Q_INVOKABLE void promptRunLock() const;

    // The pre-trigger time of the four parts in seconds, held to
    // 0 ... INT_MAX: the parts may be anything a peer sends.
    static int preTrigSeconds(int days, int hours, int minutes, int seconds);

    TriggerModel mTriggerModel;

public slots:
    // Root "triggercontrol(bool)"; an opened screen shows the chosen
    // channel's settings as they are now.
    void initUI(bool state);
    // The set of live units changed.
    void onUnitNumChange(QStringList units, QString unit);

signals:
    void sigAllUnitName();
    void sigAllChName();
    void sigUnitName();
    void sigTrigSwitch();
    void sigTrigTiming();
    void sigPreTrigDay();
    void sigPreTrigHour();
    void sigPreTrigMin();
    void sigPreTrigSec();
    void sigStartConditon();
    void sigStopConditon();
    void sigExtTrigSwitch();
    void sigExtTrigSlope();
    void sigPreTrigMaxTime();
    void sigSetupChName();
    void sigSetupData();
    void sigCopyData();
    // A run started (true) or stopped (false); the model follows it.
    void sigTestState(bool state);
    // The pre-trigger time changed: the total in seconds.
    void sigPreTrigTime(int seconds);
    // The main screen's "MANUAL TRIGGER" (relayed root "sigManualTrig()").
    void sigManualTrig();
    // "Pulse" was chosen: per P1 to P8 whether it is a logic channel.
    void sigPulseLogic(QList<bool> states);

private:
    void loadArgs();
    // The chosen unit; null (and logged under `operation`) without a channel
    // control or when no live unit has the chosen identifier.
    QSharedPointer<UnitBase> chosenUnit(const char *operation) const;
    // The chosen channel's settings read again from its unit, without
    // storing anything; the page hears of it when they changed.
    void refreshSetupData();
    // One Logic channel's start (true) or stop byte, from "<channel>-<value>".
    void setLogicByte(const QString &text, bool start);
    // A run takes whether it waits for a trigger, and how many samples it
    // keeps from before it, when it starts (its buffers and the trigger mark
    // follow them): a change of the switch or the pre-trigger time during a
    // run or monitor mode is refused (logged, prompt 52), nothing stored or
    // announced. The conditions are read sample by sample and stay free.
    bool refusedDuringRun(const char *setting, const QVariant &value) const;
    void setPreTrigPart(int &part, int value, const char *key, void (TriggerControl::*notify)());

    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
    int mUnitId = -1;

    QStringList mAllUnitName;
    QStringList mAllChName;
    QString mUnitName;
    bool mTrigSwitch = false;
    int mTrigTiming = 0;
    int mPreTrigDay = 0;
    int mPreTrigHour = 0;
    int mPreTrigMin = 0;
    int mPreTrigSec = 0;
    int mStartConditon = 0;
    int mStopConditon = 0;
    bool mExtTrigSwitch = false;
    // Until an edge has been sent, every edge is new: the stored one reaches
    // the driver at the first load, whatever it is.
    int mExtTrigSlope = 0;
    bool mExtTrigSlopeSent = false;
    QList<int> mPreTrigMaxTime { 0, 0, 0, 0 };
    QString mSetupChName;
    QJsonObject mSetupData;
    QJsonObject mCopyData;
    int mLogicStart = 0;
    int mLogicStop = 0;
    QString mLogicStartCond;
    QString mLogicStopCond;
};
