// The file manager control with the real file manager model on the private
// bus (USB disks "USB1" and "USB2") and a real system setup control with its
// FTP client: the disk list rules, the relays, the root window's signals and
// the FTP client wired both ways.
#include "FileTestKit.h"
#include "FtpServer.h"
#include "Globals.h"
#include "LogCapture.h"
#include "control/FileControl.h"
#include "control/SystemSetupControl.h"
#include "model/FileFtpModel.h"
#include "view/ViewPrompts.h"

#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace filetest;

namespace {

// The root window's file signals, with the signatures the control connects.
class RootStandIn : public QObject
{
    Q_OBJECT
public:
    // QObject::receivers() is protected, so the count has to be asked from inside the class. It
    // expects what the SIGNAL() macro produces, the signal code digit followed by the signature,
    // hence the prefix.
    int receiversOf(const QByteArray &signature) const
    {
        return receivers(QByteArray(QByteArray::number(QSIGNAL_CODE) + signature).constData());
    }

signals:
    void filecontrol(bool state);
    void newfile();
    void renamefile(QString oldName, QString newName, QString suffix);
    void delectfile(QString fileName, QString suffix);
    void copyfile(QString fileName, QString suffix);
    void shearfile(QString fileName, QString suffix);
    void pastefile();
    void exituu();
    void leftbtn();
    void rightbtn();
    void doubledirectory(QString fileName, QString suffix);
    void uploadfile(QString fileName, QString suffix);
    void downloadfile(QString fileName, QString suffix);
    void confirmbtn();
    void sigFormat();
};

// Signatures in Qt's normalized form, without spaces or parameter names; receivers() compares them
// as text. A signal added to RootStandIn has to be added here as well, or its connection goes
// unchecked.
const char *const RootSignals[] = { "filecontrol(bool)", "newfile()",
    "renamefile(QString,QString,QString)", "delectfile(QString,QString)",
    "copyfile(QString,QString)", "shearfile(QString,QString)", "pastefile()", "exituu()",
    "leftbtn()", "rightbtn()", "doubledirectory(QString,QString)", "uploadfile(QString,QString)",
    "downloadfile(QString,QString)", "confirmbtn()", "sigFormat()" };

} // namespace

// QtTest calls init() and cleanup() around each test and each data row, so the rig, the setup
// control and the file control are new every time, while the engine and the root object last for
// the whole run.
class TestFileControl : public QObject
{
    Q_OBJECT

    FileRig mRig;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    std::unique_ptr<SystemSetupControl> mSetup;
    std::unique_ptr<FileControl> mControl;
    // Outlives the controls connected to it, so those connections have to end with cleanup():
    // rootSignals() expects exactly one receiver and withoutSystemSetup() none.
    RootStandIn mRoot;

    // The control as start-up makes it, on the two USB disks; without a
    // system setup control when `withSetup` is false.
    FileControl *start(bool withSetup = true)
    {
        // The calls follow the order of start-up: init() hands over the engine and the setup
        // control, setRootObject() the signal source, and initArgs() comes last. The setup control
        // is passed as a plain pointer and stays owned by the fixture.
        mControl.reset(new FileControl);
        mControl->init(*mEngine, withSetup ? mSetup.get() : nullptr);
        mControl->setRootObject(&mRoot);
        mControl->initArgs();
        return mControl.get();
    }
    // Valid only after start(), since mControl is null between tests.
    FileModel *model() { return mControl->getFileModel(); }

private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        // A failure here ends the run before the first test, as none of them can work without the
        // bus.
        QVERIFY2(mRig.bus().isValid(), "no private bus");
        mEngine.reset(new QQmlApplicationEngine);
    }
    void init()
    {
        // The two disks are in place before the controls exist, so a test finds USB1 and USB2 on
        // its first listing.
        QVERIFY(mRig.start());
        QVERIFY(mRig.block(QStringLiteral("sda1")));
        QVERIFY(mRig.block(QStringLiteral("sdb1")));
        mSetup.reset(new SystemSetupControl);
    }
    void cleanup()
    {
        // The file control goes first because it was given a pointer to the setup control. The rig
        // ends last, when nothing that used it is left.
        mControl.reset();
        mSetup.reset();
        mRig.end();
    }
    // Released after the last control that was given a reference to it.
    void cleanupTestCase() { mEngine.reset(); }

    void diskList_data();
    void diskList();
    void unchangedValues();
    void rootSignals();
    void withoutSystemSetup();
    void initUI();
    void measureState();
    void ftpLogin();
    void sdMessage();
};

