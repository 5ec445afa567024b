#pragma once

#include <QPointer>
#include <qcustomplot.h>

class WaveAxisRect;
class WaveReplotTimer;

// The layout of the waveform plot: black background, one WaveAxisRect in the
// only layout cell with fixed margins (the right one leaves room for the
// channel labels) and the four range labels LEFT, RIGHT (ends of the time
// range, under the lower corners) and UP, DOWN (the vertical scale, inside
// the left corners).
class WavePlotBase : public QCustomPlot
{
    Q_OBJECT
public:
    explicit WavePlotBase(QWidget *parent = nullptr);
    ~WavePlotBase() override;

    WaveAxisRect *waveAxisRect() const { return mWaveRect; }

    void setGraphSize(bool labels);
    void createXAxisRangeLabel();
    void createYAxisRangeLabel();
    void setXAxisRangeLabelVal(QString left, QString right);
    void setYAxisRangeLabelVal(QString up, QString down);
    void setYAxisLabelVisible(bool visible);

    QCPItemText *leftLabel() const { return mLeftLabel; }
    QCPItemText *rightLabel() const { return mRightLabel; }
    QCPItemText *upLabel() const { return mUpLabel; }
    QCPItemText *downLabel() const { return mDownLabel; }

    // Every redraw of the plot and its items goes through here (coalesced,
    // see WaveReplotTimer).
    void requestReplot();
    WaveReplotTimer *replotTimer() const { return mReplot; }

private:
    QCPItemText *rangeLabel(const QString &text, double x, double y, Qt::Alignment anchor,
        const QMargins &padding, Qt::Alignment textAlign, int pointSize);

    WaveAxisRect *mWaveRect = nullptr;
    WaveReplotTimer *mReplot = nullptr;
    QPointer<QCPItemText> mLeftLabel;
    QPointer<QCPItemText> mRightLabel;
    QPointer<QCPItemText> mUpLabel;
    QPointer<QCPItemText> mDownLabel;
};
