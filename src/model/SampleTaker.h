#pragma once

#include "base/UnitLookup.h"
#include "data/BufferFileOpr.h"

#include <QQueue>
#include <QString>
#include <QVector>

#include <functional>

class DataProducer;
class UnitConnModel;

// Takes the values of one sample from the acquisition as its units' links
// place them (see DataProducer): the record task of a run and monitor mode's
// record task take their samples the same way, so the live view follows the
// run's clock and the same units hold it up as hold up a record.
//
// Per sample and unit: values whose samples were taken without them are
// dropped (too late); values held back for a moment are neither taken nor
// dropped; a value is taken once its sample's moment has come; a unit that
// delivers is waited for up to its frame period and the late window, one
// that is gone or silent gives no data once the sample's moment and its
// frame period have passed.
//
// One taker per consumer task; it is used from that task only.
class SampleTaker
{
public:
    // One channel taken from the acquisition.
    struct Channel
    {
        QString name;
        QQueue<data_type> *queue = nullptr;
        int unitId = -1;
        bool pulse = false;
        // What the channel gives while its unit is gone or silent.
        float noData = 0.0f;
    };
    // What one unit gave for a sample: values, no data, or nothing (the
    // consumer stops before the sample).
    enum class Took : qint8 { Values, NoData, Nothing };

    // What the consumer says: whether it stops, and (a run's stop) whether
    // it drains what the units delivered up to the sample `drainEnd` gives,
    // waiting for nobody.
    struct Consumer
    {
        std::function<bool()> stopRequested;
        std::function<bool()> draining;
        std::function<quint64()> drainEnd;
        // How long a wait with no wake-up lasts (ms).
        std::function<int()> recheckMs;
    };

    // For one acquisition of `producer`, the units' connections as `table`
    // tells them.
    SampleTaker(DataProducer *producer, UnitConnModel *table, Consumer consumer)
        : mProducer(producer)
        , mUnitConnModel(table)
        , mConsumer(std::move(consumer))
    {
    }

    // The channels of the running acquisition other than wave math, in its
    // queue map's order (the channels of one unit are neighbours there),
    // each with its no-data value.
    QVector<Channel> channels(const UnitLookup &units) const;
    // Takes the values of the `count` channels of one unit at `chs` that
    // stand for sample `sample` into `values`, waiting for them.
    Took take(const Channel *chs, int count, quint64 sample, float *values);
    // Takes sample `sample` of all channels `chs` (as channels() gives them),
    // unit by unit: each channel's value and what its unit gave then stand
    // at its position in value() and took(). False when the consumer stops
    // first.
    bool takeAll(const QVector<Channel> &chs, quint64 sample);
    float value(int k) const { return mValues.at(k); }
    Took took(int k) const { return mTook.at(k); }
    // Where the channels of the unit of channel `first` end in `chs`.
    static int unitEnd(const QVector<Channel> &chs, int first);

private:
    bool stopRequested() const { return mConsumer.stopRequested && mConsumer.stopRequested(); }

    DataProducer *mProducer = nullptr;
    UnitConnModel *mUnitConnModel = nullptr;
    Consumer mConsumer;
    QVector<float> mValues;
    QVector<Took> mTook;
    // The last sample whose moment the taker saw the run's clock reach.
    quint64 mMomentCome = 0;
};
