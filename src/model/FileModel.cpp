#include "model/FileModel.h"

#include "model/FileTableModel.h"
#include "model/UDisks2.h"
#include "model/UDisks2Block.h"
#include "model/UDisks2Filesystem.h"
#include "platform/Paths.h"
#include "platform/CommandRunner.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/stat.h>

#include <algorithm>

namespace {

const QString kFtpDisk = QStringLiteral("FTP");
const QString kSdDisk = QStringLiteral("SD");
const char *const kDateFormat = "yyyy-MM-dd hh:mm:ss";

// The removable disks' mount folder, as the path function gives it.
QString mountTop()
{
    return QDir::cleanPath(platform::path(QStringLiteral("/ftp")));
}

QString mountFolderOf(const QString &disk)
{
    return mountTop() + QLatin1Char('/') + disk;
}

QString deviceOf(const QString &block)
{
    return QStringLiteral("/dev/") + block;
}

bool isSdBlock(const QString &block)
{
    return block.left(6) == QLatin1String("mmcblk");
}

QList<QVariant> makeRow(const QIcon &icon, const QString &name, const QString &size,
    const QString &type, const QString &date)
{
    return { QVariant::fromValue(icon), name, size, type, date };
}

void publishRows(const QList<QList<QVariant>> &rows)
{
    FileTableModel *table = FileTableModel::getInstance();
    table->changeData(rows);
    table->redraw();
}

} // namespace

FileModel::FileModel(QObject *parent)
    : ModelBase(QString(), parent)
    , mLocalDiskPath(QStringLiteral("/LOCAL"))
    , mUDisks2(new UDisks2(nullptr))
{
    connect(mUDisks2, &UDisks2::blockDeviceAdded, this, &FileModel::onBlockDeviceAdded);
    connect(mUDisks2, &UDisks2::blockDeviceRemoved, this, &FileModel::onBlockDeviceRemoved);
    // A listed disk whose filesystem goes while its block stays (media
    // pulled from a card reader) is gone as well; its record is deleted
    // right after this signal, so it must not stay in the model.
    connect(mUDisks2, &UDisks2::filesystemRemoved, this, [this](const QString &block) {
        if (!mDiskBlockMap.key(block).isEmpty())
            onBlockDeviceRemoved(block);
    });
    connect(this, &FileModel::sigDeleteEnd, this, &FileModel::onDeleteEnd);
    connect(this, &FileModel::sigCopyEnd, this, &FileModel::onCopyEnd);
    connect(this, &FileModel::sigCopyProgress, this, &FileModel::onCopyProgress);
}

FileModel::~FileModel()
{
    // The pool tasks work on snapshots but report through this object.
    for (QFuture<void> &task : mTasks)
        task.waitForFinished();
    // Mounted disks stay mounted and keep their folders.
    delete mUDisks2;
}

// ------------------------------------------------------------------ disks

void FileModel::init()
{
    mBlockFsMap = mUDisks2->getUsbMessage();
    // QMap walks its keys in ascending order: blocks in name order.
    for (auto it = mBlockFsMap.cbegin(); it != mBlockFsMap.cend(); ++it) {
        const QString &block = it.key();
        UDisks2Filesystem *fs = it.value();
        QString name;
        if (fs->mountPoints().isEmpty()) {
            name = diskNameFor(block);
            if (!mountBlock(block, fs, name))
                continue;
            if (name == kSdDisk)
                getSDMessage(deviceOf(block));
        } else {
            name = adoptedName(fs->mountPoints().constFirst());
            if (name.isEmpty())
                continue;
            if (name == kSdDisk) {
                UDisks2Block *record = mUDisks2->blockDevice(block);
                getSDMessage(record ? record->dev : deviceOf(block));
            }
        }
        mDiskBlockMap.insert(name, block);
        mDiskNameList.append(name);
    }
    // Blocks skipped above are not the model's: only listed disks keep
    // their filesystem record.
    for (auto it = mBlockFsMap.begin(); it != mBlockFsMap.end();) {
        if (mDiskBlockMap.key(it.key()).isEmpty())
            it = mBlockFsMap.erase(it);
        else
            ++it;
    }
    sortDiskNameList();
    if (!mDiskNameList.isEmpty()) {
        mCurrentDiskName = mDiskNameList.constFirst();
        mCurrentPath = getDiskPath(mCurrentDiskName);
    }
}

