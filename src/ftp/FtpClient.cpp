#include "ftp/FtpClient.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cctype>
#include <cstring>

namespace {

constexpr qint64 kChunk = 64 * 1024;

bool holdsLineBreak(const QByteArray &bytes)
{
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
    , mControl(new QTcpSocket(this))
{
    qRegisterMetaType<FtpListInfo>();
    connect(mControl, &QTcpSocket::readyRead, this, &FtpClient::onControlReadyRead);
    connect(mControl, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) { onControlStateChanged(int(state)); });
}

FtpClient::~FtpClient()
{
    mControl->disconnect(this);
    closeData();
    dropQueue();
    wipe(mCurrent.secret);
    mControl->abort();
}

// ------------------------------------------------------------------ the queue

int FtpClient::connectToHost(const QString &host, quint16 port)
{
    Cmd cmd;
    cmd.kind = ConnectToHost;
    cmd.host = host;
    cmd.port = port;
    return enqueue(cmd);
}

int FtpClient::setTransferMode(TransferMode mode)
{
    Cmd cmd;
    cmd.kind = SetTransferMode;
    cmd.mode = mode;
    return enqueue(cmd);
}

int FtpClient::login(const QString &user, const QString &password)
{
    Cmd cmd;
    cmd.kind = Login;
    cmd.user = user.toLatin1();
    cmd.secret = password.toLatin1();
    return enqueue(cmd);
}

int FtpClient::cd(const QString &dir)
{
    return enqueue(Cd, dir);
}

int FtpClient::list(const QString &dir)
{
    return enqueue(List, dir);
}

int FtpClient::get(const QString &file, QIODevice *device, TransferType type)
{
    return enqueue(Get, file, device, type);
}

int FtpClient::put(QIODevice *device, const QString &file, TransferType type)
{
    return enqueue(Put, file, device, type);
}

int FtpClient::mkdir(const QString &dir)
{
    return enqueue(Mkdir, dir);
}

int FtpClient::rawCommand(const QString &command)
{
    return enqueue(RawCommand, command);
}

int FtpClient::enqueue(Command kind, const QString &arg, QIODevice *device, TransferType type)
{
    Cmd cmd;
    cmd.kind = kind;
    cmd.arg = arg.toLatin1();
    cmd.device = device;
    cmd.type = type;
    return enqueue(cmd);
}

int FtpClient::enqueue(Cmd cmd)
{
    cmd.id = mNextId++;
    mQueue.append(cmd);
    scheduleNext();
    return cmd.id;
}

void FtpClient::dropQueue()
{
    for (Cmd &cmd : mQueue)
        wipe(cmd.secret);
    mQueue.clear();
}

void FtpClient::scheduleNext()
{
    // Commands always start from the event loop, so no signal is ever
    // emitted from inside the call that queued a command.
    if (mStartScheduled)
        return;
    mStartScheduled = true;
    QTimer::singleShot(0, this, [this] {
        mStartScheduled = false;
        startNext();
    });
}

void FtpClient::startNext()
{
    if (mHasCurrent || mToSkip > 0 || mQueue.isEmpty())
        return;
    mCurrent = mQueue.takeFirst();
    mHasCurrent = true;
    mStep = StepIdle;
    mDataConnected = mDataClosed = mTransferStarted = mFinalSeen = mUploadDone = false;
    mDone = mTotal = 0;
    mListing.begin(QDateTime::currentDateTime());

    // A line break inside an argument would smuggle a second command onto
    // the control connection; such a command is refused without being sent.
    if (holdsLineBreak(mCurrent.arg) || holdsLineBreak(mCurrent.user)
        || holdsLineBreak(mCurrent.secret)) {
        finish(true, tr("Invalid character in a command argument"));
        return;
    }

    switch (mCurrent.kind) {
    case SetTransferMode:
        mMode = mCurrent.mode;
        finish(false);
        return;
    case ConnectToHost:
        if (mState != Unconnected) {
            finish(true, tr("Already connected"));
            return;
        }
        mReplies.clear();
        mAwaited = 1; // the greeting
        mToSkip = 0;
        mStep = StepGreeting;
        setState(HostLookup);
        mControl->connectToHost(mCurrent.host, mCurrent.port);
        return;
    default:
        break;
    }

    if (mState != Connected && mState != LoggedIn) {
        finish(true, tr("Not connected"));
        return;
    }
    switch (mCurrent.kind) {
    case Login:
        mStep = StepUser;
        send("USER " + mCurrent.user);
        break;
    case Cd:
        mStep = StepSimple;
        send("CWD " + mCurrent.arg);
        break;
    case Mkdir:
        mStep = StepSimple;
        send("MKD " + mCurrent.arg);
        break;
    case RawCommand:
        mStep = StepSimple;
        send(mCurrent.arg);
        break;
    case List:
        mStep = StepType;
        send("TYPE A");
        break;
    case Get:
    case Put:
        if (!mCurrent.device || !mCurrent.device->isOpen()) {
            finish(true, tr("The local file is not open"));
            return;
        }
        if (mCurrent.kind == Put && !mCurrent.device->isSequential())
            mTotal = mCurrent.device->size() - mCurrent.device->pos();
        mStep = StepType;
        send(mCurrent.type == Binary ? "TYPE I" : "TYPE A");
        break;
    default:
        finish(true, tr("Unknown command"));
        break;
    }
}

void FtpClient::finish(bool error, const QString &why)
{
    if (!mHasCurrent || mFinishing)
        return;
    closeData();
    if (error) {
        dropQueue();
        mErrorString = why.isEmpty() ? tr("Unknown error") : why;
        qDebug().noquote() << "ftp command" << mCurrent.kind << "failed:" << mErrorString;
    }
    wipe(mCurrent.secret);
    mStep = StepIdle;

    mFinishing = true;
    const QPointer<FtpClient> guard(this);
    emit commandFinished(mCurrent.id, error);
    if (!guard)
        return;
    mFinishing = false;
    mHasCurrent = false;
    mCurrent = Cmd();
    scheduleNext();
}

void FtpClient::abort()
{
    dropQueue();
    if (!mHasCurrent || mFinishing)
        return;
    if (mCurrent.kind == ConnectToHost) {
        mControl->abort();
        if (mState != Unconnected)
            setState(Unconnected);
        finish(true, tr("Aborted"));
        return;
    }
    failLocally(tr("Aborted"));
}

void FtpClient::setState(State state)
{
    if (mState == state)
        return;
    mState = state;
    qDebug() << "ftp state" << state;
    emit stateChanged(int(state));
}

// ------------------------------------------------------- control connection

void FtpClient::send(const QByteArray &line, const QByteArray &logLine)
{
    qDebug().noquote() << "ftp >" << QString::fromLatin1(logLine.isEmpty() ? line : logLine);
    if (mControl->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray wire;
    wire.reserve(line.size() + 2);
    wire.append(line).append("\r\n");
    mControl->write(wire);
    wipe(wire);
    ++mAwaited;
}

void FtpClient::onControlStateChanged(int socketState)
{
    if (socketState == QAbstractSocket::ConnectingState && mState == HostLookup)
        setState(Connecting);
    else if (socketState == QAbstractSocket::UnconnectedState && mState != Unconnected)
        connectionLost(mControl->errorString());
}

void FtpClient::connectionLost(const QString &why)
{
    closeData();
    dropQueue();
    mAwaited = 0;
    mToSkip = 0;
    mReplies.clear();
    qDebug().noquote() << "ftp connection ended:" << why;
    const QPointer<FtpClient> guard(this);
    setState(Unconnected);
    if (guard && mHasCurrent)
        finish(true, why.isEmpty() ? tr("Connection closed") : why);
}

void FtpClient::onControlReadyRead()
{
    mReplies.append(mControl->readAll());
    const QPointer<FtpClient> guard(this);
    int code = 0;
    while (guard && mReplies.next(&code, &mReplyText)) {
        qDebug().noquote() << "ftp <" << code << QString::fromLatin1(mReplyText);

        if (code >= 200) {
            if (mToSkip > 0) {
                // The last reply owed to an aborted command: the next one can go.
                if (--mToSkip == 0)
                    scheduleNext();
                continue;
            }
            if (mAwaited == 0)
                continue; // nobody asked (a server's notice before it hangs up)
            --mAwaited;
        } else if (mToSkip > 0 || mAwaited == 0) {
            continue;
        }
        onReply(code, mReplyText);
    }
}

void FtpClient::onReply(int code, const QByteArray &text)
{
    if (!mHasCurrent)
        return;
    const int kind = code / 100;
    const QString why = QString::number(code) + QLatin1Char(' ') + QString::fromLatin1(text);
    switch (mStep) {
    case StepGreeting:
        if (kind == 1)
            return;
        if (kind == 2) {
            setState(Connected);
            finish(false);
        } else {
            finish(true, why);
            mControl->abort();
        }
        return;
    case StepUser:
        if (code == 331) {
            mStep = StepPass;
            QByteArray line;
            line.reserve(5 + mCurrent.secret.size());
            line.append("PASS ").append(mCurrent.secret);
            send(line, "PASS ****");
            wipe(line);
            wipe(mCurrent.secret);
            return;
        }
        if (kind == 2) {
            setState(LoggedIn);
            finish(false);
        } else if (kind != 1) {
            finish(true, why);
        }
        return;
    case StepPass:
        if (kind == 1)
            return;
        if (kind == 2) {
            setState(LoggedIn);
            finish(false);
        } else {
            finish(true, why);
        }
        return;
    case StepSimple:
        if (kind == 1)
            return;
        // A raw command's reply is only judged by its class.
        finish(mCurrent.kind == RawCommand ? code >= 400 : kind != 2, why);
        return;
    case StepType:
        if (kind == 1)
            return;
        if (kind != 2) {
            finish(true, why);
        } else if (mCurrent.kind == Get) {
            mStep = StepSize;
            send("SIZE " + mCurrent.arg);
        } else {
            openDataConnection();
        }
        return;
    case StepSize:
        if (kind == 1)
            return;
        if (code == 213)
            mTotal = text.trimmed().toLongLong();
        openDataConnection();
        return;
    case StepPasv: {
        if (kind == 1)
            return;
        quint16 port = 0;
        if (code == 227) {
            static const QRegularExpression pasv(
                QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            const QRegularExpressionMatch m = pasv.match(QString::fromLatin1(text));
            if (m.hasMatch())
                port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
        } else if (code == 229) {
            static const QRegularExpression epsv(QStringLiteral("\\|\\|\\|(\\d+)\\|"));
            const QRegularExpressionMatch m = epsv.match(QString::fromLatin1(text));
            if (m.hasMatch())
                port = quint16(m.captured(1).toUInt());
        }
        if (port == 0) {
            finish(true, why);
            return;
        }
        // The data connection goes to the server we are talking to, whatever
        // address the reply names: a reply cannot send our data elsewhere.
        mData = new QTcpSocket(this);
        watchDataSocket(mData);
        mData->connectToHost(plainAddress(mControl->peerAddress()), port);
        sendTransferCommand();
        return;
    }
    case StepPort:
        if (kind == 1)
            return;
        if (kind == 2)
            sendTransferCommand();
        else
            finish(true, why);
        return;
    case StepTransfer:
        if (kind == 1) {
            mTransferStarted = true;
            if (mCurrent.kind == Get && mTotal == 0) {
                static const QRegularExpression bytes(QStringLiteral("\\((\\d+) bytes\\)"));
                const QRegularExpressionMatch m = bytes.match(QString::fromLatin1(text));
                if (m.hasMatch())
                    mTotal = m.captured(1).toLongLong();
            }
            feedUpload();
            return;
        }
        if (kind == 2) {
            mFinalSeen = true;
            checkTransferDone();
        } else {
            finish(true, why);
        }
        return;
    case StepIdle:
        return;
    }
}

// ---------------------------------------------------------- data connection

void FtpClient::openDataConnection()
{
    const QHostAddress peer = plainAddress(mControl->peerAddress());
    const bool v4 = peer.protocol() == QAbstractSocket::IPv4Protocol;
    if (mMode == Passive) {
        mStep = StepPasv;
        send(v4 ? "PASV" : "EPSV");
        return;
    }

    const QHostAddress local = plainAddress(mControl->localAddress());
    mListener = new QTcpServer(this);
    connect(mListener, &QTcpServer::newConnection, this, &FtpClient::onNewDataConnection);
    if (!mListener->listen(local, 0)) {
        finish(true, mListener->errorString());
        return;
    }
    const quint16 port = mListener->serverPort();
    mStep = StepPort;
    if (local.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = local.toIPv4Address();
        send(QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                 .arg(ip >> 24)
                 .arg((ip >> 16) & 0xff)
                 .arg((ip >> 8) & 0xff)
                 .arg(ip & 0xff)
                 .arg(port >> 8)
                 .arg(port & 0xff)
                 .toLatin1());
    } else {
        send(QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port).toLatin1());
    }
}

void FtpClient::sendTransferCommand()
{
    mStep = StepTransfer;
    switch (mCurrent.kind) {
    case List:
        send(mCurrent.arg.isEmpty() ? QByteArray("LIST") : "LIST " + mCurrent.arg);
        break;
    case Get:
        send("RETR " + mCurrent.arg);
        break;
    case Put:
        send("STOR " + mCurrent.arg);
        break;
    default:
        break;
    }
}

void FtpClient::watchDataSocket(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::connected, this, &FtpClient::onDataConnected);
    connect(socket, &QTcpSocket::readyRead, this, &FtpClient::onDataReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &FtpClient::onDataClosed);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
        [this](QAbstractSocket::SocketError error) { onDataError(int(error)); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        if (!mHasCurrent || mCurrent.kind != Put)
            return;
        mDone += written;
        const QPointer<FtpClient> guard(this);
        emit dataTransferProgress(mDone, mTotal);
        if (guard)
            feedUpload();
    });
}

