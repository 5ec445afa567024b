// The record task of a measurement run, its write path and the pre-trigger
// samples.

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/OperationModel.h"
#include "model/SampleTaker.h"
#include "model/SaveModel.h"
#include "model/TriggerModel.h"
#include "model/UnitModel.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

void UnitModel::recordTask()
{
    DataProducer *producer = mDataProducer;
    if (!producer)
        return;
    SampleTaker taker(producer, mUnitConnModel,
        SampleTaker::Consumer { [this] { return stopRequested(); },
            [this] { return mDraining.load(); }, [this] { return mDrainEnd.load(); },
            [this] { return mRecheckMs.load(); } });
    QVector<SampleTaker::Channel> channels;
    bool planned = false;
    // Samples taken from the acquisition so far, before and after a trigger
    // alike: the index the acquisition places a unit's values at.
    quint64 sample = 0;

    while (!stopRequested()) {
        // 1. The acquisition runs and the display admits sample n.
        const quint64 n = getCurRecordNum();
        for (;;) {
            // Read before the conditions: a change after the look moves it,
            // so the wait below cannot miss it (the engine's wake-up moves
            // it too).
            const quint64 generation = producer->dataGeneration();
            if (stopRequested())
                return;
            // A stop records what the units delivered before it, at once.
            if (mDraining.load())
                break;
            if (producer->mIsRunning.load() && getRightIndex() + mPreTrigCount.load() >= n)
                break;
            producer->waitForData(generation, mRecheckMs.load());
        }
        // The stop's samples are all taken.
        if (mDraining.load() && sample >= mDrainEnd.load())
            return;

        if (!planned) {
            channels = taker.channels(mUnits);
            planned = true;
        }

        // 2. One value per channel, in the queue map's order (the sample's
        // own order: one pass finds each channel's place). The channels of
        // one unit are neighbours there and are taken together.
        producer->setConsumerSample(sample);
        mAcqSample.store(sample);
        if (!taker.takeAll(channels, sample))
            return;
        auto place = mLastValues.begin();
        for (int k = 0; k < channels.size(); ++k) {
            const SampleTaker::Channel &ch = channels.at(k);
            float value = taker.value(k);
            // A count goes on only with what the unit counted: a sample it
            // has nothing for adds nothing to a total and records no data,
            // not the total again (a value never measured there).
            if (ch.pulse && taker.took(k) == SampleTaker::Took::Values)
                value = conversionCountData(value, ch.name);
            while (place != mLastValues.end() && place.key() < ch.name)
                ++place;
            if (place == mLastValues.end() || place.key() != ch.name)
                place = mLastValues.insert(place, ch.name, value);
            else
                place.value() = value;
        }
        ++sample;
        // 3. Wave math; later channels see the results of earlier ones.
        if (mOperationModel) {
            for (const QString &wave : qAsConst(mWaveChs))
                mLastValues[wave] = mOperationModel->waveOperation(wave, mLastValues);
        }

        // 4. Without a trigger every sample is recorded.
        if (!mTrigSwitch.load()) {
            mTriggered = true;
            dataWriteToBuffFile();
            continue;
        }
        // 5. The pre-trigger ring fills first.
        if (mPreTrigFill < mPreTrigCount.load() && !mPreTrigReady.load()) {
            dataWriteToPreTrigQueue();
            continue;
        }
        // 6. The triggers.
        mPreTrigReady.store(true);
        if (mTriggered) {
            dataWriteToBuffFile();
            // Samples taken after the stop request never stop a run.
            if (!mStopAsked.load() && mTriggerModel
                && mTriggerModel->stopTrigCondition(mLastValues)) {
                // The run ends here; the stop request stays until the hub
                // stops the run.
                emit sigTrigStop();
                return;
            }
            continue;
        }
        if (mAnnounceWaiting) {
            emit sigTrigState(QStringLiteral("Waiting trigger"));
            mAnnounceWaiting = false;
        }
        const bool started = mTriggerModel && mTriggerModel->startTrigCondition(mLastValues);
        if (started || mManualTrig.exchange(false)) {
            mTriggered = true;
            setCurRecordNum(mPreTrigActive ? mPreTrigFill : 0);
            dataWriteToBuffFile();
        } else if (mPreTrigActive) {
            dataWriteToPreTrigQueue();
        }
    }
}

float UnitModel::conversionCountData(float value, const QString &channel)
{
    QMutexLocker locker(&mCountMutex);
    const QSharedPointer<UnitBase> pulse = mUnits ? mUnits(0) : nullptr;
    if (!pulse)
        return value;
    quint8 timing = 0;
    bool reset = false;
    {
        UnitReadLocker lock(pulse.data());
        const ChMessage *ch = pulse->channelMessage(channel);
        if (!ch || ch->inputType != code(InputType::Count) || !ch->count
            || ch->count->countMethod != 0)
            return value;
        timing = ch->count->timing;
        reset = ch->count->reset;
    }
    // A 64-bit total keeps counting where a float sum would stop (2^24).
    qint64 &total = mCountTotals[channel];
    if (mTrigMomentState.load() == 1) {
        if (timing == 1)
            total = 0;
        return float(total);
    }
    total = qint64(std::trunc(double(total) + double(value)));
    if (total > 999999999)
        total = reset ? total - 1000000000 : 1000000000;
    return float(total);
}

