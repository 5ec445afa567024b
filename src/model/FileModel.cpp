/*
 * Carries out what the user asks of the current folder: making, renaming, copying, moving and
 * deleting entries, formatting a disk and choosing an FTP transfer. The slots check state and
 * names and ask their prompts; pastes and deletes then go to the global thread pool and report
 * back by signal, so that onCopyEnd or onDeleteEnd can relist and close the busy window.
 * onCopyFile and onCuttingFile fill the clipboard members that onPasteFile reads and onCopyEnd
 * empties. In the same way onPutBtn and onGetBtn note a transfer, which onEnter later starts with
 * the folder then open as its destination.
 */
#include "model/FileModel.h"

#include "model/FileModelShared.h"
#include "model/FileTableModel.h"
#include "model/UDisks2.h"
#include "model/UDisks2Filesystem.h"
#include "platform/Paths.h"
#include "platform/CommandRunner.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/stat.h>

// The file manager's model and its operations on files and folders; the
// disks are in FileModelDisks.cpp, the listings and navigation in
// FileModelBrowse.cpp.

using namespace filemodel;

// UDisks2 is created without a QObject parent, so the destructor has to delete it.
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
        // The map goes from disk name to block, so key() looks up the name; an empty one means the
        // block is not listed and there is nothing to take away.
        if (!mDiskBlockMap.key(block).isEmpty())
            onBlockDeviceRemoved(block);
    });
    // These three signals are emitted by pool tasks. The default connection type queues them to
    // this object's thread, which is what lets the handlers touch the prompts and the listing.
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

// ------------------------------------------------------------- operations

namespace {

// Read and write size of copyBytes, 1 MiB; it also sets how often progress is reported, once per
// chunk.
constexpr qint64 kCopyChunk = 1048576;

// Whether two paths name the same file system object (not following a
// last symbolic link): a clash with the source itself, or a rename that
// only changes case on a disk that ignores it.
bool sameEntry(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    // lstat looks at a link itself, not its target. If either path cannot be examined the two
    // count as different.
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0
        || ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // An inode number is unique only within its file system, so the device has to match as well.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes an entry with everything below it. A symbolic link goes as a
// link (its target is never touched), and a folder with a file system
// mounted on or below it stays.
void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // The link test comes first because isDir() follows links: a link to a folder would otherwise
    // be taken for the folder.
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        ModelBase::deleteDirIfExist(path);
}

bool entryExists(const QString &path)
{
    // exists() follows links and is false for one whose target is gone. Such a link still occupies
    // its name, hence the second test.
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
        // The first field of a mount line is the device. It is compared whole, so /dev/sda does
        // not match a line for /dev/sda1.
        if (line.split(' ').value(0) == wanted)
            return true;
    }
    return false;
}

// Only the answer 1 counts as a yes; with any other result the callers leave things as they are.
bool ask(PrompText code, bool cancel)
{
    return Prompts::current().ask(code, cancel) == 1;
}

// Has the system write cached file data out to the disks; pasteTask calls it on its pool thread
// before it reports the end.
void syncDisks()
{
    platform::runCommand(QStringLiteral("sync"), {});
}

} // namespace

// Returns true when the operation must not go on, after showing the prompt given by `code`;
// callers just return. It has a side effect, so its place in a condition decides whether the
// prompt appears.
bool FileModel::refusedWhileMeasuring(int code)
{
    if (mCanOperate)
        return false;
    ask(PrompText(code), false);
    return true;
}

// True when mCurrentPath can be used as a folder on a local or mounted disk. An empty path means
// that no folder is open, even though a disk may be selected.
bool FileModel::onLocalFolder() const
{
    return hasDisk() && !isFtpDisk() && !mCurrentPath.isEmpty();
}

