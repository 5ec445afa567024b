// The pulse unit's counts on the run's time axis, from a simulated pulse
// unit on the instrument's pulse port: its data frames go through the real
// link and hub to the acquisition and the record, on a clock the test
// drives. The unit counts from where its start reached it; each frame goes
// out with its last sample and takes its own length on the 500000 baud line.
// Every recorded count is checked against the moment it was counted up to.

#include "PulseUnitSimulator.h"
#include "RunRig.h"
#include "data/SampleBlock.h"
#include "platform/RunClock.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int kGenerous = 30000;
// 8N1: ten bits a byte at 500000 baud.
constexpr qint64 kByteUs = 20;

// The frame the unit sends: interval code `n` ms, P1's samples in `p1`
// (one byte each below 50 ms, two from there on), the other sections empty.
QByteArray pulseFrame(quint32 n, const QByteArray &p1)
{
    QByteArray body;
    for (int ch = 0; ch < pulseblock::ChannelCount; ++ch) {
        QByteArray header(pulseblock::SectionHeader, '\0');
        header[2] = char(ch == 0 ? p1.size() : 0);
        body += header;
        if (ch == 0)
            body += p1;
    }
    QByteArray frame = PulseUnitSimulator::dataFrame(body);
    // The interval code lies in the header, outside the CRC.
    qToLittleEndian<quint32>(
        n, reinterpret_cast<uchar *>(frame.data()) + pulseblock::IntervalOffset);
    return frame;
}

} // namespace

