// Units that come late, fall silent, come back or are replaced during a run,
// on the real controls and the real board-link hub with two simulated cards
// on ptys and FIFOs. Each card's channel 1 counts its own samples and its
// channel 2 tells the moment (on one clock of the test) it measured the
// sample at, so every recorded value shows where it belongs. Whatever the
// cards do, sample i of every channel stands for the moment i × interval
// after the run's first sample and holds a value measured then or no data:
// - the card that stays loses no value, doubles none and moves none, and
//   its moments keep to the run's time column (the wall clock);
// - the card that changes has each value at the sample of its moment
//   (within one sample and a little scheduling slack) or no data; never a
//   value of another moment or channel, never 0;
// - the auto-save file holds the same values row by row.
#include "CardSimulator.h"
#include "ControlsRig.h"
#include "E2eSettings.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "LogCapture.h"
#include "RootControls.h"
#include "TestShard.h"
#include "base/UnitBase.h"
#include "data/DataConversion.h"
#include "data/DataProducer.h"
#include "model/UnitModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/SerialComm.h"
#include "protocol/WirelessUnitConn.h"

#include "../storage/SaveTestKit.h"

#include <QDir>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kTimeout = 60000;
// What a channel's word carries sits above 1 V, in µV steps.
constexpr qint64 kBase = 1000000;
qint64 decode(float value)
{
    return std::llround(double(value) * 1e6) - kBase;
}

enum class Change {
    Hold, // delivers nothing for a while, then all it held
    Silent, // a hung card: no heartbeat, no data, counts nothing meanwhile
    TwoGone, // both cards silent one after the other, back in turn
    SameModel, // pulled, another card of its model put in
    OtherModel, // pulled, a card of another model put in
    TornReturn, // pulled and put back, its first frame torn
    Pulled, // pulled for good; the run is stopped `ms` later
    Steady, // nothing happens for `ms`: a slow card or one whose clock drifts
};

struct Case
{
    Change change;
    int ms = 0; // how long
    int times = 1;
    double unitSeconds = 0; // the changed card's interval (0: the record's)
    double clockRate = 1; // how fast the changed card's clock runs
};

} // namespace
Q_DECLARE_METATYPE(Case)

class TestRunArrivals : public QObject
{
    Q_OBJECT

