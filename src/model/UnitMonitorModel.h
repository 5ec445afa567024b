#pragma once

#include "ModelBase.h"
#include "model/SampleTaker.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QQueue>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ChannelModel;
class DataProducer;
class UnitConnModel;

// Monitor mode: the live values of the switched-on channels as a moving
// waveform and in the value table, with nothing recorded (no buffer files,
// triggers, alarms or saving). Two pool tasks: the record task takes one
// sample after another from the producer's queues as a run's record task
// does (SampleTaker: on the run's clock, each unit's values at their
// samples, no unit gone or silent holding the others up) and keeps a short
// history; the drawing task hands the history to the waveform once per
// drawing period and refreshes the table's current values.
//
// Threads: start, stop and the setters on the GUI thread; the two tasks on
// the global pool. The record task holds a unit's lock only around its
// queue accesses and the display lock only while it extends the history;
// the drawing task takes the display lock for its copy. The tasks wait on
// condition variables, never by spinning.
class UnitMonitorModel : public ModelBase
{
    Q_OBJECT
public:
    // Values kept per channel: one screen of 100 samples plus one.
    static constexpr int kHistory = 101;
    // A unit whose queues are longer than this after a take has them
    // emptied: the display never falls more than ten values behind (the
    // samples of the values dropped show no data).
    static constexpr int kMaxBacklog = 10;

    explicit UnitMonitorModel(QObject *parent = nullptr);
    // Stops a running monitor and waits for its tasks.
    ~UnitMonitorModel() override;

    void setChModel(ChannelModel *model) { mChModel = model; }
    void setUnitConnModel(UnitConnModel *model) { mUnitConnModel = model; }
    void setDataProducer(DataProducer *producer) { mDataProducer = producer; }
    void setRecordInterval(double seconds) { mRecordInterval = seconds; }
    // Seconds per division: a screen is ten of them.
    void setTimeDivChange(double seconds);
    // The drawing period (1000 ms; tests shorten it).
    void setDrawPeriodMs(int ms) { mDrawPeriodMs = ms; }
    // The longest the record task waits on an empty queue before it looks
    // again (the producer's wake-up normally ends the wait sooner).
    void setRecheckMs(int ms) { mRecheckMs.store(qMax(1, ms)); }

    // Refused (nothing happens) with only wave-math channels on, without
    // peers or without a record interval.
    void monitorStart();
    void monitorStop();
    bool isMonitoring() const { return !mStop.load(); }

    // The x values and each channel's history for from..to seconds into
    // mXValues and mWaveData (drawing task).
    void getWaveData(double from, double to);
    // Current values into the value table (on), or "-" in its first five
    // value columns (off).
    void instantValue(bool on);

    // Read access for the tests.
    quint64 sampleCount() const { return mSampleCount.load(); }
    float curValue(const QString &chName) const;

    // What monitor mode overrides, kept by the hub while it runs and given
    // back when it ends: record interval text, time-per-division text,
    // numeric display type and each unit's update interval text.
    QString mSavedRecordInterval;
    QString mSavedTimeDiv;
    int mSavedNumDisplayType = 0;
    QMap<QString, QString> mSavedUpdateVal;

signals:
    void sigCurXVal(double val);
    void sigAppointRangeData(QList<double> xData, QMap<QString, QList<double>> yData);
    void sigInstantTime(QString instantTime);

private:
    void recordTask();
    void drawTask();
    // The backlog rule for the `count` channels of one unit at `chs`, after
    // a sample was taken of them.
    void dropBacklog(const SampleTaker::Channel *chs, int count);
    // Waits until the producer may have appended since `generation` was
    // read, a stop, or the re-check time.
    void waitForQueues(quint64 generation);
    // Blocks the drawing task until `ready` holds or `ms` passed (ms < 0:
    // no time limit).
    template <typename Pred>
    void drawWait(int ms, Pred ready);
    void wakeAll();

    UnitConnModel *mUnitConnModel = nullptr;
    DataProducer *mDataProducer = nullptr;
    ChannelModel *mChModel = nullptr;
    QFuture<void> mRecordFuture;
    QFuture<void> mDrawFuture;
    // Newest value per channel; written by the record task and read by the
    // drawing pass, both under the display lock.
    QMap<QString, float> mCurValue;
    QMap<QString, QQueue<double>> mHistory;
    QMap<QString, QQueue<double>> mHistorySnapshot;
    std::atomic<bool> mStop { true };
    std::atomic<int> mRecheckMs { 100 };
    std::atomic<bool> mDrawing { false };
    std::atomic<quint64> mSampleCount { 0 };
    QMap<QString, QList<double>> mWaveData;
    QList<double> mXValues;
    quint64 mDrawStep = 0;
    // Set from the GUI thread (time per division) while the drawing task reads it.
    std::atomic<quint64> mScreenSamples { 0 };
    double mRecordInterval = 0;
    double mCurX = 0;
    double mScreenWidth = 1.0;
    mutable QMutex mDisplayMutex;
    quint64 mDrawTarget = 0;
    int mDrawPeriodMs = 1000;
    // The names the tasks work on, fixed at start.
    QStringList mChNames;

    std::mutex mWakeMutex;
    std::condition_variable mWake;
};
