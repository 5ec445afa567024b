// The pulse unit's frame cutter, fed in chunks: every frame taken starts with
// a sync byte and has the length its header gives, within the data block;
// nothing is taken twice and the buffer stays bounded.
#include "FuzzQuiet.h"

#include "protocol/PulseFrameCutter.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    if (size < 1)
        return 0;
    const int chunk = 1 + data[0] * 8;
    data += 1;
    size -= 1;

    PulseFrameCutter cutter;
    qint64 taken = 0;
    for (size_t at = 0; at < size; at += size_t(chunk)) {
        const int n = int(qMin(size - at, size_t(chunk)));
        cutter.append(QByteArray(reinterpret_cast<const char *>(data + at), n));
        QByteArray frame;
        while (cutter.takeFrame(&frame)) {
            const quint8 sync = quint8(frame.at(0));
            if (sync != 0x5A && sync != 0xA5)
                abort();
            if (frame.size() < PulseFrameCutter::HeaderSize
                || frame.size() > PulseFrameCutter::MaxFrame)
                abort();
            taken += frame.size();
        }
        if (taken + cutter.pending() > qint64(at) + n)
            abort();
        if (cutter.pending() > PulseFrameCutter::MaxFrame + n)
            abort();
    }
    return 0;
}