QString FileModel::diskNameFor(const QString &block) const
{
    if (isSdBlock(block)) {
        if (!mDiskBlockMap.contains(kSdDisk))
            return kSdDisk;
        for (int n = 1;; ++n) {
            const QString name = kSdDisk + QString::number(n);
            if (!mDiskBlockMap.contains(name))
                return name;
        }
    }
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("USB%1").arg(n);
        if (!mDiskBlockMap.contains(name))
            return name;
    }
}

QString FileModel::adoptedName(const QString &mountPoint) const
{
    // Only a folder the naming rule could have made is ours; a disk the
    // system mounted anywhere else is left alone.
    static const QRegularExpression diskName(QStringLiteral("^(USB[1-9][0-9]*|SD|SD[1-9][0-9]*)$"));
    const QString top = mountTop() + QLatin1Char('/');
    if (!mountPoint.startsWith(top))
        return QString();
    const QString name = mountPoint.mid(top.size());
    if (!diskName.match(name).hasMatch() || mDiskBlockMap.contains(name)
        || mDiskNameList.contains(name))
        return QString();
    return name;
}

bool FileModel::mountBlock(const QString &block, UDisks2Filesystem *fs, const QString &name)
{
    const QString folder = mountFolderOf(name);
    createDirIfNotExist(folder);
    ControlProtocol::getInstance()->execLinux(ORDER_CHMOD, folder);
    UDisks2Block *record = mUDisks2->blockDevice(block);
    fs->mount(record ? record->dev : deviceOf(block), folder);
    if (!fs->mountPoints().isEmpty())
        return true;
    qWarning() << "mount failed:" << block << "on" << folder;
    removeMountFolder(folder);
    return false;
}

void FileModel::removeMountFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Files that reached the folder while no disk was mounted lie on the
    // internal storage: the folder goes only when it is empty. The mount
    // table check refuses a folder something is still mounted on.
    if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        qWarning() << "mount folder kept, it holds files:" << folder;
        return;
    }
    deleteDirIfExist(folder);
}

bool FileModel::dropDisk(const QString &name)
{
    const QString block = mDiskBlockMap.value(name);
    // The kept record outlives a block that has gone away.
    if (UDisks2Filesystem *fs = mBlockFsMap.value(block))
        fs->unmount(deviceOf(block));
    mBlockFsMap.remove(block);
    removeMountFolder(mountFolderOf(name));
    mDiskNameList.removeAll(name);
    mDiskBlockMap.remove(name);
    if (name != kSdDisk)
        return false;
    emit sigSDMsg(false, QString(), 0, QString());
    return true;
}

void FileModel::onBlockDeviceAdded(const QString &block)
{
    UDisks2Block *record = mUDisks2->blockDevice(block);
    if (!record || !record->fileSystem())
        return;
    // The same media as at start-up: never the internal storage.
    if (!mUDisks2->getUsbMessage().contains(block))
        return;
    UDisks2Filesystem *fs = record->fileSystem();
    QString name;
    if (fs->mountPoints().isEmpty()) {
        name = diskNameFor(block);
        if (!mountBlock(block, fs, name))
            return;
        if (name == kSdDisk) {
            getSDMessage(record->dev);
            qInfo() << "insert SD";
            showPrompt(PROMPT_SD_INSERTED);
        } else {
            qInfo() << "insert USB";
            showPrompt(PROMPT_USB_INSERTED);
        }
    } else {
        name = adoptedName(fs->mountPoints().constFirst());
        if (name.isEmpty())
            return;
    }
    mBlockFsMap.insert(block, fs);
    mDiskBlockMap.insert(name, block);
    mDiskNameList.append(name);
    sortDiskNameList();
    emit sigAllDiskName(mDiskNameList);
}

void FileModel::onBlockDeviceRemoved(const QString &block)
{
    for (auto it = mDiskBlockMap.cbegin(); it != mDiskBlockMap.cend(); ++it) {
        if (it.value() != block)
            continue;
        if (dropDisk(it.key())) {
            qInfo() << "remove SD";
            showPrompt(PROMPT_SD_REMOVED);
        } else {
            qInfo() << "remove USB";
            showPrompt(PROMPT_USB_REMOVED);
        }
        break;
    }
    emit sigAllDiskName(mDiskNameList);
}

void FileModel::showPrompt(int code)
{
    // A notice: the handler goes on at once. Before start-up has finished
    // nothing is shown.
    if (MessageWin::getInstance()->getIsShow())
        PromptWin::instance(PrompText(code), true, false)->show();
}

