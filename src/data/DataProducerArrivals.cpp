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
        mPosition[u].store(0);
        mAnnounce[u].store(0);
        mTooLate[u].store(0);
        mBeforeStart[u].store(0);
        mHeldSerial[u].store(kAllVisible);
        mPendingMs[u].store(0);
        mLatenessUs[u].store(0);
        mExtraUs[u].store(0);
        mDriftGaps[u].store(0);
        mDriftDrops[u].store(0);
        mAppended[u] = 0;
        mPlacements[u] = { Placement { 0, 0 } };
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
    return last + silence - mClock->nowMs();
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
        if (!mPlans[size_t(id)].names.isEmpty() && mAppended[size_t(id)] > 0)
            delivered = qMax(delivered, mPosition[size_t(id)].load());
    }
    return qMin(before, delivered);
}

quint64 DataProducer::sampleAt(qint64 us) const
{
    const qint64 span = us - mAxisUs.load();
    return span <= 0 ? 0 : quint64(span / mIntervalUs.load());
}

quint64 DataProducer::indexOfSerial(size_t u, quint64 serial) const
{
    const QVector<Placement> &placements = mPlacements[u];
    for (int i = placements.size() - 1; i >= 0; --i) {
        const Placement &p = placements.at(i);
        if (p.serial <= serial)
            return p.index + (serial - p.serial);
    }
    return placements.isEmpty() ? serial : placements.first().index;
}

void DataProducer::placeFrom(size_t u, quint64 serial, quint64 index)
{
    QVector<Placement> &placements = mPlacements[u];
    while (placements.size() > 1 && placements.last().serial >= serial)
        placements.removeLast();
    if (!placements.isEmpty() && placements.last().serial == serial)
        placements.last().index = index;
    else
        placements.append(Placement { serial, index });
    mPosition[u].store(index + (mAppended[u] - serial), std::memory_order_relaxed);
}

int DataProducer::placementAt(size_t u, quint64 serial)
{
    QVector<Placement> &placements = mPlacements[u];
    int at = placements.size();
    while (at > 0 && placements.at(at - 1).serial > serial)
        --at;
    if (at > 0 && placements.at(at - 1).serial == serial)
        return at - 1;
    placements.insert(at, Placement { serial, indexOfSerial(u, serial) });
    return at;
}

void DataProducer::shiftFrom(size_t u, quint64 serial, qint64 samples)
{
    QVector<Placement> &placements = mPlacements[u];
    const int at = placementAt(u, serial);
    // Moved back, values go no further than the run's first sample (those
    // whose samples were taken already are too late for them).
    const auto moved = [samples](quint64 i) { return quint64(qMax<qint64>(0, qint64(i) + samples)); };
    for (int i = at; i < placements.size(); ++i)
        placements[i].index = moved(placements.at(i).index);
    mPosition[u].store(moved(mPosition[u].load()), std::memory_order_relaxed);
}

void DataProducer::placeAt(size_t u, quint64 index)
{
    placeFrom(u, mAppended[u], index);
}

quint64 DataProducer::headIndex(int unitId, const QQueue<data_type> *queue) const
{
    const size_t u = size_t(unitId);
    const quint64 queued = queue ? quint64(queue->size()) : 0;
    const quint64 appended = mAppended[u];
    return indexOfSerial(u, appended > queued ? appended - queued : 0);
}

