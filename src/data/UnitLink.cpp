#include "data/UnitLink.h"

#include <algorithm>
#include <cmath>

// ---- the run and the count ---------------------------------------------------------

void UnitLink::configure(qint64 intervalUs, int frameMs, bool alternates)
{
    const int lateWindowMs = mLateWindowMs;
    const int silenceMs = mSilenceMs;
    *this = UnitLink();
    mLateWindowMs = lateWindowMs;
    mSilenceMs = silenceMs;
    mIntervalUs = qMax<qint64>(1, intervalUs);
    mAlternates = alternates;
    setFrameMs(frameMs);
}

void UnitLink::setFrameMs(int ms)
{
    mFrameMs = qMax(1, ms);
    mLink.reset(mIntervalUs, 1000 * qint64(mFrameMs));
}

void UnitLink::beginRun(quint64 lead, bool awaiting)
{
    mAppended = 0;
    mPosition = 0;
    mPlacements = { Placement { 0, 0 } };
    mHeld = kAllVisible;
    mPendingMs = 0;
    mPendingFromMs = 0;
    mExtraUs = 0;
    mDriftGaps = 0;
    mDriftDrops = 0;
    if (lead > 0)
        placeAt(lead);
    mStartIndex = lead;
    mStartUs = 0;
    mFreshFirst = false;
    mAwaitingFirst = awaiting;
}

UnitLink::State UnitLink::state() const
{
    if (mAwaitingFirst)
        return State::FirstAwaited;
    if (mHeld == kAllVisible)
        return State::Steady;
    if (mPendingFresh)
        return State::PlacedAnew;
    return mPendingBackUs > 0 ? State::MovingBack : State::JumpWatched;
}

quint64 UnitLink::indexOfSerial(quint64 serial) const
{
    for (auto it = mPlacements.rbegin(); it != mPlacements.rend(); ++it) {
        if (it->serial <= serial)
            return it->index + (serial - it->serial);
    }
    return mPlacements.empty() ? serial : mPlacements.front().index;
}

void UnitLink::placeFrom(quint64 serial, quint64 index)
{
    while (mPlacements.size() > 1 && mPlacements.back().serial >= serial)
        mPlacements.pop_back();
    if (!mPlacements.empty() && mPlacements.back().serial == serial)
        mPlacements.back().index = index;
    else
        mPlacements.push_back(Placement { serial, index });
    mPosition = index + (mAppended - serial);
}

int UnitLink::placementAt(quint64 serial)
{
    int at = int(mPlacements.size());
    while (at > 0 && mPlacements[size_t(at - 1)].serial > serial)
        --at;
    if (at > 0 && mPlacements[size_t(at - 1)].serial == serial)
        return at - 1;
    mPlacements.insert(mPlacements.begin() + at, Placement { serial, indexOfSerial(serial) });
    return at;
}

void UnitLink::shiftFrom(quint64 serial, qint64 samples)
{
    const int at = placementAt(serial);
    // Moved back, values go no further than the run's first sample (those
    // whose samples were taken already are too late for them).
    const auto moved = [samples](quint64 i) { return quint64(qMax<qint64>(0, qint64(i) + samples)); };
    for (size_t i = size_t(at); i < mPlacements.size(); ++i)
        mPlacements[i].index = moved(mPlacements[i].index);
    mPosition = moved(mPosition);
}

void UnitLink::appended(quint64 count, bool copies)
{
    mAppended += count;
    mPosition += count;
    mLastCopies = copies ? count : 1;
}

int UnitLink::takeDrops(int count)
{
    const int from = qMin(mDropNext, count);
    mDropNext -= from;
    return from;
}

void UnitLink::forgetBefore(quint64 oldest)
{
    size_t done = 0;
    while (done + 1 < mPlacements.size() && mPlacements[done + 1].serial <= oldest)
        ++done;
    mPlacements.erase(mPlacements.begin(), mPlacements.begin() + qint64(done));
}

quint64 UnitLink::sampleAt(const Now &now, qint64 us) const
{
    const qint64 span = us - now.axisUs;
    return span <= 0 ? 0 : quint64(span / mIntervalUs);
}

bool UnitLink::startSent(qint64 offsetUs)
{
    if (!mAwaitingFirst || mAppended > 0 || offsetUs <= 0)
        return false;
    // The sample nearest to where its count begins; what is left of it is
    // its phase.
    const quint64 samples = quint64((offsetUs + mIntervalUs / 2) / mIntervalUs);
    mStartUs = offsetUs;
    mPhaseUs = offsetUs - qint64(samples) * mIntervalUs;
    if (samples > 0)
        placeAt(mPosition + samples);
    mStartIndex = mPosition;
    return true;
}

// ---- what its link does ----------------------------------------------------------

qint64 UnitLink::toleranceUs() const
{
    // The link's own spread and half a sample or frame (at least 20 ms, a
    // busy reader's): a lost frame of a unit is beyond it.
    const qint64 grainUs = qMin<qint64>(mIntervalUs, 1000 * qint64(mFrameMs)) / 2;
    return mSpreadUs + qMax<qint64>(grainUs, kGrainUs);
}

qint64 UnitLink::earlyUs(const Now &now, quint64 measuredOffset, qint64 arrivedMs) const
{
    return now.axisUs + qint64(mPosition + measuredOffset) * mIntervalUs + mPhaseUs
        - arrivedMs * 1000;
}

qint64 UnitLink::fastClockUs(quint64 measuredOffset) const
{
    // A busy reader's grain, and what a clock 1 % fast gains by then.
    return kGrainUs + qint64(mPosition + measuredOffset) * mIntervalUs / 100;
}

