#pragma once

#include <QString>

// Every absolute path of the target system ("/dev/…", "/sys/…", "/opt/…",
// "/LOCAL", …) is built here, so the same code runs on the board and under
// a test root. Nothing else reads the environment for paths.
namespace platform {

// The target path `absolute` below KORVANTA_ROOT (empty on the board).
QString path(const QString &absolute);
QByteArray pathBytes(const QString &absolute);

// KORVANTA_ROOT itself (empty on the board).
QString root();

// The application directory: KORVANTA_APP_DIR when set, else the folder of
// the running executable. Works before any QCoreApplication exists.
QString appDir();

} // namespace platform
