/*
 * Holds the formula settings of the computed channels and converts them between memory, stored
 * JSON and the objects the screens exchange. They live in each channel's waveArgs, which the
 * constructor creates before init() fills it. loadArgs() and setWaveConfigArgs() change only what
 * their object carries, while waveCopyData() copies a whole record between channels; the last two
 * also store the channel, loadArgs() does not. Methods that touch channel records take the unit's
 * lock first, a read lock for the getters and a write lock for the rest.
 */
#include "WaveModule.h"

#include "GlobalConst.h"
#include "base/ChannelJson.h"

#include <limits>

namespace {

constexpr int kDay = 86400;
constexpr int kHour = 3600;
constexpr int kMinute = 60;

// Trigger levels of a computed channel are not bounded by an input range.
constexpr double kLevelLimit = 9.9999e29;

// The formulaType for which waveConfigArgs() gives a point count instead of reset and reference
// times.
constexpr qint32 kMovingAverage = 3;

// Narrows a 64-bit sum to the 32-bit field by pinning it to the nearest limit instead of wrapping:
// 25,000 days are 2,160,000,000 seconds and become 2,147,483,647.
qint32 clampedSeconds(qint64 seconds)
{
    return qint32(qBound<qint64>(std::numeric_limits<qint32>::min(), seconds,
                                 std::numeric_limits<qint32>::max()));
}

} // namespace

WaveModule::WaveModule(QObject *parent) : UnitBase(parent)
{
    mBoardType = 5;
    mChannelNum = 30;
    for (int n = 1; n <= mChannelNum; ++n) {
        auto *ch = new ChMessage;
        ch->waveArgs = std::make_unique<WaveClacArgs>();
        addChannel(QStringLiteral("W%1").arg(n), ch);
    }
    init();
}

WaveModule::~WaveModule() = default;

WaveClacArgs WaveModule::defaultWaveArgs()
{
    WaveClacArgs args;
    args.upper = 100;
    args.lower = -100;
    args.decimalsPlace = 3;
    return args;
}

void WaveModule::init()
{
    UnitWriteLocker lock(this);
    const WaveClacArgs defaults = defaultWaveArgs();
    for (int n = 1; n <= mChNames.size(); ++n) {
        const QString name = mChNames.at(n - 1);
        // With 48 colours, W1 takes entry 361 mod 48 = 25, and W24 is the first to wrap round to
        // entry 0.
        ChMessage *ch = channelMessage(name);
        // The card channels take the colours before these.
        ch->color = QColor(colordef.at((360 + n) % colordef.size()));
        *ch->waveArgs = defaults;
        resetTriggerAndAlarms(*ch, defaults.upper, defaults.lower, kLevelLimit, -kLevelLimit);
        storeChannelSections(name);
    }
    restoreGeneralDefaults(0.01, false);
    storeGeneralArgs();
}

void WaveModule::initChArgs()
{
    init();
}

// The keys here must match those loadArgs() looks up, or a setting is lost on reload; chName is
// written but not read back there.
QJsonObject WaveModule::saveArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return {};
    const WaveClacArgs &w = *ch->waveArgs;
    return QJsonObject{
        {QStringLiteral("chName"), chName},
        {QStringLiteral("color"), ChannelJson::colorText(ch->color)},
        {QStringLiteral("formulaType"), w.formulaType},
        {QStringLiteral("fourOperFormula"), w.fourOperFormula},
        {QStringLiteral("fourOperList"), QJsonArray::fromVariantList(w.fourOperList)},
        {QStringLiteral("targetChName"), w.targetChName},
        {QStringLiteral("formula"), w.formula},
        {QStringLiteral("resetStart"), w.resetStart},
        {QStringLiteral("resetTime"), w.resetTime},
        {QStringLiteral("resetInterval"), w.resetInterval},
        {QStringLiteral("referenceTime"), w.referenceTime},
        {QStringLiteral("numberPoint"), w.numberPoint},
        {QStringLiteral("upper"), w.upper},
        {QStringLiteral("lower"), w.lower},
        {QStringLiteral("units"), w.units},
        {QStringLiteral("decimalsPlace"), w.decimalsPlace},
    };
}

void WaveModule::loadArgs(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return;
    WaveClacArgs &w = *ch->waveArgs;
    // A key that is missing or null keeps the channel's present value, so an object with only some
    // settings merges into the rest. The value is also handed out through the pointer, for use
    // only when this returns true.
    auto present = [&obj](const char *key, QJsonValue *value) {
        *value = obj.value(QLatin1String(key));
        return !value->isUndefined() && !value->isNull();
    };
    QJsonValue v;
    if (present("color", &v))
        ch->color.setNamedColor(v.toString());
    // Each row pairs a key with the member it fills, so a new whole-number setting needs one row
    // here and one entry in saveArgs(). A value that is present but no whole number becomes 0.
    const struct
    {
        const char *key;
        qint32 WaveClacArgs::*field;
    } ints[] = {
        {"formulaType", &WaveClacArgs::formulaType},   {"resetStart", &WaveClacArgs::resetStart},
        {"resetTime", &WaveClacArgs::resetTime},       {"resetInterval", &WaveClacArgs::resetInterval},
        {"referenceTime", &WaveClacArgs::referenceTime}, {"numberPoint", &WaveClacArgs::numberPoint},
        {"decimalsPlace", &WaveClacArgs::decimalsPlace},
    };
    for (const auto &k : ints)
        if (present(k.key, &v))
            w.*k.field = v.toInt();
    const struct
    {
        const char *key;
        QString WaveClacArgs::*field;
    } texts[] = {
        {"fourOperFormula", &WaveClacArgs::fourOperFormula},
        {"targetChName", &WaveClacArgs::targetChName},
        {"formula", &WaveClacArgs::formula},
        {"units", &WaveClacArgs::units},
    };
    for (const auto &k : texts)
        if (present(k.key, &v))
            w.*k.field = v.toString();
    // Stored as it comes, whatever its length: the calculation refuses a
    // list shorter than a whole formula.
    if (present("fourOperList", &v))
        w.fourOperList = v.toArray().toVariantList();
    if (present("upper", &v))
        w.upper = v.toDouble();
    if (present("lower", &v))
        w.lower = v.toDouble();
}

