#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>

// A simulated pulse input unit on the far end of a socat pty pair whose near
// end is the instrument's pulse port (the test root's "/dev/ttyS1").
//
// It sends what a pulse unit sends (data frames of code 2 with their CRC over
// bytes 14 to the end, firmware-update replies, or any bytes a test wants)
// and collects what the instrument writes (configuration and acknowledgement
// frames). It lives on the test's thread: its reads keep the test's event
// loop turning, so the link under test answers meanwhile.
class PulseUnitSimulator
{
public:
    PulseUnitSimulator() = default;
    ~PulseUnitSimulator();
    PulseUnitSimulator(const PulseUnitSimulator &) = delete;
    PulseUnitSimulator &operator=(const PulseUnitSimulator &) = delete;

    // Links the pty pair's ends at `device` (what the instrument opens) and
    // `farEnd`, and opens the far end.
    bool start(const QString &device, const QString &farEnd);
    void stop();

    void send(const QByteArray &bytes);
    // Collects what arrives until `size` bytes are in or `timeoutMs` passed,
    // then anything that follows within `settleMs`.
    QByteArray read(int size, int timeoutMs = 2000, int settleMs = 100);
    // Everything that arrives within `ms`.
    QByteArray readFor(int ms);

    // A data frame: sync byte, 0x02, the total length (little-endian), the
    // CRC-16 of bytes 14 to the end (little-endian; spoilt when `goodCrc` is
    // false), eight header bytes and `body`.
    static QByteArray dataFrame(
        const QByteArray &body, bool goodCrc = true, char sync = char(0x5A));
    // A firmware-update reply: code 112 or 113 with a payload (length high
    // byte first, total = length + 7), or 114 (seven bytes).
    static QByteArray updateReply(int code, const QByteArray &payload = QByteArray());

    // The main microcontroller behind the pulse port: with `on` every
    // firmware-transfer frame the instrument writes (0x5A, code 112 to 114,
    // length high byte first, payload, CRC) is answered with updateReply as
    // it arrives (while the test's event loop turns); their codes are kept.
    void setAutoUpdateAck(bool on);
    QList<int> updateCodes() const { return mUpdateCodes; }

private:
    void answerUpdates();

    PtyPair mPty;
    QSerialPort mPort;
    QMetaObject::Connection mAutoAck;
    QByteArray mInBuf;
    QList<int> mUpdateCodes;
};
