#include "model/SampleTaker.h"

#include "ModelBase.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/UnitConnModel.h"

#include <QMap>
#include <QMutexLocker>

#include <algorithm>

QVector<SampleTaker::Channel> SampleTaker::channels(const UnitLookup &units) const
{
    QVector<Channel> out;
    DataProducer *producer = mProducer;
    if (!producer)
        return out;
    // The queue map is complete once the acquisition runs; its queues stay
    // valid objects for the producer's life.
    QMap<QString, QQueue<data_type> *> queues;
    {
        QMutexLocker locker(&producer->mQueueMapMutex);
        queues = producer->mChQueues;
    }
    for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
        if (it.key().startsWith(QLatin1Char('W')) || !it.value())
            continue;
        Channel ch;
        ch.name = it.key();
        ch.queue = it.value();
        ch.unitId = ModelBase::chNameToUnitId(ch.name);
        ch.pulse = ch.name.startsWith(QLatin1Char('P'));
        if (ch.unitId >= 0 && ch.unitId <= 11) {
            const QSharedPointer<UnitBase> unit = units ? units(ch.unitId) : nullptr;
            if (unit) {
                UnitReadLocker lock(unit.data());
                ch.noData = producer->conversion().noData(unit->channelMessage(ch.name));
            } else {
                ch.noData = producer->conversion().noData(nullptr);
            }
        }
        out.append(ch);
    }
    return out;
}

SampleTaker::Took SampleTaker::take(const Channel *chs, int count, quint64 sample, float *values)
{
    DataProducer *producer = mProducer;
    const int unitId = chs[0].unitId;
    auto noData = [&] {
        for (int k = 0; k < count; ++k)
            values[k] = chs[k].noData;
        return Took::NoData;
    };
    if (unitId < 0 || unitId > 11)
        return noData();

    // The values of every unit carry their sample index (see DataProducer);
    // what the unit gives for this sample is decided once, under its lock,
    // for all its channels alike.
    const QQueue<data_type> *head = chs[0].queue;
    for (;;) {
        // Read before the queue is looked at: a value appended after the
        // look moves it, so the wait below cannot miss it.
        const quint64 generation = producer->dataGeneration();
        const bool draining = mConsumer.draining && mConsumer.draining();
        // A sample past what the stop takes is not taken at all.
        if (draining && sample >= mConsumer.drainEnd())
            return Took::Nothing;
        producer->setMutex(chs[0].name, true);
        // Whether its values are held back first: deciding a hold-back may
        // move them.
        bool held = producer->heldBack(unitId, head);
        quint64 index = producer->headIndex(unitId, head);
        quint64 dropped = 0;
        // Values whose samples were taken without them.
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
        // the consumer behind the clock while its frames tell a hang from a
        // delay.
        if (held && producer->heldPast(unitId, sample)) {
            producer->setMutex(chs[0].name, false);
            return noData();
        }
        // A sample is taken once its moment has come, never before, whether
        // a value of the unit stands for it or none does: a value placed at
        // the nearer sample may come up to half a sample before that
        // sample's moment, a slow unit's value stands for samples ahead of
        // the clock, and neither may carry the consumer past the clock (and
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
        // A stop takes what was delivered: a unit with nothing for one of
        // its samples gives no data there, at once.
        if (draining)
            return noData();
        int waitMs = mConsumer.recheckMs ? mConsumer.recheckMs() : 100;
        if (momentLeft > 0) {
            waitMs = int(qMin<qint64>(waitMs, momentLeft));
        } else if (held) {
            // Its next frame, or a moment, tells where the values belong.
            waitMs = qMin(waitMs, 20);
        } else {
            // A present unit is waited for up to its frame period and the
            // late window; a unit that is gone or silent gives no data once
            // the sample's moment and its frame period have passed (a unit
            // that comes back finds its first values still wanted), so the
            // clock paces a consumer nobody feeds and a silent unit never
            // holds the others up for longer.
            const bool connected
                = unitId == 0 || (mUnitConnModel && mUnitConnModel->getUnitConnState(unitId));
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

int SampleTaker::unitEnd(const QVector<Channel> &chs, int first)
{
    int end = first + 1;
    while (end < chs.size() && chs.at(end).unitId == chs.at(first).unitId)
        ++end;
    return end;
}

bool SampleTaker::takeAll(const QVector<Channel> &chs, quint64 sample)
{
    mValues.resize(chs.size());
    mTook.resize(chs.size());
    // The channels of one unit are neighbours and are taken together.
    for (int first = 0; first < chs.size();) {
        const int end = unitEnd(chs, first);
        const Took unit
            = take(chs.constData() + first, end - first, sample, mValues.data() + first);
        if (unit == Took::Nothing)
            return false;
        std::fill(mTook.begin() + first, mTook.begin() + end, unit);
        first = end;
    }
    return true;
}