QString FileModel::getDiskPath(QString disk)
{
    if (disk == mLocalDiskName)
        return platform::path(mLocalDiskPath);
    if (disk.left(3) != QLatin1String("USB") && disk.left(2) != kSdDisk)
        return QString();
    if (!mDiskBlockMap.contains(disk))
        return QString();
    UDisks2Filesystem *fs = mBlockFsMap.value(mDiskBlockMap.value(disk));
    if (!fs || fs->mountPoints().isEmpty())
        return QString();
    return fs->mountPoints().constFirst();
}

void FileModel::getSDMessage(QString dev)
{
    const QString out = ControlProtocol::getInstance()->execLinux(ORDER_DISK_FREE, dev);
    if (out.isEmpty())
        return;
    const QStringList parts = out.split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() <= 6)
        return;
    QString used = parts.at(4);
    used.chop(1);
    bool ok = false;
    double percentage = used.toDouble(&ok);
    if (!ok)
        percentage = 0;
    emit sigSDMsg(true, parts.at(3), percentage, dev);
}

void FileModel::sortDiskNameList()
{
    std::sort(mDiskNameList.begin(), mDiskNameList.end());
    if (mDiskNameList.removeOne(kFtpDisk))
        mDiskNameList.append(kFtpDisk);
}

// ---------------------------------------------------------------- listing

void FileModel::getMessage(QDir dir, QString filter)
{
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
    const QStringList parts = mCurrentPath.split(folder);
    if (parts.size() >= 2)
        emit sigCurrentShowPath(parts.at(1) + QLatin1Char('/'));
}

void FileModel::setCurrentDiskName(QString name)
{
    mCurrentDiskName = name;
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
    getMessage(QDir(mCurrentPath), filter == QLatin1String("ALL") ? QString() : filter);
}

// ------------------------------------------------------------- navigation

bool FileModel::isFtpDisk() const
{
    return mCurrentDiskName == kFtpDisk;
}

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
        if (mFtpBusy)
            return;
        mFtpBusy = true;
    } else if (mCurrentPath.isEmpty()) {
        return;
    }
    mBackStack.push(mCurrentPath);
    mCurrentPath += QLatin1Char('/') + fileName;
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
    if (isFtpDisk())
        getFtpMessage();
    mFtpBusy = false;
}

void FileModel::onCdError()
{
    mCurrentPath = mBackStack.isEmpty() ? QString() : mBackStack.pop();
    PromptWin::instance(PROMPT_TRANSFER_ERROR, true, false)->exec();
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

// ------------------------------------------------------------- operations

namespace {

constexpr qint64 kCopyChunk = 1048576;

// Whether two paths name the same file system object (not following a
// last symbolic link): a clash with the source itself, or a rename that
// only changes case on a disk that ignores it.
bool sameEntry(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0
        || ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes an entry with everything below it. A symbolic link goes as a
// link (its target is never touched), and a folder with a file system
// mounted on or below it stays.
void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        ModelBase::deleteDirIfExist(path);
}

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the device appears in the mount table.
bool isDeviceMounted(const QString &device)
{
    QFile mounts(platform::path(QStringLiteral("/proc/self/mounts")));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(device);
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        if (line.split(' ').value(0) == wanted)
            return true;
    }
    return false;
}

bool ask(PrompText code, bool cancel)
{
    return PromptWin::instance(code, true, cancel)->exec() == 1;
}

void syncDisks()
{
    platform::runCommand(QStringLiteral("sync"), {});
}

} // namespace

bool FileModel::refusedWhileMeasuring(int code)
{
    if (mCanOperate)
        return false;
    ask(PrompText(code), false);
    return true;
}

bool FileModel::onLocalFolder() const
{
    return hasDisk() && !isFtpDisk() && !mCurrentPath.isEmpty();
}

void FileModel::onNewFile()
{
    if (refusedWhileMeasuring() || !onLocalFolder())
        return;
    const QString name = getFileName(mCurrentPath, QString::fromUtf8("新建文件夹"));
    QDir dir(mCurrentPath);
    if (!dir.mkdir(name)) {
        qWarning() << "new folder failed:" << dir.filePath(name);
        return;
    }
    // On top, not sorted in: the user names it next.
    FileTableModel *table = FileTableModel::getInstance();
    table->headInsertData(makeRow(QFileIconProvider().icon(QFileIconProvider::Folder), name,
        QString(), tr("Folder"),
        QFileInfo(dir.filePath(name)).lastModified().toString(QLatin1String(kDateFormat))));
    table->redraw();
    emit sigNewFolderMessage();
}

