/*
 * Keeps the settings of the pulse channels and turns them into JSON and back. The constructor
 * gives every channel its three input records, and init() then resets and stores them. saveArgs()
 * and loadArgs() convert whole channels, while rowInputArgs() and rowDisplayArgs() build table
 * rows for the input in use. After construction, methods that read channel records hold the unit's
 * read lock and those that change them its write lock, both until return.
 */
#include "PulseModule.h"

#include "GlobalConst.h"
#include "base/ChannelJson.h"

// All three records are made for each channel up front, whatever its input type, because init(),
// saveArgs() and loadArgs() dereference them without a null check. init() comes last since it
// walks the names added here.
PulseModule::PulseModule(QObject *parent) : UnitBase(parent)
{
    mInputList = QStringList{"Count", "RevSpd", "Logic"};
    mBoardType = 4;
    mChannelNum = 8;
    for (int n = 1; n <= mChannelNum; ++n) {
        auto *ch = new ChMessage;
        ch->count = std::make_unique<CountArg>();
        ch->revSpd = std::make_unique<RevSpdArg>();
        ch->logic = std::make_unique<LogicArg>();
        addChannel(QStringLiteral("P%1").arg(n), ch);
    }
    init();
}

PulseModule::~PulseModule() = default;

void PulseModule::init()
{
    UnitWriteLocker lock(this);
    for (int n = 1; n <= mChNames.size(); ++n) {
        const QString name = mChNames.at(n - 1);
        ChMessage *ch = channelMessage(name);
        // Names start at 1 but colours at 0, so P1 takes the first entry; the modulo keeps the
        // index valid if there are fewer colours than channels.
        ch->color = QColor(colordef.at((n - 1) % colordef.size()));
        ch->inputType = code(InputType::Count);

        *ch->count = CountArg();
        // The decimals are found in two steps, from range value to label and from label to
        // decimals, so the range must be one of the table's values.
        const double countRange = ch->count->range;
        const int countDecimals = RANGE_COUNT_DEC.value(RANGE_COUNT.key(countRange));
        ch->count->display = DisplayArg{1, 1.0, 0.5, 5000, -5000, countDecimals, QStringLiteral("c")};

        *ch->revSpd = RevSpdArg();
        const QString revLabel = RANGE_REV_SPD.key(ch->revSpd->range);
        ch->revSpd->display = DisplayArg{0, 1.0, 0.5, 5000, 0, RANGE_REV_SPD_DEC.value(revLabel),
                                         revLabel};

        *ch->logic = LogicArg();
        ch->logic->display = DisplayArg{1, 1.0, 0.5, 3, -2, 0, QString()};

        // Counts run from 0 up to the counter's full scale.
        resetTriggerAndAlarms(*ch, countRange, 0, countRange, 0);
        storeChannelSections(name);
    }
    // The logic alarm conditions belong to the alarm settings: a factory
    // reset of the channels keeps them.
    restoreGeneralDefaults(0.01, false);
    storeGeneralArgs();
}

void PulseModule::initChArgs()
{
    init();
}

// All three records are written, not just that of the current input type, so the settings of the
// other inputs survive a save and load. An unknown name gives an empty object.
QJsonObject PulseModule::saveArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject obj;
    ChannelJson::writeHead(obj, chName, *ch);
    ChannelJson::writeCount(obj, *ch->count);
    ChannelJson::writeRevSpd(obj, *ch->revSpd);
    ChannelJson::writeLogic(obj, *ch->logic);
    return obj;
}

void PulseModule::loadArgs(const QString &chName, const QJsonObject &obj)
{
    UnitWriteLocker lock(this);
    ChMessage *ch = channelMessage(chName);
    if (!ch)
        return;
    ChannelJson::readHead(obj, chName, *ch, mInputList);

    // The counter has one range and fixed decimals: neither is read back.
    ChannelJson::readCount(obj, *ch->count, ChannelJson::Scale);
    const QString countUnits = QStringLiteral("inputCount_units");
    ch->count->display.units =
        obj.contains(countUnits) ? obj.value(countUnits).toString() : QStringLiteral("c");

    ChannelJson::readRevSpd(obj, *ch->revSpd, ChannelJson::Range | ChannelJson::Scale);
    // Smoothing over no samples means none: one sample.
    if (ch->revSpd->smoothing == 0)
        ch->revSpd->smoothing = 1;
    // The fallback label depends on the range, so this has to follow readRevSpd(), which may just
    // have loaded a different one.
    const QString revUnits = QStringLiteral("inputRevSpd_units");
    ch->revSpd->display.units = obj.contains(revUnits) ? obj.value(revUnits).toString()
                                                       : RANGE_REV_SPD.key(ch->revSpd->range);

    ChannelJson::readLogic(obj, *ch->logic, 0);
    // Emptied whatever the file holds, as in init(): a logic level carries no units.
    ch->logic->display.units.clear();
}

QJsonObject PulseModule::rowInputArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject row = rowHead(chName, QStringLiteral("function"), mInputList);
    auto put = [&row](const char *key, const QJsonValue &value) {
        row.insert(QLatin1String(key), value);
    };
    auto list = [](const QStringList &labels) { return QJsonArray::fromStringList(labels); };
    // The generic keys change meaning with the input type: input1 is the counting method of a
    // count but the pulse count of a speed, and timing carries the smoothing of a speed. A logic
    // channel is given neither here.
    switch (InputType(ch->inputType)) {
    case InputType::Count: {
        const CountArg &c = *ch->count;
        put("range", 0);
        put("rangeArray", list(RANGE_COUNT.keys()));
        put("input1", c.countMethod);
        put("input2", c.slope);
        put("input3", c.threshold);
        put("filter", c.filter);
        put("timing", c.timing);
        put("reset", c.reset);
        put("input1Array", list(COUNT_METHOD_LABEL));
        put("input2Array", list(SLOPE_LABEL));
        put("input3Array", list(THRESHOLD_LABEL));
        put("timingArray", list(TIMING_LABEL));
        break;
    }
    case InputType::RevSpd: {
        const RevSpdArg &r = *ch->revSpd;
        // An index into the rangeArray sent below, found through the label; indexOf() gives -1
        // when the label is not in that list.
        put("range", RANGE_REV_SPD_LABEL.indexOf(RANGE_REV_SPD.key(r.range)));
        put("rangeArray", list(RANGE_REV_SPD_LABEL));
        put("input1", r.pulseCount);
        put("input2", r.slope);
        put("input3", r.threshold);
        put("filter", r.filter);
        put("timing", r.smoothing);
        put("input2Array", list(SLOPE_LABEL));
        put("input3Array", list(THRESHOLD_LABEL));
        break;
    }
    case InputType::Logic:
        put("input3", ch->logic->threshold);
        put("filter", ch->logic->filter);
        put("input3Array", list(THRESHOLD_LABEL));
        break;
    default:
        break;
    }
    return row;
}

QJsonObject PulseModule::rowDisplayArgs(const QString &chName) const
{
    UnitReadLocker lock(this);
    const ChMessage *ch = channelMessage(chName);
    if (!ch)
        return {};
    QJsonObject row = rowHead(chName, QStringLiteral("input"), mInputList);
    const DisplayArg *d = getDisplayOfInput(chName, -1);
    // A logic level has no scale to set.
    if (ch->inputType == InputType::Logic || !d)
        return row;
    // A rotation speed shows the units of its range; the others their base unit.
    addDisplayRow(row, *d,
        ch->inputType == InputType::RevSpd ? d->units : INPUT_TYPE_UNIT.value(ch->inputType));
    return row;
}

int PulseModule::channelNum() const
{
    return mChannelNum;
}
