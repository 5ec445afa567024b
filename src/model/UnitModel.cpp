#include "model/UnitModel.h"

#include "Globals.h"
#include "base/Prompts.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/OperationModel.h"
#include "model/SaveModel.h"
#include "model/TriggerModel.h"
#include "model/UnitConnModel.h"
#include "platform/NestedWait.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>

UnitModel::UnitModel(QObject *parent)
    : ModelBase(QStringLiteral("config/unit.conf"), parent)
{
    init();
}

UnitModel::~UnitModel()
{
    // Both tasks end before the engine goes: they use its members to the
    // last.
    mStopRequest.store(1);
    mRecordingStarted.store(false);
    wakeTasks();
    mRecordFuture.waitForFinished();
    // The record task may have marked the recording started after the
    // store above; it has ended now, so this one holds.
    mRecordingStarted.store(false);
    wakeTasks();
    mDrawFuture.waitForFinished();
    setDataProducer(nullptr);
}

void UnitModel::init()
{
    connect(this, &UnitModel::sigRepeatRecord, this, &UnitModel::onRepeatRecord);
    // Direct: the state goes out on the thread that changed it, in order
    // with the samples.
    connect(this, &UnitModel::sigTrigState, this, &UnitModel::reportTrigState,
        Qt::DirectConnection);
}

void UnitModel::reportTrigState(const QString &state)
{
    qInfo() << "-------k---------" << state;
    if (mLinks.sendToPc)
        mLinks.sendToPc(9, state);
    if (mLinks.sendToServer)
        mLinks.sendToServer(core::KespMeasureStateMsg, state);
}

void UnitModel::wakeTasks()
{
    {
        QMutexLocker locker(&mWakeMutex);
        mDrawWaiting.store(false);
        mWake.wakeAll();
    }
    // The record task waits on the acquisition's wake-up.
    if (mDataProducer)
        mDataProducer->wakeConsumers();
}

bool UnitModel::tasksIdle() const
{
    return mDrawWaiting.load() && (!mDataProducer || mDataProducer->consumerIdle());
}

// ---- peers and settings ---------------------------------------------------------

void UnitModel::setChModel(ChannelModel *model)
{
    mChModel = model;
    mUnits = unitLookupOf(model);
}

void UnitModel::setUnitConnModel(UnitConnModel *model)
{
    mUnitConnModel = model;
}

void UnitModel::setTriggerModel(TriggerModel *model)
{
    mTriggerModel = model;
}

void UnitModel::setOperationModel(OperationModel *model)
{
    mOperationModel = model;
}

void UnitModel::setAlarmModel(AlarmModel *model)
{
    mAlarmModel = model;
}

void UnitModel::setSaveModel(SaveModel *model)
{
    mSaveModel = model;
}

void UnitModel::setDataProducer(DataProducer *producer)
{
    if (mDataProducer && mClockWaker != 0)
        mDataProducer->clock().removeWaker(mClockWaker);
    mClockWaker = 0;
    mDataProducer = producer;
}

void UnitModel::setRunLinks(const PortLinks &links)
{
    mLinks = links;
}

void UnitModel::setRecordInterval(double seconds)
{
    mRecordInterval.store(seconds);
    mRecordIntervalMs.store(wholeMs(seconds));
    if (mDataProducer)
        mDataProducer->setRecordInterval(seconds);
    if (mSaveModel)
        mSaveModel->setRecordInterval(seconds);
}

void UnitModel::setTrigSwitch(bool on)
{
    mTrigSwitch.store(on);
}

void UnitModel::setPreTrigTime(int seconds)
{
    mPreTrigTime.store(seconds);
}

void UnitModel::setTrigTiming(int timing)
{
    mTrigTiming.store(timing);
}

void UnitModel::setRepeatRecord(bool on)
{
    mRepeatRecord.store(on);
}

void UnitModel::setStopRepeatRecord(bool on)
{
    mStopRepeatRecord.store(on);
    // A pause between two repetitions ends at a user's stop.
    if (on && mRepeatWait)
        mRepeatWait->wake();
}

quint64 UnitModel::getCurRecordNum()
{
    QMutexLocker locker(&mCurRecordMutex);
    return mCurRecordNum;
}

void UnitModel::setCurRecordNum(quint64 index)
{
    {
        QMutexLocker locker(&mCurRecordMutex);
        mCurRecordNum = index;
    }
    // Only the paced drawing waits for the record index: the other waits
    // would wake once a sample for nothing.
    if (mRecordWaiters.load() > 0)
        wakeTasks();
}

quint64 UnitModel::getRightIndex()
{
    QMutexLocker locker(&mRightIndexMutex);
    return mRightIndex;
}

void UnitModel::setRightIndex(quint64 index)
{
    {
        QMutexLocker locker(&mRightIndexMutex);
        mRightIndex = index;
    }
    wakeTasks();
}

void UnitModel::onSetFileSize(qulonglong n)
{
    qInfo() << "onSetFileSize" << n;
    mRecordNum = n;
    mBufferFileOpr.setFileSize(4 * quint64(n));
    mBufferFileOpr.setMaxDataNum(n);
}

