/*
 * Fills row[k] with the sample at index of channel k, or 0 without a buffer; row needs
 * mChannels.size() floats.
 */
#include "BufferSampleSource.h"

#include "data/BufferFileOpr.h"

BufferSampleSource::BufferSampleSource(BufferFileOpr *buffer, const QStringList &channels)
    : mBuffer(buffer)
    , mChannels(channels)
{
}

void BufferSampleSource::readRow(quint64 index, float *row)
{
    for (int k = 0; k < mChannels.size(); ++k)
        row[k] = mBuffer ? mBuffer->getData(mChannels.at(k), index) : 0.0f;
}
