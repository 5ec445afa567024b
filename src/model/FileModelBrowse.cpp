/*
 * Turns folder contents into table rows and moves the current path between folders. A local move
 * changes mCurrentPath and lists the folder at once. An FTP move only emits sigFtpPath; the rows
 * follow when onFtpData brings a listing, which getFtpMessage sorts and publishes. The paths on
 * both history stacks belong to the current disk, so choosing a disk or opening the page empties
 * them.
 */
#include "model/FileModel.h"

#include "model/FileModelShared.h"
#include "model/FileTableModel.h"

#include <QApplication>
#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

#include <algorithm>

// The file table of the file manager: listings of a local folder or of the
// FTP server, the filter, and the navigation with its back and forward
// history.

using namespace filemodel;

namespace {

void publishRows(const QList<QList<QVariant>> &rows)
{
    FileTableModel *table = FileTableModel::getInstance();
    table->changeData(rows);
    table->redraw();
}

} // namespace

void FileModel::getMessage(QDir dir, QString filter)
{
    // Cleared before the path check, so a refused folder publishes no rows instead of the previous
    // folder's. QDir turns an empty string into ".", which the absolute path test catches.
    mFileRows.clear();
    // An empty folder path would be the working folder: never listed.
    if (dir.path().isEmpty() || !QDir::isAbsolutePath(dir.path())) {
        publishRows(mFileRows);
        return;
    }
    QFileInfoList entries;
    if (filter.isEmpty()) {
        entries = dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
            QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    } else {
        // Name filters ignore case by default, so "*.CSV" also finds "data.csv". The dir is a
        // copy; the caller's keeps its own filters.
        dir.setNameFilters({ filter });
        entries = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    QFileIconProvider icons;
    const QIcon fileIcon = icons.icon(QFileIconProvider::File);
    const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
    for (const QFileInfo &entry : qAsConst(entries)) {
        const QString date = entry.lastModified().toString(QLatin1String(kDateFormat));
        if (entry.isDir()) {
            mFileRows.append(makeRow(folderIcon, entry.fileName(), QString(), tr("Folder"), date));
            continue;
        }
        const QString fileName = entry.fileName();
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        // The split at the last dot is what fullName joins again: "log.tar.gz" becomes "log.tar"
        // and "gz". The size is an integer division, so 1023 bytes show as "0KB" and 1536 as
        // "1KB".
        mFileRows.append(makeRow(fileIcon, dot < 0 ? fileName : fileName.left(dot),
            QStringLiteral("%1KB").arg(entry.size() / 1024),
            dot < 0 ? QString() : fileName.mid(dot + 1), date));
    }
    publishRows(mFileRows);
}

void FileModel::getFtpMessage()
{
    QList<QStringList> entries;
    for (const QVariant &element : qAsConst(mFtpFileInfo))
        entries.append(element.toStringList());
    // Folders come first, then names, then the type among files of one name. This comparison is
    // case-sensitive, unlike the local listing: "B" sorts before "a". value() yields an empty
    // string for a missing field, so short entries can be compared before the loop below drops
    // them.
    std::stable_sort(entries.begin(), entries.end(), [](const QStringList &a, const QStringList &b) {
        const bool folderA = isFolderType(a.value(2));
        const bool folderB = isFolderType(b.value(2));
        if (folderA != folderB)
            return folderA;
        if (a.value(0) != b.value(0))
            return a.value(0) < b.value(0);
        return !folderA && a.value(2) < b.value(2);
    });
    QStyle *style = QApplication::style();
    const QIcon folderIcon = style->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon fileIcon = style->standardIcon(QStyle::SP_FileIcon);
    mFtpRows.clear();
    for (const QStringList &entry : qAsConst(entries)) {
        if (entry.size() < 4)
            continue;
        mFtpRows.append(makeRow(isFolderType(entry.at(2)) ? folderIcon : fileIcon, entry.at(0),
            entry.at(1), entry.at(2), entry.at(3)));
    }
    publishRows(mFtpRows);
}

void FileModel::relist()
{
    getMessage(QDir(mCurrentPath), QString());
}

void FileModel::emitShownPath()
{
    if (mCurrentDiskName.isEmpty()) {
        emit sigCurrentShowPath(QString());
        return;
    }
    if (isFtpDisk()) {
        emit sigCurrentShowPath(mCurrentPath + QLatin1Char('/'));
        return;
    }
    const QString folder = getDiskPath(mCurrentDiskName);
    if (folder.isEmpty() || mCurrentPath.isEmpty())
        return;
    // The mount point is cut off the shown path: "/ftp/USB1/data" split at "/ftp/USB1" gives ""
    // and "/data", shown as "/data/". At the disk's root the second part is empty and "/" is
    // shown.
    const QStringList parts = mCurrentPath.split(folder);
    if (parts.size() >= 2)
        emit sigCurrentShowPath(parts.at(1) + QLatin1Char('/'));
}

void FileModel::setCurrentDiskName(QString name)
{
    mCurrentDiskName = name;
    // For "FTP" this is an empty string, which stands for the server's root: entering "data" then
    // gives "/data", not "//data".
    mCurrentPath = getDiskPath(name);
    mBackStack.clear();
    mForwardStack.clear();
    if (name.isEmpty()) {
        FileTableModel::getInstance()->clear();
        FileTableModel::getInstance()->redraw();
        emit sigCurrentShowPath(QString());
        return;
    }
    if (isFtpDisk()) {
        emit sigFtpPath(QStringLiteral("/"));
        emit sigCurrentShowPath(QStringLiteral("/"));
        return;
    }
    if (mCurrentPath.endsWith(QLatin1Char('/')))
        mCurrentPath.chop(1);
    relist();
    emitShownPath();
}

void FileModel::initUI()
{
    mBackStack.clear();
    mForwardStack.clear();
    if (mDiskNameList.isEmpty()) {
        FileTableModel::getInstance()->clear();
        FileTableModel::getInstance()->redraw();
        return;
    }
    mCurrentDiskName = mDiskNameList.constFirst();
    mCurrentPath = getDiskPath(mCurrentDiskName);
    emitShownPath();
    emit sigAllDiskName(mDiskNameList);
    if (isFtpDisk())
        emit sigFtpPath(QStringLiteral("/"));
    else
        relist();
}

void FileModel::setFilterFile(QString filter)
{
    if (mDiskNameList.isEmpty() || isFtpDisk())
        return;
    // The filter is not stored, so the next move to another folder lists everything again.
    getMessage(QDir(mCurrentPath), filter == QLatin1String("ALL") ? QString() : filter);
}

// ------------------------------------------------------------- navigation

bool FileModel::isFtpDisk() const
{
    return mCurrentDiskName == kFtpDisk;
}

// getMessage writes the type as tr("Folder"), so a translation with another wording has to be
// added here; otherwise fullName would append it to the folder's name like an extension.
bool FileModel::isFolderType(const QString &suffix)
{
    return suffix == QLatin1String("Folder") || suffix == QString::fromUtf8("文件夹");
}

QString FileModel::fullName(const QString &name, const QString &suffix)
{
    if (isFolderType(suffix) || suffix.isEmpty())
        return name;
    return name + QLatin1Char('.') + suffix;
}

QString FileModel::entryPath(const QString &name, const QString &suffix) const
{
    return mCurrentPath + QLatin1Char('/') + fullName(name, suffix);
}

bool FileModel::isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

bool FileModel::acceptName(const char *what, const QString &name, const QString &suffix) const
{
    // The joined name is checked too, because the suffix could bring in a separator: "a" with
    // "/../b" is refused although "a" alone is plain.
    if (isPlainName(name) && isPlainName(fullName(name, suffix)))
        return true;
    qWarning() << what << "refused, not a plain name:" << name << suffix;
    return false;
}

void FileModel::onDoubleClick(QString fileName, QString suffix)
{
    if (!isFolderType(suffix) || !hasDisk())
        return;
    if (!acceptName("enter", fileName, suffix))
        return;
    if (isFtpDisk()) {
        // Tested before the history changes, so a double-click while a listing is pending leaves
        // path and stacks untouched. onFtpData clears the flag once a connected listing arrives.
        if (mFtpBusy)
            return;
        mFtpBusy = true;
    } else if (mCurrentPath.isEmpty()) {
        // With an empty path the join below would give "/data", a folder of the system's root
        // instead of the disk's.
        return;
    }
    mBackStack.push(mCurrentPath);
    mCurrentPath += QLatin1Char('/') + fileName;
    // Entering a folder starts a new branch, so the folders left by going up can no longer be
    // reached by going forward.
    mForwardStack.clear();
    if (isFtpDisk()) {
        emit sigFtpPath(mCurrentPath);
        emit sigCurrentShowPath(mCurrentPath + QLatin1Char('/'));
        return;
    }
    relist();
    emitShownPath();
}

void FileModel::onUpPath()
{
    if (mDiskNameList.isEmpty())
        return;
    if (mBackStack.isEmpty()) {
        emit sigCurrentShowPath(QStringLiteral("/"));
        return;
    }
    // Saved before the pop overwrites it, so onDownPath can return here.
    mForwardStack.push(mCurrentPath);
    mCurrentPath = mBackStack.pop();
    if (isFtpDisk()) {
        emit sigFtpPath(mCurrentPath.isEmpty() ? QStringLiteral("/") : mCurrentPath);
        emitShownPath();
        return;
    }
    relist();
    emitShownPath();
}

void FileModel::onDownPath()
{
    if (mForwardStack.isEmpty() || mDiskNameList.isEmpty())
        return;
    // Handled before the existence check, since QDir would look for a server path on the local
    // file system.
    if (isFtpDisk()) {
        mBackStack.push(mCurrentPath);
        mCurrentPath = mForwardStack.pop();
        emit sigFtpPath(mCurrentPath.isEmpty() ? QStringLiteral("/") : mCurrentPath);
        emitShownPath();
        return;
    }
    // A folder removed meanwhile is no place to go.
    if (!QDir(mForwardStack.top()).exists())
        return;
    mBackStack.push(mCurrentPath);
    mCurrentPath = mForwardStack.pop();
    relist();
    emitShownPath();
}

void FileModel::onFtpData(bool connected, QVariantList ftpData)
{
    mFtpConnected = connected;
    mFtpFileInfo = ftpData;
    if (!connected) {
        if (mDiskNameList.removeAll(kFtpDisk) > 0)
            emit sigAllDiskName(mDiskNameList);
        return;
    }
    if (!mDiskNameList.contains(kFtpDisk)) {
        mDiskNameList.append(kFtpDisk);
        sortDiskNameList();
    }
    // The listing is kept in any case but published only while FTP is the current disk, so a late
    // one cannot replace a local folder's rows.
    if (isFtpDisk())
        getFtpMessage();
    mFtpBusy = false;
}

void FileModel::onCdError()
{
    // onDoubleClick moves the path before the server answers; a refused change from "/a" to "/a/b"
    // falls back to "/a" here.
    mCurrentPath = mBackStack.isEmpty() ? QString() : mBackStack.pop();
    Prompts::current().ask(PROMPT_TRANSFER_ERROR, false);
    emitShownPath();
}

void FileModel::onDownLoadFinish()
{
    relist();
}

void FileModel::setMeasureState(bool state)
{
    mCanOperate = !state;
}
