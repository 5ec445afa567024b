#pragma once

#include <QColor>
#include <qcustomplot.h>

// The single axis rectangle of the waveform plot: a fixed grid of 10 × 10
// divisions on the bottom and left axes, whatever the data are, and a
// hidden second top axis that every trace uses as its key axis (the time
// axis the user drags). Each trace adds a hidden value axis of its own.
class WaveAxisRect : public QCPAxisRect
{
public:
    explicit WaveAxisRect(QCustomPlot *parentPlot, bool setupDefaultAxes = true);

    void setRectGridStyle();
    // A styled value axis of `type` for one trace (the plot hides it).
    QCPAxis *addCustomYAxis(QCPAxis::AxisType type);

    QCPAxis *keyAxis() const { return mTopAxis2; }
    QColor color() const { return mColor; }

private:
    QPen axisPen() const;
    QPen gridPen() const;

    QCPAxis *mBottomAxis = nullptr;
    QCPAxis *mLeftAxis = nullptr;
    QCPAxis *mTopAxis = nullptr;
    QCPAxis *mRightAxis = nullptr;
    QCPAxis *mTopAxis2 = nullptr;
    QColor mColor { 0x80, 0x80, 0x80 };
};
