// The file manager model on a private bus with the stand-in disk service,
// under a test root with stub mount, umount, chmod and df: the start-up
// scan, disk folders, the SD usage, the listings, navigation and the FTP
// view against the real FTP client and a real FTP server on loopback.
#include "FileTestKit.h"
#include "FtpServer.h"
#include "ModalAnswerer.h"
#include "model/FileFtpModel.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace filetest;

namespace {

// Parent folders are created first, so a nested path such as /data/inner.qvd works on a bare disk.
// WriteOnly truncates a file that exists. The QVERIFY returns from this helper alone: a failed
// open marks the case as failed, but the caller runs on.
void writeFile(const QString &file, int size)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// Takes the first argument of each recorded emission, oldest first, so last() on the result is the
// newest path shown. An emission without arguments would give an empty string.
QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy)
        list << call.value(0).toString();
    return list;
}

} // namespace

class TestFileModel : public QObject
{
    Q_OBJECT

    FileRig mRig;
    std::unique_ptr<FileModel> mModel;

    // A model on the blocks present now, through its start-up scan.
    FileModel *startModel()
    {
        // Spies can only be attached once this has returned, so they miss what init() emits. The
        // cases that watch the scan itself, startupScan and sdUsage, construct the model, attach
        // the spy and then call init() on their own.
        mModel.reset(new FileModel);
        mModel->init();
        return mModel.get();
    }
    QString root(const QString &path) const { return mRig.root(path); }
    // Hides a notice prompt between cases.
    static void hidePrompt() { PromptWin::instance()->hide(); }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void init()
    {
        QVERIFY(mRig.start());
    }
    void cleanup()
    {
        // The model goes first, while the rig is still up; with the order reversed a live model
        // would be left on a rig that has ended.
        mModel.reset();
        mRig.end();
    }

    void startupScan_data();
    void startupScan();
    void diskPath_data();
    void diskPath();
    void sdUsage_data();
    void sdUsage();
    void diskOrder();
    void listing();
    void navigation();
    void refusedNames_data();
    void refusedNames();
    void ftpView();
};

void TestFileModel::startupScan_data()
{
    // `blocks`: "<block>[ <mount point>]" present at start-up.
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<bool>("mountFails");
    QTest::addColumn<QStringList>("disks");
    // Mount folders that exist afterwards (below /ftp).
    QTest::addColumn<QStringList>("folders");
    // Counts calls of mount, not successes: the row with failing mounts expects 2 here although no
    // disk is listed.
    QTest::addColumn<int>("mounts");

    QTest::newRow("two partitions") << QStringList { "sda2", "sda1" } << false
                                    << QStringList { "USB1", "USB2" }
                                    << QStringList { "USB1", "USB2" } << 2;
    QTest::newRow("SD card and USB disk, internal card left out")
        << QStringList { "sda1", "mmcblk1p1", "mmcblk0p1" } << false
        << QStringList { "SD", "USB1" } << QStringList { "SD", "USB1" } << 2;
    // Of five mounted blocks one name remains. /ftp/data lies below /ftp but is no disk name,
    // /ftpx/a shares only the leading characters, and sdb1 and sde1 both report USB3, which is
    // listed once. Nothing is mounted, so no folder is made either.
    QTest::newRow("mounted elsewhere left alone, /ftp/<disk name> adopted")
        << QStringList { "sda1 /media/usb", "sdb1 /ftp/USB3", "sdc1 /ftp/data", "sdd1 /ftpx/a",
               "sde1 /ftp/USB3" }
        << false << QStringList { "USB3" } << QStringList {} << 0;
    QTest::newRow("failed mounts leave nothing") << QStringList { "sda1", "mmcblk1p1" } << true
                                                 << QStringList {} << QStringList {} << 2;
}

