/*
 * Presents a QCustomPlot widget inside a Qt Quick scene. Each replot of the plot starts a short
 * timer, whose end marks the item dirty, and paint() then renders the widget into the item. Mouse
 * and wheel events go the other way, as copies posted to the plot. Most of the item's signals are
 * wired straight to plot slots, and several plot signals are passed on as the item's own. The
 * scroll bar code converts between pages counted from 1 and positions from 0 towards 1, using the
 * shared page count and current page.
 */
#include "WavePaintedItem.h"

#include "model/ChannelModel.h"
#include "wave/WaveMainPlot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// Limits repaints caused by replots to about 60 a second.
const int kRepaintDelayMs = 16;

// Qt's fuzzy comparison (relative 1e-12); like it, 0 equals nothing but 0.
bool nearlyEqual(double a, double b)
{
    // The difference is weighed against the smaller value: 0.5 and 0.5 + 1e-13 give 0.1 <= 0.5 and
    // count as equal, while 0.5 and 0.75 do not.
    return a == b || std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}
} // namespace

WavePaintedItem::WavePaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , mWaveMainPlot(std::make_unique<WaveMainPlot>())
{
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setMipmap(true);
    // An opaque item is not blended with the scene behind it, so paint() has to fill the whole
    // area; it does so by drawing the plot's window background.
    setOpaquePainting(true);
    setFlag(QQuickItem::ItemHasContents, true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    // Needs the plot, which the initializer list has already created.
    initConn();
    mUpdateTmr.setSingleShot(true);
    connect(&mUpdateTmr, &QTimer::timeout, this, &WavePaintedItem::updateTriger);
}

WavePaintedItem::~WavePaintedItem() = default;

void WavePaintedItem::initConn()
{
    WaveMainPlot *plot = mWaveMainPlot.get();
    if (!plot) {
        qInfo() << "initConn" << "mWaveMainPlot is null";
        return;
    }
    connect(this, &QQuickItem::widthChanged, this, &WavePaintedItem::updateChartViewSize);
    connect(this, &QQuickItem::heightChanged, this, &WavePaintedItem::updateChartViewSize);
    connect(plot, &QCustomPlot::afterReplot, this, &WavePaintedItem::onChartViewReplot);
    connect(plot, &WaveMainPlot::sigTestState, this, &WavePaintedItem::onTestState);
    connect(plot, &WaveMainPlot::sigScrollBarRange, this, &WavePaintedItem::onScrollBarRange);
    connect(plot, &WaveMainPlot::sigScrollBarVal, this, &WavePaintedItem::onScrollBarVal);

    connect(this, &WavePaintedItem::sigSwitchChName, plot, &WaveMainPlot::initPlot);
    connect(this, &WavePaintedItem::sigSetYAxisRange, plot, &WaveMainPlot::yAxisRangeChanged);
    // Goes through a slot of the item, which hands the value to the plot's xAxisRangeChanged().
    connect(this, &WavePaintedItem::sigTimeDivChange, this, &WavePaintedItem::onTimeDivChange);
    connect(this, &WavePaintedItem::sigAppointRangeData, plot, &WaveMainPlot::onDataRangeUpdata);
    connect(this, &WavePaintedItem::sigResetGraph, plot, &WaveMainPlot::clearAllGraph);
    connect(this, &WavePaintedItem::sigTrackClicked, plot, &WaveMainPlot::onTrackClicked);
    connect(this, &WavePaintedItem::sigChColor, plot, &WaveMainPlot::onColorChange);
    connect(this, &WavePaintedItem::sigYScaleName, plot, &WaveMainPlot::onYScaleName);
    connect(this, &WavePaintedItem::sigCHLabelSwitch, plot, &WaveMainPlot::onCHLabelSwitch);
    connect(this, &WavePaintedItem::sigCurXVal, plot, &WaveMainPlot::onCurrentXVal);
    connect(this, &WavePaintedItem::sigCursorSwitch, plot, &WaveMainPlot::onCursorSwitch);
    connect(this, &WavePaintedItem::sigCursorType, plot, &WaveMainPlot::onCursorType);
    connect(this, &WavePaintedItem::sigCursorAMove, plot, &WaveMainPlot::onCursorAMove);
    connect(this, &WavePaintedItem::sigCursorBMove, plot, &WaveMainPlot::onCursorBMove);
    connect(this, &WavePaintedItem::sigCursorLinkage, plot, &WaveMainPlot::onCursorLinkage);
    connect(this, &WavePaintedItem::sigUpdateCursorVal, plot, &WaveMainPlot::onUpdataCursorVal);
    connect(this, &WavePaintedItem::sigSetWaveBgColor, plot, &WaveMainPlot::onSetBgColor);
    connect(this, &WavePaintedItem::sigTrigSwitch, plot, &WaveMainPlot::onTrigSwitch);
    connect(this, &WavePaintedItem::sigTrigPoint, plot, &WaveMainPlot::onTrigPoint);
    connect(this, &WavePaintedItem::sigTrigTime, plot, &WaveMainPlot::onTrigTime);
    connect(this, &WavePaintedItem::sigChModel, plot, &WaveMainPlot::onChModel);
    connect(this, &WavePaintedItem::sigMonitorModel, plot, &WaveMainPlot::onMonitorModel);
    connect(this, &WavePaintedItem::sigMoveWave, plot, &WaveMainPlot::onMoveWave);

    // Connected signal to signal, so listeners need to know the item alone. sigBrowseState has a
    // second source: setCurScrollPos() emits it too.
    connect(plot, &WaveMainPlot::sigCurrSelectChOfWave, this,
        &WavePaintedItem::sigCurrSelectChOfWave);
    connect(plot, &WaveMainPlot::sigBrowseState, this, &WavePaintedItem::sigBrowseState);
    connect(plot, &WaveMainPlot::sigGetAppointRangeData, this,
        &WavePaintedItem::sigGetAppointRangeData);
    connect(plot, &WaveMainPlot::sigChZeroPos, this, &WavePaintedItem::sigChZeroPos);
    connect(plot, &WaveMainPlot::sigVerticalCursorXVal, this,
        &WavePaintedItem::sigVerticalCursorXVal);
    connect(plot, &WaveMainPlot::sigCurSelectCursor, this, &WavePaintedItem::sigCurSelectCursor);
}

void WavePaintedItem::setXAxisLabelType(int type)
{
    if (!mWaveMainPlot) {
        qInfo() << "setXAxisLabelType" << "mWaveMainPlot is null";
        return;
    }
    mWaveMainPlot->setXAxisLabelType(type);
}

void WavePaintedItem::setRecordInterval(double seconds)
{
    if (!mWaveMainPlot) {
        qInfo() << "setRecordInterval" << "mWaveMainPlot is null";
        return;
    }
    mWaveMainPlot->setRecordInterval(seconds);
}

void WavePaintedItem::onTimeDivChange(double timeDiv)
{
    if (mWaveMainPlot)
        mWaveMainPlot->xAxisRangeChanged(timeDiv);
}

// ---- sizing and painting -----------------------------------------------

void WavePaintedItem::updateChartViewSize()
{
    if (!mWaveMainPlot) {
        qInfo() << "updateChartViewSize" << "mWaveMainPlot is null";
        return;
    }
    const QRect rect(0, 0, int(width()), int(height()));
    mWaveMainPlot->setGeometry(rect);
    // Qt puts off the resize event of a hidden widget, so the plot's viewport is set here instead
    // of being left to that event.
    mWaveMainPlot->setViewport(rect);
    mPlotRc = rect;
    // Comes last, because it repaints the rectangle stored just above.
    updateTriger();
}

void WavePaintedItem::onChartViewReplot()
{
    // A running timer is not restarted, so replots at 0, 5 and 12 ms share one repaint at about 16
    // ms, and a steady stream of replots cannot keep pushing the repaint back.
    if (!mUpdateTmr.isActive())
        mUpdateTmr.start(kRepaintDelayMs);
}

void WavePaintedItem::updateTriger()
{
    ++mRepaintCount;
    update(mPlotRc);
}

void WavePaintedItem::paint(QPainter *painter)
{
    if (!mWaveMainPlot)
        return;
    // The empty region stands for the whole widget.
    mWaveMainPlot->render(painter, QPoint(0, 0), QRegion(),
        QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

// ---- input -------------------------------------------------------------

void WavePaintedItem::routeMouseEvents(QMouseEvent *event)
{
    // The item keeps the event, so the move and release of a press still
    // come here.
    event->accept();
    if (!mWaveMainPlot) {
        qInfo() << "routeMouseEvents" << "mWaveMainPlot is null";
        return;
    }
    // The plot sits at (0, 0) with the item's size: item coordinates are
    // its widget coordinates.
    auto *copy = new QMouseEvent(event->type(), event->localPos(), event->windowPos(),
        event->screenPos(), event->button(), event->buttons(), event->modifiers());
    // The event loop takes ownership of a posted event and deletes it after delivery. It therefore
    // needs a heap copy, as the original is gone once the handler has returned.
    QCoreApplication::postEvent(mWaveMainPlot.get(), copy);
}

void WavePaintedItem::routeWheelEvents(QWheelEvent *event)
{
    event->accept();
    if (!mWaveMainPlot) {
        qInfo() << "routeWheelEvents" << "mWaveMainPlot is null";
        return;
    }
    // The plot gets whole pixels, so 10.6 becomes 11; the global position is passed on unrounded.
    const QPointF pos(std::round(event->posF().x()), std::round(event->posF().y()));
    auto *copy = new QWheelEvent(pos, event->globalPosF(), event->pixelDelta(),
        event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
        event->inverted());
    QCoreApplication::postEvent(mWaveMainPlot.get(), copy);
}

void WavePaintedItem::mousePressEvent(QMouseEvent *event)
{
    routeMouseEvents(event);
}

void WavePaintedItem::mouseMoveEvent(QMouseEvent *event)
{
    routeMouseEvents(event);
}

void WavePaintedItem::mouseReleaseEvent(QMouseEvent *event)
{
    routeMouseEvents(event);
}

void WavePaintedItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Listeners hear of the double click before the plot does, because the plot's copy is only
    // posted and waits for the event loop.
    emit sigDoubleClick();
    routeMouseEvents(event);
}

void WavePaintedItem::wheelEvent(QWheelEvent *event)
{
    routeWheelEvents(event);
}

// ---- the scroll bar ----------------------------------------------------

void WavePaintedItem::onTestState(bool state)
{
    // Only a start resets the bar to a single full-size page with no current page; at a stop the
    // bar keeps its pages.
    if (!state)
        return;
    mPageCount = 1;
    mCurrentPage = 0;
    setScrollSize(1);
    setScrollPos(0);
}

void WavePaintedItem::onScrollBarRange(int pages)
{
    // No screen yet counts as one: the bar never divides by 0 pages.
    mPageCount = pages > 0 ? pages : 1;
    // Four pages give a handle of 0.25. The size is set before the position, because
    // setScrollPos() reads it.
    setScrollSize(1.0 / mPageCount);
    if (mCurrentPage > mPageCount)
        mCurrentPage = mPageCount;
    // With page 3 of 4 the handle starts at (3 - 1) / 4 = 0.5. In a live run that is not being
    // browsed the position is left alone here and follows the pages reported to onScrollBarVal().
    if (!mWaveMainPlot->isRunning() || mWaveMainPlot->isBrowsing())
        setScrollPos(std::max(mCurrentPage - 1, 0) / double(mPageCount));
}

// Moves the bar to the page the plot reports and does not call the plot back, so the two cannot
// drive each other in a loop.
void WavePaintedItem::onScrollBarVal(int page)
{
    if (page == mCurrentPage)
        return;
    mCurrentPage = page;
    setScrollPos(std::max(page - 1, 0) / double(mPageCount));
}

void WavePaintedItem::setScrollSize(double size)
{
    if (nearlyEqual(size, mScrollSize))
        return;
    mScrollSize = size;
    emit scrollSizeChanged();
}

// A position of 1 arises when a page is reported before the larger page count: page 5 with 4 pages
// gives 4 / 4 = 1, which becomes 1 - 0.25 = 0.75. The signal is emitted even for an unchanged
// position, unlike in setScrollSize().
void WavePaintedItem::setScrollPos(double pos)
{
    // The bar's handle cannot start at 1: that is the last screen.
    mScrollPos = pos == 1 ? 1 - mScrollSize : pos;
    emit scrollPosChanged();
}

// Takes a position from the bar and turns it into a page for the plot. With 4 pages, 0.5 gives 2
// screens and so page 3, while 0.55 gives 2.2, is rounded up to 3 and means page 4.
void WavePaintedItem::setCurScrollPos(double pos)
{
    if (nearlyEqual(pos, mCurScrollPos))
        return;
    mCurScrollPos = pos;
    emit sigCurScrollPos();
    if (!mWaveMainPlot) {
        qInfo() << "setCurScrollPos" << "mWaveMainPlot is null";
        return;
    }
    // The bar's positions are (page - 1) / pages as doubles; their product
    // with the page count lands a hair beside the whole number.
    double screens = mPageCount * pos;
    // Without this step 2.0000000001 would be rounded up to 3 and select page 4 instead of page 3.
    if (std::fabs(screens - std::round(screens)) < 1e-9)
        screens = std::round(screens);
    const int page = int(std::ceil(screens)) + 1;
    // Stops echoes: page 3 of 4, set by onScrollBarVal(), puts the bar at 0.5, and a bar reporting
    // 0.5 back leads to page 3 again.
    if (page == mCurrentPage)
        return;
    if (mWaveMainPlot->isRunning()) {
        const bool browsing = page < mPageCount;
        // Set before the signal goes out, so its listeners find the plot already in the new state.
        // With 4 pages in a run, page 2 starts browsing and page 4 ends it.
        mWaveMainPlot->setBrowsing(browsing);
        emit sigBrowseState(browsing);
        if (!browsing)
            return; // the last screen: the live view goes on
    }
    mCurrentPage = page;
    mWaveMainPlot->onScrollBarValueChange(page);
}
