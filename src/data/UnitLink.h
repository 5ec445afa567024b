#pragma once

#include "data/LinkEstimate.h"

#include <QtGlobal>

#include <limits>
#include <vector>

// One unit's link as the run sees it, and where its values go.
//
// The rule: a unit's own count places its values while it keeps counting at
// its pace. How late its frames come after the moments that count gives them
// is measured against the least lateness of a while (its link's own delay,
// see LinkEstimate); a frame within the link's spread of that is only late.
// A frame that comes later by more, after a pause at its pace, puts the link
// under watch until the late window has passed: frames back within the
// spread before then make the jump a delay that fell back (the count
// stands); frames at its pace that keep it make it a break (the unit hung or
// lost frames), and its values go on where they were measured. A further
// jump met meanwhile has a deadline of its own. A frame less
// late than the estimate after a break moves the values back. A unit started
// anew, or whose first frame comes later than its start allows, is placed
// where its frame was measured and watched until its next frame tells how
// late that one was.
//
// Its states, one at a time:
//   FirstAwaited  the run (or its start) is on, no frame came yet;
//   Steady        its count places its values;
//   PlacedAnew    placed where a frame was measured, its next frame awaited;
//   JumpWatched   a jump beyond its link's spread is watched until its
//                 deadline (the late window after the frame that met it;
//                 a jump beyond the window only until the next frame
//                 tells);
//   MovingBack    frames less late than before a decided break: how far its
//                 values move back is awaited.
// A unit that sends nothing past its grace is silent: the producer keeps
// that (its channels record no data), and the next frame goes on from here.
//
// Values are numbered as they are appended (their serial); a placement says
// from which serial on the values go from which sample index. A watched
// jump holds its values back from the serial of the frame that met it.
//
// Moments are on the run's clock (µs, ms where named so). No queue, lock or
// Qt object inside: what the queues must do comes back as Effects, and a
// table test drives the class alone.
class UnitLink
{
public:
    enum class State { FirstAwaited, Steady, PlacedAnew, JumpWatched, MovingBack };

    // What the run tells a call besides its event.
    struct Now
    {
        // The moment of the run's first sample.
        qint64 axisUs = 0;
        // The unit's values still queued (taken by the consumer or not).
        quint64 queued = 0;
        // How late the other delivering units' last frames came beyond their
        // estimates: what a busy reader adds to every frame now.
        qint64 othersExtraUs = 0;
    };

    // What the producer does for a call, and what it says.
    struct Note
    {
        enum Kind { MovedBack, OutOfStep, Drift, Unplaced } kind;
        qint64 a;
        quint64 b;
        quint64 c;
    };
    struct Effects
    {
        // Values to take off the queues' heads (measured before the unit was
        // started) and off their tails.
        quint64 dropHead = 0;
        quint64 dropTail = 0;
        // The unit was placed where its frame was measured: say so when its
        // values are taken.
        bool placedAnew = false;
        // The frame's values were measured before the unit was started: they
        // are left out.
        bool beforeStart = false;
        std::vector<Note> notes;
    };

    // Where a unit placed by a frame that came at a moment goes: the moment
    // its last block was measured (µs on the run's clock), the sample
    // nearest to it, and how far after that sample it lies.
    struct PlacedMoment
    {
        qint64 measuredUs;
        quint64 sample;
        qint64 phaseUs;
    };

    static constexpr quint64 kAllVisible = std::numeric_limits<quint64>::max();
    // How much later than its count a unit's first frame may come and the
    // unit still have started with the run.
    static constexpr qint64 kStartMarginUs = 100000;
    // What a busy reader adds to a frame's moment at least.
    static constexpr qint64 kGrainUs = 20000;
    // Frames a unit held come back to back: after this long without one a
    // burst is over.
    static constexpr qint64 kBurstGapMs = 50;

    // A run's unit: samples of `intervalUs`, a frame every `frameMs`, blocks
    // of 2 and 3 copies alternating or not. Everything else as new.
    void configure(qint64 intervalUs, int frameMs, bool alternates);
    void setLateWindowMs(int ms) { mLateWindowMs = ms; }
    void setSilenceMs(int ms) { mSilenceMs = ms; }
    void setFrameMs(int ms);
    // The run starts: its values from sample `lead` on; its first frame is
    // awaited if `awaiting`.
    void beginRun(quint64 lead, bool awaiting);

