#pragma once

#include <QString>
#include <QtGlobal>

// The Qt message handler: every message becomes one line appended to
// "logs/log.txt" below the application directory and echoed to the console.
void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// Handler of the fatal signals: appends "Error: signal <label>" and a
// back-trace of all threads to the crash file, then re-raises the signal.
void sigErrorHandler(int sig);

// Prepares everything sigErrorHandler needs (crash file folder, debugger
// argument list, local time offset), so the handler itself only makes
// async-signal-safe calls, then installs it for the fatal signals.
void installSignalHandlers();

// The formatted log line without its line feed (exposed for the log's users
// that want the same prefix, and for tests).
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &msg);
