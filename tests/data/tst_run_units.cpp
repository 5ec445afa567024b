// Cards pulled out and put back during a measurement run, on the real
// controls and the real board-link hub with two simulated cards: the card
// that stays loses no sample, the silent card's channels hold no data while
// it is out, and the card that comes back is set up and started again and
// records at the samples of the moment its data arrive. A card swapped for
// one of another model during a run, and then put back or pulled, is taken
// for what is in the slot when the next run or repetition starts, is set up
// before it is started and records its channels.
#include "CardSimulator.h"
#include "ControlsRig.h"
#include "E2eSettings.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "LogCapture.h"
#include "RootControls.h"
#include "TestShard.h"
#include "control/MeasureControl.h"
#include "base/UnitBase.h"
#include "data/DataConversion.h"
#include "data/DataProducer.h"
#include "model/UnitModel.h"
#include "protocol/ControlFrame.h"
#include "protocol/ControlProtocol.h"
#include "protocol/SerialComm.h"
#include "protocol/WirelessUnitConn.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int kTimeout = 30000;

// Which card sample a value is, on its channel's ramp; -1 for no ramp value.
qint64 sampleOf(int channel, float value)
{
    return e2e::rampIndexOf(channel, value);
}

// Where a channel's closing run of no-data samples begins (n: none). A
// stop records what was delivered before it: a card whose last frame was
// still on its way, as on a busy machine, has no data there.
int closingNoData(const QVector<float> &values, int n, float noData)
{
    int end = n;
    while (end > 0 && values.at(end - 1) == noData)
        --end;
    return end;
}

// Moments of a repetitive series: a record running, right at a record's
// start, in the pause after a record's end.
enum Moment { Running, AtStart, InPause };

} // namespace

class TestRunUnits : public QObject
{
    Q_OBJECT

    // The controls over two cards in slots 1 and 2 ("Unit1", "Unit2") that
    // send heartbeats every 100 ms and whose channel words `words` sets;
    // null when the cards could not start or did not register.
    static std::unique_ptr<ControlsRig> twoCards(std::unique_ptr<CardSimulator> &first,
        std::unique_ptr<CardSimulator> &second,
        const std::function<void(CardSimulator &, CardSimulator &)> &words)
    {
        bool started = true;
        std::unique_ptr<ControlsRig> rig(new ControlsRig(
            [&](TestRoot &root) {
                first.reset(new CardSimulator(root.rootDir(), 0));
                second.reset(new CardSimulator(root.rootDir(), 1));
                words(*first, *second);
                for (CardSimulator *card : { first.get(), second.get() }) {
                    card->setHeartbeatMs(100);
                    started = card->start() && started;
                }
            },
            &ControlsRig::plentyOfSpace));
        if (!started || !rig->watchCards(kTimeout))
            rig.reset();
        return rig;
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
    }

