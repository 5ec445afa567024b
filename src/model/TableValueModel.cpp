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

void TableValueModel::showSymbol(int unitId, int row, int column, const ChMessage *chMessage,
    double value, double divisor, const QString &unit)
{
    if (!chMessage)
        return;
    if (!std::isfinite(value)) {
        changeVal(row, column, kEmptyCell);
        return;
    }
    const int decimals = displayDecimals(unitId, *chMessage);
    {
        QMutexLocker lock(&gDataLstMutex);
        if (row >= 0 && row < mDecimals.size())
            mDecimals[row] = decimals;
    }
    QString text = valueText(value / divisor, inChannelUnit(column) ? decimals : -1) + unit;
    if (unitId == kWaveMathUnit) { // wave math: computed values are never markers
        changeVal(row, column, text);
        return;
    }
    using DC = DataConversion;
    struct Marker
    {
        double value;
        const char *text;
    };
    // Tries the markers left to right; the first within the tolerance wins.
    auto match = [&](std::initializer_list<Marker> markers, double tolerance) {
        for (const Marker &m : markers) {
            if (near(value, m.value, tolerance)) {
                text = QString::fromLatin1(m.text);
                return;
            }
        }
    };
    const int type = chMessage->inputType;
    if (type == InputType::Voltage) {
        if (!chMessage->voltage) {
            qWarning() << "chMessage->mInputVoltage is NULL!";
            return;
        }
        const double r = chMessage->voltage->range;
        if (r != 0) {
            if (value > r || value < -r)
                match({ { DC::kVoltOverFactor * r, "+OVER" },
                          { DC::kVoltUnderFactor * r, "-OVER" },
                          { DC::kVoltNoDataFactor * r, "NO DATA" } },
                    1e-7 * r);
        } else {
            match({ { DC::kVolt15Over, "+OVER" }, { DC::kVolt15Under, "-OVER" },
                      { DC::kVolt15NoData, "NO DATA" } },
                1e-6);
        }
    } else if (type == InputType::Tc) {
        if (!chMessage->tc) {
            qWarning() << "chMessage->mInputTc is NULL!";
            return;
        }
        const double k = markerScale(chMessage->tc->range);
        match({ { DC::kOverFactor * k, "+OVER" }, { DC::kUnderFactor * k, "-OVER" },
                  { DC::kNoDataFactor * k, "NO DATA" }, { DC::kBurnOutFactor * k, "BURNOUT" } },
            1e-4);
    } else if (type == InputType::Rtd) {
        if (!chMessage->rtd) {
            qWarning() << "chMessage->mInputRTD is NULL!";
            return;
        }
        const double k = markerScale(chMessage->rtd->range);
        match({ { DC::kOverFactor * k, "+OVER" }, { DC::kUnderFactor * k, "-OVER" },
                  { DC::kNoDataFactor * k, "NO DATA" } },
            1e-4);
    } else if (type == InputType::Humidity) {
        if (!chMessage->humidity) {
            qWarning() << "chMessage->mInputHumidity is NULL!";
            return;
        }
        const double r = chMessage->humidity->range;
        if (value > r || value < -r)
            match({ { DC::kHumOver, "+OVER" }, { DC::kHumUnder, "-OVER" },
                      { DC::kHumNoData, "NO DATA" } },
                1e-4);
    } else if (type == InputType::Logic) {
        text = value != 0 ? QStringLiteral("H") : QStringLiteral("L");
    }
    changeVal(row, column, text);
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
    QMetaObject::invokeMethod(this, [this] { announceRowsInView(); }, Qt::QueuedConnection);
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
