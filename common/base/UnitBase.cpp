/*
 * Holds a unit's channel records and general settings in memory and translates them to and from
 * the JSON sections of the unit file. Records keep levels in base units; levelUnits() gives the
 * factor that divides them on the way out and multiplies them on the way in. Loading applies the
 * channel settings first, then trigger and alarm settings, and levelsToLimits() finally brings
 * levels outside the measuring range to its edge. One record lock guards the records, and a thread
 * that holds it for writing may take it again, so locking methods can call one another.
 */
#include "UnitBase.h"

#include "ChannelJson.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"

#include <QDebug>
#include <QThread>

#include <cmath>
#include <limits>

// ---- record lock ----------------------------------------------------------

UnitReadLocker::UnitReadLocker(const UnitBase *unit)
{
    // The thread that holds the write lock already excludes every other one.
    if (unit && unit->mRecordWriter.load() != QThread::currentThreadId()) {
        unit->mRecordLock.lockForRead();
        // Set only when the lock was really taken, so the destructor releases nothing for a null
        // unit or for the thread that is already writing.
        mUnit = unit;
    }
}

UnitReadLocker::~UnitReadLocker()
{
    if (mUnit)
        mUnit->mRecordLock.unlock();
}

// Can be nested in one thread, but must not be taken by a thread that holds only the read lock: it
// would wait for itself.
UnitWriteLocker::UnitWriteLocker(const UnitBase *unit) : mUnit(unit)
{
    if (!mUnit)
        return;
    mUnit->mRecordLock.lockForWrite();
    // The depth changes only under the write lock. The outermost locker (0 to 1) records the
    // thread, and nested ones (1 to 2) leave it.
    if (mUnit->mRecordWriteDepth++ == 0)
        mUnit->mRecordWriter.store(QThread::currentThreadId());
}

UnitWriteLocker::~UnitWriteLocker()
{
    if (!mUnit)
        return;
    // Cleared before the unlock: once the lock is free, another writer may have stored its own id,
    // which a late null would wipe out.
    if (--mUnit->mRecordWriteDepth == 0)
        mUnit->mRecordWriter.store(nullptr);
    mUnit->mRecordLock.unlock();
}

// ---- helpers --------------------------------------------------------------

namespace {

const QString kGeneral = QStringLiteral("GENERAL_ARGS");

// An empty name gives the bare suffix, which fileFitsChannels() uses to recognise the sections.
QString chKey(const QString &chName) { return chName + QStringLiteral("_CH_ARGS"); }
QString trigKey(const QString &chName) { return chName + QStringLiteral("_TRIG_ARGS"); }
// The spelling is part of the file format: with another one, the alarm sections of existing files
// would not be found.
QString alarmKey(const QString &chName) { return chName + QStringLiteral("_ALAEM_ARGS"); }

// Decided by the first letter alone, so channels of other units must not have names starting with
// W.
bool isWaveChannel(const QString &chName)
{
    return chName.startsWith(QLatin1Char('W'));
}

// The pointer leads into the record and allows changes although `ch` is const, which
// setDisplayOfInput() relies on. It is null when the channel has no record for that type.
DisplayArg *displayOf(const ChMessage &ch, int inputType)
{
    switch (InputType(inputType)) {
    case InputType::Voltage: return ch.voltage ? &ch.voltage->display : nullptr;
    case InputType::Tc: return ch.tc ? &ch.tc->display : nullptr;
    case InputType::Rtd: return ch.rtd ? &ch.rtd->display : nullptr;
    case InputType::Humidity: return ch.humidity ? &ch.humidity->display : nullptr;
    case InputType::Resistance: return ch.resistance ? &ch.resistance->display : nullptr;
    case InputType::Count: return ch.count ? &ch.count->display : nullptr;
    case InputType::RevSpd: return ch.revSpd ? &ch.revSpd->display : nullptr;
    case InputType::Logic: return ch.logic ? &ch.logic->display : nullptr;
    default: return nullptr;
    }
}

// A number as text with six significant digits, read back.
double sixDigits(double v)
{
    // Removes the last-digit noise of a multiplication: 0.15000000000000002 becomes the text
    // "0.15" and then the double nearest to it.
    return QString::number(v, 'g', 6).toDouble();
}

qint32 clampToInt32(qint64 v)
{
    // 3000000000, for example, becomes 2147483647 and does not wrap to a negative number.
    return qint32(qBound<qint64>(std::numeric_limits<qint32>::min(), v,
                                 std::numeric_limits<qint32>::max()));
}

// Truncation toward zero that stays defined for any double.
int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(v),
                              std::numeric_limits<int>::max()));
}

// Ties a JSON key to a record field. Writing, reading and limiting run over the same tables, so a
// field entered in a table takes part in each loop over it.
template <typename Record, typename Field>
struct FieldKey
{
    const char *key;
    Field Record::*field;
};

