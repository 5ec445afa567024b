/*
 * Runs a program to its end while passing its standard output on line by line. Output arrives
 * through the readyRead signal during the wait, and what is still buffered is drained afterwards,
 * so both routes share one lambda on the calling thread. Exit state and standard error are
 * collected last.
 */
#include "platform/CommandLines.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

CommandResult runCommandLines(const QString &program, const QStringList &args,
                              const std::function<void(const QByteArray &line)> &onLine,
                              int timeoutMs, QString *errorText)
{
    CommandResult result;
    QString resolved = program;
    if (!program.contains(QLatin1Char('/')))
        resolved = QStandardPaths::findExecutable(program);

    QProcess process;
    const auto drainLines = [&process, &onLine] {
        while (process.canReadLine())
            onLine(process.readLine());
    };
    // Emitted on this thread, also from inside waitForFinished.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, drainLines);

    if (!resolved.isEmpty()) {
        process.start(resolved, args);
        result.started = process.waitForStarted(5000);
    }
    if (!result.started) {
        if (errorText)
            *errorText = resolved.isEmpty() ? QStringLiteral("No program %1").arg(program)
                                            : process.errorString();
        return result;
    }
    // A question the tool asks then ends it with an error, never a hang.
    process.closeWriteChannel();

    // Every negative time-out becomes -1, which Qt takes as no limit.
    if (!process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(2000);
    }
    // Lines left after the last signal go out first, then an unterminated tail: for "a\nb" the
    // callback gets "a\n", then "b". This holds after a kill too.
    drainLines();
    const QByteArray rest = process.readAllStandardOutput();
    if (!rest.isEmpty())
        onLine(rest);
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.err = process.readAllStandardError();
    if (errorText)
        *errorText = process.errorString();
    return result;
}

} // namespace platform
