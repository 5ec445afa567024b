#pragma once
// What the file manager's tests share: a test root with the hub's stub
// commands, a private system bus with the stand-in disk service, the file
// manager model made once the bus is up, and a record of the prompts and
// busy texts it showed.

#include "DiskBus.h"
#include "Globals.h"
#include "HubFixture.h"
#include "model/FileModel.h"
#include "model/FileTableModel.h"
#include "model/UDisks2.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace filetest {

// The English texts of the prompts the file manager shows, by number.
inline int promptCode(const QString &text)
{
    static const QMap<QString, int> codes = {
        { "Cannot upload in the current path.", 9 },
        { "Cannot download in the current path.", 10 },
        { "The file/folder name is the same. Is it overwritten?", 13 },
        { "The USB drive has been inserted.", 17 },
        { "The SD drive has been inserted.", 18 },
        { "The USB drive has been removed.", 19 },
        { "The SD drive has been removed.", 20 },
        { "Are you sure to Confirm formatting?", 21 },
        { "Serious file transfer error.", 23 },
        { "Confirm deletion?", 25 },
        { "Initialization cannot be performed during storage", 44 },
        { QString::fromUtf8("Measuring, unable to operate！"), 52 },
        { "Please insert SD/USB.", 62 },
        { "Ftp server login successful.", 4 },
        { "The auto-save path is empty.", 34 },
        { "The auto-save disk is missing. This measurement will not be saved.", 68 },
    };
    return codes.value(text, -1);
}

// Every prompt shown (by number, -1 for one this kit does not know) and
// every text the busy window showed, in order.
class WindowLog : public QObject
{
public:
    WindowLog()
    {
        PromptWin::instance()->installEventFilter(this);
        auto *edit = MessageWin::getInstance()->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        connect(edit, &QTextEdit::textChanged, this, [this, edit] {
            const QString text = edit->toPlainText();
            if (!text.isEmpty() && (busy.isEmpty() || busy.last() != text))
                busy.append(text);
        });
    }
    QList<int> prompts() const { return mPrompts; }
    void clear()
    {
        mPrompts.clear();
        busy.clear();
    }
    QStringList busy;

protected:
    // Each showing counts, also of the same text again; a notice that is
    // still open when the next comes shows no more.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *edit = PromptWin::instance()->findChild<QTextEdit *>(QStringLiteral("textEdit"));
            mPrompts << promptCode(edit->toPlainText());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int> mPrompts;
};

// Answers the modal prompts in turn as a person would: OK or Cancel from
// the list, OK once the list is used up.
class PromptAnswers : public QObject
{
public:
    explicit PromptAnswers(const QStringList &answers = QStringList())
        : mAnswers(answers)
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            PromptWin *prompt = PromptWin::instance();
            if (!prompt->isVisible() || QApplication::activeModalWidget() != prompt)
                return;
            const QString answer = mAnswers.isEmpty() ? QStringLiteral("OK") : mAnswers.takeFirst();
            auto *button = prompt->findChild<QPushButton *>(
                answer == QLatin1String("Cancel") ? "cancelButton" : "okButton");
            ++answered;
            button->click();
        });
        mTimer.start(10);
    }
    int answered = 0;

private:
    QStringList mAnswers;
    QTimer mTimer;
};

// Names and values of the file table's rows, as "name|size|type" (the date
// left out).
inline QStringList tableRows()
{
    FileTableModel *table = FileTableModel::getInstance();
    QStringList rows;
    for (int i = 0; i < table->rowCount(); ++i) {
        const QModelIndex index = table->index(i);
        rows << table->data(index, FileTableModel::NameRole).toString() + QLatin1Char('|')
                + table->data(index, FileTableModel::SizeRole).toString() + QLatin1Char('|')
                + table->data(index, FileTableModel::TypeRole).toString();
    }
    return rows;
}