const FieldKey<TriggerArg, bool> kTrigSwitches[] = {
    {"startSwitch", &TriggerArg::startSwitch},
    {"stopSwitch", &TriggerArg::stopSwitch},
};
const FieldKey<TriggerArg, quint8> kTrigBytes[] = {
    {"startType", &TriggerArg::startType},   {"startSlop", &TriggerArg::startSlop},
    {"startState", &TriggerArg::startState}, {"stopType", &TriggerArg::stopType},
    {"stopSlop", &TriggerArg::stopSlop},     {"stopState", &TriggerArg::stopState},
    {"logicStart", &TriggerArg::logicStart}, {"logicStop", &TriggerArg::logicStop},
};
// These are converted with the unit factor and held to the limits by levelsToLimits(), unlike the
// switches and bytes above.
const FieldKey<TriggerArg, double> kTrigLevels[] = {
    {"startLevel", &TriggerArg::startLevel}, {"startUpper", &TriggerArg::startUpper},
    {"startLower", &TriggerArg::startLower}, {"stopLevel", &TriggerArg::stopLevel},
    {"stopUpper", &TriggerArg::stopUpper},   {"stopLower", &TriggerArg::stopLower},
};
// Kept apart from the levels because they are the bounds the levels are held to, and because they
// are written rounded.
const FieldKey<TriggerArg, double> kTrigLimits[] = {
    {"upperLimit", &TriggerArg::upperLimit},
    {"lowerLimit", &TriggerArg::lowerLimit},
};
const FieldKey<AlarmArg, qint32> kAlarmInts[] = {
    {"Type", &AlarmArg::type}, {"Slope", &AlarmArg::slope}, {"State", &AlarmArg::state},
};
const FieldKey<AlarmArg, double> kAlarmLevels[] = {
    {"Level", &AlarmArg::level}, {"Upper", &AlarmArg::upper}, {"Lower", &AlarmArg::lower},
};

QString alarmField(int number, const char *field)
{
    // alarmField(3, "Level") gives "alarm3Level". Numbers start at 1, the index into the alarm
    // array at 0.
    return QStringLiteral("alarm%1%2").arg(number).arg(QLatin1String(field));
}

} // namespace

// ---- construction ---------------------------------------------------------

UnitBase::UnitBase(QObject *parent) : ArgsSetting(parent) {}

UnitBase::~UnitBase()
{
    // Waits until readers in other threads have let go of the records. The locker is gone at the
    // end of this body, before the lock itself is destroyed.
    UnitWriteLocker lock(this);
    qDeleteAll(mChMessages);
    mChMessages.clear();
    mChNames.clear();
}

// The unit takes ownership of the record and deletes it in its destructor. Give each name once: a
// second record would push the first out of the table, where the destructor no longer finds it. No
// lock is taken, so channels must be added before other threads look them up.
void UnitBase::addChannel(const QString &chName, ChMessage *record)
{
    mChMessages.insert(chName, record);
    mChNames.append(chName);
}

// ---- base behaviour of the per-module operations --------------------------

QStringList UnitBase::getSampleIntervalList(bool) const { return {}; }

QJsonArray UnitBase::saveArgs()
{
    UnitWriteLocker lock(this); // allAlarmArgs rounds the stored times
    QJsonArray array;
    for (const QString &name : qAsConst(mChNames)) {
        // Channel, trigger and alarm keys share one flat object per channel. The limits, units and
        // decimals are written by both the trigger and the alarm step, with the same values.
        QJsonObject obj = saveArgs(name);
        allTrigArgs(name, obj);
        allAlarmArgs(name, obj);
        array.append(obj);
    }
    return array;
}

void UnitBase::loadArgs(const QJsonArray &array)
{
    UnitWriteLocker lock(this);
    for (const QJsonValue &element : array) {
        const QJsonObject obj = element.toObject();
        const QString name = obj.value(QStringLiteral("chName")).toString();
        // Skips entries for channels this unit does not have, and entries without a name.
        if (!mChMessages.contains(name))
            continue;
        // The order matters: the channel settings bring the display units by which the next two
        // steps convert their levels, and the range from which the last step takes the limits.
        loadArgs(name, obj);
        setSetupData(name, obj);
        setAlarmSetupData(name, obj);
        levelsToLimits(name);
    }
}

QStringList UnitBase::inputArgs() const { return mInputList; }

QJsonArray UnitBase::allInputArgs() const
{
    QJsonArray rows;
    for (const QString &name : mChNames)
        rows.append(rowInputArgs(name));
    return rows;
}

QJsonObject UnitBase::rowInputArgs(const QString &) const { return {}; }

QJsonArray UnitBase::allDisplayArgs() const
{
    QJsonArray rows;
    for (const QString &name : mChNames)
        rows.append(rowDisplayArgs(name));
    return rows;
}

QJsonObject UnitBase::rowDisplayArgs(const QString &) const { return {}; }
QString UnitBase::currentFilterData() const { return QStringLiteral("-"); }
void UnitBase::setRangeGear(const QString &) {}
void UnitBase::waveCopyData(const QString &, const QString &) {}
QJsonObject UnitBase::waveConfigArgs(const QString &) const { return {}; }
void UnitBase::setWaveConfigArgs(const QString &, const QJsonObject &) {}
QJsonObject UnitBase::fourOperArgs(const QString &) const { return {}; }

// ---- the unit file --------------------------------------------------------

void UnitBase::setFilePath(const QString &path)
{
    fileName = path;
    readFile();
}

