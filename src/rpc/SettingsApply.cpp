/*
 * Turns a settings text from a remote peer into calls on the controls and units, refusing what
 * does not fit and logging why. unpackData parses the text and holds the object under a mutex; a
 * queued signal then starts the apply, which copies it to mDoc and runs the subclass's applySteps.
 * Those steps use the section helpers here, which check a member's type and then its value before
 * a setter sees it. While a run is active, settings it was started with are kept. Applies never
 * nest: one asked for during another is counted and run afterwards.
 */
#include "rpc/SettingsApply.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "base/ChannelJson.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/MeasureControl.h"
#include "control/TriggerControl.h"
#include "control/UnitControl.h"
#include "model/ChannelModel.h"
#include "rpc/RemoteJson.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutexLocker>
#include <QSet>
#include <QSharedPointer>

#include <cmath>
#include <limits>

namespace {

const QString kUnits = QStringLiteral("unitChData");
const QString kGeneralSuffix = QStringLiteral("-general");
const char kRunActive[] = "a run is active";

// The keys of a channel element that a run depends on: the input type and,
// of each input type's record ("input" + type + "_" + field), the fields that
// set the unit up; a wave-math channel's calculation. Colour, display scales,
// units, decimals, trigger and alarm keys stay free.
bool lockedDuringRun(const QString &key)
{
    // These names are compared whole, while inputFields below holds only the part after an input
    // type's prefix. Both sets are built at the first call and shared by later ones.
    static const QSet<QString> wave{QStringLiteral("inputType"), QStringLiteral("formulaType"),
        QStringLiteral("fourOperFormula"), QStringLiteral("fourOperList"),
        QStringLiteral("targetChName"), QStringLiteral("formula"), QStringLiteral("resetStart"),
        QStringLiteral("resetTime"), QStringLiteral("resetInterval"),
        QStringLiteral("referenceTime"), QStringLiteral("numberPoint")};
    static const QSet<QString> inputFields{QStringLiteral("range"), QStringLiteral("type"),
        QStringLiteral("rjc"), QStringLiteral("wiringMethod"), QStringLiteral("countMethod"),
        QStringLiteral("slope"), QStringLiteral("threshold"), QStringLiteral("filter"),
        QStringLiteral("timing"), QStringLiteral("reset"), QStringLiteral("pulseCount"),
        QStringLiteral("smoothing")};
    if (wave.contains(key))
        return true;
    // For an input type named T, "inputT_range" gives the field "range" and is locked, while
    // "inputT_units" gives "units" and stays free. "inputType" has no underscore and is caught by
    // the set above.
    const int underscore = key.indexOf(QLatin1Char('_'));
    return key.startsWith(QLatin1String("input")) && underscore > 0
        && inputFields.contains(key.mid(underscore + 1));
}
// The pre-trigger time's parts, in the order of preTrigNow.
const char *const kPreTrigParts[] = {"preTrigDay", "preTrigHour", "preTrigMin", "preTrigSec"};
// The general keys the running units were set up with.
const char *const kGeneralLocked[]
    = {"mSampleInterval", "mSampleIntervalLabel", "mBurnOut", "mFilterFrequency"};
// The unit table's rows: four card slots and seven wireless units.
constexpr int kUnitRows = 11;

// The whole-number fields of a channel's trigger and alarm settings, with
// the values the trigger and alarm pages offer for them.
struct WholeField
{
    // In the alarm tables this is only the ending; alarmKey puts "alarm" and the number in front.
    const char *key;
    // Both ends are allowed values: wholeMisfit refuses only what lies below low or above high.
    SettingsInput::IntRange range;
};
const WholeField kTriggerWholes[] = {
    {"startType", {0, 1}},  // level, window
    {"startSlop", {0, 1}},  // rising, falling
    {"startState", {0, 1}}, // in, out
    {"stopType", {0, 1}},
    {"stopSlop", {0, 1}},
    {"stopState", {0, 1}},
    {"logicStart", {0, 2}}, // not used, on 0, on 1
    {"logicStop", {0, 2}},
    // A wave-math result's decimals: no more than a double carries.
    {"decimalsPlace", {0, 15}},
};
// Of each alarm number, after "alarm<n>".
const WholeField kAlarmWholes[] = {
    {"Type", {0, 3}},  // off, level, window, slope
    {"Slope", {0, 1}}, // high, low
    {"State", {0, 1}}, // in, out
    {"Logic", {0, 2}}, // off, on 0, on 1
};
// The slope alarm's time, one value in three parts.
const WholeField kAlarmTime[] = {
    {"TimeHour", {0, 99}},
    {"TimeMin", {0, 59}},
    {"TimeSec", {0, 59}},
};
// Levels may be fractions and their bounds depend on the channel's range, so they have no fixed
// range here; applyElement checks them once the new range is loaded.
const char *const kTriggerLevels[] = {
    "startLevel", "startUpper", "startLower", "stopLevel", "stopUpper", "stopLower"};
const char *const kAlarmLevels[] = {"Level", "Upper", "Lower"};
// A peer may send these back unchanged but not set them: keepMisfitFields drops a differing one.
const char *const kLimits[] = {"upperLimit", "lowerLimit"};
constexpr int kAlarmNumbers = 8; // "ALM1" to "ALM8"

// alarmKey(3, "TimeMin") gives "alarm3TimeMin". Numbers start at 1, so the loops over
// kAlarmNumbers run from 1 to 8 inclusive.
QString alarmKey(int number, const char *field)
{
    return QStringLiteral("alarm%1%2").arg(number).arg(QLatin1String(field));
}

// A number for a log line: six significant digits.
QString shortNumber(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// The limit counts bytes of UTF-8, not characters.
SettingsApply::SettingsApply(int textLimit, QObject *parent)
    : QObject(parent)
    , mTextLimit(textLimit)
{
    // Queued even within one thread: unpackData returns before anything is applied, and the apply
    // runs from the event loop of the thread this object lives in, whichever thread delivered the
    // text.
    connect(this, &SettingsApply::sigArgsTransmitFinished, this,
        &SettingsApply::onArgsTransmitFinished, Qt::QueuedConnection);
}

// Accepted or refused, the text ends in hold(), so the sender's side gets its end signal in both
// cases. The refusal reason doubles as the flag: still empty at the end means accepted.
void SettingsApply::unpackData(const QString &text)
{
    QJsonObject object;
    QString refused;
    // A UTF-8 text is never shorter than its UTF-16 length: test that first,
    // so that a huge text is not converted only to be refused.
    QByteArray utf8;
    if (text.size() <= mTextLimit)
        utf8 = text.toUtf8();
    // The second test catches texts that grow in conversion. With a limit of 1000, 400 characters
    // of three bytes each pass the first test but make 1200 bytes and are refused.
    if (text.size() > mTextLimit || utf8.size() > mTextLimit) {
        refused = QStringLiteral("longer than %1 bytes").arg(mTextLimit);
    } else {
        // Only what stands before the first NUL is parsed, so a terminator sent along with the
        // text does not make it invalid JSON.
        const int nul = utf8.indexOf('\0');
        if (nul >= 0)
            utf8.truncate(nul);
        QJsonDocument doc;
        if (RemoteJson::parse(utf8, &doc, &refused)) {
            // A list is valid JSON too, but the sections are looked up by name, which needs an
            // object.
            if (doc.isObject())
                object = doc.object();
            else
                refused = QStringLiteral("top level is not an object");
        }
    }
    if (!refused.isEmpty())
        qWarning().noquote() << "settings text refused, nothing applied:" << refused;
    hold(object, !refused.isEmpty());
}

// Takes the path of a refused text: nothing is applied, yet the channel screens are refreshed and
// sigArgsSetEnd is emitted.
void SettingsApply::refuseData()
{
    hold(QJsonObject(), true);
}

void SettingsApply::hold(const QJsonObject &document, bool refused)
{
    {
        // The document and its flag change together under the lock, so applyOnce cannot pair one
        // text with the verdict on another. Only one document is held: a text that arrives before
        // the queued apply has run replaces the earlier one. The lock is released before the
        // signal goes out.
        QMutexLocker lock(&mHeldMutex);
        mHeld = document;
        mHeldValid = !refused;
    }
    emit sigArgsTransmitFinished();
}

void SettingsApply::onArgsTransmitFinished()
{
    // mApplying and mWaiting need no lock, because this slot runs only in the object's own thread.
    // A setter that runs the event loop can bring the next delivery in here while mDoc is still in
    // use; starting it now would replace the document under the running steps.
    if (mApplying) {
        // Delivered by a nested event loop inside the running apply.
        ++mWaiting;
        return;
    }
    mApplying = true;
    applyOnce();
    // Each delivery counted gets an apply of its own, so each also gets its sigArgsSetEnd. The
    // count is read anew every time round, since these applies can themselves be interrupted by
    // further deliveries.
    while (mWaiting > 0) {
        --mWaiting;
        applyOnce();
    }
    mApplying = false;
}

void SettingsApply::applyOnce()
{
    bool valid;
    {
        QMutexLocker lock(&mHeldMutex);
        // The steps read this copy without the lock; a text arriving meanwhile changes only mHeld.
        mDoc = mHeld;
        valid = mHeldValid;
    }
    // Without a channel control there is nothing to apply to, but the end of the apply is still
    // signalled below.
    if (mControls.channel) {
        if (valid)
            applySteps();
        else // the channel screens are refreshed as after any document
            mControls.channel->initUI(false);
    }
    // Outside an apply mDoc is empty, so getLevel2 then finds every member absent. It is cleared
    // before the signal, so receivers already see it that way.
    mDoc = QJsonObject();
    emit sigArgsSetEnd();
}

// An absent section counts as readable, because its members then simply read as absent. A present
// one of another type, such as "measure": 5 or "measure": null, is refused as a whole with one log
// line.
bool SettingsApply::readable(const QString &section) const
{
    const QJsonValue value = mDoc.value(section);
    if (value.isUndefined() || value.isObject())
        return true;
    qWarning().noquote() << "settings section refused, nothing of it applied:" << section << "="
                         << ChannelJson::valueText(value) << "(not an object)";
    return false;
}

// A missing section, or one that is no object, reads as an empty object, so the result is then
// undefined rather than an error. Callers tell an absent member by isUndefined().
QJsonValue SettingsApply::getLevel2(const QString &section, const QString &key) const
{
    return mDoc.value(section).toObject().value(key);
}

// False has two meanings: the member is absent, which is not logged, or it has the wrong type,
// which fits() logs. The value is written in both cases, so callers may use it only after true.
bool SettingsApply::member(
    const QString &section, const QString &key, RemoteJson::Kind kind, QJsonValue *value) const
{
    *value = getLevel2(section, key);
    return !value->isUndefined() && fits(section, key, *value, kind);
}

// A JSON null is present but fits no kind, so it is refused and logged rather than treated as
// absent.
bool SettingsApply::fits(
    const QString &section, const QString &key, const QJsonValue &value, RemoteJson::Kind kind)
{
    if (RemoteJson::fits(value, kind))
        return true;
    refuse(section, key, value, RemoteJson::mismatch(kind));
    return false;
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The
// range is tested after rounding, so 2147483647.4 is still taken and 2147483647.5 is not. On
// failure the output is 0.
bool SettingsApply::wholeOf(const QJsonValue &number, int *out)
{
    // Converting a double outside the range is undefined: check first.
    const double rounded = std::round(number.toDouble());
    const bool ok = number.isDouble() && std::isfinite(rounded)
        && rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max();
    *out = ok ? int(rounded) : 0;
    return ok;
}

// The strict counterpart of wholeOf, for values that name a choice: 2.5 rounds to 3, which differs
// from what was sent, so it is no choice. The output is written even when the answer is false.
bool SettingsApply::choiceOf(
    const QJsonValue &number, const SettingsInput::IntRange &range, int *out)
{
    return wholeOf(number, out) && double(*out) == number.toDouble() && range.contains(*out);
}

// On false the output may be untouched (absent member), 0 (no whole number) or the refused number
// itself (out of range). A caller that must keep its old value passes a copy, as takePreTrig does.
bool SettingsApply::takeInt(
    const QString &section, const QString &key, const SettingsInput::IntRange &range, int *out) const
{
    QJsonValue value;
    if (!member(section, key, RemoteJson::Kind::Number, &value))
        return false;
    if (!wholeOf(value, out)) {
        refuse(section, key, value, "no whole 32-bit number");
        return false;
    }
    if (!range.contains(*out)) {
        refuse(section, key, value, notWithin(range));
        return false;
    }
    return true;
}

// Takes over the sent keys whose type matches the value the unit holds now. For an own value of
// true, a sent 1 is taken as true and a sent "1" is refused.
QJsonObject SettingsApply::fitting(
    const QString &where, const QJsonObject &sent, const QJsonObject &own)
{
    QJsonObject taken;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
        RemoteJson::Kind kind;
        // The unit holds no typed value under this key, so there is nothing to compare with and
        // the value is passed on as sent.
        if (!RemoteJson::kindOf(own.value(it.key()), &kind)) {
            taken.insert(it.key(), it.value());
            continue;
        }
        const QString at = where + QLatin1Char('/') + it.key();
        if (!fits(kUnits, at, it.value(), kind))
            continue;
        // An unknown colour name would draw the trace black.
        if (it.key() == QLatin1String("color") && !isColourText(it.value().toString())) {
            refuse(kUnits, at, it.value(), "not a colour");
            continue;
        }
        // The unit's readers take only true or false for a switch.
        taken.insert(it.key(),
            kind == RemoteJson::Kind::Switch ? QJsonValue(RemoteJson::switchOf(it.value()))
                                             : it.value());
    }
    return taken;
}

// Returns the elements of the right kind in their order. Dropped ones close up, so positions no
// longer match the sent list; a caller that needs a complete list compares the sizes.
QJsonArray SettingsApply::ofKind(
    const QString &section, const QString &key, const QJsonArray &list, RemoteJson::Kind kind)
{
    QJsonArray taken;
    int refused = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonValue element = list.at(i);
        if (RemoteJson::fits(element, kind))
            taken.append(element);
        else if (refused++ == 0)
            refuse(section, QStringLiteral("%1[%2]").arg(key).arg(i), element,
                RemoteJson::mismatch(kind));
    }
    if (refused > 1)
        qWarning().noquote() << "settings member" << section + QLatin1Char('/') + key
                             << "more elements refused:" << refused - 1;
    return taken;
}

// Only reports the surplus; the caller's loop must stop at the table's size itself. With 13 rows
// sent for a table of 11, the line names 2 as ignored.
void SettingsApply::ignoredAfter(
    const QString &section, const QString &key, const QJsonArray &sent, int size)
{
    if (sent.size() > size)
        qWarning().noquote() << "settings member" << section + QLatin1Char('/') + key
                             << "elements after the table's" << size
                             << "ignored:" << sent.size() - size;
}

// Only writes the log line. Keeping the old value is up to the caller, by not calling the setter
// or by taking the key out of the element.
void SettingsApply::refuse(
    const QString &section, const QString &key, const QJsonValue &value, const QString &why)
{
    qWarning().noquote() << "settings member refused, kept:" << section + QLatin1Char('/') + key
                         << "=" << ChannelJson::valueText(value) << QStringLiteral("(%1)").arg(why);
}

QString SettingsApply::notWithin(const SettingsInput::IntRange &range)
{
    return QStringLiteral("not within %1 to %2").arg(range.low).arg(range.high);
}

QString SettingsApply::wholeMisfit(const QJsonValue &value, const SettingsInput::IntRange &range)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return QStringLiteral("not a whole number");
    if (number < range.low || number > range.high)
        return notWithin(range);
    return QString();
}

