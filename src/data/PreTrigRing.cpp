/*
 * Keeps the newest samples of several channels in rings that share one head and one count, so an
 * index reads the same moment in every channel.
 */
#include "data/PreTrigRing.h"

#include <algorithm>

void PreTrigRing::reset(const QStringList &channels, quint64 capacity)
{
    mChannels = channels;
    std::sort(mChannels.begin(), mChannels.end());
    mChannels.erase(std::unique(mChannels.begin(), mChannels.end()), mChannels.end());
    mCapacity = capacity;
    mSize = 0;
    mHead = 0;
    mRings.clear();
    mRings.resize(size_t(mChannels.size()));
    const size_t reserve = size_t(std::min<quint64>(capacity, kReserve));
    for (std::vector<float> &ring : mRings)
        ring.reserve(reserve);
}

void PreTrigRing::clear()
{
    reset(QStringList(), 0);
}

void PreTrigRing::push(const QMap<QString, float> &sample)
{
    if (mCapacity == 0)
        return;
    const bool full = mSize >= mCapacity;
    for (int k = 0; k < mChannels.size(); ++k) {
        std::vector<float> &ring = mRings[size_t(k)];
        const float v = sample.value(mChannels.at(k), 0.0f);
        if (full)
            ring[size_t(mHead)] = v;
        else
            ring.push_back(v);
    }
    if (full)
        mHead = (mHead + 1) % mCapacity;
    else
        ++mSize;
}

float PreTrigRing::value(int index, quint64 i) const
{
    if (index < 0 || index >= int(mRings.size()) || i >= mSize)
        return 0.0f;
    const std::vector<float> &ring = mRings[size_t(index)];
    // Until the rings are full mHead is 0 and i is the place itself; from then on mSize equals
    // mCapacity. With capacity 3 a fourth push overwrites place 0 and moves mHead to 1, so i = 2
    // reads (1 + 2) % 3 = 0, the newest.
    return ring[size_t((mHead + i) % mSize)];
}
