/*
 * Acts as a wireless unit on the loopback network from a thread of its own, so it goes on
 * answering while the test's thread is busy. Public methods hand socket and timer work to the
 * worker through blocking queued calls, so the step has run when they return; calling them from
 * the worker's thread would deadlock. The worker cuts incoming bytes into frames, records them and
 * answers some. The records and counters sit in the simulator under mMutex, where tests read them
 * directly.
 */
#include "WirelessUnitSimulator.h"

#include "CommandFrames.h"
#include "protocol/CommBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The CRC covers whatever the frame holds at the time, first byte included, so this has to be the
// last step in building one.
void appendCrc(QByteArray &frame)
{
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
}

// The result is exactly ten bytes: "WU" becomes two letters and eight zeros. The limit counts
// UTF-8 bytes, not characters.
QByteArray field10(const QString &text)
{
    QByteArray bytes = text.toUtf8().left(10);
    bytes.append(QByteArray(10 - bytes.size(), '\0'));
    return bytes;
}

} // namespace

// Lives on the simulator's thread and owns its sockets.
class WirelessUnitWorker : public QObject
{
public:
    explicit WirelessUnitWorker(WirelessUnitSimulator *sim)
        : mSim(sim)
    {
    }

    // Not owned. The simulator's destructor deletes the worker first, so the pointer stays valid
    // for the worker's whole life.
    WirelessUnitSimulator *mSim;
    QTcpServer *mPairServer = nullptr;
    bool mPairAnswer = false;
    QByteArray mPairBuf;
    QTcpSocket *mUnit = nullptr;
    QByteArray mInBuf;
    QTimer *mHeartbeat = nullptr;
    QTimer *mData = nullptr;
    int mDataCount = 0;
    bool mAnswerInfo = true;
    bool mAckRegister = true;

    quint16 startPairingPeer(bool answer)
    {
        // Set on every call, so a later call can change the answer while the server keeps its
        // port.
        mPairAnswer = answer;
        if (!mPairServer) {
            mPairServer = new QTcpServer(this);
            QObject::connect(mPairServer, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = mPairServer->nextPendingConnection()) {
                    mPairBuf.clear();
                    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                        mPairBuf += socket->readAll();
                        // TCP may split the frame: after 60 bytes nothing happens, and 42 more
                        // complete it.
                        if (mPairBuf.size() < 102)
                            return;
                        {
                            // The lock covers only the copy; the test's thread reads the frame
                            // under the same mutex.
                            QMutexLocker lock(&mSim->mMutex);
                            mSim->mPairingFrame = mPairBuf.left(102);
                        }
                        if (mPairAnswer)
                            socket->write(WirelessUnitSimulator::reply(0x30));
                    });
                    QObject::connect(
                        socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        }
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // If listening fails, the returned port is 0.
        if (!mPairServer->isListening())
            mPairServer->listen(QHostAddress::LocalHost, 0);
        return mPairServer->serverPort();
    }

