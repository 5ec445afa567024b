/*
 * Folds each recorded sample into its channel's ChMessage (extremes, sums, integrals) and
 * ChannelStats (counts, sum for the average), then reads those records back for the value table
 * and the numeric-result file. Samples enter through dataOperation and end in statisticsOn, which
 * hands legal values to thresholdCalcOn while the calculation switch is on. rowResult is the one
 * place that turns a table row and a record into a value, so the screen and the saved file agree.
 * Callers of the helpers ending in "On" or "Locked" already hold mMutex, which is not recursive,
 * so those helpers must not lock it again.
 */
#include "model/OperationModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/Prompts.h"
#include "base/UnitBase.h"
#include "data/BufferFileOpr.h"
#include "model/TableValueModel.h"

#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>
#include <limits>

// The numerical calculation of a run: the running statistics of every
// channel, the ten-row table over them, the values it shows and saves, and
// the table's settings. The wave math is in OperationModel.cpp.

namespace {

// Compared as text with targetUnit, so it has to stay equal to the default in NumericalArgs and to
// the first entry of mAllUnitName.
const QString kAllCh = QStringLiteral("ALL CH");

// Saved-name prefixes by calculation type (aggregation and integration carry
// their method); spelt as the numeric-result files have them.
QString savedPrefix(int type, int method)
{
    // Indexed by type without a range check: the prefix is built only for rows that rowResult
    // accepted, which limits type to 1 to 13 and, for types 7 and 8, method to 0 to 3. The entries
    // for 7 and 8 are empty because the branches below answer first.
    static const char *const names[] = { "", "Average ", "P-P ", "Maximum ", "Minmum ",
        "Time to max ", "Time to min ", "", "", "Usage ration ", "ON Time ", "OFF Time ",
        "ON Count ", "OFF Count " };
    if (type == 7)
        return QStringLiteral("Aggregation(%1) ").arg(NUM_CALC_METHOD_LABEL.at(method));
    if (type == 8)
        return QStringLiteral("Integration(%1) ").arg(NUM_CALC_METHOD_LABEL.at(method));
    return QString::fromLatin1(names[type]);
}

// Takes the unit kind set by rowResult. Kind 0 has no fixed text; callers send it to displayUnit
// instead.
QString fixedUnit(int unitKind)
{
    switch (unitKind) {
    case 1:
        return QStringLiteral("s");
    case 2:
        return QStringLiteral("%");
    default:
        return QString();
    }
}

// The types whose results depend on the row's threshold and live in the record's calcSlots; the
// others are read from the plain statistics fields.
bool isThresholdType(int type)
{
    return type >= 9 && type <= 13;
}

} // namespace

// ---- statistics ---------------------------------------------------------------

void OperationModel::dataOperation(const QString &chName, double x)
{
    const QSharedPointer<UnitBase> unit = unitOf(chName);
    if (!unit)
        return;
    QMutexLocker lock(&mMutex);
    UnitWriteLocker write(unit.data());
    ChMessage *rec = unit->channelMessage(chName);
    if (!rec)
        return;
    // The entry is created on the channel's first sample, and only after the record was found, so
    // an unknown name leaves no statistics behind.
    statisticsOn(rec, chName, x, mStats[chName]);
}

