#include "data/LinkEstimate.h"

#include <algorithm>
#include <cmath>

void LinkEstimate::reset(qint64 intervalUs, qint64 frameUs)
{
    mIntervalUs = qMax<qint64>(1, intervalUs);
    mFrameUs = qMax<qint64>(1, frameUs);
    forget();
}

void LinkEstimate::forget()
{
    mSeen.clear();
    mUsPerMs = 0;
    mFollowedUs = kNone;
    mDueUs = 0;
    mAheadUs = 0;
}

qint64 LinkEstimate::windowUs() const
{
    // Each part of the while holds a few of a slow unit's frames.
    return qMax(kWindowUs, 3 * kParts * mFrameUs);
}

void LinkEstimate::append(qint64 atUs, qint64 latenessUs)
{
    mSeen.push_back(Seen { atUs, latenessUs });
    while (mSeen.size() > 1 && mSeen.front().atUs < atUs - windowUs())
        mSeen.pop_front();
}

void LinkEstimate::add(qint64 atUs, qint64 latenessUs)
{
    append(atUs, latenessUs);
}

double LinkEstimate::sustainedSlope() const
{
    // Five parts where each may hold a few frames, else three (the least
    // that tells a step from a slope).
    const int frames = int(mSeen.size());
    const int parts = frames >= 3 * kParts ? kParts : frames >= 3 ? 3 : 0;
    if (parts == 0)
        return 0;
    const qint64 fromUs = mSeen.front().atUs;
    const qint64 spanUs = mSeen.back().atUs - fromUs;
    if (spanUs < qMax(kShortestSlopeUs, 2 * mFrameUs))
        return 0;
    // The least lateness of each part of the while, and when it came.
    struct Low
    {
        qint64 atUs = 0;
        qint64 latenessUs = kNone;
        int frames = 0;
    };
    Low low[kParts];
    for (const Seen &s : mSeen) {
        const int part = int(qBound<qint64>(0, parts * (s.atUs - fromUs) / qMax<qint64>(1, spanUs), parts - 1));
        Low &l = low[part];
        ++l.frames;
        if (s.latenessUs < l.latenessUs) {
            l.latenessUs = s.latenessUs;
            l.atUs = s.atUs;
        }
    }
    int fewest = frames;
    for (int p = 0; p < parts; ++p)
        fewest = qMin(fewest, low[p].frames);
    if (fewest < 1)
        return 0;
    // How far the least of a part wanders on its own: a spread of S moves
    // a frame's lateness from the one before by S/3 on average (beyond what
    // the while's own pace moves it), and the least of n frames lies about
    // S/(n+1) above the link's own delay.
    const double pace = double(mSeen.back().latenessUs - mSeen.front().latenessUs) / double(spanUs);
    double steps = 0;
    for (int i = 1; i < frames; ++i) {
        const Seen &s = mSeen[size_t(i)];
        const Seen &before = mSeen[size_t(i - 1)];
        steps += qAbs(double(s.latenessUs - before.latenessUs) - pace * double(s.atUs - before.atUs));
    }
    const double spread = 3 * steps / double(frames - 1);
    const double noiseUs = qMax(300.0, 3 * spread / double(fewest + 1));
    const double total = double(low[parts - 1].latenessUs - low[0].latenessUs);
    if (qAbs(total) <= 3 * noiseUs)
        return 0;
    // A step moves the envelope in one part alone; a clock moves every part
    // the same way, each by about as much.
    const double least = 0.35 * qAbs(total) / (parts - 1);
    for (int p = 1; p < parts; ++p) {
        const double step = double(low[p].latenessUs - low[p - 1].latenessUs);
        if ((total > 0 ? step : -step) < least)
            return 0;
    }
    // The slope of the parts' least lateness, fitted over all of them.
    double meanAt = 0;
    double meanLate = 0;
    for (int p = 0; p < parts; ++p) {
        meanAt += double(low[p].atUs - fromUs) / parts;
        meanLate += double(low[p].latenessUs) / parts;
    }
    double covariance = 0;
    double variance = 0;
    for (int p = 0; p < parts; ++p) {
        const double at = double(low[p].atUs - fromUs) - meanAt;
        covariance += at * (double(low[p].latenessUs) - meanLate);
        variance += at * at;
    }
    if (variance <= 0)
        return 0;
    const double usPerMs = 1000.0 * covariance / variance;
    if (fewest < 3) {
        // The least of a frame or two tells little of where the envelope
        // lies, unless the link is quiet: then every frame lies on the slope
        // (and more than three of them, which a spread seldom lines up).
        if (frames < 4)
            return 0;
        for (const Seen &s : mSeen) {
            const double fitted = meanLate + usPerMs / 1000.0 * (double(s.atUs - fromUs) - meanAt);
            if (qAbs(double(s.latenessUs) - fitted) > qMax(1000.0, qAbs(total) / 50))
                return 0;
        }
    }
    // Steeper than a clock drifts: its link's doing.
    if (qAbs(usPerMs) > kMostUsPerMs * 1.1)
        return 0;
    return usPerMs;
}

