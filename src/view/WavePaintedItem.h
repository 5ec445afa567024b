#pragma once

#include <QQuickPaintedItem>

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
};