void OperationModel::dataOperation(const QMap<QString, float> &sample)
{
    // Held for the whole sample, so the drawing task, which takes the same lock, sees the
    // statistics of all channels before this sample or after it, not a mixture.
    QMutexLocker lock(&mMutex);
    UnitWalk<UnitWriteLocker> walk(mUnits, mEpochs);
    // The sample and the statistics are both sorted by name: one pass pairs
    // them (a channel without statistics gets them at 0, as mStats[name] does).
    // The pass runs from the last name to the first: the alarm evaluation
    // walks the same units from the front at the same time, and the two
    // then meet at one unit's lock instead of at every unit's.
    auto next = mStats.end(); // the statistics after the sample's channel
    for (auto it = sample.constEnd(); it != sample.constBegin();) {
        --it;
        const QString &name = it.key();
        // Steps back over statistics whose channel is not in this sample. With statistics A1, A2,
        // A3 and a sample of A1 and A3, A3 matches at once; for A1 the loop passes A2 and stops at
        // A1. It also stops at a smaller key, which means that the channel has no entry yet.
        while (next != mStats.begin()) {
            const QString &key = std::prev(next).key();
            if (key == name || key < name)
                break;
            --next;
        }
        auto stats = mStats.end();
        if (next != mStats.begin() && std::prev(next).key() == name) {
            stats = std::prev(next);
        } else {
            // A name without a unit or a record gets no entry, and next stays where it is, which
            // is still right for the smaller names to come.
            UnitSlot slot(name);
            if (slot.unitId < 0 || !walk.record(slot))
                continue;
            // next is the first entry with a greater key, or the end, so it is the correct
            // position hint and the insertion needs no search from the root.
            stats = mStats.insert(next, name, ChannelStats());
        }
        next = stats;
        ChannelStats &st = stats.value();
        // Entries made by the single-channel dataOperation have no slot yet. It is filled once and
        // kept, so later samples do not work out the unit from the name again.
        if (st.slot.name.isEmpty())
            st.slot = UnitSlot(name);
        if (st.slot.unitId < 0)
            continue;
        if (ChMessage *rec = walk.record(st.slot))
            statisticsOn(rec, name, double(it.value()), st);
    }
}

// Both callers hold mMutex and the write lock of the record's unit. The counts go to st and the
// results to the record, where the table rows read them.
void OperationModel::statisticsOn(ChMessage *rec, const QString &chName, double x, ChannelStats &st)
{
    // Set before the legality check, so a no-data or burn-out marker also becomes the current
    // value, while it stays out of all the statistics below except the invalid count. Wave
    // channels skip the check and count as legal.
    rec->currentValue = x;
    const bool legal = chName.startsWith(QLatin1Char('W')) || filterIllegalValue(rec, x);
    if (!legal) {
        ++st.invalid;
        return;
    }
    st.haveValid = true;
    st.sum += x;
    ++st.valid;
    const int valid = st.valid;
    const int invalid = st.invalid;
    rec->average = st.sum / valid;
    const double interval = mRecordInterval.load();
    // The first legal sample overwrites both extremes, so values left in the record cannot win
    // against the samples of this run.
    if (valid == 1) {
        rec->maximum = x;
        rec->minimum = x;
    } else {
        // The sample's position among all samples of the channel in the run.
        const double at = double(valid + invalid - 1) * interval;
        // The comparison is strict, so a repeated maximum keeps the time at which it was first
        // reached. Illegal samples count towards that time: the third legal sample after two
        // illegal ones, at an interval of 0.01 s, lies at (3 + 2 - 1) * 0.01 = 0.04 s.
        if (x > rec->maximum) {
            rec->maximum = x;
            rec->timeToMax = at;
        }
        if (x < rec->minimum) {
            rec->minimum = x;
            rec->timeToMin = at;
        }
    }
    const double span = rec->maximum - rec->minimum;
    // A spread below 0.001 in base units is shown as 0.
    rec->peakToPeak = (rec->maximum == rec->minimum || span < 0.001) ? 0 : span;
    // The index is the row's method: 0 sums everything, 1 the positive values, 2 the rest, 3 the
    // magnitudes. Samples 3 and -1 give 2, 3, -1 and 4. The integrals add value times interval in
    // the same four ways. Unlike the extremes, these are not restarted by the first sample, so
    // they must be zero when a run begins.
    rec->aggregation[0] += x;
    rec->integration[0] += x * interval;
    if (x > 0) {
        rec->aggregation[1] += x;
        rec->integration[1] += x * interval;
    } else {
        rec->aggregation[2] += x;
        rec->integration[2] += x * interval;
    }
    rec->aggregation[3] += std::fabs(x);
    rec->integration[3] += std::fabs(x) * interval;
    // With the switch off only the threshold slots stand still; the other statistics go on.
    // manualCalc can rebuild the slots for the samples that passed in the meantime.
    if (mNumCalcSwitch.load())
        thresholdCalcOn(rec, chName, float(x), valid);
}

