#include "GlobalConst.h"
#include "protocol/ControlProtocol.h"
#include "protocol/PulseSerialConn.h"

#include "Globals.h"
#include "board/PulseModule.h"
#include "model/ChannelModel.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "PulseUnitSimulator.h"
#include "TestRoot.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QString AttributePath
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/extern_gpio_ctrl");

// The pulse unit's stop frame with no channel switched on and no registry.
const char *const StopFrame = "5a 01 22 00 00 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                              "00 00 00 00 00 00 00 00 00 00 00 00";
const char *const AckFrame = "5a 02 0e 00 01 00 00 00 00 00 00 00 17 5b";

// A pulse link on a pty, with the simulated unit on the far end and the
// main-board attribute as a plain file under the test root.
struct Fixture
{
    TestRoot root;
    PulseUnitSimulator unit;
    std::unique_ptr<PulseSerialConn> link;

    bool start()
    {
        if (!root.writeFile(AttributePath, QByteArray()))
            return false;
        if (!unit.start(root.path("/dev/ttyS1"), root.base() + "/pulse-unit"))
            return false;
        link.reset(new PulseSerialConn);
        link->setReplyWaitMs(100);
        return true;
    }

    QByteArray attribute() const { return root.readFile(AttributePath); }
    QByteArray block() const
    {
        QMutexLocker lock(ControlProtocol::pulseDataMutex());
        return QByteArray(link->getPulseData(), PulseSerialConn::PulseDataSize);
    }
};

} // namespace

