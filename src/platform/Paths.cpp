/*
 * Maps absolute target paths to real ones by putting the value of an environment variable in
 * front, and finds the application folder. pathBytes() builds on path(), which asks root() at each
 * call, so a changed variable counts from the next call on, while the executable's folder is kept
 * after its first lookup.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString root()
{
    return QString::fromLocal8Bit(qgetenv("KORVANTA_ROOT"));
}

QString path(const QString &absolute)
{
    const QString prefix = root();
    if (prefix.isEmpty())
        return absolute;
    // With the root "/tmp/t" or "/tmp/t/", "/dev/x" becomes "/tmp/t/dev/x": one slash joins the
    // two.
    if (prefix.endsWith(QLatin1Char('/')))
        return prefix + absolute.mid(absolute.startsWith(QLatin1Char('/')) ? 1 : 0);
    return absolute.startsWith(QLatin1Char('/')) ? prefix + absolute
                                                 : prefix + QLatin1Char('/') + absolute;
}

QByteArray pathBytes(const QString &absolute)
{
    return QFile::encodeName(path(absolute));
}

static QString executableDir()
{
    // Read once: the executable does not move while it runs.
    static const QString dir = [] {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        // An unreadable link gives an empty target; the working directory then stands in, and the
        // static keeps it.
        return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
    }();
    return dir;
}

QString appDir()
{
    const QByteArray env = qgetenv("KORVANTA_APP_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    return executableDir();
}

} // namespace platform
