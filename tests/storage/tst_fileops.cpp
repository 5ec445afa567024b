// The file manager's operations on the GUI thread, in a test root with real
// folders and files, a USB and an SD disk on the private bus, and stub
// umount, mkfs, mount and sync: new folder, rename, copy, cut and paste,
// delete, eject, format and the choice of FTP transfers, with the prompts
// answered as a user would.
#include "FileTestKit.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/ProcessPorts.h"
#include "view/ViewPrompts.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>

using namespace filetest;

namespace {

// Goes between the name and the suffix of a copy made in the same folder. For a file a second and
// third copy add a number after it, so data.csv gives data, this text, " (2)" and .csv.
const QString kCopy = QString::fromUtf8(" - 副本");
const QString kNewFolder = QString::fromUtf8("新建文件夹");

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

    FileRig mRig;
    std::unique_ptr<FileModel> mModel;

    QString disk() const { return mRig.root("/ftp/USB1"); }
    // Goes into a folder of the disk ("" its root) as the user would.
    void enter(const QString &folder)
    {
        // Selecting the disk returns to its root and clears the history, so a folder can be
        // entered from wherever the last step ended. "a/b" is two double clicks, a and then b; an
        // empty string is none.
        mModel->setCurrentDiskName("USB1");
        for (const QString &part : folder.split('/', QString::SkipEmptyParts))
            mModel->onDoubleClick(part, "Folder");
        QCOMPARE(mModel->currentPath(), folder.isEmpty() ? disk() : disk() + '/' + folder);
    }
    // Pastes and waits until the task's end has been handled: the busy
    // window closes there.
    bool pasteHere()
    {
        mModel->onPasteFile();
        return busyClosed();
    }
    static bool busyClosed()
    {
        // qWaitFor() keeps handling events while it waits, which the end of the task needs in
        // order to be delivered to this thread. After 30 seconds it gives up and returns false,
        // and the caller's QVERIFY fails.
        return QTest::qWaitFor([] { return !MessageWin::getInstance()->isVisible(); }, 30000);
    }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void init()
    {
        QVERIFY(mRig.start());
        QVERIFY(mRig.block("sda1"));
        QVERIFY(mRig.block("mmcblk1p1"));
        mModel.reset(new FileModel);
        mModel->setPortLinks(processPorts());
        mModel->init();
        QCOMPARE(mModel->diskNameList(), (QStringList { "SD", "USB1" }));
        // The scan makes the first name of the list current, which is SD here, so the disk the
        // cases work on has to be selected explicitly.
        mModel->setCurrentDiskName("USB1");
    }
    void cleanup()
    {
        mModel.reset();
        mRig.end();
        // Checked after everything is gone, so a busy window that no one closes fails the case
        // that opened it and not a later one.
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }

    void newFolder_data();
    void newFolder();
    void rename_data();
    void rename();
    void paste_data();
    void paste();
    void deleteEntry_data();
    void deleteEntry();
    void removalsStopAtMounts();
    void duringRun();
    void eject_data();
    void eject();
    void format_data();
    void format();
    void transfers();
};

void TestFileOps::newFolder_data()
{
    QTest::addColumn<bool>("chinese"); // the interface's language
    // In these lists, as in the others handed to makeTree(), "name/" is a folder and
    // "name=content" a file with that content.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("made");
    const QString english = QStringLiteral("New Folder");
    QTest::newRow("first") << false << QStringList { "b.csv=x" } << english;
    QTest::newRow("second") << false << QStringList { english + "/" } << english + "(2)";
    // The count goes on after the names that exist: New Folder and New Folder(2) are taken, so (3)
    // follows. The folder a sorts ahead of it, which shows below whether the new row is really
    // placed first.
    QTest::newRow("third, first row of a sorted table")
        << false << QStringList { "a/", english + "/", english + "(2)/", "z.csv=x" }
        << english + "(3)";
    // The taken name is the English one, so it does not count against the Chinese name, which
    // starts without a number.
    QTest::newRow("Chinese first") << true << QStringList { english + "/" } << kNewFolder;
    QTest::newRow("Chinese third")
        << true << QStringList { "a/", kNewFolder + "/", kNewFolder + "(2)/", "z.csv=x" }
        << kNewFolder + "(3)";
}