QString FileModel::getFileName(QString dir, QString name)
{
    const auto beforeParen = [](const QString &text) {
        const int paren = text.indexOf(QLatin1Char('('));
        return paren < 0 ? text : text.left(paren);
    };
    if (name.indexOf(QLatin1Char('(')) > 0)
        name = beforeParen(name);
    for (int count = 2; entryExists(dir + QLatin1Char('/') + name); ++count)
        name = beforeParen(name) + QStringLiteral("(%1)").arg(count);
    return name;
}

void FileModel::onRenameFile(QString oldName, QString newName, QString suffix)
{
    qInfo() << "rename" << oldName << newName << suffix;
    if (isFtpDisk())
        return;
    if (!onLocalFolder() || newName == oldName) {
        relist();
        return;
    }
    if (!acceptName("rename", oldName, suffix) || !acceptName("rename", newName, suffix)) {
        relist();
        return;
    }
    const QString from = entryPath(oldName, suffix);
    const QString to = entryPath(newName, suffix);
    if (entryExists(to) && !sameEntry(from, to)) {
        if (!ask(PROMPT_ASK_OVERWRITE, true)) {
            relist();
            return;
        }
        removeEntry(to);
    }
    if (!QFile::rename(from, to))
        qWarning() << "rename failed:" << from << to;
    relist();
}

void FileModel::takeOnClipboard(const QString &fileName, const QString &suffix, int mode)
{
    if (refusedWhileMeasuring() || !onLocalFolder())
        return;
    qInfo() << (mode == 1 ? "copy" : "cut") << fileName << suffix;
    if (!acceptName(mode == 1 ? "copy" : "cut", fileName, suffix)) {
        relist();
        return;
    }
    mCopyDir = mCurrentPath;
    mCopyName = fileName;
    mCopySuffix = suffix;
    mCopyMode = mode;
}

void FileModel::onCopyFile(QString fileName, QString suffix)
{
    takeOnClipboard(fileName, suffix, 1);
}

void FileModel::onCuttingFile(QString fileName, QString suffix)
{
    takeOnClipboard(fileName, suffix, 2);
}

void FileModel::onPasteFile()
{
    if (refusedWhileMeasuring() || !onLocalFolder() || mCopyMode == 0)
        return;
    const bool folder = isFolderType(mCopySuffix);
    const QString entry = fullName(mCopyName, mCopySuffix);
    const QString source = mCopyDir + QLatin1Char('/') + entry;
    if (!entryExists(source))
        return;
    MessageWin::getInstance(MSG_COPYING)->showWin();
    const auto closeBusy = [] { MessageWin::getInstance(MSG_COPYING)->closeWin(); };

    // Checked before anything is asked or removed: the clash's answer could
    // otherwise remove the very folder that is refused afterwards.
    if (folder) {
        const QString inner = QFileInfo(mCurrentPath).canonicalFilePath();
        const QString outer = QFileInfo(source).canonicalFilePath();
        if (!outer.isEmpty() && (inner == outer || inner.startsWith(outer + QLatin1Char('/')))) {
            qWarning() << "目标文件夹是源文件夹的子文件" << source << mCurrentPath;
            onCopyEnd();
            return;
        }
    }

    QString targetName = mCopyName;
    if (!sameEntry(mCurrentPath, mCopyDir)) {
        const QString existing = mCurrentPath + QLatin1Char('/') + entry;
        if (entryExists(existing)) {
            if (!ask(PROMPT_ASK_OVERWRITE, true) || sameEntry(existing, source)) {
                closeBusy();
                return;
            }
            removeEntry(existing);
            if (entryExists(existing)) {
                qWarning() << "paste stopped: the existing entry could not be removed" << existing;
                closeBusy();
                return;
            }
        }
    } else if (mCopyMode == 2) {
        // Moved where it already is.
        closeBusy();
        return;
    } else {
        const QString copyText = QString::fromUtf8(" - 副本");
        const auto taken = [&](const QString &name) {
            return entryExists(mCurrentPath + QLatin1Char('/') + fullName(name, mCopySuffix));
        };
        if (folder) {
            while (taken(targetName))
                targetName += copyText;
        } else {
            targetName = mCopyName + copyText;
            for (int count = 2; taken(targetName); ++count)
                targetName = mCopyName + copyText + QStringLiteral(" (%1)").arg(count);
        }
    }

    ControlProtocol::getInstance()->setIsCopyFile(true);
    CommPort::getIntance()->setIsCopyFile(true);
    mCopyFailed = false;
    const PasteJob job { mCopyDir, mCopyName, mCopySuffix, mCurrentPath, targetName, mCopyMode };
    mTasks.append(QtConcurrent::run(QThreadPool::globalInstance(), [this, job] { pasteTask(job); }));
}

