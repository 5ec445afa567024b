/*
 * Runs a program to its end and returns its whole output at once. A start failure returns early
 * with the result's defaults; otherwise input is written, the wait blocks or turns a local event
 * loop, and both ways lead to the same time-out and collection steps.
 */
#include "platform/CommandRunner.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace platform {

CommandResult runCommand(const QString &program, const QStringList &args,
                         const CommandOptions &options)
{
    CommandResult result;
    QString resolved = program;
    if (!program.contains(QLatin1Char('/'))) {
        resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return result;
    }

    QProcess process;
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    process.start(resolved, args);
    if (!process.waitForStarted(5000))
        return result;
    result.started = true;
    if (!options.input.isEmpty())
        process.write(options.input);
    // The channel closes once the pending input is written; a program reading to end of input
    // would otherwise wait on.
    process.closeWriteChannel();

    bool finished = false;
    if (options.processEvents) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process,
                         QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         &loop, &QEventLoop::quit);
        timer.start(options.timeoutMs);
        // A process that has already ended will not emit finished again, so entering the loop
        // would last until the timer.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        finished = process.state() == QProcess::NotRunning;
    } else {
        finished = process.waitForFinished(options.timeoutMs);
    }

    if (!finished) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(2000);
    }
    // The kill after a time-out also counts as a crash exit, so it is left out here.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace platform
