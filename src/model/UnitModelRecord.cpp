// The record task of a measurement run, its write path and the pre-trigger
// samples.

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/OperationModel.h"
#include "model/SaveModel.h"
#include "model/TriggerModel.h"
#include "model/UnitConnModel.h"
#include "model/UnitModel.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent>

#include <cmath>

// One channel the record task takes from the acquisition.
struct UnitModel::RecordCh
{
    QString name;
    QQueue<data_type> *queue = nullptr;
    int unitId = -1;
    bool pulse = false;
    // What the channel records while its unit is gone or silent.
    float noData = 0.0f;
    // Its unit's late values still to be skipped (see takeValue).
    quint64 skip = 0;
};

void UnitModel::recordTask()
{
    DataProducer *producer = mDataProducer;
    if (!producer)
        return;
    QVector<RecordCh> channels;
    bool planned = false;
    // Samples taken from the acquisition so far, before and after a trigger
    // alike: the index the acquisition places a unit's values at.
    quint64 sample = 0;

    while (!stopRequested()) {
        // 1. The acquisition runs and the display admits sample n.
        const quint64 n = getCurRecordNum();
        for (;;) {
            if (stopRequested())
                return;
            if (!producer->mIsRunning.load()) {
                const quint64 generation = producer->dataGeneration();
                if (!producer->mIsRunning.load() && !stopRequested())
                    producer->waitForData(generation, mRecheckMs.load());
                continue;
            }
            QMutexLocker locker(&mWakeMutex);
            if (stopRequested())
                return;
            if (getRightIndex() + mPreTrigCount.load() >= n)
                break;
            mWake.wait(&mWakeMutex, ulong(mRecheckMs.load()));
        }

        if (!planned) {
            // The queue map is complete once the acquisition runs; its
            // queues stay valid objects for the producer's life.
            QMap<QString, QQueue<data_type> *> queues;
            {
                QMutexLocker locker(&producer->mQueueMapMutex);
                queues = producer->mChQueues;
            }
            for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
                if (it.key().startsWith(QLatin1Char('W')) || !it.value())
                    continue;
                RecordCh ch;
                ch.name = it.key();
                ch.queue = it.value();
                ch.unitId = chNameToUnitId(ch.name);
                ch.pulse = ch.name.startsWith(QLatin1Char('P'));
                if (ch.unitId >= 1 && ch.unitId <= 11) {
                    const QSharedPointer<UnitBase> unit = mUnits ? mUnits(ch.unitId) : nullptr;
                    if (unit) {
                        UnitReadLocker lock(unit.data());
                        ch.noData = producer->conversion().noData(unit->channelMessage(ch.name));
                    } else {
                        ch.noData = producer->conversion().noData(nullptr);
                    }
                }
                channels.append(ch);
            }
            planned = true;
        }

        // 2. One value per channel, in the queue map's order (the sample's
        // own order: one pass finds each channel's place).
        producer->setConsumerSample(sample);
        UnitStep steps[12];
        auto place = mLastValues.begin();
        for (RecordCh &ch : channels) {
            float value = 0.0f;
            if (!takeValue(ch, sample, &value, steps))
                return;
            if (ch.pulse)
                value = conversionCountData(value, ch.name);
            while (place != mLastValues.end() && place.key() != ch.name && place.key() < ch.name)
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
            if (mTriggerModel && mTriggerModel->stopTrigCondition(mLastValues)) {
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

bool UnitModel::takeValue(RecordCh &ch, quint64 sample, float *value, UnitStep *steps)
{
    DataProducer *producer = mDataProducer;
    UnitTurn *turn = nullptr;
    if (ch.unitId >= 1 && ch.unitId <= 11) {
        UnitStep &step = steps[ch.unitId];
        turn = &step.turn;
        if (step.turn == UnitTurn::Unknown) {
            // A unit that delivers again after it did not: started anew, it
            // records from the sample of the moment its values arrived and
            // is missing until then; only late, it goes on where it stopped,
            // without the values of the samples recorded meanwhile.
            const qint64 offset = producer->joinOffset(ch.unitId, sample);
            step.turn = offset > 0 ? UnitTurn::Missing : UnitTurn::Ask;
            step.joined = offset != 0;
            step.skip = offset < 0 ? quint64(-offset) : 0;
        }
        if (step.joined)
            ch.skip = step.skip;
        if (step.turn == UnitTurn::Missing) {
            *value = ch.noData;
            return true;
        }
    }
    for (;;) {
        // Read before the queue is looked at: a value appended after the
        // look moves it, so the wait below cannot miss it.
        const quint64 generation = producer->dataGeneration();
        producer->setMutex(ch.name, true);
        while (ch.skip > 0 && !ch.queue->isEmpty()) {
            ch.queue->dequeue();
            --ch.skip;
        }
        if (!ch.queue->isEmpty()) {
            *value = ch.queue->dequeue();
            producer->setMutex(ch.name, false);
            return true;
        }
        producer->setMutex(ch.name, false);
        // A unit that is gone or delivers nothing records its no-data
        // value; the pulse unit is waited for, and so is a present unit,
        // until it has sent nothing for its silence time. Asked once per
        // unit and sample while its queues are empty.
        int waitMs = mRecheckMs.load();
        if (turn) {
            if (*turn == UnitTurn::Ask) {
                const bool connected
                    = mUnitConnModel && mUnitConnModel->getUnitConnState(ch.unitId);
                *turn = connected && producer->getHaveData(ch.unitId) ? UnitTurn::Waited
                                                                      : UnitTurn::Missing;
            }
            if (*turn == UnitTurn::Waited) {
                const qint64 left = producer->silenceLeftMs(ch.unitId);
                if (left > 0)
                    waitMs = int(qMin<qint64>(waitMs, left));
                else
                    *turn = UnitTurn::Missing;
            }
            // A unit recorded as missing counts as not delivering, so that
            // what it queues next is placed anew (a card whose heartbeat was
            // lost may still send); values on their way are waited for.
            if (*turn == UnitTurn::Missing && producer->declareSilent(ch.unitId, ch.queue)) {
                *value = ch.noData;
                return true;
            }
        }
        if (stopRequested())
            return false;
        producer->waitForData(generation, waitMs);
        if (stopRequested())
            return false;
        // A unit may have gone meanwhile.
        if (turn)
            *turn = UnitTurn::Ask;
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
        if (mRepeatRecord.load())
            emit sigRepeatRecord();
        else
            emit sigTrigStop();
    }
    setCurRecordNum(idx + 1);
}