void TestFileOps::newFolder()
{
    QFETCH(bool, chinese);
    QFETCH(QStringList, before);
    QFETCH(QString, made);
    // Declared ahead of the guard so that it outlives it: locals are destroyed in reverse order,
    // and the translator must be removed from the application before it goes.
    QTranslator zh;
    if (chinese) {
        QVERIFY(zh.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&zh);
    }
    // A failing check returns from the function early, and the guard still runs then, so later
    // cases find the English texts again. Without a translator installed the removal has no
    // effect.
    const auto english = qScopeGuard([&zh] { QCoreApplication::removeTranslator(&zh); });
    QVERIFY(makeTree(disk(), before));
    enter("");
    QSignalSpy inserted(mModel.get(), &FileModel::sigNewFolderMessage);
    const int rows = tableRows().size();
    // A name such as "New Folder(7)" is counted afresh.
    QCOMPARE(mModel->getFileName(disk(), made.section('(', 0, 0) + "(7)"), made);
    mModel->onNewFile();
    QVERIFY(QFileInfo(disk() + '/' + made).isDir());
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(tableRows().size(), rows + 1);
    // The new folder is put in the first row whatever the sort order: with a, New Folder and New
    // Folder(2) listed, New Folder(3) still stands ahead of a.
    QCOMPARE(tableRows().constFirst(), made + "||" + (chinese ? QString::fromUtf8("文件夹") : "Folder"));
    QCOMPARE(FileTableModel::getInstance()->length(), rows + 1);
}

void TestFileOps::rename_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("prompts");

    QTest::newRow("a file") << QStringList { "a.csv=1" } << "a" << "b" << "csv" << QStringList {}
                            << QStringList { "b.csv=1" } << QList<int> {};
    QTest::newRow("a file without type") << QStringList { "README=r" } << "README" << "NOTES" << ""
                                         << QStringList {} << QStringList { "NOTES=r" }
                                         << QList<int> {};
    QTest::newRow("a folder") << QStringList { "run/", "run/x=1" } << "run" << "old" << "Folder"
                              << QStringList {} << QStringList { "old/", "old/x=1" }
                              << QList<int> {};
    QTest::newRow("clash, Cancel keeps both") << QStringList { "a.csv=1", "b.csv=2" } << "a" << "b"
                                              << "csv" << QStringList { "Cancel" }
                                              << QStringList { "a.csv=1", "b.csv=2" }
                                              << QList<int> { 13 };
    QTest::newRow("clash, OK replaces") << QStringList { "a.csv=1", "b.csv=2" } << "a" << "b"
                                        << "csv" << QStringList { "OK" }
                                        << QStringList { "b.csv=1" } << QList<int> { 13 };
    // A merge would leave b/y=2 next to b/x=1; the expected tree has only x, so the old folder
    // goes as a whole. The type is given in Chinese and must be taken for a folder as well.
    QTest::newRow("folder clash, OK replaces the whole folder")
        << QStringList { "a/", "a/x=1", "b/", "b/y=2" } << "a" << "b" << QString::fromUtf8("文件夹")
        << QStringList { "OK" } << QStringList { "b/", "b/x=1" } << QList<int> { 13 };
    QTest::newRow("a folder data is no clash for data.csv")
        << QStringList { "x.csv=1", "data/" } << "x" << "data" << "csv" << QStringList {}
        << QStringList { "data.csv=1", "data/" } << QList<int> {};
    // Renaming to the same name must not be taken for a clash with itself: no prompt appears, and
    // the file is not removed to make room.
    QTest::newRow("the same name") << QStringList { "a.csv=1" } << "a" << "a" << "csv"
                                   << QStringList {} << QStringList { "a.csv=1" } << QList<int> {};
    // Joined to the disk's folder, ../x with its suffix would be x.csv in /ftp, the file the case
    // puts there. It has to keep its content.
    QTest::newRow("../x refused") << QStringList { "a.csv=1", "sub/" } << "a" << "../x" << "csv"
                                  << QStringList {} << QStringList { "a.csv=1", "sub/" }
                                  << QList<int> {};
    QTest::newRow("a/b refused") << QStringList { "a.csv=1", "a/" } << "a" << "a/b" << "csv"
                                 << QStringList {} << QStringList { "a.csv=1", "a/" }
                                 << QList<int> {};
    QTest::newRow(".. refused") << QStringList { "a/", "a/in=1" } << "a" << ".." << "Folder"
                                << QStringList {} << QStringList { "a/", "a/in=1" }
                                << QList<int> {};
    // The suffix comes from the caller just like the name, and here it holds the climbing part
    // while b is a plain name.
    QTest::newRow("a type that climbs refused") << QStringList { "a.csv=1" } << "a" << "b"
                                                << "/../../x" << QStringList {}
                                                << QStringList { "a.csv=1" } << QList<int> {};
}