    // One run of two cards at `interval` with `c` done to the second one;
    // the checks above on what the run recorded.
    void run(double interval, const Case &c)
    {
        std::unique_ptr<CardSimulator> live;
        std::unique_ptr<CardSimulator> changed;
        auto labelOf = [](double seconds) {
            return seconds >= 1 ? QStringLiteral("%1s").arg(int(seconds))
                                : QStringLiteral("%1ms").arg(int(std::lround(seconds * 1000)));
        };
        const double unitSeconds = c.unitSeconds > 0 ? c.unitSeconds : interval;
        ControlsRig rig(
            [&](TestRoot &root) {
                live.reset(new CardSimulator(root.rootDir(), 0));
                changed.reset(new CardSimulator(root.rootDir(), 1));
                changed->setClockRate(c.clockRate);
                for (CardSimulator *card : { live.get(), changed.get() }) {
                    const double seconds = card == changed.get() ? unitSeconds : interval;
                    const int blocks = seconds < 0.1 ? int(std::lround(0.1 / seconds)) : 1;
                    card->setRawWordFunction(
                        [card, blocks, seconds](quint32 frame, int block, int channel) {
                            const qint64 n = qint64(frame) * blocks + block;
                            if (channel == 1)
                                return qint32(kBase + n);
                            return qint32(kBase + card->sampleMomentMs(block, blocks, seconds));
                        });
                    card->setHeartbeatMs(100);
                    QVERIFY(card->start());
                }
                QVERIFY(root.writeFile(QStringLiteral("/proc/self/mounts"),
                    "/dev/root / ext4 rw 0 0\n/dev/mmcblk0p7 /LOCAL ext4 rw 0 0\n"));
                QVERIFY(root.makeDir(QStringLiteral("/LOCAL")));
                QVERIFY(writeBytes(root.appDir() + QStringLiteral("/config/save.conf"),
                    R"({"autoIsSave": true, "autoSavePath": "LOCAL/", "autoFileSaveType": 0})"));
            },
            &ControlsRig::plentyOfSpace);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(rig.watchCards(kTimeout));
        // Holds and hangs of a few seconds come before the heartbeat
        // watchdog's verdict, as on the instrument.
        if ((c.change == Change::Hold || c.change == Change::Silent) && c.ms <= 5000)
            rig.hub.hub()->serialComm().setHeartbeatCheckMs(10000);
        UnitControl &hub = rig.unit();
        ChannelModel &registry = rig.controls->channel.mChannelModel;

        const QStringList channels { "U1-1", "U1-2", "U2-1", "U2-2" };
        QVERIFY(rig.openVoltageChannels(channels, e2e::kRange));
        rig.controls->measure.setRecordInterval(labelOf(interval));
        if (c.unitSeconds > 0)
            hub.mUnitConnModel.onUpdateValChange(QStringLiteral("Unit2"), labelOf(c.unitSeconds));
        UnitModel &engine = hub.unitModel();
        engine.onSetFileSize(1000000);
        DataProducer &producer = *hub.dataProducer();
        LogCapture log;

        auto startRun = [&] {
            emit rig.controls->screen.sigKeyStartOrStop();
            QVERIFY(hub.isMeasuring());
            QTRY_VERIFY_WITH_TIMEOUT(changed->isMeasuring() && live->isMeasuring(), kTimeout);
        };
        auto samplesFor = [&](int ms) {
            return quint64(std::ceil(ms / (interval * 1000)));
        };
        auto recordFor = [&](int ms) {
            const quint64 from = engine.getCurRecordNum();
            QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= from + samplesFor(ms), kTimeout);
        };
        auto pullAndPutBack = [&](const CardSimulator::Info &info, bool tear) {
            changed->pull();
            QTRY_VERIFY_WITH_TIMEOUT(!hub.mUnitConnModel.getUnitConnState(2), kTimeout);
            changed->setInfo(info);
            if (tear)
                changed->tearFrames(1);
            changed->putBack();
        };
        const double intervalMs = interval * 1000;
        const double unitMs = unitSeconds * 1000;
        const int settle = qMax(1000, int(4 * qMax(intervalMs, unitMs)));

        startRun();
        if (QTest::currentTestFailed())
            return;
        recordFor(settle);
        const int changeAt = int(engine.getCurRecordNum());
        CardSimulator::Info other = changed->info();
        switch (c.change) {
        case Change::Hold:
            for (int k = 0; k < c.times; ++k) {
                changed->hold(c.ms);
                QTest::qWait(c.ms + 300);
                recordFor(500);
            }
            break;
        case Change::Silent:
            changed->setSilent(true);
            QTest::qWait(c.ms);
            changed->setSilent(false);
            break;
        case Change::TwoGone:
            changed->setSilent(true);
            QTest::qWait(1000);
            live->setSilent(true);
            QTest::qWait(c.ms);
            live->setSilent(false);
            QTest::qWait(1000);
            changed->setSilent(false);
            break;
        case Change::SameModel:
            other.serial = "87654321";
            pullAndPutBack(other, false);
            break;
        case Change::OtherModel:
            other.model = "M4181";
            other.ch = "15";
            pullAndPutBack(other, false);
            QTRY_VERIFY_WITH_TIMEOUT(log.contains("another model of card"), kTimeout);
            break;
        case Change::TornReturn:
            pullAndPutBack(other, true);
            break;
        case Change::Pulled:
            changed->pull();
            QTest::qWait(c.ms);
            break;
        case Change::Steady:
            QTest::qWait(c.ms);
            break;
        }
        if (QTest::currentTestFailed())
            return;
        const bool back = c.change != Change::OtherModel && c.change != Change::Pulled;
        if (back) {
            // Long enough after the change for every unit to be back in step.
            QTRY_VERIFY_WITH_TIMEOUT(changed->isMeasuring(), kTimeout);
            recordFor(qMax(4000, int(6 * qMax(intervalMs, unitMs))));
        } else if (c.change == Change::OtherModel) {
            recordFor(qMax(4000, int(6 * intervalMs)));
        }
        // What the card that stays delivered before the stop, and where the
        // record stands against the clock then.
        const quint32 liveFrames = live->framesWritten();
        const qint64 stopMs = CardSimulator::clockMs();
        const quint64 recordedAtStop = engine.getCurRecordNum();
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        const int n = int(engine.getCurRecordNum());

