#pragma once

#include "ChannelDescriber.h"
#include "DataHeader.h"

#include <QByteArray>
#include <QVector>

// The binary data file ".qvd": the marker "T836QRV;", the header text's
// length in bytes (int32), the header text in UTF-8, then one record per
// sample of float32 time and float32 value per channel; all little-endian.
// Header text: interval;trigger time;pre-trigger seconds;names;modes;ranges;
// updates;units, the last five lists of n items joined by ",".
class QvdWriter
{
public:
    // The whole header: marker, length and text.
    static QByteArray header(const DataHeader &head, const QVector<ChannelDescriptor> &channels);
    static QString headerText(const DataHeader &head, const QVector<ChannelDescriptor> &channels);

    // Bytes of one record of `channelCount` channels.
    static int recordSize(int channelCount) { return 4 * (channelCount + 1); }
    // Writes one record at `out` (room for recordSize(n)); returns the
    // position after it. The time is computed in double and then narrowed.
    static char *writeRecord(char *out, double time, const float *values, int n);
};
