#pragma once

#include "rpc/CodecControls.h"

#include <QObject>

// Builds the settings snapshot the instrument sends to the PC program, read
// from the live controls at the moment of the call. The PC port owns the one
// instance; main hands it the controls once they have loaded their settings.
class DataPack : public QObject
{
    Q_OBJECT
public:
    explicit DataPack(QObject *parent = nullptr);

    // Stores the controls the snapshot reads; nothing else.
    void init(ScreenControl *screenControl, UnitControl *unitControl,
        MeasureControl *measureControl, ChannelControl *channelControl,
        TriggerControl *triggerControl, SaveControl *saveControl, AlarmControl *alarmControl,
        OperationControl *operationControl, WaveControl *waveControl,
        SystemSetupControl *systemSetupControl);

private:
    CodecControls mControls;
};