void UnitModel::onManualTrig()
{
    if (mTrigSwitch.load() && !stopRequested() && mPreTrigReady.load())
        mManualTrig.store(true);
}

// ---- start --------------------------------------------------------------------

void UnitModel::resetData()
{
    qInfo() << "resetData"
            << "--------------start";
    // Two drawing tasks never run at once: the previous run's one makes its
    // last pass (the stop woke it) and ends. A start over a run that was
    // never stopped ends that run's tasks first, so that two record tasks
    // never share the run's state.
    if (!mRunEnded.load()) {
        qWarning() << "resetData"
                   << "the previous run was not stopped; its tasks end now";
        mStopRequest.store(1);
        mRecordingStarted.store(false);
        wakeTasks();
        if (mDataProducer)
            mDataProducer->wakeConsumers();
        mRecordFuture.waitForFinished();
        mRecordingStarted.store(false);
        wakeTasks();
    }
    mDrawFuture.waitForFinished();
    mRecordFuture.waitForFinished();

    if (gChOpens.isEmpty() || gChOpens.first().startsWith(QLatin1Char('W'))) {
        Prompts::current().notice(PROMPT_NO_CHANNEL_OPEN);
        emit sigTrigStop();
        return;
    }
    // Nothing to record into, or no interval to record at: refused like the
    // others, so the hub does not stay measuring without a record task.
    if (mBufferFileOpr.getMaxDataNum() == 0 || !(mRecordInterval.load() > 0)
        || mRecordIntervalMs.load() <= 0) {
        qWarning() << "resetData"
                   << "refused: record number" << mBufferFileOpr.getMaxDataNum()
                   << "record interval" << mRecordInterval.load();
        emit sigTrigStop();
        return;
    }
    // Refused for want of a unit before the buffer is touched: a series
    // whose units are gone keeps the record it made.
    bool unitConnected = mUnitConnModel && mUnitConnModel->getUnitConnState();
    bool pulseOpen = false;
    for (const QString &name : qAsConst(gChOpens))
        pulseOpen = pulseOpen || name.startsWith(QLatin1Char('P'));
    if (!unitConnected && !pulseOpen) {
        Prompts::current().notice(PROMPT_MEASURE_MODULE_ERROR);
        emit sigTrigStop();
        return;
    }
    if (!mBufferFileOpr.initFile()) {
        emit sigTrigStop();
        return;
    }

    // From here the start goes on, and its stop writes its files. A start
    // refused before it (the hub's stop comes back) has nothing to write:
    // a series refused its next record keeps the set of files its last one
    // made.
    mStopDone = false;
    emit sigTrigTime(QString());
    mRunEnded.store(false);
    mStopMarked = false;
    mLastValues.clear();
    mWaveChs.clear();
    mPulseChs.clear();
    if (mOperationModel)
        mOperationModel->stateIdAddOne();
    {
        QMutexLocker locker(&mCountMutex);
        mCountTotals.clear();
    }
    for (const QString &name : qAsConst(gChOpens)) {
        mLastValues.insert(name, 0.0f);
        if (name.startsWith(QLatin1Char('W'))) {
            mWaveChs.append(name);
        } else if (name.startsWith(QLatin1Char('P'))) {
            mPulseChs.append(name);
            QMutexLocker locker(&mCountMutex);
            mCountTotals.insert(name, 0);
        }
    }
    mTrigMomentState.store(0);
    mSavedRecordNum = mRecordNum;

    const double interval = mRecordInterval.load();
    quint64 preCount = 0;
    if (mTrigSwitch.load() && mTrigTiming.load() != 1) {
        const double steps = std::trunc(wholeSteps(double(mPreTrigTime.load()), interval));
        preCount = steps > 0 ? quint64(std::min(steps, double(kPreTrigMax + 1))) : 0;
        if (preCount > kPreTrigMax) {
            // A remote peer may send any time; the ring stays bounded.
            qWarning() << "pre-trigger time" << mPreTrigTime.load() << "s at" << interval
                       << "s is held to" << kPreTrigMax << "samples";
            preCount = kPreTrigMax;
        }
        if (mRecordNum < preCount)
            onSetFileSize(preCount);
    }
    mPreTrigCount.store(preCount);
    mPreTrigActive = preCount != 0;
    mPreTrigReady.store(preCount == 0);
    mPreTrigFlushed.store(false);
    mPreTrig.reset(gChOpens, preCount);

    if (mSaveModel) {
        mSaveModel->setBufferFileOpr(&mBufferFileOpr);
        if (!mSaveModel->autoSaveStart()) {
            mRunEnded.store(true);
            emit sigTrigStop();
            Prompts::current().closeBusy(MsgText(1));
            return;
        }
    }

    emit sigTestStart(true);
    if (mAlarmModel)
        mAlarmModel->testStart();
    if (mDataProducer) {
        for (int id = 1; id <= 11; ++id)
            mDataProducer->setHaveData(id, mUnitConnModel && mUnitConnModel->getUnitConnState(id));
    }

    if (mDataProducer && mClockWaker == 0) {
        // A driven clock that moves may end the drawing task's wait.
        mClockWaker = mDataProducer->clock().addWaker([this] { wakeTasks(); });
    }
    recordData();
    updataWaveData();
    if (mDataProducer)
        mDataProducer->dataProduce();

    if (mLinks.sendToPc)
        mLinks.sendToPc(11, QStringLiteral("STA"));
    qInfo() << "resetData"
            << "end";
}

