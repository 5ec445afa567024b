// How late a unit's frames come: its link's own delay and spread, what a
// busy reader adds to every unit's, and its clock's drift (see
// DataProducer).

#include "data/DataProducer.h"

#include "ModelBase.h"

#include <QDebug>
#include <QVarLengthArray>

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
    const qint64 intervalUs = mIntervalUs.load();
    // The least lateness of a while is the unit's own pace: a busy reader or
    // link only ever adds to it.
    const qint64 windowMs = driftWindowMs(plan.frameMs);
    QVector<QPair<qint64, qint64>> &seen = plan.lateness;
    seen.append(qMakePair(arrivedMs, latenessUs));
    int old = 0;
    while (old < seen.size() - 1 && seen.at(old).first < arrivedMs - windowMs)
        ++old;
    seen.remove(0, old);
    if (plan.referenceFromMs < 0 || arrivedMs < plan.referenceFromMs) {
        // Where the unit was placed: the least lateness of its first second
        // (short, so that a drifting clock has not gone far yet; a slow
        // unit's first frame alone, which later frames that come less late
        // bring down as far as its link's jitter, see below).
        if (plan.referenceFromMs < 0) {
            plan.referenceFromMs = arrivedMs + kDriftReferenceMs;
            plan.referenceUs = latenessUs;
        }
        ++plan.referenceFrames;
        plan.referenceUs = qMin(plan.referenceUs, latenessUs);
        plan.baselineUs = plan.referenceUs;
        return;
    }
    // A drifting clock moves the least lateness on while the window lasts:
    // the least of each half of the window, and when each came, tell how
    // fast; every lateness seen, moved on by that pace to now, gives where
    // the unit stands now, without the window's lag.
    const qint64 halfMs = (seen.first().first + arrivedMs) / 2;
    QPair<qint64, qint64> older(0, std::numeric_limits<qint64>::max());
    QPair<qint64, qint64> newer(0, std::numeric_limits<qint64>::max());
    int olderCount = 0;
    int newerCount = 0;
    for (const QPair<qint64, qint64> &e : qAsConst(seen)) {
        const bool isOlder = e.first < halfMs;
        QPair<qint64, qint64> &half = isOlder ? older : newer;
        ++(isOlder ? olderCount : newerCount);
        if (e.second < half.second)
            half = e;
    }
    // The least of a half still wanders within the link's spread, the more
    // the fewer frames the half had (a slow unit's few, or the first
    // seconds'): only a difference beyond that is a drift. Over n frames the
    // least stays within about 10/n of the spread but for once in some ten
    // thousand. The spread here is how far one frame's lateness differs
    // from the one before (its jitter), which a drifting clock moves
    // little, where it moves the lateness of the whole window (and so the
    // spread seen over it, while the drift is not known yet).
    qint64 jitterUs = 0;
    {
        // Less what the window's own pace moves each step (the median step
        // per ms, as far as a clock drifts): a slow unit's steps are long,
        // and a drift moves them all alike.
        QVarLengthArray<double, 128> paces;
        for (int i = 1; i < seen.size(); ++i) {
            const qint64 dt = seen.at(i).first - seen.at(i - 1).first;
            if (dt > 0)
                paces.append(double(seen.at(i).second - seen.at(i - 1).second) / double(dt));
        }
        double pace = 0;
        if (!paces.isEmpty()) {
            auto middle = paces.begin() + paces.size() / 2;
            std::nth_element(paces.begin(), middle, paces.end());
            // No unit's clock is that far off: a steeper pace is its link's
            // (a busy link's delays rise in small steps and fall at once).
            pace = qBound(-kMostDriftUsPerMs, *middle, kMostDriftUsPerMs);
        }
        for (int i = 1; i < seen.size(); ++i) {
            const qint64 dt = seen.at(i).first - seen.at(i - 1).first;
            const qint64 step = seen.at(i).second - seen.at(i - 1).second;
            jitterUs = qMax(jitterUs, qAbs(step - qint64(pace * double(dt))));
        }
    }
    const int fewest = qMin(olderCount, newerCount);
    const qint64 noiseUs = qMax(qMax<qint64>(2000, qMin(plan.spreadUs, jitterUs) / 4),
        10 * jitterUs / (fewest + 1));
    // Two frames alone tell no drift from its link's spread (their one step
    // has no jitter to tell it by): from the third on.
    double usPerMs = 0;
    if (older.second != std::numeric_limits<qint64>::max()
        && newer.second != std::numeric_limits<qint64>::max()
        && newer.first - older.first >= kDriftReferenceMs && seen.size() >= 3
        && qAbs(newer.second - older.second) > noiseUs) {
        usPerMs = double(newer.second - older.second) / double(newer.first - older.first);
        // No clock is that far off: a steeper rate is its link's, or values
        // it sends beyond its pace.
        usPerMs = qBound(-kMostDriftUsPerMs, usPerMs, kMostDriftUsPerMs);
    }
    plan.usPerMs = usPerMs;
    // The window holds this frame too.
    const qint64 baselineUs = projectedLatenessUs(plan, arrivedMs).first;
    plan.baselineUs = baselineUs;
    // While no drift shows, the frames after the first moments tell the
    // link's least delay better than those few did: the reference comes
    // down to the baseline, but no further than the least of those few
    // could lie above the link's (a fast clock brings the lateness down too,
    // and that is a drift), by its jitter as above and never beyond it; once
    // a drift was taken up, where it stands is that drift's.
    if (usPerMs == 0 && baselineUs < plan.referenceUs && mDriftGaps[u].load() == 0
        && mDriftDrops[u].load() == 0) {
        const qint64 allowedUs = qMin(jitterUs, 10 * jitterUs / (plan.referenceFrames + 1))
            - plan.referenceLoweredUs;
        const qint64 lowerUs = qMin(plan.referenceUs - baselineUs, allowedUs);
        if (lowerUs > 0) {
            plan.referenceUs -= lowerUs;
            plan.referenceLoweredUs += lowerUs;
        }
    }
    const qint64 driftUs = baselineUs - plan.referenceUs;
    qint64 moveUs = 0;
    // Taken up while under one sample: half a sample either way, so that
    // with the baseline's own lag every value stays within a sample.
    // With no drift over the window, the least lateness of a link with a
    // wide spread still wanders (the few frames the unit was placed by had
    // not met its least delay yet): only beyond half that spread more is it
    // taken up.
    const qint64 marginUs = usPerMs == 0 ? plan.spreadUs / 2 : 0;
    // A slow unit's frames come far apart: a drift may have moved it by
    // more than a sample since the last one, and all of it is taken up.
    const qint64 beyondUs = qAbs(driftUs) - marginUs;
    const qint64 samples = beyondUs > intervalUs / 2 ? (beyondUs + intervalUs / 2) / intervalUs : 0;
    if (samples > 0 && driftUs > 0) {
        // Its clock runs slow: samples of it have no value.
        placeAt(u, mPosition[u].load() + quint64(samples));
        mDriftGaps[u].fetch_add(quint64(samples));
        moveUs = -samples * intervalUs;
    } else if (samples > 0) {
        // Its clock runs fast: values of it go. Copies of its last block
        // still queued go first: they stand for samples after the moment
        // this frame shows its next block was measured, and this frame's
        // values then begin where they were measured. The rest go from here.
        const quint64 tail = dropQueuedCopies(plan, quint64(samples));
        plan.dropNext = int(quint64(samples) - tail);
        mDriftDrops[u].fetch_add(quint64(samples));
        moveUs = samples * intervalUs;
    } else {
        return;
    }
    for (QPair<qint64, qint64> &s : seen)
        s.second += moveUs;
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
    qint64 leastUs = std::numeric_limits<qint64>::max();
    qint64 mostUs = std::numeric_limits<qint64>::min();
    for (const QPair<qint64, qint64> &seen : qAsConst(plan.lateness)) {
        const qint64 at = seen.second + qint64(plan.usPerMs * double(arrivedMs - seen.first));
        leastUs = qMin(leastUs, at);
        mostUs = qMax(mostUs, at);
    }
    return qMakePair(leastUs, mostUs);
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