    bool connectTo(quint16 port, int timeoutMs)
    {
        disconnectFromHost();
        mUnit = new QTcpSocket(this);
        // A proxy set for the whole application must not catch this local connection.
        mUnit->setProxy(QNetworkProxy::NoProxy);
        QObject::connect(mUnit, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        mUnit->connectToHost(QHostAddress::LocalHost, port);
        // This blocks the worker and, through the queued call, the test's thread as well. A server
        // on that thread is no obstacle: the system completes the connection for a listening port
        // before the program accepts it.
        return mUnit->waitForConnected(timeoutMs);
    }

    void disconnectFromHost()
    {
        if (!mUnit)
            return;
        // Signals are cut first, so the old socket cannot call onBytes() once mUnit is null.
        mUnit->disconnect(this);
        mUnit->abort();
        mUnit->deleteLater();
        mUnit = nullptr;
        // Half a frame from the old connection would otherwise be joined to the first bytes of the
        // next.
        mInBuf.clear();
    }

    void send(const QByteArray &bytes)
    {
        // Bytes are dropped without a word when there is no connection, so the periodic timers may
        // keep running across a disconnect.
        if (mUnit && mUnit->state() == QAbstractSocket::ConnectedState) {
            mUnit->write(bytes);
            mUnit->flush();
        }
    }

    void setHeartbeatPeriod(int ms)
    {
        // The timer is made on first use, which happens on the worker's thread; a QTimer can only
        // be started and stopped from the thread it lives in.
        if (!mHeartbeat) {
            mHeartbeat = new QTimer(this);
            QObject::connect(mHeartbeat, &QTimer::timeout, this,
                [this] { send(WirelessUnitSimulator::heartbeat()); });
        }
        if (ms > 0)
            mHeartbeat->start(ms);
        else
            mHeartbeat->stop();
    }

    void setDataPeriod(int ms)
    {
        if (!mData) {
            mData = new QTimer(this);
            // The fill byte goes 1, 2, … 255, 0, 1, so neighbouring frames can be told apart.
            QObject::connect(mData, &QTimer::timeout, this,
                [this] { send(WirelessUnitSimulator::dataFrame(char(++mDataCount))); });
        }
        if (ms > 0)
            mData->start(ms);
        else
            mData->stop();
    }

    void openSilentConnections(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            socket->setProxy(QNetworkProxy::NoProxy);
            // A refused attempt and a later close both end in UnconnectedState. This flag, one per
            // socket, remembers whether the connection ever stood and so selects the counter.
            auto connected = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::stateChanged, this,
                [this, connected](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::ConnectedState) {
                        *connected = true;
                    } else if (state == QAbstractSocket::UnconnectedState) {
                        QMutexLocker lock(&mSim->mMutex);
                        ++(*connected ? mSim->mSilentClosed : mSim->mSilentFailed);
                    }
                });
            // The call only begins the attempt, so the counters change some time after
            // openSilentConnections() has returned.
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
    }

    void onBytes()
    {
        mInBuf += mUnit->readAll();
        // One read may bring several frames or only part of one, so frames are taken until none
        // comes out.
        for (QByteArray frame; !(frame = commandframes::take(mInBuf)).isEmpty();)
            handle(frame);
    }

    void handle(const QByteArray &frame)
    {
        // The cast matters for codes above 127: as a signed char, 129 would read as -127.
        const int code = quint8(frame.at(1));
        {
            // The frame is recorded before it is answered, so a test that sees the effect of a
            // reply also finds the command.
            QMutexLocker lock(&mSim->mMutex);
            mSim->mCommands.append(frame);
            // heartbeat() sends this same code, so a frame carrying it back counts as an echo.
            if (code == 0x12)
                ++mSim->mEchoes;
        }
        if (code == 0x10 && mAnswerInfo) {
            // Model and serial are set before the thread starts, so they are read here without the
            // lock.
            send(WirelessUnitSimulator::infoReply(mSim->mModel, QStringLiteral("30"),
                QStringLiteral("WU"), mSim->mSerial, QStringLiteral("V1.02")));
        } else if (code == 0x41 && mAckRegister) {
            send(WirelessUnitSimulator::reply(0x41));
        } else if (code >= 112 && code <= 114) {
            // Firmware-transfer steps are acknowledged; 129 (prepare for a
            // transfer) is only taken.
            send(WirelessUnitSimulator::reply(code));
        }
    }
};

WirelessUnitSimulator::WirelessUnitSimulator(const QString &model, const QString &serial)
    : mModel(model)
    , mSerial(serial)
{
    mThread = new QThread;
    mWorker = new WirelessUnitWorker(this);
    // The worker has no parent because Qt refuses to move an object that has one to another
    // thread.
    mWorker->moveToThread(mThread);
    mThread->start();
}

WirelessUnitSimulator::~WirelessUnitSimulator()
{
    // The worker and its child sockets and timers have to go on their own thread, and its event
    // loop must still be running to do it, so this comes before quit().
    QMetaObject::invokeMethod(
        mWorker,
        [this] {
            mWorker->disconnectFromHost();
            delete mWorker;
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    // Destroying a QThread that is still running aborts the program.
    mThread->wait();
    delete mThread;
}

quint16 WirelessUnitSimulator::startPairingPeer(bool answer)
{
    quint16 port = 0;
    // Capturing the local by reference works because the caller stays blocked until the lambda has
    // run.
    QMetaObject::invokeMethod(
        mWorker, [&] { port = mWorker->startPairingPeer(answer); }, Qt::BlockingQueuedConnection);
    return port;
}

QByteArray WirelessUnitSimulator::pairingFrame() const
{
    QMutexLocker lock(&mMutex);
    return mPairingFrame;
}

// A frame kept from an earlier pairing ends the wait at once. After a timeout the result is empty.
QByteArray WirelessUnitSimulator::waitForPairingFrame(int timeoutMs)
{
    (void)QTest::qWaitFor([this] { return !pairingFrame().isEmpty(); }, timeoutMs);
    return pairingFrame();
}

bool WirelessUnitSimulator::connectTo(quint16 port, int timeoutMs)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        mWorker, [&] { ok = mWorker->connectTo(port, timeoutMs); }, Qt::BlockingQueuedConnection);
    return ok;
}

void WirelessUnitSimulator::disconnectFromHost()
{
    QMetaObject::invokeMethod(
        mWorker, [this] { mWorker->disconnectFromHost(); }, Qt::BlockingQueuedConnection);
}

bool WirelessUnitSimulator::isConnected() const
{
    bool connected = false;
    // The socket belongs to the worker's thread, so its state is asked for there.
    QMetaObject::invokeMethod(
        mWorker,
        [&] {
            connected
                = mWorker->mUnit && mWorker->mUnit->state() == QAbstractSocket::ConnectedState;
        },
        Qt::BlockingQueuedConnection);
    return connected;
}

