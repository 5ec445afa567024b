#pragma once

#include "rpc/SettingsApply.h"

// Applies a settings document the server platform sends, through the same
// setters the touch interface uses. The server port owns the one instance;
// main hands it the controls once they have loaded their settings. Both
// unpackData and the apply run on the GUI thread.
class KespUnpack : public SettingsApply
{
    Q_OBJECT
public:
    explicit KespUnpack(QObject *parent = nullptr);

    // Stores the controls the apply uses; nothing else.
    void init(ScreenControl *screenControl, UnitControl *unitControl,
        MeasureControl *measureControl, ChannelControl *channelControl,
        TriggerControl *triggerControl, SaveControl *saveControl, AlarmControl *alarmControl,
        OperationControl *operationControl, WaveControl *waveControl,
        SystemSetupControl *systemSetupControl);

private:
    // "unitControl", "measure", "unitChData", "triggerControl", "displayArgs".
    void applySteps() override;
    void unitControl();
    void measureControl();
    void unitChData();
    void triggerControl();
    // The four pre-trigger parts, held to the longest time allowed.
    void preTrigTime();
    void waveControl();
};
