#include "data/DataProducer.h"

#include "Globals.h"
#include "ModelBase.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Every byte as two hexadecimal digits and a blank.
QByteArray hexDump(const QByteArray &bytes)
{
    return bytes.toHex(' ') + ' ';
}

} // namespace

DataProducer::DataProducer(UnitLookup units, QObject *parent)
    : QObject(parent)
    , mUnits(std::move(units))
    , mHub(ControlProtocol::getInstance())
    , mPulseChNames { QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
        QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6"), QStringLiteral("P7"),
        QStringLiteral("P8") }
{
    setClock(platform::monotonicClock());
    for (int id = 0; id < kUnitCount; ++id) {
        mHaveData[size_t(id)].store(false);
        mSilenceMsOf[size_t(id)].store(mSilenceMs);
    }
    resetArrivals();
    connect(mHub.data(), &ControlProtocol::sigUnitFrame, this, &DataProducer::onReadSpiData);
    connect(mHub.data(), &ControlProtocol::sigPulseData, this, &DataProducer::onReadPulseData);
    connect(mHub.data(), &ControlProtocol::sigStartSent, this, &DataProducer::noteStartSent,
        Qt::DirectConnection);
    // The slot readers block in device reads on pool threads; they must be
    // out of them before the hub and the pool go at the end of the program.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DataProducer::stopReaders);
}

DataProducer::~DataProducer()
{
    mClock->removeWaker(mClockWaker);
    // A run that still acquires ends with the program; one stopped already
    // told its units then.
    if (mHub && !mStopped.load())
        stopRun();
    mStopped.store(1);
    mIsRunning.store(false);
    stopReaders();
    clearPendingFrames();
    waitForConversions();
    QMutexLocker locker(&mQueueMapMutex);
    mChQueues.clear();
    qDeleteAll(mAllQueues);
    mAllQueues.clear();
}

void DataProducer::setRecordInterval(double seconds)
{
    mRecordInterval = seconds;
    mRecordIntervalMs = int(seconds * 1000);
    mIntervalUs.store(qMax<qint64>(1, qint64(std::llround(seconds * 1e6))));
    mConversion.setRecordInterval(seconds);
}

void DataProducer::setClock(std::shared_ptr<platform::RunClock> clock)
{
    if (!clock)
        return;
    if (mClock)
        mClock->removeWaker(mClockWaker);
    mClock = std::move(clock);
    // A driven clock that moves may end a wait for a late or silent unit.
    mClockWaker = mClock->addWaker([this] { notifyConsumers(); });
}

int DataProducer::wallWaitMs(qint64 ms) const
{
    if (mClock->driven())
        return 1000;
    return int(qBound<qint64>(1, ms, std::numeric_limits<int>::max()));
}

// ---- start and stop --------------------------------------------------------

