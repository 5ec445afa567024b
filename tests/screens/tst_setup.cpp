// The system setup settings with the controls wired as start-up wires them:
// what loading "config/system.conf" does to the device (backlight, language,
// wired network, Wi-Fi link, GNSS module), the display auto-off, the
// initialise action and the clock set by hand.
#include "GnssModem.h"
#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "PtyPair.h"
#include "RootControls.h"

#include "rpc/KespPort.h"
#include "view/PromptWin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

const QString Backlight = QStringLiteral("/sys/class/backlight/backlight0/brightness");

// A fresh test root with the given settings file (none for an empty object)
// and the controls built on it; `initArgs` is left to the test, so durations
// can be shortened first.
struct Setup
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;

    explicit Setup(const QJsonObject &stored = QJsonObject())
    {
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        hub.root().makeDir(QStringLiteral("/etc"));
        if (!stored.isEmpty())
            writeBytes(file(), QJsonDocument(stored).toJson());
        hub.hub();
        controls.reset(new RootControls);
        controls->installEventFilters(*QCoreApplication::instance());
    }
    ~Setup()
    {
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    SystemSetupControl &setup() { return controls->setup; }
    QString file() { return hub.root().appDir() + QStringLiteral("/config/system.conf"); }
    QJsonObject stored() { return QJsonDocument::fromJson(readBytes(file())).object(); }
    QByteArray backlight() { return hub.root().readFile(Backlight); }
    QList<QStringList> nmcli() { return hub.stubs().calls(QStringLiteral("nmcli")); }
};

