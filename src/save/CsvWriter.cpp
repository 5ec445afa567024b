/*
 * Formats the text data file in memory: header() returns the opening lines as UTF-8, and
 * writeRow() puts one row into a buffer the caller owns. Neither touches a file.
 */
#include "CsvWriter.h"

#include "NumberFormat.h"

const char *const CsvWriter::kModelName = "KMX7351";

QByteArray CsvWriter::header(const DataHeader &head, const QVector<ChannelDescriptor> &channels,
                             bool full)
{
    const QString interval = head.recordIntervalText();
    QString ch = QStringLiteral("CH,");
    QString mode = QStringLiteral("Mode,");
    QString range = QStringLiteral("Range,");
    QString intervals = QStringLiteral("Interval,");
    QString update = QStringLiteral("Update,");
    // The unit line starts with an empty cell above the time column, so each name[unit] stands
    // over its own values.
    QString units = QStringLiteral(",");
    for (const ChannelDescriptor &d : channels) {
        ch += d.name + QLatin1Char(',');
        mode += d.mode + QLatin1Char(',');
        range += d.range + QLatin1Char(',');
        intervals += interval + QLatin1Char(',');
        update += d.update + QLatin1Char(',');
        units += d.name + QLatin1Char('[') + d.unit + QStringLiteral("],");
    }
    QString text = QStringLiteral("Model Name,") + QLatin1String(kModelName)
        + QStringLiteral("\nTitle Comment\n");
    // The numeric-result file puts its trigger time below the header, beside its values, so the
    // short form leaves it out.
    if (full)
        text += QStringLiteral("Trigger Time,") + head.trigTime + QLatin1Char('\n');
    text += ch + QLatin1Char('\n') + mode + QLatin1Char('\n') + range + QLatin1Char('\n')
        + intervals + QLatin1Char('\n') + update + QLatin1Char('\n');
    if (full)
        text += units + QLatin1Char('\n');
    return text.toUtf8();
}

// For two channels the caller must have (2 + 1) * 25 + 1 = 76 bytes free at out.
char *CsvWriter::writeRow(char *out, double time, const float *values, int n)
{
    out = NumberFormat::write(out, time);
    *out++ = ',';
    for (int k = 0; k < n; ++k) {
        out = NumberFormat::write(out, double(values[k]));
        *out++ = ',';
    }
    *out++ = '\n';
    return out;
}
