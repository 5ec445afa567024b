/*
 * Strips QCustomPlot's default legend and axis rect, puts its own rect in their place and then
 * creates the range labels, which are bound to that rect and so must come after it. The setters
 * change labels or margins without asking for a replot; the change shows at the next one.
 */
#include "wave/WavePlotBase.h"

#include "wave/WCPItemText.h"
#include "wave/WaveAxisRect.h"
#include "wave/WaveReplotTimer.h"

WavePlotBase::WavePlotBase(QWidget *parent)
    : QCustomPlot(parent)
    , mReplot(new WaveReplotTimer(this))
{
    setBackground(QBrush(QColor(0x00, 0x00, 0x00), Qt::SolidPattern));

    plotLayout()->setRowSpacing(0);
    plotLayout()->setMargins(QMargins(20, 20, 60, 20));
    // Automatic margins would replace the fixed ones set above at the next layout pass.
    plotLayout()->setAutoMargins(QCP::msNone);

    setAutoAddPlottableToLegend(false);
    // The legend sits in the default rect's inset layout, so it is taken out and deleted first,
    // while axisRect() still finds that rect.
    if (QCPLegend *oldLegend = legend) {
        if (axisRect())
            axisRect()->insetLayout()->take(oldLegend);
        delete oldLegend; // clears the plot's legend pointer
        legend = nullptr;
    }
    if (QCPAxisRect *defaultRect = axisRect()) {
        plotLayout()->take(defaultRect);
        delete defaultRect; // with its axes; the plot forgets them
    }
    // take() leaves an empty cell behind; removing it makes the new rect the only cell.
    plotLayout()->simplify();

    mWaveRect = new WaveAxisRect(this, true);
    plotLayout()->addElement(0, 0, mWaveRect);
    // Deleting the old rect cleared these pointers. They must point to the new axes, as
    // QCustomPlot uses them by default, for instance in addGraph() without arguments.
    xAxis = mWaveRect->axis(QCPAxis::atBottom);
    yAxis = mWaveRect->axis(QCPAxis::atLeft);
    xAxis2 = mWaveRect->axis(QCPAxis::atTop);
    yAxis2 = mWaveRect->axis(QCPAxis::atRight);

    createXAxisRangeLabel();
    createYAxisRangeLabel();
}

// As a child object the timer would otherwise live until the QObject base is destroyed, after the
// QCustomPlot part is gone.
WavePlotBase::~WavePlotBase()
{
    // No deferred replot may reach a plot that is going away.
    delete mReplot;
    mReplot = nullptr;
}

QCPItemText *WavePlotBase::rangeLabel(const QString &text, double x, double y,
    Qt::Alignment anchor, const QMargins &padding, Qt::Alignment textAlign, int pointSize)
{
    auto *label = new WCPItemText(this);
    // LEFT and RIGHT hang below the rect and would be cut off by clipping.
    label->setClipToAxisRect(false);
    // The type comes before the coordinates, because QCustomPlot converts existing coordinates
    // when the type changes.
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxisRect(mWaveRect);
    label->position->setCoords(x, y);
    label->setPositionAlignment(anchor);
    label->setPadding(padding);
    label->setTextAlignment(textAlign);
    label->setFont(QFont(QStringLiteral("Arial"), pointSize));
    label->setColor(QColor(0x80, 0x80, 0x80));
    label->setText(text);
    return label;
}

void WavePlotBase::createXAxisRangeLabel()
{
    // The QPointer turns null if the plot deletes its items, so a later call creates the label
    // again, but never a second one beside it.
    if (!mLeftLabel)
        mLeftLabel = rangeLabel(QStringLiteral("LEFT"), 0, 1, Qt::AlignLeft | Qt::AlignTop,
            QMargins(0, 0, 0, 0), Qt::AlignLeft, 12);
    if (!mRightLabel)
        mRightLabel = rangeLabel(QStringLiteral("RIGHT"), 1, 1, Qt::AlignRight | Qt::AlignTop,
            QMargins(0, 0, 0, 0), Qt::AlignRight, 12);
}

void WavePlotBase::createYAxisRangeLabel()
{
    if (!mUpLabel)
        mUpLabel = rangeLabel(QStringLiteral("UP"), 0, 0, Qt::AlignLeft | Qt::AlignTop,
            QMargins(5, 5, 0, 0), Qt::AlignLeft, 11);
    if (!mDownLabel)
        mDownLabel = rangeLabel(QStringLiteral("DOWN"), 0, 1, Qt::AlignLeft | Qt::AlignBottom,
            QMargins(5, 0, 0, 5), Qt::AlignLeft, 11);
}

void WavePlotBase::setGraphSize(bool labels)
{
    QMargins m = plotLayout()->margins();
    m.setRight(labels ? 60 : 20);
    plotLayout()->setMargins(m);
}

void WavePlotBase::setXAxisRangeLabelVal(QString left, QString right)
{
    if (mLeftLabel)
        mLeftLabel->setText(left);
    if (mRightLabel)
        mRightLabel->setText(right);
}

void WavePlotBase::setYAxisRangeLabelVal(QString up, QString down)
{
    if (mUpLabel)
        mUpLabel->setText(up);
    if (mDownLabel)
        mDownLabel->setText(down);
}

void WavePlotBase::setYAxisLabelVisible(bool visible)
{
    if (mUpLabel)
        mUpLabel->setVisible(visible);
    if (mDownLabel)
        mDownLabel->setVisible(visible);
}

void WavePlotBase::requestReplot()
{
    if (mReplot)
        mReplot->request();
}
