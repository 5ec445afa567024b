#pragma once

#include "ModelBase.h"

#include <QObject>

class ArgsSetting;
class QQmlApplicationEngine;

// The terminal's settings have no file of their own: they are kept in the
// system settings file handed to SystemExternal::init, and in memory only
// until then.
class SystemExternalModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SystemExternalModel(QObject *parent = nullptr)
        : ModelBase(QString(), parent)
    {
    }
};

// The settings of the external control terminal (context property
// "SystemExternal"): voltage inputs, alarm outputs, external inputs and the
// trigger output, shown by the terminal's pages of the system setup screen.
// They start at 0 and are kept, one top-level member each, in the system
// settings file ("config/system.conf"). A value that the pages do not offer
// is neither taken nor loaded: the alarm outputs are 0 "Low" or 1 "High",
// the start/stop inputs 0 "Start", 1 "Stop" or 2 "Start/Stop", the switches
// 0 or 1, the voltage inputs any whole number.
class SystemExternal : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int voltage1Input READ getVoltage1Input WRITE setVoltage1Input NOTIFY sigVoltage1Input)
    Q_PROPERTY(
        int voltage2Input READ getVoltage2Input WRITE setVoltage2Input NOTIFY sigVoltage2Input)
    Q_PROPERTY(int alarm1Output READ getAlarm1Output WRITE setAlarm1Output NOTIFY sigAlarm1Output)
    Q_PROPERTY(int alarm2Output READ getAlarm2Output WRITE setAlarm2Output NOTIFY sigAlarm2Output)
    Q_PROPERTY(int alarm3Output READ getAlarm3Output WRITE setAlarm3Output NOTIFY sigAlarm3Output)
    Q_PROPERTY(int alarm4Output READ getAlarm4Output WRITE setAlarm4Output NOTIFY sigAlarm4Output)
    Q_PROPERTY(int alarm5Output READ getAlarm5Output WRITE setAlarm5Output NOTIFY sigAlarm5Output)
    Q_PROPERTY(int alarm6Output READ getAlarm6Output WRITE setAlarm6Output NOTIFY sigAlarm6Output)
    Q_PROPERTY(int alarm7Output READ getAlarm7Output WRITE setAlarm7Output NOTIFY sigAlarm7Output)
    Q_PROPERTY(int alarm8Output READ getAlarm8Output WRITE setAlarm8Output NOTIFY sigAlarm8Output)
    Q_PROPERTY(int extInput1 READ getExtInput1 WRITE setExtInput1 NOTIFY sigExtInpurt1)
    Q_PROPERTY(
        int extInput1Start READ getExtInput1Start WRITE setExtInput1Start NOTIFY sigExtInpurt1Start)
    Q_PROPERTY(
        int extInput1Stop READ getExtInput1Stop WRITE setExtInput1Stop NOTIFY sigExtInpurt1Stop)
    Q_PROPERTY(int extInput1Start2 READ getExtInput1Start2 WRITE setExtInput1Start2 NOTIFY
            sigExtInpurt1Start2)
    Q_PROPERTY(
        int extInput1Stop2 READ getExtInput1Stop2 WRITE setExtInput1Stop2 NOTIFY sigExtInpurt1Stop2)
    Q_PROPERTY(int extInput2 READ getExtInput2 WRITE setExtInput2 NOTIFY sigExtInpurt2)
    Q_PROPERTY(
        int extInput2Start READ getExtInput2Start WRITE setExtInput2Start NOTIFY sigExtInpurt2Start)
    Q_PROPERTY(
        int extInput2Stop READ getExtInput2Stop WRITE setExtInput2Stop NOTIFY sigExtInpurt2Stop)
    Q_PROPERTY(int extInput2Start2 READ getExtInput2Start2 WRITE setExtInput2Start2 NOTIFY
            sigExtInpurt2Start2)
    Q_PROPERTY(
        int extInput2Stop2 READ getExtInput2Stop2 WRITE setExtInput2Stop2 NOTIFY sigExtInpurt2Stop2)
    Q_PROPERTY(int extInput3Trigger READ getExtInput3Trigger WRITE setExtInput3Trigger NOTIFY
            sigExtInpurt3Trigger)
    Q_PROPERTY(int extInput3TriStart READ getExtInput3TriStart WRITE setExtInput3TriStart NOTIFY
            sigExtInpurt3TriStart)
    Q_PROPERTY(int extInput3TriStop READ getExtInput3TriStop WRITE setExtInput3TriStop NOTIFY
            sigExtInpurt3TriStop)
    Q_PROPERTY(int extOuputTrigger READ getExtOutputTrigger WRITE setExtOutputTrigger NOTIFY
            sigExtOutputTrigger)