void TestFileModel::startupScan()
{
    QFETCH(QStringList, blocks);
    QFETCH(bool, mountFails);
    QFETCH(QStringList, disks);
    QFETCH(QStringList, folders);
    QFETCH(int, mounts);

    // A block without a mount point has no second word, so section() yields an empty string:
    // "sda1" is passed on as sda1 and nothing, "sdb1 /ftp/USB3" as sdb1 and /ftp/USB3.
    for (const QString &block : blocks)
        QVERIFY(mRig.block(block.section(QLatin1Char(' '), 0, 0), block.section(QLatin1Char(' '), 1)));
    mRig.bus().setMountFails(mountFails);
    mModel.reset(new FileModel);
    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    mModel->init();

    QCOMPARE(mModel->diskNameList(), disks);
    // Disks found by the scan enter the list silently; a listener gets them from initUI(), which
    // sends the list, as listing() shows.
    QVERIFY(announced.isEmpty());
    QVERIFY(!PromptWin::instance()->isVisible());
    QCOMPARE(mModel->currentDiskName(), disks.value(0));
    QCOMPARE(mModel->currentPath(), disks.isEmpty() ? QString() : mModel->getDiskPath(disks.at(0)));
    for (const QString &disk : disks) {
        if (!folders.contains(disk))
            continue;
        // Opened up, then mounted on its own folder.
        const QString folder = root("/ftp/" + disk);
        QCOMPARE(mModel->getDiskPath(disk), folder);
        QVERIFY(mRig.stubs().calls("chmod").contains({ "-R", "777", folder }));
    }
    // entryList() sorts by name, so the folders column has to be in name order too, SD before
    // USB1. A folder left behind by a failed mount would show up here as an extra entry.
    QStringList made = QDir(root("/ftp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made, folders);
    QCOMPARE(mRig.stubs().calls("mount").size(), mounts);
}

void TestFileModel::diskPath_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("folder");
    // LOCAL resolves although it is not in diskNameList(), so a path from getDiskPath() does not
    // prove that the disk is listed.
    QTest::newRow("internal storage, never listed") << "LOCAL" << "/LOCAL";
    QTest::newRow("a listed disk") << "USB1" << "/ftp/USB1";
    QTest::newRow("FTP has no folder") << "FTP" << "";
    QTest::newRow("a disk not listed") << "USB7" << "";
    QTest::newRow("no name") << "" << "";
    QTest::newRow("any other name") << "local" << "";
}

void TestFileModel::diskPath()
{
    QFETCH(QString, disk);
    QFETCH(QString, folder);
    QVERIFY(mRig.block("sda1"));
    startModel();
    QCOMPARE(mModel->getDiskPath(disk), folder.isEmpty() ? QString() : root(folder));
}

void TestFileModel::sdUsage_data()
{
    QTest::addColumn<QByteArray>("dfOutput");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("total");
    QTest::addColumn<double>("percentage");

    // Split at blanks, the expected 28G is the fourth field of the line and 5.0 is the fifth, 5%,
    // without its percent sign.
    QTest::newRow("a df line") << QByteArray("/dev/mmcblk1p1  29G  1.2G  28G  5% /ftp/SD\n") << true
                               << "28G" << 5.0;
    // A use column that is no number counts as 0.0 and does not stop the signal; only too few
    // fields, as in the next two rows, keep it from being sent.
    QTest::newRow("no number in the use column")
        << QByteArray("/dev/mmcblk1p1  29G  1.2G  28G  -% /ftp/SD\n") << true << "28G" << 0.0;
    QTest::newRow("a short line") << QByteArray("/dev/mmcblk1p1  29G  1.2G\n") << false << ""
                                  << 0.0;
    QTest::newRow("nothing") << QByteArray() << false << "" << 0.0;
}

void TestFileModel::sdUsage()
{
    QFETCH(QByteArray, dfOutput);
    QFETCH(bool, sent);
    QFETCH(QString, total);
    QFETCH(double, percentage);

    QVERIFY(mRig.stubs().add("df", dfOutput));
    QVERIFY(mRig.block("mmcblk1p1"));
    mModel.reset(new FileModel);
    QSignalSpy sd(mModel.get(), &FileModel::sigSDMsg);
    // At start-up the SD card's usage is read once it is mounted.
    mModel->init();
    QCOMPARE(mRig.stubs().calls("df"), (QList<QStringList> { { "-h", "/dev/mmcblk1p1" } }));
    QCOMPARE(sd.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(sd.at(0).at(0).toBool(), true);
        QCOMPARE(sd.at(0).at(1).toString(), total);
        QCOMPARE(sd.at(0).at(2).toDouble(), percentage);
        QCOMPARE(sd.at(0).at(3).toString(), QStringLiteral("/dev/mmcblk1p1"));
    }
    QVERIFY(mRig.hub().stubs().add("df"));
}

// Names are ordered as text, not by their number: USB10 comes before USB2 because '1' sorts before
// '2'. FTP goes last even though it was added first, and the current disk is the head of the
// sorted list, not the first block found.
void TestFileModel::diskOrder()
{
    // The FTP server first, then disks whose folders give their names.
    for (const char *block : { "sda1 /ftp/USB2", "sdb1 /ftp/USB10", "sdc1 /ftp/USB1",
             "mmcblk1p1 /ftp/SD1", "mmcblk2p1 /ftp/SD" }) {
        const QString step = QLatin1String(block);
        QVERIFY(mRig.block(step.section(' ', 0, 0), step.section(' ', 1)));
    }
    mModel.reset(new FileModel);
    mModel->onFtpData(true, {});
    mModel->init();
    QCOMPARE(mModel->diskNameList(),
        (QStringList { "SD", "SD1", "USB1", "USB10", "USB2", "FTP" }));
    QCOMPARE(mModel->currentDiskName(), QStringLiteral("SD"));
}

void TestFileModel::listing()
{
    QVERIFY(mRig.block("sda1"));
    startModel();
    const QString disk = root("/ftp/USB1");
    // Sizes are picked for whole kilobytes rounded down: 1023 bytes show as 0KB, 2048 as 2KB and
    // 5000, which is 4.88 times 1024, as 4KB. The type is what follows the last dot, so a.tar.gz
    // becomes a.tar with type gz.
    writeFile(disk + "/a.tar.gz", 1023);
    writeFile(disk + "/README", 2048);
    writeFile(disk + "/RUN.csv", 10);
    writeFile(disk + "/b.CSV", 5000);
    writeFile(disk + "/.profile", 10);
    writeFile(disk + "/data/inner.qvd", 10);
    writeFile(disk + "/.cache/x", 10);
    QVERIFY(QDir().mkpath(disk + "/Bdir"));

    QSignalSpy shown(mModel.get(), &FileModel::sigCurrentShowPath);
    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    mModel->initUI();
    // Folders come first, then files, each group by name without regard to case: an order by
    // character code would put README and RUN ahead of a.tar.
    const QStringList all { "Bdir||Folder", "data||Folder", "a.tar|0KB|gz", "b|4KB|CSV",
        "README|2KB|", "RUN|0KB|csv" };
    QCOMPARE(tableRows(), all);
    QCOMPARE(texts(shown), QStringList { "/" });
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(0).toStringList(), QStringList { "USB1" });
    // Dates as the page shows them.
    const QModelIndex first = FileTableModel::getInstance()->index(2);
    QCOMPARE(FileTableModel::getInstance()->data(first, FileTableModel::DateRole).toString(),
        QFileInfo(disk + "/a.tar.gz").lastModified().toString("yyyy-MM-dd hh:mm:ss"));

    // A filter lists the matching files only, ignoring case.
    mModel->setFilterFile("*.CSV");
    QCOMPARE(tableRows(), (QStringList { "b|4KB|CSV", "RUN|0KB|csv" }));
    mModel->setFilterFile("ALL");
    QCOMPARE(tableRows(), all);
    // The next navigation lists unfiltered again.
    mModel->setFilterFile("*.CSV");
    // inner.qvd does not match *.CSV, so its row can appear only if entering the folder has
    // dropped the filter.
    mModel->onDoubleClick("data", "Folder");
    QCOMPARE(tableRows(), QStringList { "inner|0KB|qvd" });
    QCOMPARE(texts(shown).last(), QStringLiteral("/data/"));
    mModel->onUpPath();
    QCOMPARE(tableRows(), all);

    // The folder of a disk that lost its mount point is never listed.
    mRig.bus().setMountPoints("sda1", {});
    QVERIFY(mRig.bus().sync());
    mModel->setCurrentDiskName("USB1");
    QCOMPARE(mModel->currentPath(), QString());
    QVERIFY(tableRows().isEmpty());
    mModel->onDoubleClick("data", "Folder");
    QCOMPARE(mModel->currentPath(), QString());
    QVERIFY(tableRows().isEmpty());
}