QJsonObject WaveModule::rowInputArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return {};
    const WaveClacArgs &w = *ch->waveArgs;
    QJsonObject row = rowHead(chName);
    row.insert(QStringLiteral("formulaType"), w.formulaType);
    // Only type 0 shows fourOperFormula; every other type shows formula, though both stay stored
    // side by side.
    row.insert(QStringLiteral("formula"), w.formulaType != 0 ? w.formula : w.fourOperFormula);
    return row;
}

QJsonObject WaveModule::rowDisplayArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return {};
    QJsonObject row = rowHead(chName);
    row.insert(QStringLiteral("upper"), ch->waveArgs->upper);
    row.insert(QStringLiteral("lower"), ch->waveArgs->lower);
    row.insert(QStringLiteral("units"), ch->waveArgs->units);
    return row;
}

int WaveModule::channelNum() const
{
    return mChannelNum;
}

// Copies the formula settings only: the target keeps its name, colour, triggers and alarms. Both
// names are checked before anything changes, so an unknown one leaves the target untouched and
// nothing is stored.
void WaveModule::waveCopyData(const QString &source, const QString &target)
{
    UnitWriteLocker lock(this);
    const ChMessage *s = channelMessage(source);
    ChMessage *t = channelMessage(target);
    if (!s || !t || !s->waveArgs || !t->waveArgs)
        return;
    *t->waveArgs = *s->waveArgs;
    storeChannelArgs(target, false);
}

QJsonObject WaveModule::waveConfigArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return {};
    const WaveClacArgs &w = *ch->waveArgs;
    // Under chName goes the stored targetChName, not the channel asked for; setWaveConfigArgs()
    // reads the key the same way.
    QJsonObject obj{{QStringLiteral("chName"), w.targetChName}};
    if (w.formulaType == kMovingAverage) {
        obj.insert(QStringLiteral("numberPoint"), w.numberPoint);
        return obj;
    }
    // Whole minutes only: the screens set no seconds.
    obj.insert(QStringLiteral("resetStart"), w.resetStart);
    obj.insert(QStringLiteral("resetTime"), w.resetTime);
    // Each remainder passes to the next smaller unit: 93,784 seconds give 1 day, 2 hours and 3
    // minutes, and the last 4 seconds are dropped. Writing these parts back therefore stores
    // 93,780.
    obj.insert(QStringLiteral("resetIntervalDay"), w.resetInterval / kDay);
    obj.insert(QStringLiteral("resetIntervalHour"), (w.resetInterval % kDay) / kHour);
    obj.insert(QStringLiteral("resetIntervalMin"), (w.resetInterval % kDay % kHour) / kMinute);
    // No days are split off here, so 90,000 seconds read as 25 hours, not 1.
    obj.insert(QStringLiteral("referenceTimeHour"), w.referenceTime / kHour);
    obj.insert(QStringLiteral("referenceTimeMin"), (w.referenceTime % kHour) / kMinute);
    return obj;
}

void WaveModule::setWaveConfigArgs(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return;
    WaveClacArgs &w = *ch->waveArgs;
    // Unlike in loadArgs(), a key holding null counts as given here and sets 0 or an empty text.
    auto has = [&obj](const char *key) { return obj.contains(QLatin1String(key)); };
    // Widened before the multiplication, so that a large day count cannot overflow int before
    // clampedSeconds() sees it.
    auto number = [&obj](const char *key) { return qint64(obj.value(QLatin1String(key)).toInt()); };
    if (has("chName"))
        w.targetChName = obj.value(QStringLiteral("chName")).toString();
    if (has("resetStart"))
        w.resetStart = qint32(number("resetStart"));
    if (has("resetTime"))
        w.resetTime = qint32(number("resetTime"));
    // A time is taken only whole: a part alone would mix old and new values.
    if (has("resetIntervalDay") && has("resetIntervalHour") && has("resetIntervalMin"))
        w.resetInterval = clampedSeconds(number("resetIntervalDay") * kDay
                                         + number("resetIntervalHour") * kHour
                                         + number("resetIntervalMin") * kMinute);
    if (has("referenceTimeHour") && has("referenceTimeMin"))
        w.referenceTime = clampedSeconds(number("referenceTimeHour") * kHour
                                         + number("referenceTimeMin") * kMinute);
    if (has("numberPoint"))
        w.numberPoint = qint32(number("numberPoint"));
    storeChannelArgs(chName, true);
}

// The list leaves under the key formulaArray, while the stored form calls it fourOperList.
QJsonObject WaveModule::fourOperArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch || !ch->waveArgs)
        return {};
    return QJsonObject{
        {QStringLiteral("formulaArray"), QJsonArray::fromVariantList(ch->waveArgs->fourOperList)}};
}