class TestPulse : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { gChannels.clear(); }

    void intervalField_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<quint32>("ms");
        QTest::newRow("10 ms") << 0.01 << 10u;
        QTest::newRow("290 ms") << 0.29 << 290u;
        QTest::newRow("500 ms") << 0.5 << 500u;
        QTest::newRow("1 s") << 1.0 << 1000u;
        QTest::newRow("2 s: at most 1000") << 2.0 << 1000u;
        QTest::newRow("stop") << 0.0 << 0u;
        QTest::newRow("negative") << -1.0 << 0u;
    }

    void intervalField()
    {
        QFETCH(double, seconds);
        QFETCH(quint32, ms);
        QCOMPARE(PulseSerialConn::intervalField(seconds), ms);
    }

    // The configuration frame byte for byte, with the word of threshold and
    // filter bits; switched-off channels still carry their kind and slope.
    void configFrame()
    {
        TestRoot root;
        PulseModule unit;
        ChMessage *p1 = unit.channelMessage("P1");
        p1->inputType = code(InputType::Count); // falling edge, 4V, filter
        p1->count->slope = 1;
        p1->count->threshold = 1;
        p1->count->filter = true;
        ChMessage *p2 = unit.channelMessage("P2");
        p2->inputType = code(InputType::Logic); // with filter
        p2->logic->filter = true;
        p2->count->slope = 1; // not a count channel: not sent
        ChMessage *p3 = unit.channelMessage("P3");
        p3->inputType = code(InputType::RevSpd); // falling edge, 4V
        p3->revSpd->slope = 1;
        p3->revSpd->threshold = 1;
        const QMap<QString, bool> channels { { "P1", true }, { "P2", true }, { "P3", false } };

        quint32 word = 0xFFFFFFFF;
        const QByteArray frame = PulseSerialConn::configFrame(0.5, &unit, channels, &word);
        QCOMPARE(frame.toHex(' '),
            QByteArray("5a 01 22 00 9e d7 f4 01 00 00 01 00 01 01 01 00 00 00 01 00 00 00 00 00 "
                       "00 00 00 00 00 00 00 00 00 00"));
        QCOMPARE(word, 0x00030500u);

        // Without the unit's module only the switches are known.
        QCOMPARE(PulseSerialConn::configFrame(0, nullptr, {}, &word).toHex(' '),
            hex(StopFrame).toHex(' '));
        QCOMPARE(word, 0u);
        QCOMPARE(PulseSerialConn::ackFrame().toHex(' '), QByteArray(AckFrame));
    }

    // The configuration at the unit's end of the port, and the word at the
    // driver's attribute: "0x" and eight hexadecimal digits.
    void configOnThePort()
    {
        Fixture f;
        QVERIFY(f.start());
        gChannels = { { "P1", true }, { "P8", true } };
        f.link->sendToSerial(1, 2.0);
        QCOMPARE(f.unit.read(34).toHex(' '),
            PulseSerialConn::configFrame(2.0, nullptr, gChannels, nullptr).toHex(' '));
        QCOMPARE(PulseSerialConn::configFrame(2.0, nullptr, gChannels, nullptr).mid(6, 4),
            hex("e8 03 00 00"));
        QCOMPARE(f.attribute(), QByteArray("0x00000000\n"));

        f.link->setPulseArg(0x00010100);
        QCOMPARE(f.attribute(), QByteArray("0x00010100\n"));

        f.link->sendToSerial(3, 1.0); // no such frame
        QCOMPARE(f.unit.readFor(150), QByteArray());
    }

    // Data frames: a correct one is kept, signalled and acknowledged; a wrong
    // CRC leaves everything as it was.
    void dataFrames()
    {
        Fixture f;
        QVERIFY(f.start());
        f.link->setIsStop(false);
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);

        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(200, char(0x3C)));
        f.unit.send(good);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(data.size(), 1);
        QCOMPARE(f.block().left(good.size()), good);
        QCOMPARE(f.block().mid(good.size()), QByteArray(1024 - good.size(), '\0'));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("pulse===========crc="));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("pulse\\++data\\+"));
        f.unit.send(PulseUnitSimulator::dataFrame(QByteArray(100, char(0x11)), false));
        QCOMPARE(f.unit.readFor(300), QByteArray());
        QCOMPARE(data.size(), 1);
        QCOMPARE(f.block().left(good.size()), good);

        // Either sync byte, noise before it, and a frame in two pieces.
        const QByteArray second
            = PulseUnitSimulator::dataFrame(QByteArray(50, char(0x7E)), true, char(0xA5));
        f.unit.send(hex("00 13 37") + second.left(9));
        QTest::qWait(100);
        QCOMPARE(data.size(), 1);
        f.unit.send(second.mid(9));
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(data.size(), 2);
        QCOMPARE(f.block().left(second.size()), second);

        // The largest frame the block holds.
        const QByteArray largest = PulseUnitSimulator::dataFrame(QByteArray(1010, char(0x42)));
        QCOMPARE(largest.size(), 1024);
        f.unit.send(largest);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(f.block(), largest);
    }

    // Length fields that cannot be a frame are dropped without waiting for
    // them or copying past the block; the frame after them still counts.
    void badLengths_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QByteArray oversized = PulseUnitSimulator::dataFrame(QByteArray(1011, char(0x20)));
        QTest::newRow("1025 bytes") << oversized;
        QTest::newRow("length 0xFFFF") << hex("5a 02 ff ff 00 00 01 02 03");
        QTest::newRow("shorter than the header") << hex("5a 02 03 00");
        QTest::newRow("data frame shorter than 14") << hex("5a 02 0a 00 ff ff 01 02 03 04");
        QTest::newRow("update reply with a huge length") << hex("a5 70 ff f0 00");
    }

    void badLengths()
    {
        QFETCH(QByteArray, bad);
        Fixture f;
        QVERIFY(f.start());
        f.link->setIsStop(false);
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);
        QSignalSpy update(f.link.get(), &PulseSerialConn::sigUpdateReply);
        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(30, char(0x0F)));
        f.unit.send(bad + good);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(data.size(), 1);
        QCOMPARE(f.block().left(good.size()), good);
        QCOMPARE(f.block().mid(good.size()), QByteArray(1024 - good.size(), '\0'));
        QCOMPARE(update.size(), 0);
    }

    // Noise full of false frame starts is skipped in one pass and told in a
    // few lines, not one per byte; the frame behind it still counts.
    void noiseIsToldBriefly()
    {
        Fixture f;
        QVERIFY(f.start());
        f.link->setIsStop(false);
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);
        const QByteArray noise = hex("5a 02 ff ff").repeated(16 * 1024); // 64 KiB
        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(30, char(0x0F)));
        LogCapture log;
        f.unit.send(noise + good);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(data.size(), 1);
        QCOMPARE(f.block().left(good.size()), good);
        QCOMPARE(log.count(QStringLiteral("pulse: frame length")), 3);
        const QStringList counts = log.messages().filter(QStringLiteral("false frame starts"));
        QVERIFY(!counts.isEmpty());
        QVERIFY(counts.size() <= 64);
    }

    // The unit's port hanging up (its far end gone) is closed and logged
    // once, then reopened with a back-off: a unit on the line again is heard.
    void hangUpReopensThePort()
    {
        Fixture f;
        QVERIFY(f.start());
        f.link->setIsStop(false);
        f.link->setPortBackoffMs(50, 200);
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);
        LogCapture log;
        f.unit.stop();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Pulse: port")), 20000);
        QTest::qWait(600);
        int failures = 0;
        for (const QString &line : log.messages())
            failures += line.startsWith(QStringLiteral("Pulse: port")) && line.contains("failed");
        QCOMPARE(failures, 1);

        QVERIFY(f.unit.start(f.root.path("/dev/ttyS1"), f.root.base() + "/pulse-unit"));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("open again")), 20000);
        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(30, char(0x0F)));
        f.unit.send(good);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(data.size(), 1);
    }

    // A data frame while stopped: the stop frame goes out, no acknowledgement,
    // and whatever followed in the buffer is gone too.
    void dataWhileStopped()
    {
        Fixture f;
        QVERIFY(f.start());
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);
        const QByteArray frame = PulseUnitSimulator::dataFrame(QByteArray(40, char(0x01)));
        f.unit.send(frame + frame + PulseUnitSimulator::updateReply(114));
        QCOMPARE(f.unit.read(34).toHex(' '), hex(StopFrame).toHex(' '));
        QTest::qWait(200);
        QCOMPARE(data.size(), 0);
        QCOMPARE(f.block(), QByteArray(1024, '\0'));
        QCOMPARE(f.attribute(), QByteArray("0x00000000\n"));
    }

    // Update replies: 114 is exactly seven bytes, 112 and 113 carry their
    // length high byte first; each is reported with index -1.
    void updateReplies()
    {
        Fixture f;
        QVERIFY(f.start());
        f.link->setIsStop(false);
        QSignalSpy update(f.link.get(), &PulseSerialConn::sigUpdateReply);
        QSignalSpy data(f.link.get(), &PulseSerialConn::sigPulseData);
        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(20, char(0x09)));
        f.unit.send(PulseUnitSimulator::updateReply(114)
            + PulseUnitSimulator::updateReply(112, "ok")
            + PulseUnitSimulator::updateReply(113, QByteArray(300, char(0x5A))) + good);
        QCOMPARE(f.unit.read(14).toHex(' '), QByteArray(AckFrame));
        QCOMPARE(update.size(), 3);
        for (const QList<QVariant> &args : update)
            QCOMPARE(args.at(0).toInt(), -1);
        QCOMPARE(data.size(), 1);

        // The update frames themselves go out as they are.
        f.link->sendDataToSerial(hex("5a 72 00 00 e7 b2").constData(), 6);
        QCOMPARE(f.unit.read(6).toHex(' '), QByteArray("5a 72 00 00 e7 b2"));
    }

    // Through the hub: start and stop frames, the block copy and the relays.
    void hub()
    {
        HubFixture f;
        PulseUnitSimulator unit;
        QVERIFY(f.root().writeFile(AttributePath, QByteArray()));
        QVERIFY(unit.start(f.root().path("/dev/ttyS1"), f.root().base() + "/pulse-unit"));
        ControlProtocol *hub = f.hub();
        hub->pulseConn().setReplyWaitMs(100);
        hub->setAllUnitName({ "Pulse" });

        hub->setTestSwitch(1, 0.5);
        QCOMPARE(unit.read(34).mid(6, 4), hex("f4 01 00 00"));
        QSignalSpy data(hub, &ControlProtocol::sigPulseData);
        QSignalSpy update(hub, &ControlProtocol::sigUpdateReply);
        const QByteArray good = PulseUnitSimulator::dataFrame(QByteArray(64, char(0x77)));
        unit.send(good + PulseUnitSimulator::updateReply(114));
        QCOMPARE(unit.read(14).toHex(' '), QByteArray(AckFrame));
        QTRY_COMPARE_WITH_TIMEOUT(update.size(), 1, 30000);
        QCOMPARE(update.first().at(0).toInt(), -1);
        QCOMPARE(data.size(), 1);
        QCOMPARE(hub->getPulseData().left(good.size()), good);

        hub->setTestSwitch(0, 0);
        QCOMPARE(unit.read(34).toHex(' '), hex(StopFrame).toHex(' '));
        // Stopped: the next data frame is answered with the stop frame.
        unit.send(good);
        QCOMPARE(unit.read(34).toHex(' '), hex(StopFrame).toHex(' '));
        QCOMPARE(data.size(), 1);
        hub->setAllUnitName({});
    }

    // With the registry, the configuration carries the pulse module's
    // channels and the switches the registry keeps. An earlier registry
    // that ends after the hub was handed this one leaves it in place.
    void hubWithRegistry()
    {
        HubFixture f;
        PulseUnitSimulator unit;
        QVERIFY(f.root().writeFile(AttributePath, QByteArray()));
        QVERIFY(unit.start(f.root().path("/dev/ttyS1"), f.root().base() + "/pulse-unit"));
        ControlProtocol *hub = f.hub();
        hub->pulseConn().setReplyWaitMs(100);
        auto earlier = std::make_unique<ChannelModel>();
        ChannelModel model; // hands itself to the hub
        earlier.reset();
        const QSharedPointer<UnitBase> pulse = model.modualMessage(0);
        QVERIFY(pulse);
        model.setChSwitch("P1", true);
        {
            UnitWriteLocker lock(pulse.data());
            ChMessage *p1 = pulse->channelMessage("P1");
            p1->inputType = code(InputType::Count);
            p1->count->threshold = 1;
            p1->count->filter = true;
            p1->count->slope = 1;
        }
        hub->setAllUnitName({ "Pulse" });
        hub->setTestSwitch(1, 0.01);
        const QByteArray frame = unit.read(34);
        QCOMPARE(frame.mid(6, 7).toHex(' '), QByteArray("0a 00 00 00 01 00 01"));
        QCOMPARE(f.root().readFile(AttributePath), QByteArray("0x00010100\n"));
        hub->setTestSwitch(0, 0);
        unit.read(34);
        hub->setAllUnitName({});
    }
};

QTEST_MAIN(TestPulse)
#include "tst_pulse.moc"
