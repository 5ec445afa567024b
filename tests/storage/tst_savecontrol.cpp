// The save settings control with the real engine, the real file manager
// control and model on the private bus ("USB1" mounted) and a measure
// control: how the settings reach the engine and "config/save.conf".
#include "FileTestKit.h"
#include "LogCapture.h"
#include "control/ChannelControl.h"
#include "control/FileControl.h"
#include "control/MeasureControl.h"
#include "control/SaveControl.h"
#include "view/ViewPrompts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace filetest;

namespace {

// The root window's save signals, with the signatures the control connects.
class RootStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString operatorFileObj MEMBER operatorFileObj)
public:
    // Which page asked for a path. wiring() sets it before it emits toExcrouter and checks the
    // paths right after, so the control has to read it while it handles that signal.
    QString operatorFileObj;
signals:
    void savemanual();
    void savecontrol(bool state);
    void toExcrouter(QString path);
};

// The folder the engine last got for `kind`, read from its log.
QString enginePath(const LogCapture &log, int kind)
{
    // Tied to the wording of the engine's log line: for kind 1, setSavePath 1 "/data" gives /data.
    // The number keeps the other save's lines out.
    const QRegularExpression line(
        QStringLiteral("^setSavePath %1 \"(.*)\"$").arg(kind));
    // Tells "no call logged" apart from a call with an empty path, which savePath() expects for
    // refused folders.
    QString path = QStringLiteral("<none>");
    for (const QString &message : log.messages()) {
        const auto match = line.match(message);
        // No break on a match: a later line overwrites an earlier one, so the last call wins.
        // diskChanges() relies on this, using one log for both the pull and the return of the
        // disk.
        if (match.hasMatch())
            path = match.captured(1);
    }
    return path;
}

} // namespace

// Each test calls start() for a fresh set of controls, then compares what a setting change leaves
// in three places: the engine (its log or its model), the control's getters and signals, and the
// stored file.
class TestSaveControl : public QObject
{
    Q_OBJECT

    FileRig mRig;
    // Shared by all tests, from initTestCase() to cleanupTestCase(); the controls below are made
    // anew for each test.
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    std::unique_ptr<ChannelControl> mChannel;
    std::unique_ptr<MeasureControl> mMeasure;
    std::unique_ptr<FileControl> mFile;
    std::unique_ptr<SaveControl> mSave;
    RootStandIn mRoot;

    QString confPath()
    {
        return mRig.hub().root().appDir() + QStringLiteral("/config/save.conf");
    }
    // Reads the file again on each call, so a check sees what is on disk at that moment. An absent
    // key reads as 0 or as an empty string.
    QJsonObject conf()
    {
        return QJsonDocument::fromJson(readBytes(confPath())).object();
    }
    // Only of use before start(), because the control loads its settings there.
    void writeConf(const QJsonObject &json)
    {
        QDir().mkpath(mRig.hub().root().appDir() + QStringLiteral("/config"));
        QVERIFY(writeBytes(confPath(), QJsonDocument(json).toJson()));
    }
    // The controls as start-up makes them; the file settings as stored.
    void start()
    {
        mChannel.reset(new ChannelControl);
        mMeasure.reset(new MeasureControl);
        mMeasure->init(*mEngine);
        mFile.reset(new FileControl);
        mFile->init(*mEngine, nullptr);
        mFile->setRootObject(&mRoot);
        mFile->initArgs();
        // Plugged in while the file manager runs, so its disk list has it.
        QVERIFY(mRig.plug(QStringLiteral("sda1")));
        // The disk turns up asynchronously. The save control is made only once USB1 is listed, so
        // its paths can be resolved from the start.
        QTRY_COMPARE_WITH_TIMEOUT(mFile->getAllDiskName(), QStringList { "USB1" }, 10000);
        mSave.reset(new SaveControl);
        mSave->init(*mEngine, mMeasure.get(), mFile.get(), mChannel.get());
        mSave->setRootObject(&mRoot);
        MessageWin::getInstance()->setIsShow(false);
        mSave->initArgs();
        MessageWin::getInstance()->setIsShow(true);
        PromptWin::instance()->hide();
        // Drops what start-up recorded, so that prompts() lists only what comes afterwards.
        mRig.windows().clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(mRig.bus().isValid(), "no private bus");
        mEngine.reset(new QQmlApplicationEngine);
    }
    void init()
    {
        QVERIFY(mRig.start());
        // Without a stored file the control starts from its defaults; loading() writes its own
        // file after this point.
        QFile::remove(confPath());
    }
    // Takes the controls down in the reverse order of start(): the save control was given plain
    // pointers to the other three, so it has to go first.
    void cleanup()
    {
        mSave.reset();
        mFile.reset();
        mMeasure.reset();
        mChannel.reset();
        mRig.end();
    }
    void cleanupTestCase() { mEngine.reset(); }

