#ifndef RPCTESTUTIL_H
#define RPCTESTUTIL_H

// Small helpers shared by the remote-call link tests.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace RpcTest {

// What a link's plain callback functions received, from any thread.
struct Inbox
{
    std::mutex mutex;
    std::vector<std::string> texts;

    void add(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text);
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    QStringList list()
    {
        QStringList out;
        for (const std::string &t : all())
            out << QString::fromStdString(t);
        return out;
    }
    int size() { return int(all().size()); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.clear();
    }
};

// Waits until something accepts TCP connections on the loopback port.
inline bool waitForListener(quint16 port, int timeoutMs = 10000,
    const QString &address = QStringLiteral("127.0.0.1"))
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Threads of this process, without the idle threads of Qt's global pool,
// which come and go on their own time-out.
inline int threadCount()
{
    int count = 0;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        if (!comm.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

inline int socketCount()
{
    int count = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        char target[64] = { 0 };
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + fd.toLatin1();
        const ssize_t n = ::readlink(path.constData(), target, sizeof(target) - 1);
        if (n > 0 && qstrncmp(target, "socket:", 7) == 0)
            ++count;
    }
    return count;
}

} // namespace RpcTest

#endif // RPCTESTUTIL_H
