#pragma once

#include "DataFileWriter.h"

#include <QStringList>

class BufferFileOpr;

// The samples of a manual save, read back from the run's buffer files in
// the save's column order.
class BufferSampleSource : public SampleSource
{
public:
    BufferSampleSource(BufferFileOpr *buffer, const QStringList &channels);
    void readRow(quint64 index, float *row) override;

private:
    BufferFileOpr *mBuffer;
    QStringList mChannels;
};