void DataProducer::dataProduce()
{
    if (gChOpens.isEmpty() || !mUnits)
        return;
    // A start over a running acquisition: the old run's tasks end first, so
    // that nothing reads the unit plans while they are rebuilt.
    mStopped.store(1);
    clearPendingFrames();
    waitForConversions();

    const QStringList opens = gChOpens;
    {
        QMutexLocker locker(&mQueueMapMutex);
        for (auto it = mChQueues.constBegin(); it != mChQueues.constEnd(); ++it) {
            QMutexLocker unitLocker(&unitMutex(lockIndexOf(it.key())));
            it.value()->clear();
        }
        mChQueues.clear();
    }
    mUnitOpenChs.clear();
    mBlockCount.fill(0);
    mUnitRepeat.fill(0);
    mTcUnit.clear();

    mUnitOpenChs = QtConcurrent::blockingMappedReduced<QMap<quint8, QStringList>>(opens,
        &DataProducer::unitOpenChMap, &DataProducer::unitOpenChReduce,
        QtConcurrent::UnorderedReduce);
    mUnitOpenChs.remove(12);

    for (const QString &name : opens) {
        QQueue<data_type> *queue = mAllQueues.value(name);
        if (!queue) {
            queue = new QQueue<data_type>;
            mAllQueues.insert(name, queue);
        }
        {
            QMutexLocker unitLocker(&unitMutex(lockIndexOf(name)));
            queue->clear();
            queue->reserve(kQueueReserve);
        }
        QMutexLocker locker(&mQueueMapMutex);
        mChQueues.insert(name, queue);
    }

    // Above 10 s one block in (interval / 10 s) is taken; 10 s itself is
    // the units' own slowest interval and repeats once.
    mDecimation = std::fabs(mRecordInterval - 10.0) < 1e-9 ? 0 : int(mRecordInterval / 10.0 + 1e-9);

    for (UnitPlan &plan : mPlans) {
        plan = UnitPlan();
        plan.link.setLateWindowMs(mLateWindowMs.load());
        plan.link.setSilenceMs(mSilenceMs);
        plan.link.configure(mIntervalUs.load(), plan.frameMs, false);
    }
    for (auto it = mUnitOpenChs.begin(); it != mUnitOpenChs.end(); ++it) {
        const quint8 unitId = it.key();
        if (unitId >= kUnitCount)
            continue;
        ModelBase::chSort(it.value());
        UnitPlan &plan = mPlans[unitId];
        plan.unitId = unitId;
        plan.names = it.value();
        plan.lockIndex = plan.names.isEmpty() ? 12 : lockIndexOf(plan.names.first());
        for (const QString &name : qAsConst(plan.names)) {
            plan.chNums.append(ModelBase::chNameToId(name));
            plan.queues.append(mChQueues.value(name));
        }
        mBlockCount[unitId] = 0;
        if (unitId == 0)
            continue; // the pulse unit is configured to the record interval

        const QSharedPointer<UnitBase> unit = mUnits(unitId);
        double sampleInterval = 0;
        bool alternates = false;
        if (unit) {
            UnitReadLocker lock(unit.data());
            sampleInterval = unit->mSampleInterval;
        }
        if (mRecordInterval > sampleInterval * (1 + 1e-9)) {
            // The unit samples faster than it is recorded.
            int step = mDecimation;
            if (step == 0) {
                // Up to 10 s no decimation is defined; a unit set to a faster
                // interval (the PC and server may set any) would record
                // nothing at all. Take every step-th block instead.
                step = sampleInterval > 0 ? qMax(1, qRound(mRecordInterval / sampleInterval)) : 1;
            }
            plan.decimation = step;
            // The counter starts full, so the first block of a run is taken.
            mUnitRepeat[unitId] = quint32(step);
        } else {
            plan.decimation = mDecimation;
            mUnitRepeat[unitId] = mRecordInterval > 0
                ? quint32(std::floor(sampleInterval / mRecordInterval + 0.5))
                : 0;
            alternates = plan.decimation == 0 && mUnitRepeat[unitId] == 3;
        }
        // Below 100 ms a frame carries 100 ms of samples; a unit of which
        // only every so many blocks are taken gives a value per that many.
        plan.frameMs = qMax(100, int(std::lround(sampleInterval * 1000)));
        if (plan.decimation != 0)
            plan.frameMs = qMax(plan.frameMs,
                int(std::lround(plan.decimation * sampleInterval * 1000)));
        mSilenceMsOf[unitId].store(silenceMsFor(plan.frameMs));
        plan.link.configure(mIntervalUs.load(), plan.frameMs, alternates);
    }
    resetArrivals();
    // A unit's first block is measured a sample interval of it after the
    // start, and leads by one sample: a unit slower than the record stands
    // where its values were measured and holds nobody up before its first.
    for (int id = 1; id <= 11; ++id) {
        UnitPlan &plan = mPlans[size_t(id)];
        const quint32 repeat = mUnitRepeat[size_t(id)] == 3 ? 2 : mUnitRepeat[size_t(id)];
        const bool lead = !plan.names.isEmpty() && plan.decimation == 0 && repeat > 1;
        plan.link.beginRun(lead ? repeat - 1 : 0, !plan.names.isEmpty());
        mPosition[size_t(id)].store(plan.link.position());
    }
    mHaveData[0].store(!mPlans[0].names.isEmpty());

    // A late unit holds the others up for its frame period and the late
    // window: their values wait in the queues meanwhile, and so may twice
    // as many (a slow unit queues a frame period of values at once) and a
    // second more, as far as the bytes allow.
    int slowestMs = 0;
    for (int id = 1; id <= 11; ++id) {
        if (!mPlans[size_t(id)].names.isEmpty())
            slowestMs = qMax(slowestMs, mPlans[size_t(id)].frameMs);
    }
    const int ms = mRecordIntervalMs.load();
    const qint64 backlogMs = 2 * (qint64(mLateWindowMs.load()) + slowestMs) + mBacklogMs;
    const qint64 byTime = ms > 0 ? backlogMs / ms + 1 : qint64(kQueueCap);
    const qint64 byBytes = mBacklogBytes / (qint64(sizeof(data_type)) * qMax(1, opens.size()));
    mBacklogLimit.store(int(qBound<qint64>(1, qMin(qMax(byTime, kBacklogFloor), byBytes), kQueueCap)));

    // The conversion state of the run, in place before the first frame.
    mConversion.resetChannelState();
    for (auto it = mUnitOpenChs.constBegin(); it != mUnitOpenChs.constEnd(); ++it) {
        const quint8 unitId = it.key();
        if (unitId >= kUnitCount)
            continue;
        mTcUnit.insert(unitId, false);
        const QSharedPointer<UnitBase> unit = mUnits(unitId);
        if (!unit)
            continue;
        if (unitId != 0) {
            bool tc = false;
            UnitReadLocker lock(unit.data());
            for (size_t i = 0; i < unit->mRangeGear.size(); i += 2) {
                const quint8 kind = unit->mRangeGear[i];
                if (kind >= 3 && kind <= 11)
                    tc = true;
            }
            mTcUnit.insert(unitId, tc);
        } else {
            for (const QString &name : it.value())
                mConversion.initPulseChannel(name, unit.data());
        }
    }

    // The units told to start in one sweep start the run together (each
    // one's first block leads by one, so sample 0 holds a value of every
    // unit); the run's clock starts with the sweep, and so does the units'
    // silence. The axis stands before any frame is taken: one that comes
    // while the start goes out is placed on this run's axis.
    mAxisUs.store(mClock->nowUs());
    mIsRunning.store(true);
    mStopped.store(0);
    mAccepting.store(true);
    notifyConsumers();

    if (!mReadersStarted)
        startReaders();

    mSweepBegun.store(false);
    if (mHub)
        mHub->setTestSwitch(1, mUnitOpenChs.contains(0) ? mRecordInterval : 0);
    // A unit started again later moves no axis.
    mSweepBegun.store(true);
    const qint64 now = mClock->nowMs();
    for (std::atomic<qint64> &last : mLastFrameMs) {
        qint64 starting = kStarting;
        last.compare_exchange_strong(starting, now);
    }
}