void FileModel::onNewFile()
{
    if (refusedWhileMeasuring() || !onLocalFolder())
        return;
    // Named in the interface's language, as the rest of the page is.
    const QString name = getFileName(mCurrentPath, tr("New Folder"));
    // The folder is made on disk before its row is inserted, so a failed mkdir leaves the table
    // untouched and the row can show the real modification time.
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

// Finds a free name in `dir` by counting from 2: with "New Folder" and "New Folder(2)" taken, the
// result is "New Folder(3)". The text from the first parenthesis on is cut before each number is
// added, so numbers replace each other instead of piling up as "(2)(3)".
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

// Apart from the FTP disk, which is left alone, each way out ends in relist(), so the view follows
// what is on disk whether or not the rename took place.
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
    // On a disk that ignores case, renaming "a.txt" to "A.txt" finds the target already there, but
    // it is the source itself. Without sameEntry the user would be asked to overwrite it and
    // removeEntry would delete the file being renamed.
    if (entryExists(to) && !sameEntry(from, to)) {
        if (!ask(PROMPT_ASK_OVERWRITE, true)) {
            relist();
            return;
        }
        // QFile::rename does not replace an existing file, so the old entry has to go first.
        removeEntry(to);
    }
    if (!QFile::rename(from, to))
        qWarning() << "rename failed:" << from << to;
    relist();
}

// Notes the entry without touching the disk; mode 1 is a copy, 2 a cut, and 0 elsewhere means an
// empty clipboard. The folder is stored too, because the user may move elsewhere before pasting. A
// later call replaces the earlier choice.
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

// Settles everything that needs the user or the current folder here, then hands the copying to
// pasteTask. The early exits that only close the busy window keep the clipboard, so the paste can
// be tried again.
void FileModel::onPasteFile()
{
    if (refusedWhileMeasuring() || !onLocalFolder() || mCopyMode == 0)
        return;
    const bool folder = isFolderType(mCopySuffix);
    const QString entry = fullName(mCopyName, mCopySuffix);
    const QString source = mCopyDir + QLatin1Char('/') + entry;
    if (!entryExists(source))
        return;
    Prompts::current().showBusy(MSG_COPYING);
    const auto closeBusy = [] { Prompts::current().closeBusy(MSG_COPYING); };

    // Checked before anything is asked or removed: the clash's answer could
    // otherwise remove the very folder that is refused afterwards.
    if (folder) {
        // Canonical paths see through links that lead back into the source. The added slash keeps
        // siblings apart: /LOCAL/ab starts with /LOCAL/a, but not with /LOCAL/a/.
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
            // Even after a yes, an entry that is the source under another path, such as a hard
            // link, is left in place and the paste ends.
            if (!ask(PROMPT_ASK_OVERWRITE, true) || sameEntry(existing, source)) {
                closeBusy();
                return;
            }
            removeEntry(existing);
            // removeEntry returns nothing, so success is checked on disk. Going on would merge a
            // folder into what remained of the old one.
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
        // Pasting into the source's own folder needs a new name. A folder repeats the ending until
        // the name is free; a file gets the ending once, then " (2)", " (3)" and so on, placed
        // before its suffix.
        if (folder) {
            while (taken(targetName))
                targetName += copyText;
        } else {
            targetName = mCopyName + copyText;
            for (int count = 2; taken(targetName); ++count)
                targetName = mCopyName + copyText + QStringLiteral(" (%1)").arg(count);
        }
    }

    // Set before the task starts and cleared in onCopyEnd, so a path that starts a task must end
    // in sigCopyEnd.
    ControlProtocol::getInstance()->setIsCopyFile(true);
    if (mLinks.setCopyFile)
        mLinks.setCopyFile(true);
    mCopyFailed = false;
    // The task gets its own copy of these values, so browsing or a new clipboard choice during the
    // copy cannot redirect it.
    const PasteJob job { mCopyDir, mCopyName, mCopySuffix, mCurrentPath, targetName, mCopyMode };
    mTasks.append(QtConcurrent::run(QThreadPool::globalInstance(), [this, job] { pasteTask(job); }));
}

// Runs on a pool thread and works from `job` alone; its outcome goes back through mCopyFailed and
// sigCopyEnd. A move is a copy followed by removal of the source, and the source goes only if the
// copy reported no failure.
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
    // Has to be set before sigCopyEnd is emitted, because onCopyEnd reads it to decide on the
    // error prompt.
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

// Copies chunk by chunk and returns false on any open, read or write error. `progress` may be
// empty, as it is for hidden entries; an empty file never calls it.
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
        // A 3 MiB file reports 33, 66 and 100. The cap at 100 matters when the source grows during
        // the copy, and the size test avoids a division by zero.
        if (progress)
            progress(int(size > 0 ? qMin<qint64>(100, copied * 100 / size) : 100));
    }
    // QFile buffers its writes, so a full disk may show up only here, after write() has accepted
    // the data.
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

