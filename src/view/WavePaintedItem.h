#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

class ChannelModel;

// The waveform item of the touch interface (QML type WaveItem 1.0, the
// object "waveObj"). The controls reach the waveform plot through its signals.
class WavePaintedItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit WavePaintedItem(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

signals:
    // The main screen's "TRACK" button.
    void sigTrackClicked();
    // A channel's trace takes a new colour.
    void sigChColor(QString chName, QColor color);
    // A channel's vertical axis shows lower to upper.
    void sigSetYAxisRange(QString chName, double lower, double upper);
    // The user dragged a channel's trace: its zero line now sits at `val`
    // of the axis height (0.5 the middle), rounded to two decimals.
    void sigChZeroPos(QString chName, double val);
    // The channel registry the plot reads its channels from.
    void sigChModel(ChannelModel *chModel);
};