void DataProducer::noteStartSent(int unitId)
{
    if (!mAccepting.load())
        return;
    // The run's first sample is where its first start went out.
    if (!mSweepBegun.exchange(true)) {
        mAxisUs.store(mClock->nowUs());
        return;
    }
    // A card or wireless unit counts from its own start command; the pulse
    // unit is placed where its first block was measured, and a unit started
    // anew where its first frame since was.
    if (unitId < 1 || unitId > 11 || mFresh[size_t(unitId)].load())
        return;
    const size_t u = size_t(unitId);
    UnitPlan &plan = mPlans[u];
    if (plan.names.isEmpty())
        return;
    QMutexLocker locker(&unitMutex(plan.lockIndex));
    if (plan.link.startSent(mClock->nowUs() - mAxisUs.load()))
        mPosition[u].store(plan.link.position());
}

void DataProducer::setUnitRefused(int unitId, bool refused)
{
    if (unitId < 1 || unitId > 11 || mRefused[size_t(unitId)].exchange(refused) == refused)
        return;
    if (refused)
        setHaveData(unitId, false);
}

void DataProducer::closeIntake()
{
    mStopUs.store(mClock->nowUs());
    mAccepting.store(false);
}

void DataProducer::stopRun()
{
    qInfo() << "stopRun";
    if (mAccepting.load())
        closeIntake();
    // The acquisition ends before the units are told: a unit that stops
    // sending on the way is not taken for a silent one.
    mStopped.store(1);
    mIsRunning.store(false);
    // Frames held back at the stop are decided now: with one at the unit's
    // pace that kept its jump (before a backlog, what the backlog left of
    // it) it goes on where they were measured, never before their moments;
    // the burst of a hold being delivered keeps its count.
    for (UnitPlan &plan : mPlans) {
        if (plan.names.isEmpty() || mHeldSerial[size_t(plan.unitId)].load() == kAllVisible)
            continue;
        QMutexLocker locker(&unitMutex(plan.lockIndex));
        UnitLink::Effects fx;
        plan.link.stop(linkNow(plan), fx);
        applyLink(plan, fx);
    }
    notifyConsumers();
    if (mHub)
        mHub->setTestSwitch(0, 0);
}

