/*
 * Turns SIGINT and SIGTERM into a callback run from the event loop, by way of a pipe whose two
 * descriptors the whole file shares. installQuitSignalHandlers() makes the pipe and has to run
 * first: watchQuitSignals() returns without a notifier when there is none.
 */
#include "QuitSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int gQuitPipe[2] = { -1, -1 };

extern "C" void quitSignalHandler(int)
{
    // write() may change errno just when the interrupted code is about to test it.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: dropping this one loses nothing.
    ssize_t written = ::write(gQuitPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

void installQuitSignalHandlers()
{
    // A second call keeps the first pipe, so a notifier already watching it stays valid.
    if (gQuitPipe[0] >= 0)
        return;
    if (::pipe2(gQuitPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gQuitPipe[0] = gQuitPipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = quitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void watchQuitSignals(QObject *context, std::function<void()> onSignal)
{
    if (gQuitPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
        [onSignal = std::move(onSignal)] {
            char buffer[16];
            bool any = false;
            // Empties the pipe, so signals that piled up give a single callback; the non-blocking
            // read ends the loop.
            while (::read(gQuitPipe[0], buffer, sizeof buffer) > 0)
                any = true;
            if (any)
                onSignal();
        });
}

} // namespace platform
