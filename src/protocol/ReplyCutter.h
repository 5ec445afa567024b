#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

class LogBudget;

// Cuts the reply frames of the card and wireless units out of one received
// byte stream. A reply starts with 0xA5 and the code; for the heartbeat (18)
// and unit data (64) bytes 2-3 hold the payload length L and the frame is
// L + 6 bytes long, for every other code bytes 3-4 hold L and the frame is
// L + 7 bytes long. The last two bytes are the CRC-16, high byte first.
//
// Bytes before a 0xA5 are dropped. A length beyond `maxFrame` cannot belong
// to a reply of this protocol: its 0xA5 is dropped as well and the search goes
// on, so the buffer never holds more than one incomplete frame of at most
// `maxFrame` bytes beside the last chunk appended.
//
// A header whose frame does not complete within the time its length needs on
// the line (`setLineTiming`) was a false sync (a torn reply, a damaged
// length): its 0xA5 is dropped and the search goes on from the next byte, so
// the replies behind it are found.
//
// Taken frames and dropped bytes only move a read position; the buffer is
// compacted once per appended chunk, so cutting costs linear time in the
// bytes received, whatever they hold.
//
// A reply whose stored CRC does not match is still handed on (the units'
// firmware may rely on that), but it is logged: the first few mismatches of
// a stream with the code and both values, later ones as a running count.
// Unit data frames (64) are left alone: their consumer checks them.
class ReplyCutter
{
public:
    static constexpr int DefaultMaxFrame = 2048;
    static constexpr int HeaderSize = 5;
    static constexpr int DetailedMismatches = 3;
    static constexpr int MismatchCountEvery = 100;

    // `name` labels the stream in the log ("Unit1", "Remote3", …). With
    // `skipRepeatedSync` a 0xA5 directly followed by another 0xA5 is dropped
    // (the wireless link's rule).
    explicit ReplyCutter(const QString &name = QString(), bool skipRepeatedSync = false,
        int maxFrame = DefaultMaxFrame);

    void append(const QByteArray &chunk);
    void append(const char *data, int size);

    // Takes the next whole reply off the front of the buffer, dropping the
    // bytes before it; false when no whole reply is there yet (what is left
    // stays for the next chunk).
    bool takeFrame(QByteArray *frame);

    // The total length of the reply at the front of `data` (which starts
    // with 0xA5), or 0 while fewer than HeaderSize bytes are there.
    static int frameLength(const char *data, int size);

    // The bytes received and not yet taken or dropped.
    QByteArray buffer() const { return mBuffer.mid(mPos); }
    int pending() const { return mBuffer.size() - mPos; }
    void clear();
    int mismatchCount() const { return mMismatches; }
    // The link's share of the log that this stream's lines come out of
    // (none: each line is written); not owned.
    void setLogBudget(LogBudget *budget) { mLog = budget; }

    // A started frame may take `bytesPerSecond` of line time for its length
    // plus `marginMs` before it is taken for a false sync; 0 bytes per
    // second: a frame may take any time (a stream with no line pace).
    void setLineTiming(int bytesPerSecond, int marginMs);
    // The time a started frame of `length` bytes may take; -1: unlimited.
    qint64 frameTimeLimitMs(int length) const;

private:
    void checkCrc(const QByteArray &frame);
    void dropSync();

    QString mName;
    bool mSkipRepeatedSync;
    int mMaxFrame;
    QByteArray mBuffer;
    int mPos = 0; // the first byte not yet taken or dropped
    int mMismatches = 0;
    int mBytesPerSecond = 0;
    int mMarginMs = 0;
    // Since when the frame at mPos has had its whole header but not its end.
    QElapsedTimer mPendingSince;
    LogBudget *mLog = nullptr;
};
