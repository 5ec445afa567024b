/*
 * Shows the open channels live from memory: one pool task takes samples from the producer into
 * bounded histories, a second one draws them period by period. monitorStart resets the shared
 * state, launches both tasks and then starts the acquisition; the first sample taken sets
 * mDrawing, which releases the drawing task. Values and histories pass between the tasks under
 * mDisplayMutex, while flag and count changes are announced through mWake. monitorStop has to end
 * the record task before the drawing task. Channels whose names start with W get no curve and show
 * a dash.
 */
#include "model/UnitMonitorModel.h"

#include "Globals.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"
#include "model/TableValueModel.h"
#include "model/UnitConnModel.h"
#include "platform/NestedWait.h"

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
const QString kDash = QStringLiteral("-");
bool isWaveMath(const QString &name)
{
    return name.startsWith(QLatin1Char('W'));
}

// The negated tests turn NaN away as well as zero and negative input. The cast drops a part
// sample: 1 s at 0.3 s gives 3.
quint64 samplesIn(double seconds, double interval)
{
    if (!(interval > 0) || !(seconds > 0))
        return 0;
    return quint64(ModelBase::wholeSteps(seconds, interval));
}
} // namespace

UnitMonitorModel::UnitMonitorModel(QObject *parent)
    : ModelBase(QString(), parent)
{
    // The drawing task's signals cross to the GUI thread.
    qRegisterMetaType<QList<double>>("QList<double>");
    qRegisterMetaType<QMap<QString, QList<double>>>("QMap<QString,QList<double>>");
}

UnitMonitorModel::~UnitMonitorModel()
{
    // Both tasks capture this, so they must have ended before the members go.
    if (!mStop.load() || mRecordFuture.isRunning() || mDrawFuture.isRunning())
        monitorStop();
}

void UnitMonitorModel::setTimeDivChange(double seconds)
{
    mScreenWidth = 10 * seconds;
    mScreenSamples = samplesIn(mScreenWidth, mRecordInterval);
}

float UnitMonitorModel::curValue(const QString &chName) const
{
    QMutexLocker lock(&mDisplayMutex);
    return mCurValue.value(chName);
}

void UnitMonitorModel::wakeAll()
{
    {
        // The empty locked block is needed because the flags change outside the mutex. A waiter
        // has either not tested its condition yet and will see the change, or is already asleep
        // and gets the notify; without the lock the wake-up could fall between its test and its
        // sleep and be lost.
        std::lock_guard<std::mutex> lock(mWakeMutex);
    }
    mWake.notify_all();
}

void UnitMonitorModel::monitorStart()
{
    const QStringList open = chOpensSnapshot();
    if (open.isEmpty() || isWaveMath(open.first()))
        return;
    if (!mDataProducer || !mUnitConnModel || !mChModel) {
        qInfo() << "monitorStart" << "a peer is null";
        return;
    }
    if (!(mRecordInterval > 0)) {
        // No sample count per second or per screen without an interval.
        qInfo() << "monitorStart" << "record interval is 0";
        return;
    }
    // A cleared mStop means a monitor is under way, and a second start is ignored.
    if (!mStop.load())
        return;
    mChNames = open;
    {
        QMutexLocker lock(&mDisplayMutex);
        mHistory.clear();
        for (const QString &name : open)
            mHistory.insert(name, QQueue<double>());
    }
    TableValueModel *table = TableValueModel::getInstance();
    for (int row = 0; row < open.size(); ++row) {
        for (int column = 1; column <= 5; ++column)
            table->changeVal(row, column, kDash);
    }
    for (int id = 1; id <= 11; ++id)
        mDataProducer->setHaveData(id, mUnitConnModel->getUnitConnState(id));

    // The flags are reset before the launch: a set mStop would end the record task at once, and a
    // stale mDrawing would let the drawing task go before the first sample.
    mStop.store(false);
    mDrawing.store(false);
    mSampleCount.store(0);
    mRecordFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this] { recordTask(); });
    mXValues.clear();
    mWaveData.clear();
    mDrawFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this] { drawTask(); });

    platform::waitEvents(10);
    mDataProducer->dataProduce();
}

