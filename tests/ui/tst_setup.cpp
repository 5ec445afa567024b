// The system setup screen in the real root window, with the thirteen
// controls wired as start-up wires them: every page loads cleanly, and a
// person's touches reach the settings file and the network commands.
#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "QuickTouch.h"
#include "RootControls.h"
#include "WarningRecorder.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The trailing slash matters because file names are appended directly: the row "TcpIp" becomes
// qrc:/ui/SystemSetupComponent/TcpIp.qml.
const QString PageDir = QStringLiteral("qrc:/ui/SystemSetupComponent/");

} // namespace

// One rig and one set of controls, built in initTestCase, serve all the tests here, so a setting
// or mode changed by one test is still there for the next. Qt Test runs the private slots in the
// order they are declared. Tests open a page, touch items found by name, then check the result in
// the controls, in the settings file or in the recorded network commands. Results that arrive
// through the event loop are polled for up to 30 seconds.
class TestSetupScreen : public PageTest
{
    Q_OBJECT

    QJsonObject stored()
    {
        // Reads the file anew on each call, so a polling check sees a write as soon as it lands. A
        // file that does not parse gives an empty object; its missing keys compare unequal to the
        // expected values, and the poll goes on.
        return QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/system.conf")))
            .object();
    }

    // Searches from the window's content item rather than from mPage, so items of nested pages are
    // found by the same call. The result is looked up afresh each time and must not be kept across
    // a page change.
    QQuickItem *item(const QString &name) { return findItem(mControls->root->contentItem(), name); }

private slots:
    void initTestCase()
    {
        // The backlight directory and the settings file are put in place before startRig, so they
        // already exist when the rig starts. A failed QVERIFY here makes Qt Test skip the
        // remaining tests.
        makeRig(QStringLiteral("SystemSetupComponent"));
        mHub->root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        writeBytes(
            mHub->root().appDir() + QStringLiteral("/config/system.conf"), "{\"language\": 1}");
        QVERIFY(startRig());
        mControls->installEventFilters(*QCoreApplication::instance());
        mControls->setup.initArgs();
        QVERIFY(mRig->show());
    }

