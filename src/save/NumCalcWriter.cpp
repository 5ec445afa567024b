/*
 * Builds the small text file of numeric results whole in memory, then writes it in one go.
 * content() puts the results below the short header that CsvWriter makes, and write() reports
 * whether all of it reached the file.
 */
#include "NumCalcWriter.h"

#include "CsvWriter.h"
#include "NumberFormat.h"

#include <QDebug>
#include <QFile>

#include <cmath>

// Names, units and values are walked separately, so the three lists must agree in length and order
// for the cells to line up.
QByteArray NumCalcWriter::content(const DataHeader &head, const QVector<ChannelDescriptor> &channels,
                                  const QStringList &names, const QStringList &units,
                                  const QList<double> &values)
{
    QByteArray out = CsvWriter::header(head, channels, false);
    out += "Trigger Time,";
    for (const QString &name : names)
        out += name.toUtf8() + ',';
    out += "\n,";
    for (const QString &unit : units)
        out += ChannelDescriber::fileUnit(unit).toUtf8() + ',';
    out += '\n';
    out += head.trigTime.toUtf8() + ',';
    for (double value : values) {
        if (std::isnan(value))
            out += "---,";
        else
            out += NumberFormat::text(value) + ',';
    }
    return out;
}

bool NumCalcWriter::write(const QString &filePath, const DataHeader &head,
                          const QVector<ChannelDescriptor> &channels, const QStringList &names,
                          const QStringList &units, const QList<double> &values)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "cannot open numeric-result file" << filePath << file.errorString();
        return false;
    }
    const QByteArray bytes = content(head, channels, names, units, values);
    // QFile buffers writes, so a full volume may only show at the flush; both results count.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok)
        qWarning() << "cannot write numeric-result file" << filePath;
    return ok;
}
