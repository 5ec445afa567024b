// The time axis of a run: where a unit's values belong, and units that fall
// silent, come late, come back or leave the run's step (see DataProducer).

#include "data/DataProducer.h"

#include "ModelBase.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QMutexLocker>

#include <limits>

// ---- units that fall silent or come back -----------------------------------------

void DataProducer::setSilenceMs(int ms)
{
    mSilenceMs = qMax(1, ms);
}

int DataProducer::silenceMsFor(int frameMs) const
{
    return qMax(mSilenceMs, 2 * qMax(frameMs, mRecordIntervalMs.load()));
}

void DataProducer::resetArrivals()
{
    for (int id = 0; id < kUnitCount; ++id) {
        mLastFrameMs[size_t(id)].store(kStarting);
        mFresh[size_t(id)].store(false);
        mPosition[size_t(id)].store(0);
        mAnnounce[size_t(id)].store(0);
        mTooLate[size_t(id)].store(0);
        mVisible[size_t(id)].store(kAllVisible);
        mPendingMs[size_t(id)].store(0);
        mLatenessMs[size_t(id)].store(0);
    }
    mConsumerSample.store(0);
}

void DataProducer::setLateWindowMs(int ms)
{
    mLateWindowMs.store(qMax(1, ms));
}

void DataProducer::setBacklogMs(int ms)
{
    mBacklogMs = qMax(0, ms);
}

void DataProducer::setBacklogBytes(qint64 bytes)
{
    mBacklogBytes = qMax<qint64>(qint64(sizeof(data_type)), bytes);
}

int DataProducer::silenceMs(int unitId) const
{
    return unitId >= 1 && unitId <= 11 ? mSilenceMsOf[size_t(unitId)].load() : 0;
}

qint64 DataProducer::silenceLeftMs(int unitId) const
{
    if (unitId < 1 || unitId > 11)
        return 1;
    const qint64 last = mLastFrameMs[size_t(unitId)].load();
    const int silence = mSilenceMsOf[size_t(unitId)].load();
    if (last == kStarting)
        return silence;
    return last + silence - mClock.elapsed();
}

qint64 DataProducer::lateLeftMs(int unitId) const
{
    if (unitId < 1 || unitId > 11)
        return 1;
    const qint64 last = mLastFrameMs[size_t(unitId)].load();
    const int window = qMax(mLateWindowMs.load(), mSilenceMsOf[size_t(unitId)].load());
    if (last == kStarting)
        return window;
    return last + window - mClock.elapsed();
}

qint64 DataProducer::missingLeftMs(int unitId, quint64 sample) const
{
    const int grace = unitId >= 1 && unitId <= 11 ? mSilenceMsOf[size_t(unitId)].load() : 0;
    const qint64 dueUs = mAxisUs.load() + qint64(sample) * mIntervalUs.load() + qint64(grace) * 1000;
    const qint64 leftUs = dueUs - mClock.nsecsElapsed() / 1000;
    // Rounded up: a wait of 0 ms would look again at once.
    return leftUs <= 0 ? 0 : (leftUs + 999) / 1000;
}

quint64 DataProducer::sampleAt(qint64 ms) const
{
    const qint64 us = ms * 1000 - mAxisUs.load();
    return us <= 0 ? 0 : quint64(us / mIntervalUs.load());
}

quint64 DataProducer::headIndex(int unitId, const QQueue<data_type> *queue) const
{
    const quint64 next = mPosition[size_t(unitId)].load(std::memory_order_relaxed);
    const quint64 queued = queue ? quint64(queue->size()) : 0;
    return next > queued ? next - queued : 0;
}

void DataProducer::noteTooLate(int unitId, quint64 count)
{
    if (unitId >= 1 && unitId <= 11 && count > 0)
        mTooLate[size_t(unitId)].fetch_add(count);
}

