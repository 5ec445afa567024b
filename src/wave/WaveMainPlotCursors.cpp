/*
 * Keeps the positions of two cursor pairs, vertical ones on the key axis and horizontal ones on
 * the value axes, in divisions: 0 to 10 spans the visible range. Steps go through moveCursorBy()
 * to a single or linked move, which stores the new position, passes it to mCursor and calls
 * cursorDisplayVal(). That method works from the stored positions, so they must be set first. The
 * ids are the same throughout: 0 and 1 are vertical A and B, 3 and 2 horizontal A and B, 4 both
 * horizontal, 5 both vertical.
 */
#include "wave/WaveMainPlot.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "base/UnitBase.h"
#include "model/TableValueModel.h"
#include "wave/WaveCursor.h"
#include "wave/WaveGraph.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

// The cursors A and B of the main plot: switching, moving and linking them,
// and their readings in the value table.

namespace {

// Value-table columns of the cursor readings.
constexpr int kColA = 6;
constexpr int kColB = 7;
constexpr int kColBsubA = 8;
const QString kDash = QStringLiteral("-");

// The argument order matters for NaN, such as 0/0 from an empty key range: the comparison in
// std::min fails, 10.0 is returned, and no NaN gets stored as a position.
double clampDiv(double v)
{
    return std::max(0.0, std::min(10.0, v));
}

// The point of `graph` nearest to key x as the cursors read it: the last
// point before x or the first at or after it, kept inside [lower, upper].
bool sampleAt(const WaveGraph *graph, double x, double lower, double upper, QCPGraphData &out)
{
    const auto data = graph->data();
    if (data->isEmpty())
        return false;
    QCPGraphData b = *data->findBegin(x, true);
    auto aIt = data->findBegin(x, false);
    // Past the last point findBegin() returns constEnd(), which must not be dereferenced, so the
    // last point is taken.
    QCPGraphData a = aIt == data->constEnd() ? *(data->constEnd() - 1) : *aIt;
    // A later point beyond the visible end is dropped even if it is nearer: with upper 10, x 9.9
    // and points at 9.5 and 10.1, the reading is 9.5.
    if (b.key > a.key || a.key > upper)
        a = b;
    else if (b.key < lower)
        b = a;
    // On a tie the earlier point wins: with points at 1 and 2, x 1.5 reads 1 and x 1.6 reads 2.
    out = (a.key - x < x - b.key) ? a : b;
    return true;
}
} // namespace

void WaveMainPlot::fillCursorDash()
{
    TableValueModel *table = TableValueModel::getInstance();
    const int rows = gChOpens.size();
    for (int row = 0; row < rows; ++row) {
        table->changeVal(row, kColA, kDash);
        table->changeVal(row, kColB, kDash);
        table->changeVal(row, kColBsubA, kDash);
    }
}

void WaveMainPlot::onCursorSwitch(bool state)
{
    mCursorSwitch = state;
    mCursor->setCursorSwitch(state);
    if (state) {
        mCursor->openCursor(mCursorType);
        // Either id of a pair will do, since cursorDisplayVal() fills A and B together.
        cursorDisplayVal(mCursorType == 0 ? 2 : 0);
    } else {
        mCursor->closeCursor(0);
        mCursor->closeCursor(1);
    }
    requestReplot();
}

void WaveMainPlot::onCursorType(int type)
{
    mCursorType = type;
    if (mCursorSwitch) {
        mCursor->openCursor(type);
        cursorDisplayVal(type == 0 ? 2 : 0);
    }
    requestReplot();
}

void WaveMainPlot::onCursorLinkage(bool state)
{
    mLinkage = state;
    mCursor->setCursorLinkage(state);
}

// One step is 0.1 division, so 100 steps cover the whole height. From 0.2, a num of -3 gives -0.1,
// which is clamped to 0.
void WaveMainPlot::moveHorizontal(bool isA, int num)
{
    double &pos = isA ? mHCursorA : mHCursorB;
    pos = clampDiv(pos + num * 0.1);
    mCursor->setCursorPos(isA ? 3 : 2, pos, 0, false);
    cursorDisplayVal(isA ? 3 : 2);
}

void WaveMainPlot::onCursorAMove(int num)
{
    moveCursorBy(true, num);
}

void WaveMainPlot::onCursorBMove(int num)
{
    moveCursorBy(false, num);
}

// With linkage on, isA has no effect, as both cursors move by the same steps. Steps are dropped
// while the cursors are off.
void WaveMainPlot::moveCursorBy(bool isA, int num)
{
    if (!mCursorSwitch)
        return;
    if (mCursorType == 1) {
        if (mLinkage)
            cursorLinkMove(5, num);
        else
            cursorXOnlyMove(isA ? 0 : 1, num);
    } else if (mLinkage) {
        cursorLinkMove(4, num);
    } else {
        moveHorizontal(isA, num);
    }
    requestReplot();
}