void UnitMonitorModel::monitorStop()
{
    if (mDataProducer)
        mDataProducer->stopRun();
    // Set before the wake-ups, so that a woken task finds it. The record task may sleep in the
    // producer and the drawing task on mWake, hence two calls.
    mStop.store(true);
    wakeAll();
    if (mDataProducer)
        mDataProducer->wakeConsumers();
    mRecordFuture.waitForFinished();
    // Cleared only after the record task has ended, since that task sets mDrawing again with each
    // sample it takes. Cleared earlier, the flag could come back and the wait for the drawing task
    // would not end.
    mDrawing.store(false);
    wakeAll();
    mDrawFuture.waitForFinished();
    // Cards that changed model meanwhile are taken in now.
    if (mUnitConnModel)
        mUnitConnModel->applyDeferred();
    {
        QMutexLocker lock(&mDisplayMutex);
        mHistory.clear();
    }
    emit sigInstantTime(QStringLiteral("0d 00:00:00.000"));
    instantValue(false);
}

// ---- record task -------------------------------------------------------

void UnitMonitorModel::waitForQueues(quint64 generation)
{
    if (!mStop.load())
        mDataProducer->waitForData(generation, mRecheckMs.load());
}

// Expects at least one channel, all neighbours of the same unit: the first one's name picks the
// mutex and its queue length decides for the rest. Past the limit the queues are emptied, not just
// trimmed to it.
void UnitMonitorModel::dropBacklog(const SampleTaker::Channel *chs, int count)
{
    // The unit's channels keep their values alike: all go at once. Its
    // count stays, so its next values still stand at their samples.
    mDataProducer->setMutex(chs[0].name, true);
    if (chs[0].queue->size() > kMaxBacklog) {
        for (int k = 0; k < count; ++k)
            chs[k].queue->clear();
    }
    mDataProducer->setMutex(chs[0].name, false);
}

void UnitMonitorModel::recordTask()
{
    DataProducer *producer = mDataProducer;
    // Samples as a run takes them: each unit's values stand at their
    // samples, a sample is shown once its moment has come, and a unit that
    // is gone or silent holds nobody up.
    SampleTaker taker(producer, mUnitConnModel,
        SampleTaker::Consumer { [this] { return mStop.load(); }, nullptr, nullptr,
            [this] { return mRecheckMs.load(); } });
    QVector<SampleTaker::Channel> channels;
    bool planned = false;
    quint64 sample = 0;
    while (!mStop.load()) {
        // Read before mIsRunning is looked at, so that a change after the look ends the wait at
        // once.
        const quint64 generation = producer->dataGeneration();
        if (!producer->mIsRunning.load()) {
            waitForQueues(generation);
            continue;
        }
        // The queue map is complete once the acquisition runs.
        if (!planned) {
            channels = taker.channels(unitLookupOf(mChModel));
            planned = true;
        }
        producer->setConsumerSample(sample);
        // A false result ends this task but leaves mDrawing as it is; monitorStop clears it.
        if (!taker.takeAll(channels, sample))
            return;
        // Walks unit by unit: channels of units A, A, B give one call for the first two and one
        // for the third.
        for (int first = 0; first < channels.size();) {
            const int end = SampleTaker::unitEnd(channels, first);
            dropBacklog(channels.constData() + first, end - first);
            first = end;
        }
        ++sample;
        mDrawing.store(true);
        {
            QMutexLocker lock(&mDisplayMutex);
            for (int k = 0; k < channels.size(); ++k)
                mCurValue.insert(channels.at(k).name, taker.value(k));
            // Each name in mCurValue gets one value per pass, so the histories grow in step and
            // their last entries belong to the same sample; getWaveData relies on this when it
            // pairs from the end.
            for (auto it = mCurValue.constBegin(); it != mCurValue.constEnd(); ++it) {
                if (isWaveMath(it.key()))
                    continue;
                QQueue<double> &history = mHistory[it.key()];
                history.enqueue(double(it.value()));
                while (history.size() > kHistory)
                    history.dequeue();
            }
        }
        // Raised after the histories are filled, so a drawing task that sees the new count also
        // finds the values.
        mSampleCount.fetch_add(1);
        wakeAll();
    }
}

// ---- drawing task ------------------------------------------------------