// Takes only the forms "#RGB" and "#RRGGBB", which is where the sizes 4 and 7 come from; colour
// names are refused.
bool SettingsApply::isColourText(const QString &text)
{
    if ((text.size() != 4 && text.size() != 7) || !text.startsWith(QLatin1Char('#')))
        return false;
    for (int i = 1; i < text.size(); ++i) {
        // A character outside Latin-1 becomes 0 here and so fails the digit test.
        const char c = text.at(i).toLatin1();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// A value of another type reads like an absent one, so callers that must tell the two apart check
// the type first, as unitRows does.
QString SettingsApply::stringOnly(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

bool SettingsApply::unitsLocked() const
{
    return mControls.channel && mControls.channel->mChannelModel.getTestState();
}

// True tells the caller to leave the setter alone, even when the value sent equals the current
// one; only a differing value is logged. An absent member gives false, and the caller's own apply
// call then deals with it.
bool SettingsApply::heldByRun(
    bool locked, const QString &section, const QString &key, const QJsonValue &current) const
{
    if (!locked || !has(section, key))
        return false;
    const QJsonValue value = getLevel2(section, key);
    int number = 0;
    // Texts are compared exactly, numbers after rounding: with a current value of 5, a sent 5.2
    // counts as the same and causes no log line.
    const bool same = current.isString() ? value == current
                                         : wholeOf(value, &number) && number == current.toInt();
    if (!same)
        refuse(section, key, value, kRunActive);
    return true;
}

// Puts the unit's own value back under each locked key that differs, so the rest of the element
// can still be applied. The element is already merged with the own settings, hence equal values
// are passed over silently.
void SettingsApply::keepRunSettings(
    const QString &where, QJsonObject &element, const QJsonObject &own)
{
    for (auto it = element.begin(); it != element.end(); ++it) {
        if (!lockedDuringRun(it.key()) || !own.contains(it.key()) || own.value(it.key()) == *it)
            continue;
        refuse(kUnits, where + QLatin1Char('/') + it.key(), *it, kRunActive);
        *it = own.value(it.key());
    }
}

// Each row stands alone: a refused row is skipped and the following ones are still applied.
void SettingsApply::unitRows(const QString &section)
{
    const QString rowsKey = QStringLiteral("allUnitData");
    QJsonValue list;
    if (!member(section, rowsKey, RemoteJson::Kind::List, &list))
        return;
    const QJsonArray rows = list.toArray();
    ignoredAfter(section, rowsKey, rows, kUnitRows);
    UnitConnModel &table = mControls.unit->mUnitConnModel;
    ChannelModel &registry = mControls.channel->mChannelModel;
    for (int i = 0; i < qMin(rows.size(), kUnitRows); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(rowsKey).arg(i);
        if (!fits(section, at, rows.at(i), RemoteJson::Kind::Object))
            continue;
        const QJsonObject row = rows.at(i).toObject();
        if (stringOnly(row, QStringLiteral("model")) == QLatin1String("-"))
            continue;
        // A row's unit and interval are texts; an absent one reads empty.
        bool texts = true;
        // The loop does not stop at the first misfit, so a row with two wrong fields has both
        // logged.
        for (const char *field : { "no", "updateVal" }) {
            const QJsonValue v = row.value(QLatin1String(field));
            if (!v.isUndefined()
                && !fits(section, at + QLatin1Char('/') + QLatin1String(field), v,
                    RemoteJson::Kind::Text))
                texts = false;
        }
        if (!texts)
            continue;
        const QString name = stringOnly(row, QStringLiteral("no"));
        const QString interval = stringOnly(row, QStringLiteral("updateVal"));
        // The unit page offers the unit's own intervals only.
        const int unitId = ModelBase::unitNameToId(name);
        // The id is tested before the cast, because a negative one would turn into a large
        // valid-looking quint16: -1 becomes 65535.
        const QSharedPointer<UnitBase> unit =
            unitId < 0 ? QSharedPointer<UnitBase>() : registry.modualMessage(quint16(unitId));
        const QString key = QStringLiteral("allUnitData %1 updateVal").arg(name);
        // This test comes before the one for offered intervals: during a run even an interval the
        // unit offers must not reach the table. An interval equal to the present one is skipped
        // without a log line.
        if (unit && unitsLocked()) {
            // The units sample at the interval they were started with.
            if (interval != unit->sampleIntervalLabel())
                refuse(section, key, row.value(QStringLiteral("updateVal")), kRunActive);
            continue;
        }
        if (unit && !unit->offersSampleIntervalLabel(interval)) {
            refuse(section, key, row.value(QStringLiteral("updateVal")),
                QStringLiteral("not one of the unit's update intervals"));
            continue;
        }
        table.onUpdateValChange(name, interval);
    }
}

// The name of the interval's key comes from the caller because the peers' documents may spell it
// differently; the other keys are fixed here.
void SettingsApply::recordSettings(const QString &section, const QString &intervalKey)
{
    using namespace SettingsInput;
    MeasureControl *m = mControls.measure;
    // A run records at the interval and for the length it started with;
    // whether it repeats stays free. Refused here, so that the instrument
    // shows no prompt for a peer's change.
    const bool running = m->mMeasureModel.isTestRunning();
    if (!heldByRun(running, section, intervalKey, m->getRecordInterval()))
        applyText(section, intervalKey, m, &MeasureControl::setRecordInterval, isRecordInterval,
            "not one of the record intervals");
    applyBool(section, QStringLiteral("repetitiveRecord"), m, &MeasureControl::setRepetitiveRecord);
    // One row per whole-number setting: the getter supplies the value a sent one is compared with
    // during a run, the setter and range serve applyInt outside one. A new setting of this sort
    // needs only a new row.
    const struct
    {
        const char *key;
        int (MeasureControl::*get)() const;
        void (MeasureControl::*set)(int);
        const IntRange &range;
    } ints[] = {
        {"recordType", &MeasureControl::getRecordType, &MeasureControl::setRecordType, kRecordType},
        {"recordTimeDay", &MeasureControl::getRecordTimeDay, &MeasureControl::setRecordTimeDay,
            kRecordTimeDay},
        {"recordTimeHour", &MeasureControl::getRecordTimeHour, &MeasureControl::setRecordTimeHour,
            kRecordTimeHour},
        {"recordTimeMin", &MeasureControl::getRecordTimeMin, &MeasureControl::setRecordTimeMin,
            kRecordTimeMinSec},
        {"recordTimeSec", &MeasureControl::getRecordTimeSec, &MeasureControl::setRecordTimeSec,
            kRecordTimeMinSec},
    };
    for (const auto &i : ints) {
        const QString key = QLatin1String(i.key);
        if (!heldByRun(running, section, key, (m->*i.get)()))
            applyInt(section, key, m, i.set, i.range);
    }
}

void SettingsApply::triggerSwitches(const QString &section)
{
    TriggerControl *t = mControls.trigger;
    // A run waits for its trigger, or not, as it started.
    const QString key = QStringLiteral("trigSwitch");
    if (!heldByRun(unitsLocked(), section, key, int(t->getTrigSwitch())))
        applyBool(section, key, t, &TriggerControl::setTrigSwitch);
    // The timing is not tied to the run and is applied at any time.
    applyInt(section, QStringLiteral("trigTiming"), t, &TriggerControl::setTrigTiming,
        SettingsInput::kTrigTiming);
}

// During a run the answer is true even when no part was sent, and the caller must then set no
// pre-trigger time at all.
bool SettingsApply::preTrigHeld(const QString &section) const
{
    if (!unitsLocked())
        return false;
    // The run keeps the samples from before its trigger that it started with.
    const QList<int> now = preTrigNow();
    for (int i = 0; i < now.size(); ++i)
        heldByRun(true, section, QLatin1String(kPreTrigParts[i]), now.at(i));
    return true;
}

QList<int> SettingsApply::preTrigNow() const
{
    const TriggerControl *t = mControls.trigger;
    return {t->getPreTrigDay(), t->getPreTrigHour(), t->getPreTrigMin(), t->getPreTrigSec()};
}

// All or nothing. The caller's list supplies the parts the document lacks: starting from zeros, an
// hour of 2 and a minute of 30 give 0, 2, 30, 0. If one present part is refused, the caller's list
// stays as it was and the answer is false.
bool SettingsApply::takePreTrig(const QString &section, QList<int> *parts) const
{
    QList<int> taken = *parts;
    bool whole = true;
    for (int i = 0; i < taken.size(); ++i) {
        const QString key = QLatin1String(kPreTrigParts[i]);
        // No early exit, so each wrong part gets its own log line. A refused number may be left in
        // the working copy, which is then thrown away.
        if (has(section, key) && !takeInt(section, key, SettingsInput::kPreTrigPart, &taken[i]))
            whole = false;
    }
    if (whole) {
        *parts = taken;
        return true;
    }
    // Taken alone, the other parts would make a time nobody sent.
    const QList<int> now = preTrigNow();
    for (int i = 0; i < taken.size(); ++i) {
        const QString key = QLatin1String(kPreTrigParts[i]);
        int value = 0;
        const QJsonValue sent = getLevel2(section, key);
        // Parts that takeInt refused have their log line already. This adds one for parts that
        // were fine in themselves but are dropped with the others, and only where they would have
        // changed something.
        if (has(section, key) && wholeOf(sent, &value) && SettingsInput::kPreTrigPart.contains(value)
            && value != now.at(i))
            refuse(section, key, sent, "another part of the pre-trigger time is refused");
    }
    return false;
}

// The order is that of preTrigNow: day, hour, minute, second. A list that is too short sets the
// missing parts to 0.
void SettingsApply::setPreTrig(const QList<int> &parts)
{
    TriggerControl *t = mControls.trigger;
    t->setPreTrigDay(parts.value(0));
    t->setPreTrigHour(parts.value(1));
    t->setPreTrigMin(parts.value(2));
    t->setPreTrigSec(parts.value(3));
}

void SettingsApply::triggerConditions(const QString &section)
{
    TriggerControl *t = mControls.trigger;
    using namespace SettingsInput;
    applyInt(section, QStringLiteral("startConditon"), t, &TriggerControl::setStartConditon,
        kCondition);
    applyInt(section, QStringLiteral("stopConditon"), t, &TriggerControl::setStopConditon,
        kCondition);
    applyBool(section, QStringLiteral("extTrigSwitch"), t, &TriggerControl::setExtTrigSwitch);
    // The edge goes to the driver as it is.
    applyInt(section, QStringLiteral("extTrigSlope"), t, &TriggerControl::setExtTrigSlope,
        kExtTrigSlope);
}

// The units are handled before the list of open channels, so a channel is switched on with its new
// settings already in place.
void SettingsApply::unitChData()
{
    QStringList names = mControls.channel->mChannelModel.getAllUnitName();
    // The registry's list and the document name this unit differently; the swap gives the spelling
    // used as the document's key and moves the unit to the end.
    names.removeOne(QStringLiteral("Wave Math"));
    names.append(QStringLiteral("WaveMath"));
    for (const QString &name : qAsConst(names)) {
        // A listed unit without its object ends the unit section here.
        if (!applyUnit(name)) {
            qWarning() << "unitChData: listed unit without unit object, section ended at" << name;
            return;
        }
    }
    const QString openKey = QStringLiteral("gChOpens");
    QJsonValue open;
    // Without the list the switches stay as they are, whereas an empty list is a valid setting and
    // switches off all channels that are on.
    if (member(kUnits, openKey, RemoteJson::Kind::List, &open)) {
        // Which channels are on is one setting: a list that names one wrongly
        // would switch channels nobody meant to.
        const QJsonArray sent = open.toArray();
        const QJsonArray names = ofKind(kUnits, openKey, sent, RemoteJson::Kind::Text);
        // A shorter result means ofKind dropped something: of three elements with one number among
        // them two are left, and the whole list is refused.
        if (names.size() == sent.size())
            applyOpenChannels(names);
        else
            refuse(kUnits, openKey, open, "an element is not a text");
    }
    mControls.channel->initUI(false);
}

// False means only that no unit is registered under the name. A unit whose members are absent or
// refused still gives true, so the caller goes on with the next one.
bool SettingsApply::applyUnit(const QString &name)
{
    // Held for the whole step: the unit stays alive should it disconnect
    // while a setter runs the event loop.
    const QSharedPointer<UnitBase> unit =
        mControls.channel->mChannelModel.modualMessage(ModelBase::unitNameToId(name));
    if (!unit)
        return false;

    QJsonValue channels;
    if (member(kUnits, name, RemoteJson::Kind::List, &channels)) {
        // Only the unit's own channels, each once with its last element:
        // a document within the size limit must not rewrite a channel
        // thousands of times.
        QJsonArray kept;
        // Maps a channel's name to its place in kept. For the elements A, B and again A, the
        // second A overwrites place 0, kept holds two elements and repeated is 1.
        QHash<QString, int> index;
        int repeated = 0;
        for (const QJsonValue &element :
            ofKind(kUnits, name, channels.toArray(), RemoteJson::Kind::Object)) {
            const QJsonObject object = element.toObject();
            const QString ch = stringOnly(object, QStringLiteral("chName"));
            // An element for a channel the unit lacks, or without a readable name, is passed over.
            if (!unit->channelMessage(ch))
                continue;
            const auto at = index.constFind(ch);
            if (at != index.constEnd()) {
                kept[*at] = object;
                ++repeated;
            } else {
                index.insert(ch, kept.size());
                kept.append(object);
            }
        }
        if (repeated > 0)
            qWarning() << "unitChData:" << name << "channels named more than once, last taken:"
                       << repeated;
        const bool locked = unitsLocked();
        for (const QJsonValue &value : qAsConst(kept)) {
            const QJsonObject element = value.toObject();
            const QString ch = element.value(QLatin1String("chName")).toString();
            const QString where = name + QLatin1Char('/') + ch;
            const QJsonObject own = unit->saveArgs(ch);
            const QJsonObject alarms = unit->alarmSetupData(ch);
            // Every key the element may carry, for the type it must have.
            QJsonObject current = own;
            for (const QJsonObject &keys : {unit->setupData(ch), alarms})
                for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
                    current.insert(it.key(), it.value());
            // The order matters: first types, then values, both on the sent keys alone so that
            // only the peer's own keys are refused. Then the rest is filled in from the channel's
            // settings, and last the run's locked keys are put back in the complete element.
            QJsonObject sent = fitting(where, element, current);
            keepMisfitFields(where, sent, current);
            QJsonObject whole = overOwnSettings(own, alarms, sent);
            if (locked)
                keepRunSettings(where, whole, own);
            applyElement(*unit, where, whole, current, rangeFollow(sent, whole, current));
        }
    }

    QJsonValue general;
    if (member(kUnits, name + kGeneralSuffix, RemoteJson::Kind::Object, &general)) {
        const QJsonObject own = unit->saveGeneralArgs();
        QJsonObject keys = fitting(name + kGeneralSuffix, general.toObject(), own);
        if (unitsLocked()) {
            for (const char *key : kGeneralLocked) {
                const QString k = QLatin1String(key);
                if (keys.contains(k) && keys.value(k) != own.value(k))
                    refuse(kUnits, name + kGeneralSuffix + QLatin1Char('/') + k, keys.value(k),
                        kRunActive);
                // Taken out even when equal to the present value, so that a locked key never
                // reaches loadGeneralArgs during a run.
                keys.remove(k);
            }
        }
        unit->loadGeneralArgs(keys);
        unit->storeGeneralArgs();
    }
    return true;
}

// Removes keys from the sent element before it is merged, so the merge fills the channel's own
// value back in where it has one. A value equal to the current one is left alone even outside its
// range, so a peer may return a snapshot unchanged.
void SettingsApply::keepMisfitFields(
    const QString &where, QJsonObject &sent, const QJsonObject &current)
{
    // Misfit (with why) of a present key that changes its value; empty when
    // it is absent, unchanged or fits.
    const auto misfit = [&](const QString &key, const SettingsInput::IntRange &range) {
        const QJsonValue value = sent.value(key);
        if (value.isUndefined() || value == current.value(key))
            return QString();
        return wholeMisfit(value, range);
    };
    // The refusal is logged first, because it reads the value that is then removed.
    const auto drop = [&](const QString &key, const QString &why) {
        refuse(kUnits, where + QLatin1Char('/') + key, sent.value(key), why);
        sent.remove(key);
    };
    for (const WholeField &field : kTriggerWholes) {
        const QString key = QLatin1String(field.key);
        const QString why = misfit(key, field.range);
        if (!why.isEmpty())
            drop(key, why);
    }
    for (const char *limit : kLimits) {
        const QString key = QLatin1String(limit);
        if (sent.contains(key) && sent.value(key) != current.value(key))
            drop(key, QStringLiteral("the channel's range sets its limits"));
    }
    for (int n = 1; n <= kAlarmNumbers; ++n) {
        for (const WholeField &field : kAlarmWholes) {
            const QString key = alarmKey(n, field.key);
            const QString why = misfit(key, field.range);
            if (!why.isEmpty())
                drop(key, why);
        }
        // Taken alone, the other parts would make a time nobody sent.
        bool timeFits = true;
        // An alarm's time is taken whole or not at all. For 1 h, 75 min, 10 s the minutes are out
        // of range and dropped here; the loop below then drops the hours and seconds as well.
        for (const WholeField &part : kAlarmTime) {
            const QString key = alarmKey(n, part.key);
            const QString why = misfit(key, part.range);
            if (!why.isEmpty()) {
                drop(key, why);
                timeFits = false;
            }
        }
        if (timeFits)
            continue;
        for (const WholeField &part : kAlarmTime) {
            const QString key = alarmKey(n, part.key);
            if (sent.contains(key) && sent.value(key) != current.value(key))
                drop(key, QStringLiteral("another part of the alarm's time is refused"));
            // Unchanged parts go without a log line; for a key already gone this does nothing.
            // overOwnSettings then restores the alarm's present time.
            sent.remove(key);
        }
    }
}

// Decides whether the decimals and units shown should change along with a new range. They do
// unless the peer also sent a changed value of its own for them.
SettingsApply::RangeFollow SettingsApply::rangeFollow(
    const QJsonObject &sent, const QJsonObject &element, const QJsonObject &current)
{
    RangeFollow follow;
    const int type = element.value(QLatin1String("inputType")).toInt(-1);
    // The record's keys are "input" + the type's name + "_" + field.
    const QString name = INPUT_TYPE.key(quint16(type));
    // A missing type reads as -1; testing the number itself keeps the result of its cast to
    // quint16 from being taken for a type.
    if (type < 0 || name.isEmpty())
        return follow;
    const auto key = [&name](const char *field) {
        return QStringLiteral("input%1_%2").arg(name, QLatin1String(field));
    };
    const QJsonValue range = element.value(key("range"));
    if (range.isUndefined() || range == current.value(key("range")))
        return follow;
    // An unchanged copy of the snapshot's value sets nothing.
    const auto changes = [&](const char *field) {
        const QString k = key(field);
        return sent.contains(k) && sent.value(k) != current.value(k);
    };
    follow.inputType = type;
    follow.decimals = !changes("decimalsPlace");
    follow.units = !changes("units");
    return follow;
}

// The element is taken by value because refused levels are removed from it on the way.
void SettingsApply::applyElement(UnitBase &unit, const QString &where, QJsonObject element,
    const QJsonObject &current, const RangeFollow &follow)
{
    const QString ch = element.value(QLatin1String("chName")).toString();
    // Held from the first load to the store, so the half-applied state in between stays under the
    // unit's write lock.
    UnitWriteLocker lock(&unit);
    // The levels a channel takes are those of the range and input type the
    // element gives it.
    unit.loadArgs(ch, element);
    // Looked up after loadArgs, so the input type and range read from the record are the ones just
    // loaded.
    const ChMessage *record = unit.channelMessage(ch);
    double range = 0;
    int decimals = 0;
    QString units;
    DisplayArg *display = unit.getDisplayOfInput(ch, -1);
    // The type must still be the one rangeFollow decided for. The last call fills in decimals and
    // units, so the body runs only when both are known.
    if (record && display && int(record->inputType) == follow.inputType
        && UnitBase::currentRange(*record, &range)
        && ChannelModel::rangeDisplay(record->inputType, range, &decimals, &units)) {
        if (follow.decimals)
            display->decimalsPlace = decimals;
        if (follow.units)
            display->units = units;
    }
    if (record && record->trigger) {
        double upper = record->trigger->upperLimit;
        double lower = record->trigger->lowerLimit;
        UnitBase::rangeLimits(*record, &upper, &lower); // a channel without a range keeps its own
        const UnitBase::LevelUnits units = unit.levelUnits(ch, *record);
        // A level typed as the limit shows it, in any units.
        const double slack = 1e-9 * qMax(qAbs(upper), qAbs(lower));
        const auto check = [&](const QString &key) {
            const QJsonValue value = element.value(key);
            if (value.isUndefined() || value == current.value(key))
                return;
            // Levels arrive in display units and the limits are in the range's units. With a
            // factor of 0.001 and limits of -10 and 10, a level of 5000 becomes 5 and passes, and
            // 20000 becomes 20 and is refused. The message divides by the factor, so it shows
            // -10000 to 10000.
            const double level = value.toDouble() * units.factor;
            if (std::isfinite(level) && level <= upper + slack && level >= lower - slack)
                return;
            refuse(kUnits, where + QLatin1Char('/') + key, value,
                QStringLiteral("outside %1 to %2%3, the levels of the channel's range")
                    .arg(shortNumber(lower / units.factor), shortNumber(upper / units.factor),
                        units.units));
            element.remove(key);
        };
        for (const char *key : kTriggerLevels)
            check(QLatin1String(key));
        for (int n = 1; n <= kAlarmNumbers; ++n)
            for (const char *key : kAlarmLevels)
                check(alarmKey(n, key));
    }
    // Only now, with the refused levels taken out, does the element reach the trigger and alarm
    // setters. Storing comes after every change to the channel.
    unit.setSetupData(ch, element);
    unit.setAlarmSetupData(ch, element);
    unit.levelsToLimits(ch);
    unit.storeChannelSections(ch);
}

// Builds a complete element in three layers, the later one winning: the saved settings, the alarm
// times and logic, the sent keys. Own values a = 1 and b = 2 with a sent b = 3 give a = 1, b = 3.
QJsonObject SettingsApply::overOwnSettings(
    const QJsonObject &own, const QJsonObject &alarms, const QJsonObject &element)
{
    QJsonObject whole = own;
    // Of the alarm keys only those the reader would reset: the levels are
    // in the display units, which the element may change.
    for (auto it = alarms.constBegin(); it != alarms.constEnd(); ++it) {
        const QString &key = it.key();
        // Matching the ending covers these keys for all alarm numbers at once.
        if (key.endsWith(QLatin1String("TimeHour")) || key.endsWith(QLatin1String("TimeMin"))
            || key.endsWith(QLatin1String("TimeSec")) || key.endsWith(QLatin1String("Logic")))
            whole.insert(key, it.value());
    }
    for (auto it = element.constBegin(); it != element.constEnd(); ++it)
        whole.insert(it.key(), it.value());
    return whole;
}

// Walks the known channels rather than the list, so a listed name that belongs to no channel has
// no effect.
void SettingsApply::applyOpenChannels(const QJsonArray &names)
{
    // As a set, the list's order and repeated names do not matter.
    QSet<QString> listed;
    for (const QJsonValue &name : names)
        listed.insert(name.toString());
    ChannelModel &registry = mControls.channel->mChannelModel;
    // The loop runs over a copy, so switching a channel inside it cannot disturb the iteration.
    const QMap<QString, bool> channels = channelsSnapshot();
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        const QString &ch = it.key();
        const bool on = it.value();
        const bool wanted = listed.contains(ch);
        // Of the four cases, off and not listed needs nothing. Where the wish and the state differ
        // the channel is switched; on and listed is handled at the end of the loop.
        if (!wanted && !on)
            continue;
        const int unitId = ModelBase::chNameToUnitId(ch);
        if (unitId < 0)
            continue;
        const QString unitName = ModelBase::unitIdToUnitName(quint16(unitId));
        if (wanted != on) {
            registry.listValChange(unitName, ch, QStringLiteral("switch"), wanted, false);
            continue;
        }
        // Listed and on: announce its colour and vertical range again.
        QColor colour;
        {
            // The colour is copied out because the record belongs to the unit. The inner block
            // lets go of the unit before the change is announced.
            const QSharedPointer<UnitBase> unit = registry.modualMessage(quint16(unitId));
            const ChMessage *record = unit ? unit->channelMessage(ch) : nullptr;
            if (!record)
                continue;
            colour = record->color;
        }
        registry.listValChange(unitName, ch, QStringLiteral("color"), colour, false);
        registry.yRange(unitId, ch);
    }
}
