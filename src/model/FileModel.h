#pragma once

#include "ModelBase.h"
#include "base/PortLinks.h"
#include "base/Prompts.h"

#include <QDir>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStack>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>

class UDisks2;
class UDisks2Filesystem;

// The file manager: the disks the user can browse (mounted USB and SD
// partitions, the FTP server while logged in), the current disk and folder
// with a back and a forward history, the rows of the file table, and the
// operations on files and folders.
//
// Everything here runs on the GUI thread. Removable disks are mounted at
// "/ftp/<disk name>" as they come and forgotten as they go; "LOCAL" (the
// internal storage) is never listed but known to getDiskPath.
class FileModel : public ModelBase
{
    Q_OBJECT
public:
    explicit FileModel(QObject *parent = nullptr);
    ~FileModel() override;

    // Mounts and lists the removable disks present at start-up; emits
    // nothing and shows no prompt.
    void init();
    // The folder of a disk name: "LOCAL" the internal storage, a listed
    // removable disk its mount point; "" for "FTP" and for any other name.
    QString getDiskPath(QString disk);
    // Reads the usage of the SD card `dev` ("/dev/…") and reports it.
    void getSDMessage(QString dev);
    // Disk names in display order, "FTP" always last.
    void sortDiskNameList();
    // Lists a local folder into the file table; a non-empty `filter` (a name
    // pattern such as "*.CSV") lists the matching files only.
    void getMessage(QDir dir, QString filter);
    // Lists the FTP client's last listing into the file table.
    void getFtpMessage();
    void setCurrentDiskName(QString name);
    // The file screen opened: back to the first disk at its root.
    void initUI();
    // "ALL" lists everything.
    void setFilterFile(QString filter);

    // A free name for a new folder in `dir`: `name`, else "name(2)", …
    QString getFileName(QString dir, QString name);
    // Copies one file through a 1 MiB buffer, reporting "(index/total)" and
    // the percentage after every chunk. A copy that fails leaves no target.
    bool copyFile(QString from, QString to, int total, int index);
    // Copies a folder tree (hidden entries skipped); `index` counts the
    // files copied so far.
    bool copyDir(QString from, QString to, int total, int &index);
    // Files below `path`, as copyDir walks them.
    int fileNumOfDir(QString path);

    // The state the file page shows.
    QStringList diskNameList() const { return mDiskNameList; }
    QString currentDiskName() const { return mCurrentDiskName; }
    QString currentPath() const { return mCurrentPath; }
    bool isFtpBusy() const { return mFtpBusy; }
    int copyMode() const { return mCopyMode; }

    // Whether `name` names an entry of a folder and nothing else: not
    // empty, no "/", "\\" or NUL, not "." or "..".
    static bool isPlainName(const QString &name);

public slots:
    // Navigation (root "doubledirectory", "leftbtn", "rightbtn").
    void onDoubleClick(QString fileName, QString suffix);
    void onUpPath();
    void onDownPath();

    // Operations (root "newfile", "renamefile", "delectfile", "copyfile",
    // "shearfile", "pastefile", "exituu", "uploadfile", "downloadfile",
    // "confirmbtn", "sigFormat").
    void onNewFile();
    void onRenameFile(QString oldName, QString newName, QString suffix);
    void onDeleteFile(QString fileName, QString suffix);
    void onCopyFile(QString fileName, QString suffix);
    void onCuttingFile(QString fileName, QString suffix);
    void onPasteFile();
    void onQuitUsb();
    void onPutBtn(QString fileName, QString suffix);
    void onGetBtn(QString fileName, QString suffix);
    void onEnter();
    void onFormat();

    // The FTP client's reports.
    void onFtpData(bool connected, QVariantList ftpData);
    void onCdError();
    void onDownLoadFinish();

