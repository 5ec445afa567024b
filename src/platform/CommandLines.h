#pragma once

#include "platform/CommandRunner.h"

#include <functional>

namespace platform {

// Runs `program` with `args` like runCommand (no shell, standard input
// closed at once) and hands every line of its standard output to `onLine`
// as it comes, on the calling thread. `timeoutMs` < 0 waits for the end
// however long it takes: a tool that must not be cut off half-way (a package
// installation) is never stopped. `errorText` gets the process's error text.
CommandResult runCommandLines(const QString &program, const QStringList &args,
                              const std::function<void(const QByteArray &line)> &onLine,
                              int timeoutMs, QString *errorText = nullptr);

} // namespace platform