void OperationModel::thresholdCalc(const QString &chName, float value)
{
    const QSharedPointer<UnitBase> unit = unitOf(chName);
    if (!unit)
        return;
    QMutexLocker lock(&mMutex);
    UnitWriteLocker write(unit.data());
    // The value is not checked for legality here. The look-up adds no statistics entry: an unknown
    // channel gives a count of 0, and a null record is turned away by thresholdCalcOn.
    thresholdCalcOn(unit->channelMessage(chName), chName, value, mStats.value(chName).valid);
}

// Adds one sample to the slot of each threshold row that applies to the channel. Slots belong to
// the row's position, not to its type, so two rows with different thresholds count independently
// on the same record.
void OperationModel::thresholdCalcOn(ChMessage *rec, const QString &chName, float x, int valid)
{
    if (!rec)
        return;
    const double interval = mRecordInterval.load();
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = mNumArgs[r];
        if (!isThresholdType(row.type))
            continue;
        if (row.targetUnit != kAllCh && row.targetChName != chName)
            continue;
        CalcSlot &slot = rec->calcSlots[size_t(r)];
        // A value equal to the threshold counts as off. With a threshold of 5 and an interval of
        // 0.1 s, the samples 5 and 6 give 0.1 s and one count on each side.
        if (double(x) > row.threshold) {
            slot.onTime += interval;
            slot.onCount += 1;
        } else {
            slot.offTime += interval;
            slot.offCount += 1;
        }
        // The divisor is 0 when thresholdCalc is called for a channel without legal samples.
        slot.usageRatio = valid > 0 ? slot.onCount / valid * 100 : 0;
    }
}

void OperationModel::displayUnit(
    UnitBase *unit, const QString &chName, const ChMessage *rec, QString &units, double &divisor)
{
    // Callers reuse the same two variables from channel to channel, so both are reset first;
    // otherwise a channel without a display setting would show the unit of the one before it. The
    // unit's lock must be held, as the record and display settings are read here.
    divisor = 1;
    units.clear();
    if (chName.isEmpty() || chName.startsWith(QLatin1Char('W'))) {
        if (rec && rec->waveArgs)
            units = rec->waveArgs->units;
        return;
    }
    if (const DisplayArg *display = unit->getDisplayOfInput(chName, -1)) {
        units = display->units;
        divisor = unitDivisor(units);
    }
}

// Values come out in base units. With kind 0 the caller applies the display divisor; the other
// kinds are shown undivided.
bool OperationModel::rowResult(
    const NumericalArgs &row, int r, const ChMessage *rec, double &value, int &unitKind)
{
    // The method can come unchecked from a file or a peer, and it indexes the four-element sums
    // below.
    const bool methodOk = row.method >= 0 && row.method <= 3;
    const CalcSlot &slot = rec->calcSlots[size_t(r)];
    unitKind = 0;
    switch (row.type) {
    case 1:
        value = rec->average;
        return true;
    case 2:
        value = rec->peakToPeak;
        return true;
    case 3:
        value = rec->maximum;
        return true;
    case 4:
        value = rec->minimum;
        return true;
    case 5:
        value = rec->timeToMax;
        unitKind = 1;
        return true;
    case 6:
        value = rec->timeToMin;
        unitKind = 1;
        return true;
    case 7:
        if (!methodOk)
            return false;
        value = rec->aggregation[size_t(row.method)];
        return true;
    case 8:
        if (!methodOk)
            return false;
        value = rec->integration[size_t(row.method)];
        unitKind = 3;
        return true;
    case 9:
        value = slot.usageRatio;
        unitKind = 2;
        return true;
    case 10:
        value = slot.onTime;
        unitKind = 1;
        return true;
    case 11:
        value = slot.offTime;
        unitKind = 1;
        return true;
    case 12:
        value = slot.onCount;
        unitKind = 3;
        return true;
    case 13:
        value = slot.offCount;
        unitKind = 3;
        return true;
    default:
        return false;
    }
}