void TestFileOps::rename()
{
    QFETCH(QStringList, before);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, suffix);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, prompts);

    // Above the disk's folder: what a name that climbs would reach.
    QVERIFY(makeTree(mRig.root("/ftp"), { "x.csv=outside" }));
    QVERIFY(makeTree(disk(), before));
    enter("");
    PromptAnswers answering(answers);
    // These are the rows that must be refused. Announcing the warning for them alone also means
    // that a refusal without a warning fails the case.
    if (newName.contains('/') || newName == ".." || suffix.contains('/'))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, not a plain name"));
    mModel->onRenameFile(oldName, newName, suffix);
    QCOMPARE(tree(disk()), after);
    QCOMPARE(mRig.windows().prompts(), prompts);
    QCOMPARE(readBytes(mRig.root("/ftp/x.csv")), QByteArray("outside"));
    // The folder is listed again.
    QCOMPARE(tableRows().size(), QDir(disk()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

void TestFileOps::paste_data()
{
    QTest::addColumn<QStringList>("before");
    // "copy|cut <folder>:<name>:<suffix>" then "paste <folder>", each a step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("prompts");
    // What copyMode() returns at the end: 0 with nothing held, 1 while a copy is held, 2 while a
    // cut is.
    QTest::addColumn<int>("clipboard");

    QTest::newRow("a file three times into its own folder")
        << QStringList { "data.csv=d" }
        << QStringList { "copy :data:csv", "paste ", "copy :data:csv", "paste ", "copy :data:csv",
               "paste " }
        << QStringList {}
        << QStringList { "data" + kCopy + " (2).csv=d", "data" + kCopy + " (3).csv=d",
               "data" + kCopy + ".csv=d", "data.csv=d" }
        << QList<int> {} << 0;
    // Folders are not numbered like files: the second copy repeats the copy text, run plus the
    // text twice, instead of ending in (2).
    QTest::newRow("a folder twice into its own folder")
        << QStringList { "run/", "run/x=1" }
        << QStringList { "copy :run:Folder", "paste ", "copy :run:Folder", "paste " }
        << QStringList {}
        << QStringList { "run/", "run/x=1", "run" + kCopy + "/", "run" + kCopy + "/x=1",
               "run" + kCopy + kCopy + "/", "run" + kCopy + kCopy + "/x=1" }
        << QList<int> {} << 0;
    // Cancel leaves the clipboard at 1, so the same copy can still be pasted elsewhere; OK in the
    // next row spends it.
    QTest::newRow("clash, Cancel keeps both and the clipboard")
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data.csv=old" }
        << QStringList { "copy a:data:csv", "paste b" } << QStringList { "Cancel" }
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data.csv=old" } << QList<int> { 13 }
        << 1;
    QTest::newRow("clash, OK replaces")
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data.csv=old" }
        << QStringList { "copy a:data:csv", "paste b" } << QStringList { "OK" }
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data.csv=new" } << QList<int> { 13 }
        << 0;
    QTest::newRow("a folder data is no clash for data.csv")
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data/" }
        << QStringList { "copy a:data:csv", "paste b" } << QStringList {}
        << QStringList { "a/", "a/data.csv=new", "b/", "b/data.csv=new", "b/data/" }
        << QList<int> {} << 0;
    // Source and target are the same here, so a move that first removed its target would lose the
    // file. The cut is still held afterwards, with 2.
    QTest::newRow("a cut into its own folder does nothing")
        << QStringList { "data.csv=d" } << QStringList { "cut :data:csv", "paste " }
        << QStringList {} << QStringList { "data.csv=d" } << QList<int> {} << 2;
    // The last step pastes into the folder data.csv came from. With the clipboard still filled it
    // would add a second file there under the copy name.
    QTest::newRow("the clipboard is spent after a paste")
        << QStringList { "data.csv=d", "b/" }
        << QStringList { "copy :data:csv", "paste b", "paste " } << QStringList {}
        << QStringList { "b/", "b/data.csv=d", "data.csv=d" } << QList<int> {} << 0;
    // a/b already has an entry a, which would bring up prompt 13 if the clash were looked at
    // first. No prompt, the keep file still in place and a clipboard of 0 show that the refusal
    // comes earlier and drops the entry.
    QTest::newRow("a folder into its own subfolder is refused before any question")
        << QStringList { "a/", "a/b/", "a/b/a/", "a/b/a/keep=1", "a/f=2" }
        << QStringList { "copy :a:Folder", "paste a/b" } << QStringList {}
        << QStringList { "a/", "a/b/", "a/b/a/", "a/b/a/keep=1", "a/f=2" } << QList<int> {} << 0;
    QTest::newRow("a folder into itself is refused")
        << QStringList { "a/", "a/f=2" } << QStringList { "cut :a:Folder", "paste a" }
        << QStringList {} << QStringList { "a/", "a/f=2" } << QList<int> {} << 0;
    // The path of ab begins with the path of a as text. A check for subfolders that compared only
    // the leading characters, without the separator, would refuse this copy wrongly.
    QTest::newRow("a folder into a sibling with a longer name is copied")
        << QStringList { "a/", "a/f=2", "ab/" } << QStringList { "copy :a:Folder", "paste ab" }
        << QStringList {} << QStringList { "a/", "a/f=2", "ab/", "ab/a/", "ab/a/f=2" }
        << QList<int> {} << 0;
    QTest::newRow("README copied")
        << QStringList { "README=r", "b/" } << QStringList { "copy :README:", "paste b" }
        << QStringList {} << QStringList { "README=r", "b/", "b/README=r" } << QList<int> {} << 0;
    QTest::newRow("README moved")
        << QStringList { "README=r", "b/" } << QStringList { "cut :README:", "paste b" }
        << QStringList {} << QStringList { "b/", "b/README=r" } << QList<int> {} << 0;
    QTest::newRow("a folder moved with its hidden entries")
        << QStringList { "run/", "run/.cfg=h", "run/.git/", "run/.git/x=g", "run/v.csv=1", "b/" }
        << QStringList { "cut :run:Folder", "paste b" } << QStringList {}
        << QStringList { "b/", "b/run/", "b/run/.cfg=h", "b/run/.git/", "b/run/.git/x=g",
               "b/run/v.csv=1" }
        << QList<int> {} << 0;
    // A copy leaves .cfg out while the cut in the row before takes .cfg and .git along, because a
    // move that dropped them would lose them with the source.
    QTest::newRow("a folder copied without its hidden entries")
        << QStringList { "run/", "run/.cfg=h", "run/v.csv=1", "b/" }
        << QStringList { "copy :run:Folder", "paste b" } << QStringList {}
        << QStringList { "b/", "b/run/", "b/run/v.csv=1", "run/", "run/.cfg=h", "run/v.csv=1" }
        << QList<int> {} << 0;
    // Nothing is copied and no question is asked, but the clipboard keeps its entry, unlike the
    // refused folders above, which leave 0.
    QTest::newRow("a vanished entry is no paste")
        << QStringList { "b/" } << QStringList { "copy :gone:csv", "paste b" } << QStringList {}
        << QStringList { "b/" } << QList<int> {} << 1;
}

void TestFileOps::paste()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, prompts);
    QFETCH(int, clipboard);

    QVERIFY(makeTree(disk(), before));
    PromptAnswers answering(answers);
    QList<bool> flagsWhileCopying;
    // A direct connection runs the lambda at the moment the signal is sent, on the sender's
    // thread, so it reads the flag during the copy. A queued one would read it later, when it may
    // be down again.
    connect(mModel.get(), &FileModel::sigCopyProgress, this, [&] {
        flagsWhileCopying << CommPort::getIntance()->getIsCopyFile();
    }, Qt::DirectConnection);
    // "copy a:data:csv" enters a and copies data.csv; "copy :README:" stays in the root and passes
    // an empty suffix. "paste " with nothing after the blank pastes into the root.
    for (const QString &step : steps) {
        const QString verb = step.section(' ', 0, 0);
        const QString arg = step.section(' ', 1);
        if (verb == "paste") {
            enter(arg);
            QVERIFY(pasteHere());
            continue;
        }
        enter(arg.section(':', 0, 0));
        const QString name = arg.section(':', 1, 1);
        const QString suffix = arg.section(':', 2, 2);
        if (verb == "copy")
            mModel->onCopyFile(name, suffix);
        else
            mModel->onCuttingFile(name, suffix);
    }
    after.sort();
    QCOMPARE(tree(disk()), after);
    QCOMPARE(mRig.windows().prompts(), prompts);
    QCOMPARE(mModel->copyMode(), clipboard);
    QVERIFY(!MessageWin::getInstance()->isVisible());
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
    QVERIFY(!ControlProtocol::getInstance()->wirelessConn().getIsCopyFile());
    QVERIFY(!flagsWhileCopying.contains(false));
    // The table shows the folder pasted into.
    QCOMPARE(tableRows().size(),
        QDir(mModel->currentPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

void TestFileOps::deleteEntry_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("prompts");

    QTest::newRow("a file") << QStringList { "a.csv=1", "b.csv=2" } << "a" << "csv" << "OK"
                            << false << QStringList { "b.csv=2" } << QList<int> { 25 };
    QTest::newRow("README") << QStringList { "README=r" } << "README" << "" << "OK" << false
                            << QStringList {} << QList<int> { 25 };
    QTest::newRow("a folder with everything below it")
        << QStringList { "run/", "run/in/", "run/in/x=1" } << "run" << "Folder" << "OK" << false
        << QStringList {} << QList<int> { 25 };
    QTest::newRow("Cancel") << QStringList { "a.csv=1" } << "a" << "csv" << "Cancel" << false
                            << QStringList { "a.csv=1" } << QList<int> { 25 };
    // The question, 25, comes before the refusal, 52, so the state of the run is looked at only
    // after OK; in the row above Cancel ends it with 25 alone.
    QTest::newRow("during a run: asked first, then refused")
        << QStringList { "a.csv=1" } << "a" << "csv" << "OK" << true << QStringList { "a.csv=1" }
        << QList<int> { 25, 52 };
}

void TestFileOps::deleteEntry()
{
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(QString, answer);
    QFETCH(bool, measuring);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, prompts);

    QVERIFY(makeTree(disk(), before));
    enter("");
    mModel->setMeasureState(measuring);
    PromptAnswers answering({ answer });
    QSignalSpy ended(mModel.get(), &FileModel::sigDeleteEnd);
    mModel->onDeleteFile(name, suffix);
    QVERIFY(busyClosed());
    // After Cancel or a refusal no deletion starts, so neither the end signal nor a busy text is
    // asked for in those rows.
    if (answer == "OK" && !measuring) {
        QCOMPARE(ended.size(), 1);
        QCOMPARE(mRig.windows().busy.value(0), QStringLiteral("Deleting, please wait..."));
    }
    QCOMPARE(tree(disk()), after);
    QCOMPARE(mRig.windows().prompts(), prompts);
    // Counts the entries of the top level: the pattern accepts "run/" and "b.csv=2" but not
    // "run/in/" or "run/in/x=1", whose text goes on after the first slash.
    QCOMPARE(tableRows().size(), after.filter(QRegularExpression("^[^/]*(/|=.*)$")).size());
}

void TestFileOps::removalsStopAtMounts()
{
    // A disk mounted below a folder: neither a delete nor the replaced
    // entry of a clash reaches into it.
    QVERIFY(makeTree(disk(), { "run/", "run/mnt/", "run/mnt/on-disk=1", "b/", "b/run/" }));
    // Only the table says that run/mnt is a mount; on the real disk it is a plain folder. Were the
    // table ignored, the deletion would go through and take on-disk with it.
    QVERIFY(writeBytes(mRig.root("/proc/self/mounts"),
        mRig.mountTable() + "/dev/sdz1 /ftp/USB1/run/mnt vfat rw 0 0\n"));
    PromptAnswers answering;
    enter("");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not removed: a file system is mounted"));
    mModel->onDeleteFile("run", "Folder");
    QVERIFY(busyClosed());
    QCOMPARE(readBytes(disk() + "/run/mnt/on-disk"), QByteArray("1"));

    QVERIFY(writeBytes(mRig.root("/proc/self/mounts"),
        mRig.mountTable() + "/dev/sdy1 /ftp/USB1/b/run vfat rw 0 0\n"));
    QVERIFY(writeBytes(disk() + "/b/run/on-disk", "2"));
    // b already has a run, so this paste clashes, and replacing means removing b/run first, which
    // the table now marks as a mount.
    mModel->onCopyFile("run", "Folder");
    enter("b");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not removed: a file system is mounted"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("paste stopped"));
    QVERIFY(pasteHere());
    // Nothing of the copied folder, such as mnt, may appear here: the paste stops when the old
    // entry cannot be removed rather than writing into it.
    QCOMPARE(tree(disk() + "/b"), (QStringList { "run/", "run/on-disk=2" }));
    QCOMPARE(mModel->copyMode(), 1);
}

void TestFileOps::duringRun()
{
    const QStringList files { "README=r", "a.csv=1", "run/", "run/x=2" };
    QVERIFY(makeTree(disk(), files));
    // Chosen before the run starts. The refused copy and cut of a.csv below must not replace it,
    // which the paste at the end proves by bringing README into run.
    mModel->onCopyFile("README", "");
    mModel->setMeasureState(true);
    PromptAnswers answering;
    mModel->onNewFile();
    mModel->onCopyFile("a", "csv");
    mModel->onCuttingFile("a", "csv");
    mModel->onPasteFile();
    mModel->onQuitUsb();
    mModel->onFormat();
    mModel->onGetBtn("a", "csv");
    mModel->onPutBtn("a", "csv");
    // One prompt for each of the eight calls, in their order: all get 52 except the format, the
    // sixth, which gets 44.
    QCOMPARE(mRig.windows().prompts(), (QList<int> { 52, 52, 52, 52, 52, 44, 52, 52 }));
    QCOMPARE(tree(disk()), files);
    QCOMPARE(mModel->diskNameList(), (QStringList { "SD", "USB1" }));
    QVERIFY(mRig.stubs().calls("mkfs").isEmpty());
    QVERIFY(mRig.stubs().calls("umount").isEmpty());
    // Nothing was chosen for a transfer.
    QSignalSpy put(mModel.get(), &FileModel::sigFtpPut);
    mModel->onEnter();
    QVERIFY(put.isEmpty());

    // Rename still works.
    mModel->onRenameFile("a", "b", "csv");
    QCOMPARE(tree(disk()), (QStringList { "README=r", "b.csv=1", "run/", "run/x=2" }));

    // After the run the old clipboard is still there.
    mModel->setMeasureState(false);
    mModel->onDoubleClick("run", "Folder");
    QVERIFY(pasteHere());
    QCOMPARE(tree(disk() + "/run"), (QStringList { "README=r", "x=2" }));
}

void TestFileOps::eject_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("umountFails");
    QTest::addColumn<QStringList>("disks");
    QTest::addColumn<QString>("umounted");
    QTest::addColumn<bool>("folderKept");
    QTest::addColumn<int>("sdGone");

    QTest::newRow("SD") << "SD" << false << QStringList { "USB1", "FTP" } << "/dev/mmcblk1p1"
                        << false << 1;
    QTest::newRow("USB1") << "USB1" << false << QStringList { "SD", "FTP" } << "/dev/sda1"
                          << false << 0;
    // The server has no device, so the empty text stands for no umount call at all, and both disks
    // stay.
    QTest::newRow("FTP only leaves the list") << "FTP" << false << QStringList { "SD", "USB1" }
                                              << "" << false << 0;
    QTest::newRow("an unmount that does not take keeps the folder")
        << "USB1" << true << QStringList { "SD", "FTP" } << "/dev/sda1" << true << 0;
}