void TestFileModel::navigation()
{
    QVERIFY(mRig.block("sda1"));
    startModel();
    const QString disk = root("/ftp/USB1");
    QVERIFY(QDir().mkpath(disk + "/a/b"));
    QVERIFY(QDir().mkpath(disk + "/c"));
    writeFile(disk + "/file.csv", 1);
    mModel->setCurrentDiskName("USB1");
    QSignalSpy shown(mModel.get(), &FileModel::sigCurrentShowPath);

    // Back with an empty history only says where we are.
    mModel->onUpPath();
    QCOMPARE(texts(shown), QStringList { "/" });
    QCOMPARE(mModel->currentPath(), disk);

    // A double tap on a file does nothing.
    mModel->onDoubleClick("file", "csv");
    QCOMPARE(mModel->currentPath(), disk);

    mModel->onDoubleClick("a", "Folder");
    // A folder is recognised by its type text in either interface language, here the Chinese one,
    // since the table shows the translated word.
    mModel->onDoubleClick("b", QString::fromUtf8("文件夹"));
    QCOMPARE(mModel->currentPath(), disk + "/a/b");
    mModel->onUpPath();
    mModel->onUpPath();
    QCOMPARE(mModel->currentPath(), disk);
    // Two steps back have left a and a/b ahead. One step forward reaches a, with a/b still next,
    // which the deletion below then makes unreachable.
    mModel->onDownPath();
    QCOMPARE(mModel->currentPath(), disk + "/a");
    QCOMPARE(texts(shown).last(), QStringLiteral("/a/"));

    // Forward to a folder deleted meanwhile changes nothing; back still
    // goes where we were before.
    QVERIFY(QDir(disk + "/a/b").removeRecursively());
    shown.clear();
    mModel->onDownPath();
    QCOMPARE(mModel->currentPath(), disk + "/a");
    QVERIFY(shown.isEmpty());
    mModel->onUpPath();
    QCOMPARE(mModel->currentPath(), disk);

    // Entering a folder drops the forward history; selecting a disk both.
    mModel->onDoubleClick("c", "Folder");
    mModel->onDownPath();
    QCOMPARE(mModel->currentPath(), disk + "/c");
    mModel->setCurrentDiskName("USB1");
    mModel->onDownPath();
    mModel->onUpPath();
    QCOMPARE(mModel->currentPath(), disk);

    // No disk: nothing at all.
    mModel->setCurrentDiskName("");
    // No disk shows an empty text, while the root of a disk shows "/", so a listener can tell the
    // two apart.
    QCOMPARE(texts(shown).last(), QString());
    QVERIFY(tableRows().isEmpty());
}

