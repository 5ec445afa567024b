/*
 * Answers a PC's datagrams on one UDP socket and watches the link that a connect request opens.
 * receiveData reads the socket and passes each payload to handleDatagram, which replies or goes on
 * to handleConnect; that one emits sigConnIce, reports the result to the PC and sees to the
 * watchdog. The watchdog, on a pool thread, checks once per window that heartbeats came in and
 * otherwise ends the link. Both threads share the connection state under mStateMutex; where
 * mLinkMutex is needed too, it is taken first.
 */
#include "rpc/UDPComm.h"

#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"

#include <QDebug>
#include <QThreadPool>
#include <QUdpSocket>

#include <chrono>

namespace {

const QByteArray kSearch = QByteArrayLiteral("K57409PC-SEARCH");
const QByteArray kState = QByteArrayLiteral("K57409PC-STATE");
const QByteArray kIce = QByteArrayLiteral("K57409PC-ICE");
const QByteArray kHeartbeat = QByteArrayLiteral("K57409PC-HEARTBEAT");

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

UDPComm::UDPComm(QObject *parent)
    : QObject(parent)
    , mSocket(new QUdpSocket(this))
    , mClock([] { return QDateTime::currentDateTime(); })
{
    connect(mSocket, &QUdpSocket::readyRead, this, &UDPComm::receiveData);
    bindSocket();
}

UDPComm::~UDPComm()
{
    qInfo() << "~UDPComm";
    // The pool task works on this object's members, so it has to end before they are destroyed.
    stopWatchdog();
    mSocket->close();
    delete mSocket;
    mSocket = nullptr;
}

void UDPComm::bindSocket()
{
    if (mSocket->state() != QAbstractSocket::UnconnectedState)
        mSocket->close();
    // A failed bind is not reported: the responder then receives nothing.
    mSocket->bind(QHostAddress::AnyIPv4, mLocalPort);
}

void UDPComm::setLocalPort(quint16 port)
{
    mLocalPort = port;
    bindSocket();
}

quint16 UDPComm::localPort() const
{
    return mSocket->localPort();
}

void UDPComm::setClock(std::function<QDateTime()> clock)
{
    // The heartbeat reply calls mClock without a test, and calling an empty std::function throws,
    // so an empty argument selects the system clock.
    mClock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

void UDPComm::receiveData()
{
    if (mSystemUpgrade.load()) {
        qInfo() << "----------Upgrade started" << true;
        return;
    }
    // A connect request may run a nested event loop (stopping a run); the
    // outer call reads whatever arrives meanwhile.
    if (mInReceive)
        return;
    mInReceive = true;
    char buffer[DatagramBufferSize];
    while (mSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 port = 0;
        // Never more than the buffer: a longer datagram is cut and the rest
        // discarded, so no sender chooses what is allocated.
        const qint64 size = mSocket->readDatagram(buffer, sizeof(buffer), &sender, &port);
        // An empty datagram has size 0 and goes on as a payload that matches no request; only a
        // failed read ends the loop.
        if (size < 0)
            break;
        // While the server has selected the instrument, everything is read
        // and dropped: datagrams left pending would stop readyRead for good.
        if (KespPort::getInstance()->getIsSelected())
            continue;
        if (mSystemUpgrade.load())
            continue;
        handleDatagram(QByteArray(buffer, int(size)), sender, port);
    }
    mInReceive = false;
}

void UDPComm::handleDatagram(const QByteArray &payload, const QHostAddress &sender, quint16 port)
{
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    const QHostAddress replyTo = isV4 ? QHostAddress(v4) : sender;
    const QString address = replyTo.toString();

    // A search is answered whoever sends it. With a link up, other requests count only from the
    // stored address and port; in any state but 1, only state and connect requests pass, and their
    // sender becomes the stored PC. A heartbeat from an unconnected PC is dropped.
    if (payload != kSearch) {
        if (getConnState() == 1) {
            if (address != mPcAddress || port != mPcPort)
                return;
        } else {
            if (payload != kState && payload != kIce)
                return;
            mPcAddress = address;
            mPcPort = port;
        }
    }

    LogBudget::HeldLines note;
    if (payload == kSearch) {
        if (mLog.take(&note))
            qInfo() << "----------K57409PC-SEARCH" << payload << address << port << note;
        sendData(QStringLiteral("K57409EM-SEARCH;%1;%2;%3").arg(address, getModel(), getSerial()),
            replyTo, port);
    } else if (payload == kState) {
        const bool busy = mBusy.load();
        const bool registering = ControlProtocol::getInstance()->getWireConnState();
        if (mLog.take(&note))
            qInfo() << "----------K57409PC-STATE" << boolText(busy) << boolText(registering)
                    << note;
        if (busy || registering)
            return;
        sendData(QStringLiteral("K57409EM-STATE;%1").arg(mTestState.load() ? 1 : 0), replyTo, port);
    } else if (payload == kIce) {
        handleConnect(payload, replyTo, port);
    } else if (payload == kHeartbeat) {
        setHeartbeatNum(getHeartbeatNum() + 1);
        sendData(QStringLiteral("K57409EM-HEARTBEAT;%1")
                     .arg(mClock().toString(QStringLiteral("yy.MM.dd hh:mm:ss"))),
            replyTo, port);
    }
}

void UDPComm::handleConnect(const QByteArray &payload, const QHostAddress &sender, quint16 port)
{
    std::lock_guard<std::mutex> link(mLinkMutex);
    const QString address = sender.toString();
    // Stays 0, a failure, unless a slot of sigConnIce writes to it; the slot has to run within the
    // emit, because the value is used right after it. No slot called from here may reach
    // linkLost(), which locks the same non-recursive mLinkMutex.
    int result = 0;
    LogBudget::HeldLines note;
    if (mLog.take(&note))
        qInfo() << "----------" << payload << result << address << port << note;
    // The link is opened only to the datagram's own source address.
    emit sigConnIce(address, result);
    if (result != 0 && mTestState.load()) {
        if (mLog.take(&note))
            qInfo() << "----------em stop measure" << address << port << note;
        emit sigStopMeasure();
    }
    sendData(QStringLiteral("K57409EM-ICE;%1").arg(result), sender, port);
    {
        // Cleared before the state changes: a flag left from an earlier loss would keep a running
        // watchdog from reporting that this connect failed.
        std::lock_guard<std::mutex> lock(mStateMutex);
        mLossReported = false;
    }
    setConnState(result);
    if (result == 1 && mLog.take(&note))
        qInfo() << "PC admitted" << address << port << note;
    emit sigPCConnState(getConnState() == 1);
    startOrRestartWatchdog(result);
}

// One watchdog per link: a repeated connect of the connected PC restarts the
// running window instead of starting a second task on the shared count.
void UDPComm::startOrRestartWatchdog(int result)
{
    std::unique_lock<std::mutex> lock(mStateMutex);
    // A finishing watchdog gives up mLinkMutex shortly before it clears mWatchdogRunning. Without
    // this wait, a connect in that gap would ask for a restart that the ending task no longer
    // looks at, and the new link would go unwatched.
    mStateCond.wait(lock, [this] { return !mWatchdogExiting; });
    if (mWatchdogRunning) {
        // A failed connect has set the state to 0: the task drops the link.
        if (result == 1)
            mWatchdogRestart = true;
        mStateCond.notify_all();
        return;
    }
    if (result != 1) {
        lock.unlock();
        dropLink();
        return;
    }
    // Set before the task is queued, so that another connect or stopWatchdog() counts it even
    // while it still waits for a pool thread.
    mWatchdogRunning = true;
    mWatchdogRestart = false;
    lock.unlock();
    QThreadPool::globalInstance()->start([this] { watchdog(); });
}

// Each window starts with a count of 0. With 3000 ms, a heartbeat at 0.1 s lets the window ending
// at 3 s pass; if no more follow, the one ending at 6 s finds 0 and the link is lost.
void UDPComm::watchdog()
{
    setHeartbeatNum(0);
    for (;;) {
        bool closed = false;
        bool stopping = false;
        bool lossReported = false;
        {
            std::unique_lock<std::mutex> lock(mStateMutex);
            const auto deadline = std::chrono::steady_clock::now()
                + std::chrono::milliseconds(mWindowMs.load());
            mStateCond.wait_until(lock, deadline, [this] {
                return mConnState != 1 || mWatchdogStop || mWatchdogRestart;
            });
            stopping = mWatchdogStop;
            if (mWatchdogRestart && mConnState == 1 && !stopping) {
                mWatchdogRestart = false;
                lock.unlock();
                setHeartbeatNum(0);
                continue;
            }
            mWatchdogRestart = false;
            closed = mConnState != 1;
            lossReported = closed && mLossReported;
        }
        // mStateMutex is free again here, because a connect request takes mLinkMutex first; the
        // opposite order could deadlock.
        std::unique_lock<std::mutex> link(mLinkMutex);
        if (!stopping && !lossReported) {
            if (closed) {
                qWarning() << "Heartbeat disconnected!!!";
                setHeartbeatNum(0);
            }
            // While mBusy is set, silence is tolerated: 10 serves as any count above 0 would to
            // pass the next check.
            if (mBusy.load())
                setHeartbeatNum(10);
            if (getHeartbeatNum() == 0) {
                qWarning() << "Heartbeat disconnected";
                setConnState(0);
                emit sigPCConnState(false);
            }
            setHeartbeatNum(0);
        }
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            if (mConnState == 1 && !mWatchdogStop)
                continue;
            mWatchdogExiting = true;
        }
        // mLinkMutex is still held, so a waiting connect request opens its link only after this
        // drop.
        dropLink();
        link.unlock();
        std::lock_guard<std::mutex> lock(mStateMutex);
        mWatchdogRunning = false;
        mWatchdogExiting = false;
        mStateCond.notify_all();
        return;
    }
}

void UDPComm::linkLost()
{
    std::lock_guard<std::mutex> link(mLinkMutex);
    if (getConnState() != 1)
        return;
    qWarning() << "PC link lost" << mPcAddress << mPcPort;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        // Must precede setConnState(0), which wakes the watchdog: it reads this flag together with
        // the state, skips its own report and drops the link.
        mLossReported = true;
    }
    setHeartbeatNum(0);
    setConnState(0);
    emit sigPCConnState(false);
}