void TestFileOps::eject()
{
    QFETCH(QString, current);
    QFETCH(bool, umountFails);
    QFETCH(QStringList, disks);
    QFETCH(QString, umounted);
    QFETCH(bool, folderKept);
    QFETCH(int, sdGone);

    mModel->onFtpData(true, {});
    mModel->setCurrentDiskName(current);
    mRig.bus().setUnmountFails(umountFails);
    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    QSignalSpy sd(mModel.get(), &FileModel::sigSDMsg);
    if (folderKept)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not removed: a file system is mounted"));
    mModel->onQuitUsb();
    QCOMPARE(mModel->diskNameList(), disks);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(0).toStringList(), disks);
    const QList<QStringList> umounts = umounted.isEmpty() ? QList<QStringList>()
                                                         : QList<QStringList> { { "-l", umounted } };
    QCOMPARE(mRig.stubs().calls("umount"), umounts);
    if (current != "FTP")
        QCOMPARE(QFileInfo::exists(mRig.root("/ftp/" + current)), folderKept);
    QCOMPARE(sd.size(), sdGone);
    if (sdGone)
        QCOMPARE(sd.at(0), (QList<QVariant> { false, QString(), 0.0, QString() }));
    // The user asked for the eject, so no notice follows, whereas a disk that is pulled out brings
    // one.
    QVERIFY(mRig.windows().prompts().isEmpty());

    // Nothing happens on the internal storage.
    mModel->setCurrentDiskName("LOCAL");
    announced.clear();
    mModel->onQuitUsb();
    QVERIFY(announced.isEmpty());
}