void TestFileControl::diskList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("diskSignals");
    QTest::addColumn<int>("listSignals");

    QTest::newRow("the first list selects its first disk")
        << QStringList {} << "" << QStringList { "USB1", "USB2" } << "USB1" << 1 << 1;
    // Only the order changes. That counts as a new list, so the list signal comes, but the
    // selection does not fall back to the new first disk.
    QTest::newRow("a disk still present stays selected")
        << QStringList { "USB1", "USB2" } << "USB2" << QStringList { "USB2", "USB1" } << "USB2"
        << 0 << 1;
    QTest::newRow("the selected disk gone: the first one")
        << QStringList { "USB1", "USB2" } << "USB2" << QStringList { "USB1" } << "USB1" << 1 << 1;
    // An empty list clears the selection to an empty name, and that is announced as a change too.
    QTest::newRow("no disk left: none") << QStringList { "USB1", "USB2" } << "USB1"
                                        << QStringList {} << "" << 1 << 1;
    QTest::newRow("the same list again: nothing")
        << QStringList { "USB1", "USB2" } << "USB2" << QStringList { "USB1", "USB2" } << "USB2"
        << 0 << 0;
}

void TestFileControl::diskList()
{
    QFETCH(QStringList, before);
    QFETCH(QString, selected);
    QFETCH(QStringList, after);
    QFETCH(QString, expected);
    QFETCH(int, diskSignals);
    QFETCH(int, listSignals);

    FileControl *control = start();
    control->setAllDiskName(before);
    // Giving the list may already have selected its first disk, so the wanted one is set
    // afterwards. The spies and the log start later still and do not count these steps.
    control->setDiskName(selected);
    QCOMPARE(control->getDiskName(), selected);
    QSignalSpy disk(control, &FileControl::sigDiskName);
    QSignalSpy list(control, &FileControl::sigAllDiskName);
    LogCapture log;

    control->setAllDiskName(after);
    QCOMPARE(control->getAllDiskName(), after);
    QCOMPARE(control->getDiskName(), expected);
    QCOMPARE(disk.size(), diskSignals);
    QCOMPARE(list.size(), listSignals);
    // The log line has to appear exactly when the list signal does, so an unchanged list leaves no
    // trace.
    QCOMPARE(log.contains(QStringLiteral("AllDiskName")), listSignals > 0);
    // The model shows the disk the control selected.
    QCOMPARE(model()->currentDiskName(), expected);
}

// Writing a property's current value does not list anything again; a new
// value reaches the model.
void TestFileControl::unchangedValues()
{
    FileControl *control = start();
    control->setDiskName(QStringLiteral("USB1"));
    QDir().mkpath(mRig.root("/ftp/USB1/data"));
    // The temporary QFile closes at the end of the statement and leaves an empty file. The folder
    // and both files are made after USB1 was selected, so listing the disk again would find new
    // entries and redraw the table.
    QVERIFY(QFile(mRig.root("/ftp/USB1/a.csv")).open(QIODevice::WriteOnly));
    QVERIFY(QFile(mRig.root("/ftp/USB1/b.png")).open(QIODevice::WriteOnly));
    QSignalSpy redrawn(FileTableModel::getInstance(), SIGNAL(dataChanged()));
    QSignalSpy disk(control, &FileControl::sigDiskName);
    QSignalSpy filter(control, &FileControl::sigFilterType);
    LogCapture log;

    control->setDiskName(QStringLiteral("USB1"));
    // "ALL" is the filter a new control starts with, so setting it must have no effect.
    control->setFilterType(QStringLiteral("ALL"));
    QCOMPARE(redrawn.size(), 0);
    QCOMPARE(disk.size() + filter.size(), 0);
    QVERIFY(!log.contains(QStringLiteral("setDiskName")));

    control->setFilterType(QStringLiteral("*.CSV"));
    QCOMPARE(control->getFilterType(), QStringLiteral("*.CSV"));
    QCOMPARE(filter.size(), 1);
    // The filter matches a.csv in spite of its capitals and hides both b.png and the folder
    // "data".
    QCOMPARE(tableRows().size(), 1);
    // A row is text with "|" between its columns, the name coming first.
    QCOMPARE(tableRows().at(0).section('|', 0, 0), QStringLiteral("a"));

    control->setDiskName(QStringLiteral("USB2"));
    QCOMPARE(disk.size(), 1);
    QVERIFY(log.contains(QStringLiteral("setDiskName")));
    QCOMPARE(model()->currentDiskName(), QStringLiteral("USB2"));
    // Nothing was put on USB2, so rows left here would belong to USB1.
    QVERIFY(tableRows().isEmpty());
}