// Copies a folder level by level. `index` runs on through the whole tree to number the files
// against `total`, and `failed` is set but never cleared, so a failure deep down still reaches the
// caller.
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
        // `quiet` is handed down, so everything below a hidden folder stays out of the count too.
        // This matches fileNumOfDir, which does not list hidden entries.
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Hidden entries travel only with a move, and outside the progress.
        const bool silent = quiet || entry.fileName().startsWith(QLatin1Char('.'));
        if (entry.isDir()) {
            if (entry.isSymLink()) {
                // A link to a folder could lead back up: a loop without end.
                qWarning() << "folder link not copied:" << entry.absoluteFilePath();
                // In a move this counts as a failure, which makes pasteTask keep the source along
                // with the link that was not copied.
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

// Gives the total for the progress text. It must skip what copyTree leaves uncounted, namely
// hidden entries and links to folders, or the last file would not read "(n/n)".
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
    // Runs backwards so that a removal does not shift the entries still to be looked at. A task
    // that has just emitted its end signal may not count as finished yet; it then stays until a
    // later call.
    for (int i = mTasks.size() - 1; i >= 0; --i) {
        if (mTasks.at(i).isFinished())
            mTasks.removeAt(i);
    }
}

// Ends a paste, and is also called directly when onPasteFile refuses a folder inside itself. The
// clipboard is emptied after a copy as well as a move.
void FileModel::onCopyEnd()
{
    pruneTasks();
    mCopyMode = 0;
    relist();
    Prompts::current().closeBusy(MSG_COPYING);
    ControlProtocol::getInstance()->setIsCopyFile(false);
    if (mLinks.setCopyFile)
        mLinks.setCopyFile(false);
    // exchange reads and clears the flag in one step, so a failure is shown once. The prompt comes
    // last, when the busy window is closed.
    if (mCopyFailed.exchange(false))
        ask(PROMPT_TRANSFER_ERROR, false);
}

void FileModel::onCopyProgress(QString fileNum, int percentage)
{
    Prompts::current().setBusyPercentage(percentage, fileNum);
}

void FileModel::onDeleteFile(QString fileName, QString suffix)
{
    if (isFtpDisk())
        return;
    if (!acceptName("delete", fileName, suffix)) {
        relist();
        return;
    }
    // The second check follows the question, so it judges the state at the time of the answer, not
    // when the prompt opened.
    if (!ask(PROMPT_ASK_DELETE, true) || refusedWhileMeasuring())
        return;
    qInfo() << "delete" << fileName << suffix;
    if (!onLocalFolder())
        return;
    // The path is worked out before the task starts, so the task does not depend on the folder
    // open while it runs.
    const QString path = entryPath(fileName, suffix);
    Prompts::current().showBusy(MSG_DELETING);
    mTasks.append(QtConcurrent::run(QThreadPool::globalInstance(), [this, path] {
        removeEntry(path);
        emit sigDeleteEnd();
    }));
}

void FileModel::onDeleteEnd()
{
    pruneTasks();
    relist();
    Prompts::current().closeBusy(MSG_DELETING);
}

// Takes the current disk off the list: a mounted one through dropDisk, the FTP disk by its name
// alone. The local disk cannot be removed.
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
    Prompts::current().showBusy(MSG_FORMATTING);
    // The disk may have gone while the window was being painted.
    const QString block = mDiskBlockMap.value(name);
    UDisks2Filesystem *fs = mBlockFsMap.value(block);
    if (fs) {
        const QString device = deviceOf(block);
        fs->unmount(device);
        // Unmounting can fail, for instance while a file is in use, so the mount table decides
        // whether formatting goes ahead.
        if (isDeviceMounted(device)) {
            qWarning() << "format stopped, still mounted:" << device;
        } else {
            ControlProtocol::getInstance()->execLinux(ORDER_FORMAT_VFAT, device);
            // Mounted again on the folder belonging to the same disk name, so its paths stay as
            // they were.
            fs->mount(device, mountFolderOf(name));
        }
        setCurrentDiskName(name);
    }
    Prompts::current().closeBusy(MSG_FORMATTING);
}

// Only notes the source of a transfer; onEnter starts it once the user has opened the destination.
// A new choice replaces one still pending. An empty path is accepted on the FTP disk but not on a
// local one.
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
    // Cleared before the destination is checked, so a wrong destination uses up the choice and the
    // entry has to be chosen again.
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
