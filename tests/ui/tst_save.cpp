// The save pages in the real root window with the controls wired as the
// program wires them, on a private bus with the USB disk "USB1" holding
// "data", used as a person would: the save page opened from the main
// screen's menu, a folder chosen on the file page it hands over to, a
// refused file name, an auto save set to text with decimation and then fed
// as a run feeds it, a manual save after a recorded run, and "Save" refused
// while a run or monitor mode is active.
#include "../storage/SaveEngineKit.h"

#include "DiskBus.h"
#include "Globals.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "ProducerFeed.h"
#include "QuickTouch.h"
#include "data/BufferFileOpr.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

using savetest::CsvFile;
using savetest::SaveRig;

namespace {
const QStringList Channels { "U1-1", "U1-2", "U1-3" };
} // namespace

class TestSavePages : public PageTest
{
    Q_OBJECT

    // The bus before anything opens the system bus.
    DiskBus mBus;
    QQuickWindow *mWindow = nullptr;
    // The buffer files of the recorded run a manual save reads.
    BufferFileOpr mBuffer;

    QQuickItem *item(const QString &name) { return findItem(mPage, name); }
    QQuickItem *inWindow(const QString &name) { return findItem(mWindow->contentItem(), name); }
    QString usb(const QString &path) { return mRig->hub().root().rootDir() + "/ftp/USB1" + path; }
    QJsonObject conf()
    {
        QFile f(mRig->hub().root().appDir() + QStringLiteral("/config/save.conf"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }
    // The page in the main screen's page area.
    QQuickItem *shownPage()
    {
        QQuickItem *loader = inWindow(QStringLiteral("pageLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    // Waits until the main screen shows the page named `name`.
    bool pageShown(const QString &name)
    {
        return QTest::qWaitFor(
            [&] {
                QQuickItem *page = shownPage();
                mPage = page && page->objectName() == name ? page : nullptr;
                return mPage != nullptr;
            },
            30000);
    }
    // Opens the save page from the main screen's menu, as a person does; a
    // save page left open is closed first, so each case starts afresh.
    bool openPage()
    {
        // A prompt closed on this platform leaves no window active, and a
        // text field of an inactive window gets no keyboard.
        mWindow->requestActivate();
        if (!QTest::qWaitForWindowActive(mWindow))
            return false;
        QQuickItem *page = shownPage();
        if (page && page->objectName() == QLatin1String("savePage")) {
            if (!touch(mWindow, inWindow(QStringLiteral("menuSave")))
                || !QTest::qWaitFor([this] { return !shownPage(); }, 30000))
                return false;
        }
        return touch(mWindow, inWindow(QStringLiteral("menuSave")))
            && pageShown(QStringLiteral("savePage"));
    }
    // A double tap on a row of the file page, looked up right
    // before the touch: a listing replaces the rows' items.
    bool doubleTapRow(const QString &name)
    {
        QQuickItem *row = nullptr;
        const QString rowName = QStringLiteral("fileRow_") + name;
        const auto find = [&] { return (row = item(rowName)) != nullptr; };
        // The rows are placed with the next frame.
        if (!QTest::qWaitFor(find, 30000) || !nextFrame(mWindow))
            return false;
        if (!find())
            return false;
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseDClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    // "Select" (`select`) on the save page hands the screen to the file
    // page; there the disk "USB1", its folder "data" and confirm; the main
    // screen then shows the save page again.
    bool chooseDataFolder(const QString &select)
    {
        if (!touch(mWindow, item(select)) || !pageShown(QStringLiteral("filePage")))
            return false;
        const int disk = mControls->file.getAllDiskName().indexOf(QStringLiteral("USB1"));
        if (disk < 0 || !choose(mWindow, item(QStringLiteral("diskBox")), disk)
            || !doubleTapRow(QStringLiteral("data")))
            return false;
        QQuickItem *path = item(QStringLiteral("pathField"));
        if (!QTest::qWaitFor(
                [path] { return path->property("controltext").toString() == "/data/"; }, 30000))
            return false;
        return touch(mWindow, item(QStringLiteral("confirmIcon")))
            && pageShown(QStringLiteral("savePage"));
    }
    // Touches a switch until it shows `on`.
    bool switchTo(const QString &name, bool on)
    {
        QQuickItem *sw = item(name);
        if (sw && sw->property("checked").toBool() != on && !touch(mWindow, sw))
            return false;
        return sw && QTest::qWaitFor([&] { return sw->property("checked").toBool() == on; }, 30000);
    }
    void picture(const QString &name)
    {
        QTest::qWait(50);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(mWindow->winId()).toImage();
        shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/") + name);
    }

private slots:
    void initTestCase()
    {
        gElapsedTimer.start();
        QVERIFY2(mBus.isValid(), "no private bus");
        // Every QML warning of the interface counts: the save page shares
        // the screen with the main screen and the file page.
        makeRig(QStringLiteral(".qml"));
        HubFixture &hub = mRig->hub();
        QVERIFY(mBus.startWithDisks(hub.stubs(), hub.root().rootDir(), { "sda1" }));
        AppControls::registerQmlTypes();
        QVERIFY(startRig());
        mWindow = mControls->root;
        mControls->file.initArgs();
        mControls->save.initArgs();
        MessageWin::getInstance()->setIsShow(true);
        QVERIFY(QDir().mkpath(usb("/data")));
        // A card in slot 1 with three channels switched on: the columns of
        // every save.
        ChannelModel &registry = mControls->channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        for (const QString &ch : chOpensSnapshot())
            registry.setChSwitch(ch, false);
        for (const QString &ch : Channels)
            registry.setChSwitch(ch, true);
        QCOMPARE(chOpensSnapshot(), Channels);
        BUFFER_PATH = hub.root().appDir() + QStringLiteral("/buffer");
        QVERIFY(mRig->show());
    }
    void cleanupTestCase()
    {
        if (mControls)
            mControls->save.getSaveModel()->setBufferFileOpr(nullptr);
        PageTest::cleanupTestCase();
    }
    void cleanup()
    {
        PromptWin::instance()->hide();
        checkWarnings();
    }

    // "Select" hands the screen to the file page in the auto save's mode;
    // the folder confirmed there is the auto save path, shown on the save
    // page the main screen comes back to, and stored.
    void choosePath()
    {
        QVERIFY(openPage());
        QSignalSpy fileArea(mWindow, SIGNAL(filecontrol(bool)));
        QVERIFY(chooseDataFolder(QStringLiteral("autoSelect")));
        // The chooser ended with the file page.
        QCOMPARE(mWindow->property("operatorFileObj").toString(), QString());
        QCOMPARE(fileArea.size(), 2); // opened, then closed on the way back
        QCOMPARE(mControls->save.getAutoSavePath(), QStringLiteral("USB1/data/"));
        QCOMPARE(item(QStringLiteral("autoPathText"))->property("controltext").toString(),
            QStringLiteral("USB1/data/"));
        QCOMPARE(conf().value("autoSavePath").toString(), QStringLiteral("USB1/data/"));
        QCOMPARE(mControls->save.getManualSavePath(), QString());
        picture(QStringLiteral("save_auto.png"));
    }

    // A file name with "_" is refused with the prompt; the field goes back.
    void refusedName()
    {
        QVERIFY(openPage());
        ModalAnswerer answer;
        QQuickItem *input = item(QStringLiteral("autoNameInput"));
        QVERIFY(QMetaObject::invokeMethod(
            input, "textValChange", Q_ARG(QString, QStringLiteral("test_1"))));
        QVERIFY(answer.answered());
        QCOMPARE(answer.shownText(),
            QStringLiteral("File names only support numbers, uppercase and lowercase letters!"));
        QCOMPARE(mControls->save.getAutoCustomName(), QStringLiteral("file"));
        QCOMPARE(input->property("controltext").toString(), QStringLiteral("file"));
    }

    // "ASCII" and decimation factor 3 chosen on the auto save page: the next
    // run's auto file in the chosen folder holds every third sample, value
    // for value, timed from the first.
    void asciiEveryThirdSample()
    {
        QVERIFY(openPage());
        QVERIFY(chooseDataFolder(QStringLiteral("autoSelect")));
        QVERIFY(switchTo(QStringLiteral("autoWaveSwitch"), true));
        QVERIFY(touch(mWindow, item(QStringLiteral("autoAscii"))));
        QVERIFY(switchTo(QStringLiteral("autoDecimationSwitch"), true));
        QVERIFY(touch(mWindow, item(QStringLiteral("autoFactorInput"))));
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("showkeyboard").toBool(), 30000);
        QVERIFY(type({ "Clear", "3", "Enter" }));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->save.getAutoDecimationFactor(), 3, 30000);
        SaveControl &save = mControls->save;
        QVERIFY(save.getAutoIsSave());
        QCOMPARE(save.getAutoFileSaveType(), 1);
        QVERIFY(save.getAutoDecimation());
        const QJsonObject stored = conf();
        QCOMPARE(stored.value("autoFileSaveType").toInt(), 1);
        QCOMPARE(stored.value("autoDecimation").toBool(), true);
        QCOMPARE(stored.value("autoDecimationFactor").toInt(), 3);
        picture(QStringLiteral("save_auto_ascii.png"));

        // The run: the start on the GUI thread, the header and one task per
        // sample on the pool, the end on the GUI thread again.
        const double interval = 0.5;
        const int count = 10;
        SaveModel *engine = save.getSaveModel();
        engine->setRecordInterval(interval);
        QVERIFY(engine->autoSaveStart());
        QVERIFY(engine->isAutoSaving());
        QtConcurrent::run([engine] {
            engine->setTrigTime(QStringLiteral("2026-12-14 03:15:00.250"));
            engine->autoSaveHeadMsg();
            for (int i = 0; i < count; ++i) {
                QtConcurrent::run([engine, i] {
                    for (int k = 0; k < Channels.size(); ++k)
                        engine->autoSaveData(Channels.at(k), SaveRig::value(k, quint64(i)));
                    engine->autoSaveDataToFile();
                }).waitForFinished();
            }
        }).waitForFinished();
        engine->autoSaveEnd();
        engine->setDataNum(count);

        const QString folder = usb("/data/auto/wave");
        const QStringList files = QDir(folder).entryList({ "*.csv" }, QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        const CsvFile csv = CsvFile::readFile(folder + '/' + files.first());
        QVERIFY(csv.wholeLines);
        QCOMPARE(csv.channels, Channels);
        const QList<int> kept { 0, 3, 6, 9 };
        QCOMPARE(csv.times.size(), kept.size());
        for (int r = 0; r < kept.size(); ++r) {
            QCOMPARE(csv.times.at(r), kept.at(r) * interval);
            for (int k = 0; k < Channels.size(); ++k)
                QCOMPARE(csv.values.at(r).at(k), SaveRig::value(k, quint64(kept.at(r))));
        }
    }

    // The manual tab: its settings reach the control and "Save" asks the
    // root window for a manual save; without a path it is refused.
    void manualPage()
    {
        QVERIFY(openPage());
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("manualSaveButton"))->isVisible(), 30000);
        QVERIFY(touch(mWindow, item(QStringLiteral("manualAscii"))));
        QCOMPARE(mControls->save.getManualFileSaveType(), 1);
        QVERIFY(touch(mWindow, item(QStringLiteral("keySelectSave"))));
        QCOMPARE(mControls->save.getManualSaveKeySet(), 0);
        picture(QStringLiteral("save_manual.png"));
        QSignalSpy save(mWindow, SIGNAL(savemanual()));
        ModalAnswerer answer;
        QVERIFY(touch(mWindow, item(QStringLiteral("manualSaveButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(save.size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        QCOMPARE(answer.shownText(), QStringLiteral("The save path cannot be empty."));
    }

    // After a recorded run, "Save" on the manual page shows the busy window
    // while the recorded waveform is written into the chosen folder, then
    // "Save successfully.".
    void manualSaveAfterRun()
    {
        QVERIFY(openPage());
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("manualSelect"))->isVisible(), 30000);
        QVERIFY(chooseDataFolder(QStringLiteral("manualSelect")));
        QCOMPARE(mWindow->property("operatorFileObj").toString(), QString());
        QCOMPARE(mControls->save.getManualSavePath(), QStringLiteral("USB1/data/"));
        QCOMPARE(conf().value("manualSavePath").toString(), QStringLiteral("USB1/data/"));
        // Back on the manual tab, where the person was.
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("manualSaveButton"))->isVisible(), 30000);
        QVERIFY(touch(mWindow, item(QStringLiteral("manualAscii"))));
        QCOMPARE(mControls->save.getManualFileSaveType(), 1);

        // The run's buffer files and its sample count, as its stop leaves them.
        const quint64 count = 20;
        mBuffer.setMaxDataNum(count);
        mBuffer.setFileSize(count * 4);
        mBuffer.rmBufferDir();
        QVERIFY(mBuffer.initFile());
        QCOMPARE(mBuffer.getAllSaveChannel(), Channels);
        for (quint64 i = 0; i < count; ++i)
            for (int k = 0; k < Channels.size(); ++k)
                mBuffer.writeData(Channels.at(k), SaveRig::value(k, i));
        SaveModel *engine = mControls->save.getSaveModel();
        engine->setBufferFileOpr(&mBuffer);
        engine->setDataNum(qint64(count));
        const QStringList before = QDir(usb("/data")).entryList({ "*.csv" }, QDir::Files);

        // The busy window's text, read while it shows.
        QString busy;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&busy] {
            MessageWin *win = MessageWin::getInstance();
            if (win->isVisible() && busy.isEmpty())
                busy = win->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
        });
        watch.start(10);
        ModalAnswerer answer(QString(), 60000);
        QVERIFY(touch(mWindow, item(QStringLiteral("manualSaveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 60000);
        watch.stop();
        QCOMPARE(busy, QStringLiteral("Being saved, please wait..."));
        QCOMPARE(answer.shownText(), QStringLiteral("Save successfully."));
        QVERIFY(!MessageWin::getInstance()->isVisible());

        QStringList after = QDir(usb("/data")).entryList({ "*.csv" }, QDir::Files);
        for (const QString &old : before)
            after.removeOne(old);
        QCOMPARE(after.size(), 1);
        const CsvFile csv = CsvFile::readFile(usb("/data/") + after.first());
        QVERIFY(csv.wholeLines);
        QCOMPARE(csv.channels, Channels);
        QCOMPARE(csv.times.size(), int(count));
        for (quint64 i = 0; i < count; ++i)
            for (int k = 0; k < Channels.size(); ++k)
                QCOMPARE(csv.values.at(int(i)).at(k), SaveRig::value(k, i));
    }

    // While a run records, or monitor mode shows live values, "Save" on the
    // manual page shows disabled; a touch, and the root signal a stale page
    // could still send, say why instead of saving (the run emptied the
    // samples a save would read). Afterwards it saves again.
    void saveRefusedWhileRunning_data()
    {
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("run") << false << "Cannot perform save while being measured！";
        QTest::newRow("monitor") << true << "Cannot perform save while being monitored！";
    }
    void saveRefusedWhileRunning()
    {
        QFETCH(bool, monitor);
        QFETCH(QString, refusal);
        UnitControl &hub = mControls->unit;
        // As the program sizes it: a run holds pool threads for good.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        hub.setStopSettleMs(50);
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        mControls->measure.initArgs();
        ChannelModel &registry = mControls->channel.mChannelModel;
        feed::openPulse(registry, QStringLiteral("P1"));
        auto end = qScopeGuard([&] {
            hub.stopWithoutPrompt();
            registry.setChSwitch(QStringLiteral("P1"), false);
        });
        // Monitor mode closes the open page: the page is opened after.
        if (monitor)
            mControls->screen.setMonitorState(true);
        else
            emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(monitor ? hub.isMonitor() : hub.isMeasuring());
        QVERIFY(openPage());
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        QQuickItem *button = item(QStringLiteral("manualSaveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 30000);
        QVERIFY(!button->isEnabled());
        if (!monitor)
            picture(QStringLiteral("save_manual_run.png"));

        // An image save would not even look at the samples.
        const int type = mControls->save.getManualSaveType();
        mControls->save.setManualSaveType(1);
        QSignalSpy saving(mControls->save.getSaveModel(), &SaveModel::sigScreenShot);
        const auto refusedBy = [&](const std::function<void()> &attempt) {
            ModalAnswerer answer(QStringLiteral("OK"), 30000);
            attempt();
            return QTest::qWaitFor([&] { return answer.answered(); }, 30000)
                && answer.shownText() == refusal;
        };
        QVERIFY(refusedBy([&] { QVERIFY(touch(mWindow, button)); }));
        QVERIFY(refusedBy([&] { QVERIFY(QMetaObject::invokeMethod(mWindow, "savemanual")); }));
        QVERIFY(!MessageWin::getInstance()->isVisible());
        QCOMPARE(saving.count(), 0);

        if (monitor)
            mControls->screen.setMonitorState(false);
        else
            emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring() && !hub.isMonitor());
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 30000);
        // The save engine answers again: the waveform of a run that
        // recorded nothing.
        mControls->save.setManualSaveType(0);
        ModalAnswerer answer(QStringLiteral("OK"), 30000);
        QVERIFY(touch(mWindow, button));
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        QCOMPARE(answer.shownText(), QStringLiteral("Save data cannot be empty."));
        mControls->save.setManualSaveType(type);
    }

    // The labels of both tabs show in Chinese with the translation loaded.
    void chineseLabels()
    {
        QVERIFY(openPage());
        QVERIFY(touch(mWindow, item(QStringLiteral("autoTab"))));
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&zh);
        mControls->engine.retranslate();
        QStringList missing;
        for (const QString &text : { "自动保存", "手动保存", "自动命名", "波形数据", "抽点系数",
                 "分割时间", "数值计算结果" }) {
            if (!findItemWithText(mPage, text))
                missing << text;
        }
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        for (const QString &text : { "保存键设置", "快速保存", "保存类型", "范围", "保存" }) {
            if (!findItemWithText(mPage, text))
                missing << text;
        }
        QCoreApplication::removeTranslator(&zh);
        mControls->engine.retranslate();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }
};

QTEST_MAIN(TestSavePages)
#include "tst_save.moc"