    // Two cards at 100 ms; the second is pulled out, stays out past the
    // heartbeat watchdog's verdict, and is put back before the run stops.
    void cardPulledAndPutBack()
    {
        std::unique_ptr<CardSimulator> live;
        std::unique_ptr<CardSimulator> pulled;
        // Channel 1 counts each card's own samples; channel 2 of the second
        // card tells which sample the first card had taken when it took its
        // own, so its place in the run can be checked against the first
        // card's.
        const std::unique_ptr<ControlsRig> controls = twoCards(
            live, pulled, [](CardSimulator &first, CardSimulator &second) {
                first.setRawWordFunction(e2e::rampWords());
                CardSimulator *counted = &first;
                second.setRawWordFunction([counted](quint32 frame, int, int channel) {
                    return e2e::rampWord(channel, channel == 2 ? counted->framesWritten() : frame);
                });
            });
        QVERIFY(controls);
        ControlsRig &rig = *controls;
        UnitControl &hub = rig.unit();
        // A card counts as silent after 1 s, well before the watchdog's
        // verdict.
        hub.dataProducer()->setLateWindowMs(1000);
        ChannelModel &registry = rig.controls->channel.mChannelModel;

        const QStringList channels { "U1-1", "U1-2", "U2-1", "U2-2" };
        QVERIFY(rig.openVoltageChannels(channels, e2e::kRange));
        rig.controls->measure.setRecordInterval(QStringLiteral("100ms"));
        for (quint16 id : { 1, 2 }) {
            const QSharedPointer<UnitBase> unit = registry.modualMessage(id);
            UnitReadLocker lock(unit.data());
            QCOMPARE(unit->mSampleInterval, 0.1);
        }
        UnitModel &engine = hub.unitModel();
        engine.onSetFileSize(100000);

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(pulled->isMeasuring() && live->isMeasuring(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= 20, kTimeout);

        // The samples the card had sent when it went, whatever the record
        // had taken by then.
        const int sentBefore = int(pulled->framesWritten());
        pulled->pull();
        const int sentAfter = int(pulled->framesWritten());
        QElapsedTimer out;
        out.start();
        auto rowState = [&](int index) {
            return hub.mUnitConnModel.getUnitList().at(index).toObject().value("state").toBool();
        };
        // The watchdog's verdict comes as before.
        QTRY_VERIFY_WITH_TIMEOUT(!rowState(1), kTimeout);
        const quint64 lost = engine.getCurRecordNum();
        QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= lost + 10, kTimeout);
        // Out for at least 2 s of the clock: 20 samples the card never took.
        QTRY_VERIFY_WITH_TIMEOUT(out.elapsed() >= 2000, kTimeout);

        pulled->clearCommands();
        const quint32 framesBefore = pulled->framesWritten();
        pulled->putBack();
        QTRY_VERIFY_WITH_TIMEOUT(rowState(1), kTimeout);
        const bool restarted = QTest::qWaitFor(
            [&] { return pulled->isMeasuring() && pulled->framesWritten() >= framesBefore + 20; },
            kTimeout);
        const QList<QByteArray> commands = pulled->commands();
        // What the card that stayed had measured when the stop key came.
        const int liveSent = int(live->framesWritten());
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        const int n = int(engine.getCurRecordNum());

        // Every buffer file holds the run's n samples.
        QMap<QString, QVector<float>> buffers;
        for (const QString &name : channels) {
            buffers.insert(name, e2e::bufferSamples(rig.hub.root(), name));
            QCOMPARE(e2e::writtenCount(buffers.value(name)), n);
        }
        const float noData = float(DataConversion::kVoltNoDataFactor * e2e::kRange);
        auto describe = [&](const QString &name, int i) {
            return qPrintable(QStringLiteral("%1[%2] = %3 (%4 samples)")
                                  .arg(name)
                                  .arg(i)
                                  .arg(double(buffers.value(name).at(i)))
                                  .arg(n));
        };

        // The card that stayed: every sample once, in order, the first one
        // twice (the lead block of a run's start); sample i stands for
        // i × 100 ms. A stop records every value the card had measured
        // before it, whether or not its frame had come through yet.
        for (int k = 1; k <= 2; ++k) {
            const QString name = QStringLiteral("U1-%1").arg(k);
            const int end = closingNoData(buffers.value(name), n, noData);
            QCOMPARE(closingNoData(buffers.value("U1-1"), n, noData), end);
            QVERIFY2(end >= qMin(n, liveSent + 1),
                qPrintable(QStringLiteral("%1: %2 of %3 samples recorded, %4 measured before the "
                                          "stop")
                               .arg(name)
                               .arg(end)
                               .arg(n)
                               .arg(liveSent)));
            for (int i = 0; i < end; ++i) {
                QVERIFY2(buffers.value(name).at(i) == e2e::rampValue(k, qMax(0, i - 1)),
                    describe(name, i));
            }
        }

        // The card put back was set up as at the run's start, and started.
        QVERIFY(restarted);
        QList<int> codes;
        for (const QByteArray &frame : commands) {
            if (quint8(frame.at(1)) != CTRL_UNIT_INFO)
                codes << quint8(frame.at(1));
        }
        QCOMPARE(codes,
            (QList<int> { CTRL_CH_SWITCH, CTRL_RANGE_GEAR, CTRL_BURNOUT, CTRL_SAMPLE_INTERVAL,
                CTRL_TEST_SWITCH }));
        QCOMPARE(pulled->channelMask(), 3u);
        QCOMPARE(pulled->sampleInterval(), 0.1);

        // The card that went: its own samples until it fell silent, then no
        // data, then its samples again from where they arrive.
        const QVector<float> &back = buffers.value("U2-1");
        int silent = 1;
        while (silent < n && back.at(silent) != noData) {
            QVERIFY2(back.at(silent) == e2e::rampValue(1, silent - 1), describe("U2-1", silent));
            ++silent;
        }
        // Every sample it sent before it went is recorded, and none after.
        QVERIFY2(silent - 1 >= sentBefore - 1 && silent - 1 <= sentAfter && silent < n,
            qPrintable(QStringLiteral("%1 samples recorded, %2 to %3 sent")
                           .arg(silent - 1)
                           .arg(sentBefore)
                           .arg(sentAfter)));
        int rejoin = silent;
        while (rejoin < n && back.at(rejoin) == noData) {
            QVERIFY2(buffers.value("U2-2").at(rejoin) == noData, describe("U2-2", rejoin));
            ++rejoin;
        }
        const int backEnd = closingNoData(back, n, noData);
        QCOMPARE(closingNoData(buffers.value("U2-2"), n, noData), backEnd);
        QVERIFY2(rejoin < backEnd, "the card put back recorded nothing");
        QVERIFY2(rejoin - silent >= 10, describe("U2-1", rejoin));
        for (int i = rejoin; i < backEnd; ++i)
            QVERIFY2(back.at(i) == e2e::rampValue(1, i - rejoin), describe("U2-1", i));
        // Its first sample back was taken with the other card's sample that
        // is recorded beside it, give or take one in flight: each card is
        // placed by its own count from its own start, however late its
        // frames come through on this machine.
        const qint64 taken = sampleOf(2, buffers.value("U2-2").at(rejoin));
        const qint64 beside = sampleOf(2, buffers.value("U1-2").at(rejoin));
        QVERIFY2(taken >= 0 && qAbs(taken - beside) <= 2,
            qPrintable(QStringLiteral("back at %1 with the first card's sample %2, beside %3")
                           .arg(rejoin)
                           .arg(taken)
                           .arg(beside)));
    }