qint64 UnitLink::copiesOffsetUs(quint64 lastSpan) const
{
    // Where blocks alternate 2 and 3 copies, a block of 2 stands half a
    // sample later after its moment than the block of 3 before it: both are
    // told as a block of 3, so that the alternation is not taken for its
    // link's spread, and a break moves a block of 3 to the sample nearest
    // its moment (the block of 2 then within a sample after its own).
    return mAlternates && lastSpan == 2 ? mIntervalUs / 2 : 0;
}

int UnitLink::hangDecisionMs() const
{
    // A delay that comes and goes within the late window is delivery; the
    // run waits that long for a unit, never longer.
    return qMax(mFrameMs, mLateWindowMs);
}

qint64 UnitLink::watchedFromMs(qint64 arrivedMs, qint64 jumpUs) const
{
    // A delay that comes and goes within the late window is told by the
    // frames of that window after the one that jumped. A jump beyond the
    // window cannot be such a delay: the run stopped waiting for the unit
    // before its frame came, and its next frame (or the backlog behind it)
    // tells the rest.
    if (jumpUs <= 1000 * qint64(hangDecisionMs()))
        return arrivedMs;
    const qint64 tellMs = mFrameMs + toleranceUs() / 1000 + kBurstGapMs;
    return arrivedMs + tellMs - hangDecisionMs();
}

qint64 UnitLink::placementDelayUs(const Now &now) const
{
    // Its estimate holds what placing it left over (its phase) besides its
    // link's delay: only the delay goes. Before it is known, what the machine
    // adds to every unit's frames now: the others' own link delays are
    // theirs, not this one's.
    return mBaselineUs != kNoBaseline ? qMax<qint64>(0, mBaselineUs - mPhaseUs) : now.othersExtraUs;
}

UnitLink::PlacedMoment UnitLink::placedMoment(const Now &now, qint64 arrivedMs) const
{
    const qint64 measuredUs = arrivedMs * 1000 - placementDelayUs(now);
    const quint64 sample = sampleAt(now, measuredUs + mIntervalUs / 2);
    return { measuredUs, sample, measuredUs - now.axisUs - qint64(sample) * mIntervalUs };
}

qint64 UnitLink::frameLatenessUs(
    const Now &now, quint64 ahead, quint64 lastSpan, qint64 arrivedMs) const
{
    // The first copy of the frame's last block stands for the moment the
    // block was measured, told as a block of 3 where they alternate.
    const quint64 measuredOffset = ahead - qBound<quint64>(1, lastSpan, ahead);
    const qint64 countedUs = qint64(mPosition + measuredOffset) * mIntervalUs;
    return arrivedMs * 1000 - now.axisUs - countedUs + copiesOffsetUs(lastSpan);
}

void UnitLink::followDrift(Effects &fx, qint64 arrivedMs, qint64 latenessUs)
{
    // The link's least delay is what a frame's lateness tells; only a drift
    // sustained over the while moves the unit (see LinkEstimate).
    const qint64 samples = mLink.frame(arrivedMs * 1000, latenessUs);
    mBaselineUs = mLink.leastUs(arrivedMs * 1000);
    if (samples > 0) {
        // Its clock runs slow: samples of it have no value.
        placeAt(mPosition + quint64(samples));
        mDriftGaps += quint64(samples);
    } else if (samples < 0) {
        // Its clock runs fast: values of it go. Copies of its last block
        // still queued go first: they stand for samples after the moment
        // this frame shows its next block was measured, and this frame's
        // values then begin where they were measured. The rest go from here.
        const quint64 fast = quint64(-samples);
        const quint64 tail = dropQueuedCopies(fx, fast);
        mDropNext = int(fast - tail);
        mDriftDrops += fast;
    } else {
        return;
    }
    if (mDriftLoggedMs < 0 || arrivedMs - mDriftLoggedMs >= kDriftLogMs) {
        mDriftLoggedMs = arrivedMs;
        fx.notes.push_back(Note { Note::Drift, 0, mDriftGaps, mDriftDrops });
    }
}

quint64 UnitLink::dropQueuedCopies(Effects &fx, quint64 most)
{
    // One copy of the block stays: it is the value measured.
    quint64 tail = mLastCopies > 1 ? qMin(most, mLastCopies - 1) : 0;
    tail = qMin(tail, mQueued > 0 ? mQueued - 1 : 0);
    if (tail == 0)
        return 0;
    fx.dropTail += tail;
    mQueued -= tail;
    mLastCopies -= tail;
    const quint64 serial = mAppended - tail;
    const quint64 index = indexOfSerial(serial);
    mAppended = serial;
    placeFrom(serial, index);
    return tail;
}

// ---- frames ----------------------------------------------------------------------

