/*
 * Decides for each sample whether a recording should start or stop. Samples enter through
 * startTrigCondition and stopTrigCondition, which store a result per channel in mRun, tally those
 * results in two groups and combine the groups with the chosen OR or AND condition; a start also
 * weighs the external trigger. testStart prepares mRun and arms the external trigger, and testStop
 * clears both again. mRunMutex guards mRun, while settings and the state shared with the external
 * trigger reader are atomics, because that reader runs on a pool thread.
 */
#include "model/TriggerModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>

namespace {

// The start and stop results of the channels combined: met, not met or
// not used.
struct Tally
{
    bool allUnused = true;
    bool anyMet = false;
    bool anyNotMet = false;
    // Differs from allUnused: it stays true only when no channel was added, which lets the callers
    // skip asking the pulse unit for its condition.
    bool empty = true;

    void add(int r)
    {
        empty = false;
        if (r != TriggerModel::NotUsed)
            allUnused = false;
        if (r == TriggerModel::Met)
            anyMet = true;
        else if (r == TriggerModel::NotMet)
            anyNotMet = true;
    }
    // Unused channels never decide. Met, NotUsed and NotMet together give NotMet in AND mode and
    // Met in OR mode; with nothing added, both modes give NotUsed.
    int result(bool andMode) const
    {
        if (andMode) {
            if (anyNotMet)
                return TriggerModel::NotMet;
            return allUnused ? TriggerModel::NotUsed : TriggerModel::Met;
        }
        if (anyMet)
            return TriggerModel::Met;
        return allUnused ? TriggerModel::NotUsed : TriggerModel::NotMet;
    }
    // The logic channels under the pulse unit's 1 (OR) or 2 (AND).
    int logicResult(int cond) const
    {
        if (cond == 1)
            return result(false);
        if (cond == 2)
            return result(true);
        // With other values the logic channels take no part in the decision, whatever their
        // levels.
        return TriggerModel::NotUsed;
    }
};

constexpr int kExtTrigInput = 2; // "/dev/spi_int6"

} // namespace

// What the external trigger reader shares with the model. The reader holds
// its own reference, so it may outlive the model by the time of one read.
struct TriggerModel::ExtState
{
    std::atomic<bool> extSwitch { false };
    std::atomic<bool> extFlag { false };
    // True between runs: events then are read and ignored.
    std::atomic<bool> eventTaken { true };
    std::atomic<bool> stop { false };
    std::atomic<int> events { 0 };
    std::atomic<int> retryMs { 1000 };
    QMutex waitMutex;
    QWaitCondition wake;

    void takeEvent()
    {
        // Counts every event, including those that fire nothing.
        events.fetch_add(1);
        // The exchange comes first and lets only the first event after testStart through; with the
        // switch off that event is used up without setting the flag.
        if (!eventTaken.exchange(true) && extSwitch.load())
            extFlag.store(true);
    }
    void requestStop()
    {
        // Storing under the mutex closes the gap between the check of stop and the wait in pause;
        // without it the wake-up could fall into that gap and be missed.
        QMutexLocker lock(&waitMutex);
        stop.store(true);
        wake.wakeAll();
    }
    // Sleeps the retry time unless stopped.
    void pause()
    {
        QMutexLocker lock(&waitMutex);
        // The lower bound keeps a negative retry time from becoming a huge unsigned wait. An early
        // wake-up only means an earlier retry.
        if (!stop.load())
            wake.wait(&waitMutex, ulong(qMax(1, retryMs.load())));
    }
};

TriggerModel::TriggerModel(QObject *parent)
    : ModelBase(QStringLiteral("config/trigger.conf"), parent)
    , mUnits(unitLookupOf(nullptr))
    , mExt(std::make_shared<ExtState>())
{
    readFile();
}

TriggerModel::~TriggerModel()
{
    // Does not wait for the reader, which ends after its current read on its own reference to the
    // state.
    stopExtTrigReader();
}

void TriggerModel::setChannelModel(ChannelModel *model)
{
    mUnits = unitLookupOf(model);
}

void TriggerModel::setUnitLookup(UnitLookup lookup)
{
    // An empty lookup is replaced because pulseLogicCond calls mUnits without checking it.
    mUnits = lookup ? std::move(lookup) : unitLookupOf(nullptr);
}

// ---- the decisions ------------------------------------------------------

