#include "model/TableValueModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/ChMessage.h"
#include "base/UnitBase.h"
#include "data/DataConversion.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Guards the rows: every read and write of a row, the count, insertion and
// clearing.
QMutex gDataLstMutex;
// Serialises the change announcements.
QMutex dataChangeMutex;

const QString kEmptyCell = QStringLiteral("-");
// The columns in the channel's own unit: current value to B - A.
const int kFirstValueColumn = 1;
const int kLastValueColumn = 8;
const int kCurrentColumn = 1;
const int kMaximumColumn = 2;
const int kPeakToPeakColumn = 5;
const int kWaveMathUnit = 12;
// Significant digits of a number text.
const int kFigures = 5;

bool inChannelUnit(int column)
{
    return column >= kFirstValueColumn && column <= kLastValueColumn;
}

// The decimals the channel's display shows; -1 when the record has none.
int displayDecimals(int unitId, const ChMessage &ch)
{
    if (unitId == kWaveMathUnit)
        return ch.waveArgs ? ch.waveArgs->decimalsPlace : -1;
    const DisplayArg *display = UnitBase::currentDisplay(ch);
    return display ? display->decimalsPlace : -1;
}

bool near(double value, double marker, double tolerance)
{
    return std::fabs(value - marker) <= tolerance;
}

// The range of a thermocouple or RTD as the converter scales its markers:
// its whole part, at most 1000.
double markerScale(double range)
{
    return std::min(std::trunc(range), 1000.0);
}

const char *const kAboveRange = "+OVER";
const char *const kBelowRange = "-OVER";

// The marker text of a value of the channel's input type, or null for a
// reading; `known` false (with a warning) when the type's settings record
// is missing.
const char *markerText(const ChMessage &ch, double value, bool &known)
{
    using DC = DataConversion;
    struct Marker
    {
        double value;
        const char *text;
    };
    // Tries the markers left to right; the first within the tolerance wins.
    const auto match
        = [value](std::initializer_list<Marker> markers, double tolerance) -> const char * {
        for (const Marker &m : markers) {
            if (near(value, m.value, tolerance))
                return m.text;
        }
        return nullptr;
    };
    known = true;
    const auto missing = [&known](const char *warning) -> const char * {
        qWarning() << warning;
        known = false;
        return nullptr;
    };
    switch (InputType(ch.inputType)) {
    case InputType::Voltage: {
        if (!ch.voltage)
            return missing("chMessage->mInputVoltage is NULL!");
        const double r = ch.voltage->range;
        if (r == 0)
            return match({ { DC::kVolt15Over, kAboveRange }, { DC::kVolt15Under, kBelowRange },
                             { DC::kVolt15NoData, "NO DATA" } },
                1e-6);
        if (value <= r && value >= -r)
            return nullptr;
        return match(
            { { DC::kVoltOverFactor * r, kAboveRange }, { DC::kVoltUnderFactor * r, kBelowRange },
                { DC::kVoltNoDataFactor * r, "NO DATA" } },
            1e-7 * r);
    }
    case InputType::Tc: {
        if (!ch.tc)
            return missing("chMessage->mInputTc is NULL!");
        const double k = markerScale(ch.tc->range);
        return match(
            { { DC::kOverFactor * k, kAboveRange }, { DC::kUnderFactor * k, kBelowRange },
                { DC::kNoDataFactor * k, "NO DATA" }, { DC::kBurnOutFactor * k, "BURNOUT" } },
            1e-4);
    }
    case InputType::Rtd: {
        if (!ch.rtd)
            return missing("chMessage->mInputRTD is NULL!");
        const double k = markerScale(ch.rtd->range);
        return match({ { DC::kOverFactor * k, kAboveRange }, { DC::kUnderFactor * k, kBelowRange },
                         { DC::kNoDataFactor * k, "NO DATA" } },
            1e-4);
    }
    case InputType::Humidity: {
        if (!ch.humidity)
            return missing("chMessage->mInputHumidity is NULL!");
        const double r = ch.humidity->range;
        if (value <= r && value >= -r)
            return nullptr;
        return match({ { DC::kHumOver, kAboveRange }, { DC::kHumUnder, kBelowRange },
                         { DC::kHumNoData, "NO DATA" } },
            1e-4);
    }
    default:
        return nullptr;
    }
}

} // namespace

TableValueModel *TableValueModel::valModel = nullptr;

TableValueModel::TableValueModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

TableValueModel *TableValueModel::getInstance()
{
    if (!valModel)
        valModel = new TableValueModel;
    return valModel;
}

int TableValueModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    QMutexLocker lock(&gDataLstMutex);
    return mRows.size();
}

QVariant TableValueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || role < ChRole || role > Calc10Role)
        return QVariant();
    QMutexLocker lock(&gDataLstMutex);
    if (index.row() < 0 || index.row() >= mRows.size())
        return QVariant();
    const QStringList &row = mRows.at(index.row());
    const int element = role - ChRole;
    return element < row.size() ? QVariant(row.at(element)) : QVariant();
}

QHash<int, QByteArray> TableValueModel::roleNames() const
{
    QHash<int, QByteArray> names {
        { ChRole, "ch" },
        { CurValRole, "curVal" },
        { MaxRole, "max" },
        { MinRole, "min" },
        { AveRole, "ave" },
        { PpRole, "pp" },
        { ARole, "A" },
        { BRole, "B" },
        { BsubARole, "BsubA" },
    };
    for (int k = 1; k <= 10; ++k)
        names.insert(Calc1Role + k - 1, QByteArray("calc") + QByteArray::number(k));
    return names;
}

void TableValueModel::addData(const QStringList &row)
{
    if (row.isEmpty())
        return;
    const int position = rowCount();
    beginInsertRows(QModelIndex(), position, position);
    int rows = 0;
    {
        QMutexLocker lock(&gDataLstMutex);
        mRows.append(row);
        mDecimals.append(-1);
        rows = mRows.size();
    }
    endInsertRows();
    setRowNum(rows);
}

void TableValueModel::clearData()
{
    qInfo() << "clearData"
            << " enter";
    beginResetModel();
    {
        QMutexLocker lock(&gDataLstMutex);
        mRows.clear();
        mDecimals.clear();
    }
    endResetModel();
    QStringList blank;
    blank.reserve(kColumns);
    for (int i = 1; i < kColumns; ++i)
        blank << kEmptyCell;
    for (const QString &name : chOpensSnapshot())
        addData(QStringList { name } + blank);
    setRowNum(rowCount());
    updateCurData();
    qInfo() << "clearData"
            << " over";
}

void TableValueModel::setCell(int row, int column, const QString &text)
{
    QMutexLocker lock(&gDataLstMutex);
    if (row < 0 || row >= mRows.size() || column < 0)
        return;
    QStringList &cells = mRows[row];
    if (column >= cells.size())
        return;
    cells[column] = text;
}

int TableValueModel::cellDecimals(int row, int column) const
{
    if (!inChannelUnit(column))
        return -1;
    QMutexLocker lock(&gDataLstMutex);
    return row >= 0 && row < mDecimals.size() ? mDecimals.at(row) : -1;
}

void TableValueModel::changeVal(int row, int column, const QString &text)
{
    setCell(row, column, text);
}

void TableValueModel::changeVal(
    int row, int column, double value, double divisor, const QString &unit)
{
    if (!std::isfinite(value)) {
        setCell(row, column, kEmptyCell);
        return;
    }
    setCell(row, column, valueText(value / divisor, cellDecimals(row, column)) + unit);
}

bool TableValueModel::symbolText(int unitId, int row, int column, const ChMessage &ch, double value,
    double divisor, const QString &unit, QString &text)
{
    const int decimals = displayDecimals(unitId, ch);
    {
        QMutexLocker lock(&gDataLstMutex);
        if (row >= 0 && row < mDecimals.size())
            mDecimals[row] = decimals;
    }
    text = valueText(value / divisor, inChannelUnit(column) ? decimals : -1) + unit;
    if (unitId == kWaveMathUnit) // wave math: computed values are never markers
        return true;
    bool known = true;
    if (const char *marker = markerText(ch, value, known))
        text = QString::fromLatin1(marker);
    else if (ch.inputType == InputType::Logic)
        text = value != 0 ? QStringLiteral("H") : QStringLiteral("L");
    return known;
}

void TableValueModel::showSymbol(int unitId, int row, int column, const ChMessage *chMessage,
    double value, double divisor, const QString &unit)
{
    if (!chMessage)
        return;
    if (!std::isfinite(value)) {
        changeVal(row, column, kEmptyCell);
        return;
    }
    QString text;
    if (symbolText(unitId, row, column, *chMessage, value, divisor, unit, text))
        changeVal(row, column, text);
}