void TestFileOps::format_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("umountFails");
    QTest::addColumn<QList<int>>("prompts");
    QTest::addColumn<bool>("formatted");

    QTest::newRow("FTP") << "FTP" << false << "OK" << false << QList<int> { 62 } << false;
    QTest::newRow("no disk") << "" << false << "OK" << false << QList<int> { 62 } << false;
    QTest::newRow("during a run") << "USB1" << true << "OK" << false << QList<int> { 44 } << false;
    QTest::newRow("Cancel") << "USB1" << false << "Cancel" << false << QList<int> { 21 } << false;
    QTest::newRow("USB1") << "USB1" << false << "OK" << false << QList<int> { 21 } << true;
    // The question 21 is the only prompt; the failure is told by the warning that the case
    // announces, not by a further prompt.
    QTest::newRow("an unmount that does not take formats nothing")
        << "USB1" << false << "OK" << true << QList<int> { 21 } << false;
}

void TestFileOps::format()
{
    QFETCH(QString, current);
    QFETCH(bool, measuring);
    QFETCH(QString, answer);
    QFETCH(bool, umountFails);
    QFETCH(QList<int>, prompts);
    QFETCH(bool, formatted);

    QVERIFY(makeTree(disk(), { "old.csv=1", "sub/" }));
    mModel->onFtpData(true, {});
    mModel->setCurrentDiskName(current);
    mModel->onDoubleClick("sub", "Folder");
    mModel->setMeasureState(measuring);
    mRig.bus().setUnmountFails(umountFails);
    // Drops the mounts of the start-up scan, so that what is left to compare is the mount that
    // follows the format.
    mRig.stubs().clearCalls("mount");
    PromptAnswers answering({ answer });
    QSignalSpy shown(mModel.get(), &FileModel::sigCurrentShowPath);
    if (umountFails)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("format stopped"));
    mModel->onFormat();
    QCOMPARE(mRig.windows().prompts(), prompts);

    // True for the failing row too: umount is called there and the user had agreed, but mkfs and
    // mount must then stay away. The formatted column tells the two apart.
    const bool unmounted = prompts == QList<int> { 21 } && answer == "OK";
    const QList<QStringList> none;
    const QList<QStringList> umount { { "-l", "/dev/sda1" } };
    const QList<QStringList> mkfs { { "-t", "vfat", "/dev/sda1" } };
    const QList<QStringList> mount { { "/dev/sda1", disk(), "-o", "dmask=000,fmask=000" } };
    QCOMPARE(mRig.stubs().calls("umount"), unmounted ? umount : none);
    QCOMPARE(mRig.stubs().calls("mkfs"), formatted ? mkfs : none);
    QCOMPARE(mRig.stubs().calls("mount"), formatted ? mount : none);
    // The row that formats nothing has to end here as well: whatever became of the unmount, the
    // disk is selected again at its root, stays listed and keeps its path.
    if (unmounted) {
        // Selected again: back at the disk's root, listed.
        QCOMPARE(mRig.windows().busy.value(0), QStringLiteral("Formatting, please wait..."));
        QCOMPARE(mModel->currentPath(), disk());
        QCOMPARE(shown.last().at(0).toString(), QStringLiteral("/"));
        QCOMPARE(mModel->getDiskPath("USB1"), disk());
        QCOMPARE(mModel->diskNameList(), (QStringList { "SD", "USB1", "FTP" }));
    }
}