    void savePath_data();
    void savePath();
    void diskChanges();
    void ordinarySetter();
    void customName();
    void divideTime();
    void initProperty();
    void loading();
    void wiring();
};

void TestSaveControl::savePath_data()
{
    QTest::addColumn<QString>("path");
    // Below the test root unless empty or "<none>".
    QTest::addColumn<QString>("engine");

    // The disk name is replaced by its mount path and the folder part is appended.
    QTest::newRow("a folder on a mounted disk") << "USB1/data" << "/ftp/USB1/data";
    QTest::newRow("internal storage, empty folder part") << "LOCAL/" << "/LOCAL";
    // An empty mount path leaves just the folder part; diskChanges() meets the same form when a
    // stick is pulled.
    QTest::newRow("a disk without mount path") << "FTP/x" << "/x";
    // This row and the next two are refused: the engine gets an empty path, while the setting
    // keeps the text as given.
    QTest::newRow("leaving the disk") << "USB1/../x" << "";
    QTest::newRow("a dot part") << "USB1/./x" << "";
    QTest::newRow("a backslash") << "USB1/a\\b" << "";
    QTest::newRow("no folder: unchanged") << "USB1" << "USB1";
}

void TestSaveControl::savePath()
{
    QFETCH(QString, path);
    QFETCH(QString, engine);
    start();
    const QString mount = mFile->getFileModel()->getDiskPath(QStringLiteral("USB1"));
    QCOMPARE(mount, mRig.root(QStringLiteral("/ftp/USB1")));

    // Both saves go through the same rows, each with a new log and new spies, so the counts and
    // the path belong to a single setter call.
    for (int kind : { SAVE_AUTO, SAVE_MANUAL }) {
        LogCapture log;
        QSignalSpy autoSpy(mSave.get(), &SaveControl::sigAutoSavePath);
        QSignalSpy manualSpy(mSave.get(), &SaveControl::sigManualSavePath);
        if (kind == SAVE_AUTO)
            mSave->setAutoSavePath(path);
        else
            mSave->setManualSavePath(path);
        // Rows that start with a slash are moved below the test root. The FTP row is left out
        // because no mount path is put before its "/x".
        const QString expected
            = engine.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("FTP"))
            ? mRig.root(engine)
            : engine;
        QCOMPARE(enginePath(log, kind), expected);
        // The getter and the file hold the path as the user chose it, not the resolved one, so it
        // can be resolved again when the disk changes.
        QCOMPARE(kind == SAVE_AUTO ? mSave->getAutoSavePath() : mSave->getManualSavePath(), path);
        QCOMPARE(conf().value(kind == SAVE_AUTO ? "autoSavePath" : "manualSavePath").toString(),
            path);
        QCOMPARE(autoSpy.count(), kind == SAVE_AUTO ? 1 : 0);
        QCOMPARE(manualSpy.count(), kind == SAVE_MANUAL ? 1 : 0);
    }
}

void TestSaveControl::diskChanges()
{
    start();
    mSave->setAutoSavePath(QStringLiteral("USB1/data"));
    mSave->setManualSavePath(QStringLiteral("USB1/data"));
    // Started after the setters, so the paths found in it come from the disk change alone.
    LogCapture log;
    QVERIFY(mRig.pull(QStringLiteral("sda1")));
    QTRY_COMPARE_WITH_TIMEOUT(enginePath(log, SAVE_AUTO), QStringLiteral("/data"), 10000);
    // No wait of its own: the manual path must have been renewed by the time the auto path is
    // seen.
    QCOMPARE(enginePath(log, SAVE_MANUAL), QStringLiteral("/data"));
    QCOMPARE(mSave->getAutoSavePath(), QStringLiteral("USB1/data"));

    // A run started now has no disk to save on, and says so.
    Prompts::install(ViewPrompts::instance());
    // Takes the prompts out again even when a failed check leaves the test early.
    const auto silent = qScopeGuard([] { Prompts::install(nullptr); });
    mSave->setAutoIsSave(true);
    // True although nothing is saved: a missing disk refuses the save, not the run.
    QVERIFY(mSave->getSaveModel()->autoSaveStart());
    QVERIFY(!mSave->getSaveModel()->isAutoSaving());
    QCOMPARE(mRig.windows().prompts(), QList<int> { 68 });

    // The disk returns under another device name; the stored "USB1/data" resolves again because it
    // names the disk, not the device.
    QVERIFY(mRig.plug(QStringLiteral("sdc1")));
    const QString back = mRig.root(QStringLiteral("/ftp/USB1/data"));
    QTRY_COMPARE_WITH_TIMEOUT(enginePath(log, SAVE_AUTO), back, 10000);
    QCOMPARE(enginePath(log, SAVE_MANUAL), back);
    // Back, the disk is no reason to refuse any more.
    PromptWin::instance()->hide();
    // The 68 from the refused start is still recorded and would fail the last check.
    mRig.windows().clear();
    (void)mSave->getSaveModel()->autoSaveStart();
    mSave->getSaveModel()->autoSaveEnd();
    QVERIFY(!mRig.windows().prompts().contains(68));
}