// Each of the root window's file signals has one receiver, and they reach
// the model: a new folder is made and announced for renaming.
void TestFileControl::rootSignals()
{
    FileControl *control = start();
    // Exactly one receiver matters: with a second connection a single click would run the action
    // twice, for example making two folders.
    for (const char *signature : RootSignals)
        QVERIFY2(mRoot.receiversOf(signature) == 1, signature);

    // Opening the page fetches the disks and selects USB1, which gives the new folder its place.
    emit mRoot.filecontrol(true);
    QCOMPARE(control->getAllDiskName(), (QStringList { "USB1", "USB2" }));
    QSignalSpy newFolder(control, &FileControl::sigNewFolderMessage);
    QSignalSpy shown(control, &FileControl::sigCurrentShowPath);
    emit mRoot.newfile();
    QCOMPARE(newFolder.size(), 1);
    QVERIFY(QFileInfo(mRig.root(QStringLiteral("/ftp/USB1/New Folder"))).isDir());
    // The suffix "Folder" marks the entry as a folder. The path shown is relative to the disk,
    // "/New Folder/", and leftbtn() below goes back up to "/".
    emit mRoot.doubledirectory(QStringLiteral("New Folder"), QStringLiteral("Folder"));
    QCOMPARE(shown.last().at(0).toString(), QStringLiteral("/New Folder/"));
    emit mRoot.leftbtn();
    QCOMPARE(shown.last().at(0).toString(), QStringLiteral("/"));
}

// Without a system setup control only the three relays exist and the root
// window's signals do nothing.
void TestFileControl::withoutSystemSetup()
{
    // Started before start(), because the message is logged while the control is set up.
    LogCapture log;
    FileControl *control = start(false);
    QVERIFY(log.contains(QStringLiteral("mSystemSetupControl is null")));
    for (const char *signature : RootSignals)
        QVERIFY2(mRoot.receiversOf(signature) == 0, signature);

    // These emissions have no receiver, so the list stays empty and no folder appears, although
    // both disks are there.
    emit mRoot.filecontrol(true);
    emit mRoot.newfile();
    QVERIFY(control->getAllDiskName().isEmpty());
    QVERIFY(!QFileInfo::exists(mRig.root(QStringLiteral("/ftp/USB1/New Folder"))));

    QSignalSpy shown(control, &FileControl::sigCurrentShowPath);
    QSignalSpy newFolder(control, &FileControl::sigNewFolderMessage);
    // Calls the model directly, past the root window. Its disk list, shown path and new-folder
    // message still reach the control, which proves the three relays.
    model()->initUI();
    QCOMPARE(control->getAllDiskName(), (QStringList { "USB1", "USB2" }));
    QCOMPARE(control->getDiskName(), QStringLiteral("USB1"));
    QVERIFY(!shown.isEmpty());
    model()->onNewFile();
    QCOMPARE(newFolder.size(), 1);
}

// Opening the page shows the model's state; closing it changes nothing.
void TestFileControl::initUI()
{
    FileControl *control = start();
    QSignalSpy disk(control, &FileControl::sigDiskName);
    QSignalSpy filter(control, &FileControl::sigFilterType);
    QSignalSpy redrawn(FileTableModel::getInstance(), SIGNAL(dataChanged()));

    // The false state must neither fetch the disks nor announce a value; the list stays empty
    // until the page is really opened.
    control->initUI(false);
    QCOMPARE(disk.size() + filter.size() + redrawn.size(), 0);
    QVERIFY(control->getAllDiskName().isEmpty());
    QCOMPARE(control->getDiskName(), QString());

    control->setFilterType(QStringLiteral("*.CSV"));
    control->initUI(true);
    QCOMPARE(control->getDiskName(), QStringLiteral("USB1"));
    QCOMPARE(control->getAllDiskName(), (QStringList { "USB1", "USB2" }));
    QCOMPARE(disk.size(), 2);
    // The first signal comes from setFilterType() above, the second from initUI(true), which
    // announces the filter again although it has not changed.
    QCOMPARE(filter.size(), 2);
}