qint64 LinkEstimate::frame(qint64 atUs, qint64 latenessUs)
{
    append(atUs, latenessUs);
    mUsPerMs = sustainedSlope();
    if (mFollowedUs == kNone) {
        mFollowedUs = mSeen.front().atUs;
        mSinceUs = atUs;
    }
    if (mUsPerMs != 0) {
        // Its drift is followed from where it was last followed, as far back
        // as the slope was seen; a while it was not seen (a step in its
        // window) is taken up once it is seen again.
        const qint64 spanUs = mSeen.back().atUs - mSeen.front().atUs;
        const qint64 sinceUs = qMin(qMax<qint64>(0, atUs - mFollowedUs), spanUs);
        mDueUs += mUsPerMs * double(sinceUs) / 1000.0;
        mFollowedUs = atUs;
    }
    // What a count ahead of its frames moved back already is a fast clock's
    // drift taken up before it showed.
    if (mDueUs < 0 && mAheadUs > 0) {
        const double credit = qMin(-mDueUs, mAheadUs);
        mDueUs += credit;
        mAheadUs -= credit;
    }
    const double half = double(mIntervalUs) / 2;
    qint64 samples = 0;
    if (mDueUs > half)
        samples = qint64((mDueUs + half) / double(mIntervalUs));
    else if (mDueUs < -half)
        samples = -qint64((-mDueUs + half) / double(mIntervalUs));
    if (samples != 0)
        mDueUs -= double(samples * mIntervalUs);
    // No frame comes before its values were measured: a count that puts
    // them after the moment their frame came is ahead by at least that much
    // (values beyond its pace), whatever its drift shows.
    // A unit placed where a frame came may stand up to half a sample and
    // its link's spread off (it was placed by a delay it did not have): only
    // beyond a sample and a half is it ahead. Its first frames tell nothing
    // of that yet: they may be what it held while it started, delivered at
    // once.
    const qint64 aheadUs = samples * mIntervalUs - latenessUs;
    if (aheadUs > mIntervalUs + mIntervalUs / 2 && atUs - mSinceUs >= kSettleUs) {
        const qint64 back = aheadUs / mIntervalUs;
        samples -= back;
        mAheadUs += double(back * mIntervalUs);
    }
    if (samples != 0)
        shift(-samples * mIntervalUs);
    return samples;
}

qint64 LinkEstimate::leastUs(qint64 atUs) const
{
    qint64 least = kNone;
    for (const Seen &s : mSeen)
        least = qMin(least, s.latenessUs + qint64(mUsPerMs * double(atUs - s.atUs) / 1000.0));
    return least;
}

qint64 LinkEstimate::mostUs(qint64 atUs) const
{
    qint64 most = -kNone;
    for (const Seen &s : mSeen)
        most = qMax(most, s.latenessUs + qint64(mUsPerMs * double(atUs - s.atUs) / 1000.0));
    return most;
}

void LinkEstimate::shift(qint64 us)
{
    for (Seen &s : mSeen)
        s.latenessUs += us;
}

void LinkEstimate::shiftMoments(qint64 us)
{
    for (Seen &s : mSeen)
        s.atUs += us;
}