// ---- shared flags and locks --------------------------------------------------

void DataProducer::setHaveData(int unitId, bool state)
{
    if (unitId < 0 || unitId > 11)
        return;
    mHaveData[size_t(unitId)].store(state);
    notifyConsumers();
}

void DataProducer::notifyConsumers()
{
    // The count moves first; a consumer that registers as a waiter after
    // the check below sees the new count before it sleeps.
    mDataGeneration.fetch_add(1);
    if (mConsumerWaiters.load() == 0)
        return;
    QMutexLocker locker(&mConsumerMutex);
    mConsumerWake.wakeAll();
}

void DataProducer::waitForData(quint64 generation, int ms)
{
    QMutexLocker locker(&mConsumerMutex);
    mConsumerWaiters.fetch_add(1);
    if (mDataGeneration.load() == generation) {
        mIdleAt.store(generation);
        mConsumerWake.wait(&mConsumerMutex, ulong(qMax(ms, 1)));
        mIdleAt.store(std::numeric_limits<quint64>::max());
    }
    mConsumerWaiters.fetch_sub(1);
}

bool DataProducer::getHaveData(int unitId)
{
    if (unitId < 0 || unitId > 11)
        return false;
    return mHaveData[size_t(unitId)].load();
}

int DataProducer::lockIndexOf(const QString &chName)
{
    if (chName.isEmpty())
        return 12;
    const QChar first = chName.at(0);
    const int digit = chName.size() > 1 ? chName.at(1).digitValue() : -1;
    if (first == QLatin1Char('U') && digit >= 1 && digit <= 4)
        return digit - 1;
    if (first == QLatin1Char('R') && digit >= 1 && digit <= 7)
        return 3 + digit;
    if (first == QLatin1Char('P'))
        return 11;
    return 12;
}

void DataProducer::setMutex(const QString &chName, bool lock)
{
    QMutex &mutex = unitMutex(lockIndexOf(chName));
    if (lock)
        mutex.lock();
    else
        mutex.unlock();
}

QPair<quint8, QString> DataProducer::unitOpenChMap(const QString &chName)
{
    quint8 unitId = 0xFF;
    if (!chName.isEmpty()) {
        const QChar first = chName.at(0);
        const int digit = chName.size() > 1 ? chName.at(1).digitValue() : -1;
        if (first == QLatin1Char('U') && digit >= 0)
            unitId = quint8(digit);
        else if (first == QLatin1Char('R') && digit >= 0)
            unitId = quint8(digit + 4);
        else if (first == QLatin1Char('P'))
            unitId = 0;
        else if (first == QLatin1Char('W'))
            unitId = 12;
    }
    return qMakePair(unitId, chName);
}

void DataProducer::unitOpenChReduce(
    QMap<quint8, QStringList> &result, const QPair<quint8, QString> &unitAndCh)
{
    result[unitAndCh.first].append(unitAndCh.second);
}

// ---- frame hand-over -----------------------------------------------------------

void DataProducer::onReadSpiData(int unitId, const QByteArray &frame)
{
    if (mStopped.load() || !mUnits)
        return;
    // Card slot frames come with their reader (enqueueFrame).
    if (unitId < 5 || unitId > 11)
        return;
    enqueueFrame(unitId, frame);
}

void DataProducer::onReadPulseData()
{
    if (mStopped.load() || !mUnits || !mHub)
        return;
    enqueueFrame(0, mHub->getPulseData());
}

void DataProducer::enqueueFrame(int unitId, const QByteArray &frame, qint64 intakeUs)
{
    if (unitId < 0 || unitId >= kUnitCount || mRefused[size_t(unitId)].load())
        return;
    // Stamped here, not where a pool task gets to it: a busy pool or queue
    // must not enter a unit's lateness.
    if (intakeUs < 0)
        intakeUs = mClock->nowUs();
    UnitJobs &jobs = mJobs[size_t(unitId)];
    QMutexLocker locker(&jobs.mutex);
    if (mStopped.load() || !mAccepting.load())
        return;
    jobs.frames.enqueue(Intake { frame, intakeUs });
    if (jobs.active)
        return;
    jobs.active = true;
    {
        QMutexLocker idle(&mIdleMutex);
        ++mActiveTasks;
    }
    QtConcurrent::run(QThreadPool::globalInstance(), [this, unitId] { drainUnit(unitId); });
}

