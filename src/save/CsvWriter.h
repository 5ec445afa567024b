#pragma once

#include "ChannelDescriber.h"
#include "DataHeader.h"
#include "NumberFormat.h"

#include <QByteArray>
#include <QVector>

// The text data file ".csv": nine header lines (model, comment, trigger
// time, then the "CH", "Mode", "Range", "Interval", "Update" and unit lines,
// these six ending in an empty cell), then one row per sample: time, then one
// value per channel, each followed by ",". Lines end with a line feed alone.
class CsvWriter
{
public:
    // The instrument model on the first line.
    static const char *const kModelName;

    // Lines 1 to 9 (`full`) or, for numeric-result files, lines 1, 2 and 4
    // to 8, as UTF-8.
    static QByteArray header(const DataHeader &head, const QVector<ChannelDescriptor> &channels,
                             bool full);

    // Most bytes a row of `channelCount` channels can take.
    static int maxRowSize(int channelCount)
    {
        return (channelCount + 1) * (NumberFormat::kMaxChars + 1) + 1;
    }
    // Writes one row at `out` (room for maxRowSize(n)); returns the position
    // after it. Values are widened to double before formatting.
    static char *writeRow(char *out, double time, const float *values, int n);
};
