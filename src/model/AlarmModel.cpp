#include "AlarmModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPair>
#include <QThread>

#include <cmath>

namespace {

constexpr int kOutputPeriodMs = 300;
constexpr int kLastLogId = 999999;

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
    return (id % kLastLogId) + 1;
}

QString AlarmModel::timeText(unsigned long long index, double interval)
{
    return formatTime(wholeMs(double(index) * interval));
}

// ---- per sample ---------------------------------------------------------

AlarmModel::ChannelCopy AlarmModel::readChannel(const QString &chName) const
{
    ChannelCopy copy;
    const QSharedPointer<UnitBase> unit = mUnits(chNameToUnitId(chName));
    if (!unit)
        return copy;
    UnitReadLocker lock(unit.data());
    const ChMessage *ch = unit->channelMessage(chName);
    if (!ch)
        return copy;
    copy.found = true;
    copy.inputType = ch->inputType;
    copy.alarms = ch->alarms;
    copy.logicCond = unit->mAlarmLogicCond;
    return copy;
}

void AlarmModel::evaluateChannel(const QString &chName, double x, const QString &time)
{
    auto entry = mChannels.find(chName);
    if (entry == mChannels.end() || chName.isEmpty())
        return;
    const ChannelCopy c = readChannel(chName);
    if (!c.found)
        return;
    ChannelState &cs = entry.value();
    const double interval = mRecordInterval.load();
    const bool hold = mAlarmHold.load();
    bool slopeFed = false;
    QList<QPair<int, int>> roundedTimes; // (alarm index, time) to store back

    for (int i = 0; i < 8; ++i) {
        const AlarmArg &a = c.alarms[size_t(i)];
        Counter &counter = cs.counters[size_t(i)];
        QString error;
        bool hit = false;
        if (c.inputType == InputType::Logic) {
            HitInput in { a, true, c.logicCond[size_t(i)] != 0 };
            hit = isHit(in, x, &error);
        } else if (a.type == 0) {
            counter.state = Off;
            continue;
        } else if (a.type == 3) {
            error = QStringLiteral("slope");
            int t = a.time;
            if (interval >= 1) {
                const int rounded = roundedSlopeTime(t, interval);
                if (rounded != t)
                    roundedTimes << qMakePair(i, rounded);
                t = rounded;
            }
            const int n = slopeSamples(t, interval);
            if (n > 0) {
                std::deque<double> &history = mSlopeHistory[chName];
                // One history per channel, fed by its first slope alarm.
                if (!slopeFed) {
                    slopeFed = true;
                    while (!history.empty() && int(history.size()) >= n)
                        history.pop_front();
                    history.push_back(x);
                }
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
            pending = AlarmMessage();
            pending.alarm = numberText(i);
            pending.chName = chName;
            pending.error = error;
            pending.startTime = time;
        }
    }

    if (!roundedTimes.isEmpty()) {
        // The rounded time is what the alarm now uses; the settings screen
        // shows it too (in memory; the unit file keeps its own).
        if (const QSharedPointer<UnitBase> unit = mUnits(chNameToUnitId(chName))) {
            UnitWriteLocker lock(unit.data());
            if (ChMessage *ch = unit->channelMessage(chName)) {
                for (const auto &r : qAsConst(roundedTimes))
                    ch->alarms[size_t(r.first)].time = r.second;
            }
        }
    }
}

void AlarmModel::closeEntry(ChannelState &cs, int number, const QString &time)
{
    updataDB(cs.logIds[size_t(number)], time);
    cs.counters[size_t(number)].count = 0;
    cs.pending[size_t(number)].logged = false;
}

void AlarmModel::openEntries(int number, const QStringList &channels, bool andMode)
{
    const QString time = timeText(mSampleIndex, mRecordInterval.load());
    for (const QString &name : channels) {
        ChannelState &cs = mChannels[name];
        Counter &c = cs.counters[size_t(number)];
        AlarmMessage &e = cs.pending[size_t(number)];
        if (c.state == InAlarm) {
            if (e.logged)
                continue;
            e.id = mNextLogId;
            e.logged = true;
            dataToDB(e);
            cs.logIds[size_t(number)] = e.id;
            mNextLogId = followingLogId(mNextLogId);
        } else if (!andMode && c.state == Normal && e.logged) {
            closeEntry(cs, number, time);
        }
    }
}

void AlarmModel::closeEntries(int number, const QStringList &channels, bool andMode)
{
    const QString time = timeText(mSampleIndex, mRecordInterval.load());
    for (const QString &name : channels) {
        ChannelState &cs = mChannels[name];
        Counter &c = cs.counters[size_t(number)];
        if (!cs.pending[size_t(number)].logged)
            continue;
        if (c.state == Normal) {
            closeEntry(cs, number, time);
        } else if (andMode && c.state == InAlarm) {
            // Under AND every channel must reach its filter again.
            c.state = Normal;
            closeEntry(cs, number, time);
        }
    }
}

void AlarmModel::alarmCondition(unsigned long long index, QMap<QString, float> *sample)
{
    if (!mAlarmSwitch.load() || !sample)
        return;
    QMutexLocker lock(&mEvalMutex);
    mSampleIndex = index;
    const QString time = timeText(index, mRecordInterval.load());

    QStringList channels; // of the sample, with a state entry, in key order
    for (auto it = sample->constBegin(); it != sample->constEnd(); ++it) {
        if (!mChannels.contains(it.key()))
            continue;
        channels << it.key();
        evaluateChannel(it.key(), double(it.value()), time);
    }

    QList<bool> active;
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        const bool andMode = mAlarmCond[size_t(i)].load() != 0;
        QList<int> states;
        for (const QString &name : qAsConst(channels)) {
            // Pulse channels are logged but never make a number active.
            if (!name.startsWith(QLatin1Char('P')))
                states << mChannels[name].counters[size_t(i)].state;
        }
        const bool on = isActive(states, andMode);
        if (on)
            openEntries(i, channels, andMode);
        else
            closeEntries(i, channels, andMode);
        active << on;
        any = any || on;
    }

    QMutexLocker out(&mOutMutex);
    mOutputQueue.append(any);
    mNumberStates = active;
}