    // Two cards at 100 ms; during the first run the second is pulled, a
    // card of another model put in and pulled again, and then the first
    // card is put back or the slot stays empty. Then a second run by the
    // key, or the next repetition of a repetitive run.
    void swaps_data()
    {
        // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
        namespace QTest = testshard::QTestShare;
        // Whether the first card comes back after the other model was
        // pulled (else the slot stays empty until the first run is over),
        // and whether the next run is a repetition.
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("repetition");
        QTest::newRow("another model and back, second run") << true << false;
        QTest::newRow("another model and back, repetition") << true << true;
        QTest::newRow("another model then pulled, second run") << false << false;
        QTest::newRow("another model then pulled, repetition") << false << true;
    }
    void swaps()
    {
        QFETCH(bool, back);
        QFETCH(bool, repetition);
        std::unique_ptr<CardSimulator> live;
        std::unique_ptr<CardSimulator> swapped;
        const std::unique_ptr<ControlsRig> controls
            = twoCards(live, swapped, [](CardSimulator &first, CardSimulator &second) {
                  first.setRawWordFunction(e2e::rampWords());
                  second.setRawWordFunction(e2e::rampWords());
              });
        QVERIFY(controls);
        ControlsRig &rig = *controls;
        UnitControl &hub = rig.unit();
        UnitConnModel &table = hub.mUnitConnModel;
        ChannelModel &registry = rig.controls->channel.mChannelModel;
        UnitModel &engine = hub.unitModel();
        // A case that fails mid-run ends the run before the controls go.
        const auto stopRun = qScopeGuard([&] {
            if (hub.isMeasuring())
                emit rig.controls->screen.sigKeyStartOrStop();
        });

        const QStringList channels { "U1-1", "U2-1" };
        QVERIFY(rig.openVoltageChannels(channels, e2e::kRange));
        rig.controls->measure.setRecordInterval(QStringLiteral("100ms"));
        // A first run of 40 s holds the swap; the pause before the
        // repetition gives a card put back then time to register.
        engine.onSetFileSize(repetition ? 400 : 100000);
        engine.setRepeatPauseMs(5000);
        rig.controls->measure.setRepetitiveRecord(repetition);

        const CardSimulator::Info own = swapped->info();
        CardSimulator::Info other = own;
        other.model = "M4181";
        other.ch = "15";
        auto pullOut = [&] {
            swapped->pull();
            return QTest::qWaitFor([&] { return !table.getUnitConnState(2); }, kTimeout);
        };
        auto putIn = [&](const CardSimulator::Info &info) {
            swapped->setInfo(info);
            swapped->putBack();
        };
        auto registeredAsOwn = [&] {
            const QSharedPointer<UnitBase> unit = registry.modualMessage(2);
            if (!unit || !table.getUnitConnState(2))
                return false;
            UnitReadLocker lock(unit.data());
            return unit->mBoardType == 0
                && table.getUnitList().at(1).toObject().value("model").toString() == "M4180";
        };
        LogCapture log;
        QSignalSpy runs(&engine, &UnitModel::sigTestStart);
        QSignalSpy registrations(&table, &UnitConnModel::sigUnitConnChange);

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(live->isMeasuring() && swapped->isMeasuring(), kTimeout);
        QVERIFY(pullOut());
        putIn(other);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("another model of card (M4181)"), kTimeout);
        QVERIFY(pullOut());
        if (back) {
            putIn(own);
            QTRY_VERIFY_WITH_TIMEOUT(registeredAsOwn() && swapped->isMeasuring(), kTimeout);
        }
        QVERIFY2(runs.count() == 1, "the swap outlasted the first run");