void UnitLink::frame(
    const Now &now, Effects &fx, quint64 ahead, quint64 lastSpan, qint64 arrivedMs, bool fresh)
{
    if (ahead == 0)
        return;
    mQueued = now.queued;
    const qint64 intervalUs = mIntervalUs;
    const qint64 previousMs = mLastArrivedMs;
    mLastArrivedMs = arrivedMs;
    // The samples nearest to a span of `us` (none for a span of 0 or less);
    // of two as near, the fewer: a unit was placed at the later of two
    // samples as near its moment, and half a sample moves it no further.
    const auto samplesIn = [intervalUs](qint64 us) {
        return us > 0 ? quint64((us + intervalUs / 2 - 1) / intervalUs) : 0;
    };
    // The frame's measured value: the first copy of its last block stands
    // for the moment the block was measured, which is when the frame came.
    const quint64 measuredOffset = ahead - qBound<quint64>(1, lastSpan, ahead);

    const bool first = mAwaitingFirst;
    mAwaitingFirst = false;
    if (first && !fresh) {
        // A frame cannot come before its values were measured: a first frame
        // that comes before the moment its count gives its last block (less
        // what a fast clock gains meanwhile) holds values measured before
        // its start, frames held over the last stop.
        if (earlyUs(now, measuredOffset, arrivedMs) > fastClockUs(measuredOffset)) {
            mAwaitingFirst = true;
            fx.beforeStart = true;
            return;
        }
    }
    if (fresh || first) {
        // Started anew, or its first frame of the run: its values stand for
        // the moments they were measured at (less its link's delay, or what
        // the frames of the others take to come now). Values it left queued
        // keep their places; the new ones never go before them. A first
        // frame within its link's margin of where its count puts it started
        // with the run.
        const PlacedMoment placed = placedMoment(now, arrivedMs);
        const qint64 measuredUs = placed.measuredUs;
        const quint64 measured = placed.sample;
        const quint64 from = measured > measuredOffset ? measured - measuredOffset : 0;
        const quint64 position = mPosition;
        mLink.forget();
        mHeldLateness.clear();
        mPendingBackUs = 0;
        mBreakSamples = 0;
        // The margin is its link's: where its own start went out is known to
        // the µs, so no rounding to a sample widens it (half a sample of a
        // slow record would take a late start for one with the run).
        const qint64 startMarginUs = qMax<qint64>(mSpreadUs + kGrainUs, kStartMarginUs);
        // Within the margin both by the sample the frame's value rounds to
        // and by its moment itself, which may lie up to half a sample
        // further from its count; both from where within a sample its own
        // start went out (its phase).
        const qint64 countedUs = qint64(position + measuredOffset) * intervalUs;
        const qint64 startPhaseUs = first ? mPhaseUs : 0;
        const quint64 counted = sampleAt(now, measuredUs - startPhaseUs + intervalUs / 2);
        const quint64 fromCount = counted > measuredOffset ? counted - measuredOffset : 0;
        if (first && fromCount <= position + quint64(startMarginUs / intervalUs)
            && measuredUs - now.axisUs - countedUs - startPhaseUs <= startMarginUs) {
            // It started with the run: how late this frame came is its link's
            // delay, the estimate that tells a lost frame or a hang from here.
            followDrift(fx, arrivedMs, frameLatenessUs(now, ahead, lastSpan, arrivedMs));
            return;
        }
        placeAt(qMax(position, from));
        // Placed where its frame came, less its link's delay as known now: a
        // link slow at that moment placed it late, and frames that come less
        // late later move its values back, up to where its count stood.
        mBreakSamples = qMax(position, from) - position;
        mPhaseUs = placed.phaseUs + copiesOffsetUs(lastSpan);
        fx.placedAnew = true;
        // Held back until its next frame at its pace: one that comes less
        // late shows how late this one was, and a burst behind it (frames it
        // held, the newest last) comes first. A unit whose next frame is
        // beyond the late window is held only while a burst may follow.
        mPendingFresh = true;
        mPendingPaced = false;
        mFreshDelayUs = arrivedMs * 1000 - measuredUs;
        mFreshPulledUs = 0;
        mFreshBacklog = false;
        mFreshFirst = first && mCountsFromStart;
        mPendingMs = arrivedMs;
        mPendingFromMs = arrivedMs;
        mHeld = mAppended;
        return;
    }

    // A unit placed where its frame came cannot have measured its values
    // after the frames that follow came: beyond half a sample they move
    // back (a unit whose count started with the run delivers a backlog as
    // fast as the link reads it).
    if (mPendingFresh) {
        const qint64 lastUs = now.axisUs + qint64(mPosition + measuredOffset) * intervalUs;
        const qint64 earlyUs = lastUs - arrivedMs * 1000;
        if (earlyUs > intervalUs / 2)
            pullBack(fx, quint64((earlyUs + intervalUs / 2) / intervalUs));
    } else if (mCountsFromStart && mHeld == kAllVisible && mBreakSamples == 0 && mQueued > 0) {
        // Nor can a unit that started with the run: a frame that comes
        // before the moment its count gives it (by more than a fast clock
        // gains since the start) comes after values from before the start
        // that its count took for its own. Those still queued go.
        const qint64 early = earlyUs(now, measuredOffset, arrivedMs);
        const quint64 surplus = quint64(qMax<qint64>(0, (early + intervalUs / 2) / intervalUs));
        if (early > intervalUs / 2 + fastClockUs(measuredOffset)
            && indexOfSerial(mAppended - mQueued) < mStartIndex + surplus + 1)
            pullBack(fx, surplus);
    }

    // How late the frame came after the moment its count gives, and how much
    // of that is beyond its estimate (its least lateness of a while, moved on
    // by its drift).
    const qint64 latenessUs = frameLatenessUs(now, ahead, lastSpan, arrivedMs);
    const qint64 pastUs = mLink.leastUs(arrivedMs * 1000); // the estimate before this frame
    const qint64 topUs = qMax(latenessUs, mLink.mostUs(arrivedMs * 1000));
    const qint64 baselineUs = qMin(latenessUs, pastUs);
    const qint64 jumpUs = latenessUs - baselineUs;
    mExtraUs = jumpUs;
    const quint64 held = mHeld;
    const bool pause = arrivedMs - previousMs >= mFrameMs / 2;
    const qint64 tolerance = toleranceUs();

    if (held != kAllVisible && mPendingBackUs > 0) {
        mPendingBackUs = qMax(mPendingBackUs, mBackBaselineUs - latenessUs);
        if (pause)
            moveBack(fx, arrivedMs, latenessUs);
        return;
    }
    if (held != kAllVisible && mPendingFresh) {
        // What it held comes first, faster than its pace.
        if (!pause) {
            mFreshBacklog = true;
            return;
        }
        // The frame after a unit's first one since it was placed anew: a
        // frame period later and less late, the first one came late by the
        // difference, and the unit's values move back by it.
        mPendingFresh = false;
        // Values its backlog put before where its count began are gone.
        const quint64 head = qMax(held, mAppended - qMin(mQueued, mAppended));
        if (mFreshFirst && mFreshBacklog) {
            if (const quint64 toCount = backToCount(now, measuredOffset, arrivedMs, head)) {
                pullBack(fx, toCount);
                mHeld = kAllVisible;
                followDrift(fx, arrivedMs, latenessUs + qint64(toCount) * intervalUs);
                return;
            }
        }
        const quint64 back = samplesIn(mFreshDelayUs - latenessUs);
        quint64 moved = 0;
        if (back > 0) {
            const quint64 from = indexOfSerial(head);
            moved = qMin(back, from > mStartIndex ? from - mStartIndex : 0);
            placeFrom(head, from - moved);
            // Further back than where its count began: what would stand
            // before it was measured before the unit's start (frames held
            // over a stop come first).
            if (back > moved && mQueued > 0 && head == mAppended - mQueued) {
                pullBack(fx, back - moved);
                moved = back;
            }
        }
        mHeld = kAllVisible;
        // Later than the first by more than its link does: frames were lost
        // (or it stopped counting) between the two. The first stands where
        // it was measured and is the estimate; this one's jump is watched.
        const qint64 expectedUs = mFreshDelayUs + mPhaseUs + mFreshPulledUs;
        if (back == 0 && latenessUs - expectedUs > tolerance) {
            followDrift(fx, arrivedMs, expectedUs);
            holdJump(latenessUs - expectedUs, arrivedMs);
            return;
        }
        // Its estimate from here: this frame, where it stands now.
        followDrift(fx, arrivedMs, latenessUs + qint64(moved) * intervalUs);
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
            if (backFromBreak(fx, pastUs, latenessUs, arrivedMs, pause))
                return;
            // A backlog's frame back within the spread after a decided break
            // tells nothing yet: the newer frames behind it may come less
            // late still, and then all it held moves back with them.
            if (!pause && mBreakSamples > 0) {
                mPendingJumpUs = jumpUs;
                mPendingPaced = false;
                mFurtherJumps.clear();
                mJumpsBeforeBacklog.clear();
                mPendingMs = arrivedMs;
                mPendingFromMs = arrivedMs;
                return;
            }
            mHeldLateness.clear();
            mHeld = kAllVisible;
            if (pause)
                followDrift(fx, arrivedMs, latenessUs);
            return;
        }
        if (!pause) {
            // Faster than the unit's pace: a backlog being delivered, at
            // whatever speed the link reads it. Only frames at its pace that
            // keep the jump tell a break: a frame after the one that jumped
            // (the first after a hold is followed by what it held at once).
            if (mPendingPaced && previousMs > mPendingMs) {
                mJumpsBeforeBacklog = { Jump { held, mPendingJumpUs, mPendingMs, mPendingFromMs } };
                mJumpsBeforeBacklog.insert(
                    mJumpsBeforeBacklog.end(), mFurtherJumps.begin(), mFurtherJumps.end());
            }
            mPendingJumpUs = jumpUs;
            mPendingPaced = false;
            mFurtherJumps.clear();
            mPendingMs = arrivedMs;
            mPendingFromMs = arrivedMs;
            return;
        }
        mHeldLateness.push_back({ arrivedMs, latenessUs, mAppended, mPosition });
        if (!mPendingPaced) {
            mPendingJumpUs = jumpUs;
            mFurtherJumps.clear();
            keepSteps(jumpUs, tolerance, arrivedMs);
        } else {
            keepJump(jumpUs, tolerance, arrivedMs);
        }
        mPendingPaced = true;
        if (arrivedMs - mPendingFromMs >= hangDecisionMs())
            decide(now, fx, true, arrivedMs);
        return;
    }
    // Less late than its estimate after a break was decided: held back until
    // the first frame at its pace tells how far it moves back.
    if (backFromBreak(fx, pastUs, latenessUs, arrivedMs, pause))
        return;
    // Its lateness jumped beyond what its link does, after a pause: watched
    // until the frames that follow tell a delay from a break.
    if (jumpUs > tolerance && pause) {
        holdJump(jumpUs, arrivedMs);
        return;
    }
    // A frame never comes before its link's least delay, whatever came
    // before it: one right after a slow one tells the estimate as well as
    // one at the unit's pace (on a busy link the least delays often come
    // right after long ones). Only a backlog beyond the link's spread tells
    // nothing of it.
    if (pause)
        mSpreadUs = topUs - baselineUs;
    if (pause || jumpUs <= tolerance)
        followDrift(fx, arrivedMs, latenessUs);
}