// Mode 0600: read and write for the owner, nothing for anybody else.
bool ownerOnly(const QString &file)
{
    return (QFile(file).permissions() & 0x0FFF) == (QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// The text the prompt dialog shows.
QString promptText()
{
    const auto *text = PromptWin::instance()->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    return text ? text->toPlainText() : QString();
}

QJsonArray strings(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

class TestSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    void init() { KespPort::getInstance()->setKespSwitch(false); }

    // No settings file: every default is applied to the device and the
    // network lists are written to a private file.
    void firstStart()
    {
        Setup s;
        s.setup().initArgs();

        QCOMPARE(s.backlight(), QByteArray("75\n"));
        QCOMPARE(s.setup().getLanguage(), 0);
        QCOMPARE(QCoreApplication::translate("PromptWin", "OK"), QStringLiteral("确定"));

        const QList<QStringList> nmcli = s.nmcli();
        const QStringList address { "con", "mod", "eth0-static", "ifname", "eth0", "ipv4.method",
            "manual", "ipv4.addresses", "192.168.1.1/24", "ipv4.gateway", "192.168.1.1", "ipv4.dns",
            "0.0.0.0 0.0.0.0", "802-3-ethernet.auto-negotiate", "yes" };
        const int at = nmcli.indexOf(address);
        QVERIFY2(at >= 0, qPrintable(QString::number(nmcli.size())));
        QCOMPARE(nmcli.value(at + 1), (QStringList { "con", "down", "eth0-dhcp" }));
        QCOMPARE(nmcli.value(at + 2), (QStringList { "con", "up", "eth0-static" }));
        // The Wi-Fi link of the wireless units is switched off.
        const QList<QStringList> sudo = s.hub.stubs().calls("sudo");
        QVERIFY(sudo.contains(QStringList { "nmcli", "d", "disconnect", "p2p0" }));

        const QJsonObject stored = s.stored();
        QCOMPARE(stored.value("tcpIp").toArray(), strings({ "192", "168", "1", "1" }));
        QCOMPARE(stored.value("tcpSubMask").toArray(), strings({ "255", "255", "255", "0" }));
        QCOMPARE(stored.value("tcpGateway").toArray(), strings({ "192", "168", "1", "1" }));
        QCOMPARE(stored.value("tcpDNS1").toArray(), strings({ "0", "0", "0", "0" }));
        QCOMPARE(stored.value("tcpDNS2").toArray(), strings({ "0", "0", "0", "0" }));
        QCOMPARE(stored.value("wifiFunction"), QJsonValue(false));
        QVERIFY(!s.setup().getWifiFunction());
        QVERIFY(ownerOnly(s.file()));
        QCOMPARE(s.setup().getInitSetting(), (QList<bool> { true, false, true, false }));
        QCOMPARE(s.setup().getDateTime(), (QList<int> { 2000, 1, 1, 0, 0, 0 }));
        // The stored gpsSwitch false sends nothing.
        QVERIFY(!KespPort::getInstance()->getKespSwitch());
        for (const QStringList &call : sudo)
            QVERIFY(call.value(0) != "tee");
    }

    // A file that others could read is made private at start.
    void widerFileTightened()
    {
        HubFixture hub;
        const QString file = hub.root().appDir() + QStringLiteral("/config/system.conf");
        QVERIFY(writeBytes(file, "{\"ftpSerPassword\": \"x1\"}"));
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        hub.hub();
        SystemSetupModel model;
        QVERIFY(ownerOnly(file));
        QCOMPARE(model.json.value("ftpSerPassword").toString(), QStringLiteral("x1"));
    }

    void language_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("ok");
        QTest::newRow("Chinese") << 0 << QStringLiteral("确定");
        QTest::newRow("English") << 1 << QStringLiteral("OK");
    }
    // The first load applies the stored language although the member starts
    // at -1; a change later installs or removes the translation.
    void language()
    {
        QFETCH(int, language);
        QFETCH(QString, ok);
        Setup s({ { "language", language } });
        s.setup().initArgs();
        QCOMPARE(QCoreApplication::translate("PromptWin", "OK"), ok);
        s.setup().setLanguage(1 - language);
        QCOMPARE(s.stored().value("language").toInt(), 1 - language);
        QVERIFY(QCoreApplication::translate("PromptWin", "OK") != ok);
    }

    // Auto-off after the stored two minutes (shortened) without input; a
    // mouse move restarts the whole period.
    void autoOff()
    {
        Setup s({ { "lcdAutoOff", true }, { "autoOffTime", 2 }, { "language", 1 } });
        const int minute = 2000;
        s.setup().model().setMinuteMs(minute);
        s.setup().initArgs();
        QCOMPARE(s.backlight(), QByteArray("75\n"));
        QMouseEvent move(
            QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.controls->root, &move);
        QSignalSpy turnOff(&s.setup(), &SystemSetupControl::sigLCDTurnOff);

        QTest::qWait(minute / 2);
        QVERIFY(turnOff.isEmpty());
        QElapsedTimer sinceMove;
        sinceMove.start();
        QCoreApplication::sendEvent(s.controls->root, &move);
        QVERIFY(QTest::qWaitFor([&] { return s.setup().getLCDTurnOff(); }, 30000));
        // Timers may fire a little early, never by a third of the period.
        QVERIFY2(sinceMove.elapsed() >= 2 * minute * 2 / 3,
            qPrintable(QString::number(sinceMove.elapsed())));
        QCOMPARE(s.backlight(), QByteArray("0\n"));
        QCOMPARE(s.hub.stubs().calls("touchScreen.sh").last(), QStringList { "0" });
        // Input wakes nothing by itself; a front-panel key does that.
        s.setup().setLCDTurnOff(false);
        QCOMPARE(s.backlight(), QByteArray("75\n"));
    }

    // Every front-panel key and every touch restarts the auto-off period:
    // also a key that the main screen's filter takes for itself, which
    // never reaches the system setup's filter, and a touch where no item
    // takes it as a mouse press.
    void autoOffRestart_data()
    {
        QTest::addColumn<int>("key"); // 0: a touch
        QTest::addColumn<int>("mods");
        QTest::newRow("SELECT key") << int(Qt::Key_F) << int(Qt::ControlModifier);
        QTest::newRow("ESC key") << int(Qt::Key_Escape) << int(Qt::ControlModifier);
        QTest::newRow("UP key") << int(Qt::Key_Up) << int(Qt::ControlModifier);
        QTest::newRow("encoder") << int(Qt::Key_Right) << int(Qt::AltModifier);
        QTest::newRow("touch") << 0 << 0;
    }
    void autoOffRestart()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        Setup s({ { "lcdAutoOff", true }, { "autoOffTime", 1 }, { "language", 1 } });
        // No poll reads a lock switch, so the keys are not locked.
        s.controls->screen.setPollInterval(24 * 3600 * 1000);
        s.setup().initArgs();
        s.controls->screen.setBootPage(true);
        const QTimer &timer = s.setup().model().autoLcdTimer();
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 60000);
        // A longer minute from now on, so the timer's period tells whether
        // the input restarted it.
        s.setup().model().setMinuteMs(3600000);
        QQuickWindow *window = s.controls->root;
        const QPoint corner(window->width() - 2, 2);
        QTouchDevice *screen = key ? nullptr : QTest::createTouchDevice();
        // The press, then the release, each with a minute longer again.
        for (int hours : { 1, 2 }) {
            const bool press = hours == 1;
            if (key) {
                QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key,
                    Qt::KeyboardModifiers(mods));
                QCoreApplication::sendEvent(window, &event);
            } else if (press) {
                QTest::touchEvent(window, screen).press(0, corner, window);
            } else {
                QTest::touchEvent(window, screen).release(0, corner, window);
            }
            QCOMPARE(timer.interval(), hours * 3600000);
            s.setup().model().setMinuteMs(2 * 3600000);
        }
        QVERIFY(timer.isActive());
        QCOMPARE(s.setup().getLCDTurnOff(), false);
    }

    // The external terminal's settings are kept in the system settings
    // file under their keys, beside the other settings, and are back after
    // a restart.
    void terminalKept()
    {
        Setup s({ { "language", 1 } });
        s.setup().initArgs();
        s.controls->external.initArgs();
        SystemExternal *e = &s.controls->external;
        e->setVoltage1Input(12);
        e->setVoltage2Input(-3);
        e->setAlarm8Output(1);
        e->setExtInput2(2);
        e->setExtInput1Stop2(1);
        e->setExtInput3TriStop(1);
        e->setExtOutputTrigger(1);
        QJsonObject stored = s.stored();
        QCOMPARE(stored.value("voltage1Input"), QJsonValue(12));
        QCOMPARE(stored.value("extInput2"), QJsonValue(2));
        QCOMPARE(stored.value("extOutputTrigger"), QJsonValue(1));
        QCOMPARE(stored.value("language"), QJsonValue(1));
        QVERIFY(stored.contains("tcpIp"));
        // A setting of the system setup written later keeps them.
        s.setup().setBrightness(5);
        QCOMPARE(s.stored().value("alarm8Output"), QJsonValue(1));

        s.controls.reset(new RootControls);
        s.setup().initArgs();
        s.controls->external.initArgs();
        e = &s.controls->external;
        const QMap<QByteArray, int> expected { { "voltage1Input", 12 }, { "voltage2Input", -3 },
            { "alarm8Output", 1 }, { "extInput2", 2 }, { "extInput1Stop2", 1 },
            { "extInput3TriStop", 1 }, { "extOuputTrigger", 1 } };
        const QMetaObject *meta = e->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QByteArray name = meta->property(i).name();
            QCOMPARE(meta->property(i).read(e).toInt(), expected.value(name, 0));
        }
    }

    // What the pages cannot enter is neither loaded nor taken: the alarm
    // outputs are "Low" or "High", the start/stop inputs one of three
    // choices, the switches off or on, the voltage inputs whole numbers.
    void terminalChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("loaded");
        QTest::newRow("alarm High") << "alarm3Output" << QJsonValue(1) << 1;
        QTest::newRow("alarm 2") << "alarm3Output" << QJsonValue(2) << 0;
        QTest::newRow("input Start/Stop") << "extInput1" << QJsonValue(2) << 2;
        QTest::newRow("input 3") << "extInput1" << QJsonValue(3) << 0;
        QTest::newRow("input -1") << "extInput2" << QJsonValue(-1) << 0;
        QTest::newRow("switch on") << "extInput2Start" << QJsonValue(1) << 1;
        QTest::newRow("switch 2") << "extInput2Start" << QJsonValue(2) << 0;
        QTest::newRow("switch true") << "extInput3Trigger" << QJsonValue(true) << 0;
        QTest::newRow("switch text") << "extOutputTrigger" << QJsonValue("1") << 0;
        QTest::newRow("voltage -40") << "voltage1Input" << QJsonValue(-40) << -40;
        QTest::newRow("voltage 1.5") << "voltage1Input" << QJsonValue(1.5) << 0;
    }
    void terminalChecked()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, loaded);
        Setup s({ { key, value }, { "language", 1 } });
        s.setup().initArgs();
        s.controls->external.initArgs();
        SystemExternal &e = s.controls->external;
        const QByteArray name
            = key == QLatin1String("extOutputTrigger") ? "extOuputTrigger" : key.toLatin1();
        QCOMPARE(e.property(name).toInt(), loaded);
        const int whole = value.toInt(0);
        if (loaded != 0 || whole == 0)
            return;
        // Written from outside, the value is refused and nothing stored.
        const QByteArray before = readBytes(s.file());
        e.setProperty(name, whole);
        QCOMPARE(e.property(name).toInt(), 0);
        QCOMPARE(readBytes(s.file()), before);
    }

    // Brightness: the same level writes nothing; levels outside 1-10 are
    // refused; others reach the backlight as level x 25.
    void brightness_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("backlight"); // empty: nothing written
        QTest::newRow("same") << 3 << QByteArray();
        QTest::newRow("five") << 5 << QByteArray("125\n");
        QTest::newRow("zero") << 0 << QByteArray();
        QTest::newRow("eleven") << 11 << QByteArray();
    }
    void brightness()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, backlight);
        Setup s({ { "language", 1 } });
        s.setup().initArgs();
        QFile::remove(s.hub.root().path(Backlight));
        const QByteArray before = readBytes(s.file());
        QSignalSpy changed(&s.setup(), &SystemSetupControl::sigBrightness);
        s.setup().setBrightness(level);
        QCOMPARE(s.backlight(), backlight);
        QCOMPARE(changed.size(), backlight.isEmpty() ? 0 : 1);
        if (backlight.isEmpty())
            QCOMPARE(readBytes(s.file()), before);
        else
            QCOMPARE(s.stored().value("brightness").toInt(), level);
    }

    // Initialise with the default selection: waveform data, then the
    // parameters (factory values); neither the wireless units nor the
    // network. Cancel does nothing.
    void initialise_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("OK") << "OK" << QStringList { "waveform", "parameters" };
        QTest::newRow("Cancel") << "Cancel" << QStringList();
    }
    void initialise()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        Setup s({ { "language", 1 }, { "brightness", 7 }, { "autoStartMeas", true } });
        s.setup().initArgs();
        s.hub.stubs().clearCalls("nmcli");
        // The auto-save path a first start has, then one chosen.
        SaveControl &save = s.controls->save;
        save.initArgs();
        const QString firstStart = save.getAutoSavePath();
        save.setAutoSavePath(QStringLiteral("LOCAL/data"));
        QStringList emitted;
        SystemSetupControl &c = s.setup();
        connect(&c, &SystemSetupControl::sigInitWaveformData, this, [&] { emitted << "waveform"; });
        connect(
            &c, &SystemSetupControl::sigInitSetParamenters, this, [&] { emitted << "parameters"; });
        connect(&c, &SystemSetupControl::sigInitWirelessUnit, this, [&] { emitted << "wireless"; });

        ModalAnswerer answer(button);
        QVERIFY(QMetaObject::invokeMethod(s.controls->root, "sigSysInitSet"));
        QVERIFY(answer.answered());
        QVERIFY2(answer.shownText().contains("Are you sure to perform initialization?"),
            qPrintable(answer.shownText()));
        QCOMPARE(emitted, expected);
        QVERIFY(s.nmcli().isEmpty());
        const bool reset = !expected.isEmpty();
        QCOMPARE(c.getBrightness(), reset ? 3 : 7);
        QCOMPARE(c.getAutoStartMeas(), !reset);
        QCOMPARE(s.stored().value("autoStartMeas").toBool(), !reset);
        QCOMPARE(c.getLanguage(), 1);
        QCOMPARE(save.getAutoSavePath(), reset ? firstStart : QStringLiteral("LOCAL/data"));
    }

    // A stored gpsSwitch powers the module through sudo tee, opens the GNSS
    // port after the (shortened) wait and switches the server link on.
    void gpsStored()
    {
        Setup s({ { "gpsSwitch", true }, { "language", 1 } });
        PtyPair pty;
        QVERIFY(pty.start(s.hub.root().path("/dev/ttyACM0"), s.hub.root().base() + "/modem"));
        GnssModem modem(pty.linkB());
        QVERIFY(modem.isOpen());
        s.setup().model().setGpsInitDelayMs(300);
        s.setup().model().setGpsPeriodMs(100000);
        s.setup().initArgs();

        QVERIFY(s.setup().getGpsSwitch());
        const QList<QStringList> sudo = s.hub.stubs().calls("sudo");
        QVERIFY(!sudo.isEmpty());
        QCOMPARE(sudo.last(),
            (QStringList {
                "tee", s.hub.root().path("/sys/devices/platform/t836_4g/gps_4g_status") }));
        QCOMPARE(s.hub.sudoInputs().last(), QByteArray("1\n"));
        QVERIFY(KespPort::getInstance()->getKespSwitch());
        QVERIFY(modem.commands().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(modem.commands().contains("AT+CGNSSPWR=1"), 30000);

        // Off again: module power 0, the port closed, the server link off.
        s.setup().setGpsSwitch(false);
        QCOMPARE(s.hub.sudoInputs().last(), QByteArray("0\n"));
        QVERIFY(!KespPort::getInstance()->getKespSwitch());
        // Only the main screen's clock, which lives as long as the controls,
        // still holds a pool thread.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 1, 10000);
    }

    // Stored arrays of the wrong shape and values out of range load their
    // defaults.
    void badStored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("initSetting short")
            << "initSetting" << QJsonValue(QJsonArray { true, false });
        QTest::newRow("initSetting numbers")
            << "initSetting" << QJsonValue(QJsonArray { 1, 0, 1, 0 });
        QTest::newRow("dateTime short") << "dateTime" << QJsonValue(QJsonArray { 2020, 1, 1 });
        QTest::newRow("dateTime texts")
            << "dateTime" << QJsonValue(QJsonArray { "2020", 1, 1, 0, 0, 0 });
        QTest::newRow("dateTime fraction")
            << "dateTime" << QJsonValue(QJsonArray { 2020, 1.5, 1, 0, 0, 0 });
        QTest::newRow("brightness 0") << "brightness" << QJsonValue(0);
        QTest::newRow("brightness 11") << "brightness" << QJsonValue(11);
        QTest::newRow("autoOffTime 0") << "autoOffTime" << QJsonValue(0);
        QTest::newRow("autoOffTime 1441") << "autoOffTime" << QJsonValue(1441);
        QTest::newRow("tcpIp 256") << "tcpIp" << QJsonValue(strings({ "10", "0", "0", "256" }));
        QTest::newRow("tcpIp three") << "tcpIp" << QJsonValue(strings({ "10", "0", "0" }));
    }
    void badStored()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        Setup s({ { key, value }, { "language", 1 } });
        s.setup().initArgs();
        SystemSetupControl &c = s.setup();
        QCOMPARE(c.getInitSetting(), (QList<bool> { true, false, true, false }));
        QCOMPARE(c.getDateTime(), (QList<int> { 2000, 1, 1, 0, 0, 0 }));
        QCOMPARE(c.getBrightness(), 3);
        QCOMPARE(c.getAutoOffTime(), 1);
        QCOMPARE(c.getTcpIp(), (QStringList { "192", "168", "1", "1" }));
        QVERIFY(s.nmcli().contains(
            QStringList { "con", "mod", "eth0-static", "ifname", "eth0", "ipv4.method", "manual",
                "ipv4.addresses", "192.168.1.1/24", "ipv4.gateway", "192.168.1.1", "ipv4.dns",
                "0.0.0.0 0.0.0.0", "802-3-ethernet.auto-negotiate", "yes" }));
    }

    // The clock set by hand: exactly two argument lists; another length or an
    // impossible date runs and stores nothing. A clock the system refuses
    // to set is said, and the entry is kept for the next try.
    void dateByHand_data()
    {
        QTest::addColumn<QList<int>>("date");
        QTest::addColumn<QString>("clock"); // empty: refused
        QTest::addColumn<QByteArray>("refusing"); // the command that fails
        QTest::newRow("valid") << QList<int> { 2026, 3, 4, 5, 6, 7 } << "2026-03-04 05:06:07"
                               << QByteArray();
        QTest::newRow("five values") << QList<int> { 2026, 3, 4, 5, 6 } << QString()
                                     << QByteArray();
        QTest::newRow("30 February") << QList<int> { 2026, 2, 30, 5, 6, 7 } << QString()
                                     << QByteArray();
        QTest::newRow("hour 24") << QList<int> { 2026, 3, 4, 24, 0, 0 } << QString()
                                 << QByteArray();
        QTest::newRow("clock refused") << QList<int> { 2026, 3, 4, 5, 6, 7 }
                                       << "2026-03-04 05:06:07" << QByteArray("timedatectl");
        QTest::newRow("hardware clock refused") << QList<int> { 2026, 3, 4, 5, 6, 7 }
                                                << "2026-03-04 05:06:07" << QByteArray("hwclock");
    }
    void dateByHand()
    {
        QFETCH(QList<int>, date);
        QFETCH(QString, clock);
        QFETCH(QByteArray, refusing);
        Setup s({ { "language", 1 } });
        s.setup().initArgs();
        if (!refusing.isEmpty())
            QVERIFY(s.hub.stubs().addScript(QStringLiteral("sudo"),
                "if [ \"$1\" = " + refusing
                    + " ]; then echo 'Failed to set time' >&2; exit 1; fi\nexit 0"));
        s.hub.stubs().clearCalls("sudo");
        PromptWin::instance()->hide();
        QSignalSpy changed(&s.setup(), &SystemSetupControl::sigDateTime);
        s.setup().setDateTime(date);
        if (clock.isEmpty()) {
            QVERIFY(s.hub.stubs().calls("sudo").isEmpty());
            QVERIFY(changed.isEmpty());
            QVERIFY(!s.stored().contains("dateTime"));
            QVERIFY(!PromptWin::instance()->isVisible());
            return;
        }
        QCOMPARE(s.hub.stubs().calls("sudo"),
            (QList<QStringList> {
                { "timedatectl", "set-time", clock }, { "hwclock", "--systohc" } }));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.stored().value("dateTime").toArray(),
            (QJsonArray { date[0], date[1], date[2], date[3], date[4], date[5] }));
        QCOMPARE(PromptWin::instance()->isVisible(), !refusing.isEmpty());
        if (!refusing.isEmpty())
            QCOMPARE(promptText(), QStringLiteral("Failed to set the date and time！"));
        PromptWin::instance()->hide();
    }

    // Key test: starting it unmarks every key; the mode is read by the
    // main screen's key handling.
    void keyTest()
    {
        Setup s({ { "language", 1 } });
        s.setup().initArgs();
        s.setup().setKeyWave(true);
        s.setup().setKeyStartOrStop(true);
        QVERIFY(QMetaObject::invokeMethod(s.controls->root, "selfTest", Q_ARG(bool, true)));
        QVERIFY(s.setup().getKeyTestMode());
        QVERIFY(!s.setup().getKeyWave());
        QVERIFY(!s.setup().getKeyStartOrStop());
        QVERIFY(QMetaObject::invokeMethod(s.controls->root, "selfTest", Q_ARG(bool, false)));
        QVERIFY(!s.setup().getKeyTestMode());
    }
};

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
