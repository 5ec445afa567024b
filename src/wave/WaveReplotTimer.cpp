/*
 * Delays the replot of a plot until a timer expires; requestFor() finds the helper among the
 * plot's direct children.
 */
#include "wave/WaveReplotTimer.h"

#include <qcustomplot.h>

WaveReplotTimer::WaveReplotTimer(QCustomPlot *plot)
    : QObject(plot)
    , mPlot(plot)
{
    mTimer.setSingleShot(true);
    mTimer.setInterval(60);
    connect(&mTimer, &QTimer::timeout, this, &WaveReplotTimer::fire);
}

void WaveReplotTimer::request()
{
    // A running timer is not restarted, so a steady stream of requests cannot keep postponing the
    // replot.
    if (!mTimer.isActive())
        mTimer.start();
}

void WaveReplotTimer::requestFor(QCustomPlot *plot)
{
    if (!plot)
        return;
    if (auto *helper = plot->findChild<WaveReplotTimer *>(QString(), Qt::FindDirectChildrenOnly))
        helper->request();
    else
        plot->replot(QCustomPlot::rpQueuedReplot);
}

void WaveReplotTimer::fire()
{
    mPlot->replot(QCustomPlot::rpRefreshHint);
}
