#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// The result of one finished (or failed) command.
struct CommandResult
{
    bool started = false;   // the program was found and started
    bool timedOut = false;  // killed after the time-out
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QByteArray out;         // standard output
    QByteArray err;         // standard error

    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

struct CommandOptions
{
    int timeoutMs = 30000;
    QByteArray input;          // written to standard input, which is then closed
    QString workingDirectory;  // empty: the caller's
    // Keep the caller's event loop turning while waiting (GUI thread waits
    // that must not freeze the interface); otherwise the thread blocks.
    bool processEvents = false;
};

// Runs `program` (found through PATH unless it holds a '/') with `args`.
// No shell: a value from outside can never change what runs. A constant
// command line with no outside value may be given as "sh", {"-c", line}.
CommandResult runCommand(const QString &program, const QStringList &args,
                         const CommandOptions &options = CommandOptions());

} // namespace platform