int TriggerModel::levelEdge(EdgeState &s, double x, double level, int direction)
{
    // The first sample only sets the reference, so a run that begins beyond the level is no
    // crossing. With level 5 and direction 0, the samples 3, 5, 6, 7, 4 give NotMet, NotMet, Met,
    // Met, NotMet: the result holds for as long as the value stays beyond the level.
    if (s.first) {
        s.first = false;
        s.crossed = false;
        s.previous = x;
        return NotMet;
    }
    if (direction == 0) {
        if (s.crossed) {
            if (x > level)
                return Met;
            // Landing exactly on the level ends the crossing too, but leaves the reference above
            // it. After 3, 6, 5 with level 5, a 7 is not a new crossing; a value below 5 has to
            // come first.
            s.crossed = false;
        } else if (s.previous < level && x > level) {
            s.previous = x;
            s.crossed = true;
            return Met;
        }
    } else {
        if (s.crossed) {
            if (x < level)
                return Met;
            s.crossed = false;
        } else if (s.previous > level && x < level) {
            s.previous = x;
            s.crossed = true;
            return Met;
        }
    }
    // A value on the level neither crosses nor moves the reference, so a
    // run that touches the level and goes on still counts as a crossing.
    if (x != level)
        s.previous = x;
    return NotMet;
}

int TriggerModel::windowCondition(double x, double upper, double lower, int state)
{
    // State 0 asks for a value inside the window, state 1 for one outside. The bounds belong to
    // the inside: with a window of 0 to 10, the value 10 meets state 0 and not state 1.
    switch (state) {
    case 0:
        return (lower <= x && x <= upper) ? Met : NotMet;
    case 1:
        return (x > upper || x < lower) ? Met : NotMet;
    default:
        return NotMet;
    }
}

int TriggerModel::logicCondition(double x, int byte)
{
    // Byte 1 waits for a 0 and byte 2 for a 1, compared exactly, so a value such as 0.5 meets
    // neither.
    return ((x == 0 && byte == 1) || (x == 1 && byte == 2)) ? Met : NotMet;
}

int TriggerModel::combine(const QList<int> &results, bool andMode)
{
    Tally t;
    for (int r : results)
        t.add(r);
    return t.result(andMode);
}

int TriggerModel::combineLogic(const QList<int> &results, int cond)
{
    Tally t;
    for (int r : results)
        t.add(r);
    return t.logicResult(cond);
}

bool TriggerModel::startDecision(int r, int m, int startCondition, bool extSwitch, bool extFlag)
{
    // Here r stands for the ordinary channels and m for the logic group. With condition 0 a met
    // group starts at once, even if the external switch is on and its flag is not set; otherwise
    // both groups must be met or unused and the flag must agree. With r Met, m NotUsed, the switch
    // on and no flag, condition 0 starts and condition 1 does not.
    if (startCondition == 0) {
        if (r == Met || m == Met)
            return true;
        if (r == NotUsed && m == NotUsed)
            return extSwitch ? extFlag : true;
        return extSwitch ? extFlag : false;
    }
    if ((r == Met || r == NotUsed) && (m == Met || m == NotUsed))
        return extSwitch ? extFlag : true;
    return false;
}

bool TriggerModel::stopDecision(int r, int m, int stopCondition)
{
    // Unlike a start, a stop needs at least one met group: with both unused the run goes on. The
    // external trigger has no part in it.
    if (stopCondition == 0)
        return r == Met || m == Met;
    return (r == Met && (m == Met || m == NotUsed)) || (r == NotUsed && m == Met);
}

QList<int> TriggerModel::preTrigMaxTime(double interval)
{
    // The time that 100000 intervals take, cut to whole seconds and split into days, hours,
    // minutes and seconds. An interval of 0.5 gives 50000 seconds, returned as 0, 13, 53, 20.
    const int seconds = int(100000 / (1 / interval));
    return { seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60, seconds % 60 };
}

int TriggerModel::timeToSecond(int day, int hour, int min, int sec)
{
    return day * 86400 + hour * 3600 + min * 60 + sec;
}

// ---- per sample ---------------------------------------------------------

int TriggerModel::pulseLogicCond(bool start) const
{
    // Without unit 0 the answer is 0, which logicResult turns into NotUsed.
    const QSharedPointer<UnitBase> pulse = mUnits(0);
    if (!pulse)
        return 0;
    UnitReadLocker lock(pulse.data());
    return start ? pulse->mLogicStartCond : pulse->mLogicStopCond;
}

