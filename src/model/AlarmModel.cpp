/*
 * Decides for each recorded sample which of the eight alarm numbers are active, and drives the
 * log, the number states and the outputs from that. testStart builds the sorted channel list,
 * which the samples and reset then rely on; alarmCondition moves each channel's counters through
 * evaluateChannel and step, combines them per number, and opens or closes log entries. The result
 * goes to a queue that sendOutputs empties on a timer. testStop resets the alarms before it ends
 * the log's run. Where both locks are needed, mEvalMutex is taken before mOutMutex.
 */
#include "AlarmModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/Prompts.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kOutputPeriodMs = 300;
constexpr int kLastLogId = 999999;

// Index 0 gives "ALM1". The log stores this text and setAlarmMsgOfSour searches for it, so both
// must build it alike.
QString numberText(int index)
{
    return QStringLiteral("ALM%1").arg(index + 1);
}

} // namespace

AlarmModel::AlarmModel(QObject *parent)
    : ModelBase(QStringLiteral("config/alarm.conf"), parent)
    , mUnits(unitLookupOf(nullptr))
    , mLog(dirPath + QStringLiteral("/korvanta.db"))
{
    readFile();
    qRegisterMetaType<QList<bool>>("QList<bool>");
    for (auto &f : mFilter)
        f.store(1);
    for (auto &c : mAlarmCond)
        c.store(0);
    for (int i = 0; i < 8; ++i)
        mNumberStates << false;
    mOutputTimer.setInterval(kOutputPeriodMs);
    connect(&mOutputTimer, &QTimer::timeout, this, &AlarmModel::sendOutputs);
}

AlarmModel::~AlarmModel()
{
    mOutputTimer.stop();
}

void AlarmModel::setChannelModel(ChannelModel &model)
{
    mUnits = unitLookupOf(&model);
}

void AlarmModel::setUnitLookup(UnitLookup lookup)
{
    mUnits = lookup ? std::move(lookup) : unitLookupOf(nullptr);
}

// ---- the decisions ------------------------------------------------------

bool AlarmModel::isHit(const HitInput &in, double x, QString *error)
{
    const AlarmArg &a = in.arg;
    // A logic channel looks at nothing but its logic setting: 2 hits on the value 1, 1 hits on the
    // value 0, and only while the unit's condition byte enables it.
    if (in.logicChannel) {
        *error = QStringLiteral("logic");
        return in.logicEnabled && ((x == 1 && a.logic == 2) || (x == 0 && a.logic == 1));
    }
    switch (a.type) {
    case 1:
        *error = QStringLiteral("level");
        if (a.slope == 0)
            return x >= a.level;
        if (a.slope == 1)
            return x < a.level;
        return false;
    case 2:
        *error = QStringLiteral("window");
        // The bounds belong to the inside: with 2 to 4, a value of 4 hits for state 0 and not for
        // state 1.
        if (a.state == 0)
            return a.lower <= x && x <= a.upper;
        if (a.state == 1)
            return x > a.upper || x < a.lower;
        return false;
    default:
        return false;
    }
}

bool AlarmModel::step(Counter &c, bool hit, int filter, bool hold)
{
    if (!hit) {
        // With hold on a miss neither ends an alarm nor restarts the count.
        if ((c.state == Pending || c.state == InAlarm) && !hold) {
            c.state = Normal;
            c.count = 0;
        }
        return false;
    }
    if (c.state == InAlarm)
        return false;
    if (c.state == Normal)
        c.state = Pending;
    // With filter 3 the count goes 1, 2, 3 and the third hit raises the alarm; without hold, a
    // miss after the second starts again from 0.
    if (filter >= c.count)
        ++c.count;
    if (filter == c.count) {
        c.state = InAlarm;
        return true;
    }
    return false;
}

bool AlarmModel::isActive(const QList<int> &states, bool andMode)
{
    if (!andMode)
        return states.contains(InAlarm);
    // Channels that are Off do not count under AND, but one InAlarm is needed: Off with InAlarm is
    // active, all Off is not.
    bool any = false;
    for (int s : states) {
        if (s == Off)
            continue;
        if (s != InAlarm)
            return false;
        any = true;
    }
    return any;
}