    State state() const;
    int frameMs() const { return mFrameMs; }
    bool awaitingFirst() const { return mAwaitingFirst; }

    // ---- events ----
    // Its start command went out `offsetUs` after the run's first sample:
    // its count begins at the sample nearest to that. False if it was
    // placed already.
    bool startSent(qint64 offsetUs);
    // A frame whose values come next came at `arrivedMs`: `ahead` values (the
    // last `lastSpan` of them copies of its last block). `fresh`: the unit
    // was started anew since its last frame.
    void frame(const Now &now, Effects &fx, quint64 ahead, quint64 lastSpan, qint64 arrivedMs,
        bool fresh);
    // A frame of `ahead` values came spoilt (or was told lost) at
    // `arrivedMs`: its count moves on by it. `freshPending`: started anew
    // and no frame since.
    void lost(const Now &now, quint64 ahead, quint64 lastSpan, qint64 arrivedMs,
        bool freshPending);
    // The pulse unit's first block of `count` values, its last measured at
    // `measuredUs` and come at `arrivedMs`: a lead value of no count goes
    // before it, and how many of its first values go (they stand before
    // the lead) is returned.
    int pulseFirst(const Now &now, Effects &fx, qint64 measuredUs, int count, qint64 arrivedMs);
    // `count` values were appended (each a copy of one block, or not).
    void appended(quint64 count, bool copies);
    // How many of the next `count` values to leave out (a fast clock).
    int takeDrops(int count);
    // Values before serial `oldest` are no longer queued.
    void forgetBefore(quint64 oldest);

    // ---- asked by the consumer (the unit's values from serial `head` on
    // are queued) ----
    // Whether the values from `head` on are held back at `nowMs` (its last
    // frame at `lastFrameMs`); a hold whose deadline passed is decided.
    bool heldBack(const Now &now, Effects &fx, quint64 head, qint64 nowMs, qint64 lastFrameMs);
    // Held values cannot stand for `sample` whatever their hold turns out to
    // be.
    bool heldPast(const Now &now, quint64 sample) const;
    // The stop: a hold is decided now.
    void stop(const Now &now, Effects &fx);

    // ---- the count ----
    quint64 appendedCount() const { return mAppended; }
    quint64 position() const { return mPosition; }
    quint64 heldSerial() const { return mHeld; }
    quint64 indexOfSerial(quint64 serial) const;
    // Its values go from `index` on, from the next one appended.
    void placeAt(quint64 index) { placeFrom(mAppended, index); }
    // How much later than its estimate its last frame came (µs).
    qint64 extraUs() const { return mExtraUs; }
    // Samples without a value and values dropped for its clock's drift.
    quint64 driftGaps() const { return mDriftGaps; }
    quint64 driftDrops() const { return mDriftDrops; }
    PlacedMoment placedMoment(const Now &now, qint64 arrivedMs) const;

private:
    struct Placement
    {
        quint64 serial;
        quint64 index;
    };
    // A jump beyond its link's spread: from which serial, by how much (µs
    // beyond the estimate before any was decided), when the frame that met
    // it came, and the moment its deadline is the late window after
    // (watchedFromMs).
    struct Jump
    {
        quint64 serial;
        qint64 us;
        qint64 atMs;
        qint64 fromMs;
    };
    // A frame at its pace seen while a jump was watched.
    struct HeldLateness
    {
        qint64 arrivedMs;
        qint64 latenessUs;
        quint64 serial;
        quint64 index;
    };

    void placeFrom(quint64 serial, quint64 index);
    int placementAt(quint64 serial);
    void shiftFrom(quint64 serial, qint64 samples);
    quint64 sampleAt(const Now &now, qint64 us) const;

    qint64 toleranceUs() const;
    qint64 copiesOffsetUs(quint64 lastSpan) const;
    // How much earlier than the moment its count gives a frame's measured
    // value (`measuredOffset` values on) the frame came (µs), and how much
    // of that a clock running fast explains at most.
    qint64 earlyUs(const Now &now, quint64 measuredOffset, qint64 arrivedMs) const;
    qint64 fastClockUs(quint64 measuredOffset) const;
    int hangDecisionMs() const;
    qint64 watchedFromMs(qint64 arrivedMs, qint64 jumpUs) const;
    qint64 placementDelayUs(const Now &now) const;
    qint64 frameLatenessUs(const Now &now, quint64 ahead, quint64 lastSpan, qint64 arrivedMs) const;

