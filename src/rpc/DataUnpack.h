#pragma once

#include "rpc/SettingsApply.h"

#include <functional>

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

    // A field of a table's element: its JSON type, whether the page offers
    // a value (over the element as taken so far), why a value it does not
    // offer is refused, and the value as the page stores it (when it differs
    // from the value sent).
    struct Field
    {
        const char *key;
        RemoteJson::Kind kind;
        std::function<bool(const QJsonValue &value, const QJsonObject &element)> offered;
        const char *why;
        std::function<QJsonValue(const QJsonValue &value)> stored = {};
    };
    // The table `current` with each element of `sent` taken field by field
    // as the page takes it: a field of the wrong type or that the page does
    // not offer is logged as refused and keeps its value; so does every
    // field of an element that is not an object. Elements beyond the table
    // are ignored, a field `fields` lacks is not taken.
    static QJsonArray takeRows(const QString &section, const QString &key, const QJsonArray &sent,
        QJsonArray current, const QList<Field> &fields);
};
