#pragma once

#include <QEventLoop>
#include <QObject>

#include <functional>

namespace platform {

// A wait on the GUI thread that keeps the interface alive: a nested event
// loop, ended by a timer or by a signal, never a spinning loop. The events
// that arrive meanwhile are handled as usual, so the caller must expect
// re-entrance (a click, a timer, a peer's data) while it waits.
class NestedWait
{
public:
    NestedWait() = default;
    NestedWait(const NestedWait &) = delete;
    NestedWait &operator=(const NestedWait &) = delete;

    // Each emission of `signal` ends the current turn of the wait early.
    template <typename Sender, typename Signal>
    QMetaObject::Connection wakeOn(const Sender *sender, Signal signal)
    {
        return QObject::connect(sender, signal, &mLoop, &QEventLoop::quit);
    }

    // Ends the current turn of the wait early.
    void wake() { mLoop.quit(); }

    // Turns the event loop until `done` answers true (asked first and after
    // every wake) or `ms` milliseconds have passed. Returns `done()`.
    bool until(int ms, const std::function<bool()> &done);

    // Turns the event loop until a wake or `ms` milliseconds. True when a
    // wake ended it.
    bool once(int ms);

private:
    QEventLoop mLoop;
};

// Turns the event loop for `ms` milliseconds.
void waitEvents(int ms);

// How many waits this helper has begun on the GUI thread since the program
// started. The GUI thread waits for no unit and no peer: a test that drives
// a link reads this before and after to tell that nothing there waited.
quint64 guiThreadWaits();

// Turns the event loop until `sender` emits `signal` or `ms` milliseconds
// have passed. True when the signal came.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender *sender, Signal signal, int ms)
{
    NestedWait wait;
    bool came = false;
    const QMetaObject::Connection connection
        = QObject::connect(sender, signal, [&came, &wait](auto &&...) {
              came = true;
              wait.wake();
          });
    // The connection refers to this frame: it must not outlive it.
    const bool result = wait.until(ms, [&came] { return came; });
    QObject::disconnect(connection);
    return result;
}

} // namespace platform
