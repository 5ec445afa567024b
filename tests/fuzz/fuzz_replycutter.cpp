// The card and wireless reply cutter, fed in chunks, checked against its
// cutting rules: every frame taken starts with the sync byte, has the length
// its header gives and no more than the largest reply; the frames and the
// bytes still pending never add up to more than what was received; the
// buffer holds at most one frame beside the last chunk.
#include "FuzzQuiet.h"

#include "protocol/ReplyCutter.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    if (size < 2)
        return 0;
    const bool skipRepeatedSync = data[0] & 1;
    const int chunk = 1 + data[1];
    const int maxFrame = (data[0] & 2) ? 64 : ReplyCutter::DefaultMaxFrame;
    data += 2;
    size -= 2;

    ReplyCutter cutter(QStringLiteral("fuzz"), skipRepeatedSync, maxFrame);
    qint64 taken = 0;
    for (size_t at = 0; at < size; at += size_t(chunk)) {
        const int n = int(qMin(size - at, size_t(chunk)));
        cutter.append(reinterpret_cast<const char *>(data + at), n);
        QByteArray frame;
        while (cutter.takeFrame(&frame)) {
            if (frame.isEmpty() || quint8(frame.at(0)) != 0xA5)
                abort();
            if (ReplyCutter::frameLength(frame.constData(), frame.size()) != frame.size())
                abort();
            if (frame.size() > qMax(maxFrame, 7))
                abort();
            taken += frame.size();
        }
        if (taken + cutter.pending() > qint64(at) + n)
            abort();
        if (cutter.pending() > qMax(maxFrame, 7) + n)
            abort();
    }
    return 0;
}
