// The file manager's paste task on the pool: progress per chunk and file,
// large files, a target that fills up, a source that cannot be read, a
// folder link that would loop, and the links' copy flags for the task's
// whole life.
#include "FileTestKit.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/ProcessPorts.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>

using namespace filetest;

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4093);
    return bytes;
}

// While it lives, no file of the process may grow beyond `bytes`: a disk
// that fills up.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limited = mOld;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld {};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace

class TestFileOpsTasks : public QObject
{
    Q_OBJECT

    FileRig mRig;
    std::unique_ptr<FileModel> mModel;

    QString disk() const { return mRig.root("/ftp/USB1"); }
    // Puts `name` of the disk's root on the clipboard and pastes it into
    // `folder`; waits until the end has been handled.
    bool pasteInto(const QString &name, const QString &suffix, bool cut, const QString &folder)
    {
        mModel->setCurrentDiskName("USB1");
        if (cut)
            mModel->onCuttingFile(name, suffix);
        else
            mModel->onCopyFile(name, suffix);
        mModel->onDoubleClick(folder, "Folder");
        mModel->onPasteFile();
        return QTest::qWaitFor([] { return !MessageWin::getInstance()->isVisible(); }, 60000);
    }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void init()
    {
        QVERIFY(mRig.start());
        QVERIFY(mRig.block("sda1"));
        mModel.reset(new FileModel);
        mModel->setPortLinks(processPorts());
        mModel->init();
        QVERIFY(QDir().mkpath(disk() + "/to"));
    }
    void cleanup()
    {
        mModel.reset();
        mRig.end();
    }

    void progressPerFile();
    void largeFile();
    void failures_data();
    void failures();
    void folderLinkNotFollowed();
};

void TestFileOpsTasks::progressPerFile()
{
    // Ten files in a tree, folders first: each reports its own chunks.
    QVERIFY(makeTree(disk(), { "run/", "run/sub/", "run/.hidden=h" }));
    for (int i = 0; i < 10; ++i) {
        const QString file = disk() + (i < 3 ? "/run/sub/f%1" : "/run/f%1");
        QVERIFY(writeBytes(file.arg(i), pattern(1536 * 1024)));
    }
    QCOMPARE(mModel->fileNumOfDir(disk() + "/run"), 10);
    QCOMPARE(mModel->fileNumOfDir(disk() + "/none"), 0);

    QSignalSpy progress(mModel.get(), &FileModel::sigCopyProgress);
    QVERIFY(pasteInto("run", "Folder", false, "to"));
    QStringList seen;
    for (const QList<QVariant> &call : progress)
        seen << call.at(0).toString() + ' ' + call.at(1).toString();
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QString("(%1/10) 66").arg(i) << QString("(%1/10) 100").arg(i);
    QCOMPARE(seen, expected);
    QCOMPARE(readBytes(disk() + "/to/run/sub/f0"), pattern(1536 * 1024));
    QVERIFY(!QFileInfo::exists(disk() + "/to/run/.hidden"));
    QCOMPARE(mRig.stubs().calls("sync"), QList<QStringList> { {} });
    // The busy window showed the last step.
    QVERIFY(mRig.windows().busy.last().endsWith("100%(10/10)"));
}

