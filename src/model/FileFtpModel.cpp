/*
 * Drives one FTP connection and lets its asynchronous commands be written as a sequence. A method
 * queues a command on mFtp and then runs a nested event loop until a slot clears the command's
 * flag in mWaitFinished or the deadline passes. Slots and user actions go on running during such a
 * wait, so the connection can be dropped in it and mFtp is tested again afterwards. Listings
 * collect in mFileInfo, which feeds both the screens and the folder walks. Transfers share mFile,
 * mDirStack and mProgressText, so they are meant to run one at a time.
 */
#include "model/FileFtpModel.h"

#include "Globals.h"
#include "base/Prompts.h"
#include "ftp/FtpClient.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace {

// Remote paths go to the kit as their local 8-bit (UTF-8) bytes, one Latin-1
// character per byte; names come back the same way.
QString toRemote(const QString &path)
{
    // In UTF-8 "é" is the two bytes C3 A9, so it travels as two characters. Handing over the path
    // unconverted would leave its encoding to the kit.
    const QByteArray bytes = path.toLocal8Bit();
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString fromRemote(const QString &name)
{
    // Undoes toRemote: the characters C3 and A9 become one "é" again.
    const QByteArray bytes = name.toLatin1();
    return QString::fromLocal8Bit(bytes.constData(), bytes.size()); // a NUL stays visible
}

// A name from a server's listing becomes a local file or folder name and a
// step of the folder walks: it must name exactly one entry of its folder.
bool isSafeName(const QString &name)
{
    // ".." would lead out of the folder and "a/b" would name something deeper; the backslash is a
    // separator on Windows. Names such as "a..b" or ".profile" pass.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// Compares cleaned paths, so "/data/x/../../etc" is judged as "/etc". The slash added to the base
// keeps "/database" from counting as inside "/data"; a base of "/" has one already. The comparison
// is on the text alone, links on the disk are not followed.
bool insideFolder(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(folder);
    const QString target = QDir::cleanPath(path);
    return target == base
        || target.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

// The third column holds the translated word that onListInfoData put there, so both the English
// and the Chinese form are compared. Another translation of "Folder" has to be added here, or the
// walks would take its folders for files.
bool isFolderRow(const QStringList &row)
{
    static const QString chineseFolder = QString::fromUtf8("文件夹");
    return row.size() > 2 && (row.at(2) == QLatin1String("Folder") || row.at(2) == chineseFolder);
}

// Joins what onListInfoData split: "a.tar" and "gz" give "a.tar.gz", and an empty third column
// means a name without a dot. A row that is too short gives an empty name.
QString fullName(const QStringList &row)
{
    if (row.size() < 3)
        return QString();
    return row.at(2).isEmpty() ? row.at(0) : row.at(0) + QLatin1Char('.') + row.at(2);
}

// "/a/b" gives "/a", while "/a" and a name without a slash give an empty text. The folder
// transfers cut this many characters off each path to get the part below the target.
QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Without a slash the search gives -1, so the whole text is returned. A path ending in a slash
// gives an empty name, which isSafeName turns down.
QString lastPart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void showPrompt(PrompText code)
{
    Prompts::current().notice(code);
}

} // namespace

FileFtpModel::FileFtpModel(QObject *parent)
    : QObject(parent)
{
    // Sets the interval of 5 seconds only; the timer starts once a login has been answered.
    mKeepAliveTimer.setInterval(5000);
    // Connected once here: a connection per initConn would send one NOOP
    // per earlier connect on every tick.
    connect(&mKeepAliveTimer, &QTimer::timeout, this, &FileFtpModel::onKeepAlive);
}

FileFtpModel::~FileFtpModel()
{
    mKeepAliveTimer.stop();
    if (mFtp) {
        FtpClient *ftp = mFtp;
        mFtp = nullptr;
        ftp->disconnect(this);
        ftp->abort();
        delete ftp; // not inside one of its signals here
    }
    // After the client has gone, because a running transfer reads or writes through this file.
    closeFile();
    wakeWaits();
}

// ---------------------------------------------------------------- connection

void FileFtpModel::connectToFtp(const QString &host, const QString &user, const QString &password,
    bool passive, int timeoutSeconds)
{
    Prompts::current().showBusy(MSG_CONNECTING);
    // Keeps onStateChanged from tearing the connection down on a state change during connecting;
    // this method cleans up itself. It has to be reset on each way out.
    mIsConnecting = true;
    initConn();
    mFtp->connectToHost(host, mPort);

    mWaitFinished[FtpClient::ConnectToHost] = true;
    // In milliseconds on the shared clock: a timeout of 10 adds 10000.
    const qint64 deadline = gElapsedTimer.elapsed() + qint64(timeoutSeconds) * 1000;
    // A refused connection is reported by its signals at once, but the user
    // still sees the busy window until the deadline and then prompt 3.
    waitUntil([this] { return !mWaitFinished[FtpClient::ConnectToHost]; }, deadline);
    // The flag is cleared by a successful connect or by initArgs. Still set, it means that the
    // deadline passed without either.
    if (mWaitFinished[FtpClient::ConnectToHost]) {
        showPrompt(PROMPT_FTP_CONNECT_FAIL);
        initArgs();
        mIsConnecting = false;
        Prompts::current().closeBusy(MSG_CONNECTING);
        return;
    }
    // initArgs clears the flag too, so a cleared flag alone does not prove that there is a
    // connection.
    if (!mFtp) {
        // Dropped while connecting (a settings reset): nothing to log in to.
        mIsConnecting = false;
        Prompts::current().closeBusy(MSG_CONNECTING);
        return;
    }

    mFtp->setTransferMode(passive ? FtpClient::Passive : FtpClient::Active);
    // The outcome needs no test here: onFtpCommandFinished shows the prompt, sends the login
    // signals and drops the client if the login failed.
    mFtp->login(user, password);
    waitCommandFinished(FtpClient::Login);
    mIsConnecting = false;
    Prompts::current().closeBusy(MSG_CONNECTING);
}

void FileFtpModel::disConnectToFtp(bool prompt)
{
    if (mFtp) {
        if (prompt)
            showPrompt(PROMPT_FTP_DISCONNECT_OK);
        // The client is forgotten before the signals go out, so slots that call back find the
        // model disconnected.
        initArgs();
        emit sigUpdateFtpState(false, QList<QVariant>());
        emit sigLoginState(false);
    } else if (prompt) {
        showPrompt(PROMPT_FTP_UNCONNECTED);
    }
    // Reached whether or not there was a connection, so the timer is not left running.
    mKeepAliveTimer.stop();
}

// Drops the former connection first, so there is one client at a time and its signals are
// connected once.
void FileFtpModel::initConn()
{
    initArgs();
    mFtp = new FtpClient;
    connect(mFtp, &FtpClient::commandFinished, this, &FileFtpModel::onFtpCommandFinished);
    connect(mFtp, &FtpClient::listInfo, this, &FileFtpModel::onListInfoData);
    connect(mFtp, &FtpClient::stateChanged, this, &FileFtpModel::onStateChanged);
    connect(mFtp, &FtpClient::dataTransferProgress, this, &FileFtpModel::onDataTransferProgress);
}

void FileFtpModel::initArgs()
{
    if (mFtp) {
        // Forgotten first, so whatever the old connection still reports
        // (including the failure abort() gives its running command) is
        // ignored. It may be inside one of its own signals: deferred delete.
        FtpClient *ftp = mFtp;
        mFtp = nullptr;
        ftp->disconnect(this);
        ftp->abort();
        ftp->deleteLater();
    }
    mFileInfo.clear();
    // Cleared flags make the conditions of the waits true, but a sleeping loop would not notice
    // before its timer fires; wakeWaits has it look at once.
    for (bool &waiting : mWaitFinished)
        waiting = false;
    wakeWaits();
}

void FileFtpModel::onStateChanged(int state)
{
    // A signal from a client that has since been replaced must not disconnect the new one.
    if (!mFtp || sender() != mFtp)
        return;
    qInfo() << "ftp state changed" << state;
    // While connecting, the connect loop and its deadline decide.
    if (state == FtpClient::Unconnected && !mIsConnecting)
        disConnectToFtp(false);
}

void FileFtpModel::onKeepAlive()
{
    // Nothing is sent before the login or while the connection closes, so a timer that is still
    // running does no harm there.
    if (mFtp && mFtp->state() == FtpClient::LoggedIn)
        mFtp->rawCommand(QStringLiteral("NOOP"));
}

// ------------------------------------------------------------------- waiting

bool FileFtpModel::waitUntil(const std::function<bool()> &done, qint64 deadline)
{
    // Waits in a local event loop while signals and screens stay alive. The condition is tested
    // before the first sleep and after each wake-up, so a result that is already there returns at
    // once and a wake-up meant for another wait just leads to more sleep. True means the condition
    // was met, false that time ran out.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Waits can nest when a slot starts another one, hence a list and not a single pointer.
    mWaits.append(&loop);
    bool reached = false;
    for (;;) {
        if (done()) {
            reached = true;
            break;
        }
        // Worked out anew in each round: woken after 300 ms of a 1000 ms wait, the timer is set to
        // the remaining 700. Starting it with the full time again would let frequent wake-ups put
        // off the deadline.
        const qint64 left = deadline - gElapsedTimer.elapsed();
        if (left <= 0)
            break;
        // The timer takes an int, so a longer rest is cut to the largest one and the loop goes
        // round again.
        timer.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
        loop.exec();
    }
    // The loop lives on this stack frame, so leaving it in the list would have wakeWaits call a
    // destroyed object.
    mWaits.removeOne(&loop);
    return reached;
}

void FileFtpModel::wakeWaits()
{
    // Every waiting loop looks at its condition again.
    for (QEventLoop *loop : qAsConst(mWaits))
        loop->quit();
}

// Returns true for failure: the command reported an error, the connection went away or the time
// ran out. Call it right after queuing the command. The time limit is for the whole command, so a
// long transfer has to fit in it too.
bool FileFtpModel::waitCommandFinished(int command)
{
    mWaitFinished[command] = true;
    const qint64 deadline = gElapsedTimer.elapsed() + mCommandTimeout;
    if (waitUntil([this, command] { return !mWaitFinished[command] || !mFtp; }, deadline))
        return mFtp ? mCmdError[command] : true;

    if (mFtp && (command == FtpClient::Get || command == FtpClient::Put)) {
        // The kit may still be moving data into or out of the transfer file:
        // stop it, data connection closed, before the caller closes the file.
        mFtp->abort();
    }
    showPrompt(PROMPT_FTP_ERROR);
    return true;
}

void FileFtpModel::onFtpCommandFinished(int index, bool error)
{
    if (!mFtp || sender() != mFtp)
        return;
    // Results are told apart by the kind of command, which is also the index into the flag and
    // error arrays; the id is just logged.
    const int kind = mFtp->currentCommand();
    qInfo() << "ftp command finished: kind" << kind << "id" << index << "error" << error;
    switch (kind) {
    case FtpClient::ConnectToHost:
        if (!error) {
            // Success alone clears the flag. After a refusal connectToFtp goes on waiting until
            // its deadline.
            mWaitFinished[kind] = false;
        } else {
            emit sigUpdateFtpState(false, QList<QVariant>());
            emit sigLoginState(false);
        }
        break;
    case FtpClient::Login:
        mCmdError[kind] = error;
        if (!error) {
            showPrompt(PROMPT_FTP_LOGIN_OK);
            emit sigLoginState(true);
            emit sigUpdateFtpState(true, QList<QVariant>());
        } else {
            showPrompt(PROMPT_FTP_LOGIN_FAIL);
            emit sigUpdateFtpState(false, QList<QVariant>());
            emit sigLoginState(false);
            // Drops the client after a failed login, so the next attempt starts with a new
            // connection.
            initArgs();
        }
        mWaitFinished[kind] = false;
        mKeepAliveTimer.start();
        break;
    case FtpClient::List:
        mCmdError[kind] = error;
        if (!error) {
            mWaitFinished[kind] = false;
            // During a folder download the listings serve the walk, and the screens should not
            // jump from folder to folder with it.
            if (!mIsLoadFolder)
                emit sigUpdateFtpState(true, mFileInfo);
        }
        break;
    case FtpClient::Cd:
        mCmdError[kind] = error;
        // onCdDir waits for the listing and not for the cd, so a failed cd has to release that
        // wait.
        if (error) {
            // The kit has dropped the listing queued behind the cd.
            mWaitFinished[FtpClient::List] = false;
            if (!mIsLoadFolder)
                emit sigCdError();
        }
        break;
    case FtpClient::Get:
    case FtpClient::Put:
    case FtpClient::Mkdir:
        mWaitFinished[kind] = false;
        mCmdError[kind] = error;
        break;
    default:
        break;
    }
    // Wakes all waits, whatever command ended; each tests its own flag and sleeps on if it is not
    // the one.
    wakeWaits();
}

// ------------------------------------------------------------------ listings

void FileFtpModel::onListInfoData(const FtpListInfo &info)
{
    if (!mFtp || sender() != mFtp)
        return;
    const QString name = fromRemote(info.name());
    if (!isSafeName(name)) {
        qWarning() << "ftp listing entry left out:" << name;
        return;
    }
    // The columns are name, size, kind and time. Folders have an empty size and the word for
    // folder as their kind; files have their extension there.
    QStringList row;
    if (info.isDir()) {
        row << name << QString() << tr("Folder");
    } else {
        // Splits at the last dot: "a.tar.gz" becomes "a.tar" and "gz". The size is in whole KB,
        // rounded down, so 2048 bytes show as 2KB and 1000 bytes as 0KB.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        row << (dot < 0 ? name : name.left(dot))
            << QString::number(info.size() / 1024) + QStringLiteral("KB")
            << (dot < 0 ? QString() : name.mid(dot + 1));
    }
    row << info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    mFileInfo.append(QVariant(row));
}

void FileFtpModel::onCdDir(QString path)
{
    if (!mFtp)
        return;
    // Empties the screens' list before the new one arrives. Slots run inside this call and may
    // drop the connection, hence the second test of mFtp.
    emit sigUpdateFtpState(true, QList<QVariant>());
    mFileInfo.clear();
    if (!mFtp)
        return;
    // Both commands are queued and the wait is for the second. The entries arrive one by one in
    // onListInfoData, so mFileInfo is complete when the wait ends without an error.
    mFtp->cd(toRemote(path));
    mFtp->list();
    waitCommandFinished(FtpClient::List);
}

// Just queues the command; onPut does its own wait for the result.
void FileFtpModel::onMkdir(QString path)
{
    if (mFtp)
        mFtp->mkdir(toRemote(path));
}

// Counts the files for the "(3/10)" display. The remote count lists each folder over the
// connection and keeps the folders still to visit on a local stack, apart from mDirStack, which
// the caller has already filled. If the connection goes, it returns the count so far.
int FileFtpModel::getFileNum(QString path, bool remote)
{
    if (!remote)
        return fileNumOfDir(path);
    int files = 0;
    QVector<QString> stack { path };
    while (!stack.isEmpty() && mFtp) {
        const QString dir = stack.takeLast();
        onCdDir(dir);
        for (const QVariant &entry : qAsConst(mFileInfo)) {
            const QStringList row = entry.toStringList();
            if (isFolderRow(row))
                stack.append(dir + QLatin1Char('/') + row.at(0));
            else
                ++files;
        }
    }
    return files;
}

// Folders themselves are not counted: two files beside a folder of three give 5. A path that does
// not exist gives 0.
int FileFtpModel::fileNumOfDir(QString path)
{
    QDir dir(path);
    if (!dir.exists())
        return 0;
    int files = 0;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &entry : entries)
        files += entry.isDir() ? fileNumOfDir(entry.absoluteFilePath()) : 1;
    return files;
}

// ----------------------------------------------------------------- transfers

bool FileFtpModel::openDownload(const QString &localFile)
{
    // Written beside the target and renamed over it only when the whole
    // file has arrived: a failed download leaves no partial file and keeps
    // an older file of the same name.
    auto *file = new QSaveFile(localFile);
    if (!file->open(QIODevice::WriteOnly)) {
        qWarning() << "ftp download: cannot create" << localFile << file->errorString();
        delete file;
        return false;
    }
    // Set once the file is open, so after a failure closeFile finds nothing to close.
    mFile = file;
    return true;
}

// Ends a download or an upload. The type of mFile tells which: a QSaveFile is kept or discarded
// according to commit, while for an upload commit has no effect. False is returned just when
// keeping the file failed, and a call with no file open is harmless.
bool FileFtpModel::closeFile(bool commit)
{
    if (!mFile)
        return true;
    bool ok = true;
    if (auto *save = qobject_cast<QSaveFile *>(mFile)) {
        if (commit) {
            ok = save->commit();
            if (!ok)
                qWarning() << "ftp download: cannot keep" << save->fileName()
                           << save->errorString();
        } else {
            save->cancelWriting();
        }
    } else if (mFile->isOpen()) {
        mFile->close();
    }
    delete mFile;
    mFile = nullptr;
    return ok;
}

void FileFtpModel::startFileProgress(int count, int total)
{
    mProgressText = QStringLiteral("(%1/%2)").arg(count).arg(total);
    // Shown at once from 0 %: a file that arrives in one piece reaches 100 %
    // like the one before it, and an unchanged percentage is not redrawn.
    Prompts::current().setBusyPercentage(0, mProgressText);
}

void FileFtpModel::onDataTransferProgress(qint64 done, qint64 total)
{
    if (!mFtp || sender() != mFtp)
        return;
    if (total <= 0)
        return; // size unknown: no percentage to show
    // Divided as doubles, so large sizes do not overflow, and cut to whole numbers: 999 of 1000
    // bytes show as 99.
    const int percentage = int(double(done) / double(total) * 100.0);
    Prompts::current().setBusyPercentage(percentage, mProgressText);
}

// The common end of a folder download that failed. Files that had arrived completely stay on the
// disk; the one in progress is discarded. Clearing mIsLoadFolder lets later listings reach the
// screens again.
void FileFtpModel::failFolderDownload()
{
    closeFile();
    Prompts::current().closeBusy(MSG_DOWNLOADING);
    showPrompt(PROMPT_TRANSFER_ERROR);
    mIsLoadFolder = false;
    mProgressText.clear();
    mDirStack.clear();
}

void FileFtpModel::onGet(QString fromFilename, QString toFileName, bool isLoadFolder)
{
    if (!mFtp)
        return;
    Prompts::current().showBusy(MSG_DOWNLOADING);
    // Tested again because the connection can go while the busy window is being shown.
    if (!mFtp) {
        Prompts::current().closeBusy(MSG_DOWNLOADING);
        return;
    }

    if (!isLoadFolder) {
        const QString name = lastPart(fromFilename);
        bool failed = true;
        if (!isSafeName(name)) {
            qWarning() << "ftp download refused: no file name in" << fromFilename;
        } else {
            if (openDownload(toFileName + QLatin1Char('/') + name))
                mFtp->get(toRemote(fromFilename), mFile, FtpClient::Binary);
            failed = waitCommandFinished(FtpClient::Get);
        }
        // The file is kept only after an error-free transfer, and a failure to keep it counts as a
        // failed download too.
        if (!closeFile(!failed))
            failed = true;
        emit sigDownLoadFinish();
        mProgressText.clear();
        Prompts::current().closeBusy(MSG_DOWNLOADING);
        if (failed)
            showPrompt(PROMPT_TRANSFER_ERROR);
        return;
    }

    // Set before the files are counted, since the counting already walks through the remote
    // folders.
    mIsLoadFolder = true;
    const QString parent = parentOf(fromFilename);
    mDirStack = { fromFilename };
    const int total = getFileNum(fromFilename, true);
    int count = 0;
    while (!mDirStack.isEmpty()) {
        // A connection lost during the last wait ends the walk here.
        if (!mFtp) {
            failFolderDownload();
            return;
        }
        const QString dir = mDirStack.takeLast();
        // Replaces the remote parent by the local target: for "/a/b" downloaded to "/usb", the
        // folder "/a/b/c" becomes "/usb/b/c". The chosen folder's own name is kept that way.
        const QString localDir = toFileName + dir.mid(parent.size());
        if (!insideFolder(toFileName, localDir)) {
            qWarning() << "ftp download refused outside" << toFileName << ":" << localDir;
            failFolderDownload();
            return;
        }
        QDir().mkpath(localDir);
        onCdDir(dir);
        if (!mFtp) {
            failFolderDownload();
            return;
        }
        // A copy, because mFileInfo can be cleared or refilled by a slot while the loop below
        // waits for a transfer.
        const QList<QVariant> rows = mFileInfo;
        for (const QVariant &entry : rows) {
            const QStringList row = entry.toStringList();
            if (isFolderRow(row)) {
                // Subfolders are put off until this folder's files are done. The last one added is
                // taken first.
                mDirStack.append(dir + QLatin1Char('/') + row.at(0));
                continue;
            }
            const QString name = fullName(row);
            const QString localFile = localDir + QLatin1Char('/') + name;
            if (!insideFolder(localDir, localFile)) {
                failFolderDownload();
                return;
            }
            if (openDownload(localFile)) {
                ++count;
                startFileProgress(count, total);
                mFtp->get(toRemote(dir + QLatin1Char('/') + name), mFile, FtpClient::Binary);
            }
            // On a failed transfer the second half is not evaluated, so the partial file is not
            // committed and failFolderDownload discards it.
            if (waitCommandFinished(FtpClient::Get) || !closeFile(true)) {
                failFolderDownload();
                return;
            }
        }
    }
    mIsLoadFolder = false;

    closeFile();
    emit sigDownLoadFinish();
    mProgressText.clear();
    Prompts::current().closeBusy(MSG_DOWNLOADING);
}

void FileFtpModel::onPut(QString fromFilename, QString toFileName, bool isLoadFolder)
{
    if (!mFtp)
        return;
    Prompts::current().showBusy(MSG_UPLOADING);
    // The failure steps shared by the upload paths: close the local file, close the busy window,
    // show the prompt and forget the walk. Remote files and folders already made are left in
    // place.
    const auto fail = [this] {
        closeFile();
        Prompts::current().closeBusy(MSG_UPLOADING);
        showPrompt(PROMPT_TRANSFER_ERROR);
        mProgressText.clear();
        mDirStack.clear();
    };
    if (!mFtp) {
        Prompts::current().closeBusy(MSG_UPLOADING);
        return;
    }

    if (!isLoadFolder) {
        auto *file = new QFile(fromFilename);
        if (file->open(QIODevice::ReadOnly)) {
            // The pointer is handed over after a successful open; from here on closeFile deletes
            // the file.
            mFile = file;
            mFtp->put(mFile, toRemote(toFileName + QLatin1Char('/') + lastPart(fromFilename)),
                FtpClient::Binary);
            if (waitCommandFinished(FtpClient::Put)) {
                fail();
                return;
            }
            closeFile();
        } else {
            delete file; // skipped without a word
        }
    } else {
        const QString parent = parentOf(fromFilename);
        mDirStack = { fromFilename };
        const int total = getFileNum(fromFilename, false);
        int count = 0;
        while (!mDirStack.isEmpty()) {
            const QString dir = mDirStack.takeLast();
            // Same mapping as for downloads, the other way round: "/usb/b/c" uploaded to "/x"
            // becomes "/x/b/c", with the parent "/usb" cut off.
            const QString remoteDir = toFileName + dir.mid(parent.size());
            // An existing remote folder is refused by the server: the upload
            // stops here rather than mixing into it.
            onMkdir(remoteDir);
            // The folder must exist before files are put into it. Parents come off the stack
            // before their subfolders, so one level at a time is enough.
            if (waitCommandFinished(FtpClient::Mkdir)) {
                fail();
                return;
            }
            const QFileInfoList entries = QDir(dir).entryInfoList(
                QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
            for (const QFileInfo &entry : entries) {
                if (entry.isDir()) {
                    mDirStack.append(dir + QLatin1Char('/') + entry.fileName());
                    continue;
                }
                auto *file = new QFile(dir + QLatin1Char('/') + entry.fileName());
                // A file that cannot be opened is passed over, though the total includes it: with
                // one such file among ten, the display ends at (9/10).
                if (!file->open(QIODevice::ReadOnly)) {
                    delete file;
                    continue;
                }
                mFile = file;
                ++count;
                startFileProgress(count, total);
                mFtp->put(mFile, toRemote(remoteDir + QLatin1Char('/') + entry.fileName()),
                    FtpClient::Binary);
                if (waitCommandFinished(FtpClient::Put)) {
                    fail();
                    return;
                }
                // Closed before the next file is opened, as mFile can hold one file at a time.
                closeFile();
            }
        }
    }

    // The upload was made from the FTP disk's view: show the target again.
    // The file manager names the top level "" in transfers and "/" in lists.
    onCdDir(toFileName.isEmpty() ? QStringLiteral("/") : toFileName);
    mProgressText.clear();
    Prompts::current().closeBusy(MSG_UPLOADING);
}
