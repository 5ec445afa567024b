#pragma once

#include "model/UnitConnModel.h"

#include <QObject>
#include <QString>

class AlarmControl;
class ChannelControl;
class MeasureControl;
class OperationControl;
class QQmlApplicationEngine;
class SaveControl;
class ScreenControl;
class SystemSetupControl;
class TriggerControl;
class WaveControl;

// The hub of the measurement screen (context property "UnitControl"): the
// unit table, and the one place where runs start and stop.
class UnitControl : public QObject
{
    Q_OBJECT
public:
    explicit UnitControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ScreenControl *screenControl,
        ChannelControl *channelControl, TriggerControl *triggerControl, SaveControl *saveControl,
        WaveControl *waveControl, MeasureControl *measureControl, AlarmControl *alarmControl,
        OperationControl *operationControl, SystemSetupControl *systemSetupControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // The one start/stop toggle of a measurement run.
    void onPressedKeys();
    // Unit-table actions of the Unit page (root "handleunit(int, QString)").
    void onExecBtn(int state, QString unitText = QString());
    // Root "unitcontrol(bool)".
    void initUI(bool state);

signals:
    // A unit connected or went: the channel registry follows.
    void sigUnitConnChange(ushort unitId, ushort boardType, bool connState);
    // A run or monitor mode started (true) or ended (false): the main
    // screen's pages follow.
    void sigTestStateToUI(bool state);

private:
    UnitConnModel mUnitConnModel;
    ScreenControl *mScreenControl = nullptr;
    ChannelControl *mChannelControl = nullptr;
    TriggerControl *mTriggerControl = nullptr;
    SaveControl *mSaveControl = nullptr;
    WaveControl *mWaveControl = nullptr;
    MeasureControl *mMeasureControl = nullptr;
    AlarmControl *mAlarmControl = nullptr;
    OperationControl *mOperationControl = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    QObject *mRootObject = nullptr;
};
