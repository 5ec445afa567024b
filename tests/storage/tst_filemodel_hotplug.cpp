// Disks plugged in and pulled out while the file manager model runs: names,
// mount folders, prompts, the SD state, and what stays behind when a mount
// or an unmount fails.
#include "FileTestKit.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>

using namespace filetest;

class TestFileModelHotplug : public QObject
{
    Q_OBJECT

    FileRig mRig;
    std::unique_ptr<FileModel> mModel;

    QString root(const QString &path) const { return mRig.root(path); }
    // Runs "plug <block>[ <mount point>]" or "pull <block>".
    bool run(const QString &step)
    {
        // The user has answered the last notice.
        PromptWin::instance()->hide();
        // value() gives an empty string for a missing word, so "plug sda1" plugs the block with no
        // mount point.
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("plug"))
            return mRig.plug(words.value(1), words.value(2));
        if (words.value(0) == QLatin1String("pull"))
            return mRig.pull(words.value(1));
        // Takes only the filesystem interface off the block, which itself stays on the bus; sync()
        // follows so that the change is delivered before the caller looks.
        if (words.value(0) == QLatin1String("fs-gone"))
            return mRig.bus().removeInterfaces(words.value(1), { QLatin1String(DiskBus::Filesystem) })
                && mRig.bus().sync();
        // An unknown verb fails the case through QVERIFY2, which prints the step, instead of
        // passing unnoticed.
        return false;
    }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void init()
    {
        // The model starts without any block present, so the scan finds nothing and whatever a
        // case sees comes from its own steps.
        QVERIFY(mRig.start());
        mModel.reset(new FileModel);
        mModel->init();
    }
    void cleanup()
    {
        mModel.reset();
        mRig.end();
    }

    void plugAndPull_data();
    void plugAndPull();
    void promptsOnlyAfterStartup();
    void failures();
    void plugCycles();
};

void TestFileModelHotplug::plugAndPull_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("disks");
    // "<disk>=<block>" of the mounts made, in order.
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<QList<int>>("prompts");
    // The SD states sent, "true"/"false".
    QTest::addColumn<QStringList>("sdStates");
    QTest::addColumn<int>("announcements");

    QTest::newRow("two partitions of one disk")
        << QStringList { "plug sda1", "plug sda2" } << QStringList { "USB1", "USB2" }
        << QStringList { "USB1=sda1", "USB2=sda2" } << QList<int> { 17, 17 } << QStringList {}
        << 2;
    // The lowest free number is given out: with USB2 still present, sdc1 gets USB1 and not USB3.
    // Each of the four steps announces once, and the prompts 17, 17, 19, 17 follow them one to
    // one.
    QTest::newRow("a pulled USB1's name goes to the next disk")
        << QStringList { "plug sda1", "plug sdb1", "pull sda1", "plug sdc1" }
        << QStringList { "USB1", "USB2" }
        << QStringList { "USB1=sda1", "USB2=sdb1", "USB1=sdc1" } << QList<int> { 17, 17, 19, 17 }
        << QStringList {} << 4;
    // Only the disk called SD sends its state. SD1 adds nothing to sdStates, and its plug and pull
    // bring 17 and 19, as for USB1, where SD brings 18 on its plug and, in the next row, 20 on its
    // pull.
    QTest::newRow("a second SD card is SD1 with the USB prompts")
        << QStringList { "plug mmcblk1p1", "plug mmcblk2p1", "pull mmcblk2p1" }
        << QStringList { "SD" } << QStringList { "SD=mmcblk1p1", "SD1=mmcblk2p1" }
        << QList<int> { 18, 17, 19 } << QStringList { "true" } << 3;
    QTest::newRow("the SD card pulled") << QStringList { "plug mmcblk1p1", "pull mmcblk1p1" }
                                        << QStringList {} << QStringList { "SD=mmcblk1p1" }
                                        << QList<int> { 18, 20 }
                                        << QStringList { "true", "false" } << 2;
    QTest::newRow("mounted elsewhere: left alone; a report of its removal still announces")
        << QStringList { "plug sda1 /media/usb", "pull sda1" } << QStringList {} << QStringList {}
        << QList<int> {} << QStringList {} << 1;
    QTest::newRow("mounted on a disk folder: adopted without a prompt")
        << QStringList { "plug sda1 /ftp/USB3" } << QStringList { "USB3" } << QStringList {}
        << QList<int> {} << QStringList {} << 1;
    QTest::newRow("the internal card is no removable disk")
        << QStringList { "plug mmcblk0p1" } << QStringList {} << QStringList {} << QList<int> {}
        << QStringList {} << 0;
    // A filesystem directly on the disk, sdb without a partition number, counts as a disk too.
    // Losing it has to unmount and announce just like a pull.
    QTest::newRow("the filesystem gone while the block stays")
        << QStringList { "plug sdb", "fs-gone sdb" } << QStringList {}
        << QStringList { "USB1=sdb" } << QList<int> { 17, 19 } << QStringList {} << 2;
}