    // Each page loads in the root window without a warning.
    void pageLoads_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *page : { "SystemSetup", "CommSetting", "Functions", "Communication",
                 "TcpIp", "WifiSetting", "FtpServer", "NetworkDrive", "SystemInfo", "NtpSetting" })
            QTest::newRow(page) << QString::fromLatin1(page);
    }
    void pageLoads()
    {
        QFETCH(QString, page);
        QVERIFY(open(PageDir + page + QStringLiteral(".qml")));
        // Turns the event loop for a moment, so that work the page puts off until after loading
        // still runs within this row.
        QTest::qWait(50);
    }

    // The page bar shows the pages; the front-panel unit keys move along it.
    void pageBar()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(item("commSettingPage"), 30000);
        // The walk by index: tab 5 is the system info page, one step back is the external alarm
        // page at 4, the first step forward returns to 5, and the second has nowhere to go.
        QVERIFY(touch(mControls->root, item("setupTab5")));
        QTRY_VERIFY_WITH_TIMEOUT(item("systemInfoPage"), 30000);
        // The signal is emitted directly in place of a key press, so this checks the page bar's
        // response and not the key decoding.
        emit mControls->screen.sigUnitSub();
        QTRY_VERIFY_WITH_TIMEOUT(item("externalAlarmPage"), 30000);
        emit mControls->screen.sigUnitAdd();
        emit mControls->screen.sigUnitAdd(); // past the last page: stays
        QTRY_VERIFY_WITH_TIMEOUT(item("systemInfoPage"), 30000);
        // The page was already the right one after the first step, so the index is checked too: it
        // must still be 5, neither 6 nor wrapped to 0.
        QCOMPARE(mPage->property("currentIndex").toInt(), 5);
    }

    // The external terminal's pages open from the page bar; a switch
    // touched on one lands in the system settings file.
    void externalPages_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("page");
        QTest::newRow("Voltage Input") << "Voltage Input"
                                       << "externalPage";
        QTest::newRow("External Input") << "External Input"
                                        << "externalInputPage";
        QTest::newRow("External Alarm") << "External Alarm"
                                        << "externalAlarmPage";
    }
    void externalPages()
    {
        QFETCH(QString, tab);
        QFETCH(QString, page);
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(item("commSettingPage"), 30000);
        // The tab is found by its visible text, so the row's string has to match the caption shown
        // on the bar.
        QQuickItem *caption = findItemWithText(mPage, tab);
        QVERIFY2(caption, qPrintable(tab));
        QVERIFY(touch(mControls->root, caption));
        QTRY_VERIFY_WITH_TIMEOUT(item(page), 30000);
        // The other two rows end once their page has appeared; the switch below belongs to the
        // external input page.
        if (page != QLatin1String("externalInputPage"))
            return;
        QVERIFY(touch(mControls->root, item("extOuputTrigger")));
        // This setting is stored as the number 1 or 0, unlike autoStartMeas, which is a JSON
        // boolean. QJsonValue(1) and QJsonValue(true) are not equal, so the type matters here.
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("extOutputTrigger"), QJsonValue(1), 30000);
        QVERIFY(touch(mControls->root, item("extOuputTrigger")));
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("extOutputTrigger"), QJsonValue(0), 30000);
    }

    // "Auto Start MEAS" touched lands in the file; "Setting" (initialise)
    // follows the run state.
    void commSetting()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(item("autoStartSwitch"), 30000);
        // The touches below toggle, so the expected values hold only if the setting starts as off.
        QVERIFY(!mControls->setup.getAutoStartMeas());
        QVERIFY(touch(mControls->root, item("autoStartSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(mControls->setup.getAutoStartMeas(), 30000);
        // Compared without polling: the file must already be written by the time the new value can
        // be seen through the getter.
        QCOMPARE(stored().value("autoStartMeas"), QJsonValue(true));
        QVERIFY(touch(mControls->root, item("autoStartSwitch")));
        QTRY_COMPARE_WITH_TIMEOUT(stored().value("autoStartMeas"), QJsonValue(false), 30000);

        // The initialise selection: a check box touched is stored.
        QVERIFY(touch(mControls->root, item("initPart1")));
        // initPart1 is the entry at index 1, counted from zero. The selection starts as true,
        // false, true, false; the first touch turns the second entry on and the next one turns it
        // off again.
        QTRY_COMPARE_WITH_TIMEOUT(mControls->setup.getInitSetting(), (QList<bool> { true, true, true, false }), 30000);
        QCOMPARE(stored().value("initSetting").toArray(), (QJsonArray { true, true, true, false }));
        QVERIFY(touch(mControls->root, item("initPart1")));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->setup.getInitSetting(), (QList<bool> { true, false, true, false }), 30000);

        QVERIFY(item("initButton")->isEnabled());
    }

    // An octet edited on the TCP/IP page and "Bind" reach nmcli.
    void tcpIpBing()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QVERIFY(touch(mControls->root, item("setupTab1")));
        QTRY_VERIFY_WITH_TIMEOUT(item("tcpIp_3"), 30000);
        QCOMPARE(item("tcpIp_3")->property("controltext").toString(), QStringLiteral("1"));

        QQuickWindow *root = mControls->root;
        QVERIFY(touch(root, item("tcpIp_3")));
        QTRY_VERIFY_WITH_TIMEOUT(root->property("showkeyboard").toBool(), 30000);
        // The text is set on the root window instead of being typed key by key. It is set before
        // the keyboard is hidden, so it is in place when the closing is handled.
        root->setProperty("inputText", QStringLiteral("77"));
        root->setProperty("showkeyboard", false);
        QTRY_COMPARE_WITH_TIMEOUT(mControls->setup.getTcpIp(), (QStringList { "192", "168", "1", "77" }), 30000);

        // Forgets earlier nmcli calls, so that the first one recorded below comes from the touch
        // on the button.
        mHub->stubs().clearCalls(QStringLiteral("nmcli"));
        QVERIFY(touch(root, item("bingButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!mHub->stubs().calls(QStringLiteral("nmcli")).isEmpty(), 30000);
        // Index 8 is the ninth entry of the recorded call. value() gives an empty string if the
        // call is shorter, so the comparison fails instead of reading past the end.
        QCOMPARE(mHub->stubs().calls(QStringLiteral("nmcli")).first().value(8),
            QStringLiteral("192.168.1.77/24"));
    }

    // The key test opens from "Test"; a key the key handling marks turns
    // orange.
    void keyTest()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(item("testButton"), 30000);
        QVERIFY(touch(mControls->root, item("testButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item("keyWave"), 30000);
        QVERIFY(mControls->setup.getKeyTestMode());
        QQuickItem *key = item("keyWave");
        QCOMPARE(key->property("color").value<QColor>(), QColor("#5d97af"));
        // Marks the key through the control, as no real key is pressed. The colour is compared
        // straight away, so it must follow the property change at once; keySave must keep its
        // colour, which shows that just the marked key changed.
        mControls->setup.setKeyWave(true);
        QCOMPARE(key->property("color").value<QColor>(), QColor("#f37132"));
        QCOMPARE(item("keySave")->property("color").value<QColor>(), QColor("#5d97af"));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("keyTestPopup"));
        QVERIFY(popup);
        // Closing the popup must also end key test mode, which would otherwise stay on in the
        // shared controls for the tests that follow.
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!mControls->setup.getKeyTestMode(), 30000);
    }

    // The password fields show dots.
    void passwords_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::newRow("FTP server") << "FtpServer"
                                    << "ftpSerPassword";
        QTest::newRow("network drive") << "NetworkDrive"
                                       << "ftpCliPassword";
    }
    void passwords()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QVERIFY(open(PageDir + page + QStringLiteral(".qml")));
        QQuickItem *input = item(field);
        QVERIFY(input);
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
    }

    // The pages' texts have their Chinese form.
    void chineseTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        for (const char *text : { "General Setting", "Communication", "Voltage Input",
                 "External Input", "External Alarm", "System Info" })
            QTest::newRow(text) << "SystemSetup" << text;
        // Translations are looked up by context and exact source text, so the space and line break
        // in "Set \nParameters" are part of the key.
        for (const char *text : { "Set \nParameters", "Auto Start MEAS", "Auto Off Time(min)",
                 "Operation Error Prevention", "Power Freq Filter", "KESP" })
            QTest::newRow(text) << "CommSetting" << text;
        for (const char *text : { "Dark", "English", "60 Hz", "Connect wireless unit" })
            QTest::newRow(text) << "MyComobox" << text;
        for (const char *text : { "Key Test", "QUICK SET" })
            QTest::newRow(text) << "Functions" << text;
        QTest::newRow("NTP Setting") << "Communication"
                                     << "NTP Setting";
        QTest::newRow("Bind") << "TcpIp"
                              << "Bind";
        QTest::newRow("Gateway") << "TcpIp"
                                 << "Gateway";
        QTest::newRow("MAC Address") << "WifiSetting"
                                     << "MAC Address";
        QTest::newRow("Apply") << "FtpServer"
                               << "Apply";
        QTest::newRow("Time(Sec)") << "NetworkDrive"
                                   << "Time(Sec)";
    }
    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(hasChinese(context, source));
    }

    // While a run or monitor mode is active the initialisation would switch
    // the run's channels off, change its interval and clear its waveform:
    // the button looks disabled, a touch on it and the root signal are
    // answered with prompt 44 without asking, and nothing is reset. After
    // the run the question comes again.
    void initialiseRefusedDuringRun()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(item("initButton"), 30000);
        SystemSetupControl &setup = mControls->setup;
        // The instrument's own screen size: the button lies beyond 800 px.
        const bool full = mControls->screen.getKeyFullScreen();
        mControls->screen.setKeyFullScreen(false);
        // A failed check returns from the test early, so the screen mode is put back by a guard
        // rather than by a last statement.
        auto restore = qScopeGuard([&] { mControls->screen.setKeyFullScreen(full); });
        QTRY_COMPARE_WITH_TIMEOUT(mControls->root->width(), 1280, 30000);
        item("commSettingPage")->setWidth(1100);
        // Serves as the witness for the refusals: commSetting found this setting off at the start,
        // so finding it still on afterwards shows that it was not reset.
        setup.setAutoStartMeas(true);
        // The run state is set in two places, the signal from the unit control and the root
        // window's isbegins property. Both are set here and both are cleared again below.
        emit mControls->unit.sigTestStateToUI(true);
        mControls->root->setProperty("isbegins", true);
        QVERIFY(!item("initButton")->isEnabled());
        // The answerer is created before the attempt, so it is ready even if the attempt does not
        // return until the prompt is closed. The result is the prompt's text, or an empty string
        // if none was answered in time, which then fails the comparison. A QVERIFY inside an
        // attempt returns from that lambda alone, and the outer test carries on.
        const auto answered = [](const std::function<void()> &attempt, const QString &button) {
            ModalAnswerer answer(button, 30000);
            attempt();
            return QTest::qWaitFor([&] { return answer.answered(); }, 30000) ? answer.shownText()
                                                                             : QString();
        };
        const QString refused = QStringLiteral("Initialization cannot be performed during storage");
        QCOMPARE(answered([&] { QVERIFY(touch(mControls->root, item("initButton"))); }, "OK"),
            refused);
        // The second way in: invoking the root's signal goes past the button, so the refusal
        // cannot rest on how the button looks or handles touches.
        QCOMPARE(answered([&] {
            QVERIFY(QMetaObject::invokeMethod(mControls->root, "sigSysInitSet"));
        }, "OK"), refused);
        QVERIFY(setup.getAutoStartMeas());
        QCOMPARE(stored().value("autoStartMeas"), QJsonValue(true));

        emit mControls->unit.sigTestStateToUI(false);
        mControls->root->setProperty("isbegins", false);
        QVERIFY(item("initButton")->isEnabled());
        // With the run over, the same signal must bring the question instead of the refusal.
        // Answering "Cancel" must leave the settings alone, so auto start is still on afterwards.
        QCOMPARE(answered([&] {
            QVERIFY(QMetaObject::invokeMethod(mControls->root, "sigSysInitSet"));
        }, "Cancel"), QStringLiteral("Are you sure to perform initialization?"));
        QVERIFY(setup.getAutoStartMeas());
        // Returns the shared setting to the off state in which commSetting left it.
        setup.setAutoStartMeas(false);
    }
};

// Creates the application object that initTestCase passes to installEventFilters. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSetupScreen)
#include "tst_setup.moc"