void UnitBase::loadAllArgs()
{
    UnitWriteLocker lock(this);
    // An implicitly shared copy, so a section stored into `json` meanwhile does not alter what is
    // applied here.
    const QJsonObject file = json;
    // Sections are objects; anything else in their place is not applied, so
    // that a damaged entry cannot reset a channel to zeros.
    auto section = [&file](const QString &key, QJsonObject *out) {
        const QJsonValue v = file.value(key);
        if (v.isObject()) {
            *out = v.toObject();
            return true;
        }
        // A section that is simply missing is normal and passes without a warning; the channel
        // keeps what it has.
        if (!v.isUndefined())
            qWarning("Unit settings section \"%s\" is not an object; ignored", qPrintable(key));
        return false;
    };
    for (const QString &name : qAsConst(mChNames)) {
        QJsonObject obj;
        // Must come before the trigger and alarm sections, whose levels are converted with the
        // units loaded here.
        if (section(chKey(name), &obj))
            loadArgs(name, obj);
        if (section(trigKey(name), &obj))
            setSetupData(name, obj);
        if (section(alarmKey(name), &obj))
            setAlarmSetupData(name, obj);
    }
    // A missing general section gives an empty object, in which each setting counts as absent and
    // is kept.
    loadGeneralArgs(file.value(kGeneral).toObject());

    // Nobody changed anything: what does not fit is brought to the range
    // without a word to the user, only to the log, and kept so.
    // The limits are compared as the file keeps them: 0.1 V x 1.5 is
    // 0.15000000000000002 in memory and 0.15 read back, and that is no change.
    bool refitted = false;
    for (const QString &name : qAsConst(mChNames)) {
        const ChMessage *ch = channelMessage(name);
        if (!ch->trigger)
            continue;
        const LevelUnits units = levelUnits(name, *ch);
        QJsonObject before;
        // At this point the trigger still holds the limits from the file; levelsToLimits() below
        // replaces them with those of the range.
        writeLimitKeys(*ch, units, before);
        const bool moved = !levelsToLimits(name).isEmpty();
        QJsonObject after;
        // The units taken above still hold, as levelsToLimits() changes only levels and limits.
        // Both objects therefore differ only where a limit does.
        writeLimitKeys(*ch, units, after);
        // A wrong limit is enough. With a 1 V range the limit is 1.5 V: a file that says 2 V is
        // brought up to date even if no level had to move.
        if (moved || before != after) {
            storeChannelSections(name);
            refitted = true;
        }
    }
    // The sections were stored without writing, so the file is written once for all channels, and
    // only when the unit has one.
    if (refitted && !fileName.isEmpty())
        writeFile();
}

bool UnitBase::fileFitsChannels() const
{
    // Until a file is read, `json` holds the module's own defaults.
    if (!fileRead() || json.isEmpty())
        return false;
    // Built from empty names, so the suffixes always agree with the keys the sections are stored
    // under.
    static const QStringList suffixes{chKey(QString()), trigKey(QString()), alarmKey(QString())};
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        for (const QString &suffix : suffixes) {
            if (it.key().endsWith(suffix)) {
                // For "U3-1_CH_ARGS" the eight characters of the suffix are cut off and "U3-1" is
                // looked up. One unknown channel makes the file unfit, while a channel without a
                // section does not.
                if (!mChMessages.contains(it.key().chopped(suffix.size())))
                    return false;
                break;
            }
        }
    }
    return true;
}

// Each key here is read by loadGeneralArgs() under the same name. The record interval and the
// trigger condition type are not among the stored values.
QJsonObject UnitBase::saveGeneralArgs() const
{
    UnitReadLocker lock(this);
    QJsonArray alarmLogic;
    for (quint8 cond : mAlarmLogicCond)
        alarmLogic.append(int(cond));
    return QJsonObject{
        {QStringLiteral("mSampleInterval"), mSampleInterval},
        {QStringLiteral("mSampleIntervalLabel"), mSampleIntervalLabel},
        {QStringLiteral("mBurnOut"), mBurnOut},
        {QStringLiteral("mFilterFrequency"), mFilterFrequency},
        {QStringLiteral("mAlarmLogicCond"), alarmLogic},
        {QStringLiteral("mLogicStartCond"), mLogicStartCond},
        {QStringLiteral("mLogicStopCond"), mLogicStopCond},
    };
}

void UnitBase::loadGeneralArgs(const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    auto present = [&obj](const char *key, QJsonValue *value) {
        *value = obj.value(QLatin1String(key));
        // A JSON null counts as absent, so it neither changes the setting nor causes a warning.
        return !value->isUndefined() && !value->isNull();
    };
    // A value no page offers is refused and the unit keeps its own: an
    // interval the unit does not have reaches the card as index 0 at the
    // next start.
    auto refused = [this](const char *key, const QJsonValue &value) {
        qWarning().noquote() << "unit settings" << fileName << "refused, kept:" << key << "="
                             << ChannelJson::valueText(value);
    };
    QJsonValue v;
    if (present("mSampleInterval", &v)) {
        if (offersSampleInterval(v))
            mSampleInterval = v.toDouble();
        else
            refused("mSampleInterval", v);
    }
    // Stored and checked apart from the seconds, because "Auto" is a valid label that no number of
    // seconds stands for.
    if (present("mSampleIntervalLabel", &v)) {
        if (offersSampleIntervalLabel(v))
            mSampleIntervalLabel = v.toString();
        else
            refused("mSampleIntervalLabel", v);
    }
    if (present("mBurnOut", &v)) {
        if (v.isBool())
            mBurnOut = v.toBool();
        else
            refused("mBurnOut", v);
    }
    if (present("mFilterFrequency", &v)) {
        // The mains frequencies whose noise the input filter rejects.
        if (v == QJsonValue(50) || v == QJsonValue(60))
            mFilterFrequency = v.toInt();
        else
            refused("mFilterFrequency", v);
    }
    // Taken without a check of the value: anything but a whole number becomes 0.
    if (present("mLogicStartCond", &v))
        mLogicStartCond = v.toInt();
    if (present("mLogicStopCond", &v))
        mLogicStopCond = v.toInt();
    if (present("mAlarmLogicCond", &v)) {
        // Anything but an array gives an empty one here, and then each condition is set to 0.
        const QJsonArray conds = v.toArray();
        // Runs over the unit's own conditions, so surplus elements in the file are ignored.
        for (int i = 0; i < int(mAlarmLogicCond.size()); ++i) {
            const QJsonValue cond = conds.at(i);
            // A missing element gives 0; anything but a whole number from 0
            // to 255 is refused.
            const double d = cond.isUndefined() || cond.isNull() ? 0 : cond.toDouble(0.5);
            // A wrong type was read as 0.5 and fails here because floor(0.5) is 0. So the text "3"
            // is refused just like 2.5, -1 or 256.
            if (std::floor(d) == d && d >= 0 && d <= 255)
                mAlarmLogicCond[size_t(i)] = quint8(d);
            else
                refused("mAlarmLogicCond", cond);
        }
    }
}

