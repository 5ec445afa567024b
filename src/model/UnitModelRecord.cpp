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

#include <algorithm>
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
    // The first of its unit's channels: it counts the unit's values.
    bool first = false;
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
                ch.first = std::none_of(channels.cbegin(), channels.cend(),
                    [&ch](const RecordCh &other) { return other.unitId == ch.unitId; });
                channels.append(ch);
            }
            planned = true;
        }

        // 2. One value per channel, in the queue map's order (the sample's
        // own order: one pass finds each channel's place).
        producer->setConsumerSample(sample);
        UnitTurn turns[12];
        std::fill(std::begin(turns), std::end(turns), UnitTurn::Ask);
        auto place = mLastValues.begin();
        for (RecordCh &ch : channels) {
            float value = 0.0f;
            if (!takeValue(ch, sample, &value, turns))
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

bool UnitModel::takeValue(RecordCh &ch, quint64 sample, float *value, UnitTurn *turns)
{
    DataProducer *producer = mDataProducer;
    // The pulse unit's values are simply taken in turn; those of units 1-11
    // carry their sample index (see DataProducer).
    const bool placed = ch.unitId >= 1 && ch.unitId <= 11;
    for (;;) {
        // Read before the queue is looked at: a value appended after the
        // look moves it, so the wait below cannot miss it.
        const quint64 generation = producer->dataGeneration();
        producer->setMutex(ch.name, true);
        if (placed) {
            quint64 head = producer->headIndex(ch.unitId, ch.queue);
            if (head < sample) {
                // Values whose samples were recorded without them.
                quint64 dropped = 0;
                for (; head < sample && !ch.queue->isEmpty(); ++head, ++dropped)
                    ch.queue->dequeue();
                if (ch.first)
                    producer->noteTooLate(ch.unitId, dropped);
            }
            if (head > sample) {
                // None of the unit's values stands for this moment.
                producer->setMutex(ch.name, false);
                *value = ch.noData;
                return true;
            }
        }
        const bool held = placed && !ch.queue->isEmpty() && producer->heldBack(ch.unitId, sample);
        if (!ch.queue->isEmpty() && !held) {
            *value = ch.queue->dequeue();
            producer->setMutex(ch.name, false);
            if (placed && ch.first)
                producer->noteTaken(ch.unitId, sample);
            return true;
        }
        producer->setMutex(ch.name, false);
        // A stopped acquisition ends the run on its last whole sample: a
        // unit that stopped with it is not silent.
        if (stopRequested() || !producer->mIsRunning.load())
            return false;
        int waitMs = mRecheckMs.load();
        if (held) {
            // Its next frame, or a moment, tells where the values belong.
            waitMs = qMin(waitMs, 20);
        } else if (placed) {
            // A present unit is waited for up to its late window; a unit that
            // is gone or silent records no data once the sample's moment (and
            // its grace) has passed, so the clock paces a run nobody feeds.
            UnitTurn &turn = turns[ch.unitId];
            if (turn == UnitTurn::Ask) {
                const bool connected
                    = mUnitConnModel && mUnitConnModel->getUnitConnState(ch.unitId);
                turn = connected && producer->getHaveData(ch.unitId) ? UnitTurn::Waited
                                                                     : UnitTurn::Missing;
            }
            if (turn == UnitTurn::Waited) {
                const qint64 left = producer->lateLeftMs(ch.unitId);
                if (left > 0)
                    waitMs = int(qMin<qint64>(waitMs, left));
                else if (producer->declareSilent(ch.unitId, ch.queue))
                    turn = UnitTurn::Missing;
            }
            if (turn == UnitTurn::Missing) {
                const qint64 left = producer->missingLeftMs(ch.unitId, sample);
                if (left <= 0) {
                    *value = ch.noData;
                    return true;
                }
                waitMs = int(qMin<qint64>(waitMs, left));
            }
        }
        producer->waitForData(generation, waitMs);
        if (stopRequested())
            return false;
        // A unit may have gone or come back meanwhile.
        if (placed)
            turns[ch.unitId] = UnitTurn::Ask;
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
