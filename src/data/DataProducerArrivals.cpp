// The time axis of a run: where a unit's values belong, and units that fall
// silent, come late, come back or leave the run's step (see DataProducer).

#include "data/DataProducer.h"

#include "ModelBase.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>
#include <limits>

// ---- units that fall silent or come back -----------------------------------------

void DataProducer::setSilenceMs(int ms)
{
    mSilenceMs = qMax(1, ms);
    for (UnitPlan &plan : mPlans)
        plan.link.setSilenceMs(mSilenceMs);
}

int DataProducer::silenceMsFor(int frameMs) const
{
    return qMax(mSilenceMs, 2 * qMax(frameMs, mRecordIntervalMs.load()));
}

void DataProducer::resetArrivals()
{
    for (int id = 0; id < kUnitCount; ++id) {
        const size_t u = size_t(id);
        mLastFrameMs[u].store(kStarting);
        mFresh[u].store(false);
        mAnnounce[u].store(0);
        mTooLate[u].store(0);
        mBeforeStart[u].store(0);
        mPlans[u].link.beginRun(0, false);
        mPosition[u].store(0);
        mHeldSerial[u].store(kAllVisible);
        mExtraUs[u].store(0);
        mDriftGaps[u].store(0);
        mDriftDrops[u].store(0);
    }
    mConsumerSample.store(0);
}

void DataProducer::setLateWindowMs(int ms)
{
    mLateWindowMs.store(qMax(1, ms));
    for (UnitPlan &plan : mPlans)
        plan.link.setLateWindowMs(mLateWindowMs.load());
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

qint64 DataProducer::lateLeftMs(int unitId) const
{
    if (unitId < 0 || unitId > 11)
        return 1;
    const qint64 last = mLastFrameMs[size_t(unitId)].load();
    // Its next frame is due a frame period after the last one; a slow unit
    // is not late for being slow.
    const qint64 window = qint64(mPlans[size_t(unitId)].frameMs) + mLateWindowMs.load();
    if (last == kStarting)
        return window;
    return last + window - mClock->nowMs();
}

qint64 DataProducer::missingLeftMs(int unitId, quint64 sample) const
{
    const qint64 frameUs = 1000 * qint64(mPlans[size_t(qBound(0, unitId, 11))].frameMs);
    const qint64 dueUs = mAxisUs.load() + qint64(sample) * mIntervalUs.load() + frameUs;
    const qint64 leftUs = dueUs - mClock->nowUs();
    // Rounded up: a wait of 0 ms would look again at once.
    return leftUs <= 0 ? 0 : (leftUs + 999) / 1000;
}

qint64 DataProducer::momentLeftMs(quint64 sample) const
{
    const qint64 leftUs = mAxisUs.load() + qint64(sample) * mIntervalUs.load() - mClock->nowUs();
    return leftUs <= 0 ? 0 : (leftUs + 999) / 1000;
}

quint64 DataProducer::deliveredEnd() const
{
    // The samples whose moment lies before the stop ...
    const qint64 span = mStopUs.load() - mAxisUs.load();
    const qint64 intervalUs = mIntervalUs.load();
    const quint64 before = span <= 0 ? 0 : quint64((span + intervalUs - 1) / intervalUs);
    // ... as far as a unit delivered values for them.
    quint64 delivered = 0;
    for (int id = 0; id < kUnitCount; ++id) {
        if (!mPlans[size_t(id)].names.isEmpty() && mPlans[size_t(id)].link.appendedCount() > 0)
            delivered = qMax(delivered, mPosition[size_t(id)].load());
    }
    return qMin(before, delivered);
}

quint64 DataProducer::sampleAt(qint64 us) const
{
    const qint64 span = us - mAxisUs.load();
    return span <= 0 ? 0 : quint64(span / mIntervalUs.load());
}

quint64 DataProducer::headIndex(int unitId, const QQueue<data_type> *queue) const
{
    const UnitLink &link = mPlans[size_t(unitId)].link;
    const quint64 queued = queue ? quint64(queue->size()) : 0;
    const quint64 appended = link.appendedCount();
    return link.indexOfSerial(appended > queued ? appended - queued : 0);
}

bool DataProducer::heldBack(int unitId, const QQueue<data_type> *queue)
{
    if (unitId < 0 || unitId > 11 || !queue || queue->isEmpty() || mStopped.load())
        return false;
    const size_t u = size_t(unitId);
    if (mHeldSerial[u].load() == kAllVisible)
        return false;
    UnitPlan &plan = mPlans[u];
    UnitLink::Effects fx;
    const bool held = plan.link.heldBack(linkNow(plan), fx,
        plan.link.appendedCount() - quint64(queue->size()), mClock->nowMs(), mLastFrameMs[u].load());
    applyLink(plan, fx);
    return held;
}

bool DataProducer::heldPast(int unitId, quint64 sample) const
{
    if (unitId < 0 || unitId > 11 || mHeldSerial[size_t(unitId)].load() == kAllVisible)
        return false;
    const UnitPlan &plan = mPlans[size_t(unitId)];
    return plan.link.heldPast(linkNow(plan), sample);
}

void DataProducer::noteTooLate(int unitId, quint64 count)
{
    if (unitId >= 0 && unitId <= 11 && count > 0)
        mTooLate[size_t(unitId)].fetch_add(count);
}

void DataProducer::noteTaken(int unitId, quint64 sample)
{
    if (unitId < 0 || unitId > 11 || mAnnounce[size_t(unitId)].load() == 0)
        return;
    const int what = mAnnounce[size_t(unitId)].exchange(0);
    const quint64 late = mTooLate[size_t(unitId)].exchange(0);
    const QString name = ModelBase::unitIdToUnitName(quint16(unitId));
    const quint64 before = mBeforeStart[size_t(unitId)].exchange(0);
    if (before > 0) {
        qInfo().noquote() << QStringLiteral("%1: %2 of its values were measured before the run "
                                            "started and are not recorded")
                                 .arg(name)
                                 .arg(before);
    }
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
    if (unitId < 0 || unitId > 11)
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
        // note that it delivers (convertFrame): either they are there, or
        // the next ones find it silent.
        QMutexLocker locker(&unitMutex(mPlans[size_t(unitId)].lockIndex));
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

void DataProducer::deliverValues(
    const QString &chName, const QList<data_type> &values, bool wake)
{
    const int unitId = unitOpenChMap(chName).first;
    if (unitId >= kUnitCount || values.isEmpty())
        return;
    const size_t u = size_t(unitId);
    UnitPlan &plan = mPlans[u];
    const int k = plan.names.indexOf(chName);
    if (k < 0 || !plan.queues.at(k))
        return;
    {
        QMutexLocker locker(&unitMutex(plan.lockIndex));
        QQueue<data_type> *queue = plan.queues.at(k);
        for (data_type v : values)
            queue->enqueue(v);
        // The unit's count goes with its first channel.
        if (k == 0) {
            plan.link.appended(quint64(values.size()), false);
            mPosition[u].store(plan.link.position(), std::memory_order_relaxed);
        }
        mHaveData[u].store(true);
    }
    mLastFrameMs[u].store(mClock->nowMs());
    if (wake)
        notifyConsumers();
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
    // Set up again as what it reported itself: its frames are its own.
    mRefused[size_t(unitId)].store(false);
    mFresh[size_t(unitId)].store(true);
    mLastFrameMs[size_t(unitId)].store(kStarting);
    mHub->setTestSwitch(unitId, 1, mRecordInterval);
    mLastFrameMs[size_t(unitId)].store(mClock->nowMs());
    notifyConsumers();
}
