/*
 * Runs a unit's analog channels from a Layout that says which input kinds it offers. The
 * constructor gives each channel a settings block for the offered kinds only; later methods test
 * those pointers, so a null block means the kind is absent. Default settings and loaded JSON both
 * pass through setRangeGear, which turns the current input's settings into the position bytes kept
 * for the unit. The row methods turn the same settings into JSON positions with their label lists.
 * Most methods that read or change channel settings hold the unit's lock while they do so.
 */
#include "AnalogModuleBase.h"

#include "ChannelJson.h"
#include "GlobalConst.h"

namespace {

// Each of burn-out detection and more than 15 open channels moves the filter
// texts one interval slower, "-" where an interval loses its filter.
QVector<QStringList> buildFilterLabels()
{
    // The loop nesting fixes each list's position: many counts 4, 50 Hz counts 2, burn-out counts
    // 1. currentFilterData computes the same sum, so the loops and that formula must change
    // together.
    QVector<QStringList> lists;
    for (bool many : {false, true}) {
        for (const char *mains : {"60", "50"}) {
            for (bool burnOut : {false, true}) {
                QStringList texts = {"20.8k", "6.94k", "2.98k", "2.37k", "739"};
                // One text per interval from 10 ms to 10 s; the five slowest get the mains
                // frequency.
                while (texts.size() < 10)
                    texts << QLatin1String(mains);
                const int shift = int(many) + int(burnOut);
                QStringList list;
                for (int i = 0; i < shift; ++i)
                    list << QStringLiteral("-");
                // Dropping as many texts from the tail as were put in front keeps ten entries.
                // With a shift of 2 the list starts "-", "-", "20.8k", so 50 ms takes the text
                // that 10 ms has without a shift.
                lists << list + texts.mid(0, texts.size() - shift);
            }
        }
    }
    return lists;
}

// In C++ the remainder keeps the sign of the dividend: -3 % 8 is -3, and adding 8 before the
// second % gives 5. The modulus must be positive.
int positiveMod(int value, int modulus)
{
    return ((value % modulus) + modulus) % modulus;
}

} // namespace

AnalogModuleBase::AnalogModuleBase(const Layout &layout, QObject *parent)
    : UnitBase(parent), mLayout(layout)
{
    // The keys are positions in mIntervalList. "Auto", at position 10, has no seconds here.
    mIntervalSeconds = {{0, 0.01}, {1, 0.02}, {2, 0.05}, {3, 0.1}, {4, 0.2},
                        {5, 0.5},  {6, 1},    {7, 2},    {8, 5},   {9, 10}};
    mInputList = layout.inputs;
    mIntervalList = QStringList{"10ms", "20ms", "50ms", "100ms", "200ms", "500ms",
                                "1s",   "2s",   "5s",   "10s",   "Auto"};
    mChannelNum = layout.channelCount;
    if (layout.filterTexts)
        mFilterLabels = buildFilterLabels();
    mBoardType = layout.boardType;

    for (int n = 1; n <= layout.channelCount; ++n) {
        auto *ch = new ChMessage;
        if (mInputList.contains(QLatin1String("Voltage")))
            ch->voltage = std::make_unique<VoltageArg>();
        if (mInputList.contains(QLatin1String("Tc")))
            ch->tc = std::make_unique<TcArg>();
        if (mInputList.contains(QLatin1String("RTD")))
            ch->rtd = std::make_unique<RTDArg>();
        if (mInputList.contains(QLatin1String("Humidity")))
            ch->humidity = std::make_unique<HumidityArg>();
        // The number after the hyphen starts at 1; init and setRangeGear read it back out of the
        // name.
        addChannel(QStringLiteral("%1-%2").arg(layout.namePrefix).arg(n), ch);
    }
}