void TestSaveControl::ordinarySetter()
{
    start();
    QSignalSpy spy(mSave.get(), &SaveControl::sigAutoFileNameType);
    mSave->setAutoFileNameType(1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(conf().value("autoFileNameType").toInt(), 1);
    const QDateTime written = QFileInfo(confPath()).lastModified();
    // With the file gone, any write would bring it back, so its absence shows that setting the
    // same value stores nothing.
    QFile::remove(confPath());
    mSave->setAutoFileNameType(1);
    QCOMPARE(spy.count(), 1);
    QVERIFY2(!QFile::exists(confPath()), "an unchanged value rewrote the settings");
    Q_UNUSED(written);
}

void TestSaveControl::customName()
{
    start();
    QCOMPARE(mSave->getAutoCustomName(), QStringLiteral("file"));
    QSignalSpy spy(mSave.get(), &SaveControl::sigAutoCustomName);
    {
        // Has to exist before the setter runs, as it answers the prompt raised there.
        PromptAnswers answers;
        LogCapture log;
        mSave->setAutoCustomName(QStringLiteral("test_1"));
        QCOMPARE(mRig.windows().prompts(), QList<int>({ -1 }));
        QCOMPARE(PromptWin::instance()
                     ->findChild<QTextEdit *>(QStringLiteral("textEdit"))
                     ->toPlainText(),
            QStringLiteral("File names only support numbers, uppercase and lowercase letters!"));
        QVERIFY(log.contains(QStringLiteral("test_1")));
        QCOMPARE(answers.answered, 1);
    }
    // A refused name changes neither the value nor the signal count; the empty name below is
    // accepted.
    QCOMPARE(mSave->getAutoCustomName(), QStringLiteral("file"));
    QCOMPARE(spy.count(), 0);

    mSave->setAutoCustomName(QString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(mSave->getAutoCustomName(), QString());
    QCOMPARE(conf().value("autoCustomName").toString(), QString());
}

void TestSaveControl::divideTime()
{
    start();
    QCOMPARE(mSave->getSaveModel()->getDivideRecords(), quint64(600));
    mSave->setAutoDivideHour(1);
    // One hour on top of the default ten minutes, at one record a second: 3600 + 600.
    QCOMPARE(mSave->getSaveModel()->getDivideRecords(), quint64(4200));
    // More days than 32 bits of seconds hold: clamped, not wrapped.
    mSave->setAutoDivideDay(30000);
    // 30000 days are 2,592,000,000 seconds, above the 2,147,483,647 that INT_MAX holds.
    QCOMPARE(mSave->getSaveModel()->getDivideRecords(), quint64(INT_MAX));
}

void TestSaveControl::initProperty()
{
    start();
    mSave->setAutoSavePath(QStringLiteral("USB1/data"));
    mSave->setAutoFileSaveType(1);
    mSave->setManualDecimationFactor(5);
    mSave->setAutoDivideMin(20);
    mSave->setManualSaveKeySet(0);
    // The spies come after the setters, so they count only the reset's signals. Each value set
    // above differs from its default, and a setting already at its default must stay silent.
    QSignalSpy type(mSave.get(), &SaveControl::sigAutoFileSaveType);
    QSignalSpy factor(mSave.get(), &SaveControl::sigManualDecimationFactor);
    QSignalSpy min(mSave.get(), &SaveControl::sigAutoDivideMin);
    QSignalSpy key(mSave.get(), &SaveControl::sigManualSaveKeySet);
    QSignalSpy unchanged(mSave.get(), &SaveControl::sigManualFileSaveType);
    mSave->initProperty();
    QCOMPARE(type.count(), 1);
    QCOMPARE(factor.count(), 1);
    QCOMPARE(min.count(), 1);
    QCOMPARE(key.count(), 1);
    QCOMPARE(unchanged.count(), 0);
    QCOMPARE(mSave->getSaveModel()->getDivideRecords(), quint64(600));
    const QJsonObject json = conf();
    QCOMPARE(json.value("autoSavePath").toString(), QString());
    QCOMPARE(json.value("autoFileSaveType").toInt(), 0);
    QCOMPARE(json.value("manualDecimationFactor").toInt(), 2);
    QCOMPARE(json.value("manualSaveKeySet").toInt(), 1);
}

void TestSaveControl::loading()
{
    // The underscore makes the first name invalid, while "abc9" has only letters and digits. Keys
    // left out here must come up with their defaults.
    writeConf({ { "autoCustomName", "test_1" }, { "manualCustomName", "abc9" },
        { "autoFileNameType", 2 }, { "autoDivideDay", 1 }, { "autoDecimation", true },
        { "autoDecimationFactor", 4 }, { "manualSavePath", "USB1/../../LOCAL" } });
    start();
    // Unlike in customName(), a bad name from the file is dropped without a prompt.
    QCOMPARE(mRig.windows().prompts(), QList<int>());
    // The bad name dropped: the empty name the control starts with stays.
    QCOMPARE(mSave->getAutoCustomName(), QString());
    QCOMPARE(mSave->getManualCustomName(), QStringLiteral("abc9"));
    QCOMPARE(mSave->getAutoFileNameType(), 2);
    QCOMPARE(mSave->getAutoDecimation(), true);
    QCOMPARE(mSave->getAutoDecimationFactor(), 4);
    QCOMPARE(mSave->getManualSavePath(), QStringLiteral("USB1/../../LOCAL"));
    QCOMPARE(mSave->getManualFileNameType(), 0);
    QCOMPARE(mSave->getManualSaveKeySet(), 1);
    // One day from the file plus the default ten minutes, which the file does not mention.
    QCOMPARE(mSave->getSaveModel()->getDivideRecords(), quint64(86400 + 600));
}

void TestSaveControl::wiring()
{
    start();
    QCOMPARE(mSave->getFileControl(), mFile.get());
    QVERIFY(mSave->getSaveModel());
    LogCapture log;
    emit mRoot.savecontrol(true);
    QVERIFY(log.contains(QStringLiteral("initUI true")));

    // The file page's chosen folder goes to the save that asked for it;
    // the upgrade's package is none of the save's business.
    const QString autoPath = mSave->getAutoSavePath();
    const QString manualPath = mSave->getManualSavePath();
    // Makes sure the path sent below is a real change, or the later check would prove nothing.
    QVERIFY(manualPath != QLatin1String("USB1/data/"));
    mRoot.operatorFileObj = QStringLiteral("Systemupgrade");
    emit mRoot.toExcrouter(QStringLiteral("USB1/pkg/a.deb"));
    QCOMPARE(mSave->getAutoSavePath(), autoPath);
    QCOMPARE(mSave->getManualSavePath(), manualPath);
    mRoot.operatorFileObj = QStringLiteral("ManualSave");
    emit mRoot.toExcrouter(QStringLiteral("USB1/data/"));
    QCOMPARE(mSave->getManualSavePath(), QStringLiteral("USB1/data/"));
    QCOMPARE(mSave->getAutoSavePath(), autoPath);
    QCOMPARE(conf().value("manualSavePath").toString(), QStringLiteral("USB1/data/"));

    // Without a channel control the file control is not kept; without a
    // measure control the root's signals are not connected.
    SaveControl bare;
    bare.init(*mEngine, nullptr, mFile.get(), nullptr);
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(bare.getFileControl(), static_cast<FileControl *>(nullptr));
    RootStandIn other;
    bare.setRootObject(&other);
    QVERIFY(log.contains(QStringLiteral("mMeasureControl is null")));
    QVERIFY(log.contains(QStringLiteral("mChannelControl is null")));
}

// The prompt and message windows are widgets, so this test needs the full application object, not
// the guiless one.
QTEST_MAIN(TestSaveControl)
#include "tst_savecontrol.moc"
