#pragma once

#include <QByteArray>

// The instrument's command frames as a simulated unit reads them from its
// link: 0x5A, the code, the payload length N (16 bits, high byte first), N
// payload bytes and a 16-bit CRC.
namespace commandframes {

// Cuts the next whole frame from the front of `buffer`, dropping whatever
// comes before its sync byte; empty while no whole frame is there. A frame
// longer than `maxLength` is no frame: its sync byte is dropped and the
// search goes on.
inline QByteArray take(QByteArray &buffer, int maxLength = 0xFFFF + 6)
{
    for (;;) {
        const int start = buffer.indexOf(char(0x5A));
        if (start < 0) {
            buffer.clear();
            return QByteArray();
        }
        buffer.remove(0, start);
        if (buffer.size() < 4)
            return QByteArray();
        const int total = ((quint8(buffer.at(2)) << 8) | quint8(buffer.at(3))) + 6;
        if (total > maxLength) {
            buffer.remove(0, 1);
            continue;
        }
        if (buffer.size() < total)
            return QByteArray();
        const QByteArray frame = buffer.left(total);
        buffer.remove(0, total);
        return frame;
    }
}

} // namespace commandframes