void UnitLink::lost(const Now &now, quint64 ahead, quint64 lastSpan,
    qint64 arrivedMs, bool freshPending)
{
    if (ahead == 0)
        return;
    mQueued = now.queued;
    // Its values are lost, not the moment it came: a frame back within its
    // link's spread of where its count puts it shows that the frames held
    // back were only late, as a whole frame would. A unit placed anew or
    // moving back after a break is told by its whole frames.
    if (mHeld != kAllVisible && !mPendingFresh && mPendingBackUs == 0 && !mAwaitingFirst
        && !freshPending && mLink.known()) {
        const qint64 latenessUs = frameLatenessUs(now, ahead, lastSpan, arrivedMs);
        const qint64 baselineUs = mLink.leastUs(arrivedMs * 1000);
        const qint64 tolerance = toleranceUs();
        if (latenessUs - baselineUs <= tolerance
            && !(mBreakSamples > 0 && latenessUs < baselineUs - tolerance)) {
            mHeldLateness.clear();
            mHeld = kAllVisible;
        }
    }
    // The unit counted on: the samples the frame stood for have no value,
    // and the next frame's go where its count says.
    placeAt(mPosition + ahead);
}

int UnitLink::pulseFirst(
    const Now &now, Effects &fx, qint64 measuredUs, int count, qint64 arrivedMs)
{
    // Its start goes out after the cards': its first block stands where it
    // was measured (its last value at the sample nearest to that moment),
    // and leads by one sample of no count. The lead stands at the run's
    // first sample at the earliest: values of the block before it were
    // counted before the unit was started.
    setFrameMs(count * int(mIntervalUs / 1000));
    mCountsFromStart = false;
    const quint64 measured = sampleAt(now, measuredUs + mIntervalUs / 2);
    mPhaseUs = measuredUs - now.axisUs - qint64(measured) * mIntervalUs;
    const qint64 first = qint64(measured) + 1 - count;
    placeAt(first > 0 ? quint64(first - 1) : 0);
    mLastArrivedMs = arrivedMs;
    mAwaitingFirst = false;
    // How late it came after the moment its last value stands for is its
    // estimate: a block right after it that comes a hang later is told.
    followDrift(fx, arrivedMs, arrivedMs * 1000 - now.axisUs - qint64(measured) * mIntervalUs);
    return first > 0 ? 0 : int(qMin<qint64>(count, 1 - first));
}

