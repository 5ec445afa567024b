#pragma once

#include <functional>

class QObject;

namespace platform {

// SIGINT and SIGTERM end the program the way a window close does, instead of
// killing it mid-write. The handler only writes one byte to a non-blocking
// self-pipe (async-signal-safe, errno kept); the GUI thread reads the pipe
// and calls `onSignal` there.
//
// installQuitSignalHandlers() sets the handlers; call it early, beside the
// crash handlers. A signal that arrives before watchQuitSignals() waits in
// the pipe and is delivered once the event loop runs.
void installQuitSignalHandlers();

// Delivers each signal to `onSignal` on the thread of `context` (the GUI
// thread) while `context` lives. Call once, after the application exists.
void watchQuitSignals(QObject *context, std::function<void()> onSignal);

} // namespace platform
