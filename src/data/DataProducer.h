#pragma once

#include "base/UnitLookup.h"
#include "data/DataConversion.h"
#include "data/UnitLink.h"
#include "data/SampleBlock.h"
#include "platform/RunClock.h"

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
#include <memory>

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
//   and the first block of a run once more, as a lead of one sample (the
//   unit's count starts where its first block was measured, less that);
// - record intervals above 10 s: one block in (record interval / 10 s);
// - a unit sampling faster than a record interval of 10 s or less: one block
//   in round(record interval / sample interval).
// A queue keeps at most the backlog of values (see setBacklogMs and
// setBacklogBytes), sized from the slowest unit of the run, and never more
// than 100000: past it the oldest go.
//
// The time axis of a run: value k of a channel stands for the moment
// k × record interval after the run's first sample, in every unit. A unit's
// own count places its values while it keeps counting at its pace: each value
// gets its sample index from where the unit was placed (a placement: the
// index of one value, the next ones following it), so a consumer knows the
// index of every queued value (headIndex) and a sample that none of the
// unit's values stands for (a gap) at once. Lateness alone never moves a
// unit; the clock (mClock, sample 0 where the start sweep told its first
// unit) decides only where the count breaks, and then the unit is placed
// where its values were measured: the first value of a frame's last block
// at the moment the frame arrived. A frame's moment is taken where it
// enters the program (the reader's read, the link's hand-over), never where
// a pool task gets to it.
// - Each unit's count starts where its own start command went out (the
//   sweep tells one unit after another, each answering in its own time): a
//   unit whose first frame comes on time stands there (its first block
//   leading by one); one whose first frame comes later than its link's
//   spread allows (it started late) is placed where that frame was
//   measured. A late first frame moves no other unit.
// - A unit placed where its first frame came cannot have measured a value
//   after the moment a later frame came: a burst behind that first frame
//   (frames it held) moves its values back.
// - A unit that is only late keeps its places: the run waits for it up to
//   its frame period and the late window (setLateWindowMs) after its last
//   frame; past it the unit is silent (declareSilent, logged) and its
//   samples record no data once their moment and one frame period have
//   passed, so the run catches up with the clock at once. When it delivers
//   again its values still go by its count; those whose samples were
//   recorded meanwhile are too late, dropped and counted (noteTooLate,
//   logged by noteTaken).
// - A unit started anew (restartUnit: a card put back or registered again)
//   is placed where its values were measured.
// - A break: a unit's lateness jumps beyond its link's own spread of delays
//   between two frames. Its frames are held back until one comes within the
//   spread again (a delay that fell back, or a burst of what it held: it
//   was only late and keeps its count), or until they have kept the jump at
//   the unit's pace for the late window: it lost frames or stopped counting
//   while it was away, and goes on where its frames were measured. A stop
//   decides a hold at once the same way. Meanwhile a sample that neither
//   reading can give one of the held values (they came past the late window
//   for it) is recorded without them: a unit back from a silence does not
//   hold the record up a second time.
// - A frame lost on the way (a CRC, a torn or short read, one the reader
//   or the wireless link could not take whole) is told at once and moves
//   its unit's count on by the frame.
// - Clocks that differ: each unit's link is followed by its least lateness
//   of a while (its baseline, LinkEstimate); only a slope of it sustained
//   over that while is a drift, taken up one sample at a time (a no-data
//   sample for a slow clock, one value dropped for a fast one), counted and
//   logged at most once an hour. A delay that rises and falls back moves
//   nothing.
// - A unit refused for a series (a card of another model in its slot)
//   delivers nothing: its frames are dropped as they come.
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
    // A queue keeps at least this many values, whatever the interval.
    static constexpr qint64 kBacklogFloor = 16;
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

    // The run's clock: the monotonic clock unless a test or benchmark hands
    // in one it drives. Set between runs.
    void setClock(std::shared_ptr<platform::RunClock> clock);
    platform::RunClock &clock() const { return *mClock; }
    // The sample whose moment the clock has reached (0 before the first).
    quint64 clockSample() const { return sampleAt(mClock->nowUs()); }
    // How long a wait for `ms` of the run's clock lasts on the wall: the
    // same on the monotonic clock; a driven clock wakes its waiters itself.
    int wallWaitMs(qint64 ms) const;

    // (Re)starts acquisition for the channels of gChOpens. GUI thread.
    void dataProduce();
    // Takes no more frames from now on (the stop's moment); those handed
    // over before are still converted (waitForConversions): what the units
    // delivered before a stop belongs to the run.
    void closeIntake();
    // Stops the units and the conversion (a frame being converted is left
    // where it is); the queues stay readable.
    void stopRun();
    // After stopRun: the samples a stop records, those whose moment lies
    // before the stop and for which a unit delivered a value.
    quint64 deliveredEnd() const;

    // Whether unit 1-11 delivers data: set when its values are queued,
    // cleared when it is gone or silent (and at a start when it is not
    // connected).
    void setHaveData(int unitId, bool state);
    bool getHaveData(int unitId);

    // ---- units that fall silent or come back during a run ----
    // The shortest grace of a unit (200 ms): see silenceMs.
    void setSilenceMs(int ms);
    // The grace of unit 1-11 in the acquisition that runs: two of its frame
    // periods or two record intervals, whichever is longer, and at least the
    // time above.
    int silenceMs(int unitId) const;
    // How long a run waits, beyond a unit's frame period, for a unit that
    // sends nothing before it counts as silent (3 s: beyond a Wi-Fi unit's
    // jitter and a busy reader's pause).
    void setLateWindowMs(int ms);
    int lateWindowMs() const { return mLateWindowMs.load(); }
    // How long a run may still wait for unit 1-11; 0 or less: it is silent.
    qint64 lateLeftMs(int unitId) const;
    // How long until the moment of `sample` and one frame period of unit
    // 1-11 (by then a frame of it would have come) have passed; 0 or less:
    // the sample of the silent unit is recorded as no data now.
    qint64 missingLeftMs(int unitId, quint64 sample) const;
    // How long one byte of the pulse unit's frames takes on its serial link
    // (ten bits at 500000 baud): its last sample was measured the frame's
    // bytes times that before the frame came.
    void setPulseByteUs(qint64 us) { mPulseByteUs.store(qMax<qint64>(0, us)); }
    // How long until the moment of `sample` has come (rounded up); 0 or
    // less: it has.
    qint64 momentLeftMs(quint64 sample) const;
    // How many values of the last second a queue may hold beyond the wait
    // for the slowest unit (the backlog is twice that wait plus this), and
    // how many bytes all queues together may hold at most.
    void setBacklogMs(int ms);
    void setBacklogBytes(qint64 bytes);
    // The values a queue keeps at most in the acquisition that runs.
    int backlogLimit() const { return mBacklogLimit.load(); }
    // A consumer found `queue` (a channel of the unit) empty past the time
    // the unit may send nothing (its late window, in a run and in monitor
    // mode alike): unless values came meanwhile or frames of the unit wait
    // for their conversion, the unit no longer counts as delivering (logged
    // when it did). True when it does not deliver.
    bool declareSilent(int unitId, const QQueue<data_type> *queue);
    // The consumer's sample index: the sample it takes now (counted from 0
    // at the start of the acquisition). Record task.
    void setConsumerSample(quint64 sample) { mConsumerSample.store(sample); }
    // The sample index of the oldest value in `queue`, a channel of unit
    // 1-11 (past its newest value when empty). The caller holds the unit's
    // lock.
    quint64 headIndex(int unitId, const QQueue<data_type> *queue) const;
    // Whether the oldest value in `queue`, a channel of unit 1-11, is held
    // back for a moment (see the class comment): it is neither taken nor
    // found too late. The caller holds the unit's lock.
    bool heldBack(int unitId, const QQueue<data_type> *queue);
    // Whether none of the values held back of unit 1-11 can stand for
    // `sample`, however their hold-back is decided: as a break they move on
    // past it, and by the unit's count they came later than the run waits
    // for it. The caller holds the unit's lock.
    bool heldPast(int unitId, quint64 sample) const;
    // The samples of unit 1-11 that were taken up because its clock drifted:
    // no-data samples inserted and values dropped.
    quint64 driftGaps(int unitId) const { return mDriftGaps[size_t(qBound(0, unitId, 11))].load(); }
    quint64 driftDrops(int unitId) const
    {
        return mDriftDrops[size_t(qBound(0, unitId, 11))].load();
    }
    // The consumer dropped `count` values of unit 1-11 whose samples were
    // recorded without them.
    void noteTooLate(int unitId, quint64 count);
    // The consumer took a value of unit 1-11 for `sample`: a unit that
    // delivers again after it did not is logged once, with its too-late
    // values.
    void noteTaken(int unitId, quint64 sample);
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

    // Values of one channel delivered as a frame of its unit would deliver
    // them, following the unit's count (its other channels get theirs the
    // same way). For the tests and benchmarks that stand for a unit without
    // its frames. Any thread, while acquiring.
    void deliverValues(const QString &chName, const QList<data_type> &values, bool wake = true);

    // Hands one received frame (a 1300-byte unit data frame, or for unit 0
    // a 1024-byte pulse data block) to the unit's ordered conversion queue;
    // dropped unless acquiring. `intakeUs` is the moment on the run's clock
    // it entered the program (the reader's read, the link's hand-over); by
    // default now. A frame the reader or the link could not take whole is
    // handed over all the same (shorter than a frame, or empty): it moves
    // its unit's count on by a frame. Any thread.
    void enqueueFrame(int unitId, const QByteArray &frame, qint64 intakeUs = -1);
    // While unit 1-11 is refused (a slot whose card went and whose next
    // card has not reported itself, or a card of another model in a slot a
    // series lays out for the old one), its frames are dropped as they come
    // and it delivers nothing: its channels record no data, never another
    // card's values under their names. Started again (restartUnit), it is
    // taken again. GUI thread.
    void setUnitRefused(int unitId, bool refused);
    bool unitRefused(int unitId) const
    {
        return unitId >= 1 && unitId <= 11 && mRefused[size_t(unitId)].load();
    }
    // Unit 0-11's start command of the running acquisition goes out now: its
    // count begins here, wherever the others' began. The start sweep (the
    // hub's sigStartSent) tells it. GUI thread.
    void noteStartSent(int unitId);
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
    // The consumer waits and nothing moved since it began to: it has done
    // all it can with what it has (tests on a driven clock settle on it).
    bool consumerIdle() const { return mIdleAt.load() == mDataGeneration.load(); }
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
    // A wireless unit's frame (5-11), handed over whole by the link, is
    // queued. The card slots' readers queue their frames themselves
    // (enqueueFrame); for ids 1-4 this does nothing.
    void onReadSpiData(int unitId, const QByteArray &frame);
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
        // The unit's frame period in ms (a frame carries at least 100 ms).
        int frameMs = 100;
        // Its link as its frames tell it, and where its values go (under the
        // unit's lock).
        UnitLink link;
        // Which of its blocks take 3 copies where a sample interval of 2.5
        // record intervals alternates 2 and 3: the odd (0) or even (1) ones
        // of its count.
        quint32 longParity = 0;
        bool trimWarned = false;
        bool layoutWarned = false;
    };
    // A frame waiting for its conversion and the moment it entered.
    struct Intake
    {
        QByteArray frame;
        qint64 us;
    };
    struct UnitJobs
    {
        QMutex mutex;
        QQueue<Intake> frames;
        bool active = false;
    };

    static int lockIndexOf(const QString &chName);
    QMutex &unitMutex(int index) { return mUnitMutex[size_t(index)]; }

    // What the run tells unit `u`'s link model now (under its lock), and
    // what the model asked of its queues done, its notes said and its count
    // published for the other threads.
    UnitLink::Now linkNow(const UnitPlan &plan) const;
    // Before the first of the `ahead` values of a frame that arrived at
    // `arrivedMs` is queued (the last `lastSpan` of them copies of its last
    // block), under the unit's lock: its link model places them.
    // False if the frame holds nothing of this run (measured before its start).
    bool placeFrame(UnitPlan &plan, quint64 ahead, quint64 lastSpan, qint64 arrivedMs);
    void applyLink(UnitPlan &plan, UnitLink::Effects &fx);
    // How late the frames of the other delivering units come now beyond
    // their estimates, in µs and at least 0.
    qint64 commonDelayUs(int unitId) const;
    // The sample index whose moment `us` on mClock is (the last one begun
    // by then).
    quint64 sampleAt(qint64 us) const;
    // The moment of sample 0 on mClock, in µs.
    qint64 axisUs() const { return mAxisUs.load(); }
    // The grace of a unit whose frames come every `frameMs`.
    int silenceMsFor(int frameMs) const;
    // Every unit as at the start of an acquisition: not heard from yet, at
    // sample 0, nothing to announce.
    void resetArrivals();
    void drainUnit(int unitId);
    void convertFrame(int unitId, const QByteArray &frame, qint64 intakeUs);
    void convertPulse(const QByteArray &block, qint64 intakeUs);
    // Appends `count` copies of each value of a block under the unit lock;
    // past the backlog the oldest values go.
    void appendBlock(UnitPlan &plan, const data_type *values, int count);
    // Appends `count` values to each channel of the unit: `copies` of one
    // value per channel (values[k]), or a series per channel
    // (values[k × count + c]).
    void appendValues(UnitPlan &plan, const data_type *values, int count, bool copies);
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
    std::array<std::atomic<bool>, kUnitCount> mRefused {};
    // The start sweep of the run told its first unit (or is over).
    std::atomic<bool> mSweepBegun { false };
    const QStringList mPulseChNames;

    // Moves the wake-up count and wakes the waiting consumers.
    void notifyConsumers();

    std::atomic<quint64> mDataGeneration { 0 };
    std::atomic<int> mConsumerWaiters { 0 };
    std::atomic<quint64> mIdleAt { std::numeric_limits<quint64>::max() };
    QMutex mConsumerMutex;
    QWaitCondition mConsumerWake;

    // Silent units and units that come back (see the class comment).
    static constexpr qint64 kStarting = std::numeric_limits<qint64>::max();
    std::shared_ptr<platform::RunClock> mClock;
    int mClockWaker = 0;
    // The moment (µs) stopRun was asked.
    std::atomic<qint64> mStopUs { 0 };
    // Frames are taken (from dataProduce until stopRun).
    std::atomic<bool> mAccepting { false };
    int mSilenceMs = 200;
    std::atomic<int> mLateWindowMs { 3000 };
    std::atomic<qint64> mPulseByteUs { 20 };
    int mBacklogMs = 1000;
    qint64 mBacklogBytes = qint64(64) << 20;
    // The moment of sample 0 on mClock (µs) and the record interval (µs).
    std::atomic<qint64> mAxisUs { 0 };
    std::atomic<qint64> mIntervalUs { 10000 };
    // Per unit: when its last frame came (kStarting while its start command
    // goes out), whether it was started anew since, its grace, the sample
    // index of the next value it queues (under the unit's lock), what to
    // announce when the consumer takes its values again (0 nothing, 1 it
    // delivers again, 2 it was started anew) and its too-late values.
    std::array<std::atomic<qint64>, kUnitCount> mLastFrameMs;
    std::array<std::atomic<bool>, kUnitCount> mFresh;
    std::array<std::atomic<int>, kUnitCount> mSilenceMsOf;
    std::array<std::atomic<quint64>, kUnitCount> mPosition;
    std::array<std::atomic<int>, kUnitCount> mAnnounce;
    std::array<std::atomic<quint64>, kUnitCount> mTooLate;
    // Values a unit delivered that it measured before it was started.
    std::array<std::atomic<quint64>, kUnitCount> mBeforeStart;
    // Per unit, published by its link model for the other threads (see
    // applyLink): whether values are held back (from which serial), how much
    // later than its estimate its last frame came (µs), and what its drift
    // took up.
    static constexpr quint64 kAllVisible = UnitLink::kAllVisible;
    std::array<std::atomic<quint64>, kUnitCount> mHeldSerial;
    std::array<std::atomic<qint64>, kUnitCount> mExtraUs;
    std::array<std::atomic<quint64>, kUnitCount> mDriftGaps;
    std::array<std::atomic<quint64>, kUnitCount> mDriftDrops;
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