        QMap<QString, QVector<float>> buffers;
        for (const QString &name : channels) {
            QVector<float> samples = e2e::bufferSamples(rig.hub.root(), name);
            QVERIFY2(samples.size() >= n, qPrintable(name));
            samples.resize(n);
            buffers.insert(name, samples);
        }
        const float noData = float(DataConversion::kVoltNoDataFactor * e2e::kRange);
        const QVector<float> &liveCount = buffers["U1-1"];
        const QVector<float> &liveMoment = buffers["U1-2"];
        const QVector<float> &count = buffers["U2-1"];
        const QVector<float> &moment = buffers["U2-2"];

        // The run's time axis, from the card that stays: sample 1 holds its
        // first sample (sample 0 the lead block).
        QVERIFY(n > 2 && liveCount.at(1) != noData);
        const qint64 firstMoment = decode(liveMoment.at(1));
        auto axis = [&](int i) { return double(firstMoment) + (i - 1) * intervalMs; };
        // A sample's moment within one interval, and some slack for a
        // machine whose cores are all busy (a frame that comes that much
        // later is placed that much later).
        const double slack = intervalMs + 100;
        // A value of a card slower than the record stands for the samples
        // from its moment to the next one's.
        const double span = qMax(0.0, unitMs - intervalMs);
        // The units told to start in one sweep start the run together: the
        // second card's values stand for its own moments a little after the
        // first card's (the time its start command took), until it is placed
        // anew. Only the first sample of each of its values tells.
        QVector<double> offsets;
        for (int i = 2; i < changeAt; ++i) {
            if (count.at(i) != count.at(i - 1) && decode(count.at(i)) > 0)
                offsets << double(decode(moment.at(i))) - axis(i);
        }
        std::sort(offsets.begin(), offsets.end());
        QVERIFY(!offsets.isEmpty());
        const double startOffset = offsets.at(offsets.size() / 2);
        const bool keepsPlace
            = c.change == Change::Hold || c.change == Change::Steady || c.change == Change::Pulled;
        auto offsetAt = [&](int i) { return i < changeAt || keepsPlace ? startOffset : 0.0; };
        auto where = [&](const QString &what, int i, float value) {
            return qPrintable(QStringLiteral("%1 at sample %2 of %3: %4 (moment %5 ms after "
                                             "sample 1, the sample's %6 ms)")
                                  .arg(what)
                                  .arg(i)
                                  .arg(n)
                                  .arg(double(value), 0, 'f', 6)
                                  .arg(double(decode(value) - firstMoment) - offsetAt(i))
                                  .arg(axis(i) - firstMoment));
        };

        // A stop records every sample before it that a card delivered: a card
        // whose last frame was still on its way has no data in the last
        // samples the other one delivered.
        const int liveBlocks = interval < 0.1 ? int(std::lround(0.1 / interval)) : 1;
        const int unitBlocks = unitSeconds < 0.1 ? int(std::lround(0.1 / unitSeconds)) : 1;
        // The samples 1 to `end` that hold no data, as ranges ("12-15, 40").
        auto noDataAt = [&](const QVector<float> &samples, int end) {
            QStringList out;
            for (int i = 1; i <= end; ++i) {
                if (samples.at(i) != noData)
                    continue;
                int last = i;
                while (last < end && samples.at(last + 1) == noData)
                    ++last;
                out << (last == i ? QString::number(i) : QStringLiteral("%1-%2").arg(i).arg(last));
                i = last;
            }
            return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
        };
        auto lastOf = [&](const QVector<float> &samples, int frameSamples) {
            int last = n - 1;
            while (last > 0 && samples.at(last) == noData)
                --last;
            return n - 1 - last <= 2 * frameSamples ? last : n - 1;
        };
        const int liveEnd = lastOf(liveCount, liveBlocks);
        const int changedEnd = lastOf(count, qMax(unitBlocks, int(std::lround(unitMs / intervalMs))));

