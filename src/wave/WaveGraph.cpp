/*
 * Draws one channel's samples and pins a name label to the right edge of the plot at the height of
 * the last sample. An undrawn tracer holds that height, the tag line hangs on the tracer and the
 * text hangs on the line, so moving the tracer carries the whole label. New data and value axis
 * changes both end in updateLabelHeight. The flag mReport links setYAxisRange with onYRangeChange:
 * it marks a range set through this class, so that other changes are signalled and this one is
 * not.
 */
#include "wave/WaveGraph.h"

#include "wave/WCPItemLine.h"
#include "wave/WCPItemText.h"

#include <algorithm>

WaveGraph::WaveGraph(QCPAxis *keyAxis, QCPAxis *valueAxis, QString chName)
    : QCPGraph(keyAxis, valueAxis)
    , mChName(std::move(chName))
{
    QPen selected = selectionDecorator()->pen();
    selected.setWidth(1);
    selectionDecorator()->setPen(selected);
    // Must be set before setTraceLabel, which clips and anchors the tracer to this rectangle.
    mAxisRect = keyAxis->axisRect();
    setTraceLabel();
    initConn();
}

WaveGraph::~WaveGraph()
{
    clearGraphData();
    QCustomPlot *plot = parentPlot();
    if (!plot)
        return;
    // The guarded pointers turn null once the plot has deleted an item, so nothing is removed
    // twice.
    if (mText)
        plot->removeItem(mText.data());
    if (mLine)
        plot->removeItem(mLine.data());
    if (mTracer)
        plot->removeItem(mTracer.data());
}

void WaveGraph::setTraceLabel()
{
    QCustomPlot *plot = parentPlot();
    const QColor red(0xFF, 0x00, 0x00);

    mTracer = new QCPItemTracer(plot);
    mTracer->setClipToAxisRect(true);
    mTracer->setClipAxisRect(mAxisRect);
    mTracer->setStyle(QCPItemTracer::tsNone);
    mTracer->setPen(QPen(red, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // As a ratio of the rectangle, x = 1 is the right edge whatever keys are shown, while y stays
    // in value units and follows the value axis.
    mTracer->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    mTracer->position->setTypeY(QCPItemPosition::ptPlotCoords);
    mTracer->position->setAxisRect(mAxisRect);
    mTracer->position->setAxes(keyAxis(), valueAxis());
    mTracer->position->setCoords(1, 0);

    mLine = new WCPItemLine(plot);
    // The tag starts at the edge and runs outwards, so clipping to the rectangle would cut it off.
    mLine->setClipToAxisRect(false);
    mLine->setWHead(WCPLineEnding(WCPLineEnding::esLabelTag, 8, 10, false));
    mLine->end->setType(QCPItemPosition::ptAbsolute);
    mLine->end->setParentAnchor(mTracer->position);
    mLine->end->setCoords(0, 0);
    mLine->start->setType(QCPItemPosition::ptAbsolute);
    mLine->start->setParentAnchor(mLine->end);
    mLine->start->setCoords(5, 0);
    mLine->setPen(QPen(red));

    mText = new WCPItemText(plot);
    mText->setClipToAxisRect(false);
    mText->setPadding(QMargins(10, 0, 0, 0));
    mText->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mText->setTextAlignment(Qt::AlignRight);
    mText->position->setType(QCPItemPosition::ptAbsolute);
    mText->position->setParentAnchor(mLine->start);
    mText->position->setCoords(0, 0);
    mText->setColor(QColor(0x00, 0x00, 0x00));
    mText->setFont(QFont(QStringLiteral("Arial"), 10));
    mText->setText(mChName);
}

void WaveGraph::initConn()
{
    if (valueAxis())
        connect(valueAxis(), QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged), this,
            &WaveGraph::onYRangeChange);
}

void WaveGraph::setChannelColor(const QColor &color)
{
    if (mTracer)
        mTracer->setPen(QPen(color, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (mLine)
        mLine->setPen(QPen(color));
    setPen(QPen(color));
}

void WaveGraph::setYAxisRange(double upper, double lower)
{
    QCPAxis *axis = valueAxis();
    if (!axis)
        return;
    const QCPRange wanted(std::min(lower, upper), std::max(lower, upper));
    // Setting an equal or invalid range emits no rangeChanged; mReport would then stay false and
    // swallow the next change that should be reported.
    if (axis->range() == wanted || !QCPRange::validRange(wanted))
        return;
    // Cleared first because setRange runs onYRangeChange before it returns.
    mReport = false;
    axis->setRange(wanted);
}

void WaveGraph::dataRangeUpdata(QList<double> keys, QList<double> values, int count)
{
    // The shortest of the three counts: 5 asked for with 4 keys and 3 values draws 3 points. A
    // negative count empties the trace.
    const int n = std::min({ count, keys.size(), values.size() });
    QVector<QCPGraphData> points;
    points.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        points.append(QCPGraphData(keys.at(i), values.at(i)));
    // The drawing tasks hand over keys in order; sorting is then skipped.
    const bool sorted = std::is_sorted(points.constBegin(), points.constEnd(),
        [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; });
    data()->set(points, sorted);
    updateLabelHeight(false);
}

void WaveGraph::clearGraphData()
{
    data()->clear();
}

void WaveGraph::onYRangeChange(QCPRange newRange)
{
    if (!data()->isEmpty()) {
        if (mReport)
            emit sigYRangeChange(mChName, newRange.lower, newRange.upper);
        else
            mReport = true;
    }
    updateLabelHeight(true);
}

void WaveGraph::updateLabelHeight(bool rangeChange)
{
    if (!mTracer || !valueAxis())
        return;
    // The last value is held within the axis range, so 7 on a range of 2 to 5 puts the label at 5.
    // Without data a range change uses 0, and an empty data update leaves the label where it was.
    double value = 0;
    if (!data()->isEmpty())
        value = (data()->constEnd() - 1)->value;
    else if (!rangeChange)
        return;
    const QCPRange range = valueAxis()->range();
    if (value > range.upper)
        value = range.upper;
    else if (value < range.lower)
        value = range.lower;
    mTracer->position->setCoords(1, value);
}

void WaveGraph::setLabelOffset(double pixels)
{
    // Moves the line's end and not the tracer, so labelWantedY keeps giving the height without the
    // offset and repeated arranging does not add up.
    if (mLine)
        mLine->end->setCoords(0, pixels);
}

double WaveGraph::labelWantedY() const
{
    return mTracer ? mTracer->position->pixelPosition().y() : 0;
}

void WaveGraph::onCHLabelState(bool state)
{
    // The tracer draws nothing, but WaveMainPlot::arrangeChannelLabels reads its visibility to
    // tell whether the label is shown.
    if (mTracer)
        mTracer->setVisible(state);
    if (mLine)
        mLine->setVisible(state);
    if (mText)
        mText->setVisible(state);
}

void WaveGraph::setCHLabelLayer(QString layer)
{
    if (mTracer)
        mTracer->setLayer(layer);
    if (mLine)
        mLine->setLayer(layer);
    if (mText)
        mText->setLayer(layer);
}