void OperationModel::instantData()
{
    TableValueModel *table = TableValueModel::getInstance();
    const QStringList open = chOpensSnapshot();
    QMutexLocker lock(&mMutex);
    QString units;
    double divisor = 1;
    // The position in the list of open channels is the table row, so a skipped channel still uses
    // up its index; numCalcData counts in the same way.
    for (int i = 0; i < open.size(); ++i) {
        const QString &ch = open.at(i);
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitReadLocker read(unit.data());
        const ChMessage *rec = unit->channelMessage(ch);
        // A record shows values only while stateId is 0: stateIdAddOne freezes its cells and
        // stateIdSetZero releases them.
        if (!rec || rec->stateId != 0)
            continue;
        displayUnit(unit.data(), ch, rec, units, divisor);
        const int unitId = chNameToUnitId(ch);
        table->showSymbol(unitId, i, 1, rec, rec->currentValue, divisor, units);
        const ChannelStats stats = mStats.value(ch);
        // Without any sample so far the statistics cells are left alone. With illegal samples
        // only, they are written with haveValid false.
        if (stats.haveValid || stats.invalid > 0)
            table->showStatistics(unitId, i, rec, stats.haveValid, divisor, units);
    }
}

void OperationModel::numCalcData()
{
    if (!mNumCalcSwitch.load())
        return;
    TableValueModel *table = TableValueModel::getInstance();
    const QStringList open = chOpensSnapshot();
    QMutexLocker lock(&mMutex);
    QString units;
    double divisor = 1;
    for (int i = 0; i < open.size(); ++i) {
        const QString &ch = open.at(i);
        if (!mStats.value(ch).haveValid)
            continue;
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitReadLocker read(unit.data());
        const ChMessage *rec = unit->channelMessage(ch);
        if (!rec || rec->stateId != 0)
            continue;
        displayUnit(unit.data(), ch, rec, units, divisor);
        for (int r = 0; r < kRows; ++r) {
            const NumericalArgs &row = mNumArgs[r];
            if (row.targetUnit != kAllCh && row.targetChName != ch)
                continue;
            double value = 0;
            int kind = 0;
            // A row that is off writes nothing, so its cell keeps the text it had.
            if (!rowResult(row, r, rec, value, kind))
                continue;
            // Only results in the channel's own quantity are scaled. Times, percentages, counts
            // and integrals pass a divisor of 1, since the display unit does not apply to them.
            if (kind == 0)
                table->changeVal(i, 9 + r, value, divisor, units);
            else
                table->changeVal(i, 9 + r, value, 1, fixedUnit(kind));
        }
    }
}

void OperationModel::setNumCalcSwitch(bool on)
{
    QMutexLocker lock(&mMutex);
    mNumCalcSwitch.store(on);
    if (on)
        return;
    TableValueModel *table = TableValueModel::getInstance();
    // Columns from 9 on hold the results of the ten rows, as numCalcData writes row r to column 9
    // + r. Switching on writes nothing here; the cells fill with the next drawing pass.
    const int rows = table->rowCount();
    for (int i = 0; i < rows; ++i)
        for (int c = 9; c < TableValueModel::kColumns; ++c)
            table->changeVal(i, c, QStringLiteral("-"));
}