void DataProducer::drainUnit(int unitId)
{
    UnitJobs &jobs = mJobs[size_t(unitId)];
    for (;;) {
        Intake intake;
        {
            QMutexLocker locker(&jobs.mutex);
            if (jobs.frames.isEmpty()) {
                jobs.active = false;
                break;
            }
            intake = jobs.frames.dequeue();
        }
        if (unitId == 0)
            convertPulse(intake.frame, intake.us);
        else
            convertFrame(unitId, intake.frame, intake.us);
        // A frame's values are in their queues (or it was dropped).
        notifyConsumers();
    }
    QMutexLocker idle(&mIdleMutex);
    if (--mActiveTasks == 0)
        mIdle.wakeAll();
}

void DataProducer::clearPendingFrames()
{
    for (UnitJobs &jobs : mJobs) {
        QMutexLocker locker(&jobs.mutex);
        jobs.frames.clear();
    }
}

void DataProducer::waitForConversions()
{
    QMutexLocker idle(&mIdleMutex);
    while (mActiveTasks > 0)
        mIdle.wait(&mIdleMutex);
}

// ---- card and wireless frames ------------------------------------------------

void DataProducer::convertBlock(DataConversion &conversion, int unitId, UnitBase *unit,
    const QStringList &names, const QVector<int> &chNums, const unitframe::SampleBlock &block,
    data_type *out)
{
    const int low = block.junctionLow();
    const int high = block.junctionHigh();
    const int n = names.size();
    for (int k = 0; k < n; ++k) {
        out[k] = conversion.dataConversion(
            unitId, k, block.word(k), names.at(k), unit, chNums.at(k), low, high);
    }
}

void DataProducer::appendBlock(UnitPlan &plan, const data_type *values, int count)
{
    appendValues(plan, values, count, true);
}

void DataProducer::appendValues(UnitPlan &plan, const data_type *values, int count, bool copies)
{
    // A clock that runs fast: values taken up (see UnitLink).
    const int from = plan.link.takeDrops(count);
    const int n = plan.names.size();
    const int limit = mBacklogLimit.load();
    const size_t u = size_t(plan.unitId);
    int trimmed = 0;
    for (int k = 0; k < n; ++k) {
        QQueue<data_type> *queue = plan.queues.at(k);
        if (!queue) {
            qWarning() << "q is NULL" << plan.names.at(k);
            continue;
        }
        for (int c = from; c < count; ++c)
            queue->enqueue(copies ? values[k] : values[k * count + c]);
        // The oldest go: the newest keep their places (head index).
        int cut = 0;
        while (queue->size() > limit) {
            queue->dequeue();
            ++cut;
        }
        trimmed = qMax(trimmed, cut);
    }
    if (trimmed > 0) {
        // Values trimmed before the consumer reached their samples would
        // have come too late for them; those past it are lost all the same.
        mTooLate[u].fetch_add(quint64(trimmed));
    }
    plan.link.appended(quint64(count - from), copies);
    mPosition[u].store(plan.link.position(), std::memory_order_relaxed);
    // The placements of values no longer queued are done with.
    if (const QQueue<data_type> *first = plan.queues.value(0))
        plan.link.forgetBefore(plan.link.appendedCount() - quint64(first->size()));
    if (trimmed > 0 && !plan.trimWarned) {
        plan.trimWarned = true;
        qWarning().noquote() << QStringLiteral("%1: the run lags more than %2 values behind; "
                                               "its oldest values are dropped")
                                    .arg(ModelBase::unitIdToUnitName(quint16(plan.unitId)))
                                    .arg(limit);
    }
}

