/*
 * Gathers serial bytes until a whole frame can be cut from them. append() adds at the end, and the
 * caller repeats takeFrame() until it returns false, since one chunk can complete several frames.
 */
#include "protocol/PulseFrameCutter.h"

#include <QDebug>

namespace {

quint16 little16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint16 big16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

bool isSync(char c)
{
    return c == char(0x5A) || c == char(0xA5);
}

} // namespace

void PulseFrameCutter::append(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    if (mPos > 0) {
        mBuffer.remove(0, mPos);
        mPos = 0;
    }
    mBuffer.append(chunk);
}

void PulseFrameCutter::clear()
{
    mBuffer.clear();
    mPos = 0;
}

bool PulseFrameCutter::takeFrame(QByteArray *frame)
{
    const int size = mBuffer.size();
    const char *data = mBuffer.constData();
    for (;;) {
        while (size - mPos >= 3 && !isSync(data[mPos]))
            ++mPos;
        if (size - mPos < HeaderSize)
            return false;

        const char *p = data + mPos;
        const quint8 code = quint8(p[1]);
        int total = 0;
        // The byte order matters: length bytes 01 00 mean 256 + 7 = 263 bytes for code 112, but 1
        // byte for an ordinary code, which the check below rejects.
        if (code == 112 || code == 113)
            total = big16(p + 2) + 7;
        else if (code == 114)
            total = 7;
        else
            total = little16(p + 2);

        // Checked before waiting for the rest, or a false length of 65535 would hold up the search
        // until that many bytes had come. Only the sync byte is skipped, so a real frame starting
        // just behind it is still found.
        if (total < HeaderSize || total > MaxFrame) {
            noteDroppedSync(code, total);
            ++mPos;
            continue;
        }
        // The position stays on the sync byte, so the next call tries this same frame again.
        if (size - mPos < total)
            return false;
        *frame = mBuffer.mid(mPos, total);
        mPos += total;
        return true;
    }
}

void PulseFrameCutter::noteDroppedSync(int code, int total)
{
    ++mDroppedSyncs;
    if (mDroppedSyncs <= DetailedDrops)
        qWarning() << "pulse: frame length" << total << "of code" << code << "dropped";
    else if (mDroppedSyncs % DropCountEvery == 0)
        qWarning() << "pulse:" << mDroppedSyncs << "false frame starts dropped so far";
}
