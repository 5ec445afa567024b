/*
 * Computes the links' checksum bit by bit, without a table, and reverses 16-bit and 32-bit values
 * while the public flag is set.
 */
#include "protocol/CommBase.h"

CommBase::CommBase(QObject *parent)
    : ArgsSetting(parent)
{
}

quint16 CommBase::crc16Ccitt(const void *data, quint32 length)
{
    const auto *bytes = static_cast<const quint8 *>(data);
    quint16 crc = 0xFFFF;
    for (quint32 i = 0; i < length; ++i) {
        // The byte enters at the low end and bits leave to the right, as the reflected polynomial
        // needs.
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint16 CommBase::swapEndian(quint16 value) const
{
    return swap ? quint16((value >> 8) | (value << 8)) : value;
}

quint32 CommBase::swapEndian(quint32 value) const
{
    if (!swap)
        return value;
    // 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u)
        | (value << 24);
}