void FileModel::pasteTask(const PasteJob &job)
{
    QString source = job.sourceDir + QLatin1Char('/') + job.name;
    QString target = job.targetDir + QLatin1Char('/') + job.targetName;
    qInfo() << "------------" << source << target << job.targetDir;
    bool ok = true;
    if (!isFolderType(job.suffix)) {
        if (!job.suffix.isEmpty()) {
            source += QLatin1Char('.') + job.suffix;
            target += QLatin1Char('.') + job.suffix;
        }
        ok = copyFile(source, target, 1, 1);
        if (ok && job.mode == 2 && !QFile::remove(source))
            qWarning() << "moved, but the source stays:" << source;
    } else {
        int index = 0;
        bool failed = false;
        // A move takes the hidden entries along, so the folder loses nothing.
        copyTree(source, target, fileNumOfDir(source), index, job.mode == 2, false, failed);
        ok = !failed;
        if (ok && job.mode == 2)
            removeEntry(source);
    }
    if (!ok)
        mCopyFailed = true;
    syncDisks();
    emit sigCopyEnd();
}

bool FileModel::copyFile(QString from, QString to, int total, int index)
{
    const QString fileNum = QStringLiteral("(%1/%2)").arg(index).arg(total);
    return copyBytes(from, to, [this, &fileNum](int percentage) {
        emit sigCopyProgress(fileNum, percentage);
    });
}

bool FileModel::copyBytes(
    const QString &from, const QString &to, const std::function<void(int)> &progress)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning() << "from file error" << from;
        return false;
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "new file error" << to;
        return false;
    }
    const qint64 size = source.size();
    QByteArray buffer(int(kCopyChunk), Qt::Uninitialized);
    qint64 copied = 0;
    bool ok = true;
    for (;;) {
        const qint64 got = source.read(buffer.data(), kCopyChunk);
        if (got < 0) {
            qWarning() << "read error" << from;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (target.write(buffer.constData(), got) != got) {
            qWarning() << "write error" << to;
            ok = false;
            break;
        }
        copied += got;
        if (progress)
            progress(int(size > 0 ? qMin<qint64>(100, copied * 100 / size) : 100));
    }
    if (ok && !target.flush()) {
        qWarning() << "write error" << to;
        ok = false;
    }
    target.close();
    // A partly written file is no copy.
    if (!ok)
        target.remove();
    return ok;
}

bool FileModel::copyDir(QString from, QString to, int total, int &index)
{
    bool failed = false;
    return copyTree(from, to, total, index, false, false, failed);
}

bool FileModel::copyTree(const QString &from, const QString &to, int total, int &index,
    bool withHidden, bool quiet, bool &failed)
{
    if (from == to || !QDir().mkpath(to)) {
        qWarning() << "folder copy failed:" << from << to;
        failed = true;
        return false;
    }
    QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;
    if (withHidden)
        filters |= QDir::Hidden;
    const QFileInfoList entries = QDir(from).entryInfoList(filters, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Hidden entries travel only with a move, and outside the progress.
        const bool silent = quiet || entry.fileName().startsWith(QLatin1Char('.'));
        if (entry.isDir()) {
            if (entry.isSymLink()) {
                // A link to a folder could lead back up: a loop without end.
                qWarning() << "folder link not copied:" << entry.absoluteFilePath();
                if (withHidden)
                    failed = true;
                continue;
            }
            copyTree(entry.absoluteFilePath(), target, total, index, withHidden, silent, failed);
            continue;
        }
        bool ok;
        if (silent) {
            ok = copyBytes(entry.absoluteFilePath(), target, nullptr);
        } else {
            ++index;
            ok = copyFile(entry.absoluteFilePath(), target, total, index);
        }
        if (!ok) {
            failed = true;
            return false;
        }
    }
    return true;
}

int FileModel::fileNumOfDir(QString path)
{
    int files = 0;
    const QFileInfoList entries
        = QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            ++files;
        else if (!entry.isSymLink())
            files += fileNumOfDir(entry.absoluteFilePath());
    }
    return files;
}

void FileModel::pruneTasks()
{
    for (int i = mTasks.size() - 1; i >= 0; --i) {
        if (mTasks.at(i).isFinished())
            mTasks.removeAt(i);
    }
}

