// Monitor mode against a simulated card in slot 1 and the real unit table,
// registry and producer: refusal, the no-data stand-in for a silent card,
// the backlog rule, the x values and histories the drawing passes hand out,
// what a stop leaves in the value table, and the live view on the run's clock.
#include "GlobalConst.h"
#include "Globals.h"
#include "ProducerFeed.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"
#include "model/TableValueModel.h"
#include "model/UnitConnModel.h"
#include "model/UnitMonitorModel.h"
#include "platform/NestedWait.h"
#include "platform/RunClock.h"
#include "protocol/ControlProtocol.h"
#include "view/WavePaintedItem.h"
#include "wave/WaveGraph.h"
#include "wave/WaveMainPlot.h"

#include "CardSimulator.h"
#include "HubFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
const int kGenerous = 30000;
const QStringList kChannels { QStringLiteral("U1-1"), QStringLiteral("U1-2") };

QString cell(int row, int role)
{
    TableValueModel *table = TableValueModel::getInstance();
    return table->data(table->index(row), role).toString();
}

// What the drawing passes handed out, kept on the GUI thread.
struct Drawn : QObject
{
    QList<double> x;
    QMap<QString, QList<double>> y;
    double curX = -1;
    QStringList times;
    int passes = 0;
};

// The hub with a card in slot 1 whose heartbeats come every 50 ms and whose
// frames never come (the tests fill the queues themselves), the unit table,
// the registry with U1-1 and U1-2 on (voltage, 10 V) and the monitor at
// 100 ms and 1 s per division with short drawing periods, on a run clock
// the tests drive (sample k's moment is k x 100 ms).
struct Rig
{
    std::shared_ptr<platform::DrivenClock> clock = std::make_shared<platform::DrivenClock>();
    HubFixture hub;
    CardSimulator card { hub.root().rootDir(), 0 };
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<UnitConnModel> table;
    std::unique_ptr<DataProducer> producer;
    std::unique_ptr<UnitMonitorModel> monitor;
    Drawn drawn;

    ~Rig()
    {
        monitor.reset();
        producer.reset();
        table.reset();
        registry.reset();
        gChOpens.clear();
    }

    bool start()
    {
        card.setHeartbeatMs(50);
        card.setFramePeriodMs(3600 * 1000);
        if (!card.start() || !hub.hub()) {
            qWarning() << "no card or hub";
            return false;
        }
        registry.reset(new ChannelModel);
        table.reset(new UnitConnModel);
        table->setChannelModel(registry.get());
        QObject::connect(table.get(), &UnitConnModel::sigUnitConnChange, registry.get(),
            &ChannelModel::onUnitConnChange);
        producer.reset(new DataProducer(registry.get()));
        producer->setClock(clock);
        producer->setRecordInterval(0.1);
        // The card's values are put in by hand, not in frames: it must not
        // count as silent for that.
        producer->setSilenceMs(3600 * 1000);
        table->setDataProducer(producer.get());
        table->initDirect();
        // The table reports the card before the registry has built its unit.
        if (!QTest::qWaitFor([&] { return table->getUnitConnState(1)
                                          && registry->modualMessage(1); }, kGenerous)) {
            qWarning() << "the card did not connect";
            return false;
        }
        const QSharedPointer<UnitBase> unit = registry->modualMessage(1);
        if (!unit) {
            qWarning() << "no unit object";
            return false;
        }
        for (const QString &name : kChannels) {
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(name);
                ch->inputType = code(InputType::Voltage);
                ch->voltage->range = 10;
            }
            registry->setChSwitch(name, true);
        }
        TableValueModel::getInstance()->clearData();

