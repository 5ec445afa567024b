#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real FTP server for tests: pyftpdlib run by /usr/bin/python3 on
// 127.0.0.1, on a port free when the object was made (port(); hand it to the
// client under test), serving one folder to one user. Every start of one
// object listens on that same port, so a client keeps finding it after a
// restart, and nothing listens there before the first start.
//
// Besides a plain server it can play the servers a client must survive:
// - `silent`: accepts connections and never says a word;
// - `sendLimit`/`receiveLimit`: data connections throttled to so many bytes
//   per second (downloads/uploads), for transfers that outlast a wait;
// - a file whose name begins with "drop": the server hangs up the control
//   connection 300 ms after that file's RETR or STOR started;
// - a folder holding a file ".listing": LIST of that folder sends the file's
//   bytes verbatim instead of the real entries (a scripted listing).
//
// Every command line the server receives is recorded, with a password shown
// as "PASS ***".
class FtpServer
{
public:
    struct Options
    {
        bool silent = false;
        int sendLimit = 0; // bytes per second, 0: no limit
        int receiveLimit = 0; // bytes per second, 0: no limit
    };

    explicit FtpServer(const QString &rootFolder);
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    quint16 port() const { return mPort; }

    // Starts (or restarts) the server and waits until it listens.
    bool start();
    bool start(const Options &options);
    void stop();
    bool isRunning() const { return mProcess.state() == QProcess::Running; }

    QString root() const { return mRoot; }
    QString user() const { return QStringLiteral("recorder"); }
    QString password() const { return QStringLiteral("Kv9-pw!secret"); }

    // Command lines received so far, oldest first.
    QStringList commands();
    // How many received lines begin with `verb` (e.g. "NOOP", "STOR").
    int count(const QString &verb);
    // Arrival times (ms on the server's monotonic clock) of `verb`.
    QList<qint64> times(const QString &verb);
    void clearCommands();

private:
    void readOutput();

    QString mRoot;
    quint16 mPort;
    QProcess mProcess;
    QByteArray mPending;
    QList<QPair<qint64, QString>> mCommands;
};
