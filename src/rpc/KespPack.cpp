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
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
    mSystemMessage = systemMessage;
}