// Moves by mKeyStep in key units, not by divisions: with a range of 100 to 200, mKeyStep 5 and a
// stored 2.5, the key is 125; four steps make it 145, stored as 4.5.
void WaveMainPlot::cursorXOnlyMove(int cursor, int num)
{
    qInfo() << "---------cursorXOnlyMove : " << cursor << num;
    const double lower = mKeyAxis->range().lower;
    const double upper = mKeyAxis->range().upper;
    const double span = upper - lower;
    double &stored = cursor == 0 ? mVCursorA : mVCursorB;
    double key = lower + stored / 10 * span + num * mKeyStep;
    key = std::max(lower, std::min(upper, key));
    const double pos = mGraphs.isEmpty() ? 10 : clampDiv((key - lower) / span * 10);
    mCursor->setCursorPos(cursor, pos, 0, false);
    stored = pos;
    cursorDisplayVal(cursor);
}

// Moves A and B by the same amount and stops both when the leading one reaches an edge, so their
// signed distance d is kept. Clamping each one alone would squeeze them together there.
void WaveMainPlot::cursorLinkMove(int type, int num)
{
    if (type == 5) {
        const double lower = mKeyAxis->range().lower;
        const double upper = mKeyAxis->range().upper;
        const double span = upper - lower;
        const double kA = lower + mVCursorA / 10 * span;
        const double kB = lower + mVCursorB / 10 * span;
        const double d = kB - kA;
        const double nA = kA + num * mKeyStep;
        const double nB = kB + num * mKeyStep;
        double a = nA;
        double b = nB;
        // A is the left one here, so A is checked against lower and B against upper. With a range
        // of 0 to 100, A at 20, B at 50 and a shift of -30, A would be -10; it becomes 0 and B 30,
        // stored as 0 and 3.
        if (nA <= nB) {
            if (nA < lower) {
                a = lower;
                b = lower + d;
            } else if (nB > upper) {
                b = upper;
                a = upper - d;
            }
        } else {
            // Now A is right of B and d is negative: with A at 80, B at 60 and a shift of 30, A
            // stops at 100 and B at 100 - 20 = 80.
            if (nA > upper) {
                a = upper;
                b = upper + d;
            } else if (nB < lower) {
                b = lower;
                a = lower - d;
            }
        }
        if (!mGraphs.isEmpty()) {
            mVCursorA = clampDiv((a - lower) / span * 10);
            mVCursorB = clampDiv((b - lower) / span * 10);
            mCursor->setCursorPos(5, mVCursorA, mVCursorB, false);
        } else {
            mCursor->setCursorPos(5, 10, 10, false);
        }
        cursorDisplayVal(5);
    } else if (type == 4) {
        double a = mHCursorA + num * 0.1;
        double b = mHCursorB + num * 0.1;
        const double d = b - a;
        // The same edge rule in divisions: 8 and 9.5 moved by 10 steps would be 9 and 10.5, so B
        // stops at 10 and A at 8.5.
        if (b >= a) {
            if (a < 0) {
                a = 0;
                b = d;
            } else if (b > 10) {
                b = 10;
                a = 10 - d;
            }
        } else {
            if (b < 0) {
                b = 0;
                a = -d;
            } else if (a > 10) {
                a = 10;
                b = 10 + d;
            }
        }
        mHCursorA = a;
        mHCursorB = b;
        mCursor->setCursorPos(4, a, b, false);
        cursorDisplayVal(4);
    }
}

// Stores the positions as given and does not send them back to mCursor, unlike the step moves.
// posLink is B's position and counts only for ids 4 and 5; id 3 falls under default.
void WaveMainPlot::onCursorLinePos(int type, double pos, double posLink)
{
    switch (type) {
    case 0:
        mVCursorA = pos;
        break;
    case 1:
        mVCursorB = pos;
        break;
    case 2:
        mHCursorB = pos;
        break;
    case 4:
        mHCursorA = pos;
        mHCursorB = posLink;
        break;
    case 5:
        mVCursorA = pos;
        mVCursorB = posLink;
        break;
    default:
        mHCursorA = pos;
        break;
    }
    cursorDisplayVal(type);
    requestReplot();
}

void WaveMainPlot::onUpdataCursorVal()
{
    if (!mCursorSwitch)
        return;
    cursorDisplayVal(mCursorType == 1 ? 0 : 2);
}