void UDPComm::dropLink()
{
    CommPort::getIntance()->iceDisconnect();
}

bool UDPComm::isWatchdogRunning() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mWatchdogRunning;
}

bool UDPComm::stopWatchdog(QDeadlineTimer deadline)
{
    std::unique_lock<std::mutex> lock(mStateMutex);
    if (!mWatchdogRunning)
        return true;
    mWatchdogStop = true;
    mStateCond.notify_all();
    const auto ended = [this] { return !mWatchdogRunning; };
    // A forever deadline reports a remaining time of -1, which wait_for would take as already
    // over, hence the separate wait. The caller must not hold mLinkMutex, which the watchdog needs
    // to finish.
    if (deadline.isForever()) {
        mStateCond.wait(lock, ended);
    } else if (!mStateCond.wait_for(
                   lock, std::chrono::milliseconds(deadline.remainingTime()), ended)) {
        // Still on its way out (dropping the link): the stop request stays.
        return false;
    }
    mWatchdogStop = false;
    return true;
}

void UDPComm::sendData(QString msg, QHostAddress addr, quint16 port)
{
    if (msg.isEmpty() || addr.toString().isEmpty() || port == 0) {
        LogBudget::HeldLines note;
        if (mLog.take(&note))
            qWarning() << "sendData" << note;
        return;
    }
    mSocket->writeDatagram(msg.toUtf8(), addr, port);
}

