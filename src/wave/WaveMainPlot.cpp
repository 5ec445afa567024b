/*
 * Keeps a sliding time window over a recording and brings traces, range labels, trigger mark,
 * cursors and scroll bar into line with it. onCurrentXVal advances the newest key and
 * onDataRangeUpdata fills the traces; both work with mNewestKey and mScreenWidth, the state most
 * window moves are computed from. Each change of the key axis runs xKeyRangeChanged, which
 * corrects windows outside the recording and signals which samples to load. xAxisRangeChanged has
 * to give a screen width before the window can move. Value ranges travel the other way, from a
 * trace through yAxisRangeChanged into the channel's unit record.
 */
#include "wave/WaveMainPlot.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "model/TableValueModel.h"
#include "wave/WCPItemText.h"
#include "wave/WCPItemLine.h"
#include "wave/WaveAxisRect.h"
#include "wave/WaveCursor.h"
#include "wave/WaveGraph.h"

#include <QDateTime>
#include <QDebug>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int kUnitPulse = 0;
constexpr int kUnitWaveMath = 12;
// The scale name that stands for no channel; mYScaleName starts with the same text.
const QString kOff = QStringLiteral("OFF");
const QString kDash = QStringLiteral("-");

// Such channels keep unit and limits in waveArgs instead of a DisplayArg, and their readings are
// not divided by a unit factor.
bool isWaveMath(const QString &chName)
{
    return chName.startsWith(QLatin1Char('W'));
}

// A count of screens as the scroll bar's integer; out-of-range counts are
// held at the ends rather than converted with undefined results.
int toScreens(double screens)
{
    // Tested first because every comparison with NaN is false, so it would fall through to the
    // conversion below.
    if (std::isnan(screens))
        return 0;
    if (screens >= double(INT_MAX))
        return INT_MAX;
    if (screens <= double(INT_MIN))
        return INT_MIN;
    return int(screens);
}
} // namespace

WaveMainPlot::WaveMainPlot(QWidget *parent)
    : WavePlotBase(parent)
{
    // Debian's QCustomPlot is built without OpenGL; the call then only notes
    // that and the plot draws in software, as it does on the board.
    setOpenGl(true, 16);
    setInteractions(interactions() | QCP::iRangeDrag | QCP::iSelectPlottables);

    mKeyAxis = waveAxisRect()->keyAxis();
    // With no vertical axis given, dragging moves the time window and leaves the value ranges
    // alone.
    waveAxisRect()->setRangeDragAxes(mKeyAxis, nullptr);

    // The cursor has to exist before initConn, which connects its signals.
    mCursor = new WaveCursor(this);
    initTrigPoint();
    initConn();
}

WaveMainPlot::~WaveMainPlot()
{
    delete mCursor;
    mCursor = nullptr;
}

