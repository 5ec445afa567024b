#include "model/TriggerModel.h"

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

namespace {

// One lock for every model's start results and one for the stop results.
// Plain locks; the start lock is never taken while the stop lock is held.
QMutex startTrigerMutex;
QMutex stopTrigerMutex;

constexpr int kLogicInput = 7;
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
        events.fetch_add(1);
        if (!eventTaken.exchange(true) && extSwitch.load())
            extFlag.store(true);
    }
    void requestStop()
    {
        QMutexLocker lock(&waitMutex);
        stop.store(true);
        wake.wakeAll();
    }
    // Sleeps the retry time unless stopped.
    void pause()
    {
        QMutexLocker lock(&waitMutex);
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
    stopExtTrigReader();
}

void TriggerModel::setChannelModel(ChannelModel *model)
{
    mUnits = unitLookupOf(model);
}

void TriggerModel::setUnitLookup(UnitLookup lookup)
{
    mUnits = lookup ? std::move(lookup) : unitLookupOf(nullptr);
}

// ---- the decisions ------------------------------------------------------

int TriggerModel::levelEdge(EdgeState &s, double x, double level, int direction)
{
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
    return ((x == 0 && byte == 1) || (x == 1 && byte == 2)) ? Met : NotMet;
}

int TriggerModel::combine(const QList<int> &results, bool andMode)
{
    bool allUnused = true;
    bool anyMet = false;
    bool anyNotMet = false;
    for (int r : results) {
        if (r != NotUsed)
            allUnused = false;
        if (r == Met)
            anyMet = true;
        else if (r == NotMet)
            anyNotMet = true;
    }
    if (andMode) {
        if (anyNotMet)
            return NotMet;
        return allUnused ? NotUsed : Met;
    }
    if (anyMet)
        return Met;
    return allUnused ? NotUsed : NotMet;
}

int TriggerModel::combineLogic(const QList<int> &results, int cond)
{
    if (cond == 1)
        return combine(results, false);
    if (cond == 2)
        return combine(results, true);
    return NotUsed;
}

bool TriggerModel::startDecision(int r, int m, int startCondition, bool extSwitch, bool extFlag)
{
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
    if (stopCondition == 0)
        return r == Met || m == Met;
    return (r == Met && (m == Met || m == NotUsed)) || (r == NotUsed && m == Met);
}

QList<int> TriggerModel::preTrigMaxTime(double interval)
{
    const int seconds = int(100000 / (1 / interval));
    return { seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60, seconds % 60 };
}

int TriggerModel::timeToSecond(int day, int hour, int min, int sec)
{
    return day * 86400 + hour * 3600 + min * 60 + sec;
}

// ---- per sample ---------------------------------------------------------

TriggerModel::ChannelCopy TriggerModel::readChannel(const QString &chName) const
{
    ChannelCopy copy;
    if (chName.isEmpty())
        return copy;
    const QSharedPointer<UnitBase> unit = mUnits(chNameToUnitId(chName));
    if (!unit)
        return copy;
    UnitReadLocker lock(unit.data());
    const ChMessage *ch = unit->channelMessage(chName);
    if (!ch || !ch->trigger)
        return copy;
    copy.found = true;
    copy.inputType = ch->inputType;
    copy.trigger = *ch->trigger;
    return copy;
}

int TriggerModel::pulseLogicCond(bool start) const
{
    const QSharedPointer<UnitBase> pulse = mUnits(0);
    if (!pulse)
        return 0;
    UnitReadLocker lock(pulse.data());
    return start ? pulse->mLogicStartCond : pulse->mLogicStopCond;
}

int TriggerModel::evaluate(const QString &chName, double x, bool start)
{
    const ChannelCopy c = readChannel(chName);
    if (!c.found)
        return -1;
    const TriggerArg &t = c.trigger;
    // Timing 1 uses only the stop conditions, 0 only the start conditions.
    const int timing = mTrigTiming.load();
    const bool timingOff = start ? timing == 1 : timing == 0;
    int result = NotUsed;
    if (c.inputType == kLogicInput) {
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
        EdgeState edge;
        edge.previous = mPrevValue.value(chName, 0.0);
        edge.crossed = mCrossed.value(chName, false);
        // A channel switched on during the run starts fresh.
        edge.first = mFirstSample.value(chName, true);
        result = levelEdge(
            edge, x, start ? t.startLevel : t.stopLevel, start ? t.startSlop : t.stopSlop);
        mPrevValue.insert(chName, edge.previous);
        mCrossed.insert(chName, edge.crossed);
        mFirstSample.insert(chName, edge.first);
    }
    if (start) {
        QMutexLocker lock(&startTrigerMutex);
        mStartResult.insert(chName, result);
    } else {
        QMutexLocker lock(&stopTrigerMutex);
        mStopResult.insert(chName, result);
    }
    return result;
}

