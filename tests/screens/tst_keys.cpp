// The front-panel keys: key events sent through the application with the
// controls wired and both filters installed as start-up installs them. A
// probe filter on the receiving window tells which events were passed on.
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include "view/HiddenConfig.h"
#include "view/PromptWin.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

const QString PowerOff = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_off");
const QString PowerMode = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");

// Counts the key presses that reach the object it watches (the releases of
// most panel keys pass on; their presses are the actions).
class KeyProbe : public QObject
{
public:
    int keys = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

struct Rig
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;
    KeyProbe probe;

    Rig()
    {
        hub.root().writeFile(PowerOff, QByteArray());
        // External power, the lock switch at "nothing locked".
        hub.root().writeFile(PowerMode, QByteArray::number(2 << 18, 16) + '\n');
        hub.stubs().add(QStringLiteral("sync"));
        hub.hub();
        controls.reset(new RootControls);
        controls->installEventFilters(*QCoreApplication::instance());
        controls->root->installEventFilter(&probe);
        screen().setPollInterval(24 * 3600 * 1000);
        screen().setEscHoldMs(150);
        screen().setPowerHoldMs(150);
        screen().setBootPage(true);
    }
    ~Rig()
    {
        PromptWin::instance()->hide();
        HiddenConfig::getInstance()->hide();
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    ScreenControl &screen() { return controls->screen; }
    SystemSetupControl &setup() { return controls->setup; }

    void send(QObject *target, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
        bool repeat = false)
    {
        QKeyEvent event(type, key, mods, QString(), repeat);
        QCoreApplication::sendEvent(target, &event);
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier, bool repeat = false)
    {
        send(controls->root, QEvent::KeyPress, key, mods, repeat);
    }
    void release(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        send(controls->root, QEvent::KeyRelease, key, mods);
    }
    void tap(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        press(key, mods);
        release(key, mods);
    }
    QByteArray powerWord() { return hub.root().readFile(PowerOff); }
    // The start key reaches the real hub, which refuses a run with no
    // channel switched on and says so in a prompt; close it as a user would
    // before the next key.
    void closeRefusal()
    {
        QTRY_VERIFY_WITH_TIMEOUT(PromptWin::instance()->isVisible(), 10000);
        PromptWin::instance()->hide();
    }
};

QByteArray signalOf(const char *name)
{
    return QByteArray("2") + name + "()";
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    // One row per panel key: the signal its press gives (on the screen
    // control, or on the wave control for the cursor keys), the log text
    // and the key-test mark it sets instead in key-test mode.
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("onWave");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QByteArray>("mark");
        auto row = [](const char *name, int key, const char *signal, const char *log,
                       const char *mark, bool onWave = false, int mods = Qt::ControlModifier) {
            QTest::newRow(name) << key << mods << onWave << signalOf(signal)
                                << QString::fromUtf8(log) << QByteArray(mark);
        };
        row("save", Qt::Key_K, "sigKeySave", "Ctrl+K Save", "keySave");
        row("start", Qt::Key_M, "sigKeyStartOrStop", "Ctrl+M Start", "keyStart");
        row("file", Qt::Key_3, "sigKeyFile", "Ctrl+3 File", "keyFile");
        row("select", Qt::Key_F, "sigKeySelect", "Ctrl+F Select", "keySelect");
        row("wave", Qt::Key_1, "sigShowWaveValue", "显示波形数值画面", "keyWave");
        row("unit+", Qt::Key_4, "sigUnitAdd", "单元+", "keyUnitAdd");
        row("unit-", Qt::Key_5, "sigUnitSub", "单元-", "keyUnitSub");
        row("channel+", Qt::Key_6, "sigChannelAdd", "通道+", "keyChAdd");
        row("channel-", Qt::Key_7, "sigChannelSub", "通道-", "keyChSub");
        row("monitor", Qt::Key_8, "sigMonitorBtn", "显示监控", "keyMonitor");
        row("wizard", Qt::Key_9, "sigSetUpWizard", "设置向导", "keyQuick");
        row("menu", Qt::Key_2, "sigMenuBarCycle", "2 菜单切换", "keySet");
        row("close popup", Qt::Key_Q, "sigKeyEscape", "关闭弹窗", "keyEsc");
        row("cursor >", Qt::Key_H, "sigCursorA", "Ctrl+H >", "keyRight", true);
        row("cursor <", Qt::Key_G, "sigCursorA", "Ctrl+G <", "keyLeft", true);
        row("cursor >>", Qt::Key_J, "sigCursorA", "Ctrl+J >>", "keyRightRight", true);
        row("cursor <<", Qt::Key_I, "sigCursorA", "Ctrl+I <<", "keyLeftLeft", true);
        row("full screen", Qt::Key_F12, "sigKeyFullScreen", "F12 全屏切换", "", false,
            Qt::NoModifier);
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, onWave);
        QFETCH(QByteArray, signal);
        QFETCH(QString, log);
        QFETCH(QByteArray, mark);
        const auto modifiers = Qt::KeyboardModifiers(mods);
        Rig rig;
        QObject *sender = onWave ? static_cast<QObject *>(&rig.controls->wave)
                                 : static_cast<QObject *>(&rig.screen());
        QSignalSpy spy(sender, signal.constData());
        QVERIFY(spy.isValid());
        LogCapture logs;
        // The quick-save key reaches the real save engine, which has no
        // data to save yet and says so in a modal prompt.
        std::unique_ptr<ModalAnswerer> noData;
        if (signal == signalOf("sigKeySave"))
            noData.reset(new ModalAnswerer(QStringLiteral("OK"), 10000));
        rig.tap(key, modifiers);
        QCOMPARE(spy.count(), 1);
        if (noData)
            QVERIFY(noData->answered());
        QVERIFY2(logs.contains(log), qPrintable(log));
        QCOMPARE(rig.probe.keys, 0);
        if (signal == signalOf("sigKeyStartOrStop"))
            rig.closeRefusal();

