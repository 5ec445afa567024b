#pragma once

#include "rpc/SettingsSnapshot.h"

#include <QJsonObject>

// Builds the settings snapshot the instrument sends to the PC program, read
// from the live controls at the moment of the call. The PC port owns the one
// instance; main hands it the controls once they have loaded their settings.
// GUI thread only.
class DataPack : public SettingsSnapshot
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

    // The snapshot: "unitControl", "measure", "unitChData", "numArgs",
    // "triggerControl", "alarmControl".
    QJsonObject getAllArgs();

private:
    void numArgs();
    void alarmControl();
};