void TableValueModel::showStatistics(int unitId, int row, const ChMessage *chMessage, bool measured,
    double divisor, const QString &unit)
{
    if (!chMessage)
        return;
    const ChMessage &ch = *chMessage;
    if (!measured) {
        // Every sample so far was no data or burnt out: nothing to sum up,
        // and the columns say why, as the current value does.
        QString text;
        if (!std::isfinite(ch.currentValue)
            || !symbolText(unitId, row, kCurrentColumn, ch, ch.currentValue, divisor, unit, text))
            return;
        for (int column = kMaximumColumn; column <= kPeakToPeakColumn; ++column)
            changeVal(row, column, text);
        return;
    }
    // An over-range sample is a reading beyond every number on its side:
    // taken as an infinity of that sign, it decides each result it enters
    // by plain arithmetic, and where the two sides cancel (an average over
    // both, the spread of readings all beyond one side) nothing is known.
    const auto reading = [&](double value) {
        bool known = true;
        const char *marker = unitId == kWaveMathUnit ? nullptr : markerText(ch, value, known);
        if (marker == kAboveRange)
            return std::numeric_limits<double>::infinity();
        if (marker == kBelowRange)
            return -std::numeric_limits<double>::infinity();
        return value;
    };
    const double highest = reading(ch.maximum);
    const double lowest = reading(ch.minimum);
    const auto beyond = [](double value) { return std::isinf(value) ? value : 0.0; };
    const bool overRange = std::isinf(highest) || std::isinf(lowest);
    const double values[]
        = { highest, lowest, overRange ? beyond(highest) + beyond(lowest) : ch.average,
              overRange ? highest - lowest : ch.peakToPeak };
    for (int k = 0; k < 4; ++k) {
        const double value = values[k];
        const int column = kMaximumColumn + k;
        if (std::isinf(value))
            changeVal(row, column, QString::fromLatin1(value > 0 ? kAboveRange : kBelowRange));
        else
            changeVal(row, column, value, divisor, unit);
    }
}

QString TableValueModel::reserve5ValidFigure(double value)
{
    if (std::fabs(value) < 1e-9)
        return QStringLiteral("0");
    // Six digits first, then a nudge away from zero, so that a value whose
    // sixth digit is a 5 rounds up at five digits whatever its binary form.
    double v = QString::number(value, 'g', 6).toDouble();
    v += value > 0 ? 1e-12 : -1e-12;
    return QString::number(v, 'g', 5);
}

QString TableValueModel::valueText(double value, int decimals)
{
    if (decimals < 0)
        return reserve5ValidFigure(value);
    // The channel's decimals as a fixed count, so that a column reads alike
    // ("5.00", "-3.20", "0.00"). Five significant digits still bound the
    // text: a whole part that leaves no room for every decimal keeps the
    // decimals that fit, and one of more than five digits shows in the
    // five-digit form. Halves round away from zero, as below.
    const double nudged = value + (value > 0 ? 1e-12 : -1e-12);
    const auto fixed = [nudged](int places) {
        const QString text = QString::number(nudged, 'f', places);
        // A value that rounds to nothing shows no sign.
        return text.toDouble() == 0 ? QString::number(0.0, 'f', places) : text;
    };
    const auto wholeDigits = [](const QString &text) {
        int digits = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char('.'))
                break;
            digits += c.isDigit() ? 1 : 0;
        }
        return digits;
    };
    const int places = qMin(decimals, 15);
    const int whole = wholeDigits(fixed(places));
    if (whole > kFigures)
        return reserve5ValidFigure(value);
    const QString text = fixed(qMin(places, kFigures - whole));
    return wholeDigits(text) > kFigures ? reserve5ValidFigure(value) : text;
}

void TableValueModel::setRowNum(int rowNum)
{
    if (mRowNum.exchange(rowNum) == rowNum)
        return;
    emit rowNumChanged();
}

void TableValueModel::setYAxisPos(int yAxisPos)
{
    if (mYAxisPos.exchange(yAxisPos) == yAxisPos)
        return;
    updateCurData();
    emit yAxisPosChanged();
}

void TableValueModel::updateCurData()
{
    // The rows are worked out when the call runs, against the table of that
    // moment: a rebuild in between cannot leave an announcement of rows
    // that are gone.
    QMetaObject::invokeMethod(
        this, [this] { announceRowsInView(); }, Qt::QueuedConnection);
}

void TableValueModel::announceRowsInView()
{
    int first = 0;
    int last = -1;
    {
        QMutexLocker lock(&dataChangeMutex);
        // A list's content offset overshoots above its top during a flick.
        first = std::max(0, mYAxisPos.load()) / kRowHeight;
        last = std::min(first + kRowsInView - 1, rowCount() - 1);
    }
    if (last < first)
        return;
    emit dataChanged(index(first), index(last));
}
