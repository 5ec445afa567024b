#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <qcustomplot.h>

#include "wave/WCPItemLine.h"

// The trace of one channel on the common key axis and a hidden value axis
// of its own, with the channel label (a tag with the channel name) at the
// right edge of the axis rectangle at the height of the newest point.
class WaveGraph : public QCPGraph
{
    Q_OBJECT
public:
    WaveGraph(QCPAxis *keyAxis, QCPAxis *valueAxis, QString chName);
    ~WaveGraph() override;

    QString chName() const { return mChName; }
    void setChannelColor(const QColor &color);
    // Sets the value range without reporting it back; an unchanged range is
    // left alone.
    void setYAxisRange(double upper, double lower);
    void dataRangeUpdata(QList<double> keys, QList<double> values, int count);
    void clearGraphData();
    void setCHLabelLayer(QString layer);
    void setTraceLabel();
    void initConn();

    // Moves the label up (negative) or down by `pixels` from the height of
    // the newest point, so that it does not cover another trace's label.
    void setLabelOffset(double pixels);
    // The height a label takes (its tag's), and where it stands without an
    // offset, in pixels.
    static constexpr double kLabelHeight = 16;
    double labelWantedY() const;

    QCPItemTracer *labelTracer() const { return mTracer; }
    WCPItemLine *labelLine() const { return mLine; }
    QCPItemText *labelText() const { return mText; }

signals:
    void sigYRangeChange(QString chName, double down, double up);

public slots:
    void onYRangeChange(QCPRange newRange);
    void onCHLabelState(bool state);

private:
    void updateLabelHeight(bool rangeChange);

    QString mChName;
    QCPAxisRect *mAxisRect = nullptr;
    QPointer<QCPItemTracer> mTracer;
    QPointer<WCPItemLine> mLine;
    QPointer<QCPItemText> mText;
    bool mReport = true;
};