int TriggerModel::startTrigCondition(QMap<QString, float> sample)
{
    for (auto it = sample.constBegin(); it != sample.constEnd(); ++it)
        evaluate(it.key(), double(it.value()), true);
    return isStartTrig() ? 1 : 0;
}

bool TriggerModel::stopTrigCondition(QMap<QString, float> sample)
{
    for (auto it = sample.constBegin(); it != sample.constEnd(); ++it)
        evaluate(it.key(), double(it.value()), false);
    return isStopTrig();
}

int TriggerModel::isStartTrig()
{
    QList<int> others;
    QList<int> logic;
    {
        QMutexLocker lock(&startTrigerMutex);
        for (auto it = mStartResult.constBegin(); it != mStartResult.constEnd(); ++it) {
            const ChannelCopy c = readChannel(it.key());
            if (!c.found)
                continue;
            if (it.key().startsWith(QLatin1Char('P')) && c.inputType == kLogicInput)
                logic << it.value();
            else
                others << it.value();
        }
    }
    const int condition = mStartCondition.load();
    const int r = combine(others, condition != 0);
    const int m = logic.isEmpty() ? int(NotUsed) : combineLogic(logic, pulseLogicCond(true));
    return startDecision(r, m, condition, mExt->extSwitch.load(), mExt->extFlag.load());
}

bool TriggerModel::isStopTrig()
{
    QMutexLocker lock(&stopTrigerMutex);
    const int condition = mStopCondition.load();
    QList<int> others;
    QList<int> logic;
    bool logging = condition != 0;
    for (auto it = mStopResult.constBegin(); it != mStopResult.constEnd(); ++it) {
        const ChannelCopy c = readChannel(it.key());
        if (!c.found)
            continue;
        if (c.inputType == kLogicInput) {
            logic << it.value();
            continue;
        }
        others << it.value();
        if (logging && it.value() != NotUsed) {
            qInfo() << "isStopTrig" << it.key() << it.value();
            if (it.value() == NotMet)
                logging = false;
        }
    }
    const int r = combine(others, condition != 0);
    const int m = logic.isEmpty() ? int(NotUsed) : combineLogic(logic, pulseLogicCond(false));
    return stopDecision(r, m, condition);
}

// ---- run and settings ---------------------------------------------------

void TriggerModel::testStart()
{
    // The flag first: an event read between the two stores must not be lost.
    mExt->extFlag.store(false);
    mExt->eventTaken.store(false);
    mPrevValue.clear();
    mCrossed.clear();
    mFirstSample.clear();
    const QStringList open = chOpensSnapshot();
    for (const QString &ch : open) {
        mPrevValue.insert(ch, 0.0);
        mCrossed.insert(ch, false);
        mFirstSample.insert(ch, true);
    }
    {
        QMutexLocker lock(&startTrigerMutex);
        mStartResult.clear();
        for (const QString &ch : open)
            mStartResult.insert(ch, Met);
    }
    {
        QMutexLocker lock(&stopTrigerMutex);
        mStopResult.clear();
        for (const QString &ch : open)
            mStopResult.insert(ch, Met);
    }
    startReader();
}

void TriggerModel::testStop()
{
    // Events between runs are read and ignored.
    mExt->eventTaken.store(true);
    mPrevValue.clear();
    mCrossed.clear();
    mFirstSample.clear();
    {
        QMutexLocker lock(&startTrigerMutex);
        mStartResult.clear();
    }
    {
        QMutexLocker lock(&stopTrigerMutex);
        mStopResult.clear();
    }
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
    if (mReaderStarted)
        return;
    mReaderStarted = true;
    // The hub exists from start-up to after the event loop; the reader is
    // told to stop before the hub goes (quit) and when the model goes.
    ControlProtocol *hub = ControlProtocol::getInstance();
    std::shared_ptr<ExtState> ext = mExt;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(
            app, &QCoreApplication::aboutToQuit, app, [ext] { ext->requestStop(); },
            Qt::DirectConnection);
    }
    QtConcurrent::run([hub, ext] {
        char buffer[4];
        while (!ext->stop.load()) {
            const int got = hub->spiIntExtRedReg(kExtTrigInput, buffer);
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
    mExt->requestStop();
}
