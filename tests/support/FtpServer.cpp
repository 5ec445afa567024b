/*
 * Runs a Python script as a child process and follows it through its standard output. The script
 * prints "ready" once it listens and then a "CMD <ms> <line>" record for each event. start() waits
 * for the first, and readOutput() parses the records into mCommands whenever a query is made, so
 * no event loop is needed. Records survive stop() and are dropped by the next start() or by
 * clearCommands().
 */
#include "FtpServer.h"

#include "FreePort.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>

namespace {

// The arguments are taken by position and must keep the order in which start() passes them. Each
// line is flushed, as output to a pipe would otherwise sit in Python's buffer. Silent mode
// branches off before pyftpdlib is imported, and it keeps its connections in a list because a
// dropped socket object would be closed.
const char kServerScript[] = R"PY(
import logging, os, socket, sys, time

mode, root, user, password, send_limit, receive_limit, port = sys.argv[1:8]
port = int(port)

def out(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()

def now_ms():
    return int(time.monotonic() * 1000)

if mode == "silent":
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    out("ready")
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)
        out("CMD %d <accepted>" % now_ms())

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.CRITICAL)

class Dtp(ThrottledDTPHandler):
    read_limit = int(receive_limit)
    write_limit = int(send_limit)

class Handler(FTPHandler):
    dtp_handler = Dtp
    use_gmt_times = False
    # A refused login is answered after half a second, not pyftpdlib's three.
    auth_failed_timeout = 0.5

    def pre_process_command(self, line, cmd, arg):
        out("CMD %d %s" % (now_ms(), "PASS ***" if cmd == "PASS" else line))
        return super().pre_process_command(line, cmd, arg)

    # After every command the client sent on the connection.
    def on_disconnect(self):
        out("CMD %d <closed>" % now_ms())

    def ftp_LIST(self, path):
        script = os.path.join(path, ".listing")
        if os.path.isdir(path) and os.path.isfile(script):
            with open(script, "rb") as f:
                self.push_dtp_data(f.read(), isproducer=False, cmd="LIST")
            return path
        return super().ftp_LIST(path)

    def ftp_RETR(self, file):
        result = super().ftp_RETR(file)
        self.drop_later(file)
        return result

    def ftp_STOR(self, file, mode="w"):
        result = super().ftp_STOR(file, mode)
        self.drop_later(file)
        return result

    def drop_later(self, file):
        if os.path.basename(file).startswith("drop"):
            self.ioloop.call_later(0.3, self.close)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", port), Handler)
out("ready")
server.serve_forever()
)PY";

} // namespace

FtpServer::FtpServer(const QString &rootFolder)
    : mRoot(QDir(rootFolder).absolutePath())
    , mPort(freeTcpPort())
{
    QDir().mkpath(mRoot);
}

FtpServer::~FtpServer()
{
    stop();
}

bool FtpServer::start()
{
    return start(Options());
}

bool FtpServer::start(const Options &options)
{
    // An earlier server has to be gone first, since the new one binds the same port.
    stop();
    mPending.clear();
    mCommands.clear();
    // Keeps Python's error text out of the records; it is read separately for the warning below.
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromUtf8(kServerScript),
            options.silent ? QStringLiteral("silent") : QStringLiteral("ftp"), mRoot, user(),
            password(), QString::number(options.sendLimit),
            QString::number(options.receiveLimit), QString::number(mPort) });
    if (!mProcess.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!mPending.contains("ready\n") && timer.elapsed() < 10000) {
        if (mProcess.state() != QProcess::Running)
            break;
        // Waits in short slices so that a script that has exited is noticed well before the ten
        // seconds are over.
        mProcess.waitForReadyRead(200);
        mPending += mProcess.readAllStandardOutput();
    }
    const int ready = mPending.indexOf("ready\n");
    if (ready < 0) {
        qWarning().noquote() << "FTP server did not start:"
                             << QString::fromLocal8Bit(mProcess.readAllStandardError());
        stop();
        return false;
    }
    // Removes everything up to and including the six bytes of "ready\n"; records that arrived in
    // the same read stay for readOutput().
    mPending.remove(0, ready + 6);
    return true;
}

void FtpServer::stop()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.kill();
    mProcess.waitForFinished(5000);
}

void FtpServer::readOutput()
{
    // A wait of zero lets QProcess collect what is already in the pipe without blocking.
    if (mProcess.state() == QProcess::Running)
        mProcess.waitForReadyRead(0);
    mPending += mProcess.readAllStandardOutput();
    int end;
    // Takes complete lines only; a partial one stays in mPending until the rest arrives.
    while ((end = mPending.indexOf('\n')) >= 0) {
        const QByteArray line = mPending.left(end);
        mPending.remove(0, end + 1);
        if (!line.startsWith("CMD "))
            continue;
        // In "CMD 1234 STOR a.txt" the search from index 4 finds the space at 8, which gives the
        // time 1234 and the text "STOR a.txt".
        const int space = line.indexOf(' ', 4);
        mCommands.append(
            { line.mid(4, space - 4).toLongLong(), QString::fromUtf8(line.mid(space + 1)) });
    }
}

QStringList FtpServer::commands()
{
    readOutput();
    QStringList lines;
    for (const auto &command : mCommands)
        lines << command.second;
    return lines;
}

int FtpServer::count(const QString &verb)
{
    return times(verb).size();
}

QList<qint64> FtpServer::times(const QString &verb)
{
    readOutput();
    QList<qint64> result;
    for (const auto &command : mCommands) {
        // The verb must be the whole line or be followed by a space, so "STOR" does not match a
        // longer word. Case counts, and "<accepted>" and "<closed>" can be asked for too.
        if (command.second == verb || command.second.startsWith(verb + QLatin1Char(' ')))
            result << command.first;
    }
    return result;
}

void FtpServer::clearCommands()
{
    // Reads first, so that records still waiting in the pipe are cleared as well and do not turn
    // up in the next query.
    readOutput();
    mCommands.clear();
}