        // (a), (d): the card that stays, every sample once and in order at
        // its moment. In TwoGone it is away for a while too and placed like
        // the other one.
        qint64 previous = -1;
        for (int i = 1; i <= liveEnd; ++i) {
            const float v = liveCount.at(i);
            if (v == noData) {
                QVERIFY2(c.change == Change::TwoGone, where("U1-1 no data", i, v));
                QCOMPARE(liveMoment.at(i), noData);
                previous = -1;
                continue;
            }
            const qint64 sample = decode(v);
            QVERIFY2(sample >= 0, where("U1-1", i, v));
            if (previous >= 0 && c.change != Change::TwoGone)
                QVERIFY2(sample == previous + 1, where("U1-1 not the next sample", i, v));
            previous = sample;
            QVERIFY2(std::fabs(double(decode(liveMoment.at(i))) - axis(i)) <= slack,
                where("U1-2 away from its moment", i, liveMoment.at(i)));
        }
        // (b), (d): the card that changed, at its moments or no data.
        int present = 0;
        int absent = 0;
        int gaps = 0; // runs of no data
        int longest = 0; // the longest of them
        int stretch = 0;
        // A card slower than the record has no value before its first one:
        // its first block stands where it was measured (and one sample
        // before), the samples before that have no data.
        int leading = 0;
        qint64 previousCount = -1;
        // A card asked to register again during the run is started anew and
        // counts from 0 again: a card put back, one silent past the
        // heartbeat watchdog's verdict, and on a busy machine any card whose
        // heartbeats went unread that long. The log tells each start anew;
        // only those begin a new count.
        const QStringList unit2Log = log.messages().filter(QStringLiteral("Unit2"));
        const int startedAnew = unit2Log.filter(QStringLiteral("started again")).size();
        int newCounts = startedAnew;
        const auto backInTime = [&](int i) {
            return QStringLiteral("U2-1 back in time or twice (the count before %1, %2 starts "
                                  "anew logged) at sample %3 of %4: %5; its log:\n%6")
                .arg(previousCount)
                .arg(startedAnew)
                .arg(i)
                .arg(n)
                .arg(decode(count.at(i)))
                .arg(unit2Log.join('\n'))
                .toUtf8();
        };
        for (int i = 1; i <= changedEnd; ++i) {
            const float v = moment.at(i);
            if (v == noData) {
                QVERIFY2(count.at(i) == noData, where("U2-1 beside no data", i, count.at(i)));
                if (present == 0 && i == leading + 1) {
                    ++leading;
                    continue;
                }
                ++absent;
                if (moment.at(i - 1) != noData)
                    ++gaps;
                longest = qMax(longest, ++stretch);
                continue;
            }
            stretch = 0;
            // It counts from where its own start went out, after the first
            // card's: its first block leads by one sample from there.
            if (present == 0 && i == leading + 1 && span == 0 && i < changedEnd
                && count.at(i + 1) == count.at(i)) {
                ++leading;
                continue;
            }
            ++present;
            const qint64 sample = decode(count.at(i));
            QVERIFY2(sample >= 0, where("U2-1 not a count", i, count.at(i)));
            // A card started anew counts from 0 again.
            if (sample < previousCount && newCounts > 0) {
                --newCounts;
                previousCount = -1;
            }
            // Never a value twice, but a slow card's value stands for the
            // samples up to its next one.
            QVERIFY2(sample > previousCount || (span > 0 && sample == previousCount),
                backInTime(i).constData());
            if (sample == previousCount)
                continue;
            previousCount = sample;
            if (sample == 0)
                continue; // the lead block
            const double late = double(decode(v)) - offsetAt(i) - axis(i);
            QVERIFY2(
                late <= slack && late >= -span - slack, where("U2-2 away from its moment", i, v));
        }
        // A reader on a busy machine can pass its frames on later for a
        // while than before, which the acquisition may take for a slow
        // clock after a change: each sample it takes up that way has no
        // value, and the log says so. Only those come on top of the
        // stretches the change makes. A card that was only late or slow,
        // with an exact clock, is never taken up (below).
        const int takenUp = int(producer.driftGaps(2));
        if (takenUp > 0)
            QVERIFY(log.contains("Unit2: its clock differs from the run's"));
        const auto stretches = [&](int expected) {
            return QStringLiteral("%1 stretches of no data, %2 expected and %3 samples taken up")
                .arg(gaps)
                .arg(expected)
                .arg(takenUp)
                .toUtf8();
        };
        switch (c.change) {
        case Change::Hold:
            if (c.ms >= producer.lateWindowMs()) {
                // Silent past the late window: no data meanwhile, what it
                // held too late for its samples.
                QVERIFY2(gaps >= 1 && gaps <= 1 + takenUp, stretches(1).constData());
                break;
            }
            Q_FALLTHROUGH();
        case Change::Steady:
            if (c.clockRate == 1) {
                // Only late, or slow: nothing lost. Its clock is as exact as
                // the run's: no sample of it is ever taken up for drift,
                // however late a busy machine passes its frames on.
                const int dropped = int(producer.driftDrops(2));
                QVERIFY2(absent == 0 && takenUp == 0 && dropped == 0,
                    qPrintable(QStringLiteral("an exact clock lost %1 samples (no data at %2), "
                                              "%3 taken up and %4 values dropped for drift; "
                                              "its log:\n%5")
                                   .arg(absent)
                                   .arg(noDataAt(count, changedEnd))
                                   .arg(takenUp)
                                   .arg(dropped)
                                   .arg(unit2Log.join('\n'))));
                // Its own start went out after the first card's: a busy
                // machine may put it a few samples later.
                QVERIFY2(leading <= qMax(0, int(std::lround(unitMs / intervalMs)) - 1) + 1
                        + int(std::ceil(slack / intervalMs)),
                    qPrintable(QStringLiteral("%1 samples before its first value").arg(leading)));
            } else {
                // A clock that drifts is taken up one sample at a time.
                QVERIFY2(longest <= 1,
                    qPrintable(QStringLiteral("%1 no-data samples in a row").arg(longest)));
                QVERIFY(log.contains("Unit2: its clock differs from the run's"));
            }
            break;
        case Change::OtherModel: {
            // Its channels hold no data from the change to the end; the new
            // card joins the next run with its own channels.
            QCOMPARE(count.at(n - 1), noData);
            const QSharedPointer<UnitBase> now = registry.modualMessage(2);
            QVERIFY(now);
            UnitReadLocker lock(now.data());
            QCOMPARE(int(now->mBoardType), 2);
            break;
        }
        case Change::Pulled:
            QCOMPARE(count.at(n - 1), noData);
            QVERIFY2(gaps >= 1 && gaps <= 1 + takenUp, stretches(1).constData());
            break;
        default:
            // Back for the end of the run, every frame it delivers recorded:
            // no data only while it was away, in one stretch.
            QVERIFY2(gaps <= 1 + takenUp, stretches(1).constData());
            QVERIFY2(present > 0 && count.at(changedEnd) != noData,
                where("U2-1", changedEnd, count.at(changedEnd)));
            break;
        }
        // (c): what the card that stays delivered before the stop is
        // recorded (a frame or two may still have been on their way).
        const qint64 delivered = qint64(liveFrames) * liveBlocks;
        QVERIFY2(decode(liveCount.at(liveEnd)) + 1 >= delivered - 2 * liveBlocks,
            qPrintable(QStringLiteral("the run ends on the stay card's sample %1 of %2 delivered")
                           .arg(decode(liveCount.at(liveEnd)) + 1)
                           .arg(delivered)));
        // (e): the record kept up with the clock: behind it by no more than
        // the slowest frame period and the late window.
        const double lag = double(stopMs) - axis(int(recordedAtStop));
        const double bound = qMax(qMax(100.0, intervalMs), unitMs) + producer.lateWindowMs() + 500;
        QVERIFY2(lag <= bound,
            qPrintable(QStringLiteral("the record is %1 ms behind the clock").arg(lag)));