// ---- jumps under watch -----------------------------------------------------------

bool UnitLink::backFromBreak(
    Effects &fx, qint64 pastUs, qint64 latenessUs, qint64 arrivedMs, bool pause)
{
    // Less late than its estimate by more than its link does, after a break
    // was decided: its link was slow for longer than a run waits (or the
    // unit held its frames) and that was taken for a break. The delay fell
    // back: the frames it queued come first, each less late, and the first
    // frame at its pace tells by how much all of them move back.
    if (mBreakSamples == 0 || pastUs == LinkEstimate::kNone || latenessUs >= pastUs - toleranceUs())
        return false;
    mPendingBackUs = pastUs - latenessUs;
    mBackBaselineUs = pastUs;
    if (mHeld == kAllVisible) {
        mPendingMs = arrivedMs;
        mPendingFromMs = arrivedMs;
        mHeld = mAppended;
    }
    if (pause)
        moveBack(fx, arrivedMs, latenessUs);
    return true;
}

void UnitLink::holdJump(qint64 jumpUs, qint64 arrivedMs)
{
    mPendingJumpUs = jumpUs;
    mFurtherJumps.clear();
    mJumpsBeforeBacklog.clear();
    mHeldLateness.clear();
    mPendingPaced = true;
    mPendingMs = arrivedMs;
    mPendingFromMs = watchedFromMs(arrivedMs, jumpUs);
    mHeld = mAppended;
}

void UnitLink::keepJump(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs)
{
    // A frame at the unit's pace while its frames are held: beyond the
    // newest jump by more than its link does, the unit lost frames or stopped
    // counting again, and the frames from this one on go on by that; else the
    // least of a jump's frames is its own (a busy link only adds to it), and
    // one back within an earlier jump's reach ends the later one.
    std::vector<Jump> &further = mFurtherJumps;
    auto newest = [&]() -> qint64 & { return further.empty() ? mPendingJumpUs : further.back().us; };
    if (jumpUs > newest() + toleranceUs) {
        further.push_back(
            Jump { mAppended, jumpUs, arrivedMs, watchedFromMs(arrivedMs, jumpUs - newest()) });
        return;
    }
    newest() = qMin(newest(), jumpUs);
    while (!further.empty()) {
        const qint64 before = further.size() > 1 ? further[further.size() - 2].us : mPendingJumpUs;
        if (further.back().us > before + toleranceUs)
            break;
        further.pop_back();
        newest() = qMin(newest(), jumpUs);
    }
}

void UnitLink::keepSteps(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs)
{
    // The frames at its pace before a backlog kept steps of lateness, each
    // from the frame that met it; less late by what one of them added, the
    // frames after it show that step was a delay that fell back (the
    // backlog was what it queued), and the later steps stand without it: a
    // link slow for a while, then a frame lost.
    std::vector<Jump> steps = mJumpsBeforeBacklog;
    mJumpsBeforeBacklog.clear();
    if (steps.size() < 2)
        return;
    const qint64 fall = steps.back().us - jumpUs;
    for (size_t k = 0; k + 1 < steps.size(); ++k) {
        const qint64 step = steps[k].us - (k == 0 ? 0 : steps[k - 1].us);
        if (qAbs(step - fall) > toleranceUs)
            continue;
        for (size_t j = k + 1; j < steps.size(); ++j)
            steps[j].us -= step;
        // A first step that was all delay moves none of its frames: they go
        // where the count put them, and the next step is watched on to its
        // own deadline.
        steps.erase(steps.begin() + qint64(k));
        if (k == 0) {
            mHeld = steps.front().serial;
            mPendingMs = steps.front().atMs;
            mPendingFromMs = steps.front().fromMs;
            mHeldLateness.erase(std::remove_if(mHeldLateness.begin(), mHeldLateness.end(),
                                    [this](const HeldLateness &h) { return h.serial < mHeld; }),
                mHeldLateness.end());
        }
        mPendingJumpUs = steps.front().us;
        mFurtherJumps.assign(steps.begin() + 1, steps.end());
        keepJump(jumpUs, toleranceUs, arrivedMs);
        return;
    }
}