void DataProducer::convertFrame(int unitId, const QByteArray &frame, qint64 intakeUs)
{
    if (mStopped.load() || !mUnits)
        return;
    // Held for the whole frame: the unit and its records stay alive even if
    // it disconnects meanwhile.
    const QSharedPointer<UnitBase> unit = mUnits(unitId);
    if (!unit) {
        qWarning() << "unit" << unitId << "is not live: its data frame is dropped";
        return;
    }
    UnitPlan &plan = mPlans[size_t(unitId)];
    const qint64 arrived = intakeUs / 1000;
    mLastFrameMs[size_t(unitId)].store(arrived);
    const int n = plan.names.size();
    bool burnOut = false;
    double sampleInterval = 0;
    {
        UnitReadLocker lock(unit.data());
        burnOut = unit->mBurnOut;
        sampleInterval = unit->mSampleInterval;
    }
    const bool tcUnit = mTcUnit.value(quint8(unitId), false);
    const bool pairs = tcUnit && burnOut;
    const unitframe::BlockLayout layout {
        unitId <= 4 ? unitframe::CardHeader : unitframe::WirelessHeader, n, tcUnit
    };
    int blocks = unitframe::blocksPerFrame(sampleInterval, pairs);
    const int fitting = layout.fittingBlocks(blocks);
    if (n > 0 && fitting < blocks) {
        // The settings keep a frame's blocks before its CRC; should they not,
        // the blocks that would pass it are not read.
        if (!plan.layoutWarned) {
            qWarning() << "unit" << unitId << ":" << blocks << "blocks of" << layout.blockSize()
                       << "bytes do not fit into a frame; only" << fitting << "are read";
            plan.layoutWarned = true;
        }
        blocks = fitting;
    }

    QMutex &lock = unitMutex(plan.lockIndex);
    quint64 &blockCount = mBlockCount[size_t(unitId)];
    quint32 &counter = mUnitRepeat[size_t(unitId)];

    // How often a measurement block is queued; a ratio of 2.5 alternates
    // 2 and 3.
    auto repeatOf = [&](quint64 count) {
        const quint32 repeat = counter;
        return repeat == 3 ? 2 + quint32((count + plan.longParity) % 2) : repeat;
    };
    // How many values the frame queues from block `i` on and from its last
    // block (where the unit's values are placed); with `count` set the
    // unit's counters move as if they were queued.
    quint64 lastSpan = 1;
    auto valuesFrom = [&](int i, bool count) {
        quint64 ahead = 0;
        lastSpan = 1;
        quint32 taken = counter;
        quint64 blocksTaken = blockCount;
        for (int j = i; j < blocks; ++j) {
            if (pairs && j % 2 == 0)
                continue;
            if (plan.decimation != 0) {
                if (taken >= quint32(plan.decimation)) {
                    ++ahead;
                    ++blocksTaken;
                    taken = 1;
                } else {
                    ++taken;
                }
            } else {
                const quint32 repeat = repeatOf(blocksTaken);
                if (repeat == 0)
                    continue;
                // The first block of a run leads by one sample.
                ahead += blocksTaken == 0 ? repeat + 1 : repeat;
                lastSpan = repeat;
                ++blocksTaken;
            }
        }
        if (count) {
            if (plan.decimation != 0)
                counter = taken;
            blockCount = blocksTaken;
        }
        return ahead;
    };

    quint16 received = 0;
    quint16 computed = 0;
    const bool whole = frame.size() == unitframe::FrameSize;
    if (!whole)
        qWarning() << "unit" << unitId << "data frame of" << frame.size() << "bytes dropped";
    if (!whole || !unitframe::crcOk(frame.constData(), &received, &computed)) {
        if (whole) {
            qWarning() << "============== crc error ============" << unitId << received
                       << computed;
            qInfo().noquote() << unitId << hexDump(frame);
        }
        // The unit counted on: the samples the frame stood for have no
        // value, and the next frame's go where its count says.
        if (n > 0) {
            QMutexLocker locker(&lock);
            const quint64 missed = valuesFrom(0, true);
            if (missed > 0 && unitId >= 1 && unitId <= 11) {
                UnitLink::Effects none;
                plan.link.lost(linkNow(plan), missed, lastSpan, arrived,
                    mFresh[size_t(unitId)].load());
                applyLink(plan, none);
            }
        }
        return;
    }
    if (n == 0)
        return;
    QVarLengthArray<data_type, 32> values(n);
    bool queued = false;

    for (int i = 0; i < blocks; ++i) {
        if (mStopped.load())
            return;
        const unitframe::SampleBlock block(frame.constData() + layout.offset(i), n, tcUnit);
        if (pairs && i % 2 == 0) {
            // A burn-out test reading, kept for the next measurement block.
            for (int k = 0; k < n; ++k)
                mConversion.setBurnOutWord(unitId, k, block.word(k));
            continue;
        }

        if (plan.decimation != 0) {
            if (counter >= quint32(plan.decimation)) {
                convertBlock(mConversion, unitId, unit.data(), plan.names, plan.chNums, block,
                    values.data());
                QMutexLocker locker(&lock);
                if (mStopped.load())
                    return;
                if (!queued && !placeFrame(plan, valuesFrom(i, false), lastSpan, arrived))
                    return;
                appendBlock(plan, values.data(), 1);
                queued = true;
                ++blockCount;
                counter = 1;
            } else {
                ++counter;
            }
            continue;
        }

        convertBlock(
            mConversion, unitId, unit.data(), plan.names, plan.chNums, block, values.data());
        const quint32 repeat = repeatOf(blockCount);
        if (repeat == 0)
            continue;
        QMutexLocker locker(&lock);
        if (mStopped.load())
            return;
        if (!queued) {
            quint64 ahead = valuesFrom(i, false);
            if (counter == 3 && (plan.link.awaitingFirst() || mFresh[size_t(unitId)].load())
                && (lastSpan == 3) != (plan.link.placedMoment(linkNow(plan), arrived).phaseUs >= 0)) {
                // Placed where its frame's last block was measured: that block
                // takes 3 copies when its moment lies at or after the sample
                // nearest to it, and the ones after it go on alternating from
                // there, each from the sample nearest to its own moment.
                plan.longParity ^= 1;
                ahead = valuesFrom(i, false);
            }
            if (!placeFrame(plan, ahead, lastSpan, arrived))
                return;
        }
        // The first block of a run leads by one sample: it stands for the
        // sample before its own as well.
        if (blockCount == 0)
            appendBlock(plan, values.data(), 1);
        appendBlock(plan, values.data(), int(repeatOf(blockCount)));
        queued = true;
        ++blockCount;
    }
}