    bool backFromBreak(Effects &fx, qint64 pastUs, qint64 latenessUs, qint64 arrivedMs, bool pause);
    void holdJump(qint64 jumpUs, qint64 arrivedMs);
    void keepJump(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs);
    void keepSteps(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs);
    void keptBeforeBacklog(qint64 jumpUs, qint64 toleranceUs, qint64 arrivedMs);
    void moveBack(Effects &fx, qint64 arrivedMs, qint64 latenessUs);
    // Decides the jumps under watch whose deadline has passed by `untilMs`
    // (all of them by default); the others stay watched.
    void decide(const Now &now, Effects &fx, bool byPace,
        qint64 untilMs = std::numeric_limits<qint64>::max());
    void dropUnplaced(Effects &fx);
    void pullBack(Effects &fx, quint64 surplus);
    quint64 backToCount(const Now &now, quint64 measuredOffset, qint64 arrivedMs, quint64 head) const;
    void followDrift(Effects &fx, qint64 arrivedMs, qint64 latenessUs);
    quint64 dropQueuedCopies(Effects &fx, quint64 most);

    // The run.
    qint64 mIntervalUs = 10000;
    int mFrameMs = 100;
    bool mAlternates = false;
    int mLateWindowMs = 3000;
    int mSilenceMs = 200;

    // The count.
    quint64 mAppended = 0;
    quint64 mPosition = 0;
    std::vector<Placement> mPlacements { Placement { 0, 0 } };
    // Values still queued, as the call was told and its drops left them.
    quint64 mQueued = 0;

    // Values from this serial on are held back, since the frame that came
    // at mPendingMs.
    quint64 mHeld = kAllVisible;
    qint64 mPendingMs = 0;
    // Its deadline is the late window after this moment.
    qint64 mPendingFromMs = 0;
    qint64 mExtraUs = 0;
    quint64 mDriftGaps = 0;
    quint64 mDriftDrops = 0;

    // When its last frame came.
    qint64 mLastArrivedMs = 0;
    // How much later than its estimate the frames held back came at least,
    // and jumps beyond it while they are held, from the serial that met each.
    qint64 mPendingJumpUs = 0;
    std::vector<Jump> mFurtherJumps;
    // The jumps frames at its pace had kept before a backlog came: the
    // frames after it tell which of them was a delay that fell back.
    std::vector<Jump> mJumpsBeforeBacklog;
    // Placed anew and its next frame awaited; a frame at its pace kept the
    // jump of those held back.
    bool mPendingFresh = false;
    bool mPendingPaced = false;
    std::vector<HeldLateness> mHeldLateness;
    // Frames held back came less late than the estimate before them
    // (`mBackBaselineUs`) by up to this much (µs); 0: none such.
    qint64 mPendingBackUs = 0;
    qint64 mBackBaselineUs = 0;
    // How many samples decided breaks moved its values on since it was
    // placed: the most a delay that falls back moves them back.
    quint64 mBreakSamples = 0;
    bool mAwaitingFirst = false;
    // The sample its count began at this run (where its start went out);
    // false for a unit placed where its first block was measured instead.
    quint64 mStartIndex = 0;
    bool mCountsFromStart = true;
    // Where its start went out after the run's first sample (µs).
    qint64 mStartUs = 0;
    // It delivered values measured before it was started this run.
    bool mBeforeStart = false;
    // How far apart its own delays lie (µs).
    qint64 mSpreadUs = 0;
    LinkEstimate mLink;
    // Its estimate once known: its link's own delay and the phase placing
    // it left over.
    static constexpr qint64 kNoBaseline = std::numeric_limits<qint64>::min();
    qint64 mBaselineUs = kNoBaseline;
    // The delay taken off where it was placed anew, and how much its values
    // moved back since; frames came faster than its pace behind that one.
    qint64 mFreshDelayUs = 0;
    qint64 mFreshPulledUs = 0;
    bool mFreshBacklog = false;
    // Placed anew by its first frame of the run, its count begun at its
    // start.
    bool mFreshFirst = false;
    // How far from the moments of the samples its values stand at they were
    // measured (µs, within half a sample).
    qint64 mPhaseUs = 0;
    int mDropNext = 0;
    quint64 mLastCopies = 0;
    qint64 mDriftLoggedMs = -1;
    static constexpr qint64 kDriftLogMs = 3600 * 1000;
};