public:
    explicit SystemExternal(QObject *parent = nullptr);

    // `settings` is the system settings file the values are kept in; the
    // system setup writes the same object, so neither overwrites the
    // other's keys. Null keeps them in memory only.
    void init(QQmlApplicationEngine &engine, ArgsSetting *settings = nullptr);
    void setRootObject(QObject *root);
    // Loads the kept values (loadArgs).
    void initArgs();
    // Every setting back to 0.
    void initProperty();
    // Takes each kept value that is a whole number the setting offers;
    // others, and missing keys, leave the setting as it is.
    void loadArgs();
    // Writes every setting (each setter already keeps its own).
    void saveArgs();

    int getVoltage1Input() const { return mVoltage1Input; }
    int getVoltage2Input() const { return mVoltage2Input; }
    int getAlarm1Output() const { return mAlarm1Output; }
    int getAlarm2Output() const { return mAlarm2Output; }
    int getAlarm3Output() const { return mAlarm3Output; }
    int getAlarm4Output() const { return mAlarm4Output; }
    int getAlarm5Output() const { return mAlarm5Output; }
    int getAlarm6Output() const { return mAlarm6Output; }
    int getAlarm7Output() const { return mAlarm7Output; }
    int getAlarm8Output() const { return mAlarm8Output; }
    int getExtInput1() const { return mExtInput1; }
    int getExtInput1Start() const { return mExtInput1Start; }
    int getExtInput1Stop() const { return mExtInput1Stop; }
    int getExtInput1Start2() const { return mExtInput1Start2; }
    int getExtInput1Stop2() const { return mExtInput1Stop2; }
    int getExtInput2() const { return mExtInput2; }
    int getExtInput2Start() const { return mExtInput2Start; }
    int getExtInput2Stop() const { return mExtInput2Stop; }
    int getExtInput2Start2() const { return mExtInput2Start2; }
    int getExtInput2Stop2() const { return mExtInput2Stop2; }
    int getExtInput3Trigger() const { return mExtInput3Trigger; }
    int getExtInput3TriStart() const { return mExtInput3TriStart; }
    int getExtInput3TriStop() const { return mExtInput3TriStop; }
    int getExtOutputTrigger() const { return mExtOutputTrigger; }

    void setVoltage1Input(int value);
    void setVoltage2Input(int value);
    void setAlarm1Output(int value);
    void setAlarm2Output(int value);
    void setAlarm3Output(int value);
    void setAlarm4Output(int value);
    void setAlarm5Output(int value);
    void setAlarm6Output(int value);
    void setAlarm7Output(int value);
    void setAlarm8Output(int value);
    void setExtInput1(int value);
    void setExtInput1Start(int value);
    void setExtInput1Stop(int value);
    void setExtInput1Start2(int value);
    void setExtInput1Stop2(int value);
    void setExtInput2(int value);
    void setExtInput2Start(int value);
    void setExtInput2Stop(int value);
    void setExtInput2Start2(int value);
    void setExtInput2Stop2(int value);
    void setExtInput3Trigger(int value);
    void setExtInput3TriStart(int value);
    void setExtInput3TriStop(int value);
    void setExtOutputTrigger(int value);

signals:
    void sigVoltage1Input();
    void sigVoltage2Input();
    void sigAlarm1Output();
    void sigAlarm2Output();
    void sigAlarm3Output();
    void sigAlarm4Output();
    void sigAlarm5Output();
    void sigAlarm6Output();
    void sigAlarm7Output();
    void sigAlarm8Output();
    void sigExtInpurt1();
    void sigExtInpurt1Start();
    void sigExtInpurt1Stop();
    void sigExtInpurt1Start2();
    void sigExtInpurt1Stop2();
    void sigExtInpurt2();
    void sigExtInpurt2Start();
    void sigExtInpurt2Stop();
    void sigExtInpurt2Start2();
    void sigExtInpurt2Stop2();
    void sigExtInpurt3Trigger();
    void sigExtInpurt3TriStart();
    void sigExtInpurt3TriStop();
    void sigExtOutputTrigger();

private:
    // Stores `value` in `member` and keeps it under `key` unless it is
    // unchanged or not a value of that setting; true when it was taken.
    bool take(const char *key, int &member, int value);

    QObject *mRootObject = nullptr;
    SystemExternalModel mModel;
    ArgsSetting *mSettings = &mModel;
    // Loading takes the stored values without writing them back.
    bool mLoading = false;

    int mVoltage1Input = 0;
    int mVoltage2Input = 0;
    int mAlarm1Output = 0;
    int mAlarm2Output = 0;
    int mAlarm3Output = 0;
    int mAlarm4Output = 0;
    int mAlarm5Output = 0;
    int mAlarm6Output = 0;
    int mAlarm7Output = 0;
    int mAlarm8Output = 0;
    int mExtInput1 = 0;
    int mExtInput1Start = 0;
    int mExtInput1Stop = 0;
    int mExtInput1Start2 = 0;
    int mExtInput1Stop2 = 0;
    int mExtInput2 = 0;
    int mExtInput2Start = 0;
    int mExtInput2Stop = 0;
    int mExtInput2Start2 = 0;
    int mExtInput2Stop2 = 0;
    int mExtInput3Trigger = 0;
    int mExtInput3TriStart = 0;
    int mExtInput3TriStop = 0;
    int mExtOutputTrigger = 0;
};