        // Every frame the cards wrote reached the instrument.
        QCOMPARE(live->framesDropped() + changed->framesDropped(), 0u);

        // The auto-save file holds the run row by row.
        const QStringList files = QDir(e2e::localDisk(rig.hub.root()) + "/auto/wave")
                                      .entryList({ "*.qvd" }, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 1);
        const savetest::QvdFile qvd = savetest::QvdFile::readFile(
            e2e::localDisk(rig.hub.root()) + "/auto/wave/" + files.first());
        QVERIFY2(qvd.ok, qPrintable(qvd.error));
        QCOMPARE(qvd.values.size(), n);
        QCOMPARE(qvd.names, channels);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < channels.size(); ++k)
                QVERIFY2(qvd.values.at(i).at(k) == buffers[channels.at(k)].at(i),
                    where(channels.at(k) + " in the file", i, qvd.values.at(i).at(k)));
        }
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
    }

    // What one card does while the other goes on.
    void changes_data()
    {
        // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
        namespace QTest = testshard::QTestShare;
        QTest::addColumn<double>("interval");
        QTest::addColumn<Case>("change");
        QTest::newRow("held 0.35 s three times, 100 ms") << 0.1 << Case { Change::Hold, 350, 3 };
        QTest::newRow("held 1.5 s, 100 ms") << 0.1 << Case { Change::Hold, 1500 };
        QTest::newRow("held 1.5 s, 10 ms") << 0.01 << Case { Change::Hold, 1500 };
        QTest::newRow("silent 2 s, 10 ms") << 0.01 << Case { Change::Silent, 2000 };
        QTest::newRow("silent 2 s, 100 ms") << 0.1 << Case { Change::Silent, 2000 };
        QTest::newRow("silent 2 s, 1 s") << 1.0 << Case { Change::Silent, 2000 };
        QTest::newRow("two cards gone and back, 100 ms") << 0.1 << Case { Change::TwoGone, 2000 };
        QTest::newRow("same model, another serial") << 0.1 << Case { Change::SameModel };
        QTest::newRow("another model") << 0.1 << Case { Change::OtherModel };
        QTest::newRow("torn frame first on return") << 0.1 << Case { Change::TornReturn };
        QTest::newRow("held 0.35 s, 10 ms") << 0.01 << Case { Change::Hold, 350 };
        QTest::newRow("held 5 s, 100 ms") << 0.1 << Case { Change::Hold, 5000 };
        QTest::newRow("hung 0.35 s, 10 ms") << 0.01 << Case { Change::Silent, 350 };
        QTest::newRow("hung 1.5 s, 100 ms") << 0.1 << Case { Change::Silent, 1500 };
        QTest::newRow("hung 5 s, 100 ms") << 0.1 << Case { Change::Silent, 5000 };
        QTest::newRow("pulled, 10 ms") << 0.01 << Case { Change::Pulled, 5000 };
        QTest::newRow("pulled, 100 ms") << 0.1 << Case { Change::Pulled, 5000 };
        QTest::newRow("pulled, 1 s") << 1.0 << Case { Change::Pulled, 5000 };
    }
    void changes()
    {
        QFETCH(double, interval);
        QFETCH(Case, change);
        run(interval, change);
    }

    // A card slower than the record, or one whose clock runs slow or fast,
    // beside one at the record interval.
    void paces_data()
    {
        // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
        namespace QTest = testshard::QTestShare;
        QTest::addColumn<double>("interval");
        QTest::addColumn<Case>("change");
        QTest::newRow("card at 1 s, 10 ms") << 0.01 << Case { Change::Steady, 5000, 1, 1.0 };
        QTest::newRow("card at 5 s, 100 ms") << 0.1 << Case { Change::Steady, 15000, 1, 5.0 };
        QTest::newRow("card at 10 s, 100 ms") << 0.1 << Case { Change::Steady, 25000, 1, 10.0 };
        QTest::newRow("card at 10 s, 1 s") << 1.0 << Case { Change::Steady, 25000, 1, 10.0 };
        QTest::newRow("clock 0.5 % slow, 100 ms")
            << 0.1 << Case { Change::Steady, 180000, 1, 0, 0.995 };
        QTest::newRow("clock 0.5 % fast, 100 ms")
            << 0.1 << Case { Change::Steady, 180000, 1, 0, 1.005 };
    }
    void paces()
    {
        QFETCH(double, interval);
        QFETCH(Case, change);
        run(interval, change);
    }

    // Silences past the heartbeat watchdog's verdict: the card registers
    // again when it is back and is placed where its values were measured.
    void longSilences_data()
    {
        // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
        namespace QTest = testshard::QTestShare;
        QTest::addColumn<double>("interval");
        QTest::addColumn<Case>("change");
        QTest::newRow("silent 20 s, 10 ms") << 0.01 << Case { Change::Silent, 20000 };
        QTest::newRow("silent 20 s, 100 ms") << 0.1 << Case { Change::Silent, 20000 };
        QTest::newRow("silent 90 s, 1 s") << 1.0 << Case { Change::Silent, 90000 };
    }
    void longSilences()
    {
        QFETCH(double, interval);
        QFETCH(Case, change);
        run(interval, change);
    }

    // A run stopped by the key ends on its last whole sample: the cards that
    // were delivering never get a no-data last sample because the stop
    // reached them first.
    void stopsByKeys()
    {
        std::unique_ptr<CardSimulator> cards[2];
        ControlsRig rig([&](TestRoot &root) {
            for (int slot = 0; slot < 2; ++slot) {
                cards[slot].reset(new CardSimulator(root.rootDir(), slot));
                cards[slot]->setRawWordFunction(e2e::rampWords(10));
                QVERIFY(cards[slot]->start());
            }
        });
        QVERIFY(!QTest::currentTestFailed());
        UnitControl &hub = rig.unit();
        hub.setStopSettleMs(0);
        ChannelModel &registry = rig.controls->channel.mChannelModel;
        QTRY_VERIFY_WITH_TIMEOUT(registry.modualMessage(1) && registry.modualMessage(2), kTimeout);
        const QStringList channels { "U1-1", "U2-1" };
        for (const QString &name : channels)
            registry.setChSwitch(name, true);
        rig.controls->measure.setRecordInterval(QStringLiteral("10ms"));
        UnitModel &engine = hub.unitModel();
        engine.onSetFileSize(1000000);
        for (int run = 0; run < 20; ++run) {
            emit rig.controls->screen.sigKeyStartOrStop();
            QVERIFY(hub.isMeasuring());
            QTRY_VERIFY_WITH_TIMEOUT(engine.getCurRecordNum() >= quint64(20 + 7 * run), kTimeout);
            emit rig.controls->screen.sigKeyStartOrStop();
            QVERIFY(!hub.isMeasuring());
            const int n = int(engine.getCurRecordNum());
            QMap<QString, QVector<float>> buffers;
            QMap<QString, float> noDataOf;
            for (const QString &name : channels) {
                const QSharedPointer<UnitBase> unit
                    = registry.modualMessage(quint16(ModelBase::chNameToUnitId(name)));
                UnitReadLocker lock(unit.data());
                noDataOf.insert(name, DataConversion().noData(unit->channelMessage(name)));
                buffers.insert(name, e2e::bufferSamples(rig.hub.root(), name));
                QVERIFY(buffers.value(name).size() >= n);
            }
            for (const QString &name : channels) {
                const float noData = noDataOf.value(name);
                const QVector<float> &samples = buffers[name];
                const QString other = channels.at(1 - channels.indexOf(name));
                // Each card counts from its own start: the one whose start
                // went out later has no data before its first value, and may
                // deliver a sample or so past the other's last frame before
                // the stop, which the other card has no data for.
                int begin = 0;
                while (begin < n && samples.at(begin) == noData
                    && buffers[other].at(begin) != noDataOf.value(other))
                    ++begin;
                int end = n;
                while (end > begin && samples.at(end - 1) == noData
                    && buffers[other].at(end - 1) != noDataOf.value(other))
                    --end;
                QVERIFY2(begin <= 10 && n - end <= 10,
                    qPrintable(QStringLiteral("run %1: %2 from %3 to %4 of %5")
                                   .arg(run)
                                   .arg(name)
                                   .arg(begin)
                                   .arg(end)
                                   .arg(n)));
                for (int i = begin; i < end; ++i) {
                    QVERIFY2(samples.at(i) != noData,
                        qPrintable(QStringLiteral("run %1: %2[%3] of %4 holds no data")
                                       .arg(run)
                                       .arg(name)
                                       .arg(i)
                                       .arg(n)));
                }
            }
        }
    }
};

QTEST_MAIN(TestRunArrivals)
#include "tst_run_arrivals.moc"