void UDPComm::setConnState(int state)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    // State and permission change under one lock, so two threads cannot leave them contradicting
    // each other. The KespPort call must not lead back to getConnState(), which would lock
    // mStateMutex again.
    mConnState = state;
    // The server may select the instrument exactly while no PC is connected.
    KespPort::getInstance()->setIsAllowedSelected(state != 1);
    mStateCond.notify_all();
}

int UDPComm::getConnState() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mConnState;
}

bool UDPComm::connState() const
{
    return getConnState() == 1;
}

void UDPComm::setHeartbeatNum(int count)
{
    std::lock_guard<std::mutex> lock(mHeartbeatMutex);
    mHeartbeatNum = count;
}

int UDPComm::getHeartbeatNum() const
{
    std::lock_guard<std::mutex> lock(mHeartbeatMutex);
    return mHeartbeatNum;
}

void UDPComm::setModelAndSerial(QString model, QString serial)
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    mModel = model;
    mSerial = serial;
}

QString UDPComm::getModel() const
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    return mModel;
}

QString UDPComm::getSerial() const
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    return mSerial;
}

QString UDPComm::getPcAddress() const
{
    // Read without a lock while handleDatagram writes it on the GUI thread, so callers belong
    // there too.
    return mPcAddress;
}

quint16 UDPComm::getPcPort() const
{
    return mPcPort;
}

void UDPComm::setSystemUpgradeState(bool upgrading)
{
    const bool previous = mSystemUpgrade.exchange(upgrading);
    qInfo() << "Upgrade state：" << boolText(previous);
}