int AlarmModel::roundedSlopeTime(int time, double interval)
{
    if (interval < 1)
        return time;
    // Only the whole seconds of the interval count. At an interval of 2, a time of 1 becomes 2, 5
    // becomes 6 and 4 stays.
    const int m = int(interval);
    if (time < m)
        return m;
    if (time > m)
        return m * int(std::ceil(double(time) / m));
    return time;
}

int AlarmModel::slopeSamples(int time, double interval)
{
    if (interval <= 0 || time <= 0)
        return 0;
    // Whole samples; the nudge keeps 3 s ÷ 0.1 s from becoming 29.
    return int(std::floor(double(time) / interval + 1e-9));
}

int AlarmModel::requiredIntervalMs(int openChannels, double interval)
{
    // Each full 30 channels ask for 10 ms. With 90 channels t is 30: an interval of 30 ms passes
    // and gives 0, a shorter one is refused with the next step, 50.
    const int t = (openChannels / 30) * 10;
    if (wholeMs(interval) >= t)
        return 0;
    if (t >= 11 && t <= 20)
        return 20;
    if (t >= 21 && t <= 50)
        return 50;
    return qMax(t, 100);
}

int AlarmModel::followingLogId(int id)
{
    // 999998 is followed by 999999, and 999999 by 1, so 0 is not used.
    return (id % kLastLogId) + 1;
}

QString AlarmModel::timeText(unsigned long long index, double interval)
{
    // Multiplied before rounding, so rounding errors do not add up over a run: sample 250 at 0.01
    // s is 2.5 s.
    return formatTime(wholeMs(double(index) * interval));
}

// ---- per sample ---------------------------------------------------------

AlarmModel::ChannelState *AlarmModel::findChannel(const QString &chName)
{
    // Needs mChannels sorted by the same comparison, as testStart leaves it. The pointer holds
    // until the next testStart rebuilds the list.
    const auto it = std::lower_bound(mChannels.begin(), mChannels.end(), chName,
        [](const ChannelState &c, const QString &name) { return c.slot.name < name; });
    return it != mChannels.end() && it->slot.name == chName ? &*it : nullptr;
}

void AlarmModel::evaluateChannel(
    ChannelState &cs, double x, const QString &time, UnitWalk<UnitReadLocker> &walk)
{
    const ChMessage *ch = walk.record(cs.slot);
    if (!ch)
        return;
    const std::array<quint8, 8> &logicCond = walk.unit()->mAlarmLogicCond;
    const double interval = mRecordInterval.load();
    const bool hold = mAlarmHold.load();
    bool slopeFed = false;

    for (int i = 0; i < 8; ++i) {
        const AlarmArg &a = ch->alarms[size_t(i)];
        Counter &counter = cs.counters[size_t(i)];
        QString error;
        bool hit = false;
        // Asked before the alarm type, so a type of 0 does not switch a logic channel's alarm off.
        if (ch->inputType == InputType::Logic) {
            HitInput in { a, true, logicCond[size_t(i)] != 0 };
            hit = isHit(in, x, &error);
        } else if (a.type == 0) {
            // An entry still open stays open here; it is ended when the alarm is next raised, or
            // by reset.
            counter.state = Off;
            continue;
        } else if (a.type == 3) {
            error = QStringLiteral("slope");
            int t = a.time;
            if (interval >= 1) {
                const int rounded = roundedSlopeTime(t, interval);
                // Only noted here, because the record is being read under the walk's read lock;
                // alarmCondition stores the time afterwards.
                if (rounded != t)
                    mRoundedTimes.push_back({ &cs, i, rounded });
                t = rounded;
            }
            const int n = slopeSamples(t, interval);
            if (n > 0) {
                std::deque<double> &history = cs.slopeHistory;
                // One history per channel, fed by its first slope alarm.
                if (!slopeFed) {
                    slopeFed = true;
                    // Makes room for the new value, also after the time was shortened: with n = 3,
                    // at most two values stay and the new one follows.
                    while (!history.empty() && int(history.size()) >= n)
                        history.pop_front();
                    history.push_back(x);
                }
                // Nothing hits until n values are there. The level is the rise over the whole
                // time: with t = 3 and level 6, going from 10 to 17 gives 7/3, above 6/3, and
                // hits.
                hit = int(history.size()) == n
                    && (history.back() - history.front()) / t > a.level / t;
            }
        } else {
            hit = isHit(HitInput { a, false, false }, x, &error);
        }

        AlarmMessage &pending = cs.pending[size_t(i)];
        if (step(counter, hit, mFilter[size_t(i)].load(), hold)) {
            // An entry still open from before (its kind was switched off and
            // on) is ended, so no row stays open for ever.
            if (pending.logged)
                closeEntry(cs, i, time);
            // Only prepared, not logged yet: openEntries writes it once the number is active,
            // which under AND can be samples later, and the start time stays that of this sample.
            pending = AlarmMessage();
            pending.alarm = numberText(i);
            pending.chName = cs.slot.name;
            pending.error = error;
            pending.startTime = time;
        }
    }
}

