#pragma once

#include "ArgsSetting.h"

#include <QtGlobal>

// Base of every board link (the hub, the card-slot serial and SPI links, the
// pulse-unit link and the wireless-unit link): the one checksum they all
// carry and the byte-order conversion of their multi-byte fields. The card,
// wireless, unit-data and update frames are big-endian on the wire while the
// processor is little-endian.
class CommBase : public ArgsSetting
{
    Q_OBJECT
public:
    explicit CommBase(QObject *parent = nullptr);

    // CRC-16 with start value 0xFFFF, reflected polynomial 0xA001 and no final
    // inversion (the Modbus checksum, whatever the name says). "123456789"
    // gives 0x4B37, no bytes give 0xFFFF.
    static quint16 crc16Ccitt(const void *data, quint32 length);

    // The value with its bytes reversed while `swap` is set, else unchanged.
    quint16 swapEndian(quint16 value) const;
    quint32 swapEndian(quint32 value) const;

    // The processor's byte order differs from the wire's: always 1.
    static int endianType() { return 1; }

    bool swap = true;
};