bool UnitBase::offersSampleInterval(const QJsonValue &seconds) const
{
    if (!seconds.isDouble())
        return false;
    const QStringList labels = getSampleIntervalList(true);
    // An empty list means the unit names no intervals of its own, as the base class does; then any
    // positive time in the common table will do.
    if (labels.isEmpty())
        return seconds.toDouble() > 0 && timeDiv.contains(seconds.toDouble());
    for (const QString &label : labels) {
        // The unit lists labels, not seconds, so each label is looked up backwards in the table
        // and its seconds compared. The result 0 stands for a label without seconds and must not
        // match a stored 0.
        const double offered = timeDiv.key(label, 0); // "Auto" has no seconds of its own
        if (offered > 0 && offered == seconds.toDouble())
            return true;
    }
    return false;
}

bool UnitBase::offersSampleIntervalLabel(const QJsonValue &label) const
{
    if (!label.isString())
        return false;
    const QStringList labels = getSampleIntervalList(true);
    // "Auto" is tested by itself because the lookup finds no seconds for it.
    if (labels.isEmpty())
        return label.toString() == QLatin1String("Auto") || timeDiv.key(label.toString(), 0) > 0;
    return labels.contains(label.toString());
}

QString UnitBase::sampleIntervalLabel() const
{
    UnitReadLocker lock(this);
    return mSampleIntervalLabel;
}

// Only keeps the value. The alarm times are adapted to it the next time allAlarmArgs() runs.
void UnitBase::setRecordInterval(double seconds)
{
    UnitWriteLocker lock(this);
    mRecordInterval = seconds;
}

// Loaded and stored atomically, so neither of these two methods needs the record lock.
int UnitBase::getTrigCondType() const { return mTrigCondType.load(); }
void UnitBase::setTrigCondType(int type) { mTrigCondType.store(type); }

// ---- channels -------------------------------------------------------------

QStringList UnitBase::channelName() const { return mChNames; }

// Null for an unknown name. The pointer stays valid as long as the unit, but reading or changing
// what it points to still needs the record lock.
ChMessage *UnitBase::channelMessage(const QString &chName) const
{
    // The table never changes while the unit lives: no lock needed.
    return mChMessages.value(chName, nullptr);
}

// The type -1 stands for the channel's present input type. No lock is taken, so the caller holds
// one while using the result.
DisplayArg *UnitBase::getDisplayOfInput(const QString &chName, int inputType) const
{
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return nullptr;
    return displayOf(*ch, inputType == -1 ? int(ch->inputType) : inputType);
}

const DisplayArg *UnitBase::currentDisplay(const ChMessage &ch)
{
    return displayOf(ch, ch.inputType);
}

void UnitBase::setDisplayOfInput(int inputType, const QString &chName, quint8 displayType,
                                 double zoom, double zeroPos, double upper, double lower,
                                 int decimals, const QString &units)
{
    UnitWriteLocker lock(this);
    // A type the channel has no record for changes nothing. Trigger and alarm levels need no
    // conversion when the units change, since they are kept in base units. The change is in memory
    // only; nothing is stored here.
    DisplayArg *d = getDisplayOfInput(chName, inputType);
    if (!d)
        return;
    d->displayType = displayType;
    d->zoom = zoom;
    d->zeroPos = zeroPos;
    d->upper = upper;
    d->lower = lower;
    d->decimalsPlace = decimals;
    d->units = units;
}

QString UnitBase::chRangeLabel(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return QString();
    // The label of the record's range in its type's range table.
    const auto label = [](const auto &record, const QMap<QString, double> &ranges) {
        // An exact reverse lookup: a range that is not in the table gives an empty label.
        return record ? ranges.key(record->range) : QString();
    };
    switch (InputType(ch->inputType)) {
    case InputType::Voltage: return label(ch->voltage, RANGE_VOLTAGE1);
    case InputType::Tc: return label(ch->tc, RANGE_TC_AND_RTD);
    case InputType::Rtd: return label(ch->rtd, RANGE_TC_AND_RTD);
    case InputType::Humidity: return label(ch->humidity, RANGE_HUMIDITY);
    case InputType::Resistance: return label(ch->resistance, RANGE_RES);
    case InputType::Count: return label(ch->count, RANGE_COUNT);
    case InputType::RevSpd:
        if (!ch->revSpd)
            return QString();
        // The number comes first, then the table's text for it, so the label of range 5000 starts
        // with "5000".
        return QStringLiteral("%1").arg(ch->revSpd->range) + RANGE_REV_SPD.key(ch->revSpd->range);
    // Logic inputs have no range and end here with an empty label.
    default: return QString();
    }
}

