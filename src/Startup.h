#pragma once

#include <QUrl>

// The program's frame: installs the logs, creates the application, the
// global pool and the QML engine, loads `rootUrl` (the touch interface's
// root window) and runs the event loop. Returns the event loop's exit code,
// or -1 when the root document cannot be loaded.
int startKorvanta(int argc, char *argv[], const QUrl &rootUrl);
