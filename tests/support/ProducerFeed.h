#pragma once

// What the run's tests do to the acquisition as a unit would: a pulse
// channel switched on as a counter, and values put in a channel's queue as
// the conversion puts them there.

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"

#include <QList>
#include <QMutexLocker>
#include <QQueue>
#include <QSharedPointer>
#include <QtTest>

namespace feed {

// A pulse channel switched on; Count "Instant" (method 1) passes values as
// they come, "Addition" (method 0) totals them.
inline void openPulse(ChannelModel &registry, const QString &name, int countMethod = 1,
    int timing = 0, bool reset = false)
{
    const QSharedPointer<UnitBase> pulse = registry.modualMessage(0);
    QVERIFY(pulse);
    {
        UnitWriteLocker lock(pulse.data());
        ChMessage *ch = pulse->channelMessage(name);
        QVERIFY(ch && ch->count);
        ch->inputType = code(InputType::Count);
        ch->count->countMethod = quint8(countMethod);
        ch->count->timing = quint8(timing);
        ch->count->reset = reset;
    }
    registry.setChSwitch(name, true);
}

// Values into a channel's acquisition queue in one go, as a frame brings
// them (following its unit's count); the consumers are woken unless `wake`
// is false. The count moves with the unit's first channel: push its other
// channels before it, or the record may take a sample they have no value for.
inline void push(
    DataProducer &producer, const QString &name, const QList<float> &values, bool wake = true)
{
    {
        QMutexLocker lock(&producer.mQueueMapMutex);
        QVERIFY2(producer.mChQueues.contains(name), qPrintable(name));
    }
    producer.deliverValues(name, values, wake);
}

// `count` values counting up from `first`.
inline QList<float> ramp(int first, int count)
{
    QList<float> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(float(first + i));
    return values;
}

} // namespace feed
