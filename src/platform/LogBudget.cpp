/*
 * Limits log lines per one-second window and counts the refused ones. The mutex guards the window,
 * counters, limit and clock together, so threads share one allowance.
 */
#include "platform/LogBudget.h"

#include <QMutexLocker>

#include <utility>

LogBudget::LogBudget(int linesPerSecond)
    : mLinesPerSecond(qMax(1, linesPerSecond))
{
    mElapsed.start();
    mClock = [this] { return mElapsed.elapsed(); };
}

bool LogBudget::take(HeldLines *note)
{
    QMutexLocker lock(&mMutex);
    const qint64 now = mClock();
    // The first call, a full second passed or a clock that went back opens a new window. At a
    // limit of 20, 25 calls in one window write 20 and hold 5; the next window's first line
    // reports 5.
    if (mWindowStart < 0 || now - mWindowStart >= 1000 || now < mWindowStart) {
        mWindowStart = now;
        mWritten = 0;
    }
    if (mWritten >= mLinesPerSecond) {
        ++mHeldBack;
        ++mHeldBackTotal;
        return false;
    }
    ++mWritten;
    // Cleared even without a note; only the total keeps the count then.
    const int held = std::exchange(mHeldBack, 0);
    if (note)
        note->count = held;
    return true;
}

QDebug operator<<(QDebug debug, const LogBudget::HeldLines &held)
{
    if (held.count > 0) {
        const QDebugStateSaver saver(debug);
        debug.noquote() << QStringLiteral("(%1 lines held back)").arg(held.count);
    }
    return debug;
}

int LogBudget::heldBack() const
{
    QMutexLocker lock(&mMutex);
    return mHeldBack;
}

qint64 LogBudget::heldBackTotal() const
{
    QMutexLocker lock(&mMutex);
    return mHeldBackTotal;
}

void LogBudget::setLinesPerSecond(int lines)
{
    QMutexLocker lock(&mMutex);
    mLinesPerSecond = qMax(1, lines);
}

void LogBudget::setClock(std::function<qint64()> clock)
{
    // take() calls the clock under this non-recursive mutex, so a clock must not call back into
    // the budget.
    QMutexLocker lock(&mMutex);
    if (clock)
        mClock = std::move(clock);
}
