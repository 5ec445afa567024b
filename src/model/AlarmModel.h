#pragma once

#include "ModelBase.h"
#include "base/ChMessage.h"
#include "model/AlarmLog.h"
#include "base/UnitLookup.h"
#include "model/UnitWalk.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ChannelModel;

// Alarm evaluation of every recorded sample, with the alarm log and the
// buzzer and alarm-output words.
//
// Per sample and channel each of the eight alarm numbers is decided (level,
// window, slope or logic), consecutive hits are counted against the number's
// filter, alarms stay latched while alarm hold is on, and the channels of
// each number are combined by OR or AND; an active number opens log
// entries, an inactive one closes them. A 300 ms timer on the GUI thread
// sends the newest "any number active" to the buzzer and the alarm output.
//
// Threads: alarmCondition runs on a pool thread of the per-sample tasks;
// everything else on the GUI thread. The evaluation lock keeps a sample and
// a clear apart; the output queue and the number states have a lock of
// their own, so the timer never waits for an evaluation.
class AlarmModel : public ModelBase
{
    Q_OBJECT
public:
    // A channel's state for one alarm number.
    enum State : int { Off = 0, Pending = 1, Normal = 2, InAlarm = 3 };

    // One alarm number's settings with what the hit needs of its channel.
    struct HitInput
    {
        AlarmArg arg;
        bool logicChannel = false;
        bool logicEnabled = false; // the unit's condition byte is nonzero
    };
    // One step of a channel's alarm number.
    struct Counter
    {
        int state = Normal;
        int count = 0;
    };

    explicit AlarmModel(QObject *parent = nullptr);
    ~AlarmModel() override;

    void setChannelModel(ChannelModel &model);
    // The units the evaluation reads (setChannelModel sets the registry's).
    void setUnitLookup(UnitLookup lookup);

    // ---- evaluation ----
    void alarmCondition(unsigned long long index, QMap<QString, float> *sample);
    void testStart();
    void testStop();

    void setRecordInterval(double seconds);
    void setAlarmSwitch(bool on);
    void setAlarmHold(bool on);
    void setAlarmBuzzer(bool on);
    void setAlarmCond(QList<int> conditions);
    void setFilter(int number, int hits);
    bool getAlarmSwitch() const { return mAlarmSwitch.load(); }
    QList<bool> alarmStates() const;

    // The output period (300 ms).
    void setOutputPeriod(int ms);
    int outputPeriod() const { return mOutputTimer.interval(); }

    // ---- the log ----
    void dataToDB(const AlarmMessage &entry);
    void updataDB(int id, const QString &stopTime);
    QJsonArray selectDB();
    QJsonArray dataFromDB();
    void setAlarmHistory(int history);
    AlarmLog &log() { return mLog; }

    // ---- the decisions, free of state ----
    // Whether a level, window or logic alarm hits; slope alarms are decided
    // by slopeHit. `error` receives the condition text.
    static bool isHit(const HitInput &in, double x, QString *error);
    // One sample of a channel's alarm number: hit or miss against the filter.
    // True when the alarm is raised on this sample.
    static bool step(Counter &c, bool hit, int filter, bool hold);
    // Whether the number is active over the channels' states (pulse
    // channels already left out); andMode for a nonzero condition.
    static bool isActive(const QList<int> &states, bool andMode);
    // The slope time brought to whole multiples of the record interval
    // (intervals of 1 s and more).
    static int roundedSlopeTime(int time, double interval);
    // Samples a slope alarm of `time` seconds looks back over.
    static int slopeSamples(int time, double interval);
    // Minimum record interval in ms shown when the switch is refused; 0
    // when `openChannels` allow `interval`.
    static int requiredIntervalMs(int openChannels, double interval);
    static int followingLogId(int id);
    // The record time of sample `index` as the log writes it.
    static QString timeText(unsigned long long index, double interval);

public slots:
    // The main screen's "Alarm Clear" (root "clearalarm()").
    void onClearAlarm();
    void onJudgeAlarmSwitch();
    // Drawing period: publishes the list and the number states while the
    // alarm switch is on (any thread).
    void alarmMessageData();
    // Main screen's alarm display: 0 every number, 1 to 8 that number only.
    void setAlarmMsgOfSour(int number);

signals:
    void sigAlarmMsg(QJsonArray rows);
    void sigAlarmState(QList<bool> states);
    void sigAlarmSwitchState(bool on);

private:
    // One channel of the run, in name order.
    struct ChannelState
    {
        UnitSlot slot;
        bool pulse = false;
        std::array<Counter, 8> counters;
        std::array<AlarmMessage, 8> pending;
        std::array<int, 8> logIds {};
        // Recent values for the slope alarms, fed by the first of them.
        std::deque<double> slopeHistory;
    };
    // A slope time brought to a whole multiple of the interval, to store.
    struct RoundedTime
    {
        ChannelState *channel;
        int alarm;
        int time;
    };

    ChannelState *findChannel(const QString &chName);
    void evaluateChannel(ChannelState &cs, double x, const QString &time,
        UnitWalk<UnitReadLocker> &walk);
    void openEntries(int number, bool andMode, const QString &time);
    void closeEntries(int number, bool andMode, const QString &time);
    void closeEntry(ChannelState &ch, int number, const QString &time);
    void reset();
    void sendOutputs();
    void publish(const QJsonArray &rows);
    bool switchAllowed(int *minimumMs) const;

    UnitLookup mUnits;
    AlarmLog mLog;

    std::atomic<bool> mAlarmSwitch { false };
    std::atomic<bool> mAlarmHold { false };
    std::atomic<bool> mAlarmBuzzer { false };
    std::array<std::atomic<int>, 8> mFilter;
    std::array<std::atomic<int>, 8> mAlarmCond;
    std::atomic<double> mRecordInterval { 0.01 };

    // Evaluation state, under mEvalMutex.
    QMutex mEvalMutex;
    std::vector<ChannelState> mChannels; // sorted by name, one each
    UnitEpochs mEpochs;
    // Per-sample lists, kept to reuse their memory.
    std::vector<ChannelState *> mInSample; // the sample's channels, in order
    std::vector<RoundedTime> mRoundedTimes;
    int mNextLogId = 1;
    unsigned long long mSampleIndex = 0;

    // Shared with the GUI thread's timer and publishing, under mOutMutex.
    mutable QMutex mOutMutex;
    QVector<bool> mOutputQueue;
    QList<bool> mNumberStates;

    QTimer mOutputTimer;
    QString mSource; // "" every number, else "ALM<n>"
    int mHistory = 1; // 1 latest 100, 0 first 100
};