void UnitBase::copyChData(const QString &source, const QString &target)
{
    UnitWriteLocker lock(this);
    const ChMessage *s = channelMessage(source);
    ChMessage *t = channelMessage(target);
    if (!s || !t)
        return;
    t->inputType = s->inputType;
    // Copies values into records the target already has and never creates one, so the target stays
    // limited to the types its unit offers.
    auto copy = [](auto &to, const auto &from) {
        if (to && from)
            *to = *from;
    };
    copy(t->voltage, s->voltage);
    copy(t->tc, s->tc);
    copy(t->rtd, s->rtd);
    copy(t->humidity, s->humidity);
    copy(t->resistance, s->resistance);
    copy(t->count, s->count);
    copy(t->revSpd, s->revSpd);
    copy(t->logic, s->logic);
    // The limits follow from the range and go with it. The target keeps its own colour, trigger
    // switches, trigger levels and alarms.
    if (t->trigger && s->trigger) {
        t->trigger->upperLimit = s->trigger->upperLimit;
        t->trigger->lowerLimit = s->trigger->lowerLimit;
    }
    // Puts only the channel section into the stored settings, without writing the file.
    storeChannelArgs(target, false);
}

// ---- trigger and alarm settings -------------------------------------------

UnitBase::LevelUnits UnitBase::levelUnits(const QString &chName, const ChMessage &ch) const
{
    LevelUnits u;
    if (isWaveChannel(chName)) {
        // A wave-math result has no base unit: its levels are stored as shown.
        if (ch.waveArgs) {
            // The decimals, too, come from the calculation settings here and not from a display
            // record.
            u.units = ch.waveArgs->units;
            u.decimals = ch.waveArgs->decimalsPlace;
        }
        return u;
    }
    // A channel without a display record for its type (only a bad loaded
    // type can cause it) shows its levels unconverted, without units.
    const DisplayArg *d = displayOf(ch, ch.inputType);
    if (!d)
        return u;
    u.units = d->units;
    u.decimals = d->decimalsPlace;
    const auto it = UNITS_CONVERSION.constFind(d->units);
    // The factor leads from shown units to base units. If it is 0.001, a stored level of 1.5 is
    // shown as 1500, and an entered 1500 is stored as 1.5. A factor of 0 or a non-finite one
    // counts as missing.
    if (it != UNITS_CONVERSION.constEnd() && std::isfinite(it.value()) && it.value() != 0) {
        u.factor = it.value();
    } else {
        // Dividing by a missing factor would send non-finite numbers to the
        // PC and server links; take the levels as they are instead.
        qWarning("Channel %s: display units \"%s\" have no conversion factor; factor 1 used",
                 qPrintable(chName), qPrintable(d->units));
    }
    return u;
}

void UnitBase::writeLimitKeys(const ChMessage &ch, const LevelUnits &u, QJsonObject &obj)
{
    // The channel must have a trigger record; callers check that. Only the limits are rounded to
    // six digits, the levels are not, so that loadAllArgs() can compare limits with those from a
    // file.
    for (const auto &k : kTrigLimits)
        obj.insert(QLatin1String(k.key), sixDigits((*ch.trigger).*k.field / u.factor));
    obj.insert(QStringLiteral("units"), u.units);
    obj.insert(QStringLiteral("decimalsPlace"), u.decimals);
}

// Adds its keys to `obj` and leaves the others there, which lets saveArgs() collect a whole
// channel in one object.
void UnitBase::allTrigArgs(const QString &chName, QJsonObject &obj) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->trigger)
        return;
    const LevelUnits u = levelUnits(chName, *ch);
    const TriggerArg &t = *ch->trigger;
    for (const auto &k : kTrigSwitches)
        obj.insert(QLatin1String(k.key), t.*k.field);
    for (const auto &k : kTrigBytes)
        obj.insert(QLatin1String(k.key), int(t.*k.field));
    // The receiver gets levels in display units. The units and decimals that go with them follow
    // in writeLimitKeys().
    for (const auto &k : kTrigLevels)
        obj.insert(QLatin1String(k.key), t.*k.field / u.factor);
    writeLimitKeys(*ch, u, obj);
}

QJsonObject UnitBase::setupData(const QString &chName) const
{
    QJsonObject obj;
    allTrigArgs(chName, obj);
    return obj;
}

void UnitBase::setSetupData(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->trigger)
        return;
    // The units come from the record, not from a "units" key in `obj`, so the values in `obj` must
    // be in the units the channel shows now.
    const LevelUnits u = levelUnits(chName, *ch);
    TriggerArg &t = *ch->trigger;
    // Here and in the loops below a missing key leaves its field alone, so an object with just the
    // changed settings is enough.
    for (const auto &k : kTrigSwitches)
        if (obj.contains(QLatin1String(k.key)))
            t.*k.field = obj.value(QLatin1String(k.key)).toBool();
    for (const auto &k : kTrigBytes)
        if (obj.contains(QLatin1String(k.key)))
            t.*k.field = quint8(obj.value(QLatin1String(k.key)).toInt());
    for (const auto &k : kTrigLevels)
        if (obj.contains(QLatin1String(k.key)))
            t.*k.field = obj.value(QLatin1String(k.key)).toDouble() * u.factor;
    // For a type with a range, levelsToLimits() later replaces these. For a type without one, they
    // stay in force as the bounds.
    for (const auto &k : kTrigLimits)
        if (obj.contains(QLatin1String(k.key)))
            t.*k.field = obj.value(QLatin1String(k.key)).toDouble() * u.factor;
    const QString decimals = QStringLiteral("decimalsPlace");
    // Only wave-math channels take their decimals from here; for others they belong to the display
    // record and come with the channel settings.
    if (isWaveChannel(chName) && ch->waveArgs && obj.contains(decimals))
        ch->waveArgs->decimalsPlace = obj.value(decimals).toInt();
}

