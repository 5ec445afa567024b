// The unit pages in the real root window with the controls wired as the
// program wires them, a simulated card in slot 1 and simulated wireless
// units on loopback, used as a person would: the page opened from the menu,
// an update interval chosen in the table, a wireless unit found and added,
// another joining by automatic connection, and one deleted again.
#include "CardSimulator.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "ProducerFeed.h"
#include "QuickTouch.h"
#include "WirelessUnitSimulator.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"
#include "view/PromptWin.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestUnitPages : public PageTest
{
    Q_OBJECT

    std::unique_ptr<CardSimulator> mCard;
    std::unique_ptr<WirelessUnitSimulator> mRemote;
    QQuickWindow *mWindow = nullptr;

    // The page the menu opened.
    QQuickItem *page() { return findItem(mWindow, QStringLiteral("unitPage")); }
    QString cell(const QString &row, const QString &key)
    {
        QQuickItem *text = findItem(page(), QStringLiteral("unitRow_%1_%2").arg(row, key));
        return text ? text->property("text").toString() : QString();
    }
    QObject *registrationPopup()
    {
        QQuickItem *p = page();
        return p ? p->property("registration").value<QObject *>() : nullptr;
    }
    QJsonObject unitSettings(int unitId)
    {
        QFile f(mRig->hub().root().appDir() + QStringLiteral("/config/Unit%1.conf").arg(unitId));
        return f.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(f.readAll()).object().value("GENERAL_ARGS").toObject()
            : QJsonObject();
    }
    bool openFromMenu()
    {
        if (page())
            return true;
        return touch(mWindow, findItem(mWindow, QStringLiteral("menuUnit")))
            && QTest::qWaitFor([this] { return page() != nullptr; }, 30000);
    }
    void picture(const QString &name)
    {
        QTest::qWait(50);
        const QImage shot
            = QGuiApplication::primaryScreen()->grabWindow(mWindow->winId()).toImage();
        shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/") + name);
    }
    // Chooses the entry reading `text` in a choice box of the page.
    bool chooseText(QQuickItem *box, const QString &text)
    {
        int index = -1;
        if (!box
            || !QMetaObject::invokeMethod(
                box, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, text)))
            return false;
        if (index < 0)
            qWarning() << "no entry" << text << "in" << box->objectName();
        return index >= 0 && choose(mWindow, box, index);
    }

