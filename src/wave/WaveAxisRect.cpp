/*
 * Styles the four default axes as a fixed grid with a closed frame and adds one more top axis, the
 * only one a drag moves. The constructor calls setRectGridStyle(), which may run again: it
 * restyles the axes but creates the extra one just once. addCustomYAxis(), in contrast, creates a
 * new axis on each call.
 */
#include "wave/WaveAxisRect.h"

WaveAxisRect::WaveAxisRect(QCustomPlot *parentPlot, bool setupDefaultAxes)
    : QCPAxisRect(parentPlot, setupDefaultAxes)
{
    // With automatic margins off, tick labels do not make the layout shrink the rectangle.
    setAutoMargins(QCP::msNone);
    setMinimumMargins(QMargins(0, 0, 0, 0));
    setRectGridStyle();
}

QPen WaveAxisRect::axisPen() const
{
    return QPen(mColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPen WaveAxisRect::gridPen() const
{
    return QPen(mColor, 0.5, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

void WaveAxisRect::setRectGridStyle()
{
    mBottomAxis = axis(QCPAxis::atBottom);
    mLeftAxis = axis(QCPAxis::atLeft);
    mTopAxis = axis(QCPAxis::atTop);
    mRightAxis = axis(QCPAxis::atRight);
    // Without the default axes nothing is styled, and keyAxis() stays null.
    if (!mBottomAxis || !mLeftAxis || !mTopAxis || !mRightAxis)
        return;

    for (QCPAxis *grid : { mBottomAxis, mLeftAxis }) {
        grid->grid()->setPen(gridPen());
        // The line at 0 gets the grid's pen so that it does not stand out.
        grid->grid()->setZeroLinePen(gridPen());
        grid->setBasePen(axisPen());
        grid->setTickPen(axisPen());
        grid->setTickLabels(false);
        grid->setSubTicks(false);
        grid->setNumberFormat(QStringLiteral("f"));
        grid->setNumberPrecision(2);
        grid->setRange(0, 10);
        grid->setTickLabelPadding(10);
        grid->setTickLength(0, 0);
        // A span of 10 with 10 ticks wanted gives a step of 1, one grid line per division.
        grid->ticker()->setTickCount(10);
    }
    mLeftAxis->setTickLabelColor(mColor);
    mLeftAxis->setTickLabelFont(QFont(QStringLiteral("Arial"), 12));

    for (QCPAxis *frame : { mTopAxis, mRightAxis }) {
        frame->setVisible(true);
        frame->setBasePen(axisPen());
        frame->setTickPen(axisPen());
        frame->setTickLabels(false);
        frame->setSubTicks(false);
        frame->setTickLength(0, 0);
        frame->ticker()->setTickCount(10);
    }

    // A second axis here would make keyAxis() differ from the one already handed out.
    if (!mTopAxis2) {
        mTopAxis2 = addAxis(QCPAxis::atTop);
        mTopAxis2->setVisible(false);
        mTopAxis2->setNumberFormat(QStringLiteral("f"));
        mTopAxis2->setNumberPrecision(2);
        mTopAxis2->setRange(0, 10);
        mTopAxis2->ticker()->setTickCount(10);
    }
    // No vertical axis is given, so dragging shifts time and leaves the values alone.
    setRangeDragAxes(mTopAxis2, nullptr);
}

QCPAxis *WaveAxisRect::addCustomYAxis(QCPAxis::AxisType type)
{
    QCPAxis *a = addAxis(type);
    a->setBasePen(axisPen());
    a->setTickPen(axisPen());
    a->setTickLabelColor(mColor);
    a->setTickLabels(false);
    a->setSubTicks(false);
    a->setNumberFormat(QStringLiteral("f"));
    a->setNumberPrecision(2);
    a->setRange(0, 10);
    a->setTickLabelPadding(10);
    a->setTickLength(0, 0);
    a->setTickLabels(true);
    a->setTickLabelFont(QFont(QStringLiteral("Arial"), 12));
    a->ticker()->setTickCount(10);
    return a;
}
