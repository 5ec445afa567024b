/*
 * Plays the modem on a thread of its own, so it can answer while the test is blocked elsewhere.
 * The thread sleeps in poll() on the pty and on a wake pipe, and the destructor writes to that
 * pipe to end it. The mutex guards the command list and the settable answer, the two things the
 * test and the thread share.
 */
#pragma once

// A simulated 4G/GNSS modem on the far end of a pty pair: it collects every
// command line it receives, answers each start command with "OK" and the
// position query "AT+CGPSINFO" with a settable answer.

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class GnssModem
{
public:
    // The position the modem reports by default.
    static constexpr const char Position[]
        = "+CGPSINFO: 3113.343286,N,12121.234064,E,250311,072809.3,44.1,0.0,0";

    explicit GnssModem(const QString &end)
    {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
        mFd = ::open(QFile::encodeName(end).constData(), O_RDWR | O_NOCTTY);
        if (mFd < 0)
            return;
        // Raw mode turns off echo and line-end translation, so "\r\n" passes unchanged in both
        // directions.
        termios t {};
        ::tcgetattr(mFd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(mFd, TCSANOW, &t);
        // Without the pipe the thread could not be woken, so it is not started and isOpen() stays
        // false.
        if (::pipe(mWake) != 0)
            return;
        mThread = std::thread([this] { run(); });
    }

    ~GnssModem()
    {
        if (mThread.joinable()) {
            const char x = 'x';
            (void)::write(mWake[1], &x, 1);
            // The thread must have ended before the descriptors it polls are closed.
            mThread.join();
        }
        for (int fd : { mFd, mWake[0], mWake[1] }) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool isOpen() const { return mFd >= 0 && mThread.joinable(); }

    QStringList commands() const
    {
        QMutexLocker lock(&mMutex);
        return mCommands;
    }

    void setAnswer(const QByteArray &answer)
    {
        // The answer is sent exactly as given, so it has to bring its own line ends and the
        // closing "OK", as the default does.
        QMutexLocker lock(&mMutex);
        mAnswer = answer;
    }

private:
    void run()
    {
        QByteArray pending;
        for (;;) {
            pollfd fds[2] = { { mFd, POLLIN, 0 }, { mWake[0], POLLIN, 0 } };
            // An interrupted poll() is simply tried again.
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // The instrument closed its end; wait for the stop.
                ::poll(&fds[1], 1, -1);
                return;
            }
            char buf[512];
            const ssize_t n = ::read(mFd, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, int(n));
            int end;
            // One read may hold several commands or part of one; an unfinished command stays in
            // pending.
            while ((end = pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                QByteArray reply;
                {
                    // The lock ends before the reply is written, so a slow write does not hold up
                    // commands() or setAnswer().
                    QMutexLocker lock(&mMutex);
                    mCommands << QString::fromLatin1(line);
                    reply = line == "AT+CGPSINFO" ? mAnswer : QByteArray("OK\r\n");
                }
                (void)::write(mFd, reply.constData(), size_t(reply.size()));
            }
        }
    }

    int mFd = -1;
    int mWake[2] = { -1, -1 };
    std::thread mThread;
    mutable QMutex mMutex;
    QStringList mCommands;
    QByteArray mAnswer = "\r\n" + QByteArray(Position) + "\r\n\r\nOK\r\n";
};