void AnalogModuleBase::init()
{
    UnitWriteLocker lock(this);
    // Without a file name, defaults are stored only if the layout asks for it.
    const bool store = !fileName.isEmpty() || mLayout.storeSectionsWithoutFile;
    const QString degrees = QStringLiteral("°C");
    for (const QString &name : qAsConst(mChNames)) {
        ChMessage *ch = channelMessage(name);
        const QStringList parts = name.split(QLatin1Char('-'));
        const int unitDigit = parts.value(0).right(1).toInt();
        const int n = parts.value(1).toInt();
        // Each unit digit moves 30 colours on: with offset 0, "U2-7" gives 30 * 2 + 7 = 67,
        // wrapped to the palette size. The wrap also keeps a negative offset inside the list.
        ch->color = QColor(colordef.at(positiveMod(30 * (unitDigit + mLayout.colorUnitOffset) + n,
                                                   colordef.size())));
        ch->inputType = code(InputType::Voltage);
        if (ch->voltage) {
            ch->voltage->range = 100;
            // Takes the write lock again while this method holds it, so the lock must allow
            // nesting. The input type and range are set first because the bytes are derived from
            // them.
            setRangeGear(name);
            const QString label = RANGE_VOLTAGE1.key(ch->voltage->range);
            setDisplayOfInput(code(InputType::Voltage), name, 0, 1.0, 0.5, 100, -100,
                RANGE_VOLTAGE_DEC.value(label, 0),
                label.contains(QLatin1String("mV")) ? QStringLiteral("mV") : QStringLiteral("V"));
        }
        if (ch->tc) {
            *ch->tc = TcArg();
            setDisplayOfInput(code(InputType::Tc), name, 0, 1.0, 0.5, 100, -100,
                RANGE_TC_AND_RTD_DEC.value(RANGE_TC_AND_RTD.key(ch->tc->range)), degrees);
        }
        if (ch->rtd) {
            *ch->rtd = RTDArg();
            setDisplayOfInput(code(InputType::Rtd), name, 0, 1.0, 0.5, 100, -100,
                RANGE_TC_AND_RTD_DEC.value(RANGE_TC_AND_RTD.key(ch->rtd->range)), degrees);
        }
        if (ch->humidity) {
            ch->humidity->range = 100;
            setDisplayOfInput(code(InputType::Humidity), name, 0, 1.0, 0, 100, 0,
                RANGE_HUMIDITY_DEC.value(RANGE_HUMIDITY.key(ch->humidity->range)),
                QStringLiteral("%rh"));
        }
        // A range of 100 gives 100 and -100, then 150 and -150; units without a voltage input use
        // 100 too.
        const double range = ch->voltage ? ch->voltage->range : 100;
        resetTriggerAndAlarms(*ch, range, -range, 1.5 * range, -1.5 * range);
        // Comes last in the loop so that the stored sections hold the finished defaults.
        if (store)
            storeChannelSections(name);
    }
    restoreGeneralDefaults(mIntervalSeconds.value(0), true);
    if (store)
        storeGeneralArgs();
}

void AnalogModuleBase::initChArgs()
{
    init();
}

QStringList AnalogModuleBase::getSampleIntervalList(bool all) const
{
    // Above 15 open channels the unit cannot sample every 10 ms.
    if (all || mOpenChCount <= 15)
        return mIntervalList;
    // Positions in the shortened list are one lower than the keys of mIntervalSeconds: "20ms" is
    // at 0 here but has key 1.
    return mIntervalList.mid(1);
}

QJsonObject AnalogModuleBase::saveArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject obj;
    ChannelJson::writeHead(obj, chName, *ch);
    if (ch->voltage)
        ChannelJson::writeVoltage(obj, *ch->voltage);
    if (ch->tc)
        ChannelJson::writeTc(obj, *ch->tc);
    if (ch->rtd)
        ChannelJson::writeRtd(obj, *ch->rtd, mLayout.rtdHumidityKeys);
    if (ch->humidity)
        ChannelJson::writeHumidity(obj, *ch->humidity, mLayout.rtdHumidityKeys);
    return obj;
}

void AnalogModuleBase::loadArgs(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch)
        return;
    ChannelJson::readHead(obj, chName, *ch, mInputList);
    if (ch->voltage)
        ChannelJson::readVoltage(obj, *ch->voltage);
    if (ch->tc)
        ChannelJson::readTc(obj, *ch->tc);
    if (ch->rtd)
        ChannelJson::readRtd(obj, *ch->rtd, mLayout.rtdHumidityKeys);
    if (ch->humidity)
        ChannelJson::readHumidity(obj, *ch->humidity, mLayout.rtdHumidityKeys);
    // Must follow the reads, since the bytes come from the input type, range and sensor type just
    // loaded.
    setRangeGear(chName);
}

QJsonObject AnalogModuleBase::rowInputArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject row = rowHead(chName, QStringLiteral("input"), mInputList);
    // Positions in the row count from 0, with -1 for a value outside the list, unlike the 1-based
    // ones in setRangeGear.
    auto ranges = [&row](const QStringList &labels, int position) {
        row.insert(QStringLiteral("range"), position);
        row.insert(QStringLiteral("rangeArray"), QJsonArray::fromStringList(labels));
    };
    // Thermocouple and RTD: a sensor type and one more setting of their own.
    auto sensor = [&](double range, const QStringList &types, const QString &type,
                      const char *extraKey, int extra) {
        ranges(RANGE_TC_AND_RTD_LABEL, RANGE_TC_AND_RTD_LABEL.indexOf(RANGE_TC_AND_RTD.key(range)));
        row.insert(QStringLiteral("type"), types.indexOf(type));
        row.insert(QLatin1String(extraKey), extra);
        row.insert(QStringLiteral("typeArray"), QJsonArray::fromStringList(types));
    };
    // Type and block must both match; otherwise the row keeps only its head.
    if (ch->inputType == InputType::Voltage && ch->voltage)
        ranges(RANGE_VOLTAGE1_LABEL,
               RANGE_VOLTAGE1_LABEL.indexOf(RANGE_VOLTAGE1.key(ch->voltage->range)));
    else if (ch->inputType == InputType::Tc && ch->tc)
        sensor(ch->tc->range, TYPE_TC_LABEL, ch->tc->type, "rjc", ch->tc->rjc);
    else if (ch->inputType == InputType::Rtd && ch->rtd)
        sensor(ch->rtd->range, TYPE_RTD_LABEL, ch->rtd->type, "wiringMethod",
               ch->rtd->wiringMethod);
    else if (ch->inputType == InputType::Humidity && ch->humidity)
        ranges(RANGE_HUMIDITY.keys(), 0);
    return row;
}