        // The next run: each start sends what follows to the card.
        if (repetition) {
            QMetaObject::Connection pause
                = connect(&engine, &UnitModel::sigTestStart, this, [&](bool on) {
                      if (on)
                          return;
                      swapped->clearCommands();
                      if (!back)
                          putIn(own);
                  });
            QTRY_VERIFY_WITH_TIMEOUT(runs.count() == 3, 3 * kTimeout);
            disconnect(pause);
        } else {
            emit rig.controls->screen.sigKeyStartOrStop();
            QVERIFY(!hub.isMeasuring());
            swapped->clearCommands();
            // An empty slot holds no card that a run would wait for.
            if (!back) {
                QVERIFY(!table.getUnitConnState(2));
                putIn(own);
            }
            QTRY_VERIFY_WITH_TIMEOUT(registeredAsOwn(), kTimeout);
            emit rig.controls->screen.sigKeyStartOrStop();
            QVERIFY(hub.isMeasuring());
        }
        QCOMPARE(runs.count(), 3);
        QCOMPARE(runs.at(2).at(0).toBool(), true);

        // The report of the other model was never applied.
        for (const QList<QVariant> &report : qAsConst(registrations)) {
            QVERIFY2(report.at(0).toInt() != 2 || report.at(1).toInt() == 0,
                qPrintable(QStringLiteral("unit 2 registered as board type %1")
                               .arg(report.at(1).toInt())));
        }
        QTRY_VERIFY_WITH_TIMEOUT(registeredAsOwn(), kTimeout);

