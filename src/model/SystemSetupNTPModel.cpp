/*
 * Asks a time server for the time over UDP and puts the answer on the system clock. connServer
 * opens the socket, the connected signal sends the request, and incoming datagrams pass through
 * takeReply, acceptable and applyReply, which ends in the clock commands or an injected setter.
 * Two flags divide the state: mRequestOutstanding decides whether a reply may still be used,
 * mAwaitingResult whether a failure is still reported.
 */
#include "model/SystemSetupNTPModel.h"

#include "platform/CommandRunner.h"

#include <QDebug>
#include <QUdpSocket>
#include <QtEndian>

namespace {

const int PacketSize = 48;
// Seconds from 1900-01-01 (NTP) to 1970-01-01 (Unix), both UTC.
const quint64 NtpToUnixSeconds = 2208988800ULL;
const quint64 EraSeconds = 1ULL << 32;
const int ReplyTimeoutMs = 5000;

} // namespace

SystemSetupNTPModel::SystemSetupNTPModel(QObject *parent)
    : ModelBase(QString(), parent)
    , mSocket(new QUdpSocket(this))
    , mClock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(mSocket, &QUdpSocket::connected, this, &SystemSetupNTPModel::onConnected);
    connect(mSocket, &QUdpSocket::readyRead, this, &SystemSetupNTPModel::onReceiveData);
    connect(mSocket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
        &SystemSetupNTPModel::onSocketError);
    mReplyTimer.setSingleShot(true);
    mReplyTimer.setInterval(ReplyTimeoutMs);
    connect(&mReplyTimer, &QTimer::timeout, this, [this] { report(SyncNoReply); });
}

// hwclock runs even when timedatectl failed, and either failure makes the result false. The text
// format drops milliseconds: 13:05:09.870 is set as 13:05:09.
bool SystemSetupNTPModel::changeTime(const QDateTime &dateTime)
{
    qInfo() << "changeTime" << dateTime;
    const platform::CommandResult set = platform::runCommand(QStringLiteral("sudo"),
        { QStringLiteral("timedatectl"), QStringLiteral("set-time"),
            dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) });
    // System clock to hardware clock: the other direction would put the old
    // hardware time back over the time just set.
    const platform::CommandResult copied = platform::runCommand(
        QStringLiteral("sudo"), { QStringLiteral("hwclock"), QStringLiteral("--systohc") });
    if (!set.ok() || !copied.ok()) {
        qWarning() << "changeTime"
                   << "failed" << set.exitCode << set.err << copied.exitCode << copied.err;
        return false;
    }
    return true;
}

