#include "protocol/TcpClient.h"

#include "platform/LogBudget.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTcpSocket>

#include <cstring>

namespace {

// The codes whose frames are logged with the slot when they arrive.
bool isLoggedReply(int code)
{
    switch (code) {
    case CTRL_UNIT_INFO:
    case CTRL_SAMPLE_INTERVAL:
    case CTRL_CH_SWITCH:
    case CTRL_RANGE_GEAR:
    case CTRL_TEST_SWITCH:
    case CTRL_UPDATE_CHECK:
    case CTRL_ZERO_ADJUST:
    case CTRL_UPDATE_INFO:
    case CTRL_UPDATE_PACK:
    case CTRL_UPDATE_VERIFY:
        return true;
    default:
        return false;
    }
}

} // namespace

TcpClient::TcpClient(QObject *parent)
    : QThread(parent)
    , mWorkBuf(QStringLiteral("Remote"), true)
{
    // The echo is written where the connection lives, on the GUI thread.
    connect(
        this, &TcpClient::sigBackHeartBeat, this, &TcpClient::backHeartBeat, Qt::QueuedConnection);
}

TcpClient::~TcpClient()
{
    // Never go away with the thread still running.
    if (isRunning() || hasConnection())
        closeClient();
}

QByteArray TcpClient::buildFrame(int code, const QVariant &value)
{
    switch (code) {
    case CTRL_UNIT_INFO:
    case CTRL_HEARTBEAT:
    case CTRL_SAMPLE_INTERVAL:
    case CTRL_CH_SWITCH:
    case CTRL_RANGE_GEAR:
    case CTRL_TEST_SWITCH:
    case CTRL_BURNOUT:
    case CTRL_UPDATE_CHECK:
    case CTRL_ZERO_ADJUST:
    case CTRL_SET_MODEL_SERIAL:
    case CTRL_REGISTER:
    case CTRL_WIRELESS_UPGRADE:
        return ControlFrame::command(code, value);
    default:
        return QByteArray();
    }
}

void TcpClient::setArgs(QTcpSocket *socket, int slot, const QByteArray &leftover)
{
    if (hasConnection() || isRunning())
        closeClient();
    mSlot = slot;
    mWorkBuf = ReplyCutter(QStringLiteral("Remote%1").arg(slot + 1), true);
    mWorkBuf.setLogBudget(mLog);
    {
        // Bytes of an earlier connection do not belong to this one.
        QMutexLocker lock(&mBufferMutex);
        mIncoming = leftover;
    }
    mTcpSocket = socket;
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, &TcpClient::takeSocketBytes);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
        [this](QAbstractSocket::SocketError error) {
            LogBudget::HeldLines note;
            if (logDue(&note))
                qWarning() << "无线报错" << mSlot << error << note;
        });
    // Bytes that came in before the connection was handed over.
    takeSocketBytes();
}

void TcpClient::startClient()
{
    if (isRunning())
        return;
    // Cleared here, before the thread exists, so that a closeClient right
    // after cannot be undone by the starting thread.
    setStopRun(false);
    start();
}

void TcpClient::takeSocketBytes()
{
    QTcpSocket *socket = mTcpSocket.load();
    if (!socket)
        return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    QMutexLocker lock(&mBufferMutex);
    mIncoming.append(bytes);
    mBufferReady.wakeAll();
}

void TcpClient::setStopRun(bool stop)
{
    QMutexLocker lock(&mStopMutex);
    mStop = stop;
}

bool TcpClient::getStopRun() const
{
    QMutexLocker lock(&mStopMutex);
    return mStop;
}

void TcpClient::run()
{
    for (;;) {
        QByteArray chunk;
        {
            QMutexLocker lock(&mBufferMutex);
            // Sleep until the GUI thread hands over bytes or closeClient wakes us.
            while (mIncoming.isEmpty() && !getStopRun())
                mBufferReady.wait(&mBufferMutex);
            if (getStopRun())
                return;
            chunk.swap(mIncoming);
        }
        if (!mTcpSocket.load()) {
            qWarning() << "mTcpSocket is NULL";
            mWorkBuf.append(chunk);
            continue;
        }
        cutReplies(chunk);
    }
}

