#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <functional>

class FtpClient;
class FtpListInfo;
class QEventLoop;
class QFileDevice;

// The instrument's FTP client: one connection to a server (connect, log in,
// keep alive), remote folders listed as rows for the file manager, and files
// or whole folder trees copied both ways behind the busy window.
//
// Everything runs on the GUI thread. Each command is awaited in a nested
// event loop, so the callers see synchronous operations while the interface
// stays painted; timers, the kit's signals and input are handled inside
// connectToFtp, onCdDir, onGet and onPut.
//
// A listing row is four texts: name (a file's without its last suffix),
// size ("nKB", empty for a folder), type (a file's suffix, tr("Folder") for
// a folder) and "yyyy-MM-dd hh:mm:ss". Names travel as UTF-8 bytes carried in
// Latin-1 characters, which is how the kit writes and reads them.
class FileFtpModel : public QObject
{
    Q_OBJECT
public:
    explicit FileFtpModel(QObject *parent = nullptr);
    ~FileFtpModel() override;

    // The port of the servers the instrument connects to (21), taken by the
    // next connectToFtp.
    static constexpr quint16 kFtpPort = 21;
    quint16 port() const { return mPort; }
    void setPort(quint16 port) { mPort = port; }

    // Opens a connection and logs in; a host that has not answered within
    // `timeoutSeconds` gets prompt 3.
    void connectToFtp(const QString &host, const QString &user, const QString &password,
        bool passive, int timeoutSeconds);
    // Drops the connection; `prompt` shows prompt 6 (or 8 without one).
    void disConnectToFtp(bool prompt);

    // Durations, with the instrument's values as defaults.
    int keepAliveInterval() const { return mKeepAliveTimer.interval(); }
    void setKeepAliveInterval(int ms) { mKeepAliveTimer.setInterval(ms); }
    int commandTimeout() const { return mCommandTimeout; }
    void setCommandTimeout(int ms) { mCommandTimeout = ms; }

public slots:
    void onCdDir(QString path);
    void onGet(QString fromFilename, QString toFileName, bool isLoadFolder);
    void onPut(QString fromFilename, QString toFileName, bool isLoadFolder);
    void onMkdir(QString path);
    void onFtpCommandFinished(int index, bool error);
    void onListInfoData(const FtpListInfo &info);

signals:
    void sigUpdateFtpState(bool connected, QList<QVariant> fileInfo);
    void sigDownLoadFinish();
    void sigCdError();
    void sigLoginState(bool state);

private:
    void initConn();
    void initArgs();
    bool waitCommandFinished(int command);
    int getFileNum(QString path, bool remote);
    int fileNumOfDir(QString path);
    // Closes the transfer file. A download is kept only when `commit` is set
    // (and its commit works); false when a wanted commit failed.
    bool closeFile(bool commit = false);

    void onStateChanged(int state);
    void onKeepAlive();
    void onDataTransferProgress(qint64 done, qint64 total);

    // Runs a nested event loop until `done` holds (true) or the process-wide
    // elapsed timer reaches `deadline` (false).
    bool waitUntil(const std::function<bool()> &done, qint64 deadline);
    void wakeWaits();
    bool openDownload(const QString &localFile);
    void startFileProgress(int count, int total);
    void failFolderDownload();

    FtpClient *mFtp = nullptr;
    QFileDevice *mFile = nullptr;
    QList<QVariant> mFileInfo;
    QVector<QString> mDirStack;
    bool mWaitFinished[15] = {};
    bool mCmdError[15] = {};
    bool mIsLoadFolder = false;
    QTimer mKeepAliveTimer;
    QString mProgressText;
    bool mIsConnecting = false;

    int mCommandTimeout = 3000;
    quint16 mPort = kFtpPort;
    QList<QEventLoop *> mWaits;
};