void SystemSetupNTPModel::connServer(const QString &address)
{
    mSocket->abort();
    mRequestOutstanding = false;
    qInfo() << "connServer" << address;
    // Set before connecting, because report discards a failure while nothing is awaited. The timer
    // covers the name lookup as well as the reply.
    mAwaitingResult = true;
    mReplyTimer.start();
    mSocket->connectToHost(address, mPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void SystemSetupNTPModel::onSocketError(QAbstractSocket::SocketError error)
{
    qWarning() << "NTP" << error << mSocket->errorString();
    report(error == QAbstractSocket::HostNotFoundError ? SyncNotFound : SyncFailed);
}

void SystemSetupNTPModel::report(SyncResult result, const QDateTime &time)
{
    // One report per synchronisation; an answer after the reply time still
    // says what it did to the clock.
    const bool answered = result == SyncOk || result == SyncClockNotSet;
    if (!answered && !mAwaitingResult)
        return;
    mAwaitingResult = false;
    mReplyTimer.stop();
    emit sigSyncResult(result, time);
}

void SystemSetupNTPModel::onConnected()
{
    sendData();
}

QByteArray SystemSetupNTPModel::toNtpPacket() const
{
    QByteArray packet(PacketSize, '\0');
    packet[0] = char(0x1B); // leap 0, version 3, client
    packet[2] = char(4);
    packet[3] = char(0xFA);
    // acceptable only compares these eight bytes with the returned copy, so their unit and byte
    // order do not enter the time calculation.
    qToLittleEndian<qint64>(mClock(), packet.data() + 40);
    return packet;
}

void SystemSetupNTPModel::sendData()
{
    const QByteArray packet = toNtpPacket();
    if (mSocket->write(packet) < packet.size()) {
        qWarning() << "发送失败";
        report(SyncFailed);
        return;
    }
    mSentStamp = packet.mid(40, 8);
    mRequestOutstanding = true;
}

quint32 SystemSetupNTPModel::byteToUInt32(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return 0;
    return qFromBigEndian<quint32>(bytes.constData());
}

// The first four bytes are whole seconds, the last four a binary fraction of a second. Seconds 10
// with fraction 0x80000000 give 10000 + 500 = 10500; the product fits 64 bits, and the shift
// rounds down.
quint64 SystemSetupNTPModel::byte64ToMillionSecond(const QByteArray &bytes)
{
    const quint64 seconds = byteToUInt32(bytes.left(4));
    const quint64 fraction = byteToUInt32(bytes.mid(4, 4));
    return seconds * 1000 + ((fraction * 1000) >> 32);
}

void SystemSetupNTPModel::onReceiveData()
{
    // Drains the queue, since QUdpSocket does not signal readyRead again while a datagram is left
    // unread.
    while (mSocket->hasPendingDatagrams()) {
        QByteArray reply(int(qMax<qint64>(mSocket->pendingDatagramSize(), 0)), '\0');
        const qint64 got = mSocket->readDatagram(reply.data(), reply.size());
        if (got < 0)
            continue;
        reply.truncate(int(got));
        takeReply(reply);
    }
}

void SystemSetupNTPModel::takeReply(const QByteArray &reply)
{
    if (!acceptable(reply)) {
        qInfo() << "NTP reply ignored" << reply.size() << "bytes";
        return;
    }
    // Cleared before the time is applied, so a duplicate of the same reply is ignored. A rejected
    // reply leaves the request open for a good one.
    mRequestOutstanding = false;
    applyReply(reply);
}

bool SystemSetupNTPModel::acceptable(const QByteArray &reply) const
{
    if (!mRequestOutstanding || reply.size() < PacketSize)
        return false;
    const quint8 first = quint8(reply[0]);
    const quint8 stratum = quint8(reply[1]);
    // Leap indicator 3 is an unsynchronised server; stratum 0 a "kiss" code.
    if ((first >> 6) == 3 || (first & 0x07) != 4 || stratum < 1 || stratum > 15)
        return false;
    // An empty transmit time would otherwise pass as the first second of the 2036 era.
    if (reply.mid(40, 8) == QByteArray(8, '\0'))
        return false;
    // A server copies our transmit field into its originate field.
    return reply.mid(24, 8) == mSentStamp;
}

void SystemSetupNTPModel::applyReply(const QByteArray &reply)
{
    const QByteArray stamp = reply.mid(40, 8);
    quint64 ntpMs = byte64ToMillionSecond(stamp);
    // Seconds with the top bit clear count from 2036 (the next era).
    if (!(byteToUInt32(stamp.left(4)) & 0x80000000u))
        ntpMs += EraSeconds * 1000;
    // Seconds 2208988801 have the top bit set and give 1000 ms here. A stamp before 1970 wraps in
    // the unsigned subtraction, and the cast turns it into the right negative number.
    const qint64 unixMs = qint64(ntpMs - NtpToUnixSeconds * 1000);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(unixMs, Qt::LocalTime);
    bool set = true;
    // A setter returns nothing, so its use counts as success.
    if (mTimeSetter)
        mTimeSetter(time);
    else
        set = changeTime(time);
    report(set ? SyncOk : SyncClockNotSet, time);
}
