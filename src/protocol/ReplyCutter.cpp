/*
 * Turns a byte stream that arrives in chunks of any size into whole reply frames. The caller
 * appends a chunk, then calls takeFrame until it returns false; what is left waits for the next
 * chunk. The read position, the buffer and the time stamp of the unfinished frame belong together:
 * whenever the position moves to another possible frame start, the time stamp is invalidated. The
 * checksum is compared only after a frame is cut and never decides whether it is handed on.
 */
#include "protocol/ReplyCutter.h"

#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "platform/LogBudget.h"

#include <QDebug>

#include <cstring>

namespace {
constexpr char Sync = char(0xA5);

quint16 bigEndian16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}
} // namespace

// The limit is at least 7, the length of a reply with an empty payload and a payload length in
// bytes 3-4; a lower limit would drop even those.
ReplyCutter::ReplyCutter(const QString &name, bool skipRepeatedSync, int maxFrame)
    : mName(name)
    , mSkipRepeatedSync(skipRepeatedSync)
    , mMaxFrame(qMax(maxFrame, 7))
{
}

void ReplyCutter::append(const QByteArray &chunk)
{
    append(chunk.constData(), chunk.size());
}

void ReplyCutter::append(const char *data, int size)
{
    if (!data || size <= 0)
        return;
    // One compaction per chunk keeps the buffer bounded without moving the
    // rest of it for every byte or frame taken off its front.
    if (mPos > 0) {
        mBuffer.remove(0, mPos);
        mPos = 0;
    }
    mBuffer.append(data, size);
}

void ReplyCutter::clear()
{
    mBuffer.clear();
    mPos = 0;
    // The time stamp belongs to bytes that are gone now. The name, the line timing and the
    // mismatch count stay.
    mPendingSince.invalidate();
}

void ReplyCutter::setLineTiming(int bytesPerSecond, int marginMs)
{
    mBytesPerSecond = qMax(0, bytesPerSecond);
    mMarginMs = qMax(0, marginMs);
}

qint64 ReplyCutter::frameTimeLimitMs(int length) const
{
    if (mBytesPerSecond <= 0)
        return -1;
    // Rounds the line time up to whole milliseconds: 100 bytes at 11520 bytes per second give
    // (100000 + 11519) / 11520 = 9 ms, and a margin of 1000 makes it 1009. The 64-bit product
    // cannot overflow.
    return (qint64(length) * 1000 + mBytesPerSecond - 1) / mBytesPerSecond + mMarginMs;
}

int ReplyCutter::frameLength(const char *data, int size)
{
    if (size < HeaderSize)
        return 0;
    const int code = quint8(data[1]);
    // The shortest frame here is 6 bytes, so waiting for a 5-byte header first never holds back a
    // complete one. A payload length of 4 gives 10 bytes here and 11 below.
    if (code == CTRL_HEARTBEAT || code == CTRL_UNIT_DATA)
        return bigEndian16(data + 2) + 6;
    return bigEndian16(data + 3) + 7;
}

void ReplyCutter::dropSync()
{
    // Only the sync byte itself is skipped, so a real frame start among the bytes after it is
    // still found.
    ++mPos;
    mPendingSince.invalidate();
}

bool ReplyCutter::takeFrame(QByteArray *frame)
{
    const int size = mBuffer.size();
    const char *data = mBuffer.constData();
    for (;;) {
        if (mPos < size && data[mPos] != Sync) {
            const void *sync = memchr(data + mPos, Sync, size_t(size - mPos));
            mPos = sync ? int(static_cast<const char *>(sync) - data) : size;
            mPendingSince.invalidate();
        }
        if (mPos >= size)
            return false;

        const int left = size - mPos;
        // In a run such as A5 A5 10 the first byte goes and the last A5 is taken as the start. A
        // lone A5 at the end of the buffer waits for its successor.
        if (mSkipRepeatedSync && left >= 2 && data[mPos + 1] == Sync) {
            dropSync();
            continue;
        }
        const int length = frameLength(data + mPos, left);
        if (length == 0)
            return false; // header not complete yet
        if (length > mMaxFrame) {
            // No reply is that long: this 0xA5 was not a frame start.
            dropSync();
            continue;
        }
        // Completeness is tested before time, so a frame whose end came late is still taken if it
        // is whole at this call.
        if (left < length) {
            const qint64 limit = frameTimeLimitMs(length);
            if (limit < 0)
                return false;
            // The clock starts at the first call that sees the header without the end. Nothing
            // fires when the limit passes; it is noticed at the next takeFrame call.
            if (!mPendingSince.isValid()) {
                mPendingSince.start();
                return false;
            }
            if (mPendingSince.elapsed() <= limit)
                return false;
            // The line would have carried the whole frame by now: the
            // header was not one.
            LogBudget::HeldLines note;
            if (!mLog || mLog->take(&note))
                qWarning().noquote() << QStringLiteral("%1: reply header of %2 bytes not completed "
                                                       "within %3 ms, searching on")
                                            .arg(mName)
                                            .arg(length)
                                            .arg(limit)
                                     << note;
            dropSync();
            continue;
        }

        *frame = mBuffer.mid(mPos, length);
        mPos += length;
        mPendingSince.invalidate();
        checkCrc(*frame);
        return true;
    }
}

void ReplyCutter::checkCrc(const QByteArray &frame)
{
    const int code = quint8(frame.at(1));
    if (code == CTRL_UNIT_DATA)
        return;
    const int n = frame.size();
    // The sum covers everything before the stored value, the sync byte included.
    const quint16 computed = CommBase::crc16Ccitt(frame.constData(), quint32(n - 2));
    const quint16 stored = bigEndian16(frame.constData() + n - 2);
    if (computed == stored)
        return;
    ++mMismatches;
    LogBudget::HeldLines note;
    // The budget is asked only when a line is due, for mismatches 1 to 3 and then 100, 200 and so
    // on, so the silent ones use up none of it. The count has already gone up even if the line is
    // refused.
    if (mLog && (mMismatches <= DetailedMismatches || mMismatches % MismatchCountEvery == 0)
        && !mLog->take(&note))
        return;
    if (mMismatches <= DetailedMismatches) {
        qWarning().noquote() << QStringLiteral("%1: reply %2 with a wrong checksum: computed "
                                               "%3, received %4 (handled all the same)")
                                    .arg(mName)
                                    .arg(code)
                                    .arg(computed, 4, 16, QLatin1Char('0'))
                                    .arg(stored, 4, 16, QLatin1Char('0'))
                             << note;
    } else if (mMismatches % MismatchCountEvery == 0) {
        qWarning().noquote() << QStringLiteral("%1: %2 replies with a wrong checksum so far")
                                    .arg(mName)
                                    .arg(mMismatches)
                             << note;
    }
}
