#include "rpc/KespUnpack.h"

KespUnpack::KespUnpack(QObject *parent)
    : QObject(parent)
{
}

void KespUnpack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}
