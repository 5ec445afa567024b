#pragma once

#include "model/TriggerModel.h"

#include <QList>
#include <QObject>

class ChannelControl;
class QQmlApplicationEngine;

// The trigger settings of the trigger screens (context property
// "TriggerControl"): the ones the trigger evaluation uses, kept in
// "config/trigger.conf" (the model's file) and passed on to the embedded
// model; the longest pre-trigger time; the relay of the run state to the
// model and of the main screen's manual trigger.
class TriggerControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool trigSwitch READ getTrigSwitch WRITE setTrigSwitch NOTIFY sigTrigSwitch)
    Q_PROPERTY(int trigTiming READ getTrigTiming WRITE setTrigTiming NOTIFY sigTrigTiming)
    Q_PROPERTY(
        int startConditon READ getStartConditon WRITE setStartConditon NOTIFY sigStartConditon)
    Q_PROPERTY(int stopConditon READ getStopConditon WRITE setStopConditon NOTIFY sigStopConditon)
    Q_PROPERTY(
        bool extTrigSwitch READ getExtTrigSwitch WRITE setExtTrigSwitch NOTIFY sigExtTrigSwitch)
    Q_PROPERTY(QList<int> preTrigMaxTime READ getPreTrigMaxTime WRITE setPreTrigMaxTime NOTIFY
            sigPreTrigMaxTime)
public:
    explicit TriggerControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();

    bool getTrigSwitch() const { return mTrigSwitch; }
    void setTrigSwitch(bool on);
    int getTrigTiming() const { return mTrigTiming; }
    void setTrigTiming(int timing);
    int getStartConditon() const { return mStartConditon; }
    void setStartConditon(int condition);
    int getStopConditon() const { return mStopConditon; }
    void setStopConditon(int condition);
    bool getExtTrigSwitch() const { return mExtTrigSwitch; }
    void setExtTrigSwitch(bool on);
    QList<int> getPreTrigMaxTime() const { return mPreTrigMaxTime; }
    void setPreTrigMaxTime(QList<int> time);

    TriggerModel mTriggerModel;

public slots:
    // Root "triggercontrol(bool)".
    void initUI(bool state);

signals:
    void sigTrigSwitch();
    void sigTrigTiming();
    void sigStartConditon();
    void sigStopConditon();
    void sigExtTrigSwitch();
    void sigPreTrigMaxTime();
    // A run started (true) or stopped (false); the model follows it.
    void sigTestState(bool state);
    // The main screen's "MANUAL TRIGGER" (relayed root "sigManualTrig()").
    void sigManualTrig();

private:
    void loadArgs();

    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;

    bool mTrigSwitch = false;
    int mTrigTiming = 0;
    int mStartConditon = 0;
    int mStopConditon = 0;
    bool mExtTrigSwitch = false;
    QList<int> mPreTrigMaxTime { 0, 0, 0, 0 };
};
