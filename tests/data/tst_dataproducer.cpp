#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "data/SampleBlock.h"
#include "platform/RunClock.h"
#include "model/ChannelModel.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "WirelessUnitSimulator.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A hub on a test root, the real channel registry and the producer.
class Rig
{
public:
    Rig()
    {
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        mHub.hub();
        model = std::make_unique<ChannelModel>();
        producer = std::make_unique<DataProducer>(model.get());
    }
    ~Rig()
    {
        producer.reset();
        model.reset();
    }

    QSharedPointer<UnitBase> unit(int unitId) { return model->modualMessage(quint16(unitId)); }

    // Connects a card (board type 0) or wireless unit (1) with the named
    // channels switched on as voltage inputs (10 V range).
    QSharedPointer<UnitBase> connect(
        int unitId, int boardType, const QStringList &channels, double sampleInterval)
    {
        model->onUnitConnChange(quint16(unitId), quint16(boardType), true);
        const QSharedPointer<UnitBase> u = unit(unitId);
        if (!u)
            return u;
        for (const QString &name : channels) {
            {
                UnitWriteLocker lock(u.data());
                ChMessage *ch = u->channelMessage(name);
                ch->inputType = code(InputType::Voltage);
                ch->voltage->range = 10;
            }
            u->setRangeGear(name);
            model->setChSwitch(name, true);
        }
        UnitWriteLocker lock(u.data());
        u->mSampleInterval = sampleInterval;
        return u;
    }

    void start(double recordInterval)
    {
        producer->setRecordInterval(recordInterval);
        producer->dataProduce();
        if (clock)
            startUs = clock->nowUs();
    }

    // The run's clock is driven by the test from here on.
    void drive()
    {
        clock = std::make_shared<platform::DrivenClock>();
        producer->setClock(clock);
    }
    // A frame comes `seconds` after the start, the moment its last block was
    // measured: a unit cannot send a value before it measured it.
    void send(int unitId, const QByteArray &frame, double seconds)
    {
        clock->setUs(startUs + std::llround(seconds * 1e6));
        producer->enqueueFrame(unitId, frame);
        producer->waitForConversions();
    }

    // Every value queued for a channel, oldest first; taken out when `take`.
    QList<data_type> values(const QString &chName, bool take = false)
    {
        QQueue<data_type> *queue = nullptr;
        {
            QMutexLocker locker(&producer->mQueueMapMutex);
            queue = producer->mChQueues.value(chName);
        }
        if (!queue)
            return {};
        producer->setMutex(chName, true);
        const QList<data_type> copy = *queue;
        if (take)
            queue->clear();
        producer->setMutex(chName, false);
        return copy;
    }

    std::unique_ptr<ChannelModel> model;
    std::unique_ptr<DataProducer> producer;
    std::shared_ptr<platform::DrivenClock> clock;
    qint64 startUs = 0;

private:
    HubFixture mHub;
};

// The simulated unit connects as the first wireless unit, taken in by the
// link's automatic connection at start-up.
bool pairFirstWireless(ControlProtocol *hub, WirelessUnitSimulator &sim)
{
    WirelessUnitConn &link = hub->wirelessConn();
    link.setStartupState(true);
    link.setAutoConnWindowMs(5000);
    QTimer::singleShot(0, hub, [&] { sim.connectTo(link.serverPort()); });
    link.setAutoConnModel();
    return QTest::qWaitFor(
        [hub] { return hub->getWirelessUnitMsg(0).value("state").toBool(); }, 30000);
}

// A run of the first wireless unit's channel R1-1 at 100 ms, started, the
// unit told to start.
bool startWirelessRun(Rig &rig, WirelessUnitSimulator &sim)
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    if (!pairFirstWireless(hub, sim) || !rig.connect(5, 1, { QStringLiteral("R1-1") }, 0.1))
        return false;
    hub->setAllUnitName(rig.model->allUnitName());
    rig.start(0.1);
    return !sim.waitForCommand(CTRL_TEST_SWITCH, 30000).isEmpty();
}