void WirelessUnitSimulator::send(const QByteArray &bytes)
{
    QMetaObject::invokeMethod(
        mWorker, [this, bytes] { mWorker->send(bytes); }, Qt::BlockingQueuedConnection);
}

void WirelessUnitSimulator::setAnswerInfo(bool answer)
{
    QMetaObject::invokeMethod(
        mWorker, [this, answer] { mWorker->mAnswerInfo = answer; }, Qt::BlockingQueuedConnection);
}

void WirelessUnitSimulator::setAckRegister(bool ack)
{
    QMetaObject::invokeMethod(
        mWorker, [this, ack] { mWorker->mAckRegister = ack; }, Qt::BlockingQueuedConnection);
}

void WirelessUnitSimulator::setHeartbeatPeriod(int ms)
{
    QMetaObject::invokeMethod(
        mWorker, [this, ms] { mWorker->setHeartbeatPeriod(ms); }, Qt::BlockingQueuedConnection);
}

void WirelessUnitSimulator::setDataPeriod(int ms)
{
    QMetaObject::invokeMethod(
        mWorker, [this, ms] { mWorker->setDataPeriod(ms); }, Qt::BlockingQueuedConnection);
}

void WirelessUnitSimulator::openSilentConnections(quint16 port, int count)
{
    QMetaObject::invokeMethod(
        mWorker, [this, port, count] { mWorker->openSilentConnections(port, count); },
        Qt::BlockingQueuedConnection);
}

int WirelessUnitSimulator::silentClosed() const
{
    QMutexLocker lock(&mMutex);
    return mSilentClosed;
}

int WirelessUnitSimulator::silentFailed() const
{
    QMutexLocker lock(&mMutex);
    return mSilentFailed;
}

int WirelessUnitSimulator::heartbeatEchoes() const
{
    QMutexLocker lock(&mMutex);
    return mEchoes;
}

QList<QByteArray> WirelessUnitSimulator::commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

void WirelessUnitSimulator::clearCommands()
{
    QMutexLocker lock(&mMutex);
    mCommands.clear();
    // Reset under the same lock as the list, so the two start again together. The counters of
    // silent connections are left alone.
    mEchoes = 0;
}

int WirelessUnitSimulator::commandCount(int code) const
{
    QMutexLocker lock(&mMutex);
    int count = 0;
    for (const QByteArray &frame : mCommands) {
        if (quint8(frame.at(1)) == code)
            ++count;
    }
    return count;
}

// Commands already recorded count too, so call clearCommands() first to wait for a new one. With
// codes 0x10, 0x41, 0x10 and a `skip` of 1, a wait for 0x10 returns the third frame. The result is
// empty after a timeout.
QByteArray WirelessUnitSimulator::waitForCommand(int code, int timeoutMs, int skip)
{
    QByteArray found;
    (void)QTest::qWaitFor(
        [&] {
            // The lock ends with each poll, which lets the worker append between two of them.
            QMutexLocker lock(&mMutex);
            int seen = 0;
            for (const QByteArray &frame : mCommands) {
                if (quint8(frame.at(1)) == code && seen++ == skip) {
                    found = frame;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool WirelessUnitSimulator::noCommandFor(int code, int ms)
{
    // Comparing counts lets earlier commands of this code stand. The full time is waited even when
    // one arrives early.
    const int before = commandCount(code);
    QTest::qWait(ms);
    return commandCount(code) == before;
}

// The zero byte stands before the length here, while PulseUnitSimulator::updateReply() puts it
// after. An empty payload gives seven bytes.
QByteArray WirelessUnitSimulator::reply(int code, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0xA5));
    frame.append(char(code));
    frame.append(char(0));
    frame.append(char(payload.size() >> 8));
    frame.append(char(payload.size() & 0xFF));
    frame.append(payload);
    appendCrc(frame);
    return frame;
}

QByteArray WirelessUnitSimulator::infoReply(const QString &model, const QString &ch,
    const QString &name, const QString &serial, const QString &version)
{
    // Five fields of ten bytes make a payload of 50 and a frame of 57 bytes.
    return reply(
        0x10, field10(model) + field10(ch) + field10(name) + field10(serial) + field10(version));
}

QByteArray WirelessUnitSimulator::heartbeat()
{
    // With its CRC this is six bytes, one fewer than the shortest reply(), so it is built
    // separately.
    QByteArray frame = QByteArray::fromHex("a5120000");
    appendCrc(frame);
    return frame;
}

QByteArray WirelessUnitSimulator::dataFrame(char fill)
{
    QByteArray frame;
    frame.append(char(0xA5));
    frame.append(char(0x40));
    // The length counts only the fill: 1294 = 0x050E is stored as 05 0E, and the whole frame is 4
    // + 1294 + 2 = 1300 bytes.
    frame.append(char(1294 >> 8));
    frame.append(char(1294 & 0xFF));
    frame.append(QByteArray(1294, fill));
    appendCrc(frame);
    return frame;
}
