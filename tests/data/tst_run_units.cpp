// Cards pulled out and put back during a measurement run, on the real
// controls and the real board-link hub with two simulated cards: the card
// that stays loses no sample, the silent card's channels hold no data while
// it is out, and the card that comes back is set up and started again and
// records at the samples of the moment its data arrive.
#include "CardSimulator.h"
#include "ControlsRig.h"
#include "E2eSettings.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "RootControls.h"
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
#include <QtTest>

#include <memory>

namespace {

constexpr int kTimeout = 30000;

// Which card sample a value is, on its channel's ramp; -1 for no ramp value.
qint64 sampleOf(int channel, float value)
{
    return e2e::rampIndexOf(channel, value);
}

} // namespace

class TestRunUnits : public QObject
{
    Q_OBJECT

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
        ControlsRig rig(
            [&](TestRoot &root) {
                live.reset(new CardSimulator(root.rootDir(), 0)); // "Unit1"
                pulled.reset(new CardSimulator(root.rootDir(), 1)); // "Unit2"
                // Channel 1 counts each card's own samples; channel 2 of the
                // second card tells which sample the first card had taken
                // when it took its own, so its place in the run can be
                // checked against the first card's.
                live->setRawWordFunction(e2e::rampWords());
                CardSimulator *first = live.get();
                pulled->setRawWordFunction([first](quint32 frame, int, int channel) {
                    return e2e::rampWord(channel, channel == 2 ? first->framesWritten() : frame);
                });
                for (CardSimulator *card : { live.get(), pulled.get() }) {
                    card->setHeartbeatMs(100);
                    QVERIFY(card->start());
                }
            },
            &ControlsRig::plentyOfSpace);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(rig.watchCards(kTimeout));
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

        const int pulledAt = int(engine.getCurRecordNum());
        pulled->pull();
        auto rowState = [&](int index) {
            return hub.mUnitConnModel.getUnitList().at(index).toObject().value("state").toBool();
        };
        // The watchdog's verdict comes as before.
        QTRY_VERIFY_WITH_TIMEOUT(!rowState(1), kTimeout);
        const quint64 lost = engine.getCurRecordNum();
        QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= lost + 10, kTimeout);

        pulled->clearCommands();
        const quint32 framesBefore = pulled->framesWritten();
        pulled->putBack();
        QTRY_VERIFY_WITH_TIMEOUT(rowState(1), kTimeout);
        const bool restarted = QTest::qWaitFor(
            [&] { return pulled->isMeasuring() && pulled->framesWritten() >= framesBefore + 20; },
            kTimeout);
        const QList<QByteArray> commands = pulled->commands();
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
        // i × 100 ms.
        for (int k = 1; k <= 2; ++k) {
            const QString name = QStringLiteral("U1-%1").arg(k);
            for (int i = 0; i < n; ++i) {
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
        // It held the run up for its silence time, not until the watchdog's
        // verdict.
        QVERIFY2(silent >= pulledAt && silent <= pulledAt + 20 && silent < n,
            describe("U2-1", qMin(silent, n - 1)));
        int rejoin = silent;
        while (rejoin < n && back.at(rejoin) == noData) {
            QVERIFY2(buffers.value("U2-2").at(rejoin) == noData, describe("U2-2", rejoin));
            ++rejoin;
        }
        QVERIFY2(rejoin < n, "the card put back recorded nothing");
        QVERIFY2(rejoin - silent >= 10, describe("U2-1", rejoin));
        for (int i = rejoin; i < n; ++i)
            QVERIFY2(back.at(i) == e2e::rampValue(1, i - rejoin), describe("U2-1", i));
        // Its first sample back was taken with the other card's sample that
        // is recorded beside it (give or take one in flight).
        const qint64 taken = sampleOf(2, buffers.value("U2-2").at(rejoin));
        const qint64 beside = sampleOf(2, buffers.value("U1-2").at(rejoin));
        QVERIFY2(taken >= 0 && qAbs(taken - beside) <= 2,
            qPrintable(QStringLiteral("back at %1 with the first card's sample %2, beside %3")
                           .arg(rejoin)
                           .arg(taken)
                           .arg(beside)));
    }
};

QTEST_MAIN(TestRunUnits)
#include "tst_run_units.moc"
