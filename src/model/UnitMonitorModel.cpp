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
    mStop.store(true);
    wakeAll();
    if (mDataProducer)
        mDataProducer->wakeConsumers();
    mRecordFuture.waitForFinished();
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

float UnitMonitorModel::noDataOf(const QString &name) const
{
    const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(chNameToUnitId(name)));
    if (!unit)
        return 0.0f;
    UnitReadLocker read(unit.data());
    return mDataProducer->conversion().noData(unit->channelMessage(name));
}

bool UnitMonitorModel::takeValue(const QString &name, QQueue<float> *queue)
{
    const int unitId = chNameToUnitId(name);
    for (;;) {
        // Read before the queue is looked at: values appended after this
        // move it, so the wait below cannot miss them.
        const quint64 generation = mDataProducer->dataGeneration();
        mDataProducer->setMutex(name, true);
        if (!queue->isEmpty()) {
            const float value = queue->dequeue();
            if (queue->size() > kMaxBacklog)
                queue->clear();
            mDataProducer->setMutex(name, false);
            QMutexLocker lock(&mDisplayMutex);
            mCurValue.insert(name, value);
            return true;
        }
        mDataProducer->setMutex(name, false);
        if (mStop.load())
            return false;
        qint64 waitMs = mRecheckMs.load();
        if (unitId >= 0 && unitId <= 11) {
            // The pulse unit has no connection state of its own: it is
            // present while it delivers, like every other unit.
            const bool connected = unitId == 0 || mUnitConnModel->getUnitConnState(unitId);
            bool missing = !connected || !mDataProducer->getHaveData(unitId);
            if (!missing) {
                // A present unit holds the others up until it has sent
                // nothing for its silence time (the pulse unit: its late
                // window).
                const qint64 left = unitId == 0 ? mDataProducer->lateLeftMs(unitId)
                                                : mDataProducer->silenceLeftMs(unitId);
                if (left > 0)
                    waitMs = qMin(waitMs, left);
                else
                    missing = mDataProducer->declareSilent(unitId, queue);
            }
            if (missing) {
                // A unit that is gone or silent never holds the others up;
                // alone, it shows no data at the clock's pace.
                const qint64 left
                    = mDataProducer->missingLeftMs(unitId, mSampleCount.load());
                if (left <= 0) {
                    const float marker = noDataOf(name);
                    mDataProducer->setMutex(name, true);
                    queue->enqueue(marker);
                    mDataProducer->setMutex(name, false);
                    continue;
                }
                waitMs = qMin(waitMs, left);
            }
        }
        if (!mStop.load())
            mDataProducer->waitForData(generation, int(waitMs));
    }
}

void UnitMonitorModel::recordTask()
{
    while (!mStop.load()) {
        const quint64 generation = mDataProducer->dataGeneration();
        if (!mDataProducer->mIsRunning.load()) {
            waitForQueues(generation);
            continue;
        }
        QMap<QString, QQueue<data_type> *> queues;
        {
            QMutexLocker lock(&mDataProducer->mQueueMapMutex);
            queues = mDataProducer->mChQueues;
        }
        for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
            if (isWaveMath(it.key()) || !it.value())
                continue;
            if (!takeValue(it.key(), it.value()))
                return;
        }
        mDrawing.store(true);
        {
            QMutexLocker lock(&mDisplayMutex);
            for (auto it = mCurValue.constBegin(); it != mCurValue.constEnd(); ++it) {
                if (isWaveMath(it.key()))
                    continue;
                QQueue<double> &history = mHistory[it.key()];
                history.enqueue(double(it.value()));
                while (history.size() > kHistory)
                    history.dequeue();
            }
        }
        mSampleCount.fetch_add(1);
        wakeAll();
    }
}

// ---- drawing task ------------------------------------------------------

template <typename Pred>
void UnitMonitorModel::drawWait(int ms, Pred ready)
{
    std::unique_lock<std::mutex> lock(mWakeMutex);
    if (ms < 0)
        mWake.wait(lock, ready);
    else
        mWake.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

void UnitMonitorModel::drawTask()
{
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

        t += mDrawPeriodMs;
        instantValue(true);
        TableValueModel::getInstance()->updateCurData();

        mDrawTarget += mDrawStep;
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
    const QStringList open = on ? mChNames : chOpensSnapshot();
    for (int row = 0; row < open.size(); ++row) {
        const QString &name = open.at(row);
        if (!on || isWaveMath(name)) {
            table->changeVal(row, 1, kDash);
        } else if (mChModel) {
            const int unitId = chNameToUnitId(name);
            const QSharedPointer<UnitBase> unit = mChModel->modualMessage(quint16(unitId));
            if (unit) {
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
