#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

class ArgsSetting;
class ChannelControl;
class ChannelModel;
class QObject;
class UnitBase;

// Checks of the values the settings screens and the remote peers hand to the
// controls. Such values come from outside: nothing they carry may index a
// table or reach a unit's records unchecked.
namespace SettingsInput {

// False when any number in the object (at any depth) is NaN or infinite.
bool allFinite(const QJsonObject &object);
bool isFinite(double value);

// The whole numbers a setting takes: low to high, both included.
struct IntRange
{
    int low;
    int high;
    bool contains(int value) const { return value >= low && value <= high; }
};

// What the pages offer for the settings they choose from or bound; the
// settings readers and the PC and server appliers take no other value.
constexpr IntRange kRecordType{0, 1};          // "Specified Time", "Continuous"
constexpr IntRange kRecordTimeDay{0, 99999};   // the measure page's time fields
constexpr IntRange kRecordTimeHour{0, 23};
constexpr IntRange kRecordTimeMinSec{0, 59};
constexpr IntRange kTrigTiming{0, 2};          // "Start", "Stop", "Start & Stop"
constexpr IntRange kPreTrigPart{0, std::numeric_limits<int>::max()};
constexpr IntRange kCondition{0, 1};           // "OR", "AND"
constexpr IntRange kExtTrigSlope{0, 1};        // "High", "Low"
constexpr IntRange kAlarmHistory{0, 1};
constexpr IntRange kDisplayAxis{0, 2};         // "Time", "Date", "Data Points"
constexpr IntRange kNumDisplayType{0, 2};      // "Instant", "Cursor", "Numerical Calc"

// One of the record intervals ("10ms" to "1hour").
bool isRecordInterval(const QString &text);
// One of the times per division ("2ms" to "1day").
bool isTimeDiv(const QString &text);

// A settings reader's whole number: the value stored under `key` in `file`
// when it is a whole number within `range`; `fallback` when the key is
// absent or its value is refused (the refusal is logged).
int storedInt(const ArgsSetting &file, const QString &key, const IntRange &range, int fallback);

// Field `index` of a "-"-split text as an integer within [low, high];
// false when the field is missing, no number or out of range.
bool intField(const QStringList &fields, int index, int low, int high, int &value);

// True when the channel control is there; its absence is logged under
// `operation`.
bool hasChannelControl(const ChannelControl *control, const char *operation);

// The live unit of `unitId` (-1: none chosen yet); null, and logged under
// `operation` when the channel control is missing.
QSharedPointer<UnitBase> liveUnit(ChannelControl *control, int unitId, const char *operation);

// The unit a screen chose by its name: `unitId` becomes the name's id and
// the live unit of that id is returned. Without the channel control nothing
// is chosen (`unitId` keeps its value) and the miss is logged under
// `operation`.
QSharedPointer<UnitBase> unitByName(
    ChannelControl *control, const QString &name, int &unitId, const char *operation);

// A copy order {"sourceCh": channel, "copyTo": [channels]} within one unit:
// `copy` of the unit with the source and each target in turn, each followed
// by `copied` (when given) with the target, then one write of the unit's
// file.
void copyWithinUnit(UnitBase &unit, const QJsonObject &order,
    void (UnitBase::*copy)(const QString &source, const QString &target),
    const std::function<void(const QString &target)> &copied = {});

// Keeps a screen's copy of one channel's settings current. After every
// channel change the registry applied (it sends the channel's input row
// then), `refresh` runs when the change concerns `chosen()`: that channel,
// or any pulse channel while the pulse unit's "Logic" entry is chosen. A
// range or input type changed elsewhere moves the limits, units and
// decimals the screen checks and shows.
void followChosenChannel(ChannelModel &registry, QObject *context,
    const std::function<QString()> &chosen, const std::function<void()> &refresh);

// Renews a screen's copy `held` of the settings of `chosen` in `unit` (made
// by `logic` for the pulse unit's "Logic" entry, by `channel` otherwise);
// nothing is stored. True when the copy changed; false also when the unit
// or the channel is gone.
bool renewCopy(UnitBase *unit, const QString &chosen, QJsonObject &held,
    const std::function<QJsonObject(UnitBase &)> &logic,
    const std::function<QJsonObject(UnitBase &, const QString &)> &channel);

} // namespace SettingsInput