void WaveMainPlot::initTrigPoint()
{
    const QColor red(0xFF, 0x00, 0x00);
    mTrigTracer = new QCPItemTracer(this);
    mTrigTracer->setStyle(QCPItemTracer::tsNone);
    mTrigTracer->setClipToAxisRect(true);
    mTrigTracer->setClipAxisRect(waveAxisRect());
    mTrigTracer->setPen(QPen(QColor(0x00, 0x00, 0xFF), 3, Qt::SolidLine, Qt::SquareCap,
        Qt::BevelJoin));
    // The mark follows its key horizontally, while the ratio 0 keeps it on the top edge of the
    // rectangle whatever the value ranges are.
    mTrigTracer->position->setTypeX(QCPItemPosition::ptPlotCoords);
    mTrigTracer->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    mTrigTracer->position->setAxisRect(waveAxisRect());
    mTrigTracer->position->setAxes(mKeyAxis, yAxis);
    mTrigTracer->position->setCoords(0, 0);

    mTrigLine = new WCPItemLine(this);
    mTrigLine->setPen(QPen(red, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    mTrigLine->setClipToAxisRect(false);
    mTrigLine->setWHead(WCPLineEnding(WCPLineEnding::esFlag, 8, 10, false));
    mTrigLine->end->setType(QCPItemPosition::ptAbsolute);
    mTrigLine->end->setParentAnchor(mTrigTracer->position);
    // The flag starts 2 pixels above the tracer and its other end lies 13 pixels higher, so the
    // letter sits 15 pixels above the rectangle. That is why line and text are not clipped.
    mTrigLine->end->setCoords(0, -2);
    mTrigLine->start->setType(QCPItemPosition::ptAbsolute);
    mTrigLine->start->setParentAnchor(mTrigLine->end);
    mTrigLine->start->setCoords(0, -13);

    mTrigText = new WCPItemText(this);
    mTrigText->setClipToAxisRect(false);
    mTrigText->setPadding(QMargins(0, 0, 0, 0));
    mTrigText->position->setType(QCPItemPosition::ptAbsolute);
    mTrigText->position->setParentAnchor(mTrigLine->start);
    mTrigText->position->setCoords(0, 0);
    mTrigText->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mTrigText->setTextAlignment(Qt::AlignCenter);
    mTrigText->setColor(red);
    mTrigText->setText(QStringLiteral("T"));
    mTrigText->setFont(QFont(QStringLiteral("Arial"), 8));
}

void WaveMainPlot::initConn()
{
    connect(mKeyAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
        &WaveMainPlot::xKeyRangeChanged);
    connect(mCursor, &WaveCursor::sigCursorSelected, this, &WaveMainPlot::onCursorSelected);
    connect(mCursor, &WaveCursor::sigCursorLinePos, this, &WaveMainPlot::onCursorLinePos);
    connect(mCursor, &WaveCursor::sigCurSelectCursor, this, &WaveMainPlot::sigCurSelectCursor);
    // afterLayout comes within a replot, after the rectangle has its size and before anything is
    // drawn, so new offsets show in the same replot.
    connect(this, &QCustomPlot::afterLayout, this, &WaveMainPlot::arrangeChannelLabels);
}

void WaveMainPlot::arrangeChannelLabels()
{
    struct Label
    {
        WaveGraph *graph;
        double wanted;
        double y;
    };
    QVector<Label> labels;
    for (WaveGraph *graph : qAsConst(mGraphs)) {
        // The tracer's visibility stands for the whole label; hidden labels take up no room.
        if (graph->labelTracer() && graph->labelTracer()->visible())
            labels.append({ graph, graph->labelWantedY(), 0 });
    }
    if (labels.isEmpty())
        return;
    // A stable sort keeps labels of equal height in the name order of the map, so they do not
    // change places from one replot to the next.
    std::stable_sort(labels.begin(), labels.end(),
        [](const Label &a, const Label &b) { return a.wanted < b.wanted; });
    // The pixel range of the value axes: QCustomPlot puts their upper end
    // one pixel above the rectangle's top row.
    const QRect rect = waveAxisRect()->rect();
    // A rectangle with top row 0 and height 100 gives bottom 99 and top -1, a span of 100 pixels.
    // The minimum keeps top from falling below bottom.
    const double bottom = rect.bottom();
    const double top = std::min(bottom, bottom - rect.height());
    // More labels than the height holds share it evenly.
    const int n = labels.size();
    // Eleven labels on 100 pixels get 100 / 10 = 10 pixels each instead of 16. The test for n > 1
    // also avoids a division by zero.
    const double gap = n > 1 ? std::min(WaveGraph::kLabelHeight, (bottom - top) / (n - 1))
                             : WaveGraph::kLabelHeight;
    // Down from the top, each label at least a gap below the one above; then
    // up from the bottom for those pushed out of the rectangle.
    double previous = top - gap;
    for (Label &label : labels) {
        label.y = std::max(std::min(std::max(label.wanted, top), bottom), previous + gap);
        previous = label.y;
    }
    // With top -1, bottom 99 and gap 16, labels wanted at 95 and 97 come out of the first pass at
    // 95 and 111. This pass puts the lower one at 99 and the upper one at 83, so their offsets are
    // +2 and -12. As all gaps together fit the height, it pushes no label above the top.
    double next = bottom + gap;
    for (int i = n - 1; i >= 0; --i) {
        labels[i].y = std::min(labels[i].y, next - gap);
        next = labels[i].y;
    }
    for (const Label &label : labels)
        label.graph->setLabelOffset(label.y - label.wanted);
}

void WaveMainPlot::mouseReleaseEvent(QMouseEvent *event)
{
    WavePlotBase::mouseReleaseEvent(event);
    mouseSelectEvent(event);
}

void WaveMainPlot::onCursorSelected(bool state)
{
    // A selected cursor takes over the mouse, so the window must not be dragged along. Monitor
    // mode keeps dragging off even after the cursor is released.
    if (state || mMonitor)
        waveAxisRect()->setRangeDragAxes(QList<QCPAxis *>(), QList<QCPAxis *>());
    else
        restoreKeyDrag();
}

void WaveMainPlot::restoreKeyDrag()
{
    waveAxisRect()->setRangeDragAxes(mKeyAxis, nullptr);
}

double WaveMainPlot::cursorPos(int code) const
{
    switch (code) {
    case 0:
        return mVCursorA;
    case 1:
        return mVCursorB;
    case 2:
        return mHCursorB;
    case 3:
        return mHCursorA;
    default:
        return 0;
    }
}

QSharedPointer<UnitBase> WaveMainPlot::unitOf(const QString &chName) const
{
    if (!mChModel)
        return {};
    const int unitId = ModelBase::chNameToUnitId(chName);
    // Checked before narrowing, since 65536 would wrap to 0 and find the unit kUnitPulse. Callers
    // must hold the returned pointer for as long as they use records taken from the unit.
    if (unitId < 0 || unitId > 0xFFFF)
        return {};
    return mChModel->modualMessage(quint16(unitId));
}

// Channels for which this is true get no value labels in onYScaleName and no value dragging in
// mouseSelectEvent.
bool WaveMainPlot::isPulseLogic(const QString &chName) const
{
    if (!chName.startsWith(QLatin1Char('P')) || !mChModel)
        return false;
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(kUnitPulse);
    if (!unit)
        return false;
    const ChMessage *ch = unit->channelMessage(chName);
    return ch && ch->inputType == InputType::Logic;
}

bool WaveMainPlot::readingUnit(const QString &chName, QString &unit, double &divisor) const
{
    const QSharedPointer<UnitBase> u = unitOf(chName);
    if (!u)
        return false;
    // On a false return unit and divisor are left untouched, so callers must check the result
    // before using them.
    if (isWaveMath(chName)) {
        const ChMessage *ch = u->channelMessage(chName);
        if (!ch || !ch->waveArgs)
            return false;
        unit = ch->waveArgs->units;
        divisor = 1;
        return true;
    }
    const DisplayArg *display = u->getDisplayOfInput(chName);
    if (!display)
        return false;
    unit = display->units;
    divisor = ModelBase::unitDivisor(unit);
    return true;
}

// ---- traces ------------------------------------------------------------

void WaveMainPlot::initPlot(QString chName, bool state)
{
    qInfo() << "initPlot" << chName << state;
    if (state) {
        // Switching on a channel that already has a trace keeps the trace and its data.
        if (!mGraphs.contains(chName)) {
            QCPAxis *valueAxis = waveAxisRect()->addCustomYAxis(QCPAxis::atLeft);
            valueAxis->setVisible(false);
            // Only its range matters: a hidden axis would still compute its
            // ticks and tick texts on every replot, for hundreds of traces.
            valueAxis->setTicks(false);
            valueAxis->setTickLabels(false);
            valueAxis->grid()->setVisible(false);
            auto *graph = new WaveGraph(mKeyAxis, valueAxis, chName);
            // The signal connected below reports later switches, so a new trace has to be given
            // the current state here.
            graph->onCHLabelState(mCHLabelSwitch);
            mGraphs.insert(chName, graph);
            connect(this, &WaveMainPlot::sigCHLabelSwitch, graph, &WaveGraph::onCHLabelState);
            connect(graph, &WaveGraph::sigYRangeChange, this, &WaveMainPlot::yAxisRangeChanged);
        }
    } else if (WaveGraph *graph = mGraphs.take(chName)) {
        // Read before removeGraph, which deletes the trace. The axis goes after the trace that
        // uses it.
        QCPAxis *valueAxis = graph->valueAxis();
        removeGraph(graph); // deletes the trace and its label items
        if (valueAxis)
            waveAxisRect()->removeAxis(valueAxis);
        // Removing a trace clears the selected axis, whichever trace was selected.
        mSelectedAxis = nullptr;
    }
    requestReplot();
}

void WaveMainPlot::onColorChange(QString chName, QColor color)
{
    WaveGraph *graph = mGraphs.value(chName);
    qDebug() << "onColorChange" << chName << color.name() << (graph != nullptr);
    if (!graph)
        return;
    graph->setChannelColor(color);
    requestReplot();
    qDebug() << "onColorChange" << "end";
}

void WaveMainPlot::onDataRangeUpdata(QList<double> xData, QMap<QString, QList<double>> yData)
{
    if (xData.isEmpty() || mGraphs.isEmpty())
        return;
    // With one or two keys the previous step is kept.
    if (xData.size() > 2)
        mKeyStep = xData.at(1) - xData.at(0);
    // The bounds of the loaded keys let xKeyRangeChanged decide whether a recording shorter than
    // one screen has to be loaded again.
    mLastKey = xData.last();
    mFirstKey = xData.first();
    // Names without a trace are skipped, and traces not named in yData keep the points they have.
    for (auto it = yData.constBegin(); it != yData.constEnd(); ++it) {
        WaveGraph *graph = mGraphs.value(it.key());
        if (!graph)
            continue;
        // Only as many pairs as both lists hold: monitor mode's history can
        // be shorter than the keys of a screen.
        const int count = std::min(xData.size(), it.value().size());
        graph->dataRangeUpdata(xData, it.value(), count);
    }
    if (!mNotRunning) {
        if (mMonitor) {
            setKeyRange(mNewestKey - mScreenWidth, mNewestKey);
            requestReplot();
            return;
        }
        emitScrollBarRange(mNewestKey);
    }
    // Unless the user is browsing, the window ends at the newest key, which comes from
    // onCurrentXVal and may lie beyond the last key delivered here.
    if (!mBrowsing || mMonitor)
        setKeyRange(mNewestKey - mScreenWidth, mNewestKey);
    requestReplot();
}

void WaveMainPlot::clearAllGraph(bool state)
{
    qInfo() << "clearAllGraph" << state << mMonitor;
    mNotRunning = !state;
    emit sigTestState(state);
    mBrowsing = false;
    emit sigBrowseState(false);
    // A stop ends here, so the recorded traces stay on screen and can be browsed. What follows
    // prepares a new run.
    if (!state)
        return;

    for (WaveGraph *graph : qAsConst(mGraphs))
        graph->clearGraphData();
    // Reset before the range is set, because xKeyRangeChanged runs inside setKeyRange and compares
    // the window with the newest key.
    mNewestKey = 0;
    setKeyRange(-mScreenWidth, 0);
    // The trigger settings take effect here, at the start of a run, so changing them later does
    // not move the mark of the current one.
    mTrigKey = mTrigSwitch ? mTrigPoint : 0;
    if (mTrigTracer)
        mTrigTracer->position->setCoords(mTrigKey, 0);
    setTrigPointVisible(false);
    mSelectedAxis = nullptr;
    mCursor->setCursorPos(2, 10, 0, true);
    mCursor->setCursorPos(3, 0, 0, true);
    mCursor->setCursorPos(1, 10, 0, false);
    mCursor->setCursorPos(0, 10, 0, false);
    if (mCursorType == 1) {
        emit sigVerticalCursorXVal(0, 0);
        mVCursorA = 10;
        mVCursorB = 10;
        fillCursorDash();
        TableValueModel::getInstance()->updateCurData();
    }
    TableValueModel::getInstance()->updateCurData();
    requestReplot();
}

void WaveMainPlot::onMonitorModel(bool state)
{
    // Set before the window moves, since xKeyRangeChanged reads it to hold back scroll bar updates
    // and most data requests.
    mMonitor = state;
    for (WaveGraph *graph : qAsConst(mGraphs))
        graph->clearGraphData();
    if (state)
        setTrigPointVisible(false);
    mNewestKey = 0;
    setKeyRange(-mScreenWidth, 0);
    mSelectedAxis = nullptr;
    if (state) {
        waveAxisRect()->setRangeDragAxes(QList<QCPAxis *>(), QList<QCPAxis *>());
    } else {
        // Called by hand because setKeyRange emits nothing if the axis already stands at this
        // range, and the steps skipped in monitor mode would then not be made up.
        xKeyRangeChanged();
        restoreKeyDrag();
    }
    mCursor->setMonitorState(state);
    requestReplot();
}

// ---- the key range -----------------------------------------------------

void WaveMainPlot::setKeyRange(double lower, double upper)
{
    // A zero-width screen (time per division 0) is no range at all; the axis
    // refuses it and stays where it is.
    mKeyAxis->setRange(lower, upper);
}

void WaveMainPlot::emitScrollBarRange(double key)
{
    // Without a screen width there is no screen number: ceil(key / 0)
    // converted to an integer is undefined.
    if (!(mScreenWidth > 0) || !std::isfinite(key))
        return;
    // A started screen counts as one: 12 s at 5 s a screen is 2.4 screens and gives 3.
    emit sigScrollBarRange(toScreens(std::ceil(ModelBase::wholeSteps(key, mScreenWidth))));
}

void WaveMainPlot::emitScrollBarVal(double screens)
{
    if (!(mScreenWidth > 0) || !std::isfinite(screens))
        return;
    emit sigScrollBarVal(toScreens(screens));
}

void WaveMainPlot::onCurrentXVal(double val)
{
    // The newest key can grow but not shrink until clearAllGraph or onMonitorModel resets it.
    // Written as a negation, the test also rejects NaN.
    if (!(val > mNewestKey))
        return;
    mNewestKey = val;
    if (!mMonitor)
        emitScrollBarRange(val);
}

void WaveMainPlot::xAxisRangeChanged(double timeDiv)
{
    mTimeDiv = timeDiv;
    mScreenWidth = 10 * timeDiv;
    if (!mMonitor)
        emitScrollBarRange(mNewestKey);
    // Zooming keeps the right edge unless the screen is wider than the recording. With 30 s
    // recorded and 10 to 20 shown, 0.5 s per division gives 15 to 20, and 4 s gives -10 to 30. At
    // 2.5 s the result is -5 to 20, which xKeyRangeChanged turns into 0 to 25.
    double right = mKeyAxis->range().upper;
    if (mScreenWidth > mNewestKey)
        right = mNewestKey;
    setKeyRange(right - mScreenWidth, right);
    requestReplot();
}

// Runs on each change of the key axis and calls itself again through setKeyRange when it corrects
// the window. The recursion ends because setting an unchanged range emits no signal. lower and
// upper keep the values from entry, so after a correction the inner call has already handled the
// new window.
void WaveMainPlot::xKeyRangeChanged()
{
    const double lower = mKeyAxis->range().lower;
    const double upper = mKeyAxis->range().upper;

    xAxisLabelType();
    if (mCursorSwitch && mCursorType == 1)
        cursorDisplayVal(0);

    // The mark shows when its key lies in the window, ends included, and something has been
    // recorded.
    setTrigPointVisible(!mMonitor && mTrigSwitch && mNewestKey > 0 && lower <= mTrigKey
        && mTrigKey <= upper);

    // The window was moved wholly before the start of the recording.
    if (upper < 0) {
        setKeyRange(-mScreenWidth, 0);
        return;
    }
    if (mNewestKey - mScreenWidth < 0 && mNewestKey > 0) {
        // Less than one screen recorded: nothing to browse.
        setKeyRange(mNewestKey - mScreenWidth, mNewestKey);
        // A new request is needed if the loaded keys stop short of the newest one or do not start
        // at 0. With 4 s recorded on a 10 s screen the request covers -6 to 4.
        if (mLastKey < mNewestKey || mFirstKey != 0) {
            const QCPRange now = mKeyAxis->range();
            emit sigGetAppointRangeData(mNewestKey - now.size(), mNewestKey);
        }
        return;
    }
    // More than a screen is recorded but the window begins before 0, so it moves to the first full
    // screen.
    if (lower < 0 && mNewestKey > 0) {
        setKeyRange(0, mScreenWidth);
        return;
    }

    mBrowsing = mNewestKey > upper;
    emit sigBrowseState(mBrowsing);

    if (mNewestKey > upper) {
        if (!mMonitor) {
            // Rounded down while browsing: on 10 s screens a right edge at 35 s gives position 3.
            // At the newest key the code below rounds up, so 47 s gives 5, the same number
            // emitScrollBarRange sends as the range.
            emitScrollBarVal(std::floor(ModelBase::wholeSteps(upper, mScreenWidth)));
            emit sigGetAppointRangeData(lower, upper);
        }
    }
    // In a stopped recording a window that reaches or passes the end is put back on it with its
    // width kept, and its samples are requested, which the browsing case above did not do.
    if (mNewestKey <= upper && mNotRunning) {
        const double span = upper - lower;
        setKeyRange(mNewestKey - span, mNewestKey);
        if (!mMonitor) {
            emit sigGetAppointRangeData(mNewestKey - span, mNewestKey);
            emitScrollBarVal(std::ceil(ModelBase::wholeSteps(mNewestKey, mScreenWidth)));
        }
    }
    // During a run a window beyond the newest key snaps back to it; the call this triggers then
    // updates the scroll bar.
    if (mNewestKey < upper && !mNotRunning)
        setKeyRange(mNewestKey - mScreenWidth, mNewestKey);
    if (mNewestKey == upper && !mNotRunning && !mMonitor)
        emitScrollBarVal(std::ceil(ModelBase::wholeSteps(mNewestKey, mScreenWidth)));
}

void WaveMainPlot::onScrollBarValueChange(int valueChanged)
{
    if (valueChanged < 0)
        return;
    // Position n puts the right edge at the end of screen n, held at the newest key. With 10 s
    // screens and 47 s recorded, 3 shows 20 to 30 and 5 shows 37 to 47. Position 0 gives -10 to 0,
    // which xKeyRangeChanged moves to 0 to 10.
    const double right = std::min(valueChanged * mScreenWidth, mNewestKey);
    setKeyRange(right - mScreenWidth, right);
}

void WaveMainPlot::onMoveWave(int val)
{
    // val counts divisions. At 1 s per division, 47 s recorded and 20 to 30 shown, -3 gives 17 to
    // 27, -25 stops at 0 to 10 and 20 stops at 37 to 47. A move of -30 would put the right edge at
    // 0 and is ignored.
    const double target = mKeyAxis->range().upper + val * mTimeDiv;
    if (mNewestKey < target)
        setKeyRange(mNewestKey - mScreenWidth, mNewestKey);
    else if (target <= 0)
        return;
    else if (target - mScreenWidth <= 0)
        setKeyRange(0, mScreenWidth);
    else
        setKeyRange(target - mScreenWidth, target);
}

void WaveMainPlot::onTrackClicked()
{
    qInfo() << "";
    if (mNotRunning || !mBrowsing || mMonitor)
        return;
    // The window does not move here; the next onDataRangeUpdata finds browsing off and sets it to
    // the newest key.
    mBrowsing = false;
    emit sigBrowseState(false);
    requestReplot();
}

// ---- labels ------------------------------------------------------------

void WaveMainPlot::setXAxisLabelType(int type)
{
    mXLabelType = type;
    xAxisLabelType();
}

QString WaveMainPlot::keyLabel(double key) const
{
    // Keys are sample index × interval in doubles: 803 × 0.01 s is a hair
    // below 8.03 s, so whole milliseconds and whole samples are snapped
    // before they are truncated.
    const auto wholeMsOf = [](double k) {
        const double ms = std::trunc(ModelBase::wholeSteps(k * 1000.0, 1.0));
        // Converting a non-finite double to an integer is undefined, so it becomes 0.
        return std::isfinite(ms) ? qint64(ms) : qint64(0);
    };
    switch (mXLabelType) {
    case 1: {
        QDateTime base = mTrigTime.isEmpty()
            ? QDateTime::currentDateTime()
            : QDateTime::fromString(mTrigTime, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        // Shifts the base from the trigger back to key 0. A trigger at 12:00:10 with key 10 gives
        // a base of 12:00:00, and key 2.5 then reads 12:00:02.500. The cast comes before the
        // multiplication so that the product cannot overflow an int.
        if (mTrigSwitch)
            base = base.addMSecs(-qint64(mTrigKey) * 1000);
        return base.addMSecs(wholeMsOf(key)).toString(QStringLiteral("yy-MM-dd hh:mm:ss.zzz"));
    }
    case 2: {
        // No record interval yet: no sample index to show.
        if (mRecordInterval == 0)
            return kDash;
        // At an interval of 0.01 s the key 8.03 shows as sample 803.
        const double steps = std::trunc(ModelBase::wholeSteps(key, mRecordInterval));
        return std::isfinite(steps) ? QString::number(qint64(steps)) : kDash;
    }
    default:
        return ModelBase::formatTime(wholeMsOf(key));
    }
}

void WaveMainPlot::xAxisLabelType()
{
    const QCPRange range = mKeyAxis->range();
    setXAxisRangeLabelVal(keyLabel(range.lower), keyLabel(range.upper));
    requestReplot();
}

void WaveMainPlot::setTrigPointVisible(bool visible)
{
    // The tracer needs no switching, as its style draws nothing.
    if (mTrigLine)
        mTrigLine->setVisible(visible);
    if (mTrigText)
        mTrigText->setVisible(visible);
}

void WaveMainPlot::onTrigPoint(int val)
{
    qInfo() << "onTrigPoint" << val;
    // Stored for the next start; clearAllGraph turns it into mTrigKey.
    mTrigPoint = val;
}

void WaveMainPlot::onYScaleName(QString scaleName, bool isRaise)
{
    // Kept even if the trace or its record is not found below; the labels then stay as they were.
    mYScaleName = scaleName;
    if (scaleName == kOff || isPulseLogic(scaleName)) {
        setYAxisRangeLabelVal(QString(), QString());
    } else {
        WaveGraph *graph = mGraphs.value(scaleName);
        if (!graph || !graph->valueAxis())
            return;
        const QSharedPointer<UnitBase> unit = unitOf(scaleName);
        if (!unit)
            return;
        if (isWaveMath(scaleName)) {
            const ChMessage *ch = unit->channelMessage(scaleName);
            if (!ch || !ch->waveArgs)
                return;
            mScaleUnit = ch->waveArgs->units;
        } else {
            const DisplayArg *display = unit->getDisplayOfInput(scaleName);
            if (!display)
                return;
            mScaleUnit = display->units;
        }
        const QCPRange range = graph->valueAxis()->range();
        // Needs mYScaleName and mScaleUnit to be up to date, so it comes after both are set.
        yKeyRangeChanged(range.upper, range.lower);
    }
    // yAxisRangeChanged passes false for isRaise, so refreshing the labels does not change the
    // drawing order.
    if (scaleName != kOff && isRaise)
        raiseSeletedWave(scaleName);
    requestReplot();
}

void WaveMainPlot::yKeyRangeChanged(double up, double down)
{
    if (mYScaleName == kOff)
        return;
    // A unit text without a conversion factor divides by 1 (not 0).
    const double divisor = isWaveMath(mYScaleName) ? 1 : ModelBase::unitDivisor(mScaleUnit);
    // Five significant digits: 1500 with a divisor of 1000 reads 1.5 followed by the unit text.
    setYAxisRangeLabelVal(QString::number(up / divisor, 'g', 5) + mScaleUnit,
        QString::number(down / divisor, 'g', 5) + mScaleUnit);
    requestReplot();
}

void WaveMainPlot::onCHLabelSwitch(bool state)
{
    // Kept for traces that initPlot adds later; the signal reaches those that exist now.
    mCHLabelSwitch = state;
    setGraphSize(state);
    emit sigCHLabelSwitch(state);
    requestReplot();
}

void WaveMainPlot::onSetBgColor(int type)
{
    qInfo() << "onSetBgColor" << type;
    setBackground(QBrush(type != 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0x00, 0x00),
        Qt::SolidPattern));
    requestReplot();
}

// ---- selection and value ranges ----------------------------------------

void WaveMainPlot::mouseSelectEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    WaveGraph *selected = nullptr;
    // If several traces are selected, the last in name order wins. The drag axes are first set
    // back to their state without a selection, so a click beside the traces returns dragging to
    // the time axis.
    for (auto it = mGraphs.constBegin(); it != mGraphs.constEnd(); ++it) {
        if (mMonitor)
            waveAxisRect()->setRangeDragAxes(QList<QCPAxis *>(), QList<QCPAxis *>());
        else
            restoreKeyDrag();
        if (!it.value()->selection().isEmpty()) {
            selected = it.value();
            mSelectedAxis = selected->valueAxis();
        }
    }
    if (!selected) {
        mSelectedAxis = nullptr;
        return;
    }
    const QString name = selected->chName();
    raiseSeletedWave(name);
    emit sigCurrSelectChOfWave(name);
    // A selected trace takes dragging over from the time axis and moves its own value range, in
    // monitor mode too.
    if (isPulseLogic(name))
        waveAxisRect()->setRangeDragAxes(QList<QCPAxis *>(), QList<QCPAxis *>());
    else
        waveAxisRect()->setRangeDragAxes(nullptr, mSelectedAxis.data());
}

void WaveMainPlot::raiseSeletedWave(QString chName)
{
    WaveGraph *graph = mGraphs.value(chName);
    if (!graph)
        return;
    // Setting a layer again puts the object at its end, so the trace is drawn after the others
    // there. Its label follows so that it is not left behind them.
    graph->setLayer(QStringLiteral("main"));
    graph->setCHLabelLayer(QStringLiteral("main"));
}

// Reached when a trace reports a change of its value axis. The range is written back with
// WaveGraph::setYAxisRange, which does not report it, so the two do not call each other in a loop.
void WaveMainPlot::yAxisRangeChanged(QString chIndex, double lower, double upper)
{
    // A range that is empty, upside down or not finite would put a zero span
    // (and a NaN zero position) into the record and the channel screen.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower)) {
        qWarning() << "yAxisRangeChanged: range ignored" << chIndex << lower << upper;
        return;
    }
    WaveGraph *graph = mGraphs.value(chIndex);
    if (!graph)
        return;
    const QSharedPointer<UnitBase> unit = unitOf(chIndex); // held while the record is used
    if (!unit)
        return;
    if (isWaveMath(chIndex)) {
        ChMessage *ch = unit->channelMessage(chIndex);
        if (!ch || !ch->waveArgs)
            return;
        {
            UnitWriteLocker lock(unit.data());
            ch->waveArgs->upper = upper;
            ch->waveArgs->lower = lower;
        }
        graph->setYAxisRange(upper, lower);
    } else {
        DisplayArg *display = unit->getDisplayOfInput(chIndex);
        if (!display)
            return;
        // Records with a non-zero displayType store the limits themselves; the others store the
        // position of zero, and here their span is not written.
        if (display->displayType != 0) {
            graph->setYAxisRange(upper, lower);
            UnitWriteLocker lock(unit.data());
            display->upper = upper;
            display->lower = lower;
        } else {
            const double span = upper - lower;
            // The zero position as the channel screen shows it: two decimals.
            const double h
                = QString::number(0.5 - (upper + lower) / (2 * span), 'f', 2).toDouble();
            // The rounded position is applied to the trace as well, so drawing and record agree:
            // the example becomes -2.5 to 7.5 with the span unchanged.
            graph->setYAxisRange(span * (1 - h), -span * h);
            {
                UnitWriteLocker lock(unit.data());
                display->zeroPos = h;
            }
            emit sigChZeroPos(chIndex, h);
        }
    }
    // The scale labels show this channel, so they are read again from the range just set.
    if (chIndex == mYScaleName)
        onYScaleName(chIndex, false);
    requestReplot();
}
