#pragma once

#include <QMutex>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

namespace platform {

// The clock a measurement run reads: where a unit's frame came on the run's
// time axis, how long a late unit is waited for, when the display admits
// the next samples. In the program it is the monotonic clock; tests and
// benchmarks drive their own and tell the run's waiters when it moved, so
// every rule of the time axis runs in simulated time.
class RunClock
{
public:
    virtual ~RunClock() = default;
    // Microseconds since some fixed moment; never goes back.
    virtual qint64 nowUs() const = 0;
    qint64 nowMs() const { return nowUs() / 1000; }
    // A driven clock moves only when its owner moves it: a waiter waits for
    // the move (it is woken), not for the time on the wall.
    virtual bool driven() const { return false; }

    // `wake` is called after every move of a driven clock; the returned
    // number takes it back (removeWaker). The monotonic clock never calls.
    int addWaker(std::function<void()> wake);
    void removeWaker(int id);

protected:
    void wakeAll();

private:
    QMutex mWakersMutex;
    std::map<int, std::function<void()>> mWakers;
    int mNextWaker = 1;
};

// The instrument's monotonic clock, shared by every run of the process.
std::shared_ptr<RunClock> monotonicClock();

// A clock that moves only when it is told to.
class DrivenClock : public RunClock
{
public:
    qint64 nowUs() const override;
    bool driven() const override { return true; }
    void advanceUs(qint64 us);
    void advanceMs(qint64 ms) { advanceUs(1000 * ms); }
    // Moves to `us`, never back.
    void setUs(qint64 us);

private:
    mutable QMutex mMutex;
    qint64 mNowUs = 0;
};

} // namespace platform