bool DataProducer::placeFrame(UnitPlan &plan, quint64 ahead, quint64 lastSpan, qint64 arrivedMs)
{
    if (ahead == 0)
        return true;
    const size_t u = size_t(plan.unitId);
    // Started anew or its first frame: it delivers. Else one that did not
    // deliver delivers again, only late: its values go on by its count.
    const bool fresh = mFresh[u].exchange(false);
    const bool first = plan.link.awaitingFirst();
    UnitLink::Effects fx;
    plan.link.frame(linkNow(plan), fx, ahead, lastSpan, arrivedMs, fresh);
    if (fx.beforeStart) {
        // Measured before its start: nothing of it goes in, and its first
        // frame is still awaited.
        mBeforeStart[u].fetch_add(ahead);
        return false;
    }
    if (fresh || first)
        mHaveData[u].store(true);
    else if (!mHaveData[u].load() && !mHaveData[u].exchange(true))
        mAnnounce[u].store(1);
    applyLink(plan, fx);
    return true;
}

// ---- pulse blocks --------------------------------------------------------------

void DataProducer::convertPulse(const QByteArray &block, qint64 intakeUs)
{
    if (mStopped.load() || !mUnits)
        return;
    const QSharedPointer<UnitBase> unit = mUnits(0);
    if (!unit) {
        qWarning() << "the pulse unit is not live: its data block is dropped";
        return;
    }
    UnitPlan &plan = mPlans[0];
    const int n = plan.names.size();
    if (n == 0)
        return;
    const qint64 arrived = intakeUs / 1000;
    mLastFrameMs[0].store(arrived);

    pulseblock::Sections sections;
    switch (pulseblock::parse(block, &sections)) {
    case pulseblock::ParseResult::NoInterval:
        qWarning() << "operator()"
                   << "pulse sample interval is 0";
        return;
    case pulseblock::ParseResult::BadSection:
        qWarning() << "pulse data block with a section beyond its bounds dropped";
        return;
    case pulseblock::ParseResult::Ok:
        break;
    }

    // Values per channel: N = 1 packs two samples into each byte, N of 50
    // to 99 carries two, from 100 on one.
    const quint32 interval = sections.interval;
    int count = interval < 50 ? sections.samples * (interval == 1 ? 2 : 1) : interval < 100 ? 2 : 1;
    if (count <= 0)
        return;
    // Channel-major: the values of plan channel k are at k × count.
    QVarLengthArray<data_type, 8 * 64> values(n * count);
    UnitBase *pulse = unit.data();
    bool logged = false;
    bool complete = false;
    for (int k = 0; k < n; ++k) {
        const int section = plan.chNums.at(k) - 1;
        const QString &name = plan.names.at(k);
        data_type *out = values.data() + k * count;
        if (section < 0 || section >= pulseblock::ChannelCount) {
            std::fill(out, out + count, 0.0f);
            continue;
        }
        for (int c = 0; c < count; ++c) {
            const quint16 raw = pulseblock::value(block, sections, section, c);
            out[c] = mConversion.dataConversion(raw, name, pulse);
        }
        if (interval >= 50 && interval < 100) {
            const quint16 raw0 = pulseblock::value(block, sections, section, 0);
            const quint16 raw1 = pulseblock::value(block, sections, section, 1);
            if (raw0 != 0 || raw1 != 0) {
                qInfo() << "----- 50ms -----" << section << " = " << raw0 << raw1 << out[0]
                        << out[1];
                logged = true;
            }
        }
        if (interval >= 100)
            complete = complete || out[0] >= 0;
    }
    if (logged)
        qInfo().noquote() << "+++++++++++pulse+++++++++" << hexDump(block);
    if (interval >= 100) {
        // A count or speed over several seconds is not complete yet: such a
        // block stands for no sample. A channel not complete while another
        // is records no count (the unit's channels keep one count).
        if (!complete)
            return;
        for (int k = 0; k < n; ++k)
            values[k] = qMax(values[k], 0.0f);
    }

    QMutexLocker locker(&unitMutex(plan.lockIndex));
    if (mStopped.load())
        return;
    if (mBlockCount[0] == 0) {
        // Its start goes out after the cards': its first block stands where
        // it was measured (its last value at the sample nearest to the moment
        // its frame was sent, the frame's own bytes before it came), and
        // leads by one sample of no count. Values that would stand before
        // the lead were counted before the unit was started: they go.
        const qint64 measuredUs
            = intakeUs - mPulseByteUs.load() * pulseblock::frameLength(block, sections);
        UnitLink::Effects fx;
        const int before = plan.link.pulseFirst(linkNow(plan), fx, measuredUs, count, arrived);
        plan.frameMs = plan.link.frameMs();
        applyLink(plan, fx);
        mHaveData[0].store(true);
        const std::vector<data_type> lead(size_t(n), 0.0f);
        appendBlock(plan, lead.data(), 1);
        mBlockCount[0] = 1;
        if (before > 0) {
            const int kept = count - before;
            for (int k = 0; k < n; ++k) {
                std::copy(values.constData() + k * count + before,
                    values.constData() + (k + 1) * count, values.data() + k * kept);
            }
            count = kept;
        }
    } else {
        placeFrame(plan, quint64(count), 1, arrived);
    }
    if (count > 0)
        appendValues(plan, values.constData(), count, false);
}