// Judges one channel by its kind: logic level, window when the type is not 0, else level crossing.
// A channel without a record or trigger settings returns -1 and keeps its previous results.
int TriggerModel::evaluate(
    ChannelState &cs, double x, bool start, UnitWalk<UnitReadLocker> &walk)
{
    const ChMessage *ch = walk.record(cs.slot);
    if (!ch || !ch->trigger)
        return -1;
    const TriggerArg &t = *ch->trigger;
    // Timing 1 uses only the stop conditions, 0 only the start conditions.
    const int timing = mTrigTiming.load();
    // A side that is off yields NotUsed for its channels. With timing 1 all start results are
    // therefore unused, and startDecision starts at once unless the external switch is on.
    const bool timingOff = start ? timing == 1 : timing == 0;
    int result = NotUsed;
    if (ch->inputType == InputType::Logic) {
        const int byte = start ? t.logicStart : t.logicStop;
        if (!timingOff && byte != 0)
            result = logicCondition(x, byte);
    } else if ((start ? t.startType : t.stopType) != 0) {
        if (!timingOff && (start ? t.startSwitch : t.stopSwitch)) {
            const int state = start ? t.startState : t.stopState;
            const double upper = start ? t.startUpper : t.stopUpper;
            const double lower = start ? t.startLower : t.stopLower;
            result = windowCondition(x, upper, lower, state);
            if (!start)
                qInfo() << "windowTriggerStop" << state << x << upper << lower;
        }
    } else if (!timingOff && (start ? t.startSwitch : t.stopSwitch)) {
        // A channel switched on during the run starts fresh.
        result = levelEdge(
            cs.edge, x, start ? t.startLevel : t.stopLevel, start ? t.startSlop : t.stopSlop);
    }
    if (start) {
        // Kept in the state because the tally runs over mRun, so a channel absent from a later
        // sample still counts with its last result.
        cs.startResult = result;
        cs.hasStart = true;
    } else {
        cs.stopResult = result;
        cs.hasStop = true;
    }
    return result;
}

void TriggerModel::evaluateSample(const QMap<QString, float> &sample, bool start)
{
    // The sample and the states are both sorted by name: one pass pairs
    // them; a channel without a state gets a fresh one in its place.
    UnitWalk<UnitReadLocker> walk(mUnits, mEpochs);
    // The index only moves forward, so mRun has to stay sorted. With states CH1 and CH3 and a
    // sample of CH2 and CH3, CH2 is inserted at index 1 and CH3 is then found at index 2.
    size_t at = 0;
    for (auto it = sample.constBegin(); it != sample.constEnd(); ++it) {
        const QString &name = it.key();
        if (name.isEmpty())
            continue;
        while (at < mRun.size() && mRun[at].slot.name != name && mRun[at].slot.name < name)
            ++at;
        if (at == mRun.size() || mRun[at].slot.name != name) {
            ChannelState fresh;
            fresh.slot = UnitSlot(name);
            mRun.insert(mRun.begin() + qptrdiff(at), fresh);
        }
        evaluate(mRun[at], double(it.value()), start, walk);
    }
}

int TriggerModel::startTrigCondition(QMap<QString, float> sample)
{
    // Held over evaluation and decision, so no other sample can change the results in between.
    // isStartTrig and isStopTrig take no lock of their own.
    QMutexLocker lock(&mRunMutex);
    evaluateSample(sample, true);
    return isStartTrig() ? 1 : 0;
}

bool TriggerModel::stopTrigCondition(QMap<QString, float> sample)
{
    QMutexLocker lock(&mRunMutex);
    evaluateSample(sample, false);
    return isStopTrig();
}

int TriggerModel::isStartTrig()
{
    Tally others;
    Tally logic;
    {
        // The block ends this walk before pulseLogicCond locks unit 0 for itself.
        UnitWalk<UnitReadLocker> walk(mUnits, mEpochs);
        for (ChannelState &cs : mRun) {
            if (!cs.hasStart)
                continue;
            const ChMessage *ch = walk.record(cs.slot);
            if (!ch || !ch->trigger)
                continue;
            if (cs.slot.unitId == 0 && ch->inputType == InputType::Logic)
                logic.add(cs.startResult);
            else
                others.add(cs.startResult);
        }
    }
    const int condition = mStartCondition.load();
    // Condition 0 combines the channels with OR, any other value with AND.
    const int r = others.result(condition != 0);
    const int m = logic.empty ? int(NotUsed) : logic.logicResult(pulseLogicCond(true));
    return startDecision(r, m, condition, mExt->extSwitch.load(), mExt->extFlag.load());
}

bool TriggerModel::isStopTrig()
{
    const int condition = mStopCondition.load();
    Tally others;
    Tally logic;
    bool logging = condition != 0;
    {
        UnitWalk<UnitReadLocker> walk(mUnits, mEpochs);
        for (ChannelState &cs : mRun) {
            if (!cs.hasStop)
                continue;
            const ChMessage *ch = walk.record(cs.slot);
            if (!ch || !ch->trigger)
                continue;
            if (ch->inputType == InputType::Logic) {
                logic.add(cs.stopResult);
                continue;
            }
            others.add(cs.stopResult);
            if (logging && cs.stopResult != NotUsed) {
                qInfo() << "isStopTrig" << cs.slot.name << cs.stopResult;
                // In AND mode the first unmet channel settles the group, so logging ends there
                // while the tally goes on.
                if (cs.stopResult == NotMet)
                    logging = false;
            }
        }
    }
    const int r = others.result(condition != 0);
    const int m = logic.empty ? int(NotUsed) : logic.logicResult(pulseLogicCond(false));
    return stopDecision(r, m, condition);
}