void TestFileModel::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("climbing up") << "../x";
    QTest::newRow("a path") << "a/b";
    // ".." and "." name folders that do exist, so a test for existence would let them through; the
    // name itself has to be refused.
    QTest::newRow("parent") << "..";
    QTest::newRow("self") << ".";
    QTest::newRow("back slash") << "a\\b";
    QTest::newRow("empty") << "";
}

void TestFileModel::refusedNames()
{
    QFETCH(QString, name);
    QVERIFY(mRig.block("sda1"));
    startModel();
    const QString disk = root("/ftp/USB1");
    QVERIFY(QDir().mkpath(disk + "/a/b"));
    QVERIFY(QDir().mkpath(root("/ftp/x")));
    mModel->setCurrentDiskName("USB1");
    mModel->onDoubleClick("a", "Folder");
    const QStringList rows = tableRows();
    QSignalSpy shown(mModel.get(), &FileModel::sigCurrentShowPath);

    // The message must be announced before the call that logs it. QtTest also fails the case when
    // an announced message never comes, so this line checks that the refusal is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, not a plain name"));
    mModel->onDoubleClick(name, "Folder");
    QCOMPARE(mModel->currentPath(), disk + "/a");
    QCOMPARE(tableRows(), rows);
    QVERIFY(shown.isEmpty());
    // The history is untouched: back goes to the disk's root.
    mModel->onUpPath();
    QCOMPARE(mModel->currentPath(), disk);
}

