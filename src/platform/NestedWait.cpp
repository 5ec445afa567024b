/*
 * Waits by running a nested event loop that a timer or a wake quits. Waits begun on the
 * application's thread are counted in an atomic that any thread can read.
 */
#include "platform/NestedWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace platform {

namespace {

std::atomic<quint64> gGuiThreadWaits { 0 };

// Counts a wait about to begin, when it is the GUI thread's.
void countWait()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        gGuiThreadWaits.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

quint64 guiThreadWaits()
{
    return gGuiThreadWaits.load(std::memory_order_relaxed);
}

bool NestedWait::until(int ms, const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &mLoop, &QEventLoop::quit);
    bool counted = false;
    // A wake only ends one turn: the condition is asked again, and the timer restarts with what is
    // left. After a wake at 30 of 100 ms, 70 remain.
    while (!done()) {
        const qint64 left = ms - elapsed.elapsed();
        if (left <= 0)
            break;
        if (!counted) {
            countWait();
            counted = true;
        }
        timer.start(int(left));
        mLoop.exec();
    }
    // Asked once more, so a condition met just at the deadline still counts.
    return done();
}

bool NestedWait::once(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &mLoop, &QEventLoop::quit);
    countWait();
    timer.start(ms);
    mLoop.exec();
    // A single-shot timer is inactive once it has fired; still active means something else quit
    // the loop.
    return timer.isActive();
}

void waitEvents(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    NestedWait wait;
    wait.until(ms, [&elapsed, ms] { return elapsed.elapsed() >= ms; });
}

} // namespace platform