private slots:
    void initTestCase()
    {
        gElapsedTimer.start();
        // The wireless units' server stays on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        makeRig(QStringLiteral("UnitComponent"));
        HubFixture &hub = mRig->hub();
        // The Wi-Fi side on stubs: sudo runs what it is given, nmcli finds
        // the wireless unit M5180#42 and joins any access point.
        QVERIFY(hub.stubs().addScript(QStringLiteral("sudo"), "exec \"$@\""));
        QVERIFY(hub.stubs().addScript(QStringLiteral("nmcli"),
            QByteArray("case \"$*\" in\n"
                       "  'dev wifi list ifname '*)\n"
                       "    printf 'IN-USE  BSSID  SSID  MODE  CHAN  RATE  SIGNAL  BARS  "
                       "SECURITY\\n'\n"
                       "    printf '        AA:BB  WYLM5180#42  Infra  7  54 Mbit/s  80  __  "
                       "WPA2\\n' ;;\n"
                       "  'dev wifi connect '*) echo \"Device 'p2p0' successfully "
                       "activated.\" ;;\n"
                       "esac\n"
                       "exit 0")));
        QVERIFY(hub.stubs().add(QStringLiteral("ifconfig")));
        mCard.reset(new CardSimulator(hub.root().rootDir(), 0));
        QVERIFY(mCard->start());
        QVERIFY(startRig());
        mWindow = mControls->root;
        mControls->initArgs();
        // English, as the texts below read; Chinese is the instrument's
        // first language.
        mControls->setup.setLanguage(1);
        mControls->setup.setWifiFunction(true);

        WirelessUnitConn &link = hub.hub()->wirelessConn();
        link.setStartupState(true);
        link.setJoinRetryDelayMs(20);
        link.setPairReplyWaitMs(500);
        mRemote.reset(new WirelessUnitSimulator(QStringLiteral("M5180"), QStringLiteral("42")));
        link.setPairPort(mRemote->startPairingPeer(true));
        QVERIFY(mRig->show());
    }
    void cleanupTestCase()
    {
        PageTest::cleanupTestCase();
        mRemote.reset();
        mCard.reset();
    }
    void cleanup()
    {
        PromptWin::instance()->hide();
        checkWarnings();
    }

    // The menu opens the table: the card in slot 1 connected with what it
    // reported, every other row blank.
    void cardConnected()
    {
        QVERIFY(openFromMenu());
        QTRY_COMPARE_WITH_TIMEOUT(cell("Unit1", "state"), QStringLiteral("Connected"), 30000);
        QCOMPARE(cell("Unit1", "model"), QStringLiteral("M4180"));
        QCOMPARE(cell("Unit1", "serial"), QStringLiteral("12345678"));
        QCOMPARE(cell("Unit1", "version"), QStringLiteral("V1.00"));
        QVERIFY(findItem(page(), QStringLiteral("unitRow_Unit1_updateBox"))->isVisible());
        QCOMPARE(cell("Unit2", "state"), QStringLiteral("-"));
        // Rows out of sight are made in the background.
        QTRY_COMPARE_WITH_TIMEOUT(cell("Remote7", "model"), QStringLiteral("-"), 30000);
        picture(QStringLiteral("unit_page.png"));
    }

    // An interval chosen in the Update box reaches the unit's settings file
    // and the box shows it; "10ms" for a thermocouple card with burn-out on
    // is refused (prompt 59) and the box goes back to the interval in use.
    void updateInterval_data()
    {
        QTest::addColumn<bool>("burnOut");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1s") << false << "1s" << false;
        QTest::newRow("10ms with burn-out") << true << "10ms" << true;
    }
    void updateInterval()
    {
        QFETCH(bool, burnOut);
        QFETCH(QString, chosen);
        QFETCH(bool, refused);
        QVERIFY(openFromMenu());
        QTRY_COMPARE_WITH_TIMEOUT(cell("Unit1", "state"), QStringLiteral("Connected"), 30000);
        const QSharedPointer<UnitBase> unit = mControls->channel.mChannelModel.modualMessage(1);
        QVERIFY(unit);
        {
            UnitWriteLocker lock(unit.data());
            unit->channelMessage(QStringLiteral("U1-1"))->inputType
                = code(burnOut ? InputType::Tc : InputType::Voltage);
            unit->mBurnOut = burnOut;
        }
        QQuickItem *box = findItem(page(), QStringLiteral("unitRow_Unit1_updateBox"));
        QVERIFY(box);
        const QString before = box->property("currentText").toString();
        const QJsonObject fileBefore = unitSettings(1);
        std::unique_ptr<ModalAnswerer> answerer;
        if (refused)
            answerer.reset(new ModalAnswerer(QStringLiteral("OK"), 30000));
        QVERIFY(chooseText(box, chosen));
        if (answerer) {
            QTRY_VERIFY_WITH_TIMEOUT(answerer->answered(), 30000);
            QCOMPARE(answerer->shownText(),
                QStringLiteral("Burnout has been enabled and cannot be set! "));
        }
        const QString shown = refused ? before : chosen;
        QTRY_COMPARE_WITH_TIMEOUT(box->property("currentText").toString(), shown, 30000);
        QCOMPARE(
            mControls->unit.getAllUnitData().at(0).toObject().value("updateVal").toString(), shown);
        if (refused) {
            QCOMPARE(unitSettings(1), fileBefore);
        } else {
            QCOMPARE(unitSettings(1).value("mSampleIntervalLabel").toString(), chosen);
            QCOMPARE(unitSettings(1).value("mSampleInterval").toDouble(), 1.0);
        }
    }

    // "List" scans for wireless units and shows them in the registration
    // popup; "Add" registers the unit, which then connects on loopback: the
    // prompt says so and its row fills; the popup's list no longer holds
    // it, the delete list does.
    void registerFromList()
    {
        QVERIFY(openFromMenu());
        QVERIFY(chooseText(findItem(page(), QStringLiteral("searchBox")), QStringLiteral("List")));
        QVERIFY(touch(mWindow, findItem(page(), QStringLiteral("searchExe"))));
        QObject *popup = registrationPopup();
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QCOMPARE(mControls->unit.getAllListData(),
            (QJsonArray { QJsonObject { { "model", "M5180" }, { "serial", "42" } } }));
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *add = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (add = findItem(content, QStringLiteral("addButton_0"))) != nullptr; },
            30000));
        QVERIFY(findItemWithText(content, QStringLiteral("M5180")));
        QVERIFY(findItemWithText(content, QStringLiteral("42")));
        picture(QStringLiteral("unit_registration.png"));

        ModalAnswerer answerer(QStringLiteral("OK"), 30000);
        // The pairing step runs inside the touch.
        QVERIFY(touch(mWindow, add));
        QCOMPARE(mControls->unit.getAddRemote(), QStringLiteral("M5180-42"));
        QCOMPARE(mRemote->waitForPairingFrame(5000).size(), 102);
        // Heartbeats keep it connected past the link's watchdog.
        mRemote->setHeartbeatPeriod(200);
        QVERIFY(mRemote->connectTo(mRig->hub().hub()->wirelessConn().serverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QStringLiteral("Success to register！"));
        QTRY_COMPARE_WITH_TIMEOUT(cell("Remote1", "state"), QStringLiteral("Connected"), 30000);
        QCOMPARE(cell("Remote1", "model"), QStringLiteral("M5180"));
        QCOMPARE(cell("Remote1", "serial"), QStringLiteral("42"));
        QTRY_VERIFY_WITH_TIMEOUT(mControls->unit.getAllListData().isEmpty(), 30000);
        QCOMPARE(mControls->unit.getAllDeleteData(), QStringList { "Remote1" });
        QVERIFY(mControls->screen.getWifiState());
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
    }

    // "Auto Connect" opens the window in which an unregistered unit may
    // join the instrument's hotspot: a "ZP-TC417" that connects on loopback
    // meanwhile gets the next free row, connected.
    void autoConnect()
    {
        QVERIFY(openFromMenu());
        WirelessUnitConn &link = mRig->hub().hub()->wirelessConn();
        link.setAutoConnWindowMs(30000);
        WirelessUnitSimulator unit(QStringLiteral("ZP-TC417"), QStringLiteral("7001"));
        unit.setHeartbeatPeriod(200);
        QVERIFY(chooseText(
            findItem(page(), QStringLiteral("searchBox")), QStringLiteral("Auto Connect")));
        // The unit connects while the window is open, inside the touch: the
        // first event after the busy window has shown is the window's.
        LogCapture log;
        bool connected = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (log.contains(QStringLiteral("onExecBtn 1")) && log.contains("showWin end")) {
                poll.stop();
                connected = unit.connectTo(link.serverPort());
            }
        });
        poll.start(10);
        QVERIFY(touch(mWindow, findItem(page(), QStringLiteral("searchExe"))));
        QVERIFY(connected);
        QTRY_COMPARE_WITH_TIMEOUT(cell("Remote2", "state"), QStringLiteral("Connected"), 30000);
        QCOMPARE(cell("Remote2", "model"), QStringLiteral("ZP-TC417"));
        QCOMPARE(cell("Remote2", "serial"), QStringLiteral("7001"));
        QVERIFY(mControls->channel.mChannelModel.modualMessage(6));
        QCOMPARE(mControls->unit.getAllDeleteData(), (QStringList { "Remote1", "Remote2" }));
        unit.disconnectFromHost();
        picture(QStringLiteral("unit_connected.png"));
    }

    // With Wi-Fi off, "List" and "Auto Connect" say so, and nothing opens.
    void wifiOff_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("List") << "List";
        QTest::newRow("Auto Connect") << "Auto Connect";
    }

    void wifiOff()
    {
        QFETCH(QString, search);
        QVERIFY(openFromMenu());
        mControls->setup.setWifiFunction(false);
        const auto wifiOn = qScopeGuard([this] { mControls->setup.setWifiFunction(true); });
        QVERIFY(chooseText(findItem(page(), QStringLiteral("searchBox")), search));
        ModalAnswerer answerer(QStringLiteral("OK"), 30000);
        QVERIFY(touch(mWindow, findItem(page(), QStringLiteral("searchExe"))));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QStringLiteral("WIFI not turned on！"));
        QVERIFY(!registrationPopup()->property("opened").toBool());
    }

    // A search that finds nothing says so, and "Close" closes the list.
    void emptyList()
    {
        QVERIFY(openFromMenu());
        // M5180#42, the only unit in reach, is registered by now.
        QVERIFY(chooseText(findItem(page(), QStringLiteral("searchBox")), QStringLiteral("List")));
        QVERIFY(touch(mWindow, findItem(page(), QStringLiteral("searchExe"))));
        QObject *popup = registrationPopup();
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QVERIFY(mControls->unit.getAllListData().isEmpty());
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *empty = findItemWithText(content, QStringLiteral("No wireless unit found."));
        QVERIFY(empty && empty->isVisible());
        QVERIFY(touch(mWindow, findItem(content, QStringLiteral("registrationClose"))));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
    }

    // "Delete" asks first: Cancel keeps the unit, OK blanks its row and
    // takes it off the delete list; the other registered unit stays.
    void deleteUnit()
    {
        QVERIFY(openFromMenu());
        QTRY_COMPARE_WITH_TIMEOUT(cell("Remote1", "model"), QStringLiteral("M5180"), 30000);
        QQuickItem *box = findItem(page(), QStringLiteral("deleteBox"));
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("Remote1"));
        QQuickItem *exe = findItem(page(), QStringLiteral("deleteExe"));
        for (const QString &button : { QStringLiteral("Cancel"), QStringLiteral("OK") }) {
            ModalAnswerer answerer(button, 30000);
            QVERIFY(touch(mWindow, exe));
            QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
            QCOMPARE(answerer.shownText(), QStringLiteral("Confirm deletion?"));
            if (button == QLatin1String("Cancel")) {
                QCOMPARE(cell("Remote1", "model"), QStringLiteral("M5180"));
                QCOMPARE(
                    mControls->unit.getAllDeleteData(), (QStringList { "Remote1", "Remote2" }));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(cell("Remote1", "model"), QStringLiteral("-"), 30000);
        QCOMPARE(cell("Remote1", "state"), QStringLiteral("-"));
        QCOMPARE(mControls->unit.getAllDeleteData(), QStringList { "Remote2" });
        QVERIFY(!mControls->channel.mChannelModel.modualMessage(5));
        QCOMPARE(cell("Remote2", "model"), QStringLiteral("ZP-TC417"));
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("Remote2"));
    }

    // A record interval changed while the page is open (from a peer): the
    // Update box offers only intervals at least as long, and shows the one
    // the unit now uses.
    void recordIntervalFollows()
    {
        QVERIFY(openFromMenu());
        QTRY_COMPARE_WITH_TIMEOUT(cell("Unit1", "state"), QStringLiteral("Connected"), 30000);
        mControls->measure.setRecordInterval(QStringLiteral("2s"));
        QQuickItem *box = findItem(page(), QStringLiteral("unitRow_Unit1_updateBox"));
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(box->property("currentText").toString(), QStringLiteral("2s"),
            30000);
        int found = 0;
        QVERIFY(QMetaObject::invokeMethod(
            box, "find", Q_RETURN_ARG(int, found), Q_ARG(QString, QStringLiteral("1s"))));
        QCOMPARE(found, -1);
        QCOMPARE(unitSettings(1).value("mSampleIntervalLabel").toString(), QStringLiteral("2s"));
    }

    // While a run is active the units sample at the intervals they were
    // started with and none is deleted: the Update box and the deletion's
    // "Exe" show disabled, a touch on them says why (prompt 52), and the
    // hub refuses the root signal and the deletion the same way; nothing
    // reaches the unit or its file. After the stop the box takes a choice.
    void lockedDuringRun()
    {
        QVERIFY(openFromMenu());
        UnitControl &hub = mControls->unit;
        // As the program sizes it: a run holds pool threads for good.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        hub.setStopSettleMs(50);
        BUFFER_PATH = mRig->hub().root().appDir() + QStringLiteral("/buffer");
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        feed::openPulse(mControls->channel.mChannelModel, QStringLiteral("P1"));
        const QSharedPointer<UnitBase> unit = mControls->channel.mChannelModel.modualMessage(1);
        QVERIFY(unit);
        const QString label = unit->sampleIntervalLabel();
        QVERIFY(label != QLatin1String("Auto"));
        const QJsonObject fileBefore = unitSettings(1);

        emit mControls->screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->property("isbegins").toBool(), 30000);
        // The start sequence and its busy window have ended.
        QTRY_VERIFY_WITH_TIMEOUT(!hub.inSequence(), 30000);
        QQuickItem *box = findItem(page(), QStringLiteral("unitRow_Unit1_updateBox"));
        QQuickItem *exe = findItem(page(), QStringLiteral("deleteExe"));
        QVERIFY(box && exe);
        QVERIFY(!box->isEnabled());
        QVERIFY(!exe->isEnabled());
        picture(QStringLiteral("unit_page_run.png"));

        const auto refused = [](const std::function<void()> &attempt) {
            ModalAnswerer answer(QStringLiteral("OK"), 30000);
            attempt();
            return QTest::qWaitFor([&] { return answer.answered(); }, 30000)
                && answer.shownText() == QStringLiteral("Measuring, unable to operate！");
        };
        QVERIFY(refused([&] { QVERIFY(touch(mWindow, box)); }));
        QVERIFY(!box->property("popup").value<QObject *>()->property("visible").toBool());
        QVERIFY(refused([&] { QVERIFY(touch(mWindow, exe)); }));
        QVERIFY(refused([&] {
            QVERIFY(QMetaObject::invokeMethod(mWindow, "updateValChange",
                Q_ARG(QString, "Unit1"), Q_ARG(QString, "Auto")));
        }));
        QVERIFY(refused([&] { hub.onExecBtn(2, QStringLiteral("Remote2")); }));
        QCOMPARE(unit->sampleIntervalLabel(), label);
        QCOMPARE(unitSettings(1), fileBefore);
        QCOMPARE(box->property("currentText").toString(), label);
        QCOMPARE(hub.getAllDeleteData(), QStringList { "Remote2" });

        emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled(), 30000);
        QVERIFY(exe->isEnabled());
        QVERIFY(chooseText(box, QStringLiteral("Auto")));
        QTRY_COMPARE_WITH_TIMEOUT(unit->sampleIntervalLabel(), QStringLiteral("Auto"), 30000);
        QCOMPARE(unitSettings(1).value("mSampleIntervalLabel").toString(), QStringLiteral("Auto"));
        mControls->channel.mChannelModel.setChSwitch(QStringLiteral("P1"), false);
    }

    // Every text of both pages shows in Chinese with the translation loaded.
    void chineseLabels()
    {
        QVERIFY(openFromMenu());
        mControls->setup.setLanguage(0);
        QStringList missing;
        for (const char *context : { "Unit", "popup" }) {
            const QStringList texts = QString::fromLatin1(context) == QLatin1String("Unit")
                ? QStringList { "NO.", "Model", "CH", "Name", "Serial NO.", "Update", "Status",
                      "Version", "Connected", "Disconnect", "Search", "List", "Auto Connect",
                      "Delete", "Exe" }
                : QStringList { "Registration unit", "Model", "Serial NO.", "Add",
                      "No wireless unit found.", "Close" };
            for (const QString &text : texts) {
                if (!hasChinese(QString::fromLatin1(context), text))
                    missing << QStringLiteral("%1/%2").arg(context, text);
            }
        }
        // The page shows them.
        for (const char *text : { "序号", "型号", "更新间隔", "状态", "已连接" }) {
            if (!findItemWithText(page(), QString::fromUtf8(text)))
                missing << QString::fromUtf8(text);
        }
        mControls->setup.setLanguage(1);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }
};

QTEST_MAIN(TestUnitPages)
#include "tst_unit.moc"
