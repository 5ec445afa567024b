#pragma once

#include "ChannelDescriber.h"
#include "DataHeader.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVector>

// The numeric-result file (".csv"): the short text header (model, comment,
// and the "CH" to "Update" lines of the save's channels), then three lines:
// "Trigger Time," with the result names, "," with their units, and the
// trigger time with the values; the last line has no line feed, and a NaN
// value reads "---".
class NumCalcWriter
{
public:
    static QByteArray content(const DataHeader &head, const QVector<ChannelDescriptor> &channels,
                              const QStringList &names, const QStringList &units,
                              const QList<double> &values);
    // Creates (truncating) `filePath` with that content; false when it
    // cannot be written whole.
    static bool write(const QString &filePath, const DataHeader &head,
                      const QVector<ChannelDescriptor> &channels, const QStringList &names,
                      const QStringList &units, const QList<double> &values);
};
