#include "model/FileModel.h"

#include "model/FileTableModel.h"
#include "model/UDisks2.h"
#include "model/UDisks2Block.h"
#include "model/UDisks2Filesystem.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStyle>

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

void FileModel::onNewFile()
{
}

void FileModel::onRenameFile(QString, QString, QString)
{
}

void FileModel::onDeleteFile(QString, QString)
{
}

void FileModel::onCopyFile(QString, QString)
{
}

void FileModel::onCuttingFile(QString, QString)
{
}

void FileModel::onPasteFile()
{
}

void FileModel::onQuitUsb()
{
}

void FileModel::onPutBtn(QString, QString)
{
}

void FileModel::onGetBtn(QString, QString)
{
}

void FileModel::onEnter()
{
}

void FileModel::onFormat()
{
}

QString FileModel::getFileName(QString, QString name)
{
    return name;
}

bool FileModel::copyFile(QString, QString, int, int)
{
    return false;
}

bool FileModel::copyDir(QString, QString, int, int &)
{
    return false;
}

int FileModel::fileNumOfDir(QString)
{
    return 0;
}

void FileModel::onCopyEnd()
{
}

void FileModel::onCopyProgress(QString, int)
{
}

void FileModel::onDeleteEnd()
{
}
