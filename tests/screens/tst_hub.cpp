// The unit control hub with the real controls and the real root window: a
// run started and stopped through the one toggle, and the unit-table
// properties' notifications.
#include "GlobalConst.h"
#include "Globals.h"
#include "HubFixture.h"
#include "RootControls.h"
#include "base/UnitBase.h"
#include "model/UnitModel.h"
#include "view/PromptWin.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

struct Rig
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;

    Rig()
    {
        hub.stubs().add(QStringLiteral("sync"));
        hub.hub();
        controls.reset(new RootControls);
        controls->screen.setPollInterval(24 * 3600 * 1000);
        unit().setStopSettleMs(50);
        BUFFER_PATH = hub.root().appDir() + QStringLiteral("/buffer");
        unit().unitModel().onSetFileSize(100000);
    }
    ~Rig()
    {
        PromptWin::instance()->hide();
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }
    UnitControl &unit() { return controls->unit; }

    // A pulse channel counting what comes, switched on.
    void openPulse(const QString &name)
    {
        ChannelModel &registry = controls->channel.mChannelModel;
        const QSharedPointer<UnitBase> pulse = registry.modualMessage(0);
        QVERIFY(pulse);
        {
            UnitWriteLocker lock(pulse.data());
            ChMessage *ch = pulse->channelMessage(name);
            QVERIFY(ch && ch->count);
            ch->inputType = code(InputType::Count);
            ch->count->countMethod = 1;
        }
        registry.setChSwitch(name, true);
        QVERIFY(gChOpens.contains(name));
    }
};

} // namespace

class TestHub : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        // As the program sizes it: a run holds eight pool threads for good
        // (card readers, trigger reader, clock, record and drawing tasks),
        // and the hub's channel look-ups need a free one.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
    }

    // Key, key: a run starts (the pages told first, the engine's start
    // announced) and stops; the links' running flags follow.
    void keyStartsAndStops()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        QCOMPARE(rig.unit().openUnits(), QStringList { QStringLiteral("Pulse") });
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);
        QSignalSpy engine(&rig.unit().unitModel(), &UnitModel::sigTestStart);

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 1);
        QCOMPARE(ui.at(0).at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isEmpty(), 30000);
        QCOMPARE(engine.at(0).at(0).toBool(), true);
        QVERIFY(rig.controls->screen.getInstantTime().startsWith(QStringLiteral("0d ")));

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 2);
        QCOMPARE(ui.at(1).at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(engine.count() >= 2, 30000);
        QCOMPARE(engine.last().at(0).toBool(), false);
    }

    // A start with no switched-on channel is refused by the engine, whose
    // stop comes back through the toggle: the hub ends idle.
    void refusedStartEndsIdle()
    {
        Rig rig;
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);
        rig.unit().onPressedKeys();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().isMeasuring(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isEmpty() && !ui.last().at(0).toBool(), 30000);
    }

    void propertyNotifications()
    {
        Rig rig;
        UnitControl &u = rig.unit();
        QSignalSpy all(&u, &UnitControl::sigAllUnitData);
        u.setAllUnitData(u.getAllUnitData());
        QCOMPARE(all.count(), 1); // always emits

        QSignalSpy del(&u, &UnitControl::sigAllDeleteData);
        u.setAllDeleteData({ QStringLiteral("Remote1") });
        u.setAllDeleteData({ QStringLiteral("Remote1") });
        QCOMPARE(del.count(), 1); // an equal list changes nothing

        QSignalSpy add(&u, &UnitControl::sigAddRemote);
        u.setAddRemote(QStringLiteral("TC417"));
        QCOMPARE(add.count(), 0); // no hyphen: no registration
        QCOMPARE(u.getAddRemote(), QStringLiteral("TC417"));
    }
};

QTEST_MAIN(TestHub)
#include "tst_hub.moc"