// Vertical cursors read the samples near their keys, horizontal ones the value axis of each
// channel. A channel skipped by continue keeps what its row held.
void WaveMainPlot::cursorDisplayVal(int type)
{
    if (mGraphs.isEmpty())
        return;
    TableValueModel *table = TableValueModel::getInstance();
    // The copy also keeps the loop and its name references valid if a slot run by an emit below
    // changes gChOpens.
    const QStringList opens = gChOpens; // GUI thread: the registry's own thread

    if (type == 0 || type == 1 || type == 5) {
        const double lower = mKeyAxis->range().lower;
        const double upper = mKeyAxis->range().upper;
        // A key below 0 gives no reading: with a range of -10 to 10, position 2 is -10 + 0.2 * 20
        // = -6 and shows a dash, while position 7.5 is key 5.
        const double xA = lower + mVCursorA / 10 * (upper - lower);
        const double xB = lower + mVCursorB / 10 * (upper - lower);
        if (upper == 0 || (xA < 0 && xB < 0)) {
            emit sigVerticalCursorXVal(xA, xB);
            fillCursorDash();
        } else {
            for (int row = 0; row < opens.size(); ++row) {
                const QString &name = opens.at(row);
                const WaveGraph *graph = mGraphs.value(name);
                if (!graph)
                    continue;
                const QSharedPointer<UnitBase> unit = unitOf(name);
                if (!unit)
                    continue;
                QString unitText;
                double divisor = 1;
                if (!readingUnit(name, unitText, divisor))
                    continue;
                const int unitId = ModelBase::chNameToUnitId(name);
                QCPGraphData atA;
                QCPGraphData atB;
                const bool hasA = xA >= 0 && sampleAt(graph, xA, lower, upper, atA);
                const bool hasB = xB >= 0 && sampleAt(graph, xB, lower, upper, atB);
                // Held to the end of the row, because show() hands the unit's channel record to
                // the table.
                UnitReadLocker lock(unit.data());
                const ChMessage *ch = unit->channelMessage(name);
                const auto show = [&](int column, bool has, const QCPGraphData &point) {
                    if (has)
                        table->showSymbol(unitId, row, column, ch, point.value, divisor, unitText);
                    else
                        table->changeVal(row, column, kDash);
                };
                if (xA < 0) {
                    table->changeVal(row, kColA, kDash);
                    show(kColB, hasB, atB);
                    table->changeVal(row, kColBsubA, kDash);
                    // Only row 0 reports the keys, so the signal goes out at most once per
                    // refresh. Where a sample was read, its key is sent and not the cursor's exact
                    // place.
                    if (row == 0)
                        emit sigVerticalCursorXVal(xA, hasB ? atB.key : xB);
                } else if (xB < 0) {
                    show(kColA, hasA, atA);
                    table->changeVal(row, kColB, kDash);
                    table->changeVal(row, kColBsubA, kDash);
                    if (row == 0)
                        emit sigVerticalCursorXVal(hasA ? atA.key : xA, xB);
                } else {
                    show(kColA, hasA, atA);
                    show(kColB, hasB, atB);
                    if (hasA && hasB)
                        table->showSymbol(unitId, row, kColBsubA, ch, atB.value - atA.value,
                            divisor, unitText);
                    else
                        table->changeVal(row, kColBsubA, kDash);
                    if (row == 0)
                        emit sigVerticalCursorXVal(hasA ? atA.key : xA, hasB ? atB.key : xB);
                }
            }
        }
    } else if (type == 2 || type == 3 || type == 4) {
        for (int row = 0; row < opens.size(); ++row) {
            const QString &name = opens.at(row);
            const WaveGraph *graph = mGraphs.value(name);
            if (!graph || !graph->valueAxis())
                continue;
            const QSharedPointer<UnitBase> unit = unitOf(name);
            if (!unit)
                continue;
            const ChMessage *ch = unit->channelMessage(name);
            if (!ch)
                continue;
            // A logic input gets no level reading; the dashes replace any older values in its row.
            if (ch->inputType == InputType::Logic) {
                table->changeVal(row, kColA, kDash);
                table->changeVal(row, kColB, kDash);
                table->changeVal(row, kColBsubA, kDash);
                continue;
            }
            QString unitText;
            double divisor = 1;
            if (!readingUnit(name, unitText, divisor))
                continue;
            // One position gives each channel its own value: on an axis from -5 to 5, position 7.5
            // reads -5 + 0.75 * 10 = 2.5.
            const QCPRange range = graph->valueAxis()->range();
            const double a = range.lower + mHCursorA / 10 * range.size();
            const double b = range.lower + mHCursorB / 10 * range.size();
            table->changeVal(row, kColA, a, divisor, unitText);
            table->changeVal(row, kColB, b, divisor, unitText);
            table->changeVal(row, kColBsubA, b - a, divisor, unitText);
        }
    }
    table->updateCurData();
}