void TestFileControl::measureState()
{
    FileControl *control = start();
    // Selects USB1 first. Without a disk the folder would not be made in any case, and the check
    // below would prove nothing.
    emit mRoot.filecontrol(true);
    control->setMeasureState(true);
    {
        // Exists for this block only, so it covers the one prompt raised by newfile().
        PromptAnswers answers;
        emit mRoot.newfile();
    }
    // Exactly one prompt, number 52, is shown while measuring, and the folder is not made.
    QCOMPARE(mRig.windows().prompts(), QList<int> { 52 });
    QVERIFY(!QFileInfo::exists(mRig.root(QStringLiteral("/ftp/USB1/New Folder"))));
    PromptWin::instance()->hide();
    control->setMeasureState(false);
    // The same signal now succeeds, so it was the measuring state alone that held it back.
    emit mRoot.newfile();
    QVERIFY(QFileInfo(mRig.root(QStringLiteral("/ftp/USB1/New Folder"))).isDir());
}

// The FTP client's login reaches the system setup control and the disk
// list; choosing "FTP" lists the server's root through the client.
void TestFileControl::ftpLogin()
{
    QTemporaryDir serverDir;
    QVERIFY(serverDir.isValid());
    // Made before the login, so the server's root has one entry to list.
    QVERIFY(QDir().mkpath(serverDir.path() + "/logs"));
    FtpServer server(serverDir.path());
    // Has to run before port() is read for the client below.
    QVERIFY(server.start());

    FileControl *control = start();
    emit mRoot.filecontrol(true);
    FileFtpModel *ftp = mSetup->getFileFtpModel();
    ftp->setCommandTimeout(5000);
    ftp->setPort(server.port());
    // Attached before the login starts, so the first change of state is counted as well.
    QSignalSpy connState(mSetup.get(), &SystemSetupControl::sigFtpCliConnState);
    ftp->connectToFtp(QStringLiteral("127.0.0.1"), server.user(), server.password(), true, 5);
    // Login goes on in the event loop, which this macro keeps running until the state turns true
    // or 30 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(mSetup->getFtpCliConnState(), 30000);
    QCOMPARE(connState.size(), 1);
    PromptWin::instance()->hide();

    // The list reaches the page when it opens next.
    emit mRoot.filecontrol(true);
    // "FTP" is added after the USB disks, so a login does not change which disk is first.
    QCOMPARE(control->getAllDiskName(), (QStringList { "USB1", "USB2", "FTP" }));
    control->setDiskName(QStringLiteral("FTP"));
    // The name "logs", an empty middle column and the type "Folder": the row comes from the
    // server's root, as neither USB disk has such a folder.
    QCOMPARE(tableRows(), QStringList { "logs||Folder" });

    ftp->disConnectToFtp(false);
    QTRY_VERIFY_WITH_TIMEOUT(!mSetup->getFtpCliConnState(), 30000);
    // Unlike after the login, the page is not opened again: a logout takes "FTP" off the list at
    // once. It was the selected disk, so the selection falls back to the first one, as in
    // diskList().
    QCOMPARE(control->getAllDiskName(), (QStringList { "USB1", "USB2" }));
    QCOMPARE(control->getDiskName(), QStringLiteral("USB1"));
    PromptWin::instance()->hide();
}

// An SD card's usage line reaches the system setup control.
void TestFileControl::sdMessage()
{
    // Stands in for the output of df: device, size, used, free, use in percent and mount point.
    // The checks below expect the free space "28G", the percentage as the number 5 and the device
    // name.
    QVERIFY(mRig.stubs().add("df", "/dev/mmcblk1p1  29G  1.2G  28G  5% /ftp/SD\n"));
    start();
    // Attached before the card is plugged in; the message arrives later through the event loop,
    // hence the waiting comparison.
    QSignalSpy sd(mSetup.get(), &SystemSetupControl::sigSDMsg);
    QVERIFY(mRig.plug(QStringLiteral("mmcblk1p1")));
    QTRY_COMPARE_WITH_TIMEOUT(sd.size(), 1, 30000);
    QCOMPARE(sd.at(0).at(0).toBool(), true);
    QCOMPARE(sd.at(0).at(1).toString(), QStringLiteral("28G"));
    QCOMPARE(sd.at(0).at(2).toDouble(), 5.0);
    QCOMPARE(sd.at(0).at(3).toString(), QStringLiteral("/dev/mmcblk1p1"));
    QVERIFY(mRig.stubs().add("df"));
}

// Creates a full application object, which the prompt windows and the QML engine need.
QTEST_MAIN(TestFileControl)
#include "tst_filecontrol.moc"