void TestFileModelHotplug::plugAndPull()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, disks);
    QFETCH(QStringList, mounted);
    QFETCH(QList<int>, prompts);
    QFETCH(QStringList, sdStates);
    QFETCH(int, announcements);

    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    QSignalSpy sd(mModel.get(), &FileModel::sigSDMsg);
    for (const QString &step : steps)
        QVERIFY2(run(step), qPrintable(step));

    QCOMPARE(mModel->diskNameList(), disks);
    QCOMPARE(announced.size(), announcements);
    // The last announcement must carry the final list. The guard is for the row that announces
    // nothing, where last() would have no element to return.
    if (announcements)
        QCOMPARE(announced.last().at(0).toStringList(), disks);
    QCOMPARE(mRig.windows().prompts(), prompts);
    QStringList states;
    for (const QList<QVariant> &call : sd)
        states << (call.at(0).toBool() ? "true" : "false");
    QCOMPARE(states, sdStates);
    if (sdStates.size() == 2) {
        QCOMPARE(sd.at(1), (QList<QVariant> { false, QString(), 0.0, QString() }));
    }

    QList<QStringList> mountCalls;
    // "USB1=sda1" becomes a call with /dev/sda1, the test root's /ftp/USB1, -o and the two masks.
    // Comparing the whole list checks the order of the mounts and that no other was made.
    for (const QString &mount : mounted) {
        const QString folder = root("/ftp/" + mount.section('=', 0, 0));
        mountCalls << QStringList { "/dev/" + mount.section('=', 1), folder, "-o",
            "dmask=000,fmask=000" };
    }
    QCOMPARE(mRig.stubs().calls("mount"), mountCalls);
    // Every disk that went was unmounted lazily through its device, and
    // its empty folder went with it.
    for (const QString &step : steps) {
        if (!step.startsWith("pull") && !step.startsWith("fs-gone"))
            continue;
        const QString block = step.section(' ', 1);
        // The equals sign anchors the block name: "USB1=sda1,USB2=sda2" contains "=sda1". For a
        // block that was mounted elsewhere the list is empty, so the check below demands that its
        // pull caused no umount.
        const bool wasListed = mounted.join(',').contains("=" + block);
        QCOMPARE(mRig.stubs().calls("umount").contains({ "-l", "/dev/" + block }), wasListed);
    }
    QStringList folders = QDir(root("/ftp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList listed = disks;
    // USB3 was adopted, not mounted by the model, so it is listed without a folder below the test
    // root.
    listed.removeAll("USB3");
    QCOMPARE(folders, listed);
    for (const QString &disk : disks)
        QCOMPARE(mModel->getDiskPath(disk), root("/ftp/" + disk));
}

void TestFileModelHotplug::promptsOnlyAfterStartup()
{
    // Before the boot splash has ended nothing is shown.
    MessageWin::getInstance()->setIsShow(false);
    QVERIFY(run("plug sda1"));
    QVERIFY(!PromptWin::instance()->isVisible());
    QVERIFY(mRig.windows().prompts().isEmpty());
    MessageWin::getInstance()->setIsShow(true);

    // Afterwards the notice shows and the handler does not wait for it: the
    // disk is listed while the prompt is still open.
    QVERIFY(run("plug sdb1"));
    QVERIFY(PromptWin::instance()->isVisible());
    // The notice held back for sda1 is not made up for later; only sdb1 brings one. The list below
    // still has both disks, so the silence concerns the prompt alone.
    QCOMPARE(mRig.windows().prompts(), QList<int> { 17 });
    QCOMPARE(mModel->diskNameList(), (QStringList { "USB1", "USB2" }));
    QVERIFY(run("pull sdb1"));
    QCOMPARE(mRig.windows().prompts(), (QList<int> { 17, 19 }));
}

void TestFileModelHotplug::failures()
{
    // A failed mount: no folder, no listing, no prompt.
    mRig.bus().setMountFails(true);
    QSignalSpy announced(mModel.get(), &FileModel::sigAllDiskName);
    QVERIFY(run("plug sda1"));
    QVERIFY(mModel->diskNameList().isEmpty());
    QVERIFY(!QFileInfo::exists(root("/ftp/USB1")));
    QVERIFY(announced.isEmpty());
    QVERIFY(mRig.windows().prompts().isEmpty());
    mRig.bus().setMountFails(false);

    // An unmount that does not take keeps the folder and what is on it.
    QVERIFY(run("plug sdb1"));
    // The failed mount of sda1 has not used up its name: sdb1 becomes USB1.
    QCOMPARE(mModel->diskNameList(), QStringList { "USB1" });
    const QString folder = root("/ftp/USB1");
    QVERIFY(writeBytes(folder + "/run.csv", "1,2\n"));
    mRig.bus().setUnmountFails(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mount folder kept"));
    QVERIFY(run("pull sdb1"));
    // The disk leaves the list even though its unmount failed; only the folder and its content
    // stay.
    QVERIFY(mModel->diskNameList().isEmpty());
    QCOMPARE(readBytes(folder + "/run.csv"), QByteArray("1,2\n"));
    mRig.bus().setUnmountFails(false);

    // Unmounted, but a stray file lies in the folder: it stays.
    QVERIFY(QFile::remove(folder + "/run.csv"));
    // USB1 is free again and its folder is still there from the failed unmount, so this mount
    // lands on a folder that already exists.
    QVERIFY(run("plug sdd1"));
    QVERIFY(writeBytes(folder + "/stray.txt", "x"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mount folder kept"));
    QVERIFY(run("pull sdd1"));
    // This time the mount is really gone, so it is the stray file alone that keeps the folder.
    QVERIFY(!mRig.mountTable().contains("/ftp/USB1"));
    QCOMPARE(readBytes(folder + "/stray.txt"), QByteArray("x"));
}

void TestFileModelHotplug::plugCycles()
{
    const QString folder = root("/ftp/USB1");
    for (int i = 0; i < 50; ++i) {
        QVERIFY(run("plug sda1"));
        QCOMPARE(mModel->diskNameList(), QStringList { "USB1" });
        QCOMPARE(mModel->getDiskPath("USB1"), folder);
        QVERIFY(run("pull sda1"));
        QVERIFY(mModel->diskNameList().isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
        // Deletions put off with deleteLater() are handled only by an event loop at the right
        // level, which this loop never returns to. Sending them here frees each round's objects
        // before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One mount and one umount for each round: a larger number would mean a change handled twice,
    // a smaller one a change missed.
    QCOMPARE(mRig.stubs().calls("mount").size(), 50);
    QCOMPARE(mRig.stubs().calls("umount").size(), 50);
    QVERIFY(mRig.mountTable().trimmed().isEmpty());
}

QTEST_MAIN(TestFileModelHotplug)
#include "tst_filemodel_hotplug.moc"
