/*
 * Emulates a pulse input unit on one end of a pty pair. Incoming bytes collect in mInBuf until
 * readFrames can cut out a whole frame for takeFrame, which sets the interval and starts or stops
 * the timer. On each timeout sendBlock asks mCounts for the next samples and writes them as one
 * frame. Nothing flows until start has opened the port.
 */
#include "DemoPulseUnit.h"

#include "protocol/CommBase.h"

#include <QtEndian>

namespace {

constexpr char Sync = char(0x5A);
constexpr int HeaderSize = 14;
constexpr int Channels = 8;

void putLittle16(QByteArray &bytes, int at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

} // namespace

DemoPulseUnit::DemoPulseUnit(CountFunction counts, QObject *parent)
    : QObject(parent)
    , mCounts(std::move(counts))
{
    connect(&mClock, &QTimer::timeout, this, &DemoPulseUnit::sendBlock);
    connect(&mPort, &QSerialPort::readyRead, this, &DemoPulseUnit::readFrames);
}

bool DemoPulseUnit::start(const QString &device, const QString &farEnd)
{
    if (!mPty.start(device, farEnd))
        return false;
    // The port opens the far end by name, so the pty pair has to be up first.
    mPort.setPortName(farEnd);
    mPort.setBaudRate(500000);
    return mPort.open(QIODevice::ReadWrite);
}

void DemoPulseUnit::readFrames()
{
    mInBuf += mPort.readAll();
    for (;;) {
        const int sync = mInBuf.indexOf(Sync);
        if (sync < 0) {
            mInBuf.clear();
            return;
        }
        mInBuf.remove(0, sync);
        if (mInBuf.size() < 4)
            return;
        const quint8 code = quint8(mInBuf.at(1));
        int total = qFromLittleEndian<quint16>(mInBuf.constData() + 2);
        // Codes 112 and 113 carry a big-endian length that leaves out 7 bytes of framing; 114 has
        // no length field.
        if (code == 112 || code == 113)
            total = qFromBigEndian<quint16>(mInBuf.constData() + 2) + 7;
        else if (code == 114)
            total = 7;
        if (total < 6) { // not a frame: look for the next sync byte
            mInBuf.remove(0, 1);
            continue;
        }
        // An incomplete frame stays buffered until readyRead brings the rest.
        if (mInBuf.size() < total)
            return;
        takeFrame(mInBuf.left(total));
        mInBuf.remove(0, total);
    }
}

void DemoPulseUnit::takeFrame(const QByteArray &frame)
{
    // Only the configuration frame (code 1, 34 bytes) changes what the unit does.
    if (quint8(frame.at(1)) != 1 || frame.size() < 10)
        return;
    const quint32 ms = qMin<quint32>(qFromLittleEndian<quint32>(frame.constData() + 6), 1000);
    // Repeating the current interval must not restart the run or its sample count.
    if (ms == mIntervalMs)
        return;
    mIntervalMs = ms;
    mSample = 0;
    if (ms == 0) {
        mClock.stop();
        return;
    }
    // Below 100 ms the timer stays at 100 ms and the frame carries more samples: 20 ms gives 5 per
    // frame.
    mClock.start(int(qMax<quint32>(ms, 100)));
}

void DemoPulseUnit::sendBlock()
{
    // The sample encoding follows the interval code, as the unit packs it:
    // 1 ms two 4-bit samples a byte, up to 49 ms one byte a sample, 50 to
    // 99 ms two 16-bit samples, from 100 ms one 16-bit sample.
    const int n = int(mIntervalMs);
    int samples = 1;
    // n is at least 1 here, since an interval of 0 stops the timer.
    if (n < 100)
        samples = n >= 50 ? 2 : 100 / n;
    QByteArray frame(HeaderSize, '\0');
    frame[0] = Sync;
    frame[1] = char(2);
    qToLittleEndian<quint32>(mIntervalMs, frame.data() + 10);
    for (int ch = 1; ch <= Channels; ++ch) {
        QByteArray data;
        for (int s = 0; s < samples; ++s) {
            const quint16 count = mCounts(ch, mSample + s);
            if (n >= 50) {
                data.append(2, '\0');
                putLittle16(data, data.size() - 2, count);
            } else if (n >= 2) {
                data.append(char(qMin<quint16>(count, 255)));
            } else if (s % 2 == 0) {
                data.append(char(qMin<quint16>(count, 15) << 4));
            } else {
                // The odd sample fills the low half of the byte its predecessor added: counts 9
                // and 12 give 0x9C.
                data[data.size() - 1] = char(data.at(data.size() - 1) | qMin<quint16>(count, 15));
            }
        }
        QByteArray section(4, '\0');
        section[2] = char(data.size());
        frame += section + data;
    }
    mSample += samples;
    // The length includes the header: at 1 ms, 14 + 8 * (4 + 50) = 446. The checksum covers only
    // the channel sections, so both wait until those are appended.
    putLittle16(frame, 2, quint16(frame.size()));
    putLittle16(frame, 4, CommBase::crc16Ccitt(frame.constData() + HeaderSize,
                              quint32(frame.size() - HeaderSize)));
    mPort.write(frame);
}