void TestFileOpsTasks::largeFile()
{
    // 25 MB: bytes × 100 no longer fits 32 bits.
    const qint64 size = 25 * 1000 * 1000;
    QVERIFY(writeBytes(disk() + "/big.bin", pattern(size)));
    QVERIFY(writeBytes(disk() + "/empty.txt", QByteArray()));
    QSignalSpy progress(mModel.get(), &FileModel::sigCopyProgress);
    QList<bool> flags;
    connect(mModel.get(), &FileModel::sigCopyProgress, this, [&] {
        flags << (CommPort::getIntance()->getIsCopyFile()
            && ControlProtocol::getInstance()->wirelessConn().getIsCopyFile());
    }, Qt::DirectConnection);

    QVERIFY(pasteInto("big", "bin", false, "to"));
    QCOMPARE(progress.size(), 24);
    int last = 0;
    for (const QList<QVariant> &call : progress) {
        QCOMPARE(call.at(0).toString(), QStringLiteral("(1/1)"));
        QVERIFY(call.at(1).toInt() > last);
        last = call.at(1).toInt();
    }
    QCOMPARE(last, 100);
    QCOMPARE(readBytes(disk() + "/to/big.bin"), pattern(size));
    QVERIFY(!flags.contains(false));
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
    QVERIFY(!ControlProtocol::getInstance()->wirelessConn().getIsCopyFile());

    // An empty file copies without any progress.
    progress.clear();
    QVERIFY(pasteInto("empty", "txt", true, "to"));
    QVERIFY(progress.isEmpty());
    QVERIFY(QFileInfo(disk() + "/to/empty.txt").exists());
    QVERIFY(!QFileInfo::exists(disk() + "/empty.txt"));
}

void TestFileOpsTasks::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("cut");
    // The target tree afterwards.
    QTest::addColumn<QStringList>("copied");

    // The limit lets "a" and "b" through; "c" (3 MiB) fills the disk.
    QTest::newRow("a file onto a full disk") << "c" << "bin" << false << QStringList {};
    QTest::newRow("a folder onto a full disk, cut")
        << "run" << "Folder" << true
        << QStringList { "run/", "run/in/", "run/in/x=1", "run/a=1" };
    QTest::newRow("a file that cannot be read, cut") << "bad" << "csv" << true << QStringList {};
}

void TestFileOpsTasks::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(bool, cut);
    QFETCH(QStringList, copied);

    QVERIFY(makeTree(disk(), { "run/", "run/in/", "run/in/x=1", "run/a=1" }));
    QVERIFY(writeBytes(disk() + "/run/c", pattern(3 << 20)));
    QVERIFY(writeBytes(disk() + "/run/d", "after the full one"));
    QVERIFY(writeBytes(disk() + "/c.bin", pattern(3 << 20)));
    // Reading it fails at once: nothing is mapped at its start.
    QVERIFY(QFile::link("/proc/self/mem", disk() + "/bad.csv"));
    // Everything of the disk but the target folder.
    const auto source = [this] {
        QStringList entries = tree(disk());
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                          [](const QString &entry) { return entry.startsWith("to/"); }),
            entries.end());
        return entries;
    };
    const QStringList before = source();

    PromptAnswers answering;
    {
        FileSizeLimit full(2 << 20);
        QVERIFY(pasteInto(name, suffix, cut, "to"));
    }
    // The end closes the busy window, then tells of the failure.
    QCOMPARE(mRig.windows().prompts(), QList<int> { 23 });
    QCOMPARE(answering.answered, 1);
    copied.sort();
    QCOMPARE(tree(disk() + "/to"), copied);
    // The source stays as it was, also after a cut.
    QCOMPARE(source(), before);
    QCOMPARE(mModel->copyMode(), 0);
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
}

void TestFileOpsTasks::folderLinkNotFollowed()
{
    QVERIFY(makeTree(disk(), { "run/", "run/x=1" }));
    QVERIFY(QFile::link("..", disk() + "/run/up"));
    QCOMPARE(mModel->fileNumOfDir(disk() + "/run"), 1);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("folder link not copied"));
    QVERIFY(pasteInto("run", "Folder", false, "to"));
    QCOMPARE(tree(disk() + "/to"), (QStringList { "run/", "run/x=1" }));
    QVERIFY(mRig.windows().prompts().isEmpty());

    // Deleting the folder removes the link, not what it points to.
    PromptAnswers answering;
    mModel->setCurrentDiskName("USB1");
    mModel->onDeleteFile("run", "Folder");
    QVERIFY(QTest::qWaitFor([] { return !MessageWin::getInstance()->isVisible(); }, 30000));
    QVERIFY(!QFileInfo::exists(disk() + "/run"));
    QCOMPARE(tree(disk()), (QStringList { "to/", "to/run/", "to/run/x=1" }));
}

QTEST_MAIN(TestFileOpsTasks)
#include "tst_fileops_tasks.moc"