void UnitBase::copySetupData(const QString &source, const QString &target)
{
    UnitWriteLocker lock(this);
    const ChMessage *s = channelMessage(source);
    ChMessage *t = channelMessage(target);
    // Levels are copied as base-unit numbers, which mean something else for another input type, so
    // the types must be the same.
    if (!s || !t || !s->trigger || !t->trigger || s->inputType != t->inputType)
        return;
    *t->trigger = *s->trigger;
    // setupData() asks for the read lock while this method holds the write lock; UnitReadLocker
    // recognises the thread and does not wait.
    setLevel1<QJsonObject>(trigKey(target), setupData(target), false);
}

// Returns false and leaves `*range` alone when the type has no range, as with logic inputs, or
// when its record is missing.
bool UnitBase::currentRange(const ChMessage &ch, double *range)
{
    const double *r = nullptr;
    switch (InputType(ch.inputType)) {
    case InputType::Voltage: r = ch.voltage ? &ch.voltage->range : nullptr; break;
    case InputType::Tc: r = ch.tc ? &ch.tc->range : nullptr; break;
    case InputType::Rtd: r = ch.rtd ? &ch.rtd->range : nullptr; break;
    case InputType::Humidity: r = ch.humidity ? &ch.humidity->range : nullptr; break;
    case InputType::Resistance: r = ch.resistance ? &ch.resistance->range : nullptr; break;
    case InputType::Count: r = ch.count ? &ch.count->range : nullptr; break;
    case InputType::RevSpd: r = ch.revSpd ? &ch.revSpd->range : nullptr; break;
    default: break;
    }
    if (r)
        *range = *r;
    return r != nullptr;
}

// When it returns false, both outputs keep their values, and levelsToLimits() depends on that.
bool UnitBase::rangeLimits(const ChMessage &ch, double *upper, double *lower)
{
    double range = 0;
    if (!currentRange(ch, &range))
        return false;
    switch (InputType(ch.inputType)) {
    case InputType::Voltage:
        if (range == 0) { // "1-5V": a 4-20 mA loop over its resistor
            *upper = 5;
            *lower = 1;
            return true;
        }
        break;
    // These quantities start at zero: a rotation speed range of 5000 gives the limits 5000 and 0.
    case InputType::Humidity:
    case InputType::Count:
    case InputType::RevSpd:
        *upper = range;
        *lower = 0;
        return true;
    // The other types, and voltage ranges other than 0, may go half a range beyond full scale in
    // both directions: 100 gives 150 and -150.
    default:
        break;
    }
    *upper = range * 1.5;
    *lower = -(range * 1.5);
    return true;
}

// Returns the levels it had to move, with old and new values in base units; an empty list means
// everything fitted. Changes are made in memory only, so storing them is up to the caller.
QVector<UnitBase::LimitedLevel> UnitBase::levelsToLimits(const QString &chName)
{
    QVector<LimitedLevel> moved;
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->trigger)
        return moved;
    // The result is not needed: for a type without a range, the limits already in the record are
    // used.
    rangeLimits(*ch, &ch->trigger->upperLimit, &ch->trigger->lowerLimit);
    const double upper = ch->trigger->upperLimit;
    const double lower = ch->trigger->lowerLimit;
    // A level exactly on a limit is left alone. With limits of 1.5 and -1.5, a level of 2 becomes
    // 1.5 and is listed with 2 as its old value.
    auto bring = [&](double &level, const QString &key) {
        const double before = level;
        if (before > upper)
            level = upper;
        else if (before < lower)
            level = lower;
        else
            return;
        moved.append({key, before, level});
    };
    for (const auto &k : kTrigLevels)
        bring((*ch->trigger).*k.field, QLatin1String(k.key));
    // Alarm levels share the trigger's limits and are checked whether or not the alarm is switched
    // on.
    for (int n = 1; n <= int(ch->alarms.size()); ++n) {
        for (const auto &k : kAlarmLevels)
            bring(ch->alarms[size_t(n - 1)].*k.field, alarmField(n, k.key));
    }
    if (!moved.isEmpty()) {
        QStringList changes;
        for (const LimitedLevel &level : qAsConst(moved))
            changes << QStringLiteral("%1 %2 -> %3").arg(level.key).arg(level.before).arg(level.after);
        qInfo().noquote() << "Levels of" << chName << "outside its range set to its limits:"
                          << changes.join(QStringLiteral(", "));
    }
    return moved;
}