void UnitModel::dataWriteToPreTrigQueue()
{
    mPreTrig.push(mLastValues);
    mPreTrigFill = mPreTrig.size();
}

void UnitModel::triggerMoment(quint64 index)
{
    mTrigMomentState.store(1);
    const QString t = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (mLinks.sendToPc)
        mLinks.sendToPc(8, t);
    if (mLinks.sendToServer)
        mLinks.sendToServer(core::KespTrigTime, t);
    if (mOperationModel) {
        mOperationModel->setTrigState(1);
        mOperationModel->setFirstSampleIndex(index);
        const QSharedPointer<UnitBase> waveUnit = mUnits ? mUnits(12) : nullptr;
        for (const QString &wave : qAsConst(mWaveChs)) {
            bool resetStart = false;
            if (waveUnit) {
                UnitReadLocker lock(waveUnit.data());
                const ChMessage *ch = waveUnit->channelMessage(wave);
                resetStart = ch && ch->waveArgs && ch->waveArgs->resetStart == 1;
            }
            if (resetStart)
                mLastValues[wave] = mOperationModel->waveOperation(wave, mLastValues);
        }
    }
    for (const QString &pulse : qAsConst(mPulseChs))
        mLastValues[pulse] = conversionCountData(mLastValues.value(pulse), pulse);
    mTrigMomentState.store(2);
    emit sigTrigTime(t);
    emit sigTrigState(QStringLiteral("Measuring..."));
    if (mSaveModel) {
        mSaveModel->setTrigTime(t);
        mSaveModel->autoSaveHeadMsg();
    }
    if (mPreTrigActive) {
        preTrigDataToBuffFile();
        mPreTrigFlushed.store(true);
        wakeTasks();
    }
    if (mOperationModel)
        mOperationModel->stateIdSetZero();
}

void UnitModel::preTrigDataToBuffFile()
{
    const QStringList channels = mPreTrig.channels();
    const bool toPc = mLinks.pcWouldSend && mLinks.pcWouldSend() && mLinks.sendToPc;
    for (quint64 i = 0; i < mPreTrig.size(); ++i) {
        QJsonObject sample;
        for (int k = 0; k < channels.size(); ++k) {
            const float v = mPreTrig.value(k, i);
            mBufferFileOpr.writeData(channels.at(k), v);
            if (mSaveModel)
                mSaveModel->autoSaveData(channels.at(k), v);
            if (toPc)
                sample.insert(channels.at(k), double(v));
        }
        if (toPc)
            mLinks.sendToPc(7, sample);
        if (mSaveModel)
            mSaveModel->autoSaveDataToFile();
    }
}

void UnitModel::dataWriteToBuffFile()
{
    const quint64 idx = getCurRecordNum();
    if (mTrigMomentState.load() == 0)
        triggerMoment(idx);

    // The five tasks read the sample while the record task waits for them;
    // nothing writes it meanwhile. The buffer files are written on this
    // thread, as one of the five.
    const QMap<QString, float> &sample = mLastValues;
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool toPc = mLinks.pcWouldSend && mLinks.pcWouldSend() && mLinks.sendToPc;
    const bool toServer
        = mLinks.serverWouldSend && mLinks.serverWouldSend() && mLinks.sendToServer;
    QFuture<void> links;
    if (toPc || toServer) {
        links = QtConcurrent::run(pool, [this, &sample, idx, toPc, toServer] {
            QJsonObject obj = mapToJsonObj(&sample);
            if (toPc)
                mLinks.sendToPc(6, obj);
            if (toServer) {
                obj.insert(QStringLiteral("dataIndex"), QString::number(idx));
                mLinks.sendToServer(core::KespCurData, obj);
            }
        });
    }
    QFuture<void> alarms;
    if (mAlarmModel && mAlarmModel->getAlarmSwitch()) {
        alarms = QtConcurrent::run(pool, [this, idx] {
            mAlarmModel->alarmCondition(idx, &mLastValues);
        });
    }
    QFuture<void> calculations;
    if (mOperationModel) {
        calculations = QtConcurrent::run(
            pool, [this, &sample] { mOperationModel->dataOperation(sample); });
    }
    // Saving off: the task would place nothing (as the links above).
    QFuture<void> saving;
    if (mSaveModel && mSaveModel->isAutoSaving()) {
        saving = QtConcurrent::run(pool, [this, &sample] {
            for (auto it = sample.constBegin(); it != sample.constEnd(); ++it)
                mSaveModel->autoSaveData(it.key(), it.value());
            mSaveModel->autoSaveDataToFile();
        });
    }
    mBufferFileOpr.writeSample(sample);
    links.waitForFinished();
    alarms.waitForFinished();
    calculations.waitForFinished();
    saving.waitForFinished();

    if (!mRecordingStarted.load() && !stopRequested()) {
        mRecordingStarted.store(true);
        wakeTasks();
    }
    if (idx == mBufferFileOpr.getMaxDataNum()) {
        qInfo() << "记录时间到" << idx;
        mStopRequest.store(1);
        // A stop under way ends the run already: repeating or stopping it
        // again would start a new run over this one's buffer.
        if (!mStopAsked.load()) {
            if (mRepeatRecord.load())
                emit sigRepeatRecord();
            else
                emit sigTrigStop();
        }
    }
    setCurRecordNum(idx + 1);
}