QJsonObject AnalogModuleBase::rowDisplayArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject row = rowHead(chName, QStringLiteral("input"), mInputList);
    const DisplayArg *d = getDisplayOfInput(chName, -1);
    if (!d)
        return row;
    // The scale's unit is the input type's base unit, not the display units.
    addDisplayRow(row, *d, INPUT_TYPE_UNIT.value(ch->inputType));
    if (ch->inputType == InputType::Voltage && ch->voltage && ch->voltage->range == 0)
        row.insert(QStringLiteral("is1_5V"), QString());
    return row;
}

int AnalogModuleBase::channelNum() const
{
    return mChannelNum;
}

QString AnalogModuleBase::currentFilterData() const
{
    if (mFilterLabels.isEmpty())
        return QString();
    UnitReadLocker lock(this);
    // Stays 0, the 10 ms entry, when the sample interval equals none of the table's values
    // exactly.
    int index = 0;
    for (auto it = mIntervalSeconds.constBegin(); it != mIntervalSeconds.constEnd(); ++it) {
        if (it.value() == mSampleInterval) {
            index = it.key();
            break;
        }
    }
    // 20 open channels, 50 Hz and burn-out on give 4 + 2 + 1 = 7, the last list. Any frequency
    // other than 60 counts as 50.
    const int list = (mOpenChCount > 15 ? 4 : 0) + (mFilterFrequency == 60 ? 0 : 2)
                     + (mBurnOut ? 1 : 0);
    return mFilterLabels.value(list).value(index);
}

void AnalogModuleBase::setRangeGear(const QString &chName)
{
    UnitWriteLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    // Relies on a two-character prefix before the hyphen: "U1-12" gives 12. A name without a
    // number there gives 0 and is turned away below.
    const int n = chName.mid(3).toInt();
    if (!ch || n < 1 || 2 * n > int(mRangeGear.size()))
        return;
    // Positions in the offered lists, 1-based; a value outside a list gives
    // range 0 (and kinds 2 or 12 for an unknown sensor type), as the unit
    // expects them.
    int kind = 0;
    int range = 0;
    switch (InputType(ch->inputType)) {
    case InputType::Voltage:
        if (!ch->voltage)
            return;
        kind = 1;
        range = RANGE_VOLTAGE1_LABEL.indexOf(RANGE_VOLTAGE1.key(ch->voltage->range)) + 1;
        break;
    case InputType::Tc:
        if (!ch->tc)
            return;
        // Thermocouple types count from 3 and RTD types from 13, so an eleventh thermocouple type
        // would collide with the first RTD type.
        kind = TYPE_TC_LABEL.indexOf(ch->tc->type) + 3;
        range = RANGE_TC_AND_RTD_LABEL.indexOf(RANGE_TC_AND_RTD.key(ch->tc->range)) + 1;
        break;
    case InputType::Rtd:
        if (!ch->rtd)
            return;
        kind = TYPE_RTD_LABEL.indexOf(ch->rtd->type) + 13;
        range = RANGE_TC_AND_RTD_LABEL.indexOf(RANGE_TC_AND_RTD.key(ch->rtd->range)) + 1;
        // Has its own bound because this array holds one entry per channel, not two. Other input
        // types leave the entry as it was.
        if (n <= int(mWiringMethod.size()))
            mWiringMethod[size_t(n - 1)] = ch->rtd->wiringMethod;
        break;
    case InputType::Humidity:
        if (!ch->humidity)
            return;
        kind = 2;
        range = 0;
        break;
    default:
        return;
    }
    // Two bytes per channel, kind then range: channel 3 uses indexes 4 and 5. The early returns
    // leave the previous pair in place.
    mRangeGear[size_t(2 * n - 2)] = quint8(kind);
    mRangeGear[size_t(2 * n - 1)] = quint8(range);
}
