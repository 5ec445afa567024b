#pragma once

#include "base/UnitLookup.h"
#include "data/DataConversion.h"
#include "data/SampleBlock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <limits>

class ControlProtocol;
class UnitBase;

// Turns the raw data of the units into one FIFO of engineering values per
// switched-on channel, fitted to the record interval, for the record tasks.
//
// Where the data comes from:
// - card slots 1-4: four endless reader tasks on the global pool wait for a
//   slot's event, read its 1300-byte frame and hand it over;
// - wireless units 5-11: the board link's sigTcpData, on the GUI thread;
// - the pulse unit: the board link's sigPulseData, on the GUI thread.
// Each unit has one ordered queue of received frames, drained by at most one
// pool task at a time, so a unit's frames are converted in the order they
// came and its counters and conversion state are never updated by two
// tasks at once.
//
// How a frame is fitted to the record interval:
// - a unit sampling as fast as the record interval or slower: each block is
//   queued round(sample / record interval) times (2.5 alternates 2 and 3),
//   and the first block of a run once more, as a lead of one block;
// - record intervals above 10 s: one block in (record interval / 10 s);
// - a unit sampling faster than a record interval of 10 s or less: one block
//   in round(record interval / sample interval).
// At record intervals below 1 s a frame is dropped whole when the consumer
// already lags more than one second behind (besides the unit's lead block
// and the time a silent unit may hold it up, see below); a queue never holds
// more than 100000 values (the oldest go).
//
// Units that fall silent or come back during a run:
// - a card or wireless unit that sends no frame for its silence time (two
//   frame periods or two record intervals, whichever is longer, at least
//   setSilenceMs) holds the consumer up no longer: the consumer declares it
//   silent (declareSilent) and records its no-data value while it is;
// - a unit that delivers again after it was started anew (a card put back)
//   or after a long absence has its values placed at the sample index of the
//   moment they arrive, beside the values the other units deliver then; the
//   consumer records no data until it gets there. A unit that was only late
//   goes on where it stopped: its values for the samples recorded without
//   them are skipped (joinOffset). Positions count the values queued since
//   the start, in the consumer's sample index (setConsumerSample).
//
// Consumers (the record tasks) find a channel's queue in mChQueues under
// mQueueMapMutex and take values between setMutex(name, true) and
// setMutex(name, false). A queue found once stays a valid object for the
// producer's lifetime: a new start empties and re-enters queues, it never
// frees one.
class DataProducer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double recordInterval READ getRecordInterval WRITE setRecordInterval)
public:
    static constexpr int kQueueCap = 100000;
    static constexpr int kQueueReserve = 1024;
    static constexpr int kUnitCount = 12; // unit ids 0 (pulse) to 11
    static constexpr int kLockCount = 13;

    // `units` finds the live units (an empty lookup: no acquisition). It is
    // set once and only read afterwards, from the pool tasks as well.
    explicit DataProducer(UnitLookup units, QObject *parent = nullptr);
    explicit DataProducer(ChannelModel *chModel, QObject *parent = nullptr)
        : DataProducer(chModel ? unitLookupOf(chModel) : UnitLookup(), parent)
    {
    }
    ~DataProducer() override;

    void setRecordInterval(double seconds);
    double getRecordInterval() const { return mRecordInterval; }

    // (Re)starts acquisition for the channels of gChOpens. GUI thread.
    void dataProduce();
    // Stops the units and the conversion; the queues stay readable.
    void stopRun();

    // Whether unit 1-11 delivers data: set when its values are queued,
    // cleared when it is gone or silent (and at a start when it is not
    // connected).
    void setHaveData(int unitId, bool state);
    bool getHaveData(int unitId);

    // ---- units that fall silent or come back during a run ----
    // The shortest time a unit may send nothing before it counts as silent
    // (200 ms: two frame periods of a card).
    void setSilenceMs(int ms);
    // The silence time of unit 1-11 in the acquisition that runs: two of
    // its frame periods or two record intervals, whichever is longer, and
    // at least the time above.
    int silenceMs(int unitId) const;
    // How long unit 1-11 may still send nothing before it counts as silent;
    // 0 or less: it is silent now. Any thread.
    qint64 silenceLeftMs(int unitId) const;
    // A consumer found `queue` (a channel of the unit) empty past the unit's
    // silence time: unless values came meanwhile or frames of the unit wait
    // for their conversion, the unit no longer counts as delivering (logged
    // when it did). True when it does not deliver.
    bool declareSilent(int unitId, const QQueue<data_type> *queue);
    // The consumer's sample index: the sample it takes now (counted from 0
    // at the start of the acquisition). Record task.
    void setConsumerSample(quint64 sample) { mConsumerSample.store(sample); }
    // Where the values of unit 1-11 begin again, seen from `sample`, once
    // it delivers after it did not: > 0 that many samples later (its
    // channels record no data until then), < 0 that many of its values stand
    // for samples already recorded without them (they are skipped), 0 nothing
    // pending. Record task, once per unit and sample.
    qint64 joinOffset(int unitId, quint64 sample);
    // Whether unit 1-11 takes part in the acquisition that runs.
    bool acquiresFrom(int unitId) const;
    // Starts one unit of the running acquisition again (a card that came
    // back and was set up again). GUI thread.
    void restartUnit(int unitId);

    // Locks (true) or unlocks (false) the queue lock of a channel's unit.
    void setMutex(const QString &chName, bool lock);

    // The map and reduce steps that group gChOpens by unit id.
    static QPair<quint8, QString> unitOpenChMap(const QString &chName);
    static void unitOpenChReduce(
        QMap<quint8, QStringList> &result, const QPair<quint8, QString> &unitAndCh);

    // Hands one received frame (a 1300-byte unit data frame, or for unit 0
    // a 1024-byte pulse data block) to the unit's ordered conversion queue;
    // dropped unless acquiring. Any thread.
    void enqueueFrame(int unitId, const QByteArray &frame);
    // Blocks until every frame handed over so far has been converted (or
    // dropped, when stopped).
    void waitForConversions();
    // Ends the four slot reader tasks for good: wakes them out of their
    // reads (which stay stopped afterwards) and waits for them. Run when
    // the application quits and by the destructor.
    void stopReaders();

    DataConversion &conversion() { return mConversion; }
    bool isStopped() const { return mStopped.load() != 0; }

    // ---- the consumers' wake-up ----
    // A count that moves whenever values were appended to a queue, the
    // acquisition started or stopped, or a unit's delivering flag changed.
    // A consumer reads it before it looks at its queue and, finding nothing,
    // waits with it: the wait ends as soon as the count has moved, or after
    // `ms` at the latest. Any thread.
    quint64 dataGeneration() const { return mDataGeneration.load(); }
    void waitForData(quint64 generation, int ms);
    // Ends the consumers' present waits (a consumer's own stop request).
    void wakeConsumers() { notifyConsumers(); }

    // ---- read by the record tasks ----
    QMutex mQueueMapMutex;
    QMap<QString, QQueue<data_type> *> mChQueues;
    std::atomic<bool> mIsRunning { false };

    // Converts the channels of one sample block (the values of `names`, in
    // order) into `out`. Used by the frame conversion; public so that its
    // cost can be measured on its own.
    static void convertBlock(DataConversion &conversion, int unitId, UnitBase *unit,
        const QStringList &names, const QVector<int> &chNums, const unitframe::SampleBlock &block,
        data_type *out);