class TestRunPulse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    // A record of a few seconds with the pulse unit alone; what the
    // unit's count puts where.
    void countsStandAtTheirMoments_data()
    {
        QTest::addColumn<int>("intervalMs");
        // How long after the start went out the unit began counting (µs).
        QTest::addColumn<int>("startUs");
        // Samples its first frame carries beyond what it counted since its
        // start (from before it).
        QTest::addColumn<int>("surplus");
        for (int ms : { 10, 20 }) {
            for (int start : { 0, 300, 700 }) {
                QTest::addRow("%d ms, counting %d%% of a sample after the start", ms, start / 10)
                    << ms << start * ms << 0;
            }
        }
        QTest::addRow("10 ms, first frame with 3 samples from before its start") << 10 << 2000 << 3;
        QTest::addRow("20 ms, first frame with 2 samples from before its start") << 20 << 5000 << 2;
        QTest::addRow("100 ms") << 100 << 40000 << 0;
    }
    void countsStandAtTheirMoments()
    {
        QFETCH(int, intervalMs);
        QFETCH(int, startUs);
        QFETCH(int, surplus);
        const qint64 intervalUs = 1000 * qint64(intervalMs);

        RunRig rig;
        PulseUnitSimulator unit;
        TestRoot &root = rig.fixture.root();
        QVERIFY(root.writeFile(
            "/sys/devices/platform/t836_simulate_spi/extern_gpio_ctrl", QByteArray()));
        QVERIFY(unit.start(root.path("/dev/ttyS1"), root.base() + "/pulse-unit"));
        rig.build(intervalMs / 1000.0);
        if (QTest::currentTestFailed())
            return;
        ControlProtocol *hub = rig.fixture.hub();
        // Nobody answers the start on the test's thread meanwhile.
        hub->pulseConn().setReplyWaitMs(1);
        rig.openPulse("P1");
        // The start sweep tells the units the registry has.
        hub->setAllUnitName(rig.registry->allUnitName());
        auto clock = std::make_shared<platform::DrivenClock>();
        clock->setUs(1000000);
        rig.producer->setClock(clock);
        qint64 axisUs = -1;
        QObject::connect(
            hub, &ControlProtocol::sigStartSent, rig.engine.get(),
            [&](int id) {
                if (id == 0 && axisUs < 0)
                    axisUs = clock->nowUs();
            },
            Qt::DirectConnection);
        rig.engine->onSetFileSize(100000);
        rig.start();
        QVERIFY(rig.producer->mIsRunning.load());
        QVERIFY(axisUs >= 0);

        // The unit's samples: each counts up to its moment; a frame every
        // 100 ms (one sample a frame from 100 ms on, two from 50 ms).
        const int perFrame = intervalMs < 50 ? 100 / intervalMs : intervalMs < 100 ? 2 : 1;
        const qint64 originUs = axisUs + startUs;
        const qint64 endUs = axisUs + 2500000;
        std::vector<qint64> moments; // by serial
        QSignalSpy blocks(hub, &ControlProtocol::sigPulseData);
        const auto settle = [&] {
            rig.producer->waitForConversions();
            QTRY_VERIFY_WITH_TIMEOUT(rig.engine->tasksIdle(), kGenerous);
        };
        for (qint64 m = -surplus;;) {
            const int count = perFrame + (m < 0 ? surplus : 0);
            const qint64 lastUs = originUs + (m + count) * intervalUs;
            QByteArray p1;
            for (int k = 0; k < count; ++k) {
                moments.push_back(originUs + (m + k + 1) * intervalUs);
                const quint16 raw = quint16((moments.size() - 1) % 250 + 1);
                p1.append(char(raw & 0xFF));
                if (intervalMs >= 50)
                    p1.append(char(raw >> 8));
            }
            m += count;
            const QByteArray frame = pulseFrame(quint32(intervalMs), p1);
            const qint64 arriveUs = lastUs + kByteUs * frame.size();
            if (arriveUs > endUs)
                break;
            // The record goes on to the moment, then the frame comes whole.
            clock->setUs(arriveUs);
            settle();
            const int before = blocks.count();
            unit.send(frame);
            QTRY_COMPARE_WITH_TIMEOUT(blocks.count(), before + 1, kGenerous);
            settle();
        }
        clock->setUs(endUs);
        settle();
        rig.stop();
        const quint64 recorded = rig.engine->getCurRecordNum();
        QVERIFY2(recorded > quint64(2000000 / intervalUs), qPrintable(QString::number(recorded)));

        qint64 lastSerial = -1;
        for (quint64 i = 1; i < recorded; ++i) {
            const float v = rig.stored("P1", i);
            if (v == 0.0f)
                continue; // no count here
            const qint64 serial = qint64(std::lround(v)) - 1;
            QVERIFY2(serial >= 0 && serial < qint64(moments.size()),
                qPrintable(QStringLiteral("P1[%1] = %2").arg(i).arg(double(v))));
            const double at = double(moments[size_t(serial)] - axisUs) / double(intervalUs);
            QVERIFY2(at >= 1,
                qPrintable(QStringLiteral("P1[%1] holds a count of before the start "
                                          "(sample %2)")
                               .arg(i)
                               .arg(at)));
            QVERIFY2(std::fabs(double(i) - at) < 1,
                qPrintable(
                    QStringLiteral("P1[%1] holds the count up to sample %2").arg(i).arg(at)));
            QVERIFY2(serial > lastSerial, qPrintable(QStringLiteral("P1[%1] goes back").arg(i)));
            lastSerial = serial;
        }
        // The first row holds no count: the unit's first block leads by it.
        QCOMPARE(rig.stored("P1", 0), 0.0f);
        // Nothing counted since its start is missing up to its last frame.
        for (size_t s = 0; s < moments.size() && qint64(s) <= lastSerial; ++s) {
            const double at = double(moments[s] - axisUs) / double(intervalUs);
            if (at < 1)
                continue;
            bool found = false;
            for (quint64 i = quint64(qMax(0.0, at - 1)); i <= quint64(at + 1) && i < recorded; ++i)
                found = found || qint64(std::lround(rig.stored("P1", i))) - 1 == qint64(s);
            QVERIFY2(
                found, qPrintable(QStringLiteral("the count up to sample %1 is missing").arg(at)));
        }
    }
};

QTEST_MAIN(TestRunPulse)
#include "tst_run_pulse.moc"
