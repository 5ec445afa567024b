/*
 * Encodes the binary data file: a header of file mark, text length and text, then fixed-size
 * records of time and samples. Numbers are little-endian on every host, so the bytes do not depend
 * on the machine.
 */
#include "QvdWriter.h"

#include "GlobalConst.h"

#include <QtEndian>

#include <cstring>

QString QvdWriter::headerText(const DataHeader &head, const QVector<ChannelDescriptor> &channels)
{
    QStringList names, modes, ranges, updates, units;
    // An empty field still adds an entry, so all five lists keep one position per channel after
    // joining.
    for (const ChannelDescriptor &d : channels) {
        names << d.name;
        modes << d.mode;
        ranges << d.range;
        updates << d.update;
        units << d.unit;
    }
    const QChar sep(QLatin1Char(';'));
    const QChar comma(QLatin1Char(','));
    return head.recordIntervalText() + sep + head.trigTime + sep
        + QString::number(head.preTrigSeconds) + sep + names.join(comma) + sep
        + modes.join(comma) + sep + ranges.join(comma) + sep + updates.join(comma) + sep
        + units.join(comma);
}

QByteArray QvdWriter::header(const DataHeader &head, const QVector<ChannelDescriptor> &channels)
{
    const QByteArray text = headerText(head, channels).toUtf8();
    QByteArray out = QRV_FILE_MARK.toLatin1();
    char length[4];
    // The length counts UTF-8 bytes, not characters: a degree sign adds two.
    qToLittleEndian<qint32>(qint32(text.size()), length);
    out.append(length, 4);
    out.append(text);
    return out;
}

char *QvdWriter::writeRecord(char *out, double time, const float *values, int n)
{
    static_assert(sizeof(float) == 4, "records are IEEE single precision");
    const float t = float(time);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(out, &t, 4);
    if (n > 0) // a file without channels hands no value array at all
        std::memcpy(out + 4, values, size_t(n) * 4);
#else
    qToLittleEndian<float>(t, out);
    for (int k = 0; k < n; ++k)
        qToLittleEndian<float>(values[k], out + 4 + 4 * k);
#endif
    // Time takes one cell and each sample another: two channels make 4 * 3 = 12 bytes.
    return out + 4 * (n + 1);
}
