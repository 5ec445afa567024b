#pragma once

#include "ModelBase.h"
#include "base/ChMessage.h"
#include "base/UnitLookup.h"
#include "model/UnitWalk.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class ChannelModel;

// Decides, sample by sample, whether a run that waits for its trigger may
// start recording and whether a recording run must stop: the start and stop
// conditions of every channel (level edge, window, logic state), their OR or
// AND over the channels, the pulse unit's logic pattern and the external
// trigger input. Also owns the reader of the external trigger input and the
// longest pre-trigger time the record interval allows.
//
// Threads: the two conditions run on the record task's pool thread; run
// start and end and every setter on the GUI thread; the external trigger
// reader on a pool thread of its own.
class TriggerModel : public ModelBase
{
    Q_OBJECT
public:
    // Result of one channel condition.
    enum Result : int { Met = 0, NotMet = 1, NotUsed = 2 };

    // The edge state one channel's start and stop level conditions share.
    struct EdgeState
    {
        double previous = 0.0;
        bool crossed = false;
        bool first = true;
    };

    explicit TriggerModel(QObject *parent = nullptr);
    ~TriggerModel() override;

    void setChannelModel(ChannelModel *model);
    // The units the evaluation reads (setChannelModel sets the registry's).
    void setUnitLookup(UnitLookup lookup);

    // 1 when the start trigger fires on this sample, else 0.
    int startTrigCondition(QMap<QString, float> sample);
    // True when the run must stop on this sample.
    bool stopTrigCondition(QMap<QString, float> sample);

    void testStart();
    void testStop();

    void setRecordInterval(double seconds);
    void setTrigSwitch(bool on);
    void setTrigTiming(int timing);
    void setStartConditon(int condition);
    void setStopConditon(int condition);
    void setExtTrigSwitch(bool on);
    bool getTrigSwitch() const { return mTrigSwitch.load(); }
    int getTrigTiming() const { return mTrigTiming.load(); }

    static int timeToSecond(int day, int hour, int min, int sec);
    // The external input has fired: remembered for the run while the
    // external trigger switch is on.
    void setExtTrig();
    bool extTrigFlag() const;
    // Completed reads of the external trigger input since the reader started.
    int extTrigEvents() const;
    // Stops the external trigger reader. A read blocked in the hub returns
    // only when the hub wakes or closes its device; the reader then ends.
    void stopExtTrigReader();
    // How long the reader waits before reading again after a failed read
    // (a missing device fails at once); 1000 ms.
    void setExtReadRetryMs(int ms);

    // ---- the decisions, free of state ----
    // One level-edge evaluation; direction 0 rising, other falling.
    static int levelEdge(EdgeState &state, double x, double level, int direction);
    // state 0 inside [lower, upper], 1 outside, other never met.
    static int windowCondition(double x, double upper, double lower, int state);
    // byte 1 met on 0, 2 met on 1, other never met.
    static int logicCondition(double x, int byte);
    // OR (andMode false) or AND of channel results: 0, 1 or 2.
    static int combine(const QList<int> &results, bool andMode);
    // The logic channels' results combined by the pulse unit's 1 (OR) or
    // 2 (AND); any other value: not used.
    static int combineLogic(const QList<int> &results, int cond);
    // Whether the start fires: r the other channels, m the logic channels.
    static bool startDecision(int r, int m, int startCondition, bool extSwitch, bool extFlag);
    static bool stopDecision(int r, int m, int stopCondition);
    // [days, hours, minutes, seconds] of 100000 samples at the interval.
    static QList<int> preTrigMaxTime(double interval);

signals:
    void sigPreTrigMaxTime(QList<int> time);

private:
    // One channel's edge state and its last start and stop results.
    struct ChannelState
    {
        UnitSlot slot;
        EdgeState edge;
        bool hasStart = false; // a start result is held
        bool hasStop = false;
        int startResult = Met;
        int stopResult = Met;
    };
    // Evaluates every channel of the sample (under mRunMutex).
    void evaluateSample(const QMap<QString, float> &sample, bool start);
    int evaluate(ChannelState &cs, double x, bool start, UnitWalk<UnitReadLocker> &walk);
    int isStartTrig();
    bool isStopTrig();
    void clearRun();
    // The pulse unit's mLogicStartCond or mLogicStopCond; 0 without it.
    int pulseLogicCond(bool start) const;
    void startReader();

    struct ExtState;

    UnitLookup mUnits;
    std::atomic<double> mRecordInterval { 0.0 };
    std::atomic<bool> mTrigSwitch { false };
    std::atomic<int> mTrigTiming { 0 };
    std::atomic<int> mStartCondition { 0 };
    std::atomic<int> mStopCondition { 0 };
    std::shared_ptr<ExtState> mExt;
    bool mReaderStarted = false;

    // The channels' states, sorted by name, one each; under mRunMutex.
    QMutex mRunMutex;
    std::vector<ChannelState> mRun;
    UnitEpochs mEpochs;
};