// Everything below `folder`, hidden entries included, sorted: "dir/" for a
// folder, "file=content" for a file, "link->target" for a symbolic link.
inline QStringList tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            entries << relative + "->" + info.symLinkTarget();
        else if (info.isDir())
            entries << relative + QLatin1Char('/');
        else
            entries << relative + QLatin1Char('=') + QString::fromUtf8(readBytes(path));
    }
    entries.sort();
    return entries;
}

// Makes the entries `tree` lists ("dir/", "file=content") below `folder`.
inline bool makeTree(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(folder + QLatin1Char('/') + entry))
                return false;
        } else if (!writeBytes(folder + QLatin1Char('/') + entry.section(QLatin1Char('='), 0, 0),
                       entry.section(QLatin1Char('='), 1).toUtf8())) {
            return false;
        }
    }
    return true;
}

// The rig of one test program. Members in this order: stubs and root
// first, then the bus (before anything opens the system bus).
class FileRig
{
public:
    // Made once the application object exists (as a member of the test).
    FileRig()
    {
        gElapsedTimer.start();
        mWindows.reset(new WindowLog);
        mRootDir = mHub.root().rootDir();
        mBus.installMountStubs(mHub.stubs());
        mHub.stubs().add(QStringLiteral("sync"));
    }

    bool start()
    {
        if (!mBus.isValid())
            return false;
        if (!mBus.serviceRunning() && !mBus.startService(mHub.root().rootDir()))
            return false;
        if (!mBus.reset())
            return false;
        mBus.setMountFails(false);
        mBus.setUnmountFails(false);
        UDisks2::setCallTimeout(5000);
        mHub.hub();
        for (const char *name : { "mount", "umount", "chmod", "df", "mkfs", "sync" })
            mHub.stubs().clearCalls(QLatin1String(name));
        QDir(root(QStringLiteral("/ftp"))).removeRecursively();
        QDir(root(QStringLiteral("/LOCAL"))).removeRecursively();
        QDir().mkpath(root(QStringLiteral("/LOCAL")));
        MessageWin::getInstance()->setIsShow(true);
        mWindows->clear();
        return true;
    }
    // After each case: the last notice answered, released records gone.
    void end()
    {
        PromptWin::instance()->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    WindowLog &windows() { return *mWindows; }

    // A block device with a filesystem, present before the model starts.
    // `mountPoint` "/ftp/…" is taken below the test root.
    bool block(const QString &name, const QString &mountPoint = QString())
    {
        if (!mBus.addBlock(name, properties(name), { QLatin1String(DiskBus::Block),
                                                         QLatin1String(DiskBus::Filesystem) }))
            return false;
        if (mountPoint.isEmpty())
            return true;
        return mBus.setMountPoints(name, { pointOf(mountPoint) });
    }
    // Plugged in or pulled out while the model runs; waits until the model
    // has handled it.
    bool plug(const QString &name, const QString &mountPoint = QString())
    {
        return block(name, mountPoint) && mBus.sync();
    }
    bool pull(const QString &name)
    {
        return mBus.removeInterfaces(name, { QLatin1String(DiskBus::Block),
                                               QLatin1String(DiskBus::Filesystem) })
            && mBus.sync();
    }

    QString pointOf(const QString &mountPoint) const
    {
        return mountPoint.startsWith(QLatin1String("/ftp")) ? root(mountPoint) : mountPoint;
    }
    QString root(const QString &absolute) const { return mRootDir + absolute; }
    QByteArray mountTable() const { return readBytes(root(QStringLiteral("/proc/self/mounts"))); }

    HubFixture &hub() { return mHub; }
    StubCommands &stubs() { return mHub.stubs(); }
    DiskBus &bus() { return mBus; }

private:
    static QVariantMap properties(const QString &)
    {
        return { { QStringLiteral("IdType"), QStringLiteral("vfat") },
            { QStringLiteral("IdUsage"), QStringLiteral("filesystem") },
            { QStringLiteral("Size"), 4096 } };
    }

    HubFixture mHub;
    DiskBus mBus;
    QString mRootDir;
    std::unique_ptr<WindowLog> mWindows;
};

} // namespace filetest