void OperationModel::manualCalc()
{
    if (!mNumCalcSwitch.load())
        return;
    Prompts::current().showBusy(MSG_CALCULATING);
    const quint64 first = mFirstSampleIndex.load();
    QStringList channels;
    {
        QMutexLocker lock(&mMutex);
        channels = mRunChs;
    }
    // One channel at a time under the statistics lock, taken only now that
    // the busy window (which turns the event loop) is up.
    for (const QString &ch : qAsConst(channels)) {
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        QMutexLocker lock(&mMutex);
        {
            UnitWriteLocker write(unit.data());
            ChMessage *rec = unit->channelMessage(ch);
            if (!rec)
                continue;
            // The slots start from zero because the loop below adds every counted sample again;
            // without this, samples already counted live would count twice. Without buffer files
            // the slots stay at zero.
            rec->calcSlots.fill(CalcSlot());
        }
        if (!mBufferFileOpr)
            continue;
        const bool wave = ch.startsWith(QLatin1Char('W'));
        const ChannelStats stats = mStats.value(ch);
        // The buffer holds illegal samples too, so both counts are needed to reach the last one.
        // With 950 legal, 50 illegal and a first index of 200, the indexes 200 to 1199 are read.
        // The count cannot grow meanwhile, because dataOperation waits for mMutex.
        const quint64 samples = quint64(stats.valid) + quint64(stats.invalid);
        for (quint64 n = 0; n < samples; ++n) {
            const float x = mBufferFileOpr->getData(ch, first + n);
            // Taken anew for each sample, after the file read, so other users of the unit are not
            // shut out for the whole channel. The record is looked up again because it was
            // unprotected in between.
            UnitWriteLocker write(unit.data());
            ChMessage *rec = unit->channelMessage(ch);
            if (wave || filterIllegalValue(rec, x))
                thresholdCalcOn(rec, ch, x, stats.valid);
        }
    }
    Prompts::current().closeBusy(MSG_CALCULATING);
}

void OperationModel::stateIdAddOne()
{
    qInfo() << "=======================";
    qInfo() << "stateIdAddOne";
    // Covers each known channel, switched on or not, whereas stateIdSetZero covers the open ones
    // only: a channel that is switched off keeps its raised stateId until a later reset finds it
    // open.
    const QMap<QString, bool> channels = channelsSnapshot();
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        const QSharedPointer<UnitBase> unit = unitOf(it.key());
        if (!unit)
            continue;
        UnitWriteLocker write(unit.data());
        if (ChMessage *rec = unit->channelMessage(it.key()))
            rec->stateId += 1;
    }
}

void OperationModel::stateIdSetZero()
{
    for (const QString &ch : chOpensSnapshot()) {
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitWriteLocker write(unit.data());
        if (ChMessage *rec = unit->channelMessage(ch))
            rec->stateId = 0;
    }
}

// ---- results of the run ---------------------------------------------------

void OperationModel::walkResults(const ResultVisitor &visit)
{
    // Held through all the visits, together with the unit's read lock, so a visitor may read
    // mStats directly but must not call a method that takes mMutex.
    QMutexLocker lock(&mMutex);
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = mNumArgs[r];
        for (const QString &ch : qAsConst(mRunChs)) {
            if (row.targetUnit != kAllCh && row.targetChName != ch)
                continue;
            const QSharedPointer<UnitBase> unit = unitOf(ch);
            if (!unit)
                continue;
            UnitReadLocker read(unit.data());
            const ChMessage *rec = unit->channelMessage(ch);
            if (!rec)
                continue;
            double value = 0;
            int kind = 0;
            if (rowResult(row, r, rec, value, kind))
                visit(row, ch, unit.data(), rec, value, kind);
        }
    }
}

QPair<QStringList, QStringList> OperationModel::saveNumCalcNameAndUnits()
{
    QPair<QStringList, QStringList> result;
    // Names and values come from two separate walks and are matched by position, so the rows and
    // the run's channels must not change between the two calls. Two active rows for all of three
    // channels give six entries, the first row's three first.
    walkResults([&](const NumericalArgs &row, const QString &ch, UnitBase *unit,
                    const ChMessage *rec, double, int kind) {
        QString units;
        double divisor = 1;
        if (kind == 0)
            displayUnit(unit, ch, rec, units, divisor);
        else
            units = fixedUnit(kind);
        result.first << savedPrefix(row.type, row.method) + ch;
        result.second << units;
    });
    return result;
}