void TestFileOps::transfers()
{
    QVERIFY(makeTree(disk(), { "README=r", "run/" }));
    mModel->onFtpData(true, {});
    QSignalSpy get(mModel.get(), &FileModel::sigFtpGet);
    QSignalSpy put(mModel.get(), &FileModel::sigFtpPut);
    PromptAnswers answering;

    // Upload confirmed on a local disk: prompt 9, the choice is gone.
    enter("");
    mModel->onPutBtn("README", "");
    // onEnter() confirms the choice made by onPutBtn(). An upload needs the server as its target,
    // so on a local disk it ends with prompt 9 and forgets the choice; the second onEnter(), on
    // FTP, then does nothing.
    mModel->onEnter();
    mModel->setCurrentDiskName("FTP");
    mModel->onEnter();
    QCOMPARE(mRig.windows().prompts(), QList<int> { 9 });
    QVERIFY(put.isEmpty());

    // Upload of a folder into the server's root.
    enter("");
    mModel->onPutBtn("run", "Folder");
    mModel->setCurrentDiskName("FTP");
    mModel->onEnter();
    QCOMPARE(put.size(), 1);
    // The arguments are the local source, the server folder, empty for the root, and whether the
    // entry is a folder: true for run, false for README further down.
    QCOMPARE(put.at(0), (QList<QVariant> { disk() + "/run", QString(), true }));

    // Download chosen on the server, confirmed on the server: prompt 10.
    mModel->onGetBtn("README", "");
    mModel->onEnter();
    // Prompt 10 has cost the choice, so confirming again in a proper local folder sends nothing
    // and brings no second prompt.
    enter("run");
    mModel->onEnter();
    QCOMPARE(mRig.windows().prompts(), (QList<int> { 9, 10 }));
    QVERIFY(get.isEmpty());

    // Download into a local folder.
    mModel->setCurrentDiskName("FTP");
    mModel->onGetBtn("README", "");
    enter("run");
    mModel->onEnter();
    QCOMPARE(get.size(), 1);
    QCOMPARE(get.at(0), (QList<QVariant> { "/README", disk() + "/run", false }));

    // A name that is no plain name is never chosen.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, not a plain name"));
    mModel->onGetBtn("../etc", "Folder");
    mModel->onEnter();
    QCOMPARE(get.size(), 1);
}

QTEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