void DataProducer::noteTaken(int unitId, quint64 sample)
{
    if (unitId < 1 || unitId > 11 || mAnnounce[size_t(unitId)].load() == 0)
        return;
    const int what = mAnnounce[size_t(unitId)].exchange(0);
    const quint64 late = mTooLate[size_t(unitId)].exchange(0);
    const QString name = ModelBase::unitIdToUnitName(quint16(unitId));
    if (what == 2) {
        qInfo().noquote()
            << QStringLiteral("%1 delivers: its data recorded from sample %2").arg(name).arg(sample);
    } else if (what == 1) {
        qInfo().noquote() << QStringLiteral("%1 delivers again, late: its data go on from sample %2")
                                 .arg(name)
                                 .arg(sample);
    }
    if (late > 0) {
        qInfo().noquote() << QStringLiteral("%1: %2 of its values came too late for their "
                                            "samples and are not recorded")
                                 .arg(name)
                                 .arg(late);
    }
}

bool DataProducer::declareSilent(int unitId, const QQueue<data_type> *queue)
{
    if (unitId < 1 || unitId > 11)
        return false;
    // Once the program ends its readers no longer listen: the units are not
    // silent, and the run's stop ends the sample being waited for.
    if (mReadersQuit.load())
        return false;
    {
        // Frames of it that wait for their conversion are on their way: the
        // unit is slow here, not silent.
        UnitJobs &jobs = mJobs[size_t(unitId)];
        QMutexLocker locker(&jobs.mutex);
        if (jobs.active)
            return false;
    }
    {
        // The unit's values are queued under this lock, together with the
        // note that it delivers (placeFrame): either they are there, or
        // the next ones find it silent.
        QMutexLocker locker(&unitMutex(unitId - 1));
        if (queue && !queue->isEmpty())
            return false;
        if (!mHaveData[size_t(unitId)].exchange(false))
            return true;
    }
    qInfo().noquote() << QStringLiteral("%1 sends nothing: no data recorded from sample %2 "
                                        "until it delivers again")
                             .arg(ModelBase::unitIdToUnitName(quint16(unitId)))
                             .arg(mConsumerSample.load());
    notifyConsumers();
    return true;
}

void DataProducer::placeFrame(UnitPlan &plan, quint64 ahead, qint64 arrivedMs)
{
    const int unitId = plan.unitId;
    if (unitId < 1 || unitId > 11 || ahead == 0)
        return;
    const size_t u = size_t(unitId);
    std::atomic<quint64> &position = mPosition[u];
    const qint64 intervalUs = mIntervalUs.load();
    const qint64 arrivedUs = arrivedMs * 1000;
    const qint64 previousMs = plan.lastArrivedMs;
    plan.lastArrivedMs = arrivedMs;
    // The samples nearest to a span of `ms` (none for a span of 0 or less).
    const auto samplesIn = [intervalUs](qint64 ms) {
        return ms > 0 ? quint64((ms * 1000 + intervalUs / 2) / intervalUs) : 0;
    };

    if (mFresh[u].exchange(false)) {
        // Started anew: its values stand for the moments they were measured
        // at, the frame's last one for the moment the frame arrived (less
        // what the frames of the others take to come now). Values it left
        // queued come right before them.
        const quint64 last = sampleAt(arrivedMs - commonDelayMs(unitId));
        const quint64 first = last + 1 > ahead ? last + 1 - ahead : 0;
        position.store(qMax(position.load(), first));
        mAnnounce[u].store(2);
        mHaveData[u].store(true);
        // Held back until its next frame: one that comes less late shows
        // how late this one was.
        plan.pendingFresh = true;
        mPendingMs[u].store(arrivedMs);
        mVisible[u].store(position.load());
        return;
    }
    if (!mHaveData[u].load() && !mHaveData[u].exchange(true))
        mAnnounce[u].store(1); // only late: its values go on by its count

    // The moment the frame's last value stands for by the unit's count; a
    // frame of a unit in step that came earlier than the run's clock says
    // moves the clock (a unit being placed does not).
    const qint64 lastUs = qint64(position.load() + ahead - 1) * intervalUs;
    const bool pending = mVisible[u].load() != kAllVisible;
    qint64 axis = mAxisUs.load();
    while (!pending && arrivedUs - lastUs < axis
        && !mAxisUs.compare_exchange_weak(axis, arrivedUs - lastUs)) {
    }
    const qint64 latenessMs = (arrivedUs - lastUs - mAxisUs.load()) / 1000;
    mLatenessMs[u].store(latenessMs);
    const int tolerance = qMax(mSilenceMs, 3 * qMax(plan.frameMs, mRecordIntervalMs.load()) / 2);

    if (pending && plan.pendingFresh) {
        // The frame after a unit's first one since it was started anew: a
        // frame period later and less late, the first one came late by the
        // difference, and the unit's values move back by it.
        plan.pendingFresh = false;
        const quint64 back = samplesIn(commonDelayMs(unitId) - latenessMs);
        if (arrivedMs - mPendingMs[u].load() >= plan.frameMs / 2 && back > 0)
            position.fetch_sub(qMin(back, mVisible[u].load()));
        mVisible[u].store(kAllVisible);
        return;
    }
    if (pending) {
        // The frame after one that came late: in a burst right behind it, the
        // unit delivers what it held and its count stands; a frame period
        // later and as late, it stopped counting while it was away and goes
        // on from where its frames were measured.
        if (arrivedMs - mPendingMs[u].load() >= plan.frameMs / 2 && latenessMs > tolerance) {
            const qint64 late = qMin(plan.pendingLateMs, latenessMs) - commonDelayMs(unitId);
            const quint64 shift = samplesIn(late);
            if (shift > 0) {
                position.fetch_add(shift);
                qInfo().noquote()
                    << QStringLiteral("%1 is %2 ms out of step with the run: its data go on %3 "
                                      "samples later, from sample %4")
                           .arg(ModelBase::unitIdToUnitName(quint16(unitId)))
                           .arg(late)
                           .arg(shift)
                           .arg(mVisible[u].load() + shift);
            }
        }
        mVisible[u].store(kAllVisible);
        return;
    }
    // Late beyond its tolerance after a pause: held back until the next
    // frame tells a unit that was only late from one out of step.
    if (latenessMs > tolerance && arrivedMs - previousMs >= plan.frameMs / 2) {
        plan.pendingLateMs = latenessMs;
        mPendingMs[u].store(arrivedMs);
        mVisible[u].store(position.load());
    }
}

