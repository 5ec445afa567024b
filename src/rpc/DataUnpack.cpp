#include "rpc/DataUnpack.h"

DataUnpack::DataUnpack(QObject *parent)
    : QObject(parent)
{
}

void DataUnpack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}