void UnitLink::keptBeforeBacklog(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs)
{
    // The steps the frames at its pace kept before the backlog stand, less
    // what its last frame, `jumpUs` beyond the estimate, shows was delay: a
    // step it fell back by, or else what the newest step lies above it.
    const std::vector<Jump> steps = mJumpsBeforeBacklog;
    if (steps.empty())
        return;
    mPendingJumpUs = steps.front().us;
    mFurtherJumps.assign(steps.begin() + 1, steps.end());
    keepSteps(jumpUs, toleranceUs, arrivedMs);
    keepJump(jumpUs, toleranceUs, arrivedMs);
}

void UnitLink::moveBack(Effects &fx, qint64 arrivedMs, qint64 latenessUs)
{
    const quint64 held = mHeld;
    mHeld = kAllVisible;
    const qint64 backUs = mPendingBackUs;
    mPendingBackUs = 0;
    if (held == kAllVisible)
        return;
    const quint64 from = indexOfSerial(held);
    const quint64 back = qMin(qMin(from, mBreakSamples),
        quint64((backUs + mIntervalUs / 2) / mIntervalUs));
    mBreakSamples -= back;
    shiftFrom(held, -qint64(back));
    fx.notes.push_back(Note { Note::MovedBack, backUs, back, from - back });
    if (arrivedMs >= 0)
        followDrift(fx, arrivedMs, latenessUs + qint64(back) * mIntervalUs);
}

bool UnitLink::heldBack(const Now &now, Effects &fx, quint64 head, qint64 nowMs, qint64 lastFrameMs)
{
    if (mHeld == kAllVisible || head < mHeld)
        return false;
    mQueued = now.queued;
    // No frame came to tell for a while: frames at its pace that kept the
    // jump until then make it a break, else its count stands.
    if (mPendingFresh && mFrameMs + kBurstGapMs > mLateWindowMs && nowMs - lastFrameMs >= kBurstGapMs) {
        decide(now, fx, false);
        return false;
    }
    // Frames at its pace after the jump kept it, and its deadline (the late
    // window since) has passed: those that came within it decide. The
    // unit's next frame (beyond the window for a slow unit, or a little late
    // by its link's spread) does not hold the record longer than the run
    // waits for it. A further jump met since is watched on to its own
    // deadline.
    const auto stillHeld = [&] { return mHeld != kAllVisible && head >= mHeld; };
    if (mPendingPaced && !mHeldLateness.empty() && !mPendingFresh && mPendingBackUs == 0
        && nowMs - mPendingFromMs >= hangDecisionMs()) {
        decide(now, fx, true, nowMs);
        return stillHeld();
    }
    const qint64 grace = mFrameMs + mSilenceMs;
    if (nowMs - lastFrameMs > grace) {
        // Frames at its pace kept the jump until it fell silent: a break.
        decide(now, fx, true);
        return false;
    }
    // A jump is decided at its deadline; a unit placed anew or moving back
    // awaits its next frame a little longer.
    const qint64 waitMs = mPendingFresh || mPendingBackUs > 0 ? grace : 0;
    if (nowMs - mPendingFromMs > hangDecisionMs() + waitMs) {
        decide(now, fx, true, nowMs);
        return stillHeld();
    }
    return true;
}

bool UnitLink::heldPast(const Now &now, quint64 sample) const
{
    if (mHeld == kAllVisible)
        return false;
    // Where the unit's count puts the first held value, and how much later
    // than that count (beyond its estimate) its frames came at least.
    const qint64 countedUs = qint64(indexOfSerial(mHeld)) * mIntervalUs;
    const qint64 sampleUs = qint64(sample) * mIntervalUs;
    // Kept by the count, a held value for this sample came past the frame
    // period and the late window after its moment: too late, as the run
    // waits no longer for a unit.
    const qint64 waitUs = 1000 * (qint64(mFrameMs) + mLateWindowMs);
    if (countedUs + mPendingJumpUs <= sampleUs + waitUs + mIntervalUs)
        return false;
    // Taken for a break, they move on by the jump, less what every frame
    // takes now, within a sample.
    return countedUs + mPendingJumpUs - now.othersExtraUs > sampleUs + mIntervalUs;
}

void UnitLink::stop(const Now &now, Effects &fx)
{
    if (mHeld == kAllVisible)
        return;
    mQueued = now.queued;
    dropUnplaced(fx);
    decide(now, fx, true);
}

