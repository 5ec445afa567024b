#include "protocol/ReplyCutter.h"

#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"

#include <QDebug>

namespace {
constexpr char Sync = char(0xA5);

quint16 bigEndian16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}
} // namespace

ReplyCutter::ReplyCutter(const QString &name, bool skipRepeatedSync, int maxFrame)
    : mName(name)
    , mSkipRepeatedSync(skipRepeatedSync)
    , mMaxFrame(qMax(maxFrame, 7))
{
}

void ReplyCutter::append(const QByteArray &chunk)
{
    mBuffer.append(chunk);
}

void ReplyCutter::append(const char *data, int size)
{
    if (data && size > 0)
        mBuffer.append(data, size);
}

int ReplyCutter::frameLength(const char *data, int size)
{
    if (size < HeaderSize)
        return 0;
    const int code = quint8(data[1]);
    if (code == CTRL_HEARTBEAT || code == CTRL_UNIT_DATA)
        return bigEndian16(data + 2) + 6;
    return bigEndian16(data + 3) + 7;
}

bool ReplyCutter::takeFrame(QByteArray *frame)
{
    for (;;) {
        int skip = 0;
        while (skip < mBuffer.size() && mBuffer.at(skip) != Sync)
            ++skip;
        if (skip > 0)
            mBuffer.remove(0, skip);
        if (mBuffer.isEmpty())
            return false;

        if (mSkipRepeatedSync && mBuffer.size() >= 2 && mBuffer.at(1) == Sync) {
            mBuffer.remove(0, 1);
            continue;
        }
        const int length = frameLength(mBuffer.constData(), mBuffer.size());
        if (length == 0)
            return false; // header not complete yet
        if (length > mMaxFrame) {
            // No reply is that long: this 0xA5 was not a frame start.
            mBuffer.remove(0, 1);
            continue;
        }
        if (mBuffer.size() < length)
            return false;

        *frame = mBuffer.left(length);
        mBuffer.remove(0, length);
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
    const quint16 computed = CommBase::crc16Ccitt(frame.constData(), quint32(n - 2));
    const quint16 stored = bigEndian16(frame.constData() + n - 2);
    if (computed == stored)
        return;
    ++mMismatches;
    if (mMismatches <= DetailedMismatches) {
        qWarning().noquote() << QStringLiteral("%1: reply %2 with a wrong checksum: computed "
                                               "%3, received %4 (handled all the same)")
                                    .arg(mName)
                                    .arg(code)
                                    .arg(computed, 4, 16, QLatin1Char('0'))
                                    .arg(stored, 4, 16, QLatin1Char('0'));
    } else if (mMismatches % MismatchCountEvery == 0) {
        qWarning().noquote() << QStringLiteral("%1: %2 replies with a wrong checksum so far")
                                    .arg(mName)
                                    .arg(mMismatches);
    }
}
