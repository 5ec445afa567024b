/*
 * Gives the time in microseconds from a steady timer or from a value moved by hand, and calls the
 * registered wakers after each such move. The driven clock changes its value under its own mutex
 * and releases it before wakeAll(), so a waker can read the new time without a deadlock.
 */
#include "platform/RunClock.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <vector>

namespace platform {

int RunClock::addWaker(std::function<void()> wake)
{
    QMutexLocker locker(&mWakersMutex);
    const int id = mNextWaker++;
    mWakers.emplace(id, std::move(wake));
    return id;
}

void RunClock::removeWaker(int id)
{
    QMutexLocker locker(&mWakersMutex);
    mWakers.erase(id);
}

void RunClock::wakeAll()
{
    // Called outside the lock: a waker may take locks of its own.
    std::vector<std::function<void()>> wakers;
    {
        QMutexLocker locker(&mWakersMutex);
        // Copies are taken, so a waker removed after this point can still be called once by this
        // round.
        for (const auto &entry : mWakers)
            wakers.push_back(entry.second);
    }
    for (const auto &wake : wakers)
        wake();
}

namespace {

class MonotonicClock : public RunClock
{
public:
    MonotonicClock() { mTimer.start(); }
    qint64 nowUs() const override { return mTimer.nsecsElapsed() / 1000; }

private:
    QElapsedTimer mTimer;
};

} // namespace

std::shared_ptr<RunClock> monotonicClock()
{
    static const std::shared_ptr<RunClock> clock = std::make_shared<MonotonicClock>();
    return clock;
}

qint64 DrivenClock::nowUs() const
{
    QMutexLocker locker(&mMutex);
    return mNowUs;
}

void DrivenClock::advanceUs(qint64 us)
{
    {
        QMutexLocker locker(&mMutex);
        // A negative step counts as 0 but still wakes the waiters.
        mNowUs += qMax<qint64>(0, us);
    }
    wakeAll();
}

void DrivenClock::setUs(qint64 us)
{
    {
        QMutexLocker locker(&mMutex);
        mNowUs = qMax(mNowUs, us);
    }
    wakeAll();
}

} // namespace platform