void UnitLink::dropUnplaced(Effects &fx)
{
    // A unit placed where its first frame came (since the start, or since it
    // was started anew), and frames behind that one came faster than its
    // pace: a backlog it held. The frame at its pace after the backlog tells
    // where they were measured, and none came before the stop. They were
    // measured somewhere between where its count began (it may have started
    // with the run, its link holding its first frames) and where the backlog
    // has put them so far (it may have started late); unless the backlog
    // took them back to where its count began, nothing places them, and
    // none of them is recorded rather than any at another moment.
    const quint64 held = mHeld;
    if (held == kAllVisible || !mPendingFresh || !mFreshBacklog
        || qint64(mBreakSamples) * mIntervalUs <= mFreshPulledUs || mAppended <= held)
        return;
    const quint64 count = mAppended - held;
    fx.dropTail += count;
    mQueued -= qMin(count, mQueued);
    mAppended = held;
    placeFrom(held, indexOfSerial(held));
    fx.notes.push_back(Note { Note::Unplaced, 0, count, 0 });
}

void UnitLink::decide(const Now &now, Effects &fx, bool byPace, qint64 untilMs)
{
    if (mPendingBackUs > 0) {
        moveBack(fx, -1, 0);
        return;
    }
    // Frames at its pace kept the jump before a backlog that has not
    // brought it back within its link's spread, and none came at its pace
    // since: what the backlog left of the jump is what they kept.
    if (byPace && mHeld != kAllVisible && !mPendingPaced && !mPendingFresh
        && !mJumpsBeforeBacklog.empty()) {
        keptBeforeBacklog(mPendingJumpUs, toleranceUs(), mLastArrivedMs);
        mPendingPaced = true;
    }
    // Its values stay held until where they go is decided and what it
    // tells the others of its lateness is true again.
    const quint64 held = mHeld;
    const bool fresh = mPendingFresh;
    mPendingFresh = false;
    const std::vector<Jump> further = mFurtherJumps;
    mFurtherJumps.clear();
    // A unit placed anew and decided before its next frame came: its first
    // frame is the estimate, so a later one's jump is told.
    if (held != kAllVisible && fresh)
        followDrift(fx, mPendingMs, mFreshDelayUs + mPhaseUs + mFreshPulledUs);
    if (held == kAllVisible || fresh || !byPace || !mPendingPaced) {
        mHeldLateness.clear();
        mHeld = kAllVisible;
        return;
    }
    const qint64 intervalUs = mIntervalUs;
    const qint64 commonUs = now.othersExtraUs;
    // Each jump moves its frames on by how late they came, measured from
    // where the unit's count put them before any was decided.
    std::vector<Jump> jumps { Jump { held, mPendingJumpUs, mPendingMs, mPendingFromMs } };
    jumps.insert(jumps.end(), further.begin(), further.end());
    // Lost frames move a unit's frames on by whole frames and keep when they
    // come; a hang or a delay moves them by any time. A jump off that grid
    // followed by one on it (and not whole frames beyond the first) was a
    // delay of the first's frames, after which frames were lost: only the
    // later jump moves its frames.
    const qint64 frameUs = 1000 * qint64(mFrameMs);
    const qint64 tolerance = toleranceUs();
    const auto wholeFrames = [frameUs, tolerance](qint64 us) {
        const qint64 frames = (us + frameUs / 2) / frameUs;
        return frames >= 1 && qAbs(us - frames * frameUs) <= tolerance;
    };
    for (int i = int(jumps.size()) - 2; i >= 0; --i) {
        const qint64 firstUs = jumps[size_t(i)].us;
        const qint64 nextUs = jumps[size_t(i) + 1].us;
        if (!wholeFrames(firstUs) && wholeFrames(nextUs) && !wholeFrames(nextUs - firstUs))
            jumps.erase(jumps.begin() + i);
    }
    // Only the jumps whose deadline has passed are decided: one met later
    // is watched on to its own, beyond what the earlier ones moved (a delay
    // that rose while a lost frame was watched is delivery when it falls
    // back).
    size_t due = 0;
    while (due < jumps.size() && jumps[due].fromMs + hangDecisionMs() <= untilMs)
        ++due;
    const std::vector<Jump> watched(jumps.begin() + qint64(due), jumps.end());
    jumps.resize(due);
    const qint64 decidedUs = jumps.empty() ? 0 : jumps.back().us;
    // The frames at its pace that met the watched ones stay with them.
    std::vector<HeldLateness> kept;
    if (!watched.empty()) {
        const quint64 from = watched.front().serial;
        std::vector<HeldLateness> decided;
        for (const HeldLateness &h : mHeldLateness)
            (h.serial >= from ? kept : decided).push_back(h);
        mHeldLateness.swap(decided);
    }
    // The jumps were measured from its estimate moved on by its drift to
    // now. A count that stopped (a hang, off the frames' grid) drifted only
    // while it counted: the jump is its stop, less what the drift moved
    // while it stood; lost frames kept it counting, and their jump stands.
    const double rate = mLink.usPerMs() / 1000.0;
    qint64 stoppedUs = 0;
    for (Jump &jump : jumps) {
        if (rate != 0 && !wholeFrames(jump.us)) {
            jump.us = qint64(double(jump.us) / (1.0 - rate));
            stoppedUs = jump.us;
        }
    }
    // Frames lost kept its count going: the frames after them came later by
    // whole frames exactly, and beyond that only by what its link adds (a
    // few frames before it fell silent need not have met its least). The
    // least of n frames lies beyond the link's least by more than
    // 1 - 0.001^(1/n) of its spread but for once in a thousand: the more
    // frames kept the jump, the less of the spread lost frames carry, and a
    // hang that ends just after whole frames is not taken for them.
    const int keptBy = qMax(1, int(mHeldLateness.size()));
    const qint64 carriedUs = qint64(double(mSpreadUs) * (1.0 - std::pow(0.001, 1.0 / keptBy)));
    for (Jump &jump : jumps) {
        const qint64 frames = jump.us / frameUs;
        if (frames >= 1 && jump.us - frames * frameUs <= carriedUs)
            jump.us = frames * frameUs;
    }
    std::vector<quint64> counted;
    for (const Jump &jump : jumps)
        counted.push_back(indexOfSerial(jump.serial));
    // The samples nearest to where they were measured: what placing the unit
    // left over goes with the jump.
    const qint64 phaseUs = mPhaseUs;
    bool moved = false;
    quint64 shifted = 0;
    for (size_t i = 0; i < jumps.size(); ++i) {
        const qint64 lateUs = jumps[i].us - commonUs;
        const qint64 movedUs = lateUs + phaseUs;
        const quint64 shift = movedUs > 0 ? quint64((movedUs + intervalUs / 2) / intervalUs) : 0;
        if (shift <= shifted)
            continue;
        // Frames lost on the way moved its count already: they keep that.
        shiftFrom(jumps[i].serial, qint64(shift - shifted));
        shifted = shift;
        mPhaseUs = movedUs - qint64(shift) * intervalUs;
        moved = true;
        fx.notes.push_back(Note { Note::OutOfStep, lateUs, shift, counted[i] + shift });
    }
    if (moved) {
        mBreakSamples += shifted;
        // Its frames from here come as late as before the break, but for what
        // placing them anew left over: the estimate goes on from there, so a
        // frame lost right after is told.
        const qint64 residualUs = mPhaseUs - phaseUs;
        // Its drift goes on from where its count stopped, and the frames
        // held at its pace tell it where they stand now.
        mLink.shiftMoments(stoppedUs);
        mLink.shift(residualUs);
        for (const HeldLateness &h : mHeldLateness) {
            const qint64 movedBy = qint64(indexOfSerial(h.serial)) - qint64(h.index);
            mLink.add(h.arrivedMs * 1000, h.latenessUs - movedBy * intervalUs);
        }
        // Its last frame, where it stands now, is no longer late beyond its
        // link: units deciding their own breaks at this moment (every unit
        // hung together) take no part of this one for what the reader adds.
        const qint64 movedUs = qint64(shifted) * intervalUs;
        mExtraUs = qMax<qint64>(0, mExtraUs - movedUs - residualUs);
    }
    mHeldLateness.clear();
    mHeld = kAllVisible;
    if (!watched.empty()) {
        // Watched on from the first of them, beyond what was decided.
        mHeld = watched.front().serial;
        mPendingMs = watched.front().atMs;
        mPendingFromMs = watched.front().fromMs;
        mPendingJumpUs = watched.front().us - decidedUs;
        mFurtherJumps.assign(watched.begin() + 1, watched.end());
        for (Jump &jump : mFurtherJumps)
            jump.us -= decidedUs;
        mHeldLateness = std::move(kept);
        mPendingPaced = true;
    }
}