bool DataProducer::heldBack(int unitId, const QQueue<data_type> *queue)
{
    if (unitId < 0 || unitId > 11 || !queue || queue->isEmpty() || mStopped.load())
        return false;
    const size_t u = size_t(unitId);
    const quint64 held = mHeldSerial[u].load();
    if (held == kAllVisible || mAppended[u] - quint64(queue->size()) < held)
        return false;
    // No frame came to tell for a while: frames at its pace that kept the
    // jump until then make it a break, else its count stands.
    const qint64 now = mClock->nowMs();
    if (mPlans[u].pendingFresh && mPlans[u].frameMs + kBurstGapMs > mLateWindowMs.load()
        && now - mLastFrameMs[u].load() >= kBurstGapMs) {
        decideHeld(mPlans[u], false);
        return false;
    }
    // Frames at its pace after the jump kept it, and the late window since
    // has passed: those that came within it decide. The unit's next frame
    // (beyond the window for a slow unit, or a little late by its link's
    // spread) does not hold the record longer than the run waits for it.
    // A further jump met by the last frame alone waits for the next one,
    // which tells whether it stays.
    const UnitPlan &plan = mPlans[u];
    if (plan.pendingPaced && !plan.heldLateness.isEmpty() && plan.furtherJumps.isEmpty()
        && !plan.pendingFresh && plan.pendingBackUs == 0
        && now - mPendingMs[u].load() >= hangDecisionMs(plan.frameMs)) {
        decideHeld(mPlans[u], true);
        return false;
    }
    const qint64 grace = mPlans[u].frameMs + mSilenceMs;
    if (now - mPendingMs[u].load() > hangDecisionMs(mPlans[u].frameMs) + grace
        || now - mLastFrameMs[u].load() > grace) {
        // Frames at its pace kept the jump until it fell silent: a break.
        decideHeld(mPlans[u], true);
        return false;
    }
    return true;
}

