#pragma once

#include <QtGlobal>

#include <deque>
#include <limits>

// What one unit's link does, told from how late its frames come after the
// moments its count gives them (their lateness).
//
// A frame never comes before its link's own delay: a busy link, reader or
// machine only ever adds to it. So the least lateness of a while (the lower
// envelope) is the link's own delay, and the estimate a jump is measured
// from. A delay that rises or falls back moves that envelope by a step; a
// clock that differs from the run's moves it at a steady pace. Only a slope
// sustained over the whole while — each part of it moving the envelope the
// same way by about as much, no steeper than a clock drifts — is drift; a step
// is never taken for one, so a delay that lasts and then falls back moves
// nothing. The drift is taken up as far as its slope has carried the unit,
// one sample at a time once it comes to half a sample; a unit whose count
// runs ahead of its frames (values beyond its pace) is moved back at once.
//
// Moments and lateness are µs on the run's clock. No queue, lock or Qt
// object inside: a table test drives it alone.
class LinkEstimate
{
public:
    // The most a unit's clock is taken to drift: 1 % (µs per ms).
    static constexpr double kMostUsPerMs = 10;
    // The while over which the envelope is followed, at least, and the
    // parts of it each of which a drift must move alike.
    static constexpr qint64 kWindowUs = 20000000;
    static constexpr int kParts = 5;
    // The shortest while over which a slope tells a drift, and how long
    // after its first frame a count ahead of its frames tells surplus.
    static constexpr qint64 kShortestSlopeUs = 2000000;
    static constexpr qint64 kSettleUs = 1000000;
    static constexpr qint64 kNone = std::numeric_limits<qint64>::max();

    // A new unit's link: samples of `intervalUs`, a frame every `frameUs`.
    void reset(qint64 intervalUs, qint64 frameUs);
    // Everything seen is forgotten (the unit was placed anew), its drift
    // kept: its clock is the same.
    void forget();

    // A frame at the unit's pace came at `atUs`, `latenessUs` after where
    // its count puts it. What its clock's drift asks to take up now, in
    // samples: positive, it runs slow (samples without a value go in);
    // negative, it runs fast (values go). The lateness seen is moved by
    // what is taken up.
    qint64 frame(qint64 atUs, qint64 latenessUs);
    // A frame seen that tells the estimate but takes nothing up (one held
    // while a jump was watched).
    void add(qint64 atUs, qint64 latenessUs);

    bool known() const { return !mSeen.empty(); }
    // The least and the most lateness of the while, each moved on by the
    // drift to `atUs` (kNone and -kNone when nothing was seen).
    qint64 leastUs(qint64 atUs) const;
    qint64 mostUs(qint64 atUs) const;
    // The drift the envelope shows (µs of lateness per ms), 0 while none.
    double usPerMs() const { return mUsPerMs; }

    // The unit was moved: every lateness seen moves by `us` (a unit moved
    // later by a break comes that much less late from then on).
    void shift(qint64 us);
    // Its count stood still for `us` (a hang): the frames seen count as
    // that much later for its drift.
    void shiftMoments(qint64 us);

private:
    struct Seen
    {
        qint64 atUs;
        qint64 latenessUs;
    };
    void append(qint64 atUs, qint64 latenessUs);
    // The slope of the envelope if it is sustained over the while (µs per
    // ms), else 0.
    double sustainedSlope() const;
    qint64 windowUs() const;

    qint64 mIntervalUs = 10000;
    qint64 mFrameUs = 100000;
    std::deque<Seen> mSeen;
    double mUsPerMs = 0;
    // Up to where the drift has been followed, and how much of it (µs) is
    // not taken up yet.
    qint64 mFollowedUs = kNone;
    // Its first frame since it was placed.
    qint64 mSinceUs = 0;
    double mDueUs = 0;
    // How far a count ahead of its frames was moved back (µs), not yet set
    // against a fast clock's drift.
    double mAheadUs = 0;
};
