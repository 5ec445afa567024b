#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QSerialPort>
#include <QTimer>

#include <functional>

// A pulse input unit on the far end of a socat pty pair whose near end is the
// instrument's pulse port. It does what the unit does with the instrument's
// frames: a configuration frame with an interval above 0 starts data frames
// (one per interval, or 100 ms of samples per frame below 100 ms), one with 0
// stops them. Acknowledgements and anything else are read and let go.
class DemoPulseUnit : public QObject
{
public:
    // Raw count of channel `channel` (1..8) at sample `n` of the run.
    using CountFunction = std::function<quint16(int channel, qint64 n)>;

    explicit DemoPulseUnit(CountFunction counts, QObject *parent = nullptr);

    // Links the pty ends at `device` (what the instrument opens) and `farEnd`.
    bool start(const QString &device, const QString &farEnd);

private:
    void readFrames();
    void takeFrame(const QByteArray &frame);
    void sendBlock();

    CountFunction mCounts;
    PtyPair mPty;
    QSerialPort mPort;
    QTimer mClock;
    QByteArray mInBuf;
    quint32 mIntervalMs = 0;
    qint64 mSample = 0;
};