void AlarmModel::closeEntry(ChannelState &cs, int number, const QString &time)
{
    updataDB(cs.logIds[size_t(number)], time);
    // Must go to 0, or a later hit would step past the filter: at filter 3 the count would go from
    // 3 to 4, and step's test for equality would fail.
    cs.counters[size_t(number)].count = 0;
    cs.pending[size_t(number)].logged = false;
}

void AlarmModel::openEntries(int number, bool andMode, const QString &time)
{
    for (ChannelState *cs : mInSample) {
        Counter &c = cs->counters[size_t(number)];
        AlarmMessage &e = cs->pending[size_t(number)];
        if (c.state == InAlarm) {
            if (e.logged)
                continue;
            e.id = mNextLogId;
            e.logged = true;
            dataToDB(e);
            cs->logIds[size_t(number)] = e.id;
            mNextLogId = followingLogId(mNextLogId);
        } else if (!andMode && c.state == Normal && e.logged) {
            // Under OR one channel's entry can end while others keep the number active; under AND
            // it is left to closeEntries.
            closeEntry(*cs, number, time);
        }
    }
}

void AlarmModel::closeEntries(int number, bool andMode, const QString &time)
{
    for (ChannelState *cs : mInSample) {
        Counter &c = cs->counters[size_t(number)];
        // An alarm not logged keeps its state; under AND it goes on waiting for the other
        // channels.
        if (!cs->pending[size_t(number)].logged)
            continue;
        if (c.state == Normal) {
            closeEntry(*cs, number, time);
        } else if (andMode && c.state == InAlarm) {
            // Under AND every channel must reach its filter again.
            c.state = Normal;
            closeEntry(*cs, number, time);
        }
    }
}

void AlarmModel::alarmCondition(unsigned long long index, QMap<QString, float> *sample)
{
    if (!mAlarmSwitch.load() || !sample)
        return;
    QMutexLocker lock(&mEvalMutex);
    // Kept for reset, which has no sample of its own and ends entries at this one's time.
    mSampleIndex = index;
    const QString time = timeText(index, mRecordInterval.load());

    // The sample's channels that have a state, in key order: the sample and
    // the states are both sorted by name, so one pass pairs them.
    mInSample.clear();
    mRoundedTimes.clear();
    {
        // Lives only in this block, so its read lock is gone before the write locks below are
        // asked for.
        UnitWalk<UnitReadLocker> walk(mUnits, mEpochs);
        auto cs = mChannels.begin();
        const auto end = mChannels.end();
        for (auto it = sample->constBegin(); it != sample->constEnd() && cs != end; ++it) {
            const QString &name = it.key();
            // With states A, B, C and a sample of A and C, B is passed over: its counters stay and
            // it is left out of this sample's decision.
            while (cs != end && cs->slot.name != name && cs->slot.name < name)
                ++cs;
            if (cs == end || cs->slot.name != name)
                continue;
            mInSample.push_back(&*cs);
            if (!name.isEmpty())
                evaluateChannel(*cs, double(it.value()), time, walk);
        }
    }
    // The rounded time is what the alarm now uses; the settings screen
    // shows it too (in memory; the unit file keeps its own).
    for (const RoundedTime &r : mRoundedTimes) {
        if (const QSharedPointer<UnitBase> unit = mUnits(r.channel->slot.unitId)) {
            UnitWriteLocker write(unit.data());
            if (ChMessage *ch = unit->channelMessage(r.channel->slot.name))
                ch->alarms[size_t(r.alarm)].time = r.time;
        }
    }

    std::array<bool, 8> active {};
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        const bool andMode = mAlarmCond[size_t(i)].load() != 0;
        // Pulse channels are logged but never make a number active; the
        // same decision as isActive over the other channels' states.
        bool inAlarm = false;
        bool notInAlarm = false;
        for (const ChannelState *cs : mInSample) {
            if (cs->pulse)
                continue;
            const int state = cs->counters[size_t(i)].state;
            if (state == InAlarm)
                inAlarm = true;
            else if (state != Off)
                notInAlarm = true;
        }
        const bool on = andMode ? inAlarm && !notInAlarm : inAlarm;
        if (on)
            openEntries(i, andMode, time);
        else
            closeEntries(i, andMode, time);
        active[size_t(i)] = on;
        any = any || on;
    }

    // Taken inside mEvalMutex, as reset does; the opposite order elsewhere could deadlock.
    QMutexLocker out(&mOutMutex);
    mOutputQueue.append(any);
    // Rebuilt only on a change: the list is shared with the readers.
    bool changed = mNumberStates.size() != 8;
    for (int i = 0; i < 8 && !changed; ++i)
        changed = mNumberStates.at(i) != active[size_t(i)];
    if (changed) {
        QList<bool> states;
        for (bool on : active)
            states << on;
        mNumberStates = states;
    }
}

