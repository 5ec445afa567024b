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
#include <QVarLengthArray>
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
    mMomentCome = 0;
    QVarLengthArray<float, 64> values;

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
                if (ch.unitId >= 0 && ch.unitId <= 11) {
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
        // own order: one pass finds each channel's place). The channels of
        // one unit are neighbours there and are taken together.
        producer->setConsumerSample(sample);
        mAcqSample.store(sample);
        auto place = mLastValues.begin();
        for (int first = 0; first < channels.size();) {
            int end = first + 1;
            while (end < channels.size() && channels.at(end).unitId == channels.at(first).unitId)
                ++end;
            values.resize(end - first);
            const Took took
                = takeSample(channels.constData() + first, end - first, sample, values.data());
            if (took == Took::Nothing)
                return;
            for (int k = first; k < end; ++k) {
                const RecordCh &ch = channels.at(k);
                float value = values.at(k - first);
                // A count goes on only with what the unit counted: a sample
                // it has nothing for adds nothing to a total and records no
                // data, not the total again (a value never measured there).
                if (ch.pulse && took == Took::Values)
                    value = conversionCountData(value, ch.name);
                while (place != mLastValues.end() && place.key() < ch.name)
                    ++place;
                if (place == mLastValues.end() || place.key() != ch.name)
                    place = mLastValues.insert(place, ch.name, value);
                else
                    place.value() = value;
            }
            first = end;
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

UnitModel::Took UnitModel::takeSample(const RecordCh *chs, int count, quint64 sample, float *values)
{
    DataProducer *producer = mDataProducer;
    const int unitId = chs[0].unitId;
    if (unitId < 0 || unitId > 11) {
        for (int k = 0; k < count; ++k)
            values[k] = chs[k].noData;
        return Took::NoData;
    }

    // The values of every unit carry their sample index (see DataProducer);
    // what the unit gives for this sample is decided once, under its lock,
    // for all its channels alike.
    const QQueue<data_type> *head = chs[0].queue;
    auto noData = [&] {
        for (int k = 0; k < count; ++k)
            values[k] = chs[k].noData;
        return Took::NoData;
    };
    for (;;) {
        // Read before the queue is looked at: a value appended after the
        // look moves it, so the wait below cannot miss it.
        const quint64 generation = producer->dataGeneration();
        const bool draining = mDraining.load();
        // A sample past what the stop records is not taken at all.
        if (draining && sample >= mDrainEnd.load())
            return Took::Nothing;
        producer->setMutex(chs[0].name, true);
        // Whether its values are held back first: deciding a hold-back may
        // move them.
        bool held = producer->heldBack(unitId, head);
        quint64 index = producer->headIndex(unitId, head);
        quint64 dropped = 0;
        // Values whose samples were recorded without them.
        while (index < sample && !head->isEmpty() && !held) {
            for (int k = 0; k < count; ++k)
                chs[k].queue->dequeue();
            ++dropped;
            held = producer->heldBack(unitId, head);
            index = producer->headIndex(unitId, head);
        }
        producer->noteTooLate(unitId, dropped);
        // Held values that cannot stand for this sample, whatever their
        // hold-back turns out to be, hold it up no longer than the late
        // window: a unit that came back after a long silence does not keep
        // the run behind the clock while its frames tell a hang from a delay.
        if (held && producer->heldPast(unitId, sample)) {
            producer->setMutex(chs[0].name, false);
            return noData();
        }
        // A sample is recorded once its moment has come, never before,
        // whether a value of the unit stands for it or none does: a value
        // placed at the nearer sample may come up to half a sample before
        // that sample's moment, a slow unit's value stands for samples ahead
        // of the clock, and neither may carry the run past the clock (and
        // past a stop). The clock is read once for every sample it reached.
        const bool got = index == sample && !head->isEmpty();
        const bool due = !held && !draining && (got || index > sample);
        if (due && sample > mMomentCome)
            mMomentCome = producer->clockSample();
        const qint64 momentLeft = due && sample > mMomentCome ? producer->momentLeftMs(sample) : 0;
        if (!held && momentLeft <= 0 && (index > sample || got)) {
            // None of the unit's values stands for this moment, or one does.
            for (int k = 0; k < count; ++k)
                values[k] = got ? chs[k].queue->dequeue() : chs[k].noData;
            producer->setMutex(chs[0].name, false);
            if (got)
                producer->noteTaken(unitId, sample);
            return got ? Took::Values : Took::NoData;
        }
        producer->setMutex(chs[0].name, false);
        if (stopRequested())
            return Took::Nothing;
        // A stop records what was delivered: a unit with nothing for one of
        // its samples records no data there, at once.
        if (draining)
            return noData();
        int waitMs = mRecheckMs.load();
        if (momentLeft > 0) {
            waitMs = int(qMin<qint64>(waitMs, momentLeft));
        } else if (held) {
            // Its next frame, or a moment, tells where the values belong.
            waitMs = qMin(waitMs, 20);
        } else {
            // A present unit is waited for up to its frame period and the
            // late window; a unit that is gone or silent records no data
            // once the sample's moment and its frame period have passed (a
            // unit that comes back finds its first values still wanted), so
            // the clock paces a run nobody feeds and a silent unit never
            // holds the others up for longer.
            const bool connected = unitId == 0
                || (mUnitConnModel && mUnitConnModel->getUnitConnState(unitId));
            const bool present = connected && producer->getHaveData(unitId);
            bool missing = !present;
            if (present) {
                const qint64 left = producer->lateLeftMs(unitId);
                if (left > 0)
                    waitMs = int(qMin<qint64>(waitMs, left));
                else
                    missing = producer->declareSilent(unitId, head);
            }
            if (missing) {
                const qint64 left = producer->missingLeftMs(unitId, sample);
                if (left <= 0)
                    return noData();
                waitMs = int(qMin<qint64>(waitMs, left));
            }
        }
        producer->waitForData(generation, producer->wallWaitMs(waitMs));
        if (stopRequested())
            return Took::Nothing;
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