        QTRY_VERIFY_WITH_TIMEOUT(swapped->isMeasuring() && live->isMeasuring(), kTimeout);
        const quint64 from = engine.getCurRecordNum();
        QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= from + 30, kTimeout);
        const QList<QByteArray> commands = swapped->commands();
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());

        // Set up before it was started.
        QList<int> before;
        bool started = false;
        for (const QByteArray &frame : commands) {
            const int code = quint8(frame.at(1));
            if (code == CTRL_TEST_SWITCH) {
                started = true;
                break;
            }
            before << code;
        }
        QVERIFY(started);
        QStringList sent;
        for (int code : qAsConst(before))
            sent << QString::number(code);
        for (int code : { CTRL_CH_SWITCH, CTRL_RANGE_GEAR, CTRL_SAMPLE_INTERVAL }) {
            QVERIFY2(before.contains(code),
                qPrintable(QStringLiteral("command %1 missing before the start, after %2")
                               .arg(code)
                               .arg(sent.join(QLatin1Char(' ')))));
        }
        QCOMPARE(swapped->channelMask(), 1u);

        // Both cards' channels hold their values in the run.
        const int n = int(engine.getCurRecordNum());
        const float noData = float(DataConversion::kVoltNoDataFactor * e2e::kRange);
        for (const QString &name : channels) {
            const QVector<float> samples = e2e::bufferSamples(rig.hub.root(), name);
            QVERIFY2(samples.size() >= n, qPrintable(name));
            int values = 0;
            for (int i = 0; i < n; ++i) {
                const float v = samples.at(i);
                if (v == noData)
                    continue;
                QVERIFY2(e2e::rampIndexOf(1, v) >= 0,
                    qPrintable(QStringLiteral("%1[%2] = %3").arg(name).arg(i).arg(double(v))));
                ++values;
            }
            QVERIFY2(values >= 20,
                qPrintable(
                    QStringLiteral("%1: %2 values in %3 samples").arg(name).arg(values).arg(n)));
        }
    }

    // A repetitive series of 4 s records at 100 ms with the instrument's
    // pause: the second card is pulled, a card of another model put in its
    // slot and reported, taken out again, and the first card put back, each
    // at a moment of the series (a record running, right at a record's
    // start, in the pause). The card put back is set up and recorded from
    // the record after it answered on, whatever its slot's reports were
    // when the records between started and ended; a card of another model
    // that stays is taken in when the series ends.
    void swapAcrossRepetitions_data()
    {
        // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
        namespace QTest = testshard::QTestShare;
        QTest::addColumn<int>("otherIn");
        QTest::addColumn<int>("otherOut");
        QTest::addColumn<int>("ownBack");
        QTest::newRow("in and out while running, back while running")
            << int(Running) << int(Running) << int(Running);
        QTest::newRow("in while running, out in the pause, back while running")
            << int(Running) << int(InPause) << int(Running);
        QTest::newRow("in while running, out at a start, back in the pause")
            << int(Running) << int(AtStart) << int(InPause);
        QTest::newRow("in at a start, out while running, back at a start")
            << int(AtStart) << int(Running) << int(AtStart);
        QTest::newRow("in in the pause, out while running, back in the pause")
            << int(InPause) << int(Running) << int(InPause);
        QTest::newRow("in in the pause, out in the pause, back at a start")
            << int(InPause) << int(InPause) << int(AtStart);
        // The other model stays: the series is stopped instead, and the
        // card in the slot is taken for what it is.
        QTest::newRow("in while running, stays, stop while running")
            << int(Running) << int(Running) << -1;
        QTest::newRow("in at a start, stays, stop in the pause")
            << int(AtStart) << int(InPause) << -1;
    }
    void swapAcrossRepetitions()
    {
        QFETCH(int, otherIn);
        QFETCH(int, otherOut);
        QFETCH(int, ownBack);
        std::unique_ptr<CardSimulator> live;
        std::unique_ptr<CardSimulator> swapped;
        const std::unique_ptr<ControlsRig> controls
            = twoCards(live, swapped, [](CardSimulator &first, CardSimulator &second) {
                  first.setRawWordFunction(e2e::rampWords());
                  second.setRawWordFunction(e2e::rampWords());
              });
        QVERIFY(controls);
        ControlsRig &rig = *controls;
        UnitControl &hub = rig.unit();
        UnitConnModel &table = hub.mUnitConnModel;
        ChannelModel &registry = rig.controls->channel.mChannelModel;
        UnitModel &engine = hub.unitModel();
        const auto stopRun = qScopeGuard([&] {
            if (hub.isMeasuring())
                emit rig.controls->screen.sigKeyStartOrStop();
        });

        const QStringList channels { "U1-1", "U2-1" };
        QVERIFY(rig.openVoltageChannels(channels, e2e::kRange));
        MeasureControl &measure = rig.controls->measure;
        measure.setRecordInterval(QStringLiteral("100ms"));
        measure.setRecordType(0);
        measure.setRecordTimeSec(4);
        measure.setRepetitiveRecord(true);
        const quint64 length = engine.bufferFileOpr()->getMaxDataNum();
        QCOMPARE(length, quint64(40));

        const CardSimulator::Info own = swapped->info();
        CardSimulator::Info other = own;
        other.model = "M4181";
        other.ch = "15";
        LogCapture log;
        QSignalSpy runs(&engine, &UnitModel::sigTestStart);
        auto starts = [&] {
            int n = 0;
            for (const QList<QVariant> &run : qAsConst(runs))
                n += run.at(0).toBool() ? 1 : 0;
            return n;
        };

        // Runs `act` at the next such moment of the series: right inside the
        // engine's start or end of a record, or a while into a record.
        auto atNext = [&](Moment moment, const std::function<void()> &act) {
            if (moment == Running) {
                const bool met = QTest::qWaitFor(
                    [&] {
                        const quint64 at = engine.getCurRecordNum();
                        return runs.last().at(0).toBool() && at >= 5 && at <= length - 10;
                    },
                    kTimeout);
                if (met)
                    act();
                return met;
            }
            bool done = false;
            const QMetaObject::Connection hook = connect(&engine, &UnitModel::sigTestStart, this,
                [&](bool on) {
                    if (done || on != (moment == AtStart) || !hub.isMeasuring())
                        return;
                    done = true;
                    act();
                },
                Qt::DirectConnection);
            const bool met = QTest::qWaitFor([&] { return done; }, kTimeout);
            disconnect(hook);
            return met;
        };
        auto gone = [&] { return QTest::qWaitFor([&] { return !table.getUnitConnState(2); }, kTimeout); };
        auto reported = [&] {
            // Held back during a record, or taken in the pause.
            return QTest::qWaitFor(
                [&] {
                    return log.contains("another model of card (M4181)")
                        || table.getUnitList().at(1).toObject().value("model").toString()
                        == "M4181";
                },
                kTimeout);
        };
        auto answered = [&] {
            for (const QByteArray &frame : swapped->commands()) {
                if (quint8(frame.at(1)) == CTRL_UNIT_INFO)
                    return true;
            }
            return false;
        };

        // Every record of the series holds the own card's values in its
        // channel or no data, never the other card's (a word off the ramp).
        const float noData = float(DataConversion::kVoltNoDataFactor * e2e::kRange);
        QString foreign;
        const QMetaObject::Connection recordEnds = connect(&engine, &UnitModel::sigTestStart, this,
            [&](bool on) {
                if (on || !foreign.isEmpty())
                    return;
                const int n = int(engine.getCurRecordNum());
                const QVector<float> samples = e2e::bufferSamples(rig.hub.root(), QStringLiteral("U2-1"));
                for (int i = 0; i < n && i < samples.size(); ++i) {
                    const float v = samples.at(i);
                    if (v != noData && e2e::rampIndexOf(1, v) < 0)
                        foreign = QStringLiteral("U2-1[%1] = %2").arg(i).arg(double(v));
                }
            },
            Qt::DirectConnection);
        const auto endChecks = qScopeGuard([&] { disconnect(recordEnds); });

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(live->isMeasuring() && swapped->isMeasuring(), kTimeout);
        QVERIFY(atNext(Running, [&] { swapped->pull(); }));
        QVERIFY(gone());
        QVERIFY(atNext(Moment(otherIn), [&] {
            swapped->setInfo(other);
            swapped->setRawWordFunction(
                [](quint32, int, int channel) { return e2e::rampWord(channel, 0) - 1; });
            swapped->putBack();
        }));
        QVERIFY(reported());
        if (ownBack < 0) {
            // As the key comes: from the event loop, in the pause's wait.
            QVERIFY(atNext(Moment(otherOut), [&] {
                QTimer::singleShot(0, &hub, [&] { emit rig.controls->screen.sigKeyStartOrStop(); });
            }));
            QTRY_VERIFY_WITH_TIMEOUT(!hub.isMeasuring() && !hub.inSequence(), kTimeout);
            QVERIFY2(foreign.isEmpty(), qPrintable(foreign));
            QCOMPARE(table.getUnitList().at(1).toObject().value("model").toString(),
                QStringLiteral("M4181"));
            const QSharedPointer<UnitBase> unit = registry.modualMessage(2);
            QVERIFY(unit);
            UnitReadLocker lock(unit.data());
            QCOMPARE(unit->mBoardType, 2);
            return;
        }
        QVERIFY(atNext(Moment(otherOut), [&] { swapped->pull(); }));
        QVERIFY(gone());
        QVERIFY(atNext(Moment(ownBack), [&] {
            swapped->clearCommands();
            swapped->setInfo(own);
            swapped->setRawWordFunction(e2e::rampWords());
            swapped->putBack();
        }));
        // It answered who it is: the next record starts with it.
        QTRY_VERIFY_WITH_TIMEOUT(table.getUnitConnState(2) && answered(), kTimeout);
        const int answeredBefore = starts();
        QTRY_VERIFY_WITH_TIMEOUT(starts() > answeredBefore, 2 * kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= 25, kTimeout);
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());

        // Registered as what it is, its channel still on and set up.
        const QSharedPointer<UnitBase> unit = registry.modualMessage(2);
        QVERIFY(unit);
        {
            UnitReadLocker lock(unit.data());
            QCOMPARE(unit->mBoardType, 0);
        }
        QCOMPARE(table.getUnitList().at(1).toObject().value("model").toString(),
            QStringLiteral("M4180"));
        QVERIFY(gChOpens.contains(QStringLiteral("U2-1")));
        QCOMPARE(swapped->channelMask(), 1u);

        QVERIFY2(foreign.isEmpty(), qPrintable(foreign));
        // Both cards' channels hold their values in the last record.
        const int n = int(engine.getCurRecordNum());
        for (const QString &name : channels) {
            const QVector<float> samples = e2e::bufferSamples(rig.hub.root(), name);
            QVERIFY2(samples.size() >= n, qPrintable(name));
            int values = 0;
            for (int i = 0; i < n; ++i) {
                const float v = samples.at(i);
                if (v == noData)
                    continue;
                QVERIFY2(e2e::rampIndexOf(1, v) >= 0,
                    qPrintable(QStringLiteral("%1[%2] = %3").arg(name).arg(i).arg(double(v))));
                ++values;
            }
            QVERIFY2(values >= 15,
                qPrintable(
                    QStringLiteral("%1: %2 values in %3 samples").arg(name).arg(values).arg(n)));
        }
    }
};

QTEST_MAIN(TestRunUnits)
#include "tst_run_units.moc"
