// The unit table at start-up: the stored wireless units' rows, and a card in
// a slot that reports itself over its serial link, gets its unit object in
// the channel registry and fills its row.
#include "CardSimulator.h"
#include "GlobalConst.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "RootControls.h"
#include "WirelessUnitSimulator.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"
#include "model/UnitConnModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {
void writeConfig(TestRoot &root, const QString &file, const QJsonObject &obj)
{
    QDir().mkpath(root.appDir() + QStringLiteral("/config"));
    QFile f(root.appDir() + QStringLiteral("/config/") + file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(obj).toJson());
}

QJsonObject readConfig(TestRoot &root, const QString &file)
{
    QFile f(root.appDir() + QStringLiteral("/config/") + file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

const QJsonObject kStoredRemote { { "no", "Remote3" }, { "model", "M5180" }, { "ch", "30" },
    { "name", "Tank" }, { "serial", "42" }, { "version", "1.2" }, { "state", true } };

// The hub, the registry and the unit table wired as the unit control wires
// them, on a fresh test root.
struct Table
{
    HubFixture hub;
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<UnitConnModel> table;
    std::unique_ptr<DataProducer> producer;

    void build()
    {
        QVERIFY(hub.hub());
        registry.reset(new ChannelModel);
        table.reset(new UnitConnModel);
        table->setChannelModel(registry.get());
        QObject::connect(table.get(), &UnitConnModel::sigUnitConnChange, registry.get(),
            &ChannelModel::onUnitConnChange);
        // As the unit control has it: stored wireless units get their row.
        QObject::connect(
            registry.get(), &ChannelModel::sigAddRemote, table.get(), &UnitConnModel::onAddRemote);
        producer.reset(new DataProducer(registry.get()));
        table->setDataProducer(producer.get());
    }
    ~Table()
    {
        // All go before the hub that knows them.
        producer.reset();
        table.reset();
        registry.reset();
    }

    QJsonObject row(int index) const { return table->getUnitList().at(index).toObject(); }
    QJsonObject unitFile(int unitId)
    {
        return readConfig(hub.root(), QString("Unit%1.conf").arg(unitId))
            .value("GENERAL_ARGS")
            .toObject();
    }

    // The Wi-Fi side of the hub's wireless link on stubs: sudo runs what it
    // is given, nmcli lists the unit M5180#42 and joins any access point.
    void stubWifi()
    {
        hub.stubs().addScript("sudo", "exec \"$@\"");
        hub.stubs().addScript("nmcli",
            "case \"$*\" in\n"
            "  'dev wifi list ifname '*)\n"
            "    printf 'IN-USE  BSSID  SSID  MODE  CHAN  RATE  SIGNAL  BARS  SECURITY\\n'\n"
            "    printf '        AA:BB  WYLM5180#42  Infra  7  54 Mbit/s  80  __  WPA2\\n' ;;\n"
            "  'dev wifi connect '*) echo \"Device 'p2p0' successfully activated.\" ;;\n"
            "esac\n"
            "exit 0");
        hub.stubs().add("ifconfig");
    }
    WirelessUnitConn &link() { return hub.hub()->wirelessConn(); }
};
} // namespace

class TestUnitTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        // The wireless link's server stays on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
    }

    // A card answers the start-up query with its model: a module model gets
    // its unit object and a filled "Direct" row; any other is ignored and
    // its row stays blank.
    void cardReport_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("unitClass"); // empty: no unit object
        QTest::addColumn<int>("boardType");
        QTest::newRow("30 channels") << QByteArray("M4180") << "M4180Module" << 0;
        QTest::newRow("15 channels") << QByteArray("M4181") << "M4181Module" << 2;
        QTest::newRow("unknown model") << QByteArray("XYZ") << QString() << -1;
    }
    void cardReport()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, unitClass);
        QFETCH(int, boardType);

        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0); // "Unit1"
        CardSimulator::Info info;
        info.model = model;
        info.serial = "5550123";
        card.setInfo(info);
        QVERIFY(card.start());
        t.build();
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        QSignalSpy reports(t.table.get(), &UnitConnModel::sigUnitConnChange);
        LogCapture log;
        if (unitClass.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addDirect: no card unit"));

        const QJsonArray initial = t.table->initDirect();
        QCOMPARE(initial.size(), 11);
        QCOMPARE(initial.at(0).toObject().value("no").toString(), QString("Unit1"));
        QCOMPARE(initial.at(10).toObject().value("no").toString(), QString("Remote7"));

        if (unitClass.isEmpty()) {
            // Its answer handled, nothing came of it.
            QTRY_VERIFY_WITH_TIMEOUT(log.contains("addDirect: no card unit"), 30000);
            QCoreApplication::processEvents();
            QVERIFY(reports.isEmpty());
            QVERIFY(rows.isEmpty());
            QVERIFY(!t.registry->modualMessage(1));
            QCOMPARE(t.table->getUnitList().at(0).toObject(), UnitConnModel::initListRow("Unit1"));
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, 30000);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).value<ushort>(), ushort(1));
        QCOMPARE(reports.at(0).at(1).value<ushort>(), ushort(boardType));
        QCOMPARE(reports.at(0).at(2).toBool(), true);

        const QSharedPointer<UnitBase> unit = t.registry->modualMessage(1);
        QVERIFY(unit);
        QCOMPARE(unit->metaObject()->className(), unitClass.toLatin1().constData());
        QCOMPARE(readConfig(t.hub.root(), "channel.conf").value("Unit1").toInt(-1), boardType);

        const QJsonObject row = t.table->getUnitList().at(0).toObject();
        QCOMPARE(rows.at(0).at(0).toJsonObject(), row);
        QCOMPARE(row.value("no").toString(), QString("Unit1"));
        QCOMPARE(row.value("model").toString(), QString::fromLatin1(model));
        QCOMPARE(row.value("serial").toString(), QString("5550123"));
        QCOMPARE(row.value("status").toString(), QString("Direct"));
        QCOMPARE(row.value("state").toBool(), true);
        QCOMPARE(row.value("filter").toString(), unit->currentFilterData());
        const QJsonArray update = row.value("update").toArray();
        QVERIFY(!update.isEmpty());
        QVERIFY(update.contains(row.value("updateVal")));
        QCOMPARE(row.value("updateVal").toString(), unit->sampleIntervalLabel());
        // The other rows stay as they were.
        for (int i = 1; i < 11; ++i)
            QCOMPARE(t.table->getUnitList().at(i), initial.at(i));
    }

    // A stored wireless unit has its row and a place in the delete list
    // from the start; the other wireless rows are blank.
    void storedWirelessRows()
    {
        Table t;
        const QJsonObject stored { { "no", "Remote2" }, { "model", "M5180" }, { "ch", "30" },
            { "name", "Tank" }, { "serial", "7001" }, { "version", "1.2" }, { "state", true } };
        writeConfig(t.hub.root(), "wireless.conf", QJsonObject { { "Remote2", stored } });
        t.build();
        QSignalSpy deleteList(t.table.get(), &UnitConnModel::sigDeleteList);

        const QJsonArray rows = t.table->initDirect();
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows, t.table->getUnitList());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                rows.at(i).toObject(), UnitConnModel::initListRow(QString("Unit%1").arg(i + 1)));
        for (int n = 1; n <= 7; ++n) {
            const QJsonObject row = rows.at(n + 3).toObject();
            if (n != 2) {
                QCOMPARE(row, UnitConnModel::initListRow(QString("Remote%1").arg(n)));
                continue;
            }
            // The link's record (not yet connected), completed.
            QJsonObject expected = t.hub.hub()->getWirelessUnitMsg(1);
            QCOMPARE(expected.value("serial").toString(), QString("7001"));
            expected.insert("filter", "-");
            expected.insert("updateVal", "-");
            expected.insert("status", "Remote");
            expected.insert("update", "");
            QCOMPARE(row, expected);
        }
        QCOMPARE(t.table->getDeleteList(), QStringList { "Remote2" });
        QCOMPARE(deleteList.count(), 7);
    }

    // ---- update intervals ----

    // A record interval longer than a unit's update interval: the shorter
    // ones are no longer offered and the unit takes the record interval (at
    // most 10 s), in its settings file as well.
    void updateFollowsRecordInterval_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("seconds");
        QTest::newRow("1s") << "1s" << QStringList { "1s", "2s", "5s", "10s", "Auto" } << "1s"
                            << 1.0;
        QTest::newRow("1min") << "1min" << QStringList { "10s", "Auto" } << "10s" << 10.0;
        QTest::newRow("100ms") << "100ms"
                               << QStringList { "100ms", "200ms", "500ms", "1s", "2s", "5s", "10s",
                                      "Auto" }
                               << "100ms" << 0.1;
        QTest::newRow("10ms") << "10ms"
                              << QStringList { "10ms", "20ms", "50ms", "100ms", "200ms", "500ms",
                                     "1s", "2s", "5s", "10s", "Auto" }
                              << "100ms" << 0.1;
    }
    void updateFollowsRecordInterval()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, offered);
        QFETCH(QString, label);
        QFETCH(double, seconds);
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        withCard(t, card);
        t.table->onUpdateValChange("Unit1", "100ms");
        QCOMPARE(t.unitFile(1).value("mSampleIntervalLabel").toString(), QString("100ms"));

        const QJsonArray rows = t.table->recordIntervalChange(record);
        QCOMPARE(rows, t.table->getUnitList());
        const QJsonObject row = t.row(0);
        QCOMPARE(row.value("update").toArray(), QJsonArray::fromStringList(offered));
        QCOMPARE(row.value("updateVal").toString(), label);
        QCOMPARE(t.unitFile(1).value("mSampleInterval").toDouble(), seconds);
        QCOMPARE(t.unitFile(1).value("mSampleIntervalLabel").toString(), label);
        // Blank rows are left alone.
        QCOMPARE(rows.at(1).toObject(), UnitConnModel::initListRow("Unit2"));
    }

    // "Auto": the record interval within the unit's range, at most 10 s;
    // with burn-out on never the 10 ms that burn-out detection cannot keep.
    void autoInterval_data()
    {
        QTest::addColumn<QString>("record"); // empty: none given yet
        QTest::addColumn<bool>("burnOut");
        QTest::addColumn<double>("seconds");
        QTest::newRow("record 1s") << "1s" << false << 1.0;
        QTest::newRow("record 20s") << "20s" << false << 10.0;
        QTest::newRow("no record interval yet") << "" << false << 0.01;
        QTest::newRow("burn-out, 10ms first") << "" << true << 0.02;
        QTest::newRow("burn-out, record 10ms") << "10ms" << true << 0.02;
    }
    void autoInterval()
    {
        QFETCH(QString, record);
        QFETCH(bool, burnOut);
        QFETCH(double, seconds);
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        withCard(t, card);
        if (!record.isEmpty())
            t.table->recordIntervalChange(record);
        const QSharedPointer<UnitBase> unit = t.registry->modualMessage(1);
        {
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = burnOut;
        }
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        t.table->onUpdateValChange("Unit1", "Auto");
        QCOMPARE(t.unitFile(1).value("mSampleInterval").toDouble(), seconds);
        QCOMPARE(t.unitFile(1).value("mSampleIntervalLabel").toString(), QString("Auto"));
        QCOMPARE(unit->mSampleInterval, seconds);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toJsonObject(), t.row(0));
        QCOMPARE(t.row(0).value("updateVal").toString(), QString("Auto"));
        QCOMPARE(t.row(0).value("filter").toString(), unit->currentFilterData());
    }

    // "10ms" for a thermocouple unit with burn-out on: prompt 59, the row
    // sent again unchanged, nothing stored.
    void burnOutRefuses10ms()
    {
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        withCard(t, card);
        t.table->onUpdateValChange("Unit1", "100ms");
        const QSharedPointer<UnitBase> unit = t.registry->modualMessage(1);
        {
            UnitWriteLocker lock(unit.data());
            unit->channelMessage("U1-1")->inputType = code(InputType::Tc);
            unit->mBurnOut = true;
        }
        const QJsonObject before = t.row(0);
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        ModalAnswerer answerer("OK");
        t.table->onUpdateValChange("Unit1", "10ms");
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QString("Burnout has been enabled and cannot be set! "));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toJsonObject(), before);
        QCOMPARE(t.row(0), before);
        QCOMPARE(t.unitFile(1).value("mSampleIntervalLabel").toString(), QString("100ms"));
    }

    // A text that is no interval (only a peer sends one), or a name that is
    // no row, changes nothing; a known row is sent again.
    void refusedUpdateValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("resent");
        QTest::newRow("unknown text") << "Unit1"
                                      << "7ms" << true;
        QTest::newRow("empty text") << "Unit1"
                                    << "" << true;
        QTest::newRow("no time") << "Unit1"
                                 << "fast" << true;
        QTest::newRow("no such slot") << "Unit5"
                                      << "100ms" << false;
        QTest::newRow("no such remote") << "Remote8"
                                        << "100ms" << false;
        QTest::newRow("lower case") << "unit1"
                                    << "100ms" << false;
        QTest::newRow("wave math's id") << "Unit12"
                                        << "100ms" << false;
    }
    void refusedUpdateValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, resent);
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        withCard(t, card);
        t.table->onUpdateValChange("Unit1", "200ms");
        const QJsonArray before = t.table->getUnitList();
        const QJsonObject file = t.unitFile(1);
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(resent ? "onUpdateValChange: no interval" : "no unit row"));
        t.table->onUpdateValChange(name, value);
        QCOMPARE(t.table->getUnitList(), before);
        QCOMPARE(t.unitFile(1), file);
        QCOMPARE(rows.size(), resent ? 1 : 0);
        if (resent)
            QCOMPARE(rows.at(0).at(0).toJsonObject(), before.at(0).toObject());
    }

    // A mains change relabels the filters of known units only.
    void mainsChange()
    {
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        withCard(t, card);
        const QJsonArray before = t.table->getUnitList();
        const QSharedPointer<UnitBase> unit = t.registry->modualMessage(1);
        QSignalSpy list(t.table.get(), &UnitConnModel::sigUnitList);
        t.table->setPowerFilter(1);
        QCOMPARE(list.size(), 1);
        QCOMPARE(unit->mFilterFrequency, 60);
        QCOMPARE(t.row(0).value("filter").toString(), unit->currentFilterData());
        for (int i = 1; i < 11; ++i)
            QCOMPARE(t.table->getUnitList().at(i), before.at(i));
        t.table->setPowerFilter(0);
        QCOMPARE(unit->mFilterFrequency, 50);
        QCOMPARE(t.row(0), before.at(0).toObject());
    }

    // ---- connection states ----

    // A card whose heartbeats stop reads disconnected, with no signal.
    void cardHeartbeatLost()
    {
        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0);
        card.setHeartbeatMs(100);
        withCard(t, card);
        QTRY_VERIFY_WITH_TIMEOUT(t.row(0).value("state").toBool(), 30000);
        // The unit information alone registers the card; the watchdog only
        // counts a slot whose heartbeats it has heard.
        QTRY_VERIFY_WITH_TIMEOUT(t.hub.hub()->serialComm().heartbeatState(0) != 0, 30000);
        QVERIFY(t.table->getUnitConnState(1));
        QVERIFY(t.table->getUnitConnState());
        t.producer->setHaveData(1, true);
        QSignalSpy one(t.table.get(), &UnitConnModel::sigOnlyUnit);
        QSignalSpy list(t.table.get(), &UnitConnModel::sigUnitList);
        QSignalSpy wifi(t.table.get(), &UnitConnModel::sigWirelessStateChange);

        card.setSilent(true);
        t.hub.hub()->serialComm().setHeartbeatCheckMs(300);
        QTRY_VERIFY_WITH_TIMEOUT(!t.row(0).value("state").toBool(), 30000);
        QVERIFY(!t.table->getUnitConnState(1));
        QVERIFY(!t.table->getUnitConnState());
        QVERIFY(!t.producer->getHaveData(1));
        QVERIFY(one.isEmpty());
        QVERIFY(list.isEmpty());
        QVERIFY(wifi.isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("indenx < 0"));
        QVERIFY(!t.table->getUnitConnState(0));
    }

    // ---- wireless units ----

    // Registration from the scan list, against a simulated unit on loopback:
    // success (prompt 42), a unit that does not answer the pairing, and one
    // that never connects (the time-out, shortened): prompt 41.
    void registration_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("success") << true << true << "Success to register！";
        QTest::newRow("pairing refused") << false << false << "Fail to register！";
        QTest::newRow("time-out") << true << false << "Fail to register！";
    }
    void registration()
    {
        QFETCH(bool, answers);
        QFETCH(bool, connects);
        QFETCH(QString, prompt);
        Table t;
        t.stubWifi();
        t.build();
        t.link().setStartupState(true);
        t.link().setJoinRetryDelayMs(20);
        t.link().setPairReplyWaitMs(500);
        WirelessUnitSimulator sim("M5180", "42");
        t.link().setPairPort(sim.startPairingPeer(answers));
        t.table->initDirect();
        t.table->setRegisterTimeoutMs(connects ? 60000 : 400);
        QCOMPARE(t.table->listRemote(),
            (QJsonArray { QJsonObject { { "model", "M5180" }, { "serial", "42" } } }));

        QSignalSpy success(t.table.get(), &UnitConnModel::sigRegisterSuccess);
        QSignalSpy deleteList(t.table.get(), &UnitConnModel::sigDeleteList);
        ModalAnswerer answerer("OK", 30000);
        t.table->addRemote("M5180", "42");
        QCOMPARE(sim.waitForPairingFrame(5000).size(), 102);
        if (connects)
            QVERIFY(sim.connectTo(t.link().serverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), prompt);
        QVERIFY(!MessageWin::getInstance()->isVisible());
        QVERIFY(!t.hub.hub()->getWireConnState());
        QCOMPARE(success.size(), connects ? 1 : 0);
        if (connects) {
            QCOMPARE(t.row(4).value("serial").toString(), QString("42"));
            QCOMPARE(t.row(4).value("status").toString(), QString("Remote"));
            QVERIFY(t.registry->modualMessage(5));
            QCOMPARE(t.table->getDeleteList(), QStringList { "Remote1" });
            QVERIFY(!deleteList.isEmpty());
            QVERIFY(t.table->getUnitConnState(5));
            QVERIFY(t.table->getWirelessState());
        } else {
            QCOMPARE(t.row(4), UnitConnModel::initListRow("Remote1"));
            QVERIFY(t.table->getDeleteList().isEmpty());
            // The time-out prompts once: the timer stops.
            ModalAnswerer again("OK", 1000);
            QTest::qWait(1000);
            QVERIFY(!again.answered());
        }
    }

    // A unit already in the table is refused with prompt 24 and nothing is
    // sent; while the prompt waits for the person, a pool task reads a
    // connection state and a queued state change is taken.
    void duplicateRegistration()
    {
        Table t;
        writeConfig(t.hub.root(), "wireless.conf", QJsonObject { { "Remote3", kStoredRemote } });
        t.stubWifi();
        t.build();
        t.table->initDirect();
        QCOMPARE(t.row(6).value("serial").toString(), QString("42"));
        t.hub.stubs().clearCalls("sudo");
        t.hub.stubs().clearCalls("nmcli");

        bool poolRead = false;
        bool stateTaken = false;
        QString shown;
        QTimer::singleShot(0, t.table.get(), [&] {
            if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000))
                return;
            QFuture<bool> read = QtConcurrent::run([&t] { return t.table->getUnitConnState(1); });
            poolRead = QTest::qWaitFor([&read] { return read.isFinished(); }, 10000);
            // A card's state change, queued from another thread.
            QtConcurrent::run([&t] { emit t.hub.hub()->sigUnitState(1, true); });
            stateTaken = QTest::qWaitFor([&t] { return t.table->getUnitConnState(1); }, 10000);
            auto *answerer = new ModalAnswerer("OK", 5000, t.table.get());
            (void)QTest::qWaitFor([answerer] { return answerer->answered(); }, 5000);
            shown = answerer->shownText();
        });
        t.table->addRemote("M5180", "42");
        QVERIFY(poolRead);
        QVERIFY(stateTaken);
        QCOMPARE(shown, QString("The current board is connected."));
        QVERIFY(t.row(0).value("state").toBool());
        QVERIFY(t.hub.stubs().calls("sudo").isEmpty());
        QVERIFY(t.hub.stubs().calls("nmcli").isEmpty());
        QVERIFY(!t.hub.hub()->getWireConnState());
    }

    // Deleting "Remote3": its row blank, unit 7 dropped and told, the name
    // out of the delete list. A card row is only blanked.
    void deletion()
    {
        Table t;
        writeConfig(t.hub.root(), "wireless.conf", QJsonObject { { "Remote3", kStoredRemote } });
        t.build();
        t.table->initDirect();
        // The registry announces the stored units at start.
        t.registry->initPulseAndWaveOper();
        QVERIFY(t.registry->modualMessage(7));
        QCOMPARE(t.row(6).value("status").toString(), QString("Remote"));
        QCOMPARE(t.table->getDeleteList(), QStringList { "Remote3" });

        QSignalSpy conn(t.table.get(), &UnitConnModel::sigUnitConnChange);
        const QJsonObject blank = t.table->deleteUnit("Remote3");
        QCOMPARE(blank, UnitConnModel::initListRow("Remote3"));
        QCOMPARE(t.row(6), blank);
        QCOMPARE(conn.size(), 1);
        QCOMPARE(conn.at(0).at(0).value<ushort>(), ushort(7));
        QCOMPARE(conn.at(0).at(1).value<ushort>(), ushort(1));
        QCOMPARE(conn.at(0).at(2).toBool(), false);
        QVERIFY(!t.registry->modualMessage(7));
        QVERIFY(t.table->getDeleteList().isEmpty());
        QCOMPARE(t.hub.hub()->getWirelessUnitMsg(2), QJsonObject());
        QCOMPARE(
            readConfig(t.hub.root(), "wireless.conf").value("Remote3").toObject(), QJsonObject());

        // Nothing more to delete there.
        QTest::ignoreMessage(QtWarningMsg, "unitIndex -1");
        QCOMPARE(t.table->deleteUnit("Remote3"), QJsonObject());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("deleteUnit: no unit row"));
        QCOMPARE(t.table->deleteUnit("Remote9"), QJsonObject());
        QCOMPARE(t.table->deleteUnit("Unit2"), UnitConnModel::initListRow("Unit2"));
        QCOMPARE(conn.size(), 1);
    }

    // A wireless unit that misses its heartbeats reads disconnected at
    // once, and the Wi-Fi indicator is told.
    void wirelessHeartbeatsMissed()
    {
        Table t;
        t.stubWifi();
        t.build();
        t.link().setStartupState(true);
        t.table->initDirect();
        WirelessUnitSimulator sim("M5180", "42");
        sim.setHeartbeatPeriod(50);
        t.link().setAutoConnWindowMs(5000);
        QTimer::singleShot(0, t.table.get(), [&] { sim.connectTo(t.link().serverPort()); });
        t.hub.hub()->setAutoConnModel();
        QTRY_VERIFY_WITH_TIMEOUT(t.row(4).value("state").toBool(), 30000);
        QVERIFY(t.table->getUnitConnState(5));
        QVERIFY(t.table->getWirelessState());
        t.producer->setHaveData(5, true);

        QSignalSpy one(t.table.get(), &UnitConnModel::sigOnlyUnit);
        QSignalSpy wifi(t.table.get(), &UnitConnModel::sigWirelessStateChange);
        bool rowFalseAtSignal = false;
        connect(t.table.get(), &UnitConnModel::sigWirelessStateChange, this,
            [&] { rowFalseAtSignal = !t.row(4).value("state").toBool(); });
        t.link().setWatchdogMs(50);
        sim.setHeartbeatPeriod(0);
        sim.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(wifi.size(), 1, 30000);
        QVERIFY(rowFalseAtSignal);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.at(0).at(0).toJsonObject().value("state").toBool(), false);
        QCOMPARE(t.row(4).value("no").toString(), QString("Remote1"));
        QVERIFY(!t.producer->getHaveData(5));
        QVERIFY(!t.table->getUnitConnState(5));
        QVERIFY(!t.table->getWirelessState());
    }

    // At start-up, with the controls wired as the program wires them, a
    // stored wireless unit gets its unit object (and with it its row) from
    // the registry's announcement.
    void storedUnitAtStartUp()
    {
        HubFixture hub;
        writeConfig(hub.root(), "wireless.conf", QJsonObject { { "Remote3", kStoredRemote } });
        QVERIFY(hub.hub());
        RootControls controls;
        QVERIFY(controls.root);
        controls.initArgs();
        QVERIFY(controls.channel.mChannelModel.modualMessage(7));
        QVERIFY(controls.channel.mChannelModel.allUnitName().contains("Remote3"));
    }

private:
    // A 30-channel card in slot 1 that reported itself: its row is filled.
    void withCard(Table &t, CardSimulator &card)
    {
        QVERIFY(card.start());
        t.build();
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        t.table->initDirect();
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, 30000);
        QVERIFY(t.registry->modualMessage(1));
    }
};

QTEST_MAIN(TestUnitTable)
#include "tst_unittable.moc"