// ---- run and settings ---------------------------------------------------

void TriggerModel::clearRun()
{
    QMutexLocker lock(&mRunMutex);
    mRun.clear();
}

void TriggerModel::testStart()
{
    // The flag first: an event read between the two stores must not be lost.
    mExt->extFlag.store(false);
    mExt->eventTaken.store(false);
    QStringList open = chOpensSnapshot();
    // evaluateSample relies on this order, and unique removes only neighbouring duplicates, so
    // sorting has to come first.
    std::sort(open.begin(), open.end());
    open.erase(std::unique(open.begin(), open.end()), open.end());
    {
        QMutexLocker lock(&mRunMutex);
        mRun.clear();
        mRun.reserve(size_t(open.size()));
        for (const QString &name : qAsConst(open)) {
            ChannelState cs;
            cs.slot = UnitSlot(name);
            // Marks both results as present, so an open channel enters the tallies before its
            // first sample arrives.
            cs.hasStart = true;
            cs.hasStop = true;
            mRun.push_back(cs);
        }
    }
    startReader();
}

void TriggerModel::testStop()
{
    // Events between runs are read and ignored.
    mExt->eventTaken.store(true);
    // Takes mRunMutex and so waits for a sample still being evaluated.
    clearRun();
}

void TriggerModel::setRecordInterval(double seconds)
{
    mRecordInterval.store(seconds);
    const QList<int> time = preTrigMaxTime(seconds);
    qInfo() << "setRecordInterval" << seconds << 1 / seconds << int(100000 / (1 / seconds));
    emit sigPreTrigMaxTime(time);
}

void TriggerModel::setTrigSwitch(bool on)
{
    mTrigSwitch.store(on);
}

void TriggerModel::setTrigTiming(int timing)
{
    mTrigTiming.store(timing);
}

void TriggerModel::setStartConditon(int condition)
{
    mStartCondition.store(condition);
}

void TriggerModel::setStopConditon(int condition)
{
    mStopCondition.store(condition);
}

void TriggerModel::setExtTrigSwitch(bool on)
{
    mExt->extSwitch.store(on);
}

void TriggerModel::setExtTrig()
{
    // Fires the trigger from code without counting an event or using up the one testStart armed.
    // The flag then stays set until the next testStart.
    if (mExt->extSwitch.load())
        mExt->extFlag.store(true);
}

bool TriggerModel::extTrigFlag() const
{
    return mExt->extFlag.load();
}

int TriggerModel::extTrigEvents() const
{
    return mExt->events.load();
}

void TriggerModel::setExtReadRetryMs(int ms)
{
    mExt->retryMs.store(ms);
}

// ---- the external trigger reader ----------------------------------------

void TriggerModel::startReader()
{
    // One reader serves all runs of the model. This flag has no lock, so calls to testStart must
    // not overlap.
    if (mReaderStarted)
        return;
    mReaderStarted = true;
    // The hub exists from start-up to after the event loop; the reader is
    // told to stop before the hub goes (quit) and when the model goes.
    ControlProtocol *hub = ControlProtocol::getInstance();
    std::shared_ptr<ExtState> ext = mExt;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Captures the shared state instead of the model, so the connection stays valid after the
        // model is deleted.
        connect(
            app, &QCoreApplication::aboutToQuit, app, [ext] { ext->requestStop(); },
            Qt::DirectConnection);
    }
    // Occupies one thread of the global pool until it is told to stop.
    QtConcurrent::run([hub, ext] {
        char buffer[4];
        while (!ext->stop.load()) {
            const int got = hub->spiIntExtRedReg(kExtTrigInput, buffer);
            // Checked again because the stop may arrive during the read, whose result is then
            // dropped.
            if (ext->stop.load())
                break;
            if (got >= 0) {
                ext->takeEvent();
                QThread::yieldCurrentThread();
            } else {
                // A missing or failing device answers at once: wait before
                // asking again instead of spinning, and fire nothing.
                ext->pause();
            }
        }
    });
}

void TriggerModel::stopExtTrigReader()
{
    // Returns without waiting. mReaderStarted stays true, so a later testStart does not launch
    // another reader.
    mExt->requestStop();
}
