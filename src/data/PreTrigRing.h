#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// The samples kept before a trigger: the newest `capacity` samples of every
// channel of a run, oldest first. One ring per channel in channel-name order;
// a ring grows as it fills (1024 places reserved at the start) and never
// beyond its capacity, so a long pre-trigger time costs memory only once it
// has really been recorded. Used by the record task alone.
class PreTrigRing
{
public:
    static constexpr int kReserve = 1024;

    // Empties the rings and sets them up for `channels`.
    void reset(const QStringList &channels, quint64 capacity);
    void clear();

    // Appends one sample (channel name → value); the oldest goes when full.
    // Channels the sample lacks take 0.
    void push(const QMap<QString, float> &sample);

    quint64 size() const { return mSize; }
    quint64 capacity() const { return mCapacity; }
    bool isFull() const { return mCapacity > 0 && mSize >= mCapacity; }
    QStringList channels() const { return mChannels; }

    // The i-th oldest value of channel `index` (its place in channels()).
    float value(int index, quint64 i) const;

private:
    QStringList mChannels;
    std::vector<std::vector<float>> mRings;
    quint64 mCapacity = 0;
    quint64 mSize = 0;
    quint64 mHead = 0; // place of the oldest value once the rings are full
};
