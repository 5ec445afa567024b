#pragma once

#include "ftp/FtpListInfo.h"
#include "ftp/FtpListingReader.h"
#include "ftp/FtpReplyReader.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QTcpServer;
class QTcpSocket;

// The instrument's small FTP client: one control connection, one data
// connection per transfer, and a queue of commands run strictly one after the
// other on the thread that owns the object.
//
// Every call queues a command and returns its id at once; the command runs
// from the event loop and ends with exactly one commandFinished(id, error).
// While that signal is handled, currentCommand() still names the command.
// A failed command drops every command queued behind it before its failure
// is reported. Arguments and listing names travel as Latin-1: one character
// per byte on the wire.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum State { Unconnected = 0, HostLookup = 1, Connecting = 2, Connected = 3, LoggedIn = 4 };
    Q_ENUM(State)
    // The codes double as indexes of per-command tables, so they are fixed.
    enum Command {
        None = 0,
        SetTransferMode = 1,
        ConnectToHost = 3,
        Login = 4,
        List = 6,
        Cd = 7,
        Get = 8,
        Put = 9,
        Mkdir = 11,
        RawCommand = 14
    };
    Q_ENUM(Command)
    enum TransferMode { Active, Passive };
    enum TransferType { Binary, Ascii };

    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    int connectToHost(const QString &host, quint16 port = 21);
    int setTransferMode(TransferMode mode);
    int login(const QString &user, const QString &password);
    int cd(const QString &dir);
    // Lists `dir`, or the current folder when it is empty.
    int list(const QString &dir = QString());
    // Writes the remote file into `device`, which must stay open until the
    // command has finished.
    int get(const QString &file, QIODevice *device, TransferType type = Binary);
    // Sends what `device` holds from its current position to its end.
    int put(QIODevice *device, const QString &file, TransferType type = Binary);
    int mkdir(const QString &dir);
    int rawCommand(const QString &command);

    // Drops every queued command and stops the running one, which finishes
    // with an error before abort() returns. A running transfer has its data
    // connection closed at once: after abort() the transfer's device is no
    // longer touched. The control connection stays usable.
    void abort();

    // The longest listing line taken (FtpListingReader::kDefaultMaxLine);
    // longer ones are dropped.
    void setMaxListLine(int bytes) { mListing.setMaxLine(bytes); }

    State state() const { return mState; }
    Command currentCommand() const { return mHasCurrent ? mCurrent.kind : None; }
    int currentId() const { return mHasCurrent ? mCurrent.id : 0; }
    // Why the last failed command failed (the server's reply or a local cause).
    QString errorString() const { return mErrorString; }

signals:
    void stateChanged(int state);
    void listInfo(const FtpListInfo &info);
    void commandFinished(int id, bool error);
    void dataTransferProgress(qint64 done, qint64 total);

private:
    enum Step {
        StepIdle,
        StepGreeting,
        StepUser,
        StepPass,
        StepSimple, // one command, one reply (CWD, MKD, raw)
        StepType,
        StepSize,
        StepPasv,
        StepPort,
        StepTransfer // LIST, RETR or STOR sent
    };

    struct Cmd
    {
        int id = 0;
        Command kind = None;
        QByteArray arg; // path or raw command line, Latin-1
        QByteArray user;
        QByteArray secret; // the password; wiped once it has been sent
        QString host;
        quint16 port = 0;
        TransferMode mode = Passive;
        TransferType type = Binary;
        QPointer<QIODevice> device;
    };

    // A command whose one argument is a path or a raw command line.
    int enqueue(Command kind, const QString &arg, QIODevice *device = nullptr,
        TransferType type = Binary);
    int enqueue(Cmd cmd);
    // Drops the commands not yet started, wiping their passwords.
    void dropQueue();
    void scheduleNext();
    void startNext();
    void finish(bool error, const QString &why = QString());
    void setState(State state);

    void send(const QByteArray &line, const QByteArray &logLine = QByteArray());
    void onControlReadyRead();
    void onControlStateChanged(int socketState);
    void connectionLost(const QString &why);
    void onReply(int code, const QByteArray &text);

    void openDataConnection();
    void sendTransferCommand();
    void onDataConnected();
    void onNewDataConnection();
    void onDataReadyRead();
    void onDataClosed();
    void onDataError(int socketError);
    void watchDataSocket(QTcpSocket *socket);
    void feedUpload();
    void parseListing(bool flush);
    void checkTransferDone();
    // Gives up the running command for a local reason: its replies still owed
    // by the server are skipped, a running transfer is told ABOR.
    void failLocally(const QString &why);
    void closeData();
    static void wipe(QByteArray &secret);

    QTcpSocket *mControl = nullptr;
    QList<Cmd> mQueue;
    Cmd mCurrent;
    bool mHasCurrent = false;
    bool mFinishing = false;
    bool mStartScheduled = false;
    int mNextId = 1;
    State mState = Unconnected;
    TransferMode mMode = Passive;
    QString mErrorString;

    // control replies
    FtpReplyReader mReplies;
    QByteArray mReplyText;
    int mAwaited = 0; // commands sent whose final reply has not come
    int mToSkip = 0; // final replies still owed to commands given up

    // the transfer under way
    Step mStep = StepIdle;
    QTcpSocket *mData = nullptr;
    QTcpServer *mListener = nullptr;
    bool mDataConnected = false;
    bool mDataClosed = false;
    bool mTransferStarted = false; // preliminary reply seen
    bool mFinalSeen = false;
    bool mUploadDone = false;
    qint64 mDone = 0;
    qint64 mTotal = 0;
    FtpListingReader mListing;
};