// Stores the frame's CRC, high byte first (a wrong one when asked).
void putCrc(QByteArray &frame, bool bad = false)
{
    quint16 crc = CommBase::crc16Ccitt(frame.constData(), unitframe::CrcOffset);
    if (bad)
        crc ^= 0x0101;
    frame[unitframe::CrcOffset] = char(crc >> 8);
    frame[unitframe::CrcOffset + 1] = char(crc & 0xFF);
}

// A unit data frame: header bytes, then the blocks' big-endian words, then
// the CRC (a wrong one when asked).
QByteArray makeFrame(int header, const QVector<QVector<qint32>> &blocks, bool badCrc = false)
{
    QByteArray frame(unitframe::FrameSize, '\0');
    frame[0] = char(0xA5);
    frame[1] = char(0x40);
    uchar *p = reinterpret_cast<uchar *>(frame.data()) + header;
    for (const QVector<qint32> &block : blocks) {
        for (qint32 word : block) {
            qToBigEndian<qint32>(word, p);
            p += 4;
        }
    }
    putCrc(frame, badCrc);
    return frame;
}

// Raw word of channel position k in block number `index` (over the whole
// run): the block number in mV, the position in µV.
qint32 word(int index, int k)
{
    return index * 1000 + k + 1;
}

data_type voltageOf(int index, int k)
{
    return DataConversion::dataSwap(word(index, k));
}

// A 1024-byte pulse data block with interval code N and eight sections of
// `length` bytes each; P1 carries `p1`, the others zeros.
QByteArray makePulseBlock(quint32 interval, int length, const QByteArray &p1)
{
    QByteArray block(pulseblock::BlockSize, '\0');
    qToLittleEndian<quint32>(interval, reinterpret_cast<uchar *>(block.data()) + 10);
    int at = pulseblock::SectionsOffset;
    for (int ch = 0; ch < pulseblock::ChannelCount; ++ch) {
        if (at + 2 >= block.size())
            break;
        block[at + 2] = char(length);
        at += pulseblock::SectionHeader;
        if (ch == 0 && at + p1.size() <= block.size())
            block.replace(at, p1.size(), p1);
        at += length;
    }
    return block;
}

} // namespace