// ---- the slot readers ------------------------------------------------------------

void DataProducer::startReaders()
{
    mReadersStarted = true;
    if (!mHub)
        return;
    mReadersQuit.store(false);
    for (int slot = 1; slot <= 4; ++slot) {
        mReaders.append(
            QtConcurrent::run(QThreadPool::globalInstance(), [this, slot] { readerLoop(slot); }));
    }
}

void DataProducer::readerLoop(int slot)
{
    // The hub outlives the readers: stopReaders() ends them before it goes.
    ControlProtocol *hub = mHub.data();
    if (!hub)
        return;
    char event[4];
    while (!mReadersQuit.load()) {
        const int got = hub->spiIntRedReg(slot - 1, event);
        if (mReadersQuit.load())
            break;
        QByteArray frame(unitframe::FrameSize, Qt::Uninitialized);
        const int size = hub->spiReadReg(slot - 1, 0, frame.data(), unitframe::FrameSize);
        if (mReadersQuit.load())
            break;
        if (got < 0) {
            // Stopped or failing reads answer at once: do not spin on them.
            readerPause(100);
            continue;
        }
        if (mStopped.load())
            continue; // between runs the frames are read and dropped
        // The event told of a frame: one read short (or not at all) is a
        // frame lost, and its unit's count moves on by it at once.
        if (size != unitframe::FrameSize)
            frame.truncate(qMax(0, size));
        enqueueFrame(slot, frame);
    }
}

void DataProducer::readerPause(int ms)
{
    QMutexLocker locker(&mReaderWaitMutex);
    if (!mReadersQuit.load())
        mReaderWake.wait(&mReaderWaitMutex, ulong(ms));
}

void DataProducer::stopReaders()
{
    if (mReaders.isEmpty())
        return;
    {
        QMutexLocker locker(&mReaderWaitMutex);
        mReadersQuit.store(true);
        mReaderWake.wakeAll();
    }
    if (mHub)
        mHub->stopSpiReads();
    for (QFuture<void> &reader : mReaders)
        reader.waitForFinished();
    mReaders.clear();
}
