#include "model/FileModel.h"

#include "model/FileModelShared.h"
#include "model/UDisks2.h"
#include "model/UDisks2Block.h"
#include "model/UDisks2Filesystem.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

// The disks of the file manager: the removable disks found at start-up and
// as they come and go, their names, mount folders and the SD card's usage.

using namespace filemodel;

namespace {

bool isSdBlock(const QString &block)
{
    return block.left(6) == QLatin1String("mmcblk");
}

} // namespace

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
    // A notice: the handler goes on at once.
    Prompts::current().noticeWhenReady(PrompText(code));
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
