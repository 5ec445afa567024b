// The pairing frame of the wireless link: what a unit's access point
// receives, and the form of it that may be logged.
#include "protocol/WirelessUnitConn.h"

#include <QStringList>

#include <cstring>

namespace {
// The name field starts at byte 4 and is 32 bytes wide, so the key field begins at 4 + 32 = 36 and
// ends before byte 46.
constexpr int PairKeyOffset = 36;
constexpr int PairKeyField = 10;
} // namespace

QByteArray WirelessUnitConn::pairingFrame(const QString &name, const QString &key)
{
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    // A 9-byte key fills bytes 36 to 44 and leaves byte 45 as its zero end; one of 10 bytes is
    // rejected, and the caller gets an empty array.
    if (nameBytes.size() > HotspotNameField || keyBytes.size() >= PairKeyField)
        return QByteArray();
    QByteArray frame(PairFrameSize, '\0');
    frame[0] = char(0x5A);
    frame[1] = char(CTRL_WIFI_PAIR);
    frame[2] = char(0);
    frame[3] = char(96);
    std::memcpy(frame.data() + 4, nameBytes.constData(), size_t(nameBytes.size()));
    std::memcpy(frame.data() + PairKeyOffset, keyBytes.constData(), size_t(keyBytes.size()));
    // The checksum covers bytes 0 to 99, so it must come after all fields are filled in.
    const quint16 crc = crc16Ccitt(frame.constData(), 100);
    frame[100] = char(crc >> 8);
    frame[101] = char(crc & 0xFF);
    return frame;
}

QString WirelessUnitConn::maskedPairingHex(const QByteArray &frame)
{
    QStringList bytes;
    for (int i = 0; i < frame.size(); ++i) {
        if (i >= PairKeyOffset && i < PairKeyOffset + PairKeyField)
            bytes << QStringLiteral("**");
        else
            bytes << QStringLiteral("%1").arg(quint8(frame.at(i)), 2, 16, QLatin1Char('0'));
    }
    return bytes.join(QLatin1Char(' '));
}
