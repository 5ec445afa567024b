#pragma once

#include "rpc/SettingsApply.h"

// Applies a settings document the PC program sends, through the same setters
// the touch interface uses. The PC port owns the one instance; main hands it
// the controls once they have loaded their settings. unpackData comes from
// the PC link's callback thread; the apply runs on the GUI thread.
class DataUnpack : public SettingsApply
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
    // "unit", "record", "unitChData", "trigger", "alarm", "math".
    void applySteps() override;
    void settingUnitControl();
    void settingRecordControl();
    void settingTrigger();
    void settingAlarm();
    void settingMath();
    // Whether "alarm1To8" and "mNumericalArgs" hold only what the pages offer.
    static bool alarmNumbersOffered(const QJsonValue &numbers);
    static bool calculationTableOffered(const QJsonValue &rows);
    // Each element as a whole number; anything else gives 0.
    static QList<int> jsonArrayToListInt(const QJsonArray &array);
};