void FtpClient::onDataConnected()
{
    mDataConnected = true;
    feedUpload();
}

void FtpClient::onNewDataConnection()
{
    while (mListener && mListener->hasPendingConnections()) {
        QTcpSocket *socket = mListener->nextPendingConnection();
        // Only the server of the control connection may open our data
        // connection; anybody else could feed us a forged file or listing.
        if (mData
            || !socket->peerAddress().isEqual(
                mControl->peerAddress(), QHostAddress::TolerantConversion)) {
            qWarning().noquote() << "ftp: data connection from" << socket->peerAddress().toString()
                                 << "refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        mData = socket;
        watchDataSocket(mData);
        mDataConnected = true;
        mListener->close();
        const QPointer<FtpClient> guard(this);
        if (mData->bytesAvailable() > 0)
            onDataReadyRead();
        if (guard)
            feedUpload();
        return;
    }
}

void FtpClient::onDataReadyRead()
{
    if (!mData)
        return;
    const QByteArray bytes = mData->readAll();
    if (!mHasCurrent || mStep != StepTransfer || bytes.isEmpty())
        return;
    if (mCurrent.kind == List) {
        mListing.append(bytes);
        parseListing(false);
    } else if (mCurrent.kind == Get) {
        QIODevice *device = mCurrent.device;
        if (!device || device->write(bytes) != bytes.size()) {
            failLocally(tr("Cannot write the local file"));
            return;
        }
        mDone += bytes.size();
        emit dataTransferProgress(mDone, mTotal);
    }
}

void FtpClient::onDataClosed()
{
    if (!mData)
        return;
    const int id = mCurrent.id;
    if (mData->bytesAvailable() > 0)
        onDataReadyRead();
    if (!mData || !mHasCurrent || mCurrent.id != id || mStep != StepTransfer)
        return;
    mDataClosed = true;
    if (mCurrent.kind == List) {
        parseListing(true);
        if (!mHasCurrent || mCurrent.id != id)
            return;
    }
    checkTransferDone();
}

void FtpClient::onDataError(int socketError)
{
    if (socketError == QAbstractSocket::RemoteHostClosedError)
        return; // the end of the data; disconnected() follows
    if (!mHasCurrent || mStep != StepTransfer)
        return;
    failLocally(mData ? mData->errorString() : tr("Data connection failed"));
}

void FtpClient::feedUpload()
{
    if (!mHasCurrent || mCurrent.kind != Put || !mData || !mDataConnected || !mTransferStarted
        || mUploadDone) {
        return;
    }
    QIODevice *device = mCurrent.device;
    if (!device) {
        failLocally(tr("The local file was closed"));
        return;
    }
    QByteArray chunk(int(kChunk), Qt::Uninitialized);
    while (mData->bytesToWrite() < kChunk) {
        const qint64 n = device->read(chunk.data(), kChunk);
        if (n < 0) {
            failLocally(tr("Cannot read the local file"));
            return;
        }
        if (n == 0) {
            // The end of the file: closing our side tells the server so.
            mUploadDone = true;
            mData->disconnectFromHost();
            return;
        }
        mData->write(chunk.constData(), n);
    }
}

void FtpClient::parseListing(bool flush)
{
    const int id = mCurrent.id;
    const QPointer<FtpClient> guard(this);
    FtpListInfo info;
    while (mListing.next(&info, flush)) {
        emit listInfo(info);
        if (!guard || !mHasCurrent || mCurrent.id != id || mStep != StepTransfer)
            return;
    }
}

void FtpClient::checkTransferDone()
{
    if (!mFinalSeen)
        return;
    if (mCurrent.kind == Put) {
        if (mUploadDone)
            finish(false);
        else
            finish(true, tr("The server ended the upload early"));
        return;
    }
    if (!mData && mListener) {
        // In active mode the server connects before it answers; the
        // connection may still wait in the backlog when the reply is read.
        mListener->waitForNewConnection(0);
        onNewDataConnection();
        if (!mHasCurrent)
            return;
    }
    // The reply can overtake the data: wait until the server has closed it.
    if (mData && !mDataClosed && mData->state() == QAbstractSocket::ConnectedState)
        return;
    finish(false);
}

void FtpClient::failLocally(const QString &why)
{
    const bool transferSent = mStep == StepTransfer;
    closeData();
    if (mControl->state() == QAbstractSocket::ConnectedState) {
        // The replies the server still owes are skipped before the next
        // command starts; ABOR ends a transfer the server is still running.
        if (transferSent)
            send("ABOR");
        mToSkip += mAwaited;
    }
    mAwaited = 0;
    finish(true, why);
}

void FtpClient::closeData()
{
    if (mData) {
        mData->disconnect(this);
        mData->abort();
        mData->deleteLater();
        mData = nullptr;
    }
    if (mListener) {
        mListener->disconnect(this);
        mListener->close();
        mListener->deleteLater();
        mListener = nullptr;
    }
    mListing.clear();
}

void FtpClient::wipe(QByteArray &secret)
{
    // Overwrite in place, without detaching: every copy the kit made of a
    // password shares this one buffer.
    if (!secret.isEmpty())
        std::memset(const_cast<char *>(secret.constData()), 0, size_t(secret.size()));
    secret.clear();
}
