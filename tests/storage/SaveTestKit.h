#pragma once

// Helpers of the data-file tests: a reader of ".qvd" files (the instrument
// has none), a describer from plain data, and a few file helpers.

#include "save/ChannelDescriber.h"

#include "CsvFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <cstring>

namespace savetest {

inline bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Files of a folder, by name.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

inline QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    return QByteArray(b, 4);
}

inline QByteArray f32(float v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        std::reverse(b, b + 4);
    return QByteArray(b, 4);
}

inline quint32 bitsOf(float v)
{
    quint32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

// Reads a ".qvd" file the way its layout prescribes: marker, length, header
// text of eight ";" fields, then records of 4 × (n + 1) bytes to the end; a
// trailing partial record is ignored.
struct QvdFile
{
    bool ok = false;
    QString error;
    qint32 headerLength = 0;
    QString headerText;
    QStringList fields;                      // the eight header fields
    QStringList names, modes, ranges, updates, units;
    QVector<float> times;
    QVector<QVector<float>> values;          // one row per record
    int trailingBytes = 0;

    static QStringList items(const QString &field)
    {
        return field.isEmpty() ? QStringList() : field.split(QLatin1Char(','));
    }

    static QvdFile read(const QByteArray &data)
    {
        QvdFile f;
        if (data.size() < 12 || data.left(8) != "T836QRV;") {
            f.error = "bad marker";
            return f;
        }
        f.headerLength = qFromLittleEndian<qint32>(data.constData() + 8);
        if (f.headerLength < 0 || 12 + f.headerLength > data.size()) {
            f.error = "bad header length";
            return f;
        }
        f.headerText = QString::fromUtf8(data.mid(12, f.headerLength));
        f.fields = f.headerText.split(QLatin1Char(';'));
        if (f.fields.size() != 8) {
            f.error = QStringLiteral("%1 header fields").arg(f.fields.size());
            return f;
        }
        f.names = items(f.fields[3]);
        f.modes = f.fields[4].split(QLatin1Char(','));
        f.ranges = f.fields[5].split(QLatin1Char(','));
        f.updates = f.fields[6].split(QLatin1Char(','));
        f.units = f.fields[7].split(QLatin1Char(','));
        const int n = f.names.size();
        const int record = 4 * (n + 1);
        const char *p = data.constData() + 12 + f.headerLength;
        qint64 left = data.size() - 12 - f.headerLength;
        while (left >= record) {
            f.times.append(qFromLittleEndian<float>(p));
            QVector<float> row(n);
            for (int k = 0; k < n; ++k)
                row[k] = qFromLittleEndian<float>(p + 4 * (k + 1));
            f.values.append(row);
            p += record;
            left -= record;
        }
        f.trailingBytes = int(left);
        f.ok = true;
        return f;
    }
    static QvdFile readFile(const QString &file) { return read(readAll(file)); }
};

// Descriptors from plain data; channels it does not know have names only.
class FixedDescriber : public ChannelDescriber
{
public:
    QHash<QString, ChannelDescriptor> map;
    ChannelDescriptor describe(const QString &chName, const QString &) const override
    {
        ChannelDescriptor d = map.value(chName);
        d.name = chName;
        return d;
    }
};

} // namespace savetest
