#include "protocol/ControlProtocol.h"

#include "CardSimulator.h"
#include "HubFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

bool crcOk(const QByteArray &frame)
{
    if (frame.size() != CardSimulator::FrameSize)
        return false;
    const quint16 stored = quint16((quint8(frame.at(1298)) << 8) | quint8(frame.at(1299)));
    return CommBase::crc16Ccitt(frame.constData(), 1298) == stored;
}

// One pass of a slot's reader task: the event, then the frame.
struct Read
{
    int event = 0;
    int count = 0;
    QByteArray bytes;
};

Read readFrame(ControlProtocol *hub, int slot)
{
    Read r;
    char event[4];
    r.event = hub->spiIntRedReg(slot, event);
    QByteArray frame(CardSimulator::FrameSize, '\0');
    r.count = hub->spiReadReg(slot, 0, frame.data(), frame.size());
    r.bytes = frame.left(qMax(r.count, 0));
    return r;
}

// Writes 4 bytes into an event FIFO, as the driver's line firing.
void fire(const QString &fifo)
{
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "\0\0\0\1", 4), ssize_t(4));
    ::close(fd);
}

} // namespace

// The card-slot data reads against simulated cards writing into FIFOs.
class TestCardSlotData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(16); }

    // Each slot reads its own card: the slots are not wired in order.
    void slotDevices()
    {
        HubFixture fixture;
        std::unique_ptr<CardSimulator> cards[4];
        for (int slot = 0; slot < 4; ++slot) {
            cards[slot].reset(new CardSimulator(fixture.root().rootDir(), slot));
            QVERIFY(cards[slot]->start());
        }
        QCOMPARE(CardSimulator::eventDevice(1), QStringLiteral("/dev/spi_int3"));
        QCOMPARE(CardSimulator::dataDevice(1), QStringLiteral("/dev/spidev3.0"));
        QCOMPARE(CardSimulator::eventDevice(3), QStringLiteral("/dev/spi_int0"));
        QCOMPARE(CardSimulator::dataDevice(3), QStringLiteral("/dev/spidev0.0"));
        // A frame already waiting when the link starts: the start-up priming
        // must not take its first 32 bytes.
        cards[3]->setChannelMask(0x3u);
        cards[3]->setRawWordFunction([](quint32, int, int ch) { return 4000 + ch; });
        cards[3]->writeFrameNow();

        ControlProtocol *hub = fixture.hub();
        QCOMPARE(hub->spiComm().mode(), 2u);
        QCOMPARE(hub->spiComm().speed(), 2000000u);
        for (int slot = 0; slot < 4; ++slot)
            QVERIFY(hub->spiComm().isSlotOpen(slot));

        const Read first = readFrame(hub, 3);
        QCOMPARE(first.event, 4);
        QCOMPARE(first.count, 1300);
        QCOMPARE(first.bytes, cards[3]->buildFrame(0));

        for (int slot = 0; slot < 4; ++slot) {
            // Each card its own words, so no two slots' frames look alike.
            cards[slot]->setChannelMask(0x3u);
            cards[slot]->setRawWordFunction(
                [slot](quint32, int, int ch) { return (slot + 1) * 100000 + ch; });
            cards[slot]->writeFrameNow();
        }
        for (int slot : { 2, 0, 3, 1 }) {
            const Read r = readFrame(hub, slot);
            QCOMPARE(r.event, 4);
            QCOMPARE(r.count, 1300);
            const quint32 number = slot == 3 ? 1 : 0;
            QCOMPARE(r.bytes, cards[slot]->buildFrame(number));
            QVERIFY(crcOk(r.bytes));
        }
    }

    // While measuring, a reader task gets every frame whole and in order;
    // a bad CRC reaches the reader unchanged (its consumer checks it).
    void framesWholeAndInOrder()
    {
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 1);
        card.setHeartbeatMs(1000);
        QVERIFY(card.start());
        ControlProtocol *hub = fixture.hub();
        hub->serialComm().sendToSerial(1, CTRL_CH_SWITCH, 0x3FFFFFFFu);
        hub->serialComm().sendToSerial(1, CTRL_SAMPLE_INTERVAL, 1); // 10 ms: 10 blocks a frame
        card.setFramePeriodMs(15);
        hub->setAllUnitName({ "Unit2" });
        hub->setTestSwitch(1, 0.01);
        QTRY_VERIFY_WITH_TIMEOUT(card.isMeasuring(), 30000);

        QFuture<QList<Read>> reader = QtConcurrent::run([hub] {
            QList<Read> reads;
            for (int i = 0; i < 40; ++i)
                reads.append(readFrame(hub, 1));
            return reads;
        });
        reader.waitForFinished();
        hub->setTestSwitch(0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!card.isMeasuring(), 30000);

        const QList<Read> reads = reader.result();
        for (int i = 0; i < reads.size(); ++i) {
            QCOMPARE(reads.at(i).event, 4);
            QCOMPARE(reads.at(i).count, 1300);
            QVERIFY(crcOk(reads.at(i).bytes));
            QCOMPARE(reads.at(i).bytes, card.buildFrame(quint32(i)));
        }
        // 30 channels, 10 blocks: the words of the last channel of the last block.
        const QByteArray last = reads.last().bytes;
        const int offset = 3 + 9 * 120 + 29 * 4;
        QCOMPARE(last.mid(offset, 4).toHex(),
            QByteArray::number(39 * 1000 + 30, 16).rightJustified(8, '0'));
        QCOMPARE(card.framesDropped(), 0u);

        // What came after the 40 frames, then one with a spoilt CRC.
        for (quint32 i = 40; i < card.framesWritten(); ++i)
            QCOMPARE(readFrame(hub, 1).bytes, card.buildFrame(i));
        card.setBadCrc(true);
        card.writeFrameNow();
        const Read bad = readFrame(hub, 1);
        QCOMPARE(bad.count, 1300);
        QVERIFY(!crcOk(bad.bytes));
    }

    // A torn frame comes back short, never as a whole frame, and the reads
    // after it are whole again.
    void tornFrame()
    {
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 0);
        card.setHeartbeatMs(1000);
        QVERIFY(card.start());
        ControlProtocol *hub = fixture.hub();
        hub->serialComm().sendToSerial(0, CTRL_CH_SWITCH, 0x7u);
        // The frames compared below are built with the mask the card has.
        QTRY_COMPARE_WITH_TIMEOUT(card.channelMask(), 0x7u, 30000);

        // A FIFO keeps no frame boundaries: the link tells a torn frame from
        // the next one only by the pause after it. A card writing on its own
        // clock would put the next frame behind the torn one whenever a busy
        // machine holds the reader up, so each frame here is written once the
        // read of the one before has ended.
        card.tearFrames(1, 650);
        QList<Read> reads;
        for (int i = 0; i < 4; ++i) {
            card.writeFrameNow();
            reads.append(readFrame(hub, 0));
        }

        QCOMPARE(reads.at(0).event, 4);
        QVERIFY2(reads.at(0).count == 650 || reads.at(0).count == -1,
            qPrintable(QString::number(reads.at(0).count)));
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(reads.at(i).count, 1300);
            QCOMPARE(reads.at(i).bytes, card.buildFrame(quint32(i)));
        }

        // An event without any data: nothing, not a frame.
        fire(fixture.root().path(CardSimulator::eventDevice(0)));
        QCOMPARE(readFrame(hub, 0).count, -1);
    }

    // A blocked read comes back with -1 soon after the link is told to
    // stop, and reads work again once resumed.
    void stopWakesBlockedReads()
    {
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 2);
        card.setHeartbeatMs(1000);
        card.setChannelMask(0xFFu);
        QVERIFY(card.start());
        QVERIFY(makeFifo(fixture.root().path("/dev/spi_int6")));
        ControlProtocol *hub = fixture.hub();
        hub->spiComm().setMissingDeviceWaitMs(60 * 1000);
        hub->spiComm().setFifoFrameWaitMs(60 * 1000);

        // A torn frame: its event is taken here, its data read then waits
        // for the rest.
        card.tearFrames(1, 100);
        card.writeFrameNow();
        char buf[4];
        QCOMPARE(hub->spiIntRedReg(2, buf), 4);
        QFuture<int> data = QtConcurrent::run([hub] {
            QByteArray frame(1300, '\0');
            return hub->spiReadReg(2, 0, frame.data(), frame.size());
        });
        // Slot 2 waits for its next event, slot 0 backs off on its missing
        // device, the trigger input waits for its line.
        auto waitEvent = [hub](int slot) {
            char event[4];
            return hub->spiIntRedReg(slot, event);
        };
        QFuture<int> event = QtConcurrent::run(waitEvent, 2);
        QFuture<int> missing = QtConcurrent::run(waitEvent, 0);
        QFuture<int> trigger = QtConcurrent::run([hub] {
            char event[4];
            return hub->spiIntExtRedReg(2, event);
        });
        QTest::qWait(300);
        QList<QFuture<int> *> blocked { &data, &event, &missing, &trigger };
        for (QFuture<int> *f : blocked)
            QVERIFY(!f->isFinished());

        QElapsedTimer timer;
        timer.start();
        hub->stopSpiReads();
        for (QFuture<int> *f : blocked) {
            f->waitForFinished();
            QCOMPARE(f->result(), -1);
        }
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(hub->spiIntRedReg(2, buf), -1); // stopped: no waiting at all

        hub->resumeSpiReads();
        hub->spiComm().setFifoFrameWaitMs(50);
        card.writeFrameNow();
        const Read r = readFrame(hub, 2);
        QCOMPARE(r.event, 4);
        QCOMPARE(r.bytes, card.buildFrame(1));
        fire(fixture.root().path("/dev/spi_int6"));
        QCOMPARE(hub->spiIntExtRedReg(2, buf), 4);
    }

    // Missing devices: a missing data device fails its own slot only; a
    // missing event device holds its caller instead of letting it spin; a
    // slot out of range fails at once.
    void missingDevices()
    {
        HubFixture fixture;
        std::unique_ptr<CardSimulator> cards[4];
        for (int slot : { 1, 2, 3 }) {
            cards[slot].reset(new CardSimulator(fixture.root().rootDir(), slot));
            cards[slot]->setHeartbeatMs(1000);
            QVERIFY(cards[slot]->start());
        }
        QVERIFY(QFile::remove(fixture.root().path("/dev/spidev2.0")));
        ControlProtocol *hub = fixture.hub();
        SpiComm &spi = hub->spiComm();
        QVERIFY(!spi.isSlotOpen(0));
        QVERIFY(!spi.isSlotOpen(2));
        QVERIFY(spi.isSlotOpen(1));

        char buf[1300];
        QCOMPARE(hub->spiReadReg(2, 0, buf, 1300), -1);
        cards[1]->writeFrameNow();
        cards[3]->writeFrameNow();
        QCOMPARE(readFrame(hub, 1).count, 1300);
        QCOMPARE(readFrame(hub, 3).count, 1300);

        spi.setMissingDeviceWaitMs(200);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(hub->spiIntRedReg(0, buf), -1);
        QVERIFY(timer.elapsed() >= 150);
        QCOMPARE(hub->spiIntExtRedReg(0, buf), -1); // no "/dev/spi_int4" here
        QVERIFY(timer.elapsed() >= 300);
        QCOMPARE(hub->spiReadReg(0, 0, buf, 1300), -1);

        spi.setMissingDeviceWaitMs(60 * 1000);
        timer.restart();
        QCOMPARE(hub->spiIntRedReg(5, buf), -1);
        QCOMPARE(hub->spiIntRedReg(-1, buf), -1);
        QCOMPARE(hub->spiIntExtRedReg(3, buf), -1);
        QCOMPARE(hub->spiReadReg(4, 0, buf, 1300), -1);
        QVERIFY(timer.elapsed() < 5000);
    }

    // After endSPI the slots are closed; the trigger inputs stay open.
    void endKeepsTriggerInputs()
    {
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 0);
        card.setHeartbeatMs(1000);
        QVERIFY(card.start());
        QVERIFY(makeFifo(fixture.root().path("/dev/spi_int6")));
        ControlProtocol *hub = fixture.hub();
        SpiComm &spi = hub->spiComm();
        QVERIFY(spi.isSlotOpen(0));
        spi.setMissingDeviceWaitMs(10);
        spi.endSPI();
        QVERIFY(!spi.isSlotOpen(0));
        card.writeFrameNow();
        char buf[1300];
        QCOMPARE(hub->spiIntRedReg(0, buf), -1);
        QCOMPARE(hub->spiReadReg(0, 0, buf, 1300), -1);
        fire(fixture.root().path("/dev/spi_int6"));
        QCOMPARE(hub->spiIntExtRedReg(2, buf), 4);
    }
};

QTEST_MAIN(TestCardSlotData)
#include "tst_cardslotdata.moc"
