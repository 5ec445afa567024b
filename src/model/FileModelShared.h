#pragma once

// What the file model's source files share (FileModel.cpp, the operations;
// FileModelDisks.cpp, the disks and hot-plug; FileModelBrowse.cpp, the
// listings and navigation): disk names, mount folders and the row shape of
// the file table.

#include "platform/Paths.h"

#include <QDir>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

namespace filemodel {

inline const QString kFtpDisk = QStringLiteral("FTP");
inline const QString kSdDisk = QStringLiteral("SD");
inline const char *const kDateFormat = "yyyy-MM-dd hh:mm:ss";

// The removable disks' mount folder, as the path function gives it.
inline QString mountTop()
{
    return QDir::cleanPath(platform::path(QStringLiteral("/ftp")));
}

inline QString mountFolderOf(const QString &disk)
{
    return mountTop() + QLatin1Char('/') + disk;
}

inline QString deviceOf(const QString &block)
{
    return QStringLiteral("/dev/") + block;
}

inline QList<QVariant> makeRow(const QIcon &icon, const QString &name, const QString &size,
    const QString &type, const QString &date)
{
    return { QVariant::fromValue(icon), name, size, type, date };
}

} // namespace filemodel
