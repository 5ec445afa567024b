#pragma once

#include "rpc/CodecControls.h"

#include <QObject>

// Applies a settings document the PC program sends, through the same setters
// the touch interface uses. The PC port owns the one instance; main hands it
// the controls once they have loaded their settings.
class DataUnpack : public QObject
{
    Q_OBJECT
public:
    explicit DataUnpack(QObject *parent = nullptr);

    // Stores the controls the apply uses; nothing else.
    void init(ScreenControl *screenControl, UnitControl *unitControl,
        MeasureControl *measureControl, ChannelControl *channelControl,
        TriggerControl *triggerControl, SaveControl *saveControl, AlarmControl *alarmControl,
        OperationControl *operationControl, WaveControl *waveControl,
        SystemSetupControl *systemSetupControl);

private:
    CodecControls mControls;
};