qint64 DataProducer::commonDelayMs(int unitId) const
{
    // The least any other delivering unit's last frame came late: what a
    // busy reader or link adds to every frame for now.
    qint64 delay = std::numeric_limits<qint64>::max();
    for (int other = 1; other <= 11; ++other) {
        const size_t v = size_t(other);
        if (other != unitId && !mPlans[v].names.isEmpty() && mHaveData[v].load()
            && mVisible[v].load() == kAllVisible && mLastFrameMs[v].load() != kStarting) {
            delay = qMin(delay, mLatenessMs[v].load());
        }
    }
    return delay == std::numeric_limits<qint64>::max() ? 0 : qMax<qint64>(0, delay);
}

bool DataProducer::heldBack(int unitId, quint64 sample)
{
    if (unitId < 1 || unitId > 11)
        return false;
    const size_t u = size_t(unitId);
    const quint64 visible = mVisible[u].load();
    if (visible == kAllVisible || sample < visible)
        return false;
    // No frame came to tell, even a late one: the unit's count stands.
    if (mClock.elapsed() - mPendingMs[u].load() > 2 * mPlans[u].frameMs + mSilenceMs) {
        mVisible[u].store(kAllVisible);
        return false;
    }
    return true;
}

bool DataProducer::acquiresFrom(int unitId) const
{
    return !mStopped.load() && unitId >= 0 && unitId < kUnitCount
        && !mPlans[size_t(unitId)].names.isEmpty();
}

void DataProducer::restartUnit(int unitId)
{
    if (unitId < 1 || unitId > 11 || !acquiresFrom(unitId) || !mHub)
        return;
    mFresh[size_t(unitId)].store(true);
    mLastFrameMs[size_t(unitId)].store(kStarting);
    mHub->setTestSwitch(unitId, 1, mRecordInterval);
    mLastFrameMs[size_t(unitId)].store(mClock.elapsed());
    notifyConsumers();
}