QList<double> OperationModel::saveNumCalcVal()
{
    QList<double> values;
    walkResults([&](const NumericalArgs &, const QString &ch, UnitBase *, const ChMessage *,
                    double value, int) {
        // A channel without a legal sample in the run has no result.
        if (!ch.startsWith(QLatin1Char('W')) && !mStats.value(ch).haveValid)
            value = std::numeric_limits<double>::quiet_NaN();
        // The NaN is stored rather than left out, so the list keeps the length and order of the
        // names.
        values << value;
    });
    return values;
}

// ---- the table and its JSON forms --------------------------------------

void OperationModel::chChange(QMap<QString, QStringList> unitChs, QStringList units)
{
    QStringList all;
    {
        QMutexLocker lock(&mMutex);
        // The rows are not adjusted here; one that names a vanished unit stays as it is until
        // updataArgsOfNum or numArgsToJsonArray runs.
        mUnitChs = unitChs;
        units.prepend(kAllCh);
        mAllUnitName = units;
        all = mAllUnitName;
    }
    // Emitted from a copy after the lock is released, so a directly connected slot can call back
    // into this model without a deadlock.
    emit sigAllUnitName(all);
}

QStringList OperationModel::getChOfUnit(const QString &unit) const
{
    // Takes no lock, because updataArgsOfNumLocked and numArgsToJsonArray call it with mMutex
    // already held.
    return mUnitChs.value(unit);
}

QStringList OperationModel::getAllChName() const
{
    QStringList names;
    for (const QString &ch : chOpensSnapshot()) {
        if (!ch.startsWith(QLatin1Char('W')) && !ch.startsWith(QLatin1Char('P')))
            names << ch;
    }
    chSort(names);
    return names;
}

int OperationModel::checkedType(int type)
{
    // A peer or a file may send any number; it never indexes the label table.
    return (type >= 0 && type < NUM_CALC_TYPE_LABEL.size()) ? type : 0;
}

void OperationModel::updataArgsOfNum()
{
    QMutexLocker lock(&mMutex);
    updataArgsOfNumLocked();
}

void OperationModel::updataArgsOfNumLocked()
{
    for (NumericalArgs &row : mNumArgs) {
        if (row.targetUnit == kAllCh) {
            row.targetChName.clear();
        } else if (mAllUnitName.contains(row.targetUnit)) {
            // A channel that is still in the unit is kept; otherwise the unit's first one replaces
            // it. A unit without channels leaves the name empty, and such a row applies to no
            // channel.
            const QStringList chs = getChOfUnit(row.targetUnit);
            if (chs.isEmpty())
                row.targetChName.clear();
            else if (!chs.contains(row.targetChName))
                row.targetChName = chs.first();
        } else {
            row.targetUnit = kAllCh;
            row.targetChName.clear();
        }
    }
}