// ---- run, clear, outputs --------------------------------------------------

void AlarmModel::reset()
{
    {
        QMutexLocker lock(&mEvalMutex);
        const QString time = timeText(mSampleIndex, mRecordInterval.load());
        for (const QString &name : chOpensSnapshot()) {
            auto entry = mChannels.find(name);
            if (entry == mChannels.end())
                continue;
            for (int i = 0; i < 8; ++i) {
                Counter &c = entry->counters[size_t(i)];
                if (c.state == Pending || c.state == InAlarm)
                    c.state = Normal;
                c.count = 0;
                if (entry->pending[size_t(i)].logged)
                    closeEntry(*entry, i, time);
            }
        }
        QMutexLocker out(&mOutMutex);
        mOutputQueue.clear();
    }
    ControlProtocol *hub = ControlProtocol::getInstance();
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
    mChannels.clear();
    mSlopeHistory.clear();
    mLog.startRun();
    for (const QString &name : chOpensSnapshot())
        mChannels.insert(name, ChannelState());
}

void AlarmModel::testStop()
{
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
    if (MessageWin::getInstance()->getIsShow())
        PromptWin::instance(QString::number(minimum), PROMPT_INTERVAL_MIN, true, false)->show();
    emit sigAlarmSwitchState(false);
}

void AlarmModel::onJudgeAlarmSwitch()
{
    if (!mAlarmSwitch.load() || switchAllowed(nullptr))
        return;
    emit sigAlarmSwitchState(false);
    if (MessageWin::getInstance()->getIsShow())
        PromptWin::instance(PROMPT_ALARM_OFF, true, false)->show();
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