void UnitBase::writeAlarmKeys(const ChMessage &ch, const LevelUnits &u, QJsonObject &obj) const
{
    for (int n = 1; n <= int(ch.alarms.size()); ++n) {
        const AlarmArg &a = ch.alarms[size_t(n - 1)];
        for (const auto &k : kAlarmInts)
            obj.insert(alarmField(n, k.key), a.*k.field);
        for (const auto &k : kAlarmLevels)
            obj.insert(alarmField(n, k.key), a.*k.field / u.factor);
        // Splits the seconds into three fields: 3725 gives 1 hour, 125 / 60 = 2 minutes and 5
        // seconds. setAlarmSetupData() adds them up again.
        obj.insert(alarmField(n, "TimeHour"), a.time / 3600);
        obj.insert(alarmField(n, "TimeMin"), (a.time % 3600) / 60);
        obj.insert(alarmField(n, "TimeSec"), a.time % 60);
        obj.insert(alarmField(n, "Logic"), int(a.logic));
    }
}

void UnitBase::allAlarmArgs(const QString &chName, QJsonObject &obj)
{
    // A write lock although this looks like a read: the rounding below changes the stored times.
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch)
        return;
    // A slope alarm cannot look back less than one record interval, nor
    // between two records: round its time up to whole record intervals.
    if (mRecordInterval >= 1) {
        // Whole seconds, as the alarm times are. The cap keeps the conversion to an integer
        // defined for a very large interval.
        const qint64 k = qint64(qMin<double>(mRecordInterval, std::numeric_limits<qint32>::max()));
        for (AlarmArg &a : ch->alarms) {
            if (a.time < k)
                a.time = qint32(k);
            else if (a.time > k)
                a.time = clampToInt32(k * ((qint64(a.time) + k - 1) / k));
        }
    }
    const LevelUnits u = levelUnits(chName, *ch);
    writeAlarmKeys(*ch, u, obj);
    if (ch->trigger)
        writeLimitKeys(*ch, u, obj);
}

QJsonObject UnitBase::alarmSetupData(const QString &chName)
{
    QJsonObject obj;
    allAlarmArgs(chName, obj);
    return obj;
}

void UnitBase::setAlarmSetupData(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch)
        return;
    const LevelUnits u = levelUnits(chName, *ch);
    for (int n = 1; n <= int(ch->alarms.size()); ++n) {
        // Type, slope, state and levels may be missing from `obj` and are then kept. The time is
        // not: a caller that wants to keep it must send its three parts along.
        AlarmArg &a = ch->alarms[size_t(n - 1)];
        for (const auto &k : kAlarmInts) {
            const QString key = alarmField(n, k.key);
            if (obj.contains(key))
                a.*k.field = obj.value(key).toInt();
        }
        for (const auto &k : kAlarmLevels) {
            const QString key = alarmField(n, k.key);
            if (obj.contains(key))
                a.*k.field = obj.value(key).toDouble() * u.factor;
        }
        // The time and the logic setting are always set: missing parts count 0.
        a.time = clampToInt32(3600 * qint64(obj.value(alarmField(n, "TimeHour")).toInt())
                              + 60 * qint64(obj.value(alarmField(n, "TimeMin")).toInt())
                              + qint64(obj.value(alarmField(n, "TimeSec")).toInt()));
        a.logic = quint8(obj.value(alarmField(n, "Logic")).toInt());
    }
}

void UnitBase::alarmCopyData(const QString &source, const QString &target)
{
    UnitWriteLocker lock(this);
    const ChMessage *s = channelMessage(source);
    ChMessage *t = channelMessage(target);
    if (!s || !t || s->inputType != t->inputType)
        return;
    // Copies all eight alarms, including those that are off.
    t->alarms = s->alarms;
    // alarmSetupData() may round the target's alarm times first, so the record and the stored
    // section agree.
    setLevel1<QJsonObject>(alarmKey(target), alarmSetupData(target), false);
}

// ---- pulse unit logic -----------------------------------------------------

QJsonObject UnitBase::logicSetupData() const
{
    UnitReadLocker lock(this);
    QJsonArray start;
    QJsonArray stop;
    for (int i = 1; i <= 8; ++i) {
        const ChMessage *ch = channelMessage(QStringLiteral("P%1").arg(i));
        // Entries are -1 for a channel that is missing or not a logic input, which sets it apart
        // from 0 for no condition. If P1 starts on high and P2 counts pulses, the start list
        // begins with 2, -1.
        const bool logic = ch && ch->inputType == InputType::Logic && ch->trigger;
        start.append(logic ? int(ch->trigger->logicStart) : -1);
        stop.append(logic ? int(ch->trigger->logicStop) : -1);
    }
    return QJsonObject{
        {QStringLiteral("logicStart"), mLogicStartCond},
        {QStringLiteral("logicStop"), mLogicStopCond},
        {QStringLiteral("startList"), start},
        {QStringLiteral("stopList"), stop},
    };
}

// Gives eight entries even when the unit has no such channels; those are false.
QList<bool> UnitBase::pulseLogicState() const
{
    UnitReadLocker lock(this);
    QList<bool> states;
    for (int i = 1; i <= 8; ++i) {
        const ChMessage *ch = channelMessage(QStringLiteral("P%1").arg(i));
        states.append(ch && ch->inputType == InputType::Logic);
    }
    return states;
}