void TcpClient::cutReplies(const QByteArray &bytes)
{
    mWorkBuf.append(bytes);
    QByteArray frame;
    while (mWorkBuf.takeFrame(&frame))
        readyProcess(frame);
    LogBudget::HeldLines note;
    if (mWorkBuf.pending() > 0 && logDue(&note))
        qDebug() << "receive tcp package size: " << mWorkBuf.pending() << note;
}

void TcpClient::readyProcess(const QByteArray &frame)
{
    const int code = quint8(frame.at(1));
    emit sigHeartBeat(mSlot);
    switch (code) {
    case CTRL_HEARTBEAT:
        emit sigBackHeartBeat();
        break;
    case CTRL_UPDATE_CHECK: {
        // Payload from byte 5, its length in bytes 3-4; at most 10 bytes of
        // text, up to the first zero byte.
        const int length = (quint8(frame.at(3)) << 8) | quint8(frame.at(4));
        QByteArray text = frame.mid(5, qMin(qMin(length, 10), frame.size() - 7));
        const int zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        emit sigVersionReply(QString::fromUtf8(text), mSlot + 4);
        break;
    }
    case CTRL_ZERO_ADJUST:
        emit sigZeroAdjustEnd();
        break;
    case CTRL_UNIT_DATA:
        // Only a whole unit data frame is kept; its consumer checks the CRC.
        // One of another length is still handed on: the acquisition counts
        // the unit on by the frame it lost.
        if (frame.size() != UnitDataSize) {
            LogBudget::HeldLines note;
            if (logDue(&note))
                qWarning() << "Remote" << mSlot + 1 << ": unit data frame of" << frame.size()
                           << "bytes dropped" << note;
            emit sigUnitFrame(mSlot, frame);
            break;
        }
        {
            QMutexLocker lock(&mDataMutex);
            std::memcpy(mDataBuf, frame.constData(), UnitDataSize);
        }
        emit sigUnitFrame(mSlot, frame);
        emit sigTcpData(mSlot);
        break;
    case CTRL_UPDATE_INFO:
    case CTRL_UPDATE_PACK:
    case CTRL_UPDATE_VERIFY:
        emit sigUpdateReply(mSlot + 4);
        break;
    default:
        break;
    }
    LogBudget::HeldLines note;
    if (isLoggedReply(code) && logDue(&note))
        qDebug() << "Remote slot" << mSlot << "reply" << frame.toHex(' ') << note;
}

bool TcpClient::logDue(LogBudget::HeldLines *note)
{
    return !mLog || mLog->take(note);
}

void TcpClient::copyData(char *dst)
{
    QMutexLocker lock(&mDataMutex);
    std::memcpy(dst, mDataBuf, UnitDataSize);
}

void TcpClient::backHeartBeat()
{
    sendToTcp(CTRL_HEARTBEAT);
}

bool TcpClient::sendToTcp(CONTROL_DEV_TYPE code, const QVariant &value)
{
    const QByteArray frame = buildFrame(code, value);
    if (frame.isEmpty())
        return false;
    return sendDataToTcp(frame.constData(), frame.size());
}

bool TcpClient::sendDataToTcp(const char *data, int len)
{
    QTcpSocket *socket = mTcpSocket.load();
    if (!data || len <= 0 || !socket)
        return false;
    const int code = len > 1 ? quint8(data[1]) : -1;
    LogBudget::HeldLines note;
    if (code != CTRL_HEARTBEAT && logDue(&note))
        qDebug() << "sendDataToTcp" << QByteArray(data, len).toHex(' ') << note;
    // Nothing waits here for the unit: its answers come through the
    // client's thread like all its replies (sigUpdateReply,
    // sigVersionReply, …), and whoever needs one waits for that signal by
    // its own time-out.
    const bool written = socket->write(data, len) == len;
    socket->flush();
    return written;
}

void TcpClient::closeClient()
{
    LogBudget::HeldLines note;
    const bool logged = logDue(&note);
    if (logged)
        qDebug() << "closeClient" << mSlot << note;
    {
        QMutexLocker lock(&mBufferMutex);
        setStopRun(true);
        mBufferReady.wakeAll();
    }
    quit();
    wait();
    mWorkBuf.clear();
    QTcpSocket *socket = mTcpSocket.exchange(nullptr);
    if (socket) {
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
    if (logged)
        qDebug() << "closeClient" << mSlot << "end";
}
