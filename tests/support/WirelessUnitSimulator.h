#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

class QThread;
class WirelessUnitWorker;

// A simulated wireless input unit, as the instrument meets it over loopback:
//
// - the pairing peer: a TCP server on 127.0.0.1 (a free port) standing for
//   the port 8089 that a unit offers on its own access point. It keeps the
//   102-byte pairing frame the instrument sends and, when asked to, answers
//   it with a short reply;
// - the unit's connection: a TCP client to the instrument's wireless server
//   (its port on 127.0.0.1). It answers the unit-information query (code 16)
//   with its model, channel count, name, serial and version, acknowledges the
//   registration verdict (code 65) with a short reply, acknowledges the
//   firmware-transfer steps 112 to 114 (and takes 129 without a reply), sends heartbeats on a
//   period when asked to, and sends any bytes the test gives it (data frames,
//   odd streams). Every command frame the instrument sends it is kept, in
//   order, and can be waited for.
//
// The simulator runs on a thread of its own, so it answers while the
// instrument's GUI thread blocks in its waits. Its methods may be called from
// the test's thread; the waits there keep the test's event loop turning, so
// the link under test does its work meanwhile.
class WirelessUnitSimulator
{
public:
    WirelessUnitSimulator(const QString &model, const QString &serial);
    ~WirelessUnitSimulator();
    WirelessUnitSimulator(const WirelessUnitSimulator &) = delete;
    WirelessUnitSimulator &operator=(const WirelessUnitSimulator &) = delete;

    QString model() const { return mModel; }
    QString serial() const { return mSerial; }

    // ---- the pairing peer ----
    // Starts listening on 127.0.0.1 and gives the port; with `answer` each
    // pairing frame is answered.
    quint16 startPairingPeer(bool answer);
    // The pairing frame received, once all 102 bytes are in (empty after the
    // time-out).
    QByteArray waitForPairingFrame(int timeoutMs);
    QByteArray pairingFrame() const;

    // ---- the unit's connection ----
    // Connects to 127.0.0.1:`port`; true when the connection stands.
    bool connectTo(quint16 port, int timeoutMs = 2000);
    // Closes the connection (the unit switched off).
    void disconnectFromHost();
    bool isConnected() const;
    // Writes the bytes as they are.
    void send(const QByteArray &bytes);
    // Answer the unit-information query (default yes).
    void setAnswerInfo(bool answer);
    // Acknowledge the registration verdict (default yes).
    void setAckRegister(bool ack);
    // Sends a heartbeat every `ms` (0: none, the default).
    void setHeartbeatPeriod(int ms);
    // How many heartbeat echoes (code 18) arrived so far.
    int heartbeatEchoes() const;
    // Sends a unit data frame every `ms` (0: none, the default); the samples
    // of the n-th frame all hold the byte n.
    void setDataPeriod(int ms);

    // ---- other clients of the same server ----
    // Opens `count` more connections to 127.0.0.1:`port` that never send a
    // byte, as a stray client or a unit stuck after connecting would.
    void openSilentConnections(quint16 port, int count);
    // Of those: how many the other side has closed, how many never
    // connected.
    int silentClosed() const;
    int silentFailed() const;

    // Command frames received, oldest first.
    QList<QByteArray> commands() const;
    void clearCommands();
    // Waits until a command frame of `code` beyond the first `skip` of that
    // code has arrived; gives it (empty after the time-out).
    QByteArray waitForCommand(int code, int timeoutMs, int skip = 0);
    int commandCount(int code) const;
    // True when nothing of `code` arrives within `ms`.
    bool noCommandFor(int code, int ms);

    // ---- frames a unit sends ----
    // A reply frame: 0xA5, the code, one byte not read, the payload length
    // (high byte first), the payload and the CRC-16 (high byte first).
    static QByteArray reply(int code, const QByteArray &payload = QByteArray());
    // The unit-information reply: five 10-byte texts.
    static QByteArray infoReply(const QString &model, const QString &ch, const QString &name,
        const QString &serial, const QString &version);
    // A heartbeat: 0xA5, 0x12, length 0, CRC.
    static QByteArray heartbeat();
    // A 1300-byte unit data frame (code 64, length 1294) with `fill` as its
    // samples and a correct CRC.
    static QByteArray dataFrame(char fill);

private:
    friend class WirelessUnitWorker;

    QString mModel;
    QString mSerial;
    QThread *mThread = nullptr;
    WirelessUnitWorker *mWorker = nullptr;

    mutable QMutex mMutex; // guards what the worker records
    QList<QByteArray> mCommands;
    QByteArray mPairingFrame;
    int mEchoes = 0;
    int mSilentClosed = 0;
    int mSilentFailed = 0;
};