// Writes positions in the current unit and channel lists instead of names, so the result is only
// meaningful together with those lists. getAllNumArgs writes the names.
QJsonArray OperationModel::numArgsToJsonArray(NumericalArgs *rows)
{
    QMutexLocker lock(&mMutex);
    updataArgsOfNumLocked();
    QJsonArray array;
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = rows[r];
        const int type = checkedType(row.type);
        QJsonObject obj { { QStringLiteral("type"), type } };
        if (type != 0) {
            const int unitIndex = mAllUnitName.indexOf(row.targetUnit);
            obj.insert(QStringLiteral("targetUnit"), unitIndex);
            // Index 0 is "ALL CH", which chChange puts in front, and needs no channel list. A name
            // that is not in its list is written as -1.
            if (unitIndex != 0) {
                const QStringList chs = getChOfUnit(row.targetUnit);
                obj.insert(QStringLiteral("allChName"), QJsonArray::fromStringList(chs));
                obj.insert(QStringLiteral("targetChName"), chs.indexOf(row.targetChName));
            }
            const QString &label = NUM_CALC_TYPE_LABEL.at(type);
            // Chosen by label text, not by number: changing one of these labels in
            // NUM_CALC_TYPE_LABEL without changing it here would drop the key from the output.
            if (label == QLatin1String("Usage Ratio") || label == QLatin1String("ON Time")
                || label == QLatin1String("OFF Time") || label == QLatin1String("ON Count")
                || label == QLatin1String("OFF Count"))
                obj.insert(QStringLiteral("threshold"), row.threshold);
            if (label == QLatin1String("Aggregation") || label == QLatin1String("Integration"))
                obj.insert(QStringLiteral("method"), row.method);
        }
        array.append(obj);
    }
    return array;
}

void OperationModel::jsonArrayToNumArgs(const QJsonArray &array, NumericalArgs *rows)
{
    QMutexLocker lock(&mMutex);
    for (int r = 0; r < kRows; ++r) {
        // An index past the end of the array gives an empty object, so rows without an entry, like
        // keys that are absent, keep their values. The unit and channel are not read back from
        // this form.
        const QJsonObject obj = array.at(r).toObject();
        NumericalArgs &row = rows[r];
        if (obj.contains(QStringLiteral("type")))
            row.type = checkedType(obj.value(QStringLiteral("type")).toInt());
        if (obj.contains(QStringLiteral("threshold")))
            row.threshold = obj.value(QStringLiteral("threshold")).toDouble();
        if (obj.contains(QStringLiteral("method")))
            row.method = obj.value(QStringLiteral("method")).toInt();
    }
}

QJsonArray OperationModel::getAllNumArgs()
{
    QMutexLocker lock(&mMutex);
    QJsonArray array;
    for (const NumericalArgs &row : mNumArgs) {
        array.append(QJsonObject {
            { QStringLiteral("type"), row.type },
            { QStringLiteral("targetUnit"), row.targetUnit },
            { QStringLiteral("targetChName"), row.targetChName },
            { QStringLiteral("threshold"), row.threshold },
            { QStringLiteral("method"), row.method },
        });
    }
    return array;
}

void OperationModel::setAllNumArgs(const QJsonArray &array)
{
    // The whole table is replaced or nothing is. Within a row, an absent key is not skipped but
    // reads as 0 or an empty text.
    if (array.size() != kRows)
        return;
    {
        QMutexLocker lock(&mMutex);
        for (int r = 0; r < kRows; ++r) {
            const QJsonObject obj = array.at(r).toObject();
            NumericalArgs &row = mNumArgs[r];
            row.type = checkedType(obj.value(QStringLiteral("type")).toInt());
            row.targetUnit = obj.value(QStringLiteral("targetUnit")).toString();
            row.targetChName = obj.value(QStringLiteral("targetChName")).toString();
            row.threshold = obj.value(QStringLiteral("threshold")).toDouble();
            row.method = obj.value(QStringLiteral("method")).toInt();
        }
    }
    // Sent after the lock is released, since a receiver will typically read the rows through
    // numArgs, which takes it.
    emit sigNumArgsInit();
}

NumericalArgs OperationModel::numArgs(int row)
{
    QMutexLocker lock(&mMutex);
    return (row >= 0 && row < kRows) ? mNumArgs[row] : NumericalArgs();
}

void OperationModel::setNumArgs(int row, const NumericalArgs &args)
{
    if (row < 0 || row >= kRows)
        return;
    QMutexLocker lock(&mMutex);
    mNumArgs[row] = args;
    // The copy brings in the caller's type unchecked, so it is corrected before the lock is
    // released and no other thread can see a number outside the label table.
    mNumArgs[row].type = checkedType(args.type);
}
