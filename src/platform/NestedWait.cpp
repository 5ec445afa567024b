#include "platform/NestedWait.h"

#include <QElapsedTimer>
#include <QTimer>

namespace platform {

bool NestedWait::until(int ms, const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &mLoop, &QEventLoop::quit);
    while (!done()) {
        const qint64 left = ms - elapsed.elapsed();
        if (left <= 0)
            break;
        timer.start(int(left));
        mLoop.exec();
    }
    return done();
}

bool NestedWait::once(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &mLoop, &QEventLoop::quit);
    timer.start(ms);
    mLoop.exec();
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
