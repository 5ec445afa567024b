#include "rpc/DataPack.h"

DataPack::DataPack(QObject *parent)
    : QObject(parent)
{
}

void DataPack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mScreenControl = screenControl;
    mUnitControl = unitControl;
    mMeasureControl = measureControl;
    mChannelControl = channelControl;
    mTriggerControl = triggerControl;
    mSaveControl = saveControl;
    mAlarmControl = alarmControl;
    mOperationControl = operationControl;
    mWaveControl = waveControl;
    mSystemSetupControl = systemSetupControl;
}