void TestFileModel::ftpView()
{
    QTemporaryDir serverDir;
    QVERIFY(serverDir.isValid());
    writeFile(serverDir.path() + "/b.csv", 2048);
    writeFile(serverDir.path() + "/A.csv", 10);
    writeFile(serverDir.path() + "/logs/run1.csv", 10);
    QVERIFY(QDir().mkpath(serverDir.path() + "/Zdir"));
    FtpServer server(serverDir.path());
    QVERIFY(server.start());

    QVERIFY(mRig.block("sda1"));
    startModel();
    FileFtpModel ftp;
    ftp.setCommandTimeout(3000);
    ftp.setPort(server.port());
    // Whether further entries are held off when the client is asked.
    QList<bool> busyWhileListing;
    // Slots run in the order of their connection, so this one must be connected ahead of onCdDir()
    // below: it samples the busy flag while the client has not been asked yet.
    connect(mModel.get(), &FileModel::sigFtpPath, this,
        [&] { busyWhileListing << mModel->isFtpBusy(); });
    // As the file manager control wires them.
    connect(mModel.get(), &FileModel::sigFtpPath, &ftp, &FileFtpModel::onCdDir);
    // The answers travel back over these connections. The checks further down follow their calls
    // directly, without waiting, so they rely on the listing having arrived by the time the call
    // returns.
    connect(&ftp, &FileFtpModel::sigUpdateFtpState, mModel.get(), &FileModel::onFtpData);
    connect(&ftp, &FileFtpModel::sigCdError, mModel.get(), &FileModel::onCdError);
    connect(&ftp, &FileFtpModel::sigDownLoadFinish, mModel.get(), &FileModel::onDownLoadFinish);
    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    QSignalSpy shown(mModel.get(), &FileModel::sigCurrentShowPath);

    ftp.connectToFtp("127.0.0.1", server.user(), server.password(), true, 5);
    QCOMPARE(mModel->diskNameList(), (QStringList { "USB1", "FTP" }));
    QVERIFY(announced.isEmpty());
    hidePrompt();

    mModel->setCurrentDiskName("FTP");
    // The root of the server is the empty path, shown as "/"; folders below it carry a leading
    // slash, as /logs does.
    QCOMPARE(mModel->currentPath(), QString());
    QCOMPARE(texts(shown).last(), QStringLiteral("/"));
    const QStringList rows = tableRows();
    QCOMPARE(rows.size(), 4);
    // Here capitals come before small letters: Zdir is ahead of logs, which an order without
    // regard to case would reverse.
    QCOMPARE(rows.mid(0, 2), (QStringList { "Zdir||Folder", "logs||Folder" }));
    QCOMPARE(rows.at(2).section('|', 0, 0), QStringLiteral("A"));
    QCOMPARE(rows.at(3).section('|', 0, 0), QStringLiteral("b"));

    // Entering a folder holds further entries off until the client has
    // answered.
    busyWhileListing.clear();
    mModel->onDoubleClick("logs", "Folder");
    QCOMPARE(busyWhileListing, QList<bool> { true });
    QVERIFY(!mModel->isFtpBusy());
    QCOMPARE(mModel->currentPath(), QStringLiteral("/logs"));
    QCOMPARE(tableRows().size(), 1);
    QCOMPARE(tableRows().at(0).section('|', 0, 0), QStringLiteral("run1"));
    QCOMPARE(texts(shown).last(), QStringLiteral("/logs/"));

    // A folder that cannot be entered: prompt 23, back where we were.
    mRig.windows().clear();
    ModalAnswerer answer(QStringLiteral("OK"));
    mModel->onDoubleClick("gone", "Folder");
    QVERIFY(answer.answered());
    QCOMPARE(mRig.windows().prompts(), QList<int> { 23 });
    QCOMPARE(mModel->currentPath(), QStringLiteral("/logs"));
    QVERIFY(!mModel->isFtpBusy());
    QCOMPARE(texts(shown).last(), QStringLiteral("/logs/"));

    // Local operations have no effect on the FTP disk.
    mModel->setFilterFile("*.CSV");
    // Going up from /logs reaches the root in one step, so the folder that could not be entered
    // left nothing in the history.
    mModel->onUpPath();
    QCOMPARE(mModel->currentPath(), QString());
    QCOMPARE(tableRows(), rows);

    // A disconnect takes "FTP" out and says so.
    ftp.disConnectToFtp(false);
    QCOMPARE(mModel->diskNameList(), QStringList { "USB1" });
    // The spy has been running since before the connection, so 1 also shows that connecting and
    // moving about announced nothing.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(0).toStringList(), QStringList { "USB1" });
    hidePrompt();
}

QTEST_MAIN(TestFileModel)
#include "tst_filemodel.moc"