// ---- run, clear, outputs --------------------------------------------------

void AlarmModel::reset()
{
    {
        QMutexLocker lock(&mEvalMutex);
        const QString time = timeText(mSampleIndex, mRecordInterval.load());
        for (const QString &name : chOpensSnapshot()) {
            ChannelState *entry = findChannel(name);
            if (!entry)
                continue;
            for (int i = 0; i < 8; ++i) {
                Counter &c = entry->counters[size_t(i)];
                // Off stays Off, so a number the channel does not use still cannot hold back an
                // AND.
                if (c.state == Pending || c.state == InAlarm)
                    c.state = Normal;
                c.count = 0;
                if (entry->pending[size_t(i)].logged)
                    closeEntry(*entry, i, time);
            }
        }
        QMutexLocker out(&mOutMutex);
        // Otherwise the timer could send an older "on" after the two "off" words below.
        mOutputQueue.clear();
    }
    ControlProtocol *hub = ControlProtocol::getInstance();
    // Sent whatever the buzzer switch says, so a buzzer still sounding when that was switched off
    // goes quiet too.
    hub->driverControl(ORDER_BUZZER, false);
    hub->driverControl(ORDER_ALARM_OUTPUT, false);
}

void AlarmModel::onClearAlarm()
{
    reset();
    QList<bool> states;
    for (int i = 0; i < 8; ++i)
        states << false;
    {
        QMutexLocker out(&mOutMutex);
        mNumberStates = states;
    }
    // Emitted after the lock is released, since a directly connected receiver may call
    // alarmStates, which takes it.
    emit sigAlarmState(states);
}

void AlarmModel::testStart()
{
    {
        QMutexLocker out(&mOutMutex);
        mOutputQueue.clear();
        mOutputQueue.reserve(1024);
    }
    mOutputTimer.start();
    QMutexLocker lock(&mEvalMutex);
    mNextLogId = 1;
    mSampleIndex = 0;
    // Cleared before the resize below, so every channel starts with new counters and no slope
    // history.
    mChannels.clear();
    mLog.startRun();
    QStringList names = chOpensSnapshot();
    // findChannel and the pairing in alarmCondition rely on sorted names without duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    mChannels.resize(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        mChannels[size_t(i)].slot = UnitSlot(names.at(i));
        mChannels[size_t(i)].pulse = names.at(i).startsWith(QLatin1Char('P'));
    }
}

void AlarmModel::testStop()
{
    // The order matters: reset queues the end of the open entries, endRun commits them, and only
    // then does the list read show them closed.
    reset();
    mLog.endRun();
    emit sigAlarmMsg(mLog.select(mHistory, mSource));
    QList<bool> states;
    for (int i = 0; i < 8; ++i)
        states << false;
    {
        QMutexLocker out(&mOutMutex);
        mNumberStates = states;
    }
    emit sigAlarmState(states);
    mOutputTimer.stop();
}

