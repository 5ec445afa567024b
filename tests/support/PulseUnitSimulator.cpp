/*
 * Plays the pulse unit through a serial port opened on one end of a PtyPair, so start() has to
 * succeed first. A test can send bytes and collect the answers itself, or let answerUpdates()
 * reply as frames arrive. Both ways drain the same port, so bytes that one has taken are gone for
 * the other.
 */
#include "PulseUnitSimulator.h"

#include "CommandFrames.h"
#include "protocol/CommBase.h"

#include <QTest>

PulseUnitSimulator::~PulseUnitSimulator()
{
    stop();
}

bool PulseUnitSimulator::start(const QString &device, const QString &farEnd)
{
    // The pty pair comes first because `farEnd` is a link that exists only while socat runs.
    if (!mPty.start(device, farEnd))
        return false;
    mPort.setPortName(farEnd);
    mPort.setBaudRate(500000);
    return mPort.open(QIODevice::ReadWrite);
}

void PulseUnitSimulator::stop()
{
    if (mPort.isOpen())
        mPort.close();
    mPty.stop();
}

void PulseUnitSimulator::send(const QByteArray &bytes)
{
    mPort.write(bytes);
    mPort.waitForBytesWritten(1000);
}

QByteArray PulseUnitSimulator::read(int size, int timeoutMs, int settleMs)
{
    QByteArray bytes;
    (void)QTest::qWaitFor(
        [&] {
            bytes += mPort.readAll();
            return bytes.size() >= size;
        },
        timeoutMs);
    // Anything beyond the expected bytes shows as well.
    bytes += readFor(settleMs);
    return bytes;
}

QByteArray PulseUnitSimulator::readFor(int ms)
{
    QTest::qWait(ms);
    return mPort.readAll();
}

QByteArray PulseUnitSimulator::dataFrame(const QByteArray &body, bool goodCrc, char sync)
{
    QByteArray frame(14, '\0');
    frame[0] = sync;
    frame[1] = char(2);
    // A body of 300 bytes gives total 314 = 0x013A, stored as 3A 01.
    const int total = 14 + body.size();
    frame[2] = char(total & 0xFF);
    frame[3] = char(total >> 8);
    for (int i = 6; i < 14; ++i)
        frame[i] = char(0x10 + i);
    frame.append(body);
    quint16 crc = CommBase::crc16Ccitt(frame.constData() + 14, quint32(body.size()));
    // One bit flips in each CRC byte, so the result differs from the right one in both.
    if (!goodCrc)
        crc ^= 0x0101;
    frame[4] = char(crc & 0xFF);
    frame[5] = char(crc >> 8);
    return frame;
}

QByteArray PulseUnitSimulator::updateReply(int code, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0xA5));
    frame.append(char(code));
    // Code 114 ignores the payload: 2 + 3 + 2 CRC bytes make seven.
    if (code == 114) {
        frame.append(QByteArray(3, '\0'));
    } else {
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xFF));
        frame.append(char(0));
        frame.append(payload);
    }
    // Unlike in dataFrame(), this CRC starts at the first byte and is stored high byte first.
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

void PulseUnitSimulator::setAutoUpdateAck(bool on)
{
    // Without this, switching on twice would connect answerUpdates() twice.
    QObject::disconnect(mAutoAck);
    mInBuf.clear();
    if (on)
        mAutoAck = QObject::connect(&mPort, &QSerialPort::readyRead, [this] { answerUpdates(); });
}

void PulseUnitSimulator::answerUpdates()
{
    mInBuf += mPort.readAll();
    for (QByteArray frame; !(frame = commandframes::take(mInBuf)).isEmpty();) {
        const int code = quint8(frame.at(1));
        if (code >= 112 && code <= 114) {
            mUpdateCodes << code;
            send(updateReply(code));
        }
    }
}