template <typename Pred>
void UnitMonitorModel::drawWait(int ms, Pred ready)
{
    std::unique_lock<std::mutex> lock(mWakeMutex);
    // A negative ms waits without limit. A timed wait may return with the condition still false,
    // so the caller looks at the flag itself.
    if (ms < 0)
        mWake.wait(lock, ready);
    else
        mWake.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

void UnitMonitorModel::drawTask()
{
    // One second of samples per step: at 0.1 s the step is 10, and the first picture waits until
    // more than 10 samples exist, so that sample 10, at 1 s, is among them.
    mDrawStep = samplesIn(1.0, mRecordInterval);
    mDrawTarget = mDrawStep;
    mScreenSamples = samplesIn(mScreenWidth, mRecordInterval);
    quint64 start = 0;

    drawWait(-1, [this] { return mDrawing.load() || mStop.load(); });
    if (!mDrawing.load())
        return;

    qint64 t = gElapsedTimer.elapsed();
    qint64 lateness = 0;
    while (mDrawing.load()) {
        // With a period of 1000 ms and 150 ms of lateness the pause is 850 ms.
        const int pause = int(std::max<qint64>(0, mDrawPeriodMs - lateness));
        drawWait(pause, [this] { return !mDrawing.load(); });
        drawWait(-1, [this] { return !mDrawing.load() || mSampleCount.load() > mDrawTarget; });
        if (!mDrawing.load())
            break;

        mCurX = mDrawTarget * mRecordInterval;
        emit sigCurXVal(mCurX);
        emit sigInstantTime(formatTime(wholeMs(mCurX)));
        getWaveData(start * mRecordInterval, mCurX);
        emit sigAppointRangeData(mXValues, mWaveData);

        // Moved on by the fixed period, not to the present time, so late passes are made up for by
        // shorter pauses.
        t += mDrawPeriodMs;
        instantValue(true);
        TableValueModel::getInstance()->updateCurData();

        mDrawTarget += mDrawStep;
        // Loaded once, because setTimeDivChange may alter it between the comparison and the
        // subtraction. A target of 110 with 100 samples a screen starts the next picture at 10.
        const quint64 screen = mScreenSamples.load();
        start = mDrawTarget > screen ? mDrawTarget - screen : 0;
        lateness = std::max<qint64>(0, gElapsedTimer.elapsed() - t);
    }
    qInfo() << "-------监控结束";
}

void UnitMonitorModel::getWaveData(double from, double to)
{
    if (to < 0)
        return;
    to = std::min(to, mCurX);
    mXValues.clear();
    const quint64 first = from > 0 ? samplesIn(from, mRecordInterval) : 0;
    const quint64 last = samplesIn(to, mRecordInterval);
    for (quint64 i = first; i <= last; ++i)
        mXValues.append(i * mRecordInterval);
    {
        // The lock is held just for the copy, so the trimming below does not hold up the record
        // task.
        QMutexLocker lock(&mDisplayMutex);
        mHistorySnapshot = mHistory;
    }
    mWaveData.clear();
    int values = 0;
    for (const QString &name : qAsConst(mChNames)) {
        if (!isWaveMath(name))
            values = std::max(values, mHistorySnapshot.value(name).size());
    }
    // Keys and values are paired from the front, and both end at the newest
    // sample: a screen longer than the history (more than 1 s per division)
    // drops its oldest keys, a history longer than the screen its oldest
    // values, so that every value is drawn at its own time.
    if (values > 0 && mXValues.size() > values)
        mXValues.erase(mXValues.begin(), mXValues.end() - values);
    // 301 keys and 200 values keep the last 200 keys; 101 keys and 200 values lose the 99 oldest
    // values instead.
    const int keys = mXValues.size();
    for (const QString &name : qAsConst(mChNames)) {
        if (isWaveMath(name))
            continue;
        QList<double> history = mHistorySnapshot.value(name);
        if (history.size() > keys)
            history.erase(history.begin(), history.end() - keys);
        mWaveData.insert(name, history);
    }
}

void UnitMonitorModel::instantValue(bool on)
{
    TableValueModel *table = TableValueModel::getInstance();
    // While monitoring, rows follow the list fixed at the start, as the tasks do; afterwards they
    // follow the channels open now.
    const QStringList open = on ? mChNames : chOpensSnapshot();
    for (int row = 0; row < open.size(); ++row) {
        const QString &name = open.at(row);
        if (!on || isWaveMath(name)) {
            table->changeVal(row, 1, kDash);
        } else if (mChModel) {
            const int unitId = chNameToUnitId(name);
            const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
            if (unit) {
                // Held until showSymbol returns, as rec points to the unit's own record.
                UnitReadLocker read(unit.data());
                const ChMessage *rec = unit->channelMessage(name);
                const DisplayArg *display = unit->getDisplayOfInput(name);
                const QString units = display ? display->units : QString();
                const double divisor = units.isEmpty() ? 1.0 : unitDivisor(units);
                table->showSymbol(unitId, row, 1, rec, double(curValue(name)), divisor, units);
            }
        }
        for (int column = 2; column <= 5; ++column)
            table->changeVal(row, column, kDash);
    }
}
