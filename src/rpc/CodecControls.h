#pragma once

class AlarmControl;
class ChannelControl;
class MeasureControl;
class OperationControl;
class SaveControl;
class ScreenControl;
class SystemSetupControl;
class TriggerControl;
class UnitControl;
class WaveControl;

// The ten controls every PC and server codec reads or changes settings
// through, handed over once by main after the controls have loaded.
struct CodecControls
{
    ScreenControl *screen = nullptr;
    UnitControl *unit = nullptr;
    MeasureControl *measure = nullptr;
    ChannelControl *channel = nullptr;
    TriggerControl *trigger = nullptr;
    SaveControl *save = nullptr;
    AlarmControl *alarm = nullptr;
    OperationControl *operation = nullptr;
    WaveControl *wave = nullptr;
    SystemSetupControl *systemSetup = nullptr;

    // Whether every control has been handed over.
    bool complete() const
    {
        return screen && unit && measure && channel && trigger && save && alarm && operation
            && wave && systemSetup;
    }
};
