#pragma once

#include <QObject>
#include <QTimer>

class QCustomPlot;

// Coalesces the redraws of one plot: the first request arms a single-shot
// timer (60 ms), requests made before it fires are absorbed, and its expiry
// does one full replot. The plot and its items only ever ask through here,
// so a burst of data updates, cursor moves and label changes costs one
// drawing. (QCustomPlot's own queued replot would come on the next pass of
// the event loop instead, once per burst but far too often during a run.)
class WaveReplotTimer : public QObject
{
    Q_OBJECT
public:
    explicit WaveReplotTimer(QCustomPlot *plot);

    void setInterval(int ms) { mTimer.setInterval(ms); }
    int interval() const { return mTimer.interval(); }
    bool isPending() const { return mTimer.isActive(); }

    void request();
    // Asks the helper of `plot` (a child made by the waveform plot); a plain
    // QCustomPlot gets its own queued replot.
    static void requestFor(QCustomPlot *plot);

private:
    void fire();

    QCustomPlot *mPlot;
    QTimer mTimer;
};