public slots:
    // A wireless unit's frame (5-11) is ready: it is copied from the link
    // at once and queued. The card slots' readers queue their frames
    // themselves (enqueueFrame); for ids 1-4 this does nothing.
    void onReadSpiData(int unitId);
    // A pulse data block is ready.
    void onReadPulseData();

private:
    // What one unit needs for a run, built by dataProduce and then only
    // read, except the counters, which only the unit's own task touches.
    struct UnitPlan
    {
        QStringList names;
        QVector<int> chNums;
        QVector<QQueue<data_type> *> queues;
        int unitId = 0;
        int lockIndex = 12;
        // Blocks between two taken ones; 0 queues every block (repeat mode).
        int decimation = 0;
        // Values a queue may hold beyond one second's backlog: the unit's
        // lead block and what a silent unit may let pile up.
        int backlogSlack = 0;
        // Its present frame comes after a start or a long absence (not
        // merely late). Only the unit's own conversion touches it.
        bool fresh = false;
        bool layoutWarned = false;
    };
    struct UnitJobs
    {
        QMutex mutex;
        QQueue<QByteArray> frames;
        bool active = false;
    };

    static int lockIndexOf(const QString &chName);
    QMutex &unitMutex(int index) { return mUnitMutex[size_t(index)]; }

    // Under the unit's lock, before its values are queued: a unit that did
    // not deliver comes back, placed at the sample of this moment.
    void noteDelivery(const UnitPlan &plan);
    // The silence time of a unit sampling every `sampleInterval` s.
    int silenceMsFor(double sampleInterval) const;
    // Every unit as at the start of an acquisition: not heard from yet,
    // started anew, nothing queued, nothing to join.
    void resetArrivals();
    void drainUnit(int unitId);
    void convertFrame(int unitId, const QByteArray &frame);
    void convertPulse(const QByteArray &block);
    // Appends `count` copies of each value of a block under the unit lock.
    void appendBlock(const UnitPlan &plan, const data_type *values, int count);
    void clearPendingFrames();
    void startReaders();
    void readerLoop(int slot);
    // Sleeps up to `ms` unless the readers are told to end.
    void readerPause(int ms);

    DataConversion mConversion;
    const UnitLookup mUnits;
    QPointer<ControlProtocol> mHub;

    QMap<quint8, QStringList> mUnitOpenChs;
    std::array<quint64, kUnitCount> mBlockCount {};
    std::array<quint32, kUnitCount> mUnitRepeat {};
    int mDecimation = 0;
    std::atomic<int> mStopped { 1 };
    double mRecordInterval = 0.01;
    std::atomic<int> mRecordIntervalMs { 10 };
    QMap<quint8, bool> mTcUnit;
    bool mReadersStarted = false;
    std::atomic<int> mBacklogLimit { 100 };
    std::array<QMutex, kLockCount> mUnitMutex;
    std::array<std::atomic<bool>, kUnitCount> mHaveData {};
    const QStringList mPulseChNames;

    // Moves the wake-up count and wakes the waiting consumers.
    void notifyConsumers();

    std::atomic<quint64> mDataGeneration { 0 };
    std::atomic<int> mConsumerWaiters { 0 };
    QMutex mConsumerMutex;
    QWaitCondition mConsumerWake;

    // Silent units and units that come back (see the class comment).
    static constexpr qint64 kStarting = std::numeric_limits<qint64>::max();
    static constexpr quint64 kNoJoin = std::numeric_limits<quint64>::max();
    QElapsedTimer mClock;
    int mSilenceMs = 200;
    // Per unit: when its last frame came (kStarting while its start
    // command goes out), whether it was started anew since, its silence
    // time, the sample index of the next value it queues, and where its
    // values begin again after it did not deliver.
    std::array<std::atomic<qint64>, kUnitCount> mLastFrameMs;
    std::array<std::atomic<bool>, kUnitCount> mFresh;
    std::array<std::atomic<int>, kUnitCount> mSilenceMsOf;
    std::array<std::atomic<quint64>, kUnitCount> mPosition;
    std::array<std::atomic<quint64>, kUnitCount> mJoinAt;
    std::atomic<quint64> mConsumerSample { 0 };

    std::array<UnitPlan, kUnitCount> mPlans;
    std::array<UnitJobs, kUnitCount> mJobs;
    // Every queue ever handed out, by channel name (see the class comment).
    QHash<QString, QQueue<data_type> *> mAllQueues;

    // Conversion tasks running or scheduled.
    QMutex mIdleMutex;
    QWaitCondition mIdle;
    int mActiveTasks = 0;

    // The slot reader tasks.
    QVector<QFuture<void>> mReaders;
    std::atomic<bool> mReadersQuit { false };
    QMutex mReaderWaitMutex;
    QWaitCondition mReaderWake;
};