quint64 UnitLink::backToCount(
    const Now &now, quint64 measuredOffset, qint64 arrivedMs, quint64 head) const
{
    // A unit that started with the run ends a frame every frame period from
    // where its start went out, and none comes before it ended (less the ms
    // of its stamp and what a clock 1 % fast gains): the one at its pace
    // after a backlog ended at the last such moment before it came. Where
    // its count is then full from its start, the backlog held frames from
    // before it (over a stop) and the count places them; else it may have
    // followed a late start, and nothing moves.
    const qint64 frameUs = 1000 * qint64(mFrameMs);
    const qint64 sinceStartUs = arrivedMs * 1000 - now.axisUs - mStartUs;
    const qint64 graceUs = 999 + sinceStartUs / 100;
    if (frameUs <= 0 || sinceStartUs + graceUs < frameUs)
        return 0;
    const quint64 target = sampleAt(now,
        now.axisUs + mStartUs + (sinceStartUs + graceUs) / frameUs * frameUs + mIntervalUs / 2);
    const quint64 current = mPosition + measuredOffset;
    const quint64 behind = current - qMin(current, indexOfSerial(head));
    return target >= current || target > behind + mStartIndex + 1 ? 0 : current - target;
}

void UnitLink::pullBack(Effects &fx, quint64 surplus)
{
    // A unit cannot have measured more values since it was started than its
    // pace allows: those that would stand before the sample its count began
    // at are from before its start (frames it held over a stop, sent after
    // the next start). They go, and are counted.
    if (mQueued > 0) {
        const quint64 serial = mAppended - mQueued;
        const quint64 index = indexOfSerial(serial);
        // That sample is the copy its first block leads by: the copy of one
        // from before the start goes with it, and so does any value that
        // would stand there after it.
        const quint64 floor = surplus + mStartIndex;
        const quint64 first = mBeforeStart || index < floor ? 1 : 0;
        if (index < floor + first) {
            mBeforeStart = true;
            const quint64 before = qMin(floor + first - index, mQueued);
            fx.dropHead += before;
            mQueued -= before;
            // The first value left stands after that sample.
            mPlacements[size_t(placementAt(serial + before))].index = index + before;
        }
    }
    for (Placement &p : mPlacements)
        p.index = p.index > surplus ? p.index - surplus : 0;
    const quint64 moved = qMin(surplus, mPosition);
    mPosition -= moved;
    // Its lateness grows by what its count moved back (it stops at the run's
    // first sample): its estimate goes with it.
    const qint64 movedUs = qint64(moved) * mIntervalUs;
    mLink.shift(movedUs);
    mFreshPulledUs += movedUs;
}