void FileModel::onCopyEnd()
{
    pruneTasks();
    mCopyMode = 0;
    relist();
    MessageWin::getInstance(MSG_COPYING)->closeWin();
    ControlProtocol::getInstance()->setIsCopyFile(false);
    CommPort::getIntance()->setIsCopyFile(false);
    if (mCopyFailed.exchange(false))
        ask(PROMPT_TRANSFER_ERROR, false);
}

void FileModel::onCopyProgress(QString fileNum, int percentage)
{
    MessageWin::getInstance()->setPercentage(percentage, fileNum);
}

void FileModel::onDeleteFile(QString fileName, QString suffix)
{
    if (isFtpDisk())
        return;
    if (!acceptName("delete", fileName, suffix)) {
        relist();
        return;
    }
    if (!ask(PROMPT_ASK_DELETE, true) || refusedWhileMeasuring())
        return;
    qInfo() << "delete" << fileName << suffix;
    if (!onLocalFolder())
        return;
    const QString path = entryPath(fileName, suffix);
    MessageWin::getInstance(MSG_DELETING)->showWin();
    mTasks.append(QtConcurrent::run(QThreadPool::globalInstance(), [this, path] {
        removeEntry(path);
        emit sigDeleteEnd();
    }));
}

void FileModel::onDeleteEnd()
{
    pruneTasks();
    relist();
    MessageWin::getInstance(MSG_DELETING)->closeWin();
}

void FileModel::onQuitUsb()
{
    if (refusedWhileMeasuring() || !hasDisk() || mCurrentDiskName == mLocalDiskName)
        return;
    if (mDiskBlockMap.contains(mCurrentDiskName))
        dropDisk(mCurrentDiskName);
    else if (isFtpDisk())
        mDiskNameList.removeAll(kFtpDisk);
    else
        return;
    emit sigAllDiskName(mDiskNameList);
}

void FileModel::onFormat()
{
    qInfo() << "format" << mCurrentDiskName;
    if (!mDiskBlockMap.contains(mCurrentDiskName)) {
        ask(PROMPT_INSERT_DISK, false);
        return;
    }
    if (refusedWhileMeasuring(PROMPT_NO_INIT_WHILE_STORING) || !ask(PROMPT_ASK_FORMAT, true))
        return;
    const QString name = mCurrentDiskName;
    MessageWin::getInstance(MSG_FORMATTING)->showWin();
    // The disk may have gone while the window was being painted.
    const QString block = mDiskBlockMap.value(name);
    UDisks2Filesystem *fs = mBlockFsMap.value(block);
    if (fs) {
        const QString device = deviceOf(block);
        fs->unmount(device);
        if (isDeviceMounted(device)) {
            qWarning() << "format stopped, still mounted:" << device;
        } else {
            ControlProtocol::getInstance()->execLinux(ORDER_FORMAT_VFAT, device);
            fs->mount(device, mountFolderOf(name));
        }
        setCurrentDiskName(name);
    }
    MessageWin::getInstance(MSG_FORMATTING)->closeWin();
}

void FileModel::chooseTransfer(const QString &fileName, const QString &suffix, bool put)
{
    if (refusedWhileMeasuring() || !hasDisk())
        return;
    if (!acceptName(put ? "upload" : "download", fileName, suffix)) {
        if (!isFtpDisk())
            relist();
        return;
    }
    if (!isFtpDisk() && mCurrentPath.isEmpty())
        return;
    mTransferSource = entryPath(fileName, suffix);
    mTransferIsFolder = isFolderType(suffix);
    mTransferIsPut = put;
    mTransferPending = true;
}

void FileModel::onPutBtn(QString fileName, QString suffix)
{
    chooseTransfer(fileName, suffix, true);
}

void FileModel::onGetBtn(QString fileName, QString suffix)
{
    chooseTransfer(fileName, suffix, false);
}

void FileModel::onEnter()
{
    if (!hasDisk() || !mTransferPending)
        return;
    mTransferPending = false;
    if (mTransferIsPut) {
        if (isFtpDisk())
            emit sigFtpPut(mTransferSource, mCurrentPath, mTransferIsFolder);
        else
            ask(PROMPT_NO_UPLOAD_HERE, false);
        return;
    }
    // A download needs a local folder to land in.
    if (isFtpDisk() || mCurrentPath.isEmpty())
        ask(PROMPT_NO_DOWNLOAD_HERE, false);
    else
        emit sigFtpGet(mTransferSource, mCurrentPath, mTransferIsFolder);
}