        // Key test: the key is marked instead (the close key acts as well,
        // full screen has no mark and acts).
        rig.setup().onSelfTest(true);
        spy.clear();
        rig.tap(key, modifiers);
        if (!mark.isEmpty())
            QCOMPARE(rig.setup().property(mark.constData()).toBool(), true);
        const bool alsoActs = mark.isEmpty() || key == Qt::Key_Q;
        QCOMPARE(spy.count(), alsoActs ? 1 : 0);
    }

    // The panel's arrow and Enter keys are the touch pages' own, except in
    // the key test: there they light their tiles and go no further. The
    // encoders' Alt+arrows light nothing.
    void keyTestArrowsAndEnter_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("UP") << int(Qt::Key_Up) << QByteArray("keyUpShift");
        QTest::newRow("DOWN") << int(Qt::Key_Down) << QByteArray("keyDownShift");
        QTest::newRow("LEFT") << int(Qt::Key_Left) << QByteArray("keyLeftShift");
        QTest::newRow("RIGHT") << int(Qt::Key_Right) << QByteArray("keyRightShift");
        QTest::newRow("ENTER") << int(Qt::Key_Return) << QByteArray("keyEnterShift");
        QTest::newRow("keypad ENTER") << int(Qt::Key_Enter) << QByteArray("keyEnterShift");
    }
    void keyTestArrowsAndEnter()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, mark);
        Rig rig;
        rig.tap(key);
        QVERIFY(rig.probe.keys > 0);
        QCOMPARE(rig.setup().property(mark.constData()).toBool(), false);

        rig.setup().onSelfTest(true);
        rig.probe.keys = 0;
        rig.tap(key, Qt::AltModifier);
        QCOMPARE(rig.setup().property(mark.constData()).toBool(), false);
        rig.probe.keys = 0;
        rig.tap(key);
        QCOMPARE(rig.setup().property(mark.constData()).toBool(), true);
        QCOMPARE(rig.probe.keys, 0);
        // Only its own tile.
        const QMetaObject *meta = rig.setup().metaObject();
        int lit = 0;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QByteArray name = meta->property(i).name();
            if (name.startsWith("key") && meta->property(i).read(&rig.setup()).toBool())
                ++lit;
        }
        QCOMPARE(lit, 1);

        // Out of the key test they are the pages' again.
        rig.setup().onSelfTest(false);
        rig.tap(key);
        QVERIFY(rig.probe.keys > 0);
    }

    // With the cursor last selected by touch being 1 or 2, the move keys
    // move cursor B; with `keySelect` on they move the waveform.
    void moveTargets()
    {
        Rig rig;
        QSignalSpy cursorA(&rig.controls->wave, &WaveControl::sigCursorA);
        QSignalSpy cursorB(&rig.controls->wave, &WaveControl::sigCursorB);
        QSignalSpy wave(&rig.screen(), &ScreenControl::sigMoveWave);
        emit rig.controls->waveItem()->sigCurSelectCursor(2);
        rig.tap(Qt::Key_J);
        QCOMPARE(cursorB.count(), 1);
        emit rig.controls->waveItem()->sigCurSelectCursor(3);
        rig.tap(Qt::Key_I);
        QCOMPARE(cursorA.count(), 1);
        rig.tap(Qt::Key_F);
        rig.tap(Qt::Key_J);
        rig.tap(Qt::Key_G);
        QCOMPARE(wave.count(), 2);
        QCOMPARE(wave.at(0).at(0).toInt(), 10);
        QCOMPARE(wave.at(1).at(0).toInt(), -1);
        QCOMPARE(cursorA.count() + cursorB.count(), 2);
    }

    void passedOn()
    {
        Rig rig;
        QSignalSpy startStop(&rig.screen(), &ScreenControl::sigKeyStartOrStop);
        QSignalSpy file(&rig.screen(), &ScreenControl::sigKeyFile);
        // Ctrl+L without a run and Ctrl+M during one are not the run's.
        rig.tap(Qt::Key_L);
        QVERIFY(rig.probe.keys > 0);
        rig.screen().onTestStart(true);
        rig.probe.keys = 0;
        rig.tap(Qt::Key_M);
        QVERIFY(rig.probe.keys > 0);
        QCOMPARE(startStop.count(), 0);
        rig.tap(Qt::Key_L);
        QCOMPARE(startStop.count(), 1);
        rig.closeRefusal();
        // Keys that are the touch pages' own.
        rig.probe.keys = 0;
        rig.tap(Qt::Key_Right, Qt::NoModifier);
        QVERIFY(rig.probe.keys > 0);
        // Auto-repeat is consumed without action.
        rig.probe.keys = 0;
        rig.press(Qt::Key_3, Qt::ControlModifier, true);
        QCOMPARE(rig.probe.keys, 0);
        QCOMPARE(file.count(), 0);
        // Before start-up has finished everything passes.
        rig.screen().setBootPage(false);
        rig.tap(Qt::Key_3);
        QVERIFY(rig.probe.keys > 0);
        QCOMPARE(file.count(), 0);
    }

    void escShortAndLong()
    {
        Rig rig;
        QSignalSpy escape(&rig.screen(), &ScreenControl::sigKeyEscape);
        QSignalSpy file(&rig.screen(), &ScreenControl::sigKeyFile);
        rig.tap(Qt::Key_Escape);
        QCOMPARE(escape.count(), 1);
        QCOMPARE(rig.screen().getKeyLock(), false);

        // Held past the hold time: the lock toggles and the release says
        // nothing.
        rig.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(rig.screen().getKeyLock(), 10000);
        rig.release(Qt::Key_Escape);
        QCOMPARE(escape.count(), 1);
        QCOMPARE(rig.screen().getIsLock(), false);

        // Locked: only Esc acts.
        rig.tap(Qt::Key_3);
        QCOMPARE(file.count(), 0);
        QCOMPARE(rig.probe.keys, 0);
        rig.tap(Qt::Key_Escape);
        QCOMPARE(escape.count(), 2);

        rig.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.screen().getKeyLock(), 10000);
        rig.release(Qt::Key_Escape);
        rig.tap(Qt::Key_3);
        QCOMPARE(file.count(), 1);
        QCOMPARE(escape.count(), 2);
    }

    void displayOff()
    {
        Rig rig;
        QSignalSpy file(&rig.screen(), &ScreenControl::sigKeyFile);
        rig.setup().setLCDTurnOff(true);
        rig.press(Qt::Key_3);
        QCOMPARE(rig.setup().getLCDTurnOff(), true);
        rig.release(Qt::Key_3);
        QCOMPARE(rig.setup().getLCDTurnOff(), false);
        QCOMPARE(file.count(), 0);
        QCOMPARE(rig.probe.keys, 0);

        // Locked, a dark display wakes only with Esc.
        rig.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(rig.screen().getKeyLock(), 10000);
        rig.release(Qt::Key_Escape);
        rig.setup().setLCDTurnOff(true);
        rig.tap(Qt::Key_3);
        QCOMPARE(rig.setup().getLCDTurnOff(), true);
        rig.tap(Qt::Key_Escape);
        QCOMPARE(rig.setup().getLCDTurnOff(), false);
    }

    // Under remote control only the power key and Esc act; a short power
    // press is followed by the shutdown question after the hold time.
    void remoteControl()
    {
        Rig rig;
        QSignalSpy file(&rig.screen(), &ScreenControl::sigKeyFile);
        QSignalSpy escape(&rig.screen(), &ScreenControl::sigKeyEscape);
        QSignalSpy stop(&rig.screen(), &ScreenControl::sigStopBeforePowerOff);
        rig.screen().setRemoteState(true);
        rig.tap(Qt::Key_3);
        QCOMPARE(file.count(), 0);
        rig.tap(Qt::Key_Escape);
        QCOMPARE(escape.count(), 1);

        ModalAnswerer cancel(QStringLiteral("Cancel"), 10000);
        rig.tap(Qt::Key_P);
        QTRY_VERIFY_WITH_TIMEOUT(cancel.answered(), 10000);
        QVERIFY(cancel.shownText().contains(QStringLiteral("Are you sure to confirm Shutdown?")));
        QCOMPARE(stop.count(), 0);
        QCOMPARE(rig.powerWord(), QByteArray());

        ModalAnswerer ok(QStringLiteral("OK"), 10000);
        rig.tap(Qt::Key_P);
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered(), 10000);
        QCOMPARE(stop.count(), 1);
        QCOMPARE(rig.hub.stubs().calls(QStringLiteral("sync")).size(), 1);
        QCOMPARE(rig.powerWord(), QByteArray("0x01\n"));
    }

    // Outside remote control a release before the hold time cancels it.
    void powerKeyReleasedEarly()
    {
        Rig rig;
        rig.screen().setPowerHoldMs(300);
        rig.tap(Qt::Key_P);
        QTest::qWait(600);
        QVERIFY(!PromptWin::instance()->isVisible());
    }

    void saveDuringRun()
    {
        Rig rig;
        QSignalSpy save(&rig.screen(), &ScreenControl::sigKeySave);
        QSignalSpy open(&rig.screen(), &ScreenControl::sigKeyOpenSave);
        rig.screen().setTestState(true);
        ModalAnswerer answer(QStringLiteral("OK"), 10000);
        rig.tap(Qt::Key_K);
        QVERIFY(answer.answered());
        QVERIFY(answer.shownText().contains(QStringLiteral("Cannot perform save while being measured！")));
        QCOMPARE(save.count(), 0);
        rig.screen().setTestState(false);
        rig.screen().manualSaveKeySet(0);
        rig.tap(Qt::Key_K);
        QCOMPARE(open.count(), 1);
        QCOMPARE(save.count(), 0);
    }

    // The unit keys step through the tabs of the Save and the Wave Display
    // screens as they do on the other screens, within the first and the last.
    void unitKeysStepTabs_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("tabProperty");
        QTest::newRow("Save") << "Save" << "savePage" << "currentIndex";
        QTest::newRow("Wave Display") << "Wave Display" << "wavePage" << "currentTab";
    }
    void unitKeysStepTabs()
    {
        QFETCH(QString, area);
        QFETCH(QString, pageName);
        QFETCH(QString, tabProperty);
        Rig rig;
        QQuickItem *content = rig.controls->root->contentItem();
        QQuickItem *middle = findItem(content, QStringLiteral("mainMiddle"));
        QVERIFY(middle);
        QVariant index;
        QVERIFY(QMetaObject::invokeMethod(
            middle, "areaIndex", Q_RETURN_ARG(QVariant, index), Q_ARG(QVariant, area)));
        QVERIFY(QMetaObject::invokeMethod(middle, "openArea", Q_ARG(QVariant, index)));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = findItem(content, pageName)) != nullptr, 10000);
        // The save page's tabs are its TabBar's.
        QObject *tabs = pageName == QLatin1String("savePage")
            ? static_cast<QObject *>(findItem(page, QStringLiteral("saveTabs")))
            : page;
        const QByteArray tab = tabProperty.toLatin1();
        QCOMPARE(tabs->property(tab).toInt(), 0);
        rig.tap(Qt::Key_4);
        QCOMPARE(tabs->property(tab).toInt(), 1);
        rig.tap(Qt::Key_4);
        QCOMPARE(tabs->property(tab).toInt(), 1);
        rig.tap(Qt::Key_5);
        QCOMPARE(tabs->property(tab).toInt(), 0);
        rig.tap(Qt::Key_5);
        QCOMPARE(tabs->property(tab).toInt(), 0);
        QCOMPARE(rig.probe.keys, 0);
    }

    void startStopAsks()
    {
        Rig rig;
        QSignalSpy startStop(&rig.screen(), &ScreenControl::sigKeyStartOrStop);
        rig.setup().setOperationError(true);
        {
            ModalAnswerer cancel(QStringLiteral("Cancel"), 10000);
            rig.tap(Qt::Key_M);
            QVERIFY(cancel.shownText().contains(QStringLiteral("Do you want to start/stop testing?")));
        }
        QCOMPARE(startStop.count(), 0);
        ModalAnswerer ok(QStringLiteral("OK"), 10000);
        rig.tap(Qt::Key_M);
        QCOMPARE(startStop.count(), 1);
    }

    // The prompt dialog worked from the keys: an Enter whose press came
    // before the prompt opened does not answer it; Esc does (OK when that
    // is the only button); Enter pressed and released in it clicks.
    void promptKeyboard()
    {
        Rig rig;
        PromptWin *prompt = PromptWin::instance();
        rig.press(Qt::Key_Return, Qt::NoModifier);
        bool stillOpen = false;
        QTimer::singleShot(100, prompt, [&] {
            rig.send(prompt, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::processEvents();
            stillOpen = prompt->isVisible();
            rig.send(prompt, QEvent::KeyRelease, Qt::Key_Escape, Qt::ControlModifier);
        });
        rig.screen().onPopup(QStringLiteral("deb"));
        QVERIFY(stillOpen);
        QVERIFY(!prompt->isVisible());

        QSignalSpy startStop(&rig.screen(), &ScreenControl::sigKeyStartOrStop);
        rig.setup().setOperationError(true);
        QString pressedStyle;
        QTimer::singleShot(100, prompt, [&] {
            rig.send(prompt, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            pressedStyle = prompt->findChild<QPushButton *>(QStringLiteral("okButton"))->styleSheet();
            rig.send(prompt, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        });
        rig.tap(Qt::Key_M);
        QCOMPARE(pressedStyle,
            QStringLiteral("background-color: #f37132;color: white;border-radius: 5px;"));
        QCOMPARE(startStop.count(), 1);
        rig.closeRefusal();

        // Esc with Cancel shown cancels, also when its press came before.
        rig.screen().onTestStart(true);
        rig.press(Qt::Key_Escape);
        QTimer::singleShot(100, prompt, [&] {
            rig.send(prompt, QEvent::KeyRelease, Qt::Key_Escape, Qt::ControlModifier);
        });
        rig.tap(Qt::Key_L);
        QCOMPARE(startStop.count(), 1);
        QVERIFY(!prompt->isVisible());
    }

    // The Stop key (Ctrl+L, pressed and released) during a run under each
    // window a run can show, with the gates a key meets put up while the
    // window shows: unlocked it closes the prompt or the message and stops
    // the run (after the caller waiting at a prompt has its answer); with
    // the key lock, under remote control or with the display off it does
    // nothing, as with no window open (the display wakes on the release).
    void stopUnderEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("gate");
        const char *const windows[] = { "prompt 51", "prompt 52", "prompt 62", "notice 54",
            "save key prompt", "monitor message", "check error message", "empty message",
            "limit message", "keyboard" };
        for (const char *window : windows) {
            for (const char *gate : { "none", "key lock", "remote control", "display off" })
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, gate)))
                    << window << gate;
        }
    }
    void stopUnderEveryWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, gate);
        Rig rig;
        ScreenControl &screen = rig.screen();
        QObject *root = rig.controls->root;
        // The run is the screen's: the hub gets no key here.
        QObject::disconnect(&screen, &ScreenControl::sigKeyStartOrStop, nullptr, nullptr);
        QSignalSpy stops(&screen, &ScreenControl::sigKeyStartOrStop);
        screen.onTestStart(true);
        screen.setTestState(true);

        PromptWin *prompt = PromptWin::instance();
        const QMap<QString, QByteArray> messages { { "monitor message", "monitorPopup" },
            { "check error message", "showcheckerror" }, { "empty message", "showisempty" },
            { "limit message", "showpup" }, { "keyboard", "showkeyboard" } };
        const QByteArray flag = messages.value(window);
        const bool keyboard = window == QLatin1String("keyboard");
        auto shows = [&] {
            return flag.isEmpty() ? prompt->isVisible() : root->property(flag).toBool();
        };
        bool shownAtKey = false;
        bool closedByKey = false;
        auto stopKey = [&] {
            shownAtKey = shows();
            if (gate == QLatin1String("key lock")) {
                // The lock switch moved to "keys locked".
                rig.hub.root().writeFile(PowerMode, "0\n");
                screen.fileChange();
                QVERIFY(screen.getKeyLock());
            } else if (gate == QLatin1String("remote control")) {
                screen.setRemoteState(true);
            } else if (gate == QLatin1String("display off")) {
                rig.setup().setLCDTurnOff(true);
            }
            rig.tap(Qt::Key_L);
            closedByKey = !shows();
        };

        if (flag.isEmpty() && window != QLatin1String("notice 54")) {
            // A modal prompt: a caller waits for its answer meanwhile.
            QTimer keys;
            keys.setInterval(20);
            connect(&keys, &QTimer::timeout, prompt, [&] {
                if (!prompt->isVisible())
                    return;
                keys.stop();
                stopKey();
                // Left open, the prompt would hold this test in its loop.
                if (prompt->isVisible())
                    prompt->reject();
            });
            keys.start();
            if (window == QLatin1String("save key prompt")) {
                rig.tap(Qt::Key_K);
            } else {
                const int code = window.section(QLatin1Char(' '), 1).toInt();
                PromptWin::instance(PrompText(code), true, false)->exec();
            }
        } else {
            if (flag.isEmpty())
                PromptWin::instance(PROMPT_RECORD_INTERVAL_CHANGED, true, false)->show();
            else
                root->setProperty(flag, true);
            if (window == QLatin1String("check error message"))
                root->setProperty("checkErrorText", "Allowed: -150.0mV to 150.0mV");
            QTRY_VERIFY_WITH_TIMEOUT(shows(), 10000);
            if (!keyboard)
                QTRY_VERIFY_WITH_TIMEOUT(screen.getUiPrompt() || flag.isEmpty(), 10000);
            stopKey();
        }
        QVERIFY(shownAtKey);

        if (gate == QLatin1String("none")) {
            QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 10000);
            // What the window said is over with the run; a keyboard stays.
            QCOMPARE(closedByKey, !keyboard);
            QVERIFY(!screen.getUiPrompt());
        } else {
            QTest::qWait(200);
            QCOMPARE(stops.count(), 0);
            // Under remote control the cover closes the keyboards anyway.
            if (!(keyboard && gate == QLatin1String("remote control")))
                QVERIFY(!closedByKey);
            QCOMPARE(rig.setup().getLCDTurnOff(), false);
        }
        prompt->hide();
        if (!flag.isEmpty())
            root->setProperty(flag, false);
    }

    // With the question before a start or stop switched on, the Stop under
    // a prompt asks it, on the same dialog, once the prompt's caller has its
    // answer (Cancel); OK stops the run.
    void stopUnderPromptAsks()
    {
        Rig rig;
        ScreenControl &screen = rig.screen();
        QObject::disconnect(&screen, &ScreenControl::sigKeyStartOrStop, nullptr, nullptr);
        QSignalSpy stops(&screen, &ScreenControl::sigKeyStartOrStop);
        screen.onTestStart(true);
        rig.setup().setOperationError(true);
        PromptWin *prompt = PromptWin::instance();
        std::unique_ptr<ModalAnswerer> ok;
        QTimer keys;
        keys.setInterval(20);
        connect(&keys, &QTimer::timeout, prompt, [&] {
            if (!prompt->isVisible())
                return;
            keys.stop();
            rig.tap(Qt::Key_L);
            if (prompt->isVisible())
                prompt->reject();
            ok.reset(new ModalAnswerer(QStringLiteral("OK"), 10000));
        });
        keys.start();
        QCOMPARE(PromptWin::instance(PROMPT_MODULE_ERROR, true, false)->exec(),
            int(QDialog::Rejected));
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(ok->answered(), 10000);
        QVERIFY(ok->shownText().contains(QStringLiteral("Do you want to start/stop testing?")));
        QCOMPARE(stops.count(), 1);
    }

    void serviceWindow()
    {
        Rig rig;
        const auto chord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        rig.tap(Qt::Key_C, chord);
        QVERIFY(HiddenConfig::getInstance()->isVisible());
        rig.tap(Qt::Key_C, chord);
        QVERIFY(!HiddenConfig::getInstance()->isVisible());
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