void UnitModel::recordData()
{
    mStopRequest.store(0);
    mDraining.store(false);
    mStopAsked.store(false);
    mTriggered = false;
    setCurRecordNum(0);
    mPreTrigFill = 0;
    mManualTrig.store(false);
    mAnnounceWaiting = true;
    if (!mTrigSwitch.load())
        emit sigTrigState(QStringLiteral("Measuring..."));
    else if (mPreTrigActive)
        emit sigTrigState(QStringLiteral("Pre-Trigger"));
    else
        emit sigTrigState(QStringLiteral("Waiting trigger"));
    mRecordFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this] { recordTask(); });
}

// ---- stop ---------------------------------------------------------------------

void UnitModel::markStop()
{
    if (mStopMarked || mRunEnded.load())
        return;
    mStopMarked = true;
    // The stop is a break: the record task takes every sample before the
    // stop that the units delivered (a unit with nothing for one records no
    // data there), then ends. What it records now never starts, stops or
    // repeats a run, nor what it takes while the acquisition stops (a
    // unit's frames held back are decided then) before it drains.
    mStopAsked.store(true);
    mDrainEnd.store(std::numeric_limits<quint64>::max());
    if (mDataProducer) {
        mDataProducer->closeIntake();
        mDataProducer->waitForConversions();
        mDataProducer->stopRun();
        mDrainEnd.store(mDataProducer->deliveredEnd());
    }
    mDraining.store(true);
    wakeTasks();
    if (mDataProducer)
        mDataProducer->wakeConsumers();
}

void UnitModel::stopTest()
{
    if (mStopDone) {
        // The run was stopped already (between two repetitions): its files
        // are written; a second set would repeat them. A series that ends
        // in its pause takes in the cards that changed model.
        if (mStopRepeatRecord.load() && mUnitConnModel)
            mUnitConnModel->applyDeferred();
        if (mStopRepeatRecord.load() && mLinks.sendToPc)
            mLinks.sendToPc(11, QStringLiteral("STP"));
        qInfo() << "stopTest"
                << "the run has ended already";
        return;
    }
    // A refused start ran no acquisition: there is nothing to drain.
    markStop();
    mRecordFuture.waitForFinished();
    mStopRequest.store(1);
    mRecordingStarted.store(false);
    wakeTasks();
    if (mDataProducer && mClockWaker != 0) {
        mDataProducer->clock().removeWaker(mClockWaker);
        mClockWaker = 0;
    }

    emit sigTrigState(QStringLiteral("Stop"));
    emit sigTestStart(false);

    const quint64 recorded = getCurRecordNum();
    if (mSaveModel) {
        mSaveModel->autoSaveEnd();
        mSaveModel->setDataNum(qint64(recorded));
        if (mOperationModel && mOperationModel->getNumCalcSwitch()) {
            mSaveModel->numCalcData(mOperationModel->saveNumCalcNameAndUnits(),
                mOperationModel->saveNumCalcVal());
        } else {
            mSaveModel->numCalcData(QPair<QStringList, QStringList>(), QList<double>());
        }
    }
    // The count the run started with says whether it widened the record:
    // the timing may have changed since.
    if (mPreTrigCount.load() > mSavedRecordNum)
        onSetFileSize(mSavedRecordNum);

    // Cards that changed model during the run join the next one; a
    // repetitive series that goes on is still the same run to them.
    if (mUnitConnModel) {
        if (mRepeatRecord.load() && !mStopRepeatRecord.load())
            mUnitConnModel->setSeriesRuns(true);
        else
            mUnitConnModel->applyDeferred();
    }
    mRunEnded.store(true);
    mStopMarked = true;
    mStopDone = true;
    if (mStopRepeatRecord.load() && mLinks.sendToPc)
        mLinks.sendToPc(11, QStringLiteral("STP"));
    if (mAlarmModel)
        mAlarmModel->testStop();
    qInfo() << "stopTest"
            << "end";
}

void UnitModel::onRepeatRecord()
{
    // A run already stopped (the user's stop came first) is not repeated.
    if (!mRepeatRecord.load() || mRunEnded.load() || mStopRepeatRecord.load())
        return;
    stopTest();
    QElapsedTimer since;
    since.start();
    platform::NestedWait wait;
    mRepeatWait = &wait;
    // Only a user's stop (setStopRepeatRecord) ends the pause early.
    auto done = [&] {
        return mStopRepeatRecord.load() || (since.elapsed() >= mRepeatPauseMs && mRunEnded.load());
    };
    while (!done())
        wait.until(qMax(1, int(mRepeatPauseMs - since.elapsed()) + 1), done);
    mRepeatWait = nullptr;
    if (mStopRepeatRecord.load())
        return;
    resetData();
}