QJsonArray UnitBase::alarmLogicSetupData() const
{
    UnitReadLocker lock(this);
    QJsonArray result;
    // Entry n belongs to alarm number n + 1. The alarm array is indexed without a check, so there
    // must not be more conditions than its eight alarms.
    for (int n = 0; n < int(mAlarmLogicCond.size()); ++n) {
        QJsonArray pattern;
        for (int i = 1; i <= 8; ++i) {
            const ChMessage *ch = channelMessage(QStringLiteral("P%1").arg(i));
            pattern.append(
                ch && ch->inputType == InputType::Logic ? int(ch->alarms[size_t(n)].logic) : -1);
        }
        result.append(QJsonObject{
            {QStringLiteral("cond"), int(mAlarmLogicCond[size_t(n)])},
            {QStringLiteral("pattern"), pattern},
        });
    }
    return result;
}

bool UnitBase::isHaveTcType() const
{
    UnitReadLocker lock(this);
    // Goes by the input type alone; whether the channel is switched on plays no part.
    for (const ChMessage *ch : mChMessages)
        if (ch->inputType == InputType::Tc)
            return true;
    return false;
}

// ---- shared pieces of the unit modules ------------------------------------

QJsonObject UnitBase::rowHead(const QString &chName) const
{
    QJsonObject row{{QStringLiteral("chName"), chName}};
    // Rows are built for the screens on the GUI thread, which is the only
    // writer of gChannels and so reads it directly.
    const auto it = gChannels.constFind(chName);
    // A channel missing from gChannels gets a row without the "switch" key, not one that says off.
    if (it != gChannels.constEnd())
        row.insert(QStringLiteral("switch"), it.value());
    const ChMessage *ch = channelMessage(chName);
    row.insert(QStringLiteral("color"), ch ? ChannelJson::colorIndex(ch->color) : -1);
    return row;
}

QJsonObject UnitBase::rowHead(const QString &chName, const QString &typeKey,
                              const QStringList &inputs) const
{
    QJsonObject row = rowHead(chName);
    if (const ChMessage *ch = channelMessage(chName))
        row.insert(typeKey, INPUT_TYPE.key(ch->inputType));
    // The offered types go under the same key with "Array" added: "inputType" would give
    // "inputTypeArray".
    row.insert(typeKey + QStringLiteral("Array"), QJsonArray::fromStringList(inputs));
    return row;
}

void UnitBase::addDisplayRow(QJsonObject &row, const DisplayArg &display, const QString &unitText)
{
    row.insert(QStringLiteral("displayType"), int(display.displayType));
    // A row holds either the limits with their unit or the zoom with its zero position, never
    // both, so readers must look at "displayType" first.
    if (display.displayType != 0) {
        row.insert(QStringLiteral("upper"), display.upper);
        row.insert(QStringLiteral("lower"), display.lower);
        row.insert(QStringLiteral("unit"), unitText);
        return;
    }
    // Two lookups, from the factor to its label and from the label to its place, because the row
    // carries a position in "zoomArray" and not the factor itself.
    row.insert(QStringLiteral("zoom"), ZOOM_MULTIPLE_LABEL.indexOf(ZOOM_MULTIPLE.key(display.zoom)));
    row.insert(QStringLiteral("zoomArray"), QJsonArray::fromStringList(ZOOM_MULTIPLE_LABEL));
    row.insert(QStringLiteral("zeroPosition"), ModelBase::wholePercent(display.zeroPos));
}

// All four values are in base units. No lock is taken here, so the caller must hold the write lock
// if other threads can already read the record.
void UnitBase::resetTriggerAndAlarms(ChMessage &ch, double upper, double lower,
                                     double upperLimit, double lowerLimit)
{
    // A fresh record has both switches off and its levels at 0; only the window bounds and the
    // limits are then filled in. It is copied into the existing trigger, so pointers to that stay
    // valid.
    TriggerArg t;
    t.startUpper = t.stopUpper = upper;
    t.startLower = t.stopLower = lower;
    t.upperLimit = upperLimit;
    t.lowerLimit = lowerLimit;
    if (!ch.trigger)
        ch.trigger = std::make_unique<TriggerArg>();
    *ch.trigger = t;
    for (AlarmArg &a : ch.alarms) {
        // Turns the alarm off and sets its time back to 1 second before the window bounds are put
        // in.
        a = AlarmArg();
        a.upper = upper;
        a.lower = lower;
    }
}

void UnitBase::storeChannelArgs(const QString &chName, bool write)
{
    setLevel1<QJsonObject>(chKey(chName), saveArgs(chName), write);
}

// Brings the three sections of one channel up to date in the stored settings but does not write
// the file, so a caller can handle several channels and write once. The write lock covers all
// three, so no other thread changes the record in between.
void UnitBase::storeChannelSections(const QString &chName)
{
    UnitWriteLocker lock(this);
    storeChannelArgs(chName, false);
    setLevel1<QJsonObject>(trigKey(chName), setupData(chName), false);
    setLevel1<QJsonObject>(alarmKey(chName), alarmSetupData(chName), false);
}

void UnitBase::restoreGeneralDefaults(double sampleInterval, bool resetBurnOut)
{
    UnitWriteLocker lock(this);
    mSampleInterval = sampleInterval;
    // Taken from the table so that label and seconds agree; an interval the table lacks gives an
    // empty label.
    mSampleIntervalLabel = timeDiv.value(sampleInterval);
    // The caller decides about burn-out detection. The mains frequency and the alarm logic
    // conditions are not reset here either.
    if (resetBurnOut)
        mBurnOut = false;
    mLogicStartCond = 0;
    mLogicStopCond = 0;
}

void UnitBase::storeGeneralArgs()
{
    // Asks for the file to be written, unlike storeChannelSections().
    setLevel1<QJsonObject>(kGeneral, saveGeneralArgs(), true);
}