bool DataProducer::heldPast(int unitId, quint64 sample) const
{
    if (unitId < 0 || unitId > 11)
        return false;
    const size_t u = size_t(unitId);
    const quint64 held = mHeldSerial[u].load();
    if (held == kAllVisible)
        return false;
    const UnitPlan &plan = mPlans[u];
    const qint64 intervalUs = mIntervalUs.load();
    // Where the unit's count puts the first held value, and how much later
    // than that count (beyond its baseline) its frames came at least.
    const qint64 countedUs = qint64(indexOfSerial(u, held)) * intervalUs;
    const qint64 jumpUs = plan.pendingJumpUs;
    const qint64 sampleUs = qint64(sample) * intervalUs;
    // Kept by the count, a held value for this sample came past the frame
    // period and the late window after its moment: too late, as the run
    // waits no longer for a unit.
    const qint64 waitUs = 1000 * (qint64(plan.frameMs) + mLateWindowMs.load());
    if (countedUs + jumpUs <= sampleUs + waitUs + intervalUs)
        return false;
    // Taken for a break, they move on by the jump, less what every frame
    // takes now, within a sample.
    return countedUs + jumpUs - commonDelayUs(unitId, false) > sampleUs + intervalUs;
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
        // note that it delivers (placeFrame): either they are there, or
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

void DataProducer::placeFrame(UnitPlan &plan, quint64 ahead, quint64 lastSpan, qint64 arrivedMs)
{
    const int unitId = plan.unitId;
    if (unitId < 0 || unitId > 11 || ahead == 0)
        return;
    const size_t u = size_t(unitId);
    const qint64 intervalUs = mIntervalUs.load();
    const qint64 previousMs = plan.lastArrivedMs;
    plan.lastArrivedMs = arrivedMs;
    // The samples nearest to a span of `us` (none for a span of 0 or less);
    // of two as near, the fewer: a unit was placed at the later of two
    // samples as near its moment, and half a sample moves it no further.
    const auto samplesIn = [intervalUs](qint64 us) {
        return us > 0 ? quint64((us + intervalUs / 2 - 1) / intervalUs) : 0;
    };
    // The frame's measured value: the first copy of its last block stands
    // for the moment the block was measured, which is when the frame came.
    const quint64 measuredOffset = ahead - qBound<quint64>(1, lastSpan, ahead);

    const bool first = plan.awaitingFirst;
    plan.awaitingFirst = false;
    if (mFresh[u].exchange(false) || first) {
        // Started anew, or its first frame of the run: its values stand for
        // the moments they were measured at (less its link's delay, or what
        // the frames of the others take to come now). Values it left queued
        // keep their places; the new ones never go before them. A first
        // frame within its link's margin of where its count puts it started
        // with the run.
        const PlacedMoment placed = placedMoment(plan, arrivedMs);
        const qint64 measuredUs = placed.measuredUs;
        const quint64 measured = placed.sample;
        const quint64 from = measured > measuredOffset ? measured - measuredOffset : 0;
        const quint64 position = mPosition[u].load();
        mHaveData[u].store(true);
        plan.link.forget();
        plan.heldLateness.clear();
        plan.pendingBackUs = 0;
        plan.breakSamples = 0;
        const qint64 startMarginUs = qMax<qint64>(toleranceUs(plan), kStartMarginUs);
        // Within the margin both by the sample the frame's value rounds to
        // and by its moment itself, which may lie up to half a sample
        // further from its count; both from where within a sample its own
        // start went out (its phase).
        const qint64 countedUs = qint64(position + measuredOffset) * intervalUs;
        const qint64 startPhaseUs = first ? plan.phaseUs : 0;
        const quint64 counted = sampleAt(measuredUs - startPhaseUs + intervalUs / 2);
        const quint64 fromCount = counted > measuredOffset ? counted - measuredOffset : 0;
        if (first && fromCount <= position + quint64(startMarginUs / intervalUs)
            && measuredUs - mAxisUs.load() - countedUs - startPhaseUs <= startMarginUs) {
            // It started with the run: how late this frame came is its link's
            // delay, the baseline that tells a lost frame or a hang from here.
            followDrift(plan, arrivedMs, frameLatenessUs(plan, ahead, lastSpan, arrivedMs));
            return;
        }
        placeAt(u, qMax(position, from));
        // Placed where its frame came, less its link's delay as known now: a
        // link slow at that moment placed it late, and frames that come less
        // late later move its values back, up to where its count stood.
        plan.breakSamples = qMax(position, from) - position;
        plan.phaseUs = placed.phaseUs + copiesOffsetUs(plan, lastSpan);
        mAnnounce[u].store(2);
        // Held back until its next frame at its pace: one that comes less
        // late shows how late this one was, and a burst behind it (frames it
        // held, the newest last) comes first. A unit whose next frame is
        // beyond the late window is held only while a burst may follow.
        plan.pendingFresh = true;
        plan.pendingPaced = false;
        plan.freshDelayUs = arrivedMs * 1000 - measuredUs;
        plan.freshPulledUs = 0;
        plan.freshBacklog = false;
        mPendingMs[u].store(arrivedMs);
        mHeldSerial[u].store(mAppended[u]);
        return;
    }
    if (!mHaveData[u].load() && !mHaveData[u].exchange(true))
        mAnnounce[u].store(1); // only late: its values go on by its count

    // A unit placed where its frame came cannot have measured its values
    // after the frames that follow came: beyond half a sample they move
    // back (a unit whose count started with the run delivers a backlog as
    // fast as the link reads it).
    if (plan.pendingFresh) {
        const qint64 lastUs
            = mAxisUs.load() + qint64(mPosition[u].load() + measuredOffset) * intervalUs;
        const qint64 earlyUs = lastUs - arrivedMs * 1000;
        if (earlyUs > intervalUs / 2)
            pullBack(plan, quint64((earlyUs + intervalUs / 2) / intervalUs));
    }

    // How late the frame came after the moment its count gives, and how much
    // of that is beyond the unit's baseline (its least lateness of a while,
    // moved on by its drift).
    const qint64 latenessUs = frameLatenessUs(plan, ahead, lastSpan, arrivedMs);
    mLatenessUs[u].store(latenessUs);
    const QPair<qint64, qint64> projected = projectedLatenessUs(plan, arrivedMs);
    const qint64 pastUs = projected.first; // the baseline before this frame
    const qint64 topUs = qMax(latenessUs, projected.second);
    const qint64 baselineUs = qMin(latenessUs, pastUs);
    const qint64 jumpUs = latenessUs - baselineUs;
    mExtraUs[u].store(jumpUs);
    const quint64 held = mHeldSerial[u].load();
    const bool pause = arrivedMs - previousMs >= plan.frameMs / 2;
    const qint64 tolerance = toleranceUs(plan);

    if (held != kAllVisible && plan.pendingBackUs > 0) {
        plan.pendingBackUs = qMax(plan.pendingBackUs, plan.backBaselineUs - latenessUs);
        if (pause)
            moveBack(plan, arrivedMs, latenessUs);
        return;
    }
    if (held != kAllVisible && plan.pendingFresh) {
        // What it held comes first, faster than its pace.
        if (!pause) {
            plan.freshBacklog = true;
            return;
        }
        // The frame after a unit's first one since it was started anew: a
        // frame period later and less late, the first one came late by the
        // difference, and the unit's values move back by it.
        plan.pendingFresh = false;
        const quint64 back = samplesIn(plan.freshDelayUs - latenessUs);
        quint64 moved = 0;
        if (back > 0) {
            const quint64 from = indexOfSerial(u, held);
            moved = qMin(back, from);
            placeFrom(u, held, from - moved);
        }
        mHeldSerial[u].store(kAllVisible);
        // Later than the first by more than its link does: frames were lost
        // (or it stopped counting) between the two. The first stands where
        // it was measured and is the baseline; this one's jump is held back
        // until the frames that follow tell a delay from a break.
        const qint64 expectedUs = plan.freshDelayUs + plan.phaseUs + plan.freshPulledUs;
        if (back == 0 && latenessUs - expectedUs > tolerance) {
            followDrift(plan, arrivedMs, expectedUs);
            holdJump(plan, latenessUs - expectedUs, arrivedMs);
            return;
        }
        // Its baseline from here: this frame, where it stands now.
        followDrift(plan, arrivedMs, latenessUs + qint64(moved) * intervalUs);
        return;
    }
    if (held != kAllVisible) {
        // The frames after one whose lateness jumped: once one comes back
        // within the link's spread, the unit only delivered what it held or
        // its delay fell back, and its count stands; while they keep the
        // jump at its pace for the late window, it lost frames or stopped
        // counting, and goes on from where its frames were measured.
        if (jumpUs <= tolerance) {
            // Less late than before a decided break: what it held moves back
            // with the frames after it.
            if (backFromBreak(plan, pastUs, latenessUs, arrivedMs, pause))
                return;
            // A backlog's frame back within the spread after a decided break
            // tells nothing yet: the newer frames behind it may come less
            // late still, and then all it held moves back with them.
            if (!pause && plan.breakSamples > 0) {
                plan.pendingJumpUs = jumpUs;
                plan.pendingPaced = false;
                plan.furtherJumps.clear();
                plan.jumpsBeforeBacklog.clear();
                mPendingMs[u].store(arrivedMs);
                return;
            }
            plan.heldLateness.clear();
            mHeldSerial[u].store(kAllVisible);
            if (pause)
                followDrift(plan, arrivedMs, latenessUs);
            return;
        }
        if (!pause) {
            // Faster than the unit's pace: a backlog being delivered, at
            // whatever speed the link reads it. Only frames at its pace that
            // keep the jump tell a break: a frame after the one that jumped
            // (the first after a hold is followed by what it held at once).
            if (plan.pendingPaced && previousMs > mPendingMs[u].load()) {
                plan.jumpsBeforeBacklog = { qMakePair(held, plan.pendingJumpUs) };
                plan.jumpsBeforeBacklog += plan.furtherJumps;
            }
            plan.pendingJumpUs = jumpUs;
            plan.pendingPaced = false;
            plan.furtherJumps.clear();
            mPendingMs[u].store(arrivedMs);
            return;
        }
        plan.heldLateness.append({ arrivedMs, latenessUs, mAppended[u], mPosition[u].load() });
        if (!plan.pendingPaced) {
            plan.pendingJumpUs = jumpUs;
            plan.furtherJumps.clear();
            keepSteps(plan, jumpUs, tolerance);
        } else {
            keepJump(plan, jumpUs, tolerance);
        }
        plan.pendingPaced = true;
        if (arrivedMs - mPendingMs[u].load() >= hangDecisionMs(plan.frameMs))
            decideHeld(plan, true);
        return;
    }
    // Less late than its baseline after a break was decided: held back
    // until the first frame at its pace tells how far it moves back.
    if (backFromBreak(plan, pastUs, latenessUs, arrivedMs, pause))
        return;
    // Its lateness jumped beyond what its link does, after a pause: held
    // back until the frames that follow tell a delay from a break.
    if (jumpUs > tolerance && pause) {
        holdJump(plan, jumpUs, arrivedMs);
        return;
    }
    // A frame never comes before its link's least delay, whatever came
    // before it: one right after a slow one tells the baseline as well as
    // one at the unit's pace (on a busy link the least delays often come
    // right after long ones). Only a backlog beyond the link's spread
    // tells nothing of it.
    if (pause)
        plan.spreadUs = topUs - baselineUs;
    if (pause || jumpUs <= tolerance)
        followDrift(plan, arrivedMs, latenessUs);
}

bool DataProducer::backFromBreak(
    UnitPlan &plan, qint64 pastUs, qint64 latenessUs, qint64 arrivedMs, bool pause)
{
    // Less late than its baseline by more than its link does, after a break
    // was decided: its link was slow for longer than a run waits (or the
    // unit held its frames) and that was taken for a break. The delay fell
    // back: the frames it queued come first, each less late, and the first
    // frame at its pace tells by how much all of them move back.
    if (plan.breakSamples == 0 || pastUs == std::numeric_limits<qint64>::max()
        || latenessUs >= pastUs - toleranceUs(plan))
        return false;
    const size_t u = size_t(plan.unitId);
    plan.pendingBackUs = pastUs - latenessUs;
    plan.backBaselineUs = pastUs;
    if (mHeldSerial[u].load() == kAllVisible) {
        mPendingMs[u].store(arrivedMs);
        mHeldSerial[u].store(mAppended[u]);
    }
    if (pause)
        moveBack(plan, arrivedMs, latenessUs);
    return true;
}

qint64 DataProducer::frameLatenessUs(
    const UnitPlan &plan, quint64 ahead, quint64 lastSpan, qint64 arrivedMs) const
{
    // The first copy of the frame's last block stands for the moment the
    // block was measured, told as a block of 3 where they alternate.
    const quint64 measuredOffset = ahead - qBound<quint64>(1, lastSpan, ahead);
    const qint64 countedUs
        = qint64(mPosition[size_t(plan.unitId)].load() + measuredOffset) * mIntervalUs.load();
    return arrivedMs * 1000 - mAxisUs.load() - countedUs + copiesOffsetUs(plan, lastSpan);
}

void DataProducer::spoiltFrame(UnitPlan &plan, quint64 ahead, quint64 lastSpan, qint64 arrivedMs)
{
    // Its values are lost, not the moment it came: a frame back within its
    // link's spread of where its count puts it shows that the frames held
    // back were only late, as a whole frame would. A unit placed anew or
    // moving back after a break is told by its whole frames.
    const size_t u = size_t(plan.unitId);
    if (mHeldSerial[u].load() == kAllVisible || plan.pendingFresh || plan.pendingBackUs > 0
        || plan.awaitingFirst || mFresh[u].load() || !plan.link.known())
        return;
    const qint64 latenessUs = frameLatenessUs(plan, ahead, lastSpan, arrivedMs);
    const qint64 baselineUs = projectedLatenessUs(plan, arrivedMs).first;
    const qint64 tolerance = toleranceUs(plan);
    if (latenessUs - baselineUs > tolerance
        || (plan.breakSamples > 0 && latenessUs < baselineUs - tolerance))
        return;
    plan.heldLateness.clear();
    mHeldSerial[u].store(kAllVisible);
}

void DataProducer::holdJump(UnitPlan &plan, qint64 jumpUs, qint64 arrivedMs)
{
    const size_t u = size_t(plan.unitId);
    plan.pendingJumpUs = jumpUs;
    plan.furtherJumps.clear();
    plan.jumpsBeforeBacklog.clear();
    plan.heldLateness.clear();
    plan.pendingPaced = true;
    mPendingMs[u].store(arrivedMs);
    mHeldSerial[u].store(mAppended[u]);
}

void DataProducer::keepJump(UnitPlan &plan, qint64 jumpUs, qint64 toleranceUs)
{
    // A frame at the unit's pace while its frames are held: beyond the
    // newest jump by more than its link does, the unit lost frames or stopped
    // counting again, and the frames from this one on go on by that; else the
    // least of a jump's frames is its own (a busy link only adds to it), and
    // one back within an earlier jump's reach ends the later one.
    const size_t u = size_t(plan.unitId);
    QVector<QPair<quint64, qint64>> &further = plan.furtherJumps;
    auto newest = [&]() -> qint64 & { return further.isEmpty() ? plan.pendingJumpUs : further.last().second; };
    if (jumpUs > newest() + toleranceUs) {
        further.append(qMakePair(mAppended[u], jumpUs));
        return;
    }
    newest() = qMin(newest(), jumpUs);
    while (!further.isEmpty()) {
        const qint64 before = further.size() > 1 ? further.at(further.size() - 2).second : plan.pendingJumpUs;
        if (further.last().second > before + toleranceUs)
            break;
        further.removeLast();
        newest() = qMin(newest(), jumpUs);
    }
}

void DataProducer::keepSteps(UnitPlan &plan, qint64 jumpUs, qint64 toleranceUs)
{
    // The frames at its pace before a backlog kept steps of lateness, each
    // from the frame that met it; less late by what one of them added, the
    // frames after it show that step was a delay that fell back (the
    // backlog was what it queued), and the later steps stand without it: a
    // link slow for a while, then a frame lost.
    QVector<QPair<quint64, qint64>> steps = plan.jumpsBeforeBacklog;
    plan.jumpsBeforeBacklog.clear();
    if (steps.size() < 2)
        return;
    const qint64 fall = steps.last().second - jumpUs;
    for (int k = 0; k + 1 < steps.size(); ++k) {
        const qint64 step = steps.at(k).second - (k == 0 ? 0 : steps.at(k - 1).second);
        if (qAbs(step - fall) > toleranceUs)
            continue;
        for (int j = k + 1; j < steps.size(); ++j)
            steps[j].second -= step;
        // The held frames begin where they began; a step that was all delay
        // moves none of them.
        if (k == 0)
            steps[0].second = 0;
        else
            steps.remove(k);
        plan.pendingJumpUs = steps.first().second;
        plan.furtherJumps = steps.mid(1);
        keepJump(plan, jumpUs, toleranceUs);
        return;
    }
}

void DataProducer::keptBeforeBacklog(UnitPlan &plan, qint64 jumpUs, qint64 toleranceUs)
{
    // The steps the frames at its pace kept before the backlog stand, less
    // what its last frame, `jumpUs` beyond the baseline, shows was delay: a
    // step it fell back by, or else what the newest step lies above it.
    const QVector<QPair<quint64, qint64>> steps = plan.jumpsBeforeBacklog;
    if (steps.isEmpty())
        return;
    plan.pendingJumpUs = steps.first().second;
    plan.furtherJumps = steps.mid(1);
    keepSteps(plan, jumpUs, toleranceUs);
    keepJump(plan, jumpUs, toleranceUs);
}

void DataProducer::moveBack(UnitPlan &plan, qint64 arrivedMs, qint64 latenessUs)
{
    const size_t u = size_t(plan.unitId);
    const quint64 held = mHeldSerial[u].exchange(kAllVisible);
    const qint64 intervalUs = mIntervalUs.load();
    const qint64 backUs = plan.pendingBackUs;
    plan.pendingBackUs = 0;
    if (held == kAllVisible)
        return;
    const quint64 from = indexOfSerial(u, held);
    const quint64 back = qMin(qMin(from, plan.breakSamples),
        quint64((backUs + intervalUs / 2) / intervalUs));
    plan.breakSamples -= back;
    shiftFrom(u, held, -qint64(back));
    qInfo().noquote() << QStringLiteral("%1 is %2 ms less late than before: its data go on %3 "
                                        "samples earlier, from sample %4")
                             .arg(ModelBase::unitIdToUnitName(quint16(plan.unitId)))
                             .arg(backUs / 1000)
                             .arg(back)
                             .arg(from - back);
    if (arrivedMs >= 0)
        followDrift(plan, arrivedMs, latenessUs + qint64(back) * intervalUs);
}

void DataProducer::decideHeld(UnitPlan &plan, bool byPace)
{
    const size_t u = size_t(plan.unitId);
    if (plan.pendingBackUs > 0) {
        moveBack(plan, -1, 0);
        return;
    }
    // Frames at its pace kept the jump before a backlog that has not
    // brought it back within its link's spread, and none came at its pace
    // since: what the backlog left of the jump is what they kept.
    if (byPace && mHeldSerial[u].load() != kAllVisible && !plan.pendingPaced && !plan.pendingFresh
        && !plan.jumpsBeforeBacklog.isEmpty()) {
        keptBeforeBacklog(plan, plan.pendingJumpUs, toleranceUs(plan));
        plan.pendingPaced = true;
    }
    // Its values stay held until where they go is decided and what it
    // tells the others of its lateness is true again.
    const quint64 held = mHeldSerial[u].load();
    const bool fresh = plan.pendingFresh;
    plan.pendingFresh = false;
    const QVector<QPair<quint64, qint64>> further = plan.furtherJumps;
    plan.furtherJumps.clear();
    // A unit placed anew and decided before its next frame came: its first
    // frame is the baseline, so a later one's jump is told.
    if (held != kAllVisible && fresh)
        followDrift(plan, mPendingMs[u].load(),
            plan.freshDelayUs + plan.phaseUs + plan.freshPulledUs);
    if (held == kAllVisible || fresh || !byPace || !plan.pendingPaced) {
        plan.heldLateness.clear();
        mHeldSerial[u].store(kAllVisible);
        return;
    }
    const qint64 intervalUs = mIntervalUs.load();
    const qint64 commonUs = commonDelayUs(plan.unitId, false);
    // Each jump moves its frames on by how late they came, measured from
    // where the unit's count put them before any was decided.
    QVector<QPair<quint64, qint64>> jumps { qMakePair(held, plan.pendingJumpUs) };
    jumps += further;
    // Lost frames move a unit's frames on by whole frames and keep when they
    // come; a hang or a delay moves them by any time. A jump off that grid
    // followed by one on it (and not whole frames beyond the first) was a
    // delay of the first's frames, after which frames were lost: only the
    // later jump moves its frames.
    const qint64 frameUs = 1000 * qint64(plan.frameMs);
    const qint64 tolerance = toleranceUs(plan);
    const auto wholeFrames = [frameUs, tolerance](qint64 us) {
        const qint64 frames = (us + frameUs / 2) / frameUs;
        return frames >= 1 && qAbs(us - frames * frameUs) <= tolerance;
    };
    for (int i = jumps.size() - 2; i >= 0; --i) {
        const qint64 first = jumps.at(i).second;
        const qint64 next = jumps.at(i + 1).second;
        if (!wholeFrames(first) && wholeFrames(next) && !wholeFrames(next - first))
            jumps.remove(i);
    }
    // The jumps were measured from its baseline moved on by its drift to
    // now. A count that stopped (a hang, off the frames' grid) drifted only
    // while it counted: the jump is its stop, less what the drift moved
    // while it stood; lost frames kept it counting, and their jump stands.
    const double rate = plan.link.usPerMs() / 1000.0;
    qint64 stoppedUs = 0;
    for (QPair<quint64, qint64> &jump : jumps) {
        if (rate != 0 && !wholeFrames(jump.second)) {
            jump.second = qint64(double(jump.second) / (1.0 - rate));
            stoppedUs = jump.second;
        }
    }
    // Frames lost kept its count going: the frames after them came later by
    // whole frames exactly, and beyond that only by what its link adds (a
    // few frames before it fell silent need not have met its least). The
    // least of n frames lies beyond the link's least by more than
    // 1 - 0.001^(1/n) of its spread but for once in a thousand: the more
    // frames kept the jump, the less of the spread lost frames carry, and a
    // hang that ends just after whole frames is not taken for them.
    const int keptBy = qMax(1, int(plan.heldLateness.size()));
    const qint64 carriedUs = qint64(double(plan.spreadUs) * (1.0 - std::pow(0.001, 1.0 / keptBy)));
    for (QPair<quint64, qint64> &jump : jumps) {
        const qint64 frames = jump.second / frameUs;
        if (frames >= 1 && jump.second - frames * frameUs <= carriedUs)
            jump.second = frames * frameUs;
    }
    QVector<quint64> counted;
    for (const QPair<quint64, qint64> &jump : qAsConst(jumps))
        counted << indexOfSerial(u, jump.first);
    // The samples nearest to where they were measured: what placing the unit
    // left over goes with the jump.
    const qint64 phaseUs = plan.phaseUs;
    bool moved = false;
    quint64 shifted = 0;
    for (int i = 0; i < jumps.size(); ++i) {
        const qint64 lateUs = jumps.at(i).second - commonUs;
        const qint64 movedUs = lateUs + phaseUs;
        const quint64 shift = movedUs > 0 ? quint64((movedUs + intervalUs / 2) / intervalUs) : 0;
        if (shift <= shifted)
            continue;
        // Frames lost on the way moved its count already: they keep that.
        shiftFrom(u, jumps.at(i).first, shift - shifted);
        shifted = shift;
        const quint64 from = counted.at(i) + shift;
        plan.phaseUs = movedUs - qint64(shift) * intervalUs;
        moved = true;
        qInfo().noquote() << QStringLiteral("%1 is %2 ms out of step with the run: its data go "
                                            "on %3 samples later, from sample %4")
                                 .arg(ModelBase::unitIdToUnitName(quint16(plan.unitId)))
                                 .arg(lateUs / 1000)
                                 .arg(shift)
                                 .arg(from);
    }
    if (moved) {
        plan.breakSamples += shifted;
        // Its frames from here come as late as before the break, but for what
        // placing them anew left over: the baseline goes on from there, so a
        // frame lost right after is told.
        const qint64 residualUs = plan.phaseUs - phaseUs;
        // Its drift goes on from where its count stopped, and the frames
        // held at its pace tell it where they stand now.
        plan.link.shiftMoments(stoppedUs);
        plan.link.shift(residualUs);
        for (const UnitPlan::HeldLateness &h : qAsConst(plan.heldLateness)) {
            const qint64 movedBy = qint64(indexOfSerial(u, h.serial)) - qint64(h.index);
            plan.link.add(h.arrivedMs * 1000, h.latenessUs - movedBy * intervalUs);
        }
        // Its last frame, where it stands now, is no longer late beyond its
        // link: units deciding their own breaks at this moment (every unit
        // hung together) take no part of this one for what the reader adds.
        const qint64 movedUs = qint64(shifted) * intervalUs;
        mLatenessUs[u].store(mLatenessUs[u].load() - movedUs);
        mExtraUs[u].store(qMax<qint64>(0, mExtraUs[u].load() - movedUs - residualUs));
    }
    plan.heldLateness.clear();
    mHeldSerial[u].store(kAllVisible);
}

void DataProducer::pullBack(UnitPlan &plan, quint64 surplus)
{
    const size_t u = size_t(plan.unitId);
    // A unit cannot have measured more values since it was started than its
    // pace allows: those that would stand before the run's first sample are
    // from before its start (frames it held over a stop, sent after the
    // next start). They go, and are counted.
    const QQueue<data_type> *head = plan.queues.value(0);
    if (head && !head->isEmpty()) {
        const quint64 serial = mAppended[u] - quint64(head->size());
        const quint64 index = indexOfSerial(u, serial);
        // The run's first sample is the copy its first block leads by: the
        // copy of one from before the start goes with it, and so does any
        // value that would stand there after it.
        const quint64 first = plan.beforeStart || index < surplus ? 1 : 0;
        if (index < surplus + first) {
            plan.beforeStart = true;
            const quint64 before = qMin(surplus + first - index, quint64(head->size()));
            for (QQueue<data_type> *queue : qAsConst(plan.queues)) {
                if (queue)
                    queue->erase(queue->begin(), queue->begin() + int(qMin(before, quint64(queue->size()))));
            }
            mBeforeStart[u].fetch_add(before);
            // The first value left stands at the run's first sample.
            mPlacements[u][placementAt(u, serial + before)].index = index + before;
        }
    }
    for (Placement &p : mPlacements[u])
        p.index = p.index > surplus ? p.index - surplus : 0;
    const quint64 position = mPosition[u].load();
    const quint64 moved = qMin(surplus, position);
    mPosition[u].store(position - moved, std::memory_order_relaxed);
    // Its lateness grows by what its count moved back (it stops at the run's
    // first sample): its baseline goes with it.
    const qint64 movedUs = qint64(moved) * mIntervalUs.load();
    plan.link.shift(movedUs);
    plan.freshPulledUs += movedUs;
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
            mAppended[u] += quint64(values.size());
            mPosition[u].fetch_add(quint64(values.size()), std::memory_order_relaxed);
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
