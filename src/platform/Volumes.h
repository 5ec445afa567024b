#pragma once

#include <QString>
#include <QStringList>

// The mounted volumes and their free space. The mount table is read from
// "/proc/self/mounts" through the path function, so a test root can list
// its own volumes; mount points are given as target paths ("/ftp/USB1").
namespace platform {

// The mount points of the mount table, in the order the system lists them,
// unescaped ("\040" is a blank) and cleaned. Empty when the table cannot be
// read.
QStringList mountPoints();

// A volume that holds a path: its root as a real path (through the path
// function) and the identity of that folder when it was found, so that a
// volume that went away (a pulled stick leaves its empty mount folder on
// another file system) can be told from the one a save started on.
struct Volume
{
    QString root;
    quint64 device = 0;
    quint64 inode = 0;

    bool isValid() const { return !root.isEmpty(); }
};

// The volume that holds the real path `path`: the deepest mount point other
// than "/" that equals the path or is followed by "/" in it. Invalid when no
// such volume is mounted (the path lies on the root file system).
Volume volumeOf(const QString &path);

// The bytes an unprivileged writer may still put on the volume (statvfs);
// 0 when the volume is invalid, its root is gone or is no longer the folder
// the volume was found at.
qint64 freeBytes(const Volume &volume);

} // namespace platform
