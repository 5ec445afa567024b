/*
 * Finds the mounted file system a path lies on and the room left there. volumeOf() takes the list
 * from mountPoints(), maps each point below the test root and keeps the longest match with its
 * device and inode. freeBytes() looks these two up again before it asks for the space, so a Volume
 * can be kept and used later.
 */
#include "platform/Volumes.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

namespace {

// A mount point as the mount table writes it, with "\040"-style escapes.
QString unescapeMountField(const QByteArray &field)
{
    // Escapes stand for bytes, not characters, so the name is rebuilt as bytes and decoded at the
    // end.
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // In "A\040B" the digits 040 in base 8 give 32, a blank, and i moves past them. A
        // backslash whose next three characters do not parse as octal is kept.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

bool identify(const QString &folder, quint64 *device, quint64 *inode)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}

} // namespace

QStringList mountPoints()
{
    QStringList points;
    QFile mounts(path(QStringLiteral("/proc/self/mounts")));
    if (!mounts.open(QIODevice::ReadOnly))
        return points;
    // The table is a pseudo file: its size reads as 0, so read to its end.
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // The second field is the mount point; the empty piece after the last newline has none and
        // is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        points << QDir::cleanPath(unescapeMountField(fields.at(1)));
    }
    return points;
}

Volume volumeOf(const QString &filePath)
{
    const QString target = QDir::cleanPath(filePath);
    Volume best;
    for (const QString &point : mountPoints()) {
        if (point == QLatin1String("/"))
            continue;
        const QString root = QDir::cleanPath(path(point));
        // Only at a folder boundary: "/ftp/USB10" does not lie on "/ftp/USB1".
        const bool holds = target == root
            || (target.startsWith(root) && target.at(root.size()) == QLatin1Char('/'));
        // The longest root wins: for "/a/b/c", "/a/b" beats "/a".
        if (!holds || root.size() <= best.root.size())
            continue;
        Volume v;
        v.root = root;
        // A point that cannot be examined is passed over, so a shallower one can still be the
        // answer.
        if (!identify(root, &v.device, &v.inode))
            continue;
        best = v;
    }
    return best;
}

qint64 freeBytes(const Volume &volume)
{
    if (!volume.isValid())
        return 0;
    quint64 device = 0;
    quint64 inode = 0;
    if (!identify(volume.root, &device, &inode) || device != volume.device || inode != volume.inode)
        return 0;
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(volume.root).constData(), &vfs) != 0)
        return 0;
    // Both factors are widened first: the product passes 32 bits from 4 GiB on.
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

} // namespace platform
