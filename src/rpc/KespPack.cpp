#include "rpc/KespPack.h"

KespPack::KespPack(QObject *parent)
    : QObject(parent)
{
}

void KespPack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl, SystemMessage *systemMessage)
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
    mSystemMessage = systemMessage;
}