class TestDataProducer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(16); }

    // How many times each block is queued, by unit and record interval:
    // repeats, the lead of the first block, decimation, and the faster unit
    // that would otherwise record nothing.
    void fitToRecordInterval_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<double>("sampleInterval");
        QTest::addColumn<double>("recordInterval");
        QTest::addColumn<QList<int>>("counts"); // per block, in order

        auto repeated = [](int first, int each, int blocks) {
            QList<int> counts { first };
            for (int i = 1; i < blocks; ++i)
                counts << each;
            return counts;
        };
        auto everyNth = [](int step, int blocks) {
            QList<int> counts;
            for (int i = 0; i < blocks; ++i)
                counts << (i % step == 0 ? 1 : 0);
            return counts;
        };
        QTest::newRow("10 ms unit, 10 ms: once, first twice")
            << 1 << 0.01 << 0.01 << repeated(2, 1, 20);
        QTest::newRow("50 ms unit, 20 ms: 2, 3, 2, 3")
            << 1 << 0.05 << 0.02 << QList<int> { 3, 3, 2, 3, 2, 3 };
        QTest::newRow("100 ms unit, 10 ms: 10 times") << 1 << 0.1 << 0.01 << repeated(11, 10, 3);
        QTest::newRow("10 s unit, 10 s: once") << 2 << 10.0 << 10.0 << repeated(2, 1, 3);
        QTest::newRow("20 s: one in 2") << 3 << 10.0 << 20.0 << everyNth(2, 5);
        QTest::newRow("1 min: one in 6") << 4 << 10.0 << 60.0 << everyNth(6, 13);
        QTest::newRow("1 hour: one in 360") << 1 << 10.0 << 3600.0 << everyNth(360, 721);
        QTest::newRow("100 ms unit, 1 s: one in 10") << 1 << 0.1 << 1.0 << everyNth(10, 21);
        QTest::newRow("10 ms unit, 100 ms: one in 10") << 1 << 0.01 << 0.1 << everyNth(10, 30);
        QTest::newRow("wireless 10 ms, 10 ms") << 5 << 0.01 << 0.01 << repeated(2, 1, 20);
    }

    void fitToRecordInterval()
    {
        QFETCH(int, unitId);
        QFETCH(double, sampleInterval);
        QFETCH(double, recordInterval);
        QFETCH(QList<int>, counts);

        Rig rig;
        const bool wireless = unitId >= 5;
        const QString prefix = wireless ? QStringLiteral("R%1-").arg(unitId - 4)
                                        : QStringLiteral("U%1-").arg(unitId);
        // Two channels with a gap: positions 0 and 1 are channels 1 and 3.
        const QStringList names { prefix + "1", prefix + "3" };
        QVERIFY(rig.connect(unitId, wireless ? 1 : 0, names, sampleInterval));
        // Each frame comes the moment its last block was measured, however
        // busy the machine: where a unit is placed by the moment its frame
        // came, that moment decides which of its blocks take 3 copies at 2.5
        // record intervals.
        const auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start(recordInterval);
        QVERIFY(!rig.producer->getHaveData(unitId));

        const int perFrame = unitframe::blocksPerFrame(sampleInterval, false);
        const int header = wireless ? unitframe::WirelessHeader : unitframe::CardHeader;
        const qint64 startUs = clock->nowUs();
        int index = 0;
        while (index < counts.size()) {
            QVector<QVector<qint32>> blocks;
            for (int b = 0; b < perFrame; ++b, ++index)
                blocks.append(QVector<qint32> { word(index, 0), word(index, 1) });
            clock->setUs(startUs + qint64(std::llround(index * sampleInterval * 1e6)));
            rig.producer->enqueueFrame(unitId, makeFrame(header, blocks));
            rig.producer->waitForConversions();
        }
        rig.producer->waitForConversions();

        for (int k = 0; k < 2; ++k) {
            QList<data_type> expected;
            for (int i = 0; i < counts.size(); ++i) {
                for (int c = 0; c < counts.at(i); ++c)
                    expected << voltageOf(i, k);
            }
            QCOMPARE(rig.values(names.at(k)), expected);
        }
        // A unit whose values were queued delivers.
        QVERIFY(rig.producer->getHaveData(unitId));
    }

    // How long a unit may send nothing before it counts as silent: two of
    // its frame periods (a frame carries at least 100 ms) or two record
    // intervals, whichever is longer, and never less than the shortest
    // silence.
    void silenceTime_data()
    {
        QTest::addColumn<double>("sampleInterval");
        QTest::addColumn<double>("recordInterval");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("expected");
        QTest::newRow("10 ms, 10 ms: two 100 ms frames") << 0.01 << 0.01 << 200 << 200;
        QTest::newRow("1 s unit, 100 ms: two frames") << 1.0 << 0.1 << 200 << 2000;
        QTest::newRow("100 ms unit, 1 s: two intervals") << 0.1 << 1.0 << 200 << 2000;
        QTest::newRow("10 s unit, 20 s") << 10.0 << 20.0 << 200 << 40000;
        QTest::newRow("shortest set longer") << 0.1 << 0.1 << 1000 << 1000;
    }
    void silenceTime()
    {
        QFETCH(double, sampleInterval);
        QFETCH(double, recordInterval);
        QFETCH(int, shortest);
        QFETCH(int, expected);
        Rig rig;
        QVERIFY(rig.connect(2, 0, { "U2-1" }, sampleInterval));
        rig.producer->setSilenceMs(shortest);
        rig.start(recordInterval);
        QCOMPARE(rig.producer->silenceMs(2), expected);
    }

    // A queue holds the backlog of twice the wait for the slowest unit (its
    // frame period and the late window) and a second more (as far as the
    // byte budget allows): past it the oldest values go, and
    // the newest keep their sample indexes. Nothing is dropped below it.
    void backlog_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("windowMs");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("limit");
        QTest::newRow("10 ms, 300 ms window: 181 values") << 0.01 << 300 << qint64(1) << 30 << 181;
        QTest::newRow("10 ms, default window: all 30 frames kept")
            << 0.01 << 3000 << qint64(64) << 30 << 721;
        QTest::newRow("1 s, 300 ms window: at least 16 values") << 1.0 << 300 << qint64(1) << 30
                                                                << 16;
        QTest::newRow("100 ms, 40 bytes: 10 values") << 0.1 << 3000 << qint64(-40) << 30 << 10;
    }

    void backlog()
    {
        QFETCH(double, interval);
        QFETCH(int, windowMs);
        QFETCH(qint64, bytes);
        QFETCH(int, frames);
        QFETCH(int, limit);

        Rig rig;
        QVERIFY(rig.connect(1, 0, { "U1-1" }, interval));
        rig.producer->setLateWindowMs(windowMs);
        // A negative row value is a byte budget, a positive one MiB.
        rig.producer->setBacklogBytes(bytes < 0 ? -bytes : bytes << 20);
        rig.drive();
        rig.start(interval);
        QCOMPARE(rig.producer->backlogLimit(), limit);
        const int perFrame = unitframe::blocksPerFrame(interval, false);
        int index = 0;
        for (int f = 0; f < frames; ++f) {
            QVector<QVector<qint32>> blocks;
            for (int b = 0; b < perFrame; ++b, ++index)
                blocks.append(QVector<qint32> { word(index, 0) });
            rig.send(1, makeFrame(3, blocks), index * interval);
        }
        // Sample i holds block i - 1 (the first block leads by one).
        const int samples = index + 1;
        const QList<data_type> kept = rig.values("U1-1");
        QCOMPARE(kept.size(), qMin(samples, limit));
        rig.producer->setMutex("U1-1", true);
        QQueue<data_type> *queue = nullptr;
        {
            QMutexLocker locker(&rig.producer->mQueueMapMutex);
            queue = rig.producer->mChQueues.value("U1-1");
        }
        const quint64 head = rig.producer->headIndex(1, queue);
        rig.producer->setMutex("U1-1", false);
        QCOMPARE(head, quint64(samples - kept.size()));
        for (int k = 0; k < kept.size(); ++k) {
            const int sample = int(head) + k;
            QCOMPARE(kept.at(k), voltageOf(qMax(0, sample - 1), 0));
        }
    }

    // A thermocouple card with burn-out detection sends pairs of blocks: the
    // even ones are burn-out test readings that only fill the store the next
    // measurement block is judged by.
    void burnOutPairs()
    {
        Rig rig;
        const QSharedPointer<UnitBase> unit = rig.connect(1, 0, { "U1-1", "U1-2" }, 0.05);
        QVERIFY(unit);
        for (const QString &name : { QStringLiteral("U1-1"), QStringLiteral("U1-2") }) {
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(name);
                ch->inputType = code(InputType::Tc);
                ch->tc->type = QStringLiteral("K");
                ch->tc->range = 100;
                ch->tc->rjc = 0;
            }
            unit->setRangeGear(name);
        }
        {
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = true;
        }
        rig.drive();
        rig.start(0.05);

        // 50 ms: two samples per frame, so four blocks: test, sample, test,
        // sample. Junction words 25.0 °C.
        const qint32 open = 4500; // 4.5 mV: the 100 °C range's burn-out limit
        const qint32 closed = 1000;
        const QVector<QVector<qint32>> blocks {
            { open, closed, 250, 250 },
            { 1000, 2000, 250, 250 },
            { closed, closed, 250, 250 },
            { 1500, 2500, 250, 250 },
        };
        rig.send(1, makeFrame(3, blocks), 0.1);

        DataConversion reference;
        auto temperature = [&](qint32 raw) {
            return reference.tcValue(DataConversion::dataSwap(raw), "K", 100, 0, 25.0, false, 0);
        };
        const data_type burnOut = float(DataConversion::kBurnOutFactor * 100);
        // The first sample leads (twice), then the second; only measurement
        // blocks are queued.
        QCOMPARE(rig.values("U1-1"), (QList<data_type> { burnOut, burnOut, temperature(1500) }));
        QCOMPARE(rig.values("U1-2"),
            (QList<data_type> { temperature(2000), temperature(2000), temperature(2500) }));
        QCOMPARE(rig.producer->conversion().burnOutWord(1, 0), closed);
        QCOMPARE(rig.producer->conversion().burnOutWord(1, 1), closed);
    }

    // Blocks that would reach the CRC are not read: 30 thermocouple channels
    // with burn-out at 10 ms ask for 20 blocks of 128 bytes, 10 fit (5
    // measurement blocks).
    void blocksBeyondFrame()
    {
        Rig rig;
        QStringList names;
        for (int n = 1; n <= 30; ++n)
            names << QStringLiteral("U1-%1").arg(n);
        const QSharedPointer<UnitBase> unit = rig.connect(1, 0, names, 0.01);
        QVERIFY(unit);
        {
            UnitWriteLocker lock(unit.data());
            unit->channelMessage("U1-30")->inputType = code(InputType::Tc);
            unit->mBurnOut = true;
        }
        unit->setRangeGear("U1-30");
        rig.drive();
        rig.start(0.01);

        // Measurement blocks hold their number in µV on every channel; the
        // bytes past the fitting blocks are filled with a word that would
        // show if they were read.
        QVector<QVector<qint32>> blocks;
        for (int b = 0; b < 10; ++b) {
            QVector<qint32> block;
            for (int k = 0; k < 30; ++k)
                block << (b % 2 == 1 ? b : 0);
            block << 250 << 250;
            blocks << block;
        }
        QByteArray frame = makeFrame(3, blocks);
        for (int at = 3 + 10 * 128; at + 4 <= unitframe::CrcOffset; at += 4)
            qToBigEndian<qint32>(99999, reinterpret_cast<uchar *>(frame.data()) + at);
        putCrc(frame);

        LogCapture log;
        rig.send(1, frame, 0.05);
        QList<data_type> expected;
        for (int b : { 1, 1, 3, 5, 7, 9 })
            expected << DataConversion::dataSwap(b);
        QCOMPARE(rig.values("U1-1"), expected);
        QVERIFY2(log.messages().join('\n').contains("do not fit"), qPrintable(log.messages().join('\n')));
    }

    // A frame whose CRC does not match queues nothing; the log shows both
    // CRC values and the frame. The unit counted on meanwhile: the bad
    // frame's samples have no value, the next good frame's go where the
    // unit's count says.
    void wrongCrc()
    {
        Rig rig;
        QVERIFY(rig.connect(1, 0, { "U1-1" }, 0.1));
        rig.drive();
        rig.start(0.1);
        const QByteArray bad = makeFrame(3, { { word(0, 0) } }, true);
        const quint16 received = qFromBigEndian<quint16>(bad.constData() + unitframe::CrcOffset);
        const quint16 computed = CommBase::crc16Ccitt(bad.constData(), unitframe::CrcOffset);

        LogCapture log;
        rig.send(1, bad, 0.1);
        QVERIFY(rig.values("U1-1").isEmpty());
        const QString text = log.messages().join('\n');
        QVERIFY2(text.contains(QStringLiteral("============== crc error ============ 1 %1 %2")
                                   .arg(received)
                                   .arg(computed)),
            qPrintable(text));
        QVERIFY(text.contains(QString::fromLatin1(bad.toHex(' ') + ' ')));

        rig.send(1, makeFrame(3, { { word(5, 0) } }), 0.2);
        QCOMPARE(rig.values("U1-1"), (QList<data_type> { voltageOf(5, 0) }));
        // The bad frame stood for samples 0 (its lead) and 1.
        QQueue<data_type> *queue = rig.producer->mChQueues.value("U1-1");
        rig.producer->setMutex("U1-1", true);
        const quint64 head = rig.producer->headIndex(1, queue);
        rig.producer->setMutex("U1-1", false);
        QCOMPARE(head, quint64(2));
    }

    // Pulse data blocks by interval code: the packing of the samples and
    // aggregated values that are not complete yet.
    void pulse_data()
    {
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("recordInterval");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QList<data_type>>("expected");

        QByteArray nibbles;
        QList<data_type> nibbleValues;
        for (int j = 0; j < 100; ++j) {
            nibbles.append(char(((j % 16) << 4) | ((j + 3) % 16)));
            nibbleValues << float(j % 16) << float((j + 3) % 16);
        }
        QTest::newRow("N=1, S=100: 200 values")
            << 1u << 5 << 0.01 << 100 << nibbles << 1 << nibbleValues;
        QTest::newRow("N=10: a byte a sample")
            << 10u << 5 << 0.01 << 5 << QByteArray("\x0a\x14\x1e\x28\xff", 5) << 1
            << QList<data_type> { 10, 20, 30, 40, 255 };
        QTest::newRow("N=50: two 16-bit samples")
            << 50u << 5 << 0.05 << 4 << QByteArray("\x2c\x01\x2d\x01", 4) << 1
            << QList<data_type> { 300, 301 };
        QTest::newRow("N=100: one 16-bit sample")
            << 100u << 5 << 0.1 << 2 << QByteArray("\x10\x27", 2) << 2
            << QList<data_type> { 10000, 10000 };
        // Count at 5 s: the unit reports each second; the first value sums
        // six reports, the next five.
        QTest::newRow("N=1000, count at 5 s") << 1000u << 5 << 5.0 << 2 << QByteArray("\x01\x00", 2)
                                              << 11 << QList<data_type> { 6, 5 };
        QTest::newRow("N=1000, logic at 2 s") << 1000u << 7 << 2.0 << 2 << QByteArray("\x07\x00", 2)
                                              << 5 << QList<data_type> { 1, 1 };
    }

    void pulse()
    {
        QFETCH(quint32, interval);
        QFETCH(int, inputType);
        QFETCH(double, recordInterval);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(int, blocks);
        QFETCH(QList<data_type>, expected);

        Rig rig;
        const QSharedPointer<UnitBase> pulse = rig.unit(0);
        QVERIFY(pulse);
        {
            UnitWriteLocker lock(pulse.data());
            pulse->channelMessage("P1")->inputType = quint8(inputType);
            pulse->channelMessage("P3")->inputType = quint8(inputType);
        }
        rig.model->setChSwitch("P1", true);
        rig.model->setChSwitch("P3", true);
        // The blocks come a minute after the start, each measured since:
        // the first one leads by a sample of no count.
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start(recordInterval);
        clock->advanceMs(60000);
        for (int b = 0; b < blocks; ++b)
            rig.producer->enqueueFrame(0, makePulseBlock(interval, length, data));
        rig.producer->waitForConversions();
        QCOMPARE(rig.values("P1"), QList<data_type> { 0.0f } + expected);
        // P3's section is all zeros; P2 is off and has no queue.
        QCOMPARE(rig.values("P3").size(), expected.size() + 1);
        QVERIFY(!rig.producer->mChQueues.contains("P2"));
    }

    // Blocks that cannot be read are dropped with a warning.
    void pulseBadBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("warning");
        QTest::newRow("interval 0")
            << makePulseBlock(0, 2, QByteArray(2, '\1')) << "operator() pulse sample interval is 0";
        QTest::newRow("section of 201 bytes")
            << makePulseBlock(10, 201, QByteArray(201, '\1')) << "section beyond its bounds";
        // Eight sections of 200 bytes do not fit into 1024.
        QTest::newRow("sections past the block")
            << makePulseBlock(10, 200, QByteArray(200, '\1')) << "section beyond its bounds";
    }

    void pulseBadBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, warning);
        Rig rig;
        rig.model->setChSwitch("P1", true);
        rig.start(0.01);
        LogCapture log;
        rig.producer->enqueueFrame(0, block);
        rig.producer->waitForConversions();
        QVERIFY(rig.values("P1").isEmpty());
        QVERIFY2(log.messages().join('\n').contains(warning), qPrintable(log.messages().join('\n')));
    }

    // A unit that sends more values than its pace allows, block after block
    // (a pulse unit set to another interval than the run's): it cannot have
    // measured them since its start, so they go, and the record of it never
    // runs ahead of the clock. Moving it back again and again once took its
    // lateness for a clock running fast beyond any, and the take-up fed
    // itself until the drift arithmetic overflowed.
    void pulseBeyondPace_data()
    {
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<int>("everyMs");
        QTest::newRow("two values every 10ms") << 50u << 10;
        QTest::newRow("one value every 5ms") << 100u << 5;
    }

    void pulseBeyondPace()
    {
        QFETCH(quint32, interval);
        QFETCH(int, everyMs);
        Rig rig;
        rig.model->setChSwitch("P1", true);
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start(0.01);
        const QByteArray block = makePulseBlock(interval, 4, QByteArray(4, '\0'));
        int recorded = 0;
        // A minute of it.
        while (clock->nowUs() < 60000000) {
            clock->advanceMs(everyMs);
            rig.producer->enqueueFrame(0, block);
            rig.producer->waitForConversions();
            recorded += rig.values("P1", true).size();
        }
        // One value a sample, give or take what its first second kept (too
        // early to tell its pace by) and what the take-up trails by.
        const int samples = int(clock->nowUs() / 10000);
        QVERIFY2(qAbs(recorded - samples) <= samples / 50,
            qPrintable(QStringLiteral("%1 values over %2 samples").arg(recorded).arg(samples)));
    }

    // A stop seen during a frame ends it: no value is queued after it, and
    // frames that come while stopped are dropped. A new start begins with
    // empty queues and leads again.
    void stopMidFrame()
    {
        Rig rig;
        const QSharedPointer<UnitBase> unit = rig.connect(1, 0, { "U1-1", "U1-2" }, 0.01);
        QVERIFY(unit);
        rig.drive();
        rig.start(0.01);
        auto frame = [](int first) {
            QVector<QVector<qint32>> blocks;
            for (int b = 0; b < 10; ++b)
                blocks.append(QVector<qint32> { word(first + b, 0), word(first + b, 1) });
            return makeFrame(3, blocks);
        };
        rig.send(1, frame(0), 0.1);
        QCOMPARE(rig.values("U1-1").size(), 11);

        {
            // The conversion waits for the unit's records while the GUI
            // thread changes them; the stop comes meanwhile.
            UnitWriteLocker lock(unit.data());
            rig.clock->setUs(rig.startUs + 200000);
            rig.producer->enqueueFrame(1, frame(10));
            QThread::msleep(50);
            rig.producer->stopRun();
            QVERIFY(rig.producer->isStopped());
            QVERIFY(!rig.producer->mIsRunning.load());
        }
        rig.producer->waitForConversions();
        rig.send(1, frame(20), 0.3);
        QCOMPARE(rig.values("U1-1").size(), 11);
        QCOMPARE(rig.values("U1-2").size(), 11);

        rig.start(0.01);
        QVERIFY(rig.values("U1-1").isEmpty());
        rig.send(1, frame(30), 0.1);
        const QList<data_type> values = rig.values("U1-1");
        QCOMPARE(values.size(), 11);
        QCOMPARE(values.first(), voltageOf(30, 0));
    }

    // The registry goes during a run, with a wireless unit connected. The
    // lookups it handed out find no unit from then on: the unit's next frame
    // is dropped with a warning, its heartbeats are still echoed, its return
    // is registered without settings, and the run stops without one.
    void registryGone()
    {
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        HubFixture fixture;
        fixture.stubs().addScript("sudo", "exec \"$@\"");
        ControlProtocol *hub = fixture.hub();
        WirelessUnitConn &link = hub->wirelessConn();
        WirelessUnitSimulator sim(QStringLiteral("M5180"), QStringLiteral("20240001"));
        QVERIFY(pairFirstWireless(hub, sim));

        auto registry = std::make_unique<ChannelModel>(); // hands itself to the hub
        DataProducer producer(registry.get());
        registry->onUnitConnChange(5, 1, true);
        QVERIFY(registry->modualMessage(5));
        registry->setChSwitch("R1-1", true);
        hub->setAllUnitName(registry->allUnitName());
        producer.setRecordInterval(0.01);
        producer.dataProduce();
        QVERIFY(producer.mIsRunning.load());
        QVERIFY(!sim.waitForCommand(CTRL_TEST_SWITCH, 5000).isEmpty());

        registry.reset();

        LogCapture log;
        QSignalSpy frames(hub, &ControlProtocol::sigTcpData);
        sim.send(WirelessUnitSimulator::dataFrame(1));
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 1, 30000);
        producer.waitForConversions();
        QVERIFY2(log.messages().join('\n').contains("unit 5 is not live: its data frame is dropped"),
            qPrintable(log.messages().join('\n')));
        QVERIFY(!producer.getHaveData(5));

        sim.setHeartbeatPeriod(20);
        QTRY_VERIFY_WITH_TIMEOUT(sim.heartbeatEchoes() >= 2, 30000);
        sim.setHeartbeatPeriod(0);

        // Back after a drop: registered, but with no module no settings go out.
        sim.disconnectFromHost();
        link.setWatchdogMs(50);
        QSignalSpy dropped(hub, &ControlProtocol::sigWirelessDisconn);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 30000);
        sim.clearCommands();
        QVERIFY(sim.connectTo(link.serverPort()));
        QVERIFY(!sim.waitForCommand(CTRL_TEST_SWITCH, 5000).isEmpty());
        QCOMPARE(sim.commandCount(CTRL_REGISTER), 1);
        QCOMPARE(sim.commandCount(CTRL_CH_SWITCH), 0);

        hub->setChSwitchAndRange();
        hub->setSampleInterval();
        producer.stopRun();
        QVERIFY(!sim.waitForCommand(CTRL_TEST_SWITCH, 5000, 1).isEmpty());
        QCOMPARE(sim.commandCount(CTRL_CH_SWITCH), 0);
        hub->setAllUnitName({});
    }

    // A wireless unit's frames that come while the GUI thread is busy are
    // each queued once, in order: none is lost and none read twice.
    void wirelessFramesWhileBusy()
    {
        Rig rig;
        ControlProtocol *hub = ControlProtocol::getInstance();
        WirelessUnitSimulator sim(QStringLiteral("M5180"), QStringLiteral("20240002"));
        QVERIFY(startWirelessRun(rig, sim));

        // The unit sends a frame every 100 ms from its start on while the
        // GUI thread is held: its frames wait in the link and come at once.
        constexpr int kFrames = 10;
        QElapsedTimer started;
        started.start();
        QFuture<void> sending = QtConcurrent::run([&sim, &started] {
            for (int k = 1; k <= kFrames; ++k) {
                QThread::msleep(ulong(qMax<qint64>(0, 100 * k - started.elapsed())));
                // A data frame as the unit sends it: its payload length after the code.
                QByteArray frame = makeFrame(unitframe::WirelessHeader, { { word(k, 0) } });
                qToBigEndian<quint16>(quint16(unitframe::FrameSize - 6), frame.data() + 2);
                putCrc(frame);
                sim.send(frame);
            }
        });
        QThread::msleep(100 * kFrames + 100);
        sending.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(rig.values(QStringLiteral("R1-1")).size(), kFrames + 1, 30000);
        rig.producer->waitForConversions();
        const QList<data_type> values = rig.values(QStringLiteral("R1-1"));
        QCOMPARE(values.size(), kFrames + 1); // the first one leads
        for (int k = 2; k < values.size(); ++k)
            QVERIFY2(values.at(k) != values.at(k - 1), qPrintable(QString::number(k)));
        rig.producer->stopRun();
        hub->setAllUnitName({});
    }

    // The program ends after its run was stopped: the units were told to
    // stop with the run and are not told again.
    void stopOnceAtExit()
    {
        Rig rig;
        ControlProtocol *hub = ControlProtocol::getInstance();
        WirelessUnitSimulator sim(QStringLiteral("M5180"), QStringLiteral("20240003"));
        QVERIFY(startWirelessRun(rig, sim));
        rig.producer->stopRun();
        QVERIFY(!sim.waitForCommand(CTRL_TEST_SWITCH, 30000, 1).isEmpty());
        rig.producer.reset();
        QVERIFY(sim.waitForCommand(CTRL_TEST_SWITCH, 1000, 2).isEmpty());
        hub->setAllUnitName({});
    }

    void unitOpenChMap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unitId");
        QTest::newRow("card") << "U3-12" << 3;
        QTest::newRow("wireless") << "R7-30" << 11;
        QTest::newRow("pulse") << "P8" << 0;
        QTest::newRow("wave math") << "W30" << 12;
    }

    void unitOpenChMap()
    {
        QFETCH(QString, name);
        QFETCH(int, unitId);
        const QPair<quint8, QString> pair = DataProducer::unitOpenChMap(name);
        QCOMPARE(int(pair.first), unitId);
        QCOMPARE(pair.second, name);
    }
};

QTEST_MAIN(TestDataProducer)
#include "tst_dataproducer.moc"
