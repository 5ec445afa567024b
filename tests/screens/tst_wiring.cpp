// The hub's wiring with the real controls and the real root window: the
// fan-outs reach their receivers in order, the factory reset and the
// wireless clearing, and which connections run on the emitting thread.
#include "Globals.h"
#include "ControlsRig.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "RootControls.h"
#include "model/TableValueModel.h"
#include "model/UnitModel.h"
#include "view/PromptWin.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Rig : ControlsRig
{
    // `prepare` writes what the instrument finds at start.
    explicit Rig(const std::function<void(TestRoot &)> &prepare = {})
        : ControlsRig(prepare)
    {
    }

    // Runs `work` on a thread of its own and waits for it without turning
    // the event loop: what the work caused by then ran on that thread.
    static void onWorker(const std::function<void()> &work)
    {
        std::unique_ptr<QThread> thread(QThread::create(work));
        thread->start();
        QVERIFY(thread->wait(30000));
    }
};

const QJsonObject kRemote { { "no", "Remote3" }, { "model", "M5180" }, { "ch", "30" },
    { "name", "Tank" }, { "serial", "42" }, { "version", "1.2" }, { "state", true } };

} // namespace

class TestWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    // The unit table is told after the engines, the calculations and the
    // waveform, and the trigger model last of all.
    void recordIntervalFanOut()
    {
        Rig rig;
        UnitControl &u = rig.unit();
        QSignalSpy trigger(
            &rig.controls->trigger.mTriggerModel, &TriggerModel::sigPreTrigMaxTime);
        QList<double> seenAtTable;
        int triggerAtTable = -1;
        connect(&u, &UnitControl::sigAllUnitData, &u, [&] {
            seenAtTable = { u.unitModel().getRecordInterval(),
                rig.controls->operation.mOperationModel.recordInterval(),
                rig.controls->wave.model().recordInterval() };
            triggerAtTable = trigger.count();
        });
        rig.controls->measure.setRecordInterval(QStringLiteral("50ms"));
        QCOMPARE(seenAtTable, (QList<double> { 0.05, 0.05, 0.05 }));
        QCOMPARE(triggerAtTable, 0);
        QCOMPARE(trigger.count(), 1);
        const QJsonObject row = u.getAllUnitData().at(0).toObject();
        QVERIFY(!row.isEmpty());
    }

    // A run start clears the table and shows the zero time before anyone
    // else hears of it; the file manager then refuses its operations.
    void runStateFanOut()
    {
        Rig rig;
        rig.controls->screen.setInstantTime(QStringLiteral("0d 00:00:07.000"));
        QString timeWhenSaveTold;
        connect(&rig.controls->save, &SaveControl::sigTestState, &rig.unit(),
            [&] { timeWhenSaveTold = rig.controls->screen.getInstantTime(); });
        QSignalSpy trigger(&rig.controls->trigger, &TriggerControl::sigTestState);
        emit rig.unit().unitModel().sigTestStart(true);
        QCOMPARE(timeWhenSaveTold, QStringLiteral("0d 00:00:00.000"));
        QCOMPARE(trigger.count(), 1);

        ModalAnswerer ok(QString(), 10000);
        rig.controls->file.getFileModel()->onNewFile();
        QVERIFY(ok.answered());
        // Stopped, it is allowed again.
        emit rig.unit().unitModel().sigTestStart(false);
        ModalAnswerer none(QString(), 300);
        rig.controls->file.getFileModel()->onNewFile();
        QTest::qWait(400);
        QVERIFY(!none.answered());
    }

    // Three connections run on the emitting thread (trigger state, channel
    // panel close, run state); the others wait for the GUI thread.
    void directConnections_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("direct");
        QTest::newRow("trigger state") << "trigState" << true;
        QTest::newRow("channel panel close") << "chPanelClose" << true;
        QTest::newRow("run state") << "testStart" << true;
        QTest::newRow("instant time") << "instantTime" << false;
        QTest::newRow("trigger time") << "trigTime" << false;
    }
    void directConnections()
    {
        QFETCH(QString, signal);
        QFETCH(bool, direct);
        Rig rig;
        UnitModel &engine = rig.unit().unitModel();
        ScreenControl &screen = rig.controls->screen;
        LogCapture logs;
        QSignalSpy save(&rig.controls->save, &SaveControl::sigTestState);
        std::function<bool()> arrived;
        if (signal == QLatin1String("trigState")) {
            Rig::onWorker([&] { emit engine.sigTrigState(QStringLiteral("Trig")); });
            arrived = [&] { return screen.getTrigState() == QLatin1String("Trig"); };
        } else if (signal == QLatin1String("chPanelClose")) {
            Rig::onWorker([&] { emit rig.controls->channel.sigChPanelClose(); });
            arrived = [&] { return logs.contains(QStringLiteral("sigChPanelClose 444 end")); };
        } else if (signal == QLatin1String("testStart")) {
            Rig::onWorker([&] { emit engine.sigTestStart(false); });
            arrived = [&] { return save.count() == 1; };
        } else if (signal == QLatin1String("instantTime")) {
            Rig::onWorker([&] { emit engine.sigInstantTime(QStringLiteral("0d 00:00:09.000")); });
            arrived = [&] { return screen.getInstantTime() == QLatin1String("0d 00:00:09.000"); };
        } else {
            Rig::onWorker([&] { emit engine.sigTrigTime(QStringLiteral("12:00:00")); });
            arrived = [&] { return screen.getTrigTime() == QLatin1String("12:00:00"); };
        }
        QCOMPARE(arrived(), direct);
        QTRY_VERIFY_WITH_TIMEOUT(arrived(), 10000);
    }

    // Closing the channel screen recomputes at once, in the four steps.
    void channelPanelCloseSteps()
    {
        Rig rig;
        LogCapture logs;
        emit rig.controls->channel.sigChPanelClose();
        QStringList steps = logs.messages().filter(QStringLiteral("sigChPanelClose"));
        steps = steps.filter(QRegularExpression(QStringLiteral("\\d{3} end")));
        QCOMPARE(steps,
            (QStringList { "sigChPanelClose 111 end", "sigChPanelClose 222 end",
                "sigChPanelClose 333 end", "sigChPanelClose 444 end" }));
    }

    // The factory reset: the controls in their order, the unit table last.
    void factoryReset()
    {
        Rig rig;
        AppControls &c = *rig.controls;
        c.measure.setRecordInterval(QStringLiteral("1s"));
        c.trigger.setTrigSwitch(true);
        c.save.setAutoIsSave(true);
        c.wave.setNumDisplayType(1);
        QStringList order;
        connect(&c.measure, &MeasureControl::sigRecordInterval, &c.unit,
            [&] { order << QStringLiteral("measure"); });
        connect(&c.trigger, &TriggerControl::sigTrigSwitch, &c.unit,
            [&] { order << QStringLiteral("trigger"); });
        connect(&c.save, &SaveControl::sigAutoIsSave, &c.unit,
            [&] { order << QStringLiteral("save"); });
        connect(&c.wave, &WaveControl::sigNumDisplayType, &c.unit,
            [&] { order << QStringLiteral("wave"); });
        connect(&c.unit, &UnitControl::sigAllUnitData, &c.unit,
            [&] { order << QStringLiteral("table"); });
        emit c.setup.sigInitSetParamenters();
        const auto at = [&](const char *name) { return order.indexOf(QLatin1String(name)); };
        QVERIFY2(at("measure") >= 0 && at("measure") < at("trigger") && at("trigger") < at("save")
                && at("save") < at("wave"),
            qPrintable(order.join(QLatin1Char(' '))));
        // The unit table's own reset comes after every control's.
        QCOMPARE(order.last(), QStringLiteral("table"));
        QCOMPARE(c.measure.getRecordInterval(), QStringLiteral("10ms"));
        QCOMPARE(c.trigger.getTrigSwitch(), false);
        QCOMPARE(c.save.getAutoIsSave(), false);
        QCOMPARE(c.wave.getNumDisplayType(), 0);
    }

    // Clearing the wireless units blanks their rows and empties the delete
    // list.
    void wirelessClearing()
    {
        // A wireless unit registered earlier, announced at start.
        Rig rig([](TestRoot &root) {
            QDir().mkpath(root.appDir() + QStringLiteral("/config"));
            QFile f(root.appDir() + QStringLiteral("/config/wireless.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject { { "Remote3", kRemote } }).toJson());
        });
        UnitControl &u = rig.unit();
        QTRY_VERIFY_WITH_TIMEOUT(u.getAllDeleteData().contains(QStringLiteral("Remote3")), 10000);
        QCOMPARE(u.mUnitConnModel.getUnitList().at(6).toObject().value("model").toString(),
            QStringLiteral("M5180"));

        QSignalSpy only(&u, &UnitControl::sigOnlyUnitData);
        emit rig.controls->setup.sigInitWirelessUnit();
        QCOMPARE(u.getAllDeleteData(), QStringList());
        QVERIFY(only.count() >= 1);
        QCOMPARE(u.getOnlyUnitData().value("no").toString(), QStringLiteral("Remote3"));
        QCOMPARE(u.getOnlyUnitData().value("model").toString(), QStringLiteral("-"));
        QCOMPARE(u.getAllUnitData().at(6).toObject().value("model").toString(),
            QStringLiteral("-"));
    }
};

QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
