// A child process for the tests that must watch a whole process: the log
// handler's fatal path, the crash handler, rotation counts and the program's
// frame from start to exit code.
#include "ExitSteps.h"
#include "MessageLog.h"
#include "Startup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
void logNested(int)
{
    qInfo("nested");
}

// Reports the global pool once the event loop runs, i.e. after start-up.
// Start-up itself lets pending events run now and then (the boot splash
// paints itself), which is not the event loop yet.
void reportPool()
{
    if (QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(10, reportPool);
        return;
    }
    std::printf("pool %d %u\n", QThreadPool::globalInstance()->maxThreadCount(),
                QThreadPool::globalInstance()->stackSize());
    std::fflush(stdout);
}

void reportPoolWhenRunning()
{
    QTimer::singleShot(0, reportPool);
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const QByteArray mode = argv[1];

    if (mode == "start") {
        // start <root document url> [qt args…]
        const QUrl url(QString::fromLocal8Bit(argv[2]));
        char *rest[16] = {argv[0]};
        int n = 1;
        for (int i = 3; i < argc && n < 15; ++i)
            rest[n++] = argv[i];
        rest[n] = nullptr;
        qAddPreRoutine(reportPoolWhenRunning);
        return startKorvanta(n, rest, url);
    }

    if (mode == "hardend") {
        // hardend <budget ms> block|end: a pool task that blocks for good
        // or ends at once is waited for within the budget; then the hard
        // end is armed and, with the blocked task, the process waits for
        // good as a stuck teardown would.
        ExitSteps steps;
        steps.setBudgetMs(QByteArray(argv[2]).toInt());
        const bool block = QByteArray(argv[3]) == "block";
        QSemaphore never;
        QThreadPool pool;
        QtConcurrent::run(&pool, [&never, block] {
            if (block)
                never.acquire();
        });
        steps.start();
        std::printf("pool %s\n", steps.waitForPool(pool) ? "done" : "busy");
        std::fflush(stdout);
        steps.armHardEnd(7);
        if (block)
            never.acquire();
        return 0;
    }

    if (mode == "segv") {
        installSignalHandlers();
        volatile int *nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }

    qInstallMessageHandler(myMessageOutput);

    if (mode == "hello") {
        qInfo("hello");
        QMessageLogger(nullptr, 0, nullptr).warning("no position");
        return 0;
    }
    if (mode == "fatal") {
        qFatal("fatal message %d", 42);
        return 0;
    }
    if (mode == "rotate") {
        // rotate <size>: 999 messages, then log.txt is set to <size> bytes,
        // then the 1000th message, whose size check decides the rotation.
        for (int i = 1; i < 1000; ++i)
            qInfo("message %d", i);
        QFile log(QString::fromLocal8Bit(qgetenv("KORVANTA_APP_DIR")) + "/logs/log.txt");
        if (!log.resize(QByteArray(argv[2]).toLongLong()))
            return 3;
        qInfo("message 1000");
        return 0;
    }
    if (mode == "nested") {
        // The test leaves our standard output unread, so the big line blocks
        // in the console write (inside the handler); it then sends SIGUSR1,
        // whose handler logs on the same thread while the first is in progress.
        std::signal(SIGUSR1, logNested);
        qInfo("%s", QByteArray(256 * 1024, 'x').constData());
        qInfo("after");
        return 0;
    }
    return 2;
}
