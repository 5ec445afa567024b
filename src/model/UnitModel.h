#pragma once

#include "ModelBase.h"
#include "base/UnitLookup.h"
#include "data/BufferFileOpr.h"
#include "data/PreTrigRing.h"
#include "base/PortLinks.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <limits>

class AlarmModel;
class ChannelModel;
class DataProducer;
class OperationModel;
class SaveModel;
class TriggerModel;
class UnitConnModel;
namespace platform {
class NestedWait;
}

// The recording engine of a measurement run (settings file
// "config/unit.conf", no key of it used).
//
// A start (resetData) checks the channels and units, prepares the buffer
// files, the pre-trigger ring and automatic saving, then starts the record
// task, the drawing task and, last, the acquisition. The record task takes
// one value per switched-on channel from the acquisition's queues, computes
// the wave-math channels, applies the start and stop triggers and hands
// every recorded sample to five parallel tasks (links, alarms, statistics,
// buffer files, automatic saving), waiting for all of them before the next.
// The drawing task is the clock of the run: once per drawing period it reads
// the visible range back from the buffer files, refreshes the calculations,
// the value table and the alarm list, and admits the next period's samples
// to the record task (the right index).
//
// Threads: the start, the stop, the slots and the setters run on the GUI
// thread; the record task, its per-sample tasks, the drawing task and its
// read-back tasks on the global pool. Nothing waits by spinning: the tasks
// block on the engine's wake-up (right index, record index, recording
// started, stop) or on the acquisition's consumer wake-up, with deadlines.
class UnitModel : public ModelBase
{
    Q_OBJECT
    Q_PROPERTY(double recordInterval READ getRecordInterval)
    Q_PROPERTY(bool trigSwitch READ getTrigSwitch)
    Q_PROPERTY(int preTrigTime READ getPreTrigTime)
public:
    // Most samples kept before a trigger (the trigger settings' own bound).
    static constexpr quint64 kPreTrigMax = 100000;

    // The drawing period for n switched-on channels at record interval r:
    // P in ms, c whole seconds per period, R samples admitted per period.
    struct DrawPeriod
    {
        qint64 periodMs = 1000;
        qint64 seconds = 1;
        quint64 samples = 1;
        // The period equals the record interval: drawn sample by sample.
        bool paced = false;
    };
    static DrawPeriod drawPeriod(int channels, double interval);

    explicit UnitModel(QObject *parent = nullptr);
    ~UnitModel() override;

    // ---- peers (not owned) ----
    // Also the lookup of the live units (modualMessage).
    void setChModel(ChannelModel *model);
    void setUnitConnModel(UnitConnModel *model);
    void setTriggerModel(TriggerModel *model);
    void setOperationModel(OperationModel *model);
    void setAlarmModel(AlarmModel *model);
    void setSaveModel(SaveModel *model);
    void setDataProducer(DataProducer *producer);
    // The ports the run reaches; none until its owner hands them in.
    void setRunLinks(const PortLinks &links);

    // The run's sample buffer store (the operation and save models read it).
    BufferFileOpr *bufferFileOpr() { return &mBufferFileOpr; }

    // ---- settings of the run (GUI thread, between runs) ----
    void setRecordInterval(double seconds);
    double getRecordInterval() const { return mRecordInterval.load(); }
    void setTrigSwitch(bool on);
    bool getTrigSwitch() const { return mTrigSwitch.load(); }
    void setPreTrigTime(int seconds);
    int getPreTrigTime() const { return mPreTrigTime.load(); }
    void setTrigTiming(int timing);
    void setRepeatRecord(bool on);
    void setStopRepeatRecord(bool on);

    // Monitor mode runs (set by the hub).
    std::atomic<bool> mIsMonitor { false };

    quint64 getCurRecordNum();
    void setCurRecordNum(quint64 index);
    quint64 getRightIndex();
    void setRightIndex(quint64 index);

    // ---- run ----
    void resetData();
    // The stop's moment: the acquisition takes no more frames, the units are
    // told to stop and the record task records what was delivered before
    // now, then ends. The rest of the stop (stopTest) may come later, after
    // windows and waits. Once per run; GUI thread.
    void markStop();
    // Ends the run (markStop first where it was not called). A second stop
    // of a run already stopped (a repetition's end, then the user's stop)
    // writes nothing again: it only tells the PC the series is over.
    void stopTest();
    void recordData();
    // Starts the drawing task.
    void updataWaveData();
    // Range read-back into the x and y data.
    void getWaveData(double xLeft, double xRight);
    void setTimeDivChange(double secondsPerDiv);
    void endMonitor();

    // The last range read back (copies, under the range lock).
    QList<double> xData();
    QMap<QString, QList<double>> yData();
    double currentX() const { return mCurX.load(); }

    // How often a task waiting for data or for the display looks again
    // without a wake-up (100 ms).
    void setRecheckMs(int ms) { mRecheckMs.store(qMax(1, ms)); }
    // The record and drawing tasks wait with nothing to do until data come
    // or the run's clock moves (tests on a driven clock settle on it).
    bool tasksIdle() const;
    // Divides the drawing period (1 = as computed); the samples admitted
    // per period stay. For soak runs.
    void setDrawPeriodDivisor(int divisor) { mDrawPeriodDivisor.store(qMax(1, divisor)); }
    // The pause between two runs of a repetitive record (1000 ms).
    void setRepeatPauseMs(int ms) { mRepeatPauseMs = ms; }