    // A run started (true) or ended (false).
    void setMeasureState(bool state);
    // The PC port's copy flag is raised while files are copied.
    void setPortLinks(const PortLinks &links) { mLinks = links; }

signals:
    void sigCurrentShowPath(QString path);
    void sigAllDiskName(QStringList disk);
    void sigNewFolderMessage();
    void sigFtpPath(QString path);
    void sigFtpPut(QString fromFilename, QString toFileName, bool isLoadFolder);
    void sigFtpGet(QString fromFilename, QString toFileName, bool isLoadFolder);
    void sigSDMsg(bool state, QString total, double percentage, QString dev);
    void sigCopyEnd();
    void sigCopyProgress(QString fileNum, int percentage = 0);
    void sigDeleteEnd();

private slots:
    void onBlockDeviceAdded(const QString &block);
    void onBlockDeviceRemoved(const QString &block);
    void onCopyEnd();
    void onCopyProgress(QString fileNum, int percentage);
    void onDeleteEnd();

private:
    // What a paste task works on: a snapshot taken on the GUI thread.
    struct PasteJob
    {
        QString sourceDir;
        QString name;
        QString suffix;
        QString targetDir;
        QString targetName;
        int mode;
    };
    void pasteTask(const PasteJob &job);
    // Copies one file; `progress` (may be empty) gets the percentage after
    // every chunk. A failed copy removes its target.
    bool copyBytes(const QString &from, const QString &to, const std::function<void(int)> &progress);
    // copyDir with the choices a move needs: hidden entries along
    // (`withHidden`), outside the progress (`quiet`). `failed` is set by any
    // failure in the whole tree.
    bool copyTree(const QString &from, const QString &to, int total, int &index, bool withHidden,
        bool quiet, bool &failed);
    void pruneTasks();
    // Prompt `code` during a run (true: refused).
    bool refusedWhileMeasuring(int code = PROMPT_MEASURING_NO_OPERATION);
    // A local disk's folder is shown.
    bool onLocalFolder() const;
    void takeOnClipboard(const QString &fileName, const QString &suffix, int mode);
    void chooseTransfer(const QString &fileName, const QString &suffix, bool put);

    // Naming rule: the lowest free "USB<n>", or "SD" then "SD<n>" for a
    // block whose name begins with "mmcblk".
    QString diskNameFor(const QString &block) const;
    // The disk name of a mount point that is exactly "/ftp/<disk name>" with
    // a name no listed disk has; "" for any other mount point.
    QString adoptedName(const QString &mountPoint) const;
    // Mounts `block` on "/ftp/<name>"; true when it is mounted afterwards.
    // On failure the mount folder goes again.
    bool mountBlock(const QString &block, UDisks2Filesystem *fs, const QString &name);
    // Removes a removable disk's mount folder, but only when it is empty and
    // nothing is mounted on or below it.
    static void removeMountFolder(const QString &folder);
    // Forgets a removable disk after its lazy unmount: records, list,
    // mount folder; the SD state for "SD". True when it was "SD".
    bool dropDisk(const QString &name);
    void showPrompt(int code);
    bool isFtpDisk() const;
    bool hasDisk() const { return !mDiskNameList.isEmpty(); }
    // The current folder listed again without a filter.
    void relist();
    void emitShownPath();
    // The path of an entry of the current folder (file or folder).
    QString entryPath(const QString &name, const QString &suffix) const;
    static bool isFolderType(const QString &suffix);
    static QString fullName(const QString &name, const QString &suffix);
    // Plain-name check of a name from the file page, and of its full name;
    // false (logged) when refused.
    bool acceptName(const char *what, const QString &name, const QString &suffix) const;

    PortLinks mLinks;
    QString mCurrentDiskName;
    QList<QList<QVariant>> mFileRows;
    bool mCanOperate = true;
    QString mLocalDiskPath;
    QString mLocalDiskName = QStringLiteral("LOCAL");
    QString mCurrentPath;
    QStringList mDiskNameList;
    QString mCopyDir;
    QString mCopyName;
    QString mCopySuffix;
    qint32 mCopyMode = 0;
    QStack<QString> mBackStack;
    QStack<QString> mForwardStack;
    QList<QList<QVariant>> mFtpRows;
    QVariantList mFtpFileInfo;
    bool mFtpConnected = false;
    QString mTransferSource;
    bool mTransferIsPut = false;
    bool mTransferPending = false;
    bool mTransferIsFolder = false;
    bool mFtpBusy = false;
    UDisks2 *mUDisks2 = nullptr;
    QMap<QString, QString> mDiskBlockMap;
    QMap<QString, UDisks2Filesystem *> mBlockFsMap;

    // Set by a paste task when any file failed; read by its end handler.
    std::atomic<bool> mCopyFailed { false };
    QList<QFuture<void>> mTasks;
};