        monitor.reset(new UnitMonitorModel);
        monitor->setChModel(registry.get());
        monitor->setUnitConnModel(table.get());
        monitor->setDataProducer(producer.get());
        monitor->setRecordInterval(0.1);
        monitor->setTimeDivChange(1);
        monitor->setDrawPeriodMs(1);
        // Queued to the GUI thread, as the hub connects them.
        QObject::connect(monitor.get(), &UnitMonitorModel::sigAppointRangeData, &drawn,
            [this](QList<double> x, QMap<QString, QList<double>> y) {
                drawn.x = x;
                drawn.y = y;
                ++drawn.passes;
            });
        QObject::connect(monitor.get(), &UnitMonitorModel::sigCurXVal, &drawn,
            [this](double val) { drawn.curX = val; });
        QObject::connect(monitor.get(), &UnitMonitorModel::sigInstantTime, &drawn,
            [this](QString time) { drawn.times << time; });
        return true;
    }

    // Appends values to a channel's queue in one go, as a frame would.
    void push(const QString &name, const QList<float> &values)
    {
        feed::push(*producer, name, values, false);
    }
    // A value of each card channel: the card's count moves with its first
    // channel, so that one comes last.
    void pushCard(float value)
    {
        push(kChannels.at(1), { value });
        push(kChannels.at(0), { value });
    }
    int queued(const QString &name)
    {
        QMutexLocker lock(&producer->mQueueMapMutex);
        QQueue<data_type> *queue = producer->mChQueues.value(name);
        producer->setMutex(name, true);
        const int n = queue ? queue->size() : -1;
        producer->setMutex(name, false);
        return n;
    }

    // Samples 1..count, one at a time at its moment: each is taken before
    // the next comes.
    bool feed(int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            clock->setUs(qint64(i - 1) * 100000);
            pushCard(float(i));
            if (!waitSamples(quint64(i)))
                return false;
        }
        return true;
    }
    // Until `count` samples were taken, the clock going on meanwhile (a
    // unit that sends nothing is waited for on it).
    bool waitSamples(quint64 count)
    {
        return QTest::qWaitFor(
            [&] {
                if (monitor->sampleCount() >= count)
                    return true;
                clock->advanceMs(10);
                return false;
            },
            kGenerous);
    }
};
} // namespace

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(16); }

    void onlyWaveMathDoesNothing()
    {
        Rig rig;
        QVERIFY(rig.start());
        gChOpens = QStringList { "W1", "W2" };
        rig.monitor->monitorStart();
        QVERIFY(!rig.monitor->isMonitoring());
        QVERIFY(!rig.producer->mIsRunning.load());
        QTest::qWait(50);
        QCOMPARE(rig.drawn.passes, 0);
    }

    void refusedWithoutInterval()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->setRecordInterval(0);
        QTest::ignoreMessage(QtInfoMsg, "monitorStart record interval is 0");
        rig.monitor->monitorStart();
        QVERIFY(!rig.monitor->isMonitoring());
    }

    // The oldest of 15 queued values is shown, the other 14 dropped.
    void backlogIsDropped()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->monitorStart();
        QVERIFY(rig.monitor->isMonitoring());
        QList<float> fifteen;
        for (int i = 1; i <= 15; ++i)
            fifteen << float(i);
        rig.push("U1-2", { 7 });
        rig.push("U1-1", fifteen);
        QTRY_VERIFY_WITH_TIMEOUT(rig.monitor->sampleCount() >= 1, kGenerous);
        QCOMPARE(rig.monitor->curValue("U1-1"), 1.0f);
        QCOMPARE(rig.queued("U1-1"), 0);
        QCOMPARE(rig.monitor->curValue("U1-2"), 7.0f);
        rig.monitor->monitorStop();
    }

    // After 300 samples at 100 ms and 1 s per division: x from 20.0 s to
    // 30.0 s in 0.1 s steps, the last 101 values of each channel; the
    // instant value in the table and the stop.
    void screenAfterThirtySeconds()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->monitorStart();
        QVERIFY(rig.feed(1, 301));
        QTRY_COMPARE_WITH_TIMEOUT(rig.drawn.x.value(100, -1), 30.0, kGenerous);
        QCOMPARE(rig.drawn.curX, 30.0);
        QCOMPARE(rig.drawn.x.size(), 101);
        for (int i = 0; i < 101; ++i)
            QCOMPARE(rig.drawn.x.at(i), (200 + i) * 0.1);
        QCOMPARE(rig.drawn.x.first(), 20.0);
        QCOMPARE(rig.drawn.x.last(), 30.0);
        for (const QString &name : kChannels) {
            const QList<double> y = rig.drawn.y.value(name);
            QCOMPARE(y.size(), 101);
            QCOMPARE(y.last(), 301.0);
            QCOMPARE(y.first(), 201.0);
        }
        QVERIFY(rig.drawn.times.contains("0d 00:00:30.000"));
        // The 100 V range shows one decimal.
        QTRY_COMPARE_WITH_TIMEOUT(cell(0, TableValueModel::CurValRole), QString("301.0V"),
            kGenerous);

        rig.monitor->monitorStop();
        QVERIFY(!rig.monitor->isMonitoring());
        QTRY_COMPARE_WITH_TIMEOUT(rig.drawn.times.last(), QString("0d 00:00:00.000"), kGenerous);
        for (int row = 0; row < kChannels.size(); ++row) {
            for (int role = TableValueModel::CurValRole; role <= TableValueModel::PpRole; ++role)
                QCOMPARE(cell(row, role), QString("-"));
        }
    }

    // At 2 s per division a screen has more keys than the history has
    // values: every value is drawn at its own time, the newest at the end.
    void longScreenDrawsValuesAtTheirTimes()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->setTimeDivChange(2);
        WavePaintedItem item;
        QObject::connect(rig.monitor.get(), &UnitMonitorModel::sigAppointRangeData, &item,
            &WavePaintedItem::sigAppointRangeData);
        QObject::connect(
            rig.monitor.get(), &UnitMonitorModel::sigCurXVal, &item, &WavePaintedItem::sigCurXVal);
        emit item.sigTimeDivChange(2);
        for (const QString &name : kChannels)
            emit item.sigSwitchChName(name, true);
        emit item.sigMonitorModel(true);
        emit item.sigResetGraph(true);

        rig.monitor->monitorStart();
        QVERIFY(rig.feed(1, 251));
        QTRY_COMPARE_WITH_TIMEOUT(rig.drawn.x.value(100, -1), 25.0, kGenerous);
        QCOMPARE(rig.drawn.x.size(), 101);
        QCOMPARE(rig.drawn.x.last(), 25.0);
        QCOMPARE(rig.drawn.y.value("U1-1").size(), 101);
        QCOMPARE(rig.drawn.y.value("U1-1").last(), 251.0);
        rig.monitor->monitorStop();
        platform::waitEvents(50);

        // The plot holds the pairs as handed out.
        const QSharedPointer<QCPGraphDataContainer> data = item.plot()->graph("U1-1")->data();
        QCOMPARE(data->size(), 101);
        QCOMPARE((data->constEnd() - 1)->key, 25.0);
        QCOMPARE((data->constEnd() - 1)->value, 251.0);
        QVERIFY(std::isfinite(data->constBegin()->value));
    }

    // A card that goes silent: its channels read "NO DATA" from the next
    // pass on, and the monitor keeps running.
    void silentCardShowsNoData()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->monitorStart();
        QVERIFY(rig.feed(1, 12));
        // A pass has shown a value (the one of its moment).
        QTRY_VERIFY_WITH_TIMEOUT(cell(0, TableValueModel::CurValRole).endsWith("V"), kGenerous);
        rig.card.setSilent(true);
        rig.hub.hub()->serialComm().setHeartbeatCheckMs(200);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.table->getUnitConnState(1), kGenerous);
        const quint64 before = rig.monitor->sampleCount();
        QVERIFY(rig.waitSamples(before + 21));
        QCOMPARE(double(rig.monitor->curValue("U1-1")), double(float(1.63825 * 10)));
        QTRY_COMPARE_WITH_TIMEOUT(cell(0, TableValueModel::CurValRole), QString("NO DATA"),
            kGenerous);
        QTRY_COMPARE_WITH_TIMEOUT(cell(1, TableValueModel::CurValRole), QString("NO DATA"),
            kGenerous);
        rig.monitor->monitorStop();
    }

    // The pulse unit on and never sending, or pulled after a few blocks,
    // costs the card nothing: once its late window has passed the card's
    // values go on to the screen and the table.
    void silentPulseUnitCostsNothing_data()
    {
        QTest::addColumn<int>("pulseBlocks");
        QTest::newRow("absent") << 0;
        QTest::newRow("pulled") << 5;
    }
    void silentPulseUnitCostsNothing()
    {
        QFETCH(int, pulseBlocks);
        Rig rig;
        QVERIFY(rig.start());
        feed::openPulse(*rig.registry, QStringLiteral("P1"));
        QCOMPARE(gChOpens.last(), QStringLiteral("P1"));
        rig.producer->setLateWindowMs(200);
        rig.monitor->monitorStart();
        for (int i = 1; i <= pulseBlocks; ++i) {
            rig.push(QStringLiteral("P1"), { float(i) });
            QVERIFY(rig.feed(i, i));
        }
        QVERIFY(rig.feed(pulseBlocks + 1, pulseBlocks + 30));
        QTRY_VERIFY_WITH_TIMEOUT(cell(0, TableValueModel::CurValRole).endsWith("V"), kGenerous);
        const auto lastDrawn = [&] {
            const QList<double> y = rig.drawn.y.value(QStringLiteral("U1-1"));
            return y.isEmpty() ? -1.0 : y.last();
        };
        // Drawn: values the card sent after the pulse unit fell silent.
        QTRY_VERIFY_WITH_TIMEOUT(lastDrawn() > pulseBlocks + 10, kGenerous);
        rig.monitor->monitorStop();
    }

    // The live view follows the run's clock as a record does: a pulse unit
    // that never sends, or stops sending, holds the card's values up no
    // longer than its late window, and then they go on at their samples; a
    // pulse unit that sends holds nothing up.
    void followsTheClock_data()
    {
        QTest::addColumn<int>("pulseSamples"); // -1: all of them
        QTest::newRow("pulse unit absent") << 0;
        QTest::newRow("pulse unit pulled after 2 s") << 20;
        QTest::newRow("pulse unit present") << -1;
    }
    void followsTheClock()
    {
        QFETCH(int, pulseSamples);
        Rig rig;
        QVERIFY(rig.start());
        feed::openPulse(*rig.registry, QStringLiteral("P1"));
        rig.monitor->monitorStart();
        QVERIFY(rig.monitor->isMonitoring());
        // 15 s: every 100 ms the values measured a sample before come.
        const int samples = 150;
        for (int i = 1; i <= samples; ++i) {
            rig.clock->setUs(qint64(i) * 100000);
            if (pulseSamples < 0 || i <= pulseSamples)
                rig.push(QStringLiteral("P1"), { float(i) });
            rig.pushCard(float(i));
            rig.producer->wakeConsumers();
            QTRY_VERIFY_WITH_TIMEOUT(rig.producer->consumerIdle(), kGenerous);
        }
        // Every sample whose moment has come is shown, the card's newest
        // value the last.
        QCOMPARE(rig.monitor->sampleCount(), quint64(samples));
        QCOMPARE(rig.monitor->curValue(QStringLiteral("U1-1")), float(samples));
        rig.monitor->monitorStop();
    }

    // Destroyed while running: the tasks are stopped and waited for.
    void destroyedWhileRunning()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.monitor->monitorStart();
        QVERIFY(rig.feed(1, 3));
        rig.monitor.reset();
        QVERIFY(!rig.producer->mIsRunning.load());
    }
};

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