    // A count channel's running total for a sample value (record task).
    float conversionCountData(float value, const QString &channel);

public slots:
    void onSetFileSize(qulonglong n);
    void onManualTrig();
    void onRepeatRecord();
    void onGetWaveData(double xLeft, double xRight);
    void onBrowseState(bool state);

signals:
    void sigAppointRangeData(QList<double> xData, QMap<QString, QList<double>> yData);
    void sigTestStart(bool state);
    void sigTrigStop();
    void sigCurXVal(double val);
    void sigTrigTime(QString trigTime);
    void sigTrigState(QString trigState);
    void sigInstantTime(QString instantTime);
    void sigRepeatRecord();

private:
    void init();
    void reportTrigState(const QString &state);
    // Wakes every task waiting on the engine.
    void wakeTasks();
    bool stopRequested() const { return mStopRequest.load() != 0; }

    // record task (UnitModelRecord.cpp)
    void recordTask();
    void dataWriteToPreTrigQueue();
    void dataWriteToBuffFile();
    void preTrigDataToBuffFile();
    void triggerMoment(quint64 index);

    // drawing task (UnitModelDrawing.cpp)
    void drawTask(DrawPeriod period, double interval);
    void drawPass(quint64 m);
    void refreshViews();

    ChannelModel *mChModel = nullptr;
    UnitLookup mUnits;
    UnitConnModel *mUnitConnModel = nullptr;
    TriggerModel *mTriggerModel = nullptr;
    OperationModel *mOperationModel = nullptr;
    AlarmModel *mAlarmModel = nullptr;
    SaveModel *mSaveModel = nullptr;
    DataProducer *mDataProducer = nullptr;
    PortLinks mLinks;

    BufferFileOpr mBufferFileOpr;

    // settings
    std::atomic<double> mRecordInterval { 0.01 };
    std::atomic<qint64> mRecordIntervalMs { 10 };
    std::atomic<bool> mTrigSwitch { false };
    std::atomic<int> mPreTrigTime { 0 };
    std::atomic<int> mTrigTiming { 0 };
    std::atomic<bool> mRepeatRecord { false };
    std::atomic<bool> mStopRepeatRecord { true };
    quint64 mRecordNum = 0;
    quint64 mSavedRecordNum = 0;

    // run state
    std::atomic<int> mStopRequest { 1 };
    // A stop takes what the units delivered before it: the record task goes
    // on without waiting until it runs out.
    std::atomic<bool> mDraining { false };
    // The stop was asked (markStop began): the record task may still take
    // samples while the acquisition stops, but none of them ends, stops or
    // repeats the run.
    std::atomic<bool> mStopAsked { false };
    // The samples a stop records (see stopTest).
    std::atomic<quint64> mDrainEnd { std::numeric_limits<quint64>::max() };
    // The samples taken from the acquisition so far (record task).
    std::atomic<quint64> mAcqSample { 0 };
    // The drawing task waits for the clock or the record index.
    std::atomic<bool> mDrawWaiting { false };
    int mClockWaker = 0;
    QMutex mCurRecordMutex;
    quint64 mCurRecordNum = 0;
    QMutex mRightIndexMutex;
    quint64 mRightIndex = 0;
    QMap<QString, float> mLastValues;
    PreTrigRing mPreTrig;
    QMutex mCountMutex;
    QMap<QString, qint64> mCountTotals;
    QStringList mWaveChs;
    QStringList mPulseChs;
    std::atomic<quint64> mPreTrigCount { 0 };
    quint64 mPreTrigFill = 0;
    bool mPreTrigActive = false;
    std::atomic<bool> mPreTrigReady { true };
    std::atomic<bool> mPreTrigFlushed { false };
    bool mTriggered = false;
    std::atomic<int> mTrigMomentState { 0 };
    std::atomic<bool> mManualTrig { false };
    bool mAnnounceWaiting = true;
    std::atomic<bool> mRecordingStarted { false };
    std::atomic<bool> mRunEnded { true };
    // The run's stop moment was taken (markStop).
    bool mStopMarked = true;
    // stopTest has ended the last run; cleared at every start.
    bool mStopDone = true;
    QFuture<void> mRecordFuture;

    // the engine's wake-up: right index, record index, recording started,
    // stop request, pre-trigger flushed
    QMutex mWakeMutex;
    QWaitCondition mWake;
    std::atomic<int> mRecheckMs { 100 };
    // Tasks waiting for the record index to move (they register under
    // mWakeMutex before they look at it).
    std::atomic<int> mRecordWaiters { 0 };
    int mRepeatPauseMs = 1000;
    platform::NestedWait *mRepeatWait = nullptr;

    // drawing
    QFuture<void> mDrawFuture;
    std::atomic<double> mScreenWidth { 1.0 };
    std::atomic<quint64> mSamplesPerScreen { 100 };
    std::atomic<double> mCurX { 0.0 };
    std::atomic<quint64> mCurIndex { 0 };
    double mLastLeft = -1;
    double mLastRight = -1;
    QList<double> mXData;
    QMutex mYDataMutex;
    QMap<QString, QList<double>> mYData;
    std::atomic<int> mBrowseState { 0 };
    QMutex mRangeMutex;
    std::atomic<int> mDrawPeriodDivisor { 1 };
};