void AlarmModel::sendOutputs()
{
    bool value = false;
    {
        QMutexLocker out(&mOutMutex);
        if (mOutputQueue.isEmpty())
            return;
        // Only the newest result counts: at 0.01 s some 30 samples gather in 300 ms and one value
        // is sent.
        value = mOutputQueue.last();
        mOutputQueue.clear();
    }
    ControlProtocol *hub = ControlProtocol::getInstance();
    // With the buzzer switch off the buzzer is left as it is.
    if (mAlarmBuzzer.load())
        hub->driverControl(ORDER_BUZZER, value);
    hub->driverControl(ORDER_ALARM_OUTPUT, value);
}

void AlarmModel::setOutputPeriod(int ms)
{
    mOutputTimer.setInterval(ms);
}

QList<bool> AlarmModel::alarmStates() const
{
    QMutexLocker out(&mOutMutex);
    return mNumberStates;
}

// ---- settings -------------------------------------------------------------

bool AlarmModel::switchAllowed(int *minimumMs) const
{
    const int minimum = requiredIntervalMs(chOpensSnapshot().size(), mRecordInterval.load());
    if (minimumMs)
        *minimumMs = minimum;
    return minimum == 0;
}

void AlarmModel::setAlarmSwitch(bool on)
{
    mAlarmSwitch.store(on);
    if (!on)
        return;
    int minimum = 0;
    if (switchAllowed(&minimum))
        return;
    Prompts::current().noticeWhenReady(QString::number(minimum), PROMPT_INTERVAL_MIN);
    emit sigAlarmSwitchState(false);
}

void AlarmModel::onJudgeAlarmSwitch()
{
    if (!mAlarmSwitch.load() || switchAllowed(nullptr))
        return;
    emit sigAlarmSwitchState(false);
    Prompts::current().noticeWhenReady(PROMPT_ALARM_OFF);
}

void AlarmModel::setRecordInterval(double seconds)
{
    mRecordInterval.store(seconds);
    onJudgeAlarmSwitch();
}

void AlarmModel::setAlarmHold(bool on)
{
    mAlarmHold.store(on);
}

void AlarmModel::setAlarmBuzzer(bool on)
{
    mAlarmBuzzer.store(on);
}

void AlarmModel::setAlarmCond(QList<int> conditions)
{
    // A remote peer may send fewer than eight: the missing ones are OR.
    for (int i = 0; i < 8; ++i)
        mAlarmCond[size_t(i)].store(i < conditions.size() ? conditions.at(i) : 0);
}

void AlarmModel::setFilter(int number, int hits)
{
    if (number < 0 || number >= 8)
        return;
    // Below 1 nothing would be raised: step has counted to 1 before it compares, so 0 would never
    // match.
    mFilter[size_t(number)].store(hits < 1 ? 1 : hits);
}

// ---- the log ----------------------------------------------------------------

void AlarmModel::dataToDB(const AlarmMessage &entry)
{
    mLog.insert(entry);
}

void AlarmModel::updataDB(int id, const QString &stopTime)
{
    mLog.update(id, stopTime);
}

QJsonArray AlarmModel::selectDB()
{
    return mLog.select(mHistory, mSource);
}

QJsonArray AlarmModel::dataFromDB()
{
    return mLog.flushAndSelect(mHistory, mSource);
}

void AlarmModel::publish(const QJsonArray &rows)
{
    emit sigAlarmMsg(rows);
    emit sigAlarmState(alarmStates());
}

void AlarmModel::alarmMessageData()
{
    if (!mAlarmSwitch.load())
        return;
    // The log may be read only on its own thread, so the call is repeated there; the switch is
    // then checked again.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "alarmMessageData", Qt::QueuedConnection);
        return;
    }
    publish(dataFromDB());
}

void AlarmModel::setAlarmMsgOfSour(int number)
{
    qInfo() << "setAlarmMsgOfSour" << number;
    mSource = number == 0 ? QString() : QStringLiteral("ALM%1").arg(number);
    publish(dataFromDB());
}

void AlarmModel::setAlarmHistory(int history)
{
    mHistory = history;
    emit sigAlarmMsg(selectDB());
}
