/*
 * Bounds the way out by one shared deadline. Each wait starts it if nothing has yet and then gets
 * only the time left, so waits do not add up. The hard end turns the remainder into a SIGALRM
 * timer, which is process-wide like its exit code.
 */
#include "ExitSteps.h"

#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"

#include <QDebug>
#include <QThreadPool>

#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t gHardEndCode = 0;

extern "C" void hardEnd(int)
{
    // A signal handler may use only async-signal-safe calls; write() and _exit() are, and _exit()
    // runs no destructors.
    static const char line[] = "exit: deadline passed, the process ends now\n";
    ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
    (void)written;
    ::_exit(gHardEndCode);
}

void setTimer(qint64 ms)
{
    itimerval timer = {};
    // 1500 ms becomes 1 s and 500000 us; the zero interval makes it fire once.
    timer.it_value.tv_sec = time_t(ms / 1000);
    timer.it_value.tv_usec = suseconds_t((ms % 1000) * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

} // namespace

void ExitSteps::start()
{
    if (!started())
        mDeadline = QDeadlineTimer(mBudgetMs);
}

bool ExitSteps::stopLinkTasks()
{
    start();
    // Both are asked to end before either is waited for.
    const bool kesp = KespPort::getInstance()->shutdown(mDeadline);
    const bool pc = CommPort::getIntance()->getUDPComm()->stopWatchdog(mDeadline);
    return kesp && pc;
}

bool ExitSteps::waitForPool(QThreadPool &pool)
{
    start();
    return pool.waitForDone(int(qMax<qint64>(0, mDeadline.remainingTime())));
}

void ExitSteps::armHardEnd(int exitCode)
{
    start();
    gHardEndCode = exitCode;
    struct sigaction action = {};
    action.sa_handler = hardEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    // A timer of 0 would be none: one that has passed fires at once.
    setTimer(qMax<qint64>(1, mDeadline.remainingTime()));
}

void ExitSteps::disarmHardEnd()
{
    setTimer(0);
}
