// How late a unit's frames come: its link's own delay and spread, what a
// busy reader adds to every unit's, and its clock's drift (see
// DataProducer).

#include "data/DataProducer.h"

#include "ModelBase.h"

#include <QDebug>

#include <algorithm>
#include <limits>

qint64 DataProducer::toleranceUs(const UnitPlan &plan) const
{
    // The link's own spread and half a sample or frame (at least 20 ms, a
    // busy reader's): a lost frame of a unit is beyond it.
    const qint64 grainUs = qMin<qint64>(mIntervalUs.load(), 1000 * qint64(plan.frameMs)) / 2;
    return plan.spreadUs + qMax<qint64>(grainUs, 20000);
}

qint64 DataProducer::copiesOffsetUs(const UnitPlan &plan, quint64 lastSpan) const
{
    // Where blocks alternate 2 and 3 copies, a block of 2 stands half a
    // sample later after its moment than the block of 3 before it: both are
    // told as a block of 3, so that the alternation is not taken for its
    // link's spread, and a break moves a block of 3 to the sample nearest
    // its moment (the block of 2 then within a sample after its own).
    return plan.alternates && lastSpan == 2 ? mIntervalUs.load() / 2 : 0;
}

int DataProducer::hangDecisionMs(int frameMs) const
{
    // A delay that comes and goes within the late window is delivery; the
    // run waits that long for a unit, never longer.
    return qMax(frameMs, mLateWindowMs.load());
}

void DataProducer::followDrift(UnitPlan &plan, qint64 arrivedMs, qint64 latenessUs)
{
    const size_t u = size_t(plan.unitId);
    // The link's least delay is what a frame's lateness tells; only a drift
    // sustained over the while moves the unit (see LinkEstimate).
    const qint64 samples = plan.link.frame(arrivedMs * 1000, latenessUs);
    plan.baselineUs = plan.link.leastUs(arrivedMs * 1000);
    if (samples > 0) {
        // Its clock runs slow: samples of it have no value.
        placeAt(u, mPosition[u].load() + quint64(samples));
        mDriftGaps[u].fetch_add(quint64(samples));
    } else if (samples < 0) {
        // Its clock runs fast: values of it go. Copies of its last block
        // still queued go first: they stand for samples after the moment
        // this frame shows its next block was measured, and this frame's
        // values then begin where they were measured. The rest go from here.
        const quint64 fast = quint64(-samples);
        const quint64 tail = dropQueuedCopies(plan, fast);
        plan.dropNext = int(fast - tail);
        mDriftDrops[u].fetch_add(fast);
    } else {
        return;
    }
    if (plan.driftLoggedMs < 0 || arrivedMs - plan.driftLoggedMs >= kDriftLogMs) {
        plan.driftLoggedMs = arrivedMs;
        qInfo().noquote() << QStringLiteral("%1: its clock differs from the run's; %2 samples "
                                            "without a value and %3 values dropped so far")
                                 .arg(ModelBase::unitIdToUnitName(quint16(plan.unitId)))
                                 .arg(mDriftGaps[u].load())
                                 .arg(mDriftDrops[u].load());
    }
}

quint64 DataProducer::dropQueuedCopies(UnitPlan &plan, quint64 most)
{
    const size_t u = size_t(plan.unitId);
    // One copy of the block stays: it is the value measured.
    quint64 tail = plan.lastCopies > 1 ? qMin(most, plan.lastCopies - 1) : 0;
    for (const QQueue<data_type> *queue : qAsConst(plan.queues)) {
        if (queue)
            tail = qMin(tail, quint64(qMax(0, queue->size() - 1)));
    }
    if (tail == 0)
        return 0;
    for (QQueue<data_type> *queue : qAsConst(plan.queues)) {
        if (queue)
            queue->erase(queue->end() - int(tail), queue->end());
    }
    plan.lastCopies -= tail;
    const quint64 serial = mAppended[u] - tail;
    const quint64 index = indexOfSerial(u, serial);
    mAppended[u] = serial;
    placeFrom(u, serial, index);
    return tail;
}

QPair<qint64, qint64> DataProducer::projectedLatenessUs(const UnitPlan &plan, qint64 arrivedMs) const
{
    return qMakePair(plan.link.leastUs(arrivedMs * 1000), plan.link.mostUs(arrivedMs * 1000));
}

qint64 DataProducer::placementDelayUs(const UnitPlan &plan) const
{
    // Its baseline lateness holds what placing it left over (its phase)
    // besides its link's delay: only the delay goes.
    return plan.baselineUs != UnitPlan::kNoBaseline ? qMax<qint64>(0, plan.baselineUs - plan.phaseUs)
                                                    : commonDelayUs(plan.unitId, true);
}

qint64 DataProducer::commonDelayUs(int unitId, bool whole) const
{
    // The least any other delivering unit's last frame came late: what a
    // busy reader or link adds to every frame for now.
    qint64 delay = std::numeric_limits<qint64>::max();
    // The pulse unit's blocks come over their own serial link.
    for (int other = 1; other <= 11; ++other) {
        const size_t v = size_t(other);
        if (other != unitId && !mPlans[v].names.isEmpty() && mHaveData[v].load()
            && mHeldSerial[v].load() == kAllVisible && mLastFrameMs[v].load() != kStarting) {
            delay = qMin(delay, whole ? mLatenessUs[v].load() : mExtraUs[v].load());
        }
    }
    return delay == std::numeric_limits<qint64>::max() ? 0 : qMax<qint64>(0, delay);
}
