#pragma once

// Reads the instrument's ".csv" data files back, for the save tests and the
// end-to-end tests of the real program.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace savetest {

inline QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A ".csv" data file: nine header lines, then rows of time and values.
struct CsvFile
{
    QList<QByteArray> header;
    QStringList channels;
    QVector<double> times;
    QVector<QVector<float>> values;
    bool wholeLines = true; // every row has the header's column count

    static CsvFile readFile(const QString &file)
    {
        CsvFile f;
        QList<QByteArray> lines = readAll(file).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        f.header = lines.mid(0, 9);
        if (f.header.size() > 3) {
            f.channels = QString::fromUtf8(f.header.at(3)).split(QLatin1Char(','));
            f.channels.removeFirst(); // "CH"
            f.channels.removeLast(); // after the last ","
        }
        for (int l = 9; l < lines.size(); ++l) {
            QList<QByteArray> cells = lines.at(l).split(',');
            if (cells.size() != f.channels.size() + 2 || !cells.last().isEmpty()) {
                f.wholeLines = false;
                continue;
            }
            f.times << cells.at(0).toDouble();
            QVector<float> row;
            for (int k = 1; k <= f.channels.size(); ++k)
                row << cells.at(k).toFloat();
            f.values << row;
        }
        return f;
    }
};

} // namespace savetest
