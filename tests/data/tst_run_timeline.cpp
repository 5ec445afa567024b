// The time axis of a run in simulated time: the real record path (unit
// registry, unit table, acquisition, record and drawing tasks, buffer files,
// the PC stream) on a clock the test drives. Simulated units hand their
// frames to the acquisition at the moments a timeline gives: cards at their
// own pace and clock, held, hung, pulled and put back, a frame spoilt on the
// way, the pulse unit unplugged; every value tells which unit measured it
// and when, so each row checks every recorded value's index exactly:
// - a value stands at the sample its moment gives (the first block of a
//   unit one sample earlier as well, a slower unit's value over its span);
//   a unit whose clock differs within one sample; never a value of another
//   unit, never doubled or out of order;
// - the steady card loses, doubles and moves nothing;
// - a stop records every sample before it that a unit delivered, the
//   others' values there as no data, and nothing after it;
// - once a unit is declared silent or placed anew, the record keeps within
//   a frame period of the clock;
// - the PC got every recorded sample, with the buffer files' values.

#include "GlobalConst.h"
#include "Globals.h"
#include "LogCapture.h"
#include "RunRig.h"
#include "data/DataConversion.h"
#include "data/SampleBlock.h"
#include "platform/RunClock.h"
#include "protocol/CommBase.h"
#include "protocol/ControlProtocol.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// What the instrument's bus takes for one 1300-byte frame at 2 MHz.
constexpr double kBusFrameMs = 5.2;
// When the heartbeat watchdog tells a card gone.
constexpr double kHeartbeatVerdictMs = 10000;

enum class Kind {
    Hold, // delivers nothing for `ms`, then all it held at the bus rate
    Hang, // its count stops for `ms`, then goes on at its pace
    // Pulled at `at`: the unit table learns it at the heartbeat watchdog's
    // verdict; put back `ms` later (never when ms is 0), when it registers
    // anew.
    Pull,
    Crc, // the first frame after `at` fails its CRC
};

struct Event
{
    int unit = 2; // the card of slot 2 unless said
    Kind kind = Kind::Hold;
    double at = 0; // s after the start
    double ms = 0;
};

struct UnitSpec
{
    int id = 1;
    double seconds = 0; // its sample interval; 0: the record's
    double rate = 1; // how fast its clock runs
};

struct Row
{
    double interval = 0.1;
    QVector<UnitSpec> units;
    QVector<Event> events;
    double stopAt = 10; // s after the start
    double slack = 0; // samples a drifting unit's values may stand off
    quint64 recordNumber = 0; // where the record ends (0: past the stop)
    bool repeat = false; // repetitive recording
};

} // namespace
Q_DECLARE_METATYPE(Row)

namespace {

// One measured block of a simulated unit: its serial (what its word
// carries) and the moment (ms) it was measured.
struct Measured
{
    int unit;
    double ms;
    bool first; // the first of its unit's count
};

// A frame of a unit and when it reaches the acquisition.
struct Delivery
{
    double ms;
    int unit;
    QByteArray bytes;
};

QByteArray cardFrame(int header, const QVector<qint32> &words, bool badCrc)
{
    QByteArray frame(unitframe::FrameSize, '\0');
    frame[0] = char(0xA5);
    frame[1] = char(0x40);
    uchar *p = reinterpret_cast<uchar *>(frame.data()) + header;
    for (qint32 word : words) {
        qToBigEndian<qint32>(word, p);
        p += 4;
    }
    quint16 crc = CommBase::crc16Ccitt(frame.constData(), unitframe::CrcOffset);
    if (badCrc)
        crc ^= 0x0101;
    frame[unitframe::CrcOffset] = char(crc >> 8);
    frame[unitframe::CrcOffset + 1] = char(crc & 0xFF);
    return frame;
}

// A pulse data block with interval code `n` ms and `samples` one-byte
// samples in P1's section (the other sections empty).
QByteArray pulseBlock(quint32 n, const QByteArray &p1)
{
    QByteArray block(pulseblock::BlockSize, '\0');
    qToLittleEndian<quint32>(n, reinterpret_cast<uchar *>(block.data()) + 10);
    int at = pulseblock::SectionsOffset;
    for (int ch = 0; ch < pulseblock::ChannelCount; ++ch) {
        block[at + 2] = char(ch == 0 ? p1.size() : 0);
        at += pulseblock::SectionHeader;
        if (ch == 0) {
            block.replace(at, p1.size(), p1);
            at += p1.size();
        }
    }
    return block;
}

QString channelOf(int unit)
{
    return unit == 0 ? QStringLiteral("P1") : QStringLiteral("U%1-1").arg(unit);
}

} // namespace

class TestRunTimeline : public QObject
{
    Q_OBJECT

    std::vector<Measured> mMeasured; // by serial - 1
    QVector<Delivery> mDeliveries;

    // The timeline of one unit: its blocks as measured and its frames as
    // they arrive, up to `endMs`.
    void plan(const Row &row, const UnitSpec &u, double endMs)
    {
        const double interval = row.interval;
        const double si = u.id == 0 ? interval : (u.seconds > 0 ? u.seconds : interval);
        const int blocks = si < 0.1 ? int(std::lround(0.1 / si)) : 1;
        const double siMs = si * 1000 / u.rate;
        QVector<Event> mine;
        for (const Event &e : row.events) {
            if (e.unit == u.id)
                mine << e;
        }
        QVector<bool> applied(mine.size(), false);
        // The pulse unit's start goes out after the cards'.
        double origin = u.id == 0 ? 42 : 0; // where its count began
        double shift = 0; // how long its count stood still since
        bool first = true;
        qint64 k = 0; // blocks measured since `origin`
        QVector<qint32> words;
        QVector<QByteArray> held;
        double lastArrive = -1e9;
        for (;;) {
            const double t = origin + shift + double(k + 1) * siMs;
            if (t > endMs)
                break;
            // What happens to the unit before this block.
            bool again = false;
            for (int j = 0; j < mine.size(); ++j) {
                const Event &e = mine.at(j);
                const double a = e.at * 1000;
                if (applied.at(j) || t < a)
                    continue;
                // A unit stops counting between two frames.
                if (e.kind == Kind::Hang && words.isEmpty()) {
                    applied[j] = true;
                    shift += e.ms; // its count stood still meanwhile
                    again = true;
                } else if (e.kind == Kind::Pull) {
                    applied[j] = true;
                    if (e.ms <= 0)
                        return;
                    // Put back: it counts anew from the moment it came; what
                    // it had measured is gone with it.
                    origin = a + e.ms;
                    shift = 0;
                    k = 0;
                    first = true;
                    words.clear();
                    held.clear();
                    again = true;
                }
            }
            if (again)
                continue;
            mMeasured.push_back(Measured { u.id, t, first });
            first = false;
            words << qint32(mMeasured.size());
            ++k;
            if (words.size() < blocks)
                continue;
            // The frame goes out with its last block.
            bool spoil = false;
            for (int j = 0; j < mine.size(); ++j) {
                if (mine.at(j).kind == Kind::Crc && !applied.at(j) && t >= mine.at(j).at * 1000) {
                    applied[j] = true;
                    spoil = true;
                }
            }
            QByteArray bytes;
            if (u.id == 0) {
                const quint32 n = quint32(std::lround(interval * 1000));
                QByteArray p1;
                for (qint32 w : words) {
                    const quint16 raw = quint16(w % 250 + 1);
                    p1.append(char(raw & 0xFF));
                    if (n >= 50)
                        p1.append(char(raw >> 8));
                }
                bytes = pulseBlock(n, p1);
            } else {
                bytes = cardFrame(unitframe::CardHeader, words, spoil);
            }
            words.clear();
            // Held back while a hold lasts; what it held goes out when the
            // hold ends, back to back at the bus rate, before this frame.
            double holdEnd = -1;
            for (const Event &e : mine) {
                if (e.kind == Kind::Hold && t >= e.at * 1000)
                    holdEnd = e.at * 1000 + e.ms;
            }
            if (holdEnd > t) {
                held << bytes;
                continue;
            }
            // A unit's frames come in order, one at a time on the bus.
            for (const QByteArray &h : qAsConst(held)) {
                lastArrive = qMax(holdEnd, lastArrive + kBusFrameMs);
                mDeliveries << Delivery { lastArrive, u.id, h };
            }
            held.clear();
            lastArrive = qMax(t, lastArrive + kBusFrameMs);
            mDeliveries << Delivery { lastArrive, u.id, bytes };
        }
    }

    // A card's channel switched on as a voltage input at its interval.
    static void setUp(RunRig &rig, const UnitSpec &u, double interval)
    {
        const QSharedPointer<UnitBase> unit = rig.registry->modualMessage(quint16(u.id));
        QVERIFY(unit);
        {
            UnitWriteLocker lock(unit.data());
            ChMessage *ch = unit->channelMessage(channelOf(u.id));
            ch->inputType = code(InputType::Voltage);
            ch->voltage->range = 10;
            unit->mSampleInterval = u.seconds > 0 ? u.seconds : interval;
        }
        unit->setRangeGear(channelOf(u.id));
        rig.registry->setChSwitch(channelOf(u.id), true);
    }

    // Waits until the acquisition converted what it got and the record and
    // drawing tasks have nothing left to do at this moment.
    static void settle(RunRig &rig)
    {
        rig.producer->waitForConversions();
        QElapsedTimer since;
        since.start();
        while (!rig.engine->tasksIdle()) {
            if (since.elapsed() > 60000) {
                QFAIL("the record path did not settle");
                return;
            }
            QThread::usleep(50);
        }
    }

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    void timeline_data();
    void timeline();
};

void TestRunTimeline::timeline_data()
{
    QTest::addColumn<Row>("row");
    auto cards = [](double a, double b = 0) {
        return QVector<UnitSpec> { UnitSpec { 1, a, 1 }, UnitSpec { 2, b, 1 } };
    };
    for (double interval : { 0.01, 0.1, 1.0 }) {
        const QString at = QStringLiteral("%1ms").arg(int(std::lround(interval * 1000)));
        const double settleS = qMax(2.0, 4 * interval);
        // 1. A stop soon after a card went: the other's samples to the stop.
        for (double after : { 0.5, 1.0, 2.0, 2.5 }) {
            QTest::addRow("stop %gs after a pull, %s", after, qPrintable(at))
                << Row { interval, cards(0), { Event { 2, Kind::Pull, settleS, 0 } },
                       settleS + after };
            QTest::addRow("stop %gs into a hang, %s", after, qPrintable(at))
                << Row { interval, cards(0), { Event { 2, Kind::Hang, settleS, 60000 } },
                       settleS + after };
            QTest::addRow("stop %gs into a hold, %s", after, qPrintable(at))
                << Row { interval, cards(0), { Event { 2, Kind::Hold, settleS, 60000 } },
                       settleS + after };
        }
        // 4. Holds delivered at the bus rate keep the card's count.
        for (double hold : { 6.0, 12.0 }) {
            QTest::addRow("hold %gs, %s", hold, qPrintable(at))
                << Row { interval, cards(0),
                       { Event { 2, Kind::Hold, settleS, hold * 1000 } },
                       settleS + hold + 5 };
        }
        // 6. A frame spoilt on the way: its samples have no data.
        QTest::addRow("crc, %s", qPrintable(at))
            << Row { interval, cards(0), { Event { 2, Kind::Crc, settleS, 0 } },
                   settleS + 3 };
        // A card pulled and put back.
        QTest::addRow("pulled 2s, %s", qPrintable(at))
            << Row { interval, cards(0), { Event { 2, Kind::Pull, settleS, 2000 } },
                   settleS + 6 };
    }
    // 3. The pulse unit unplugged beside the cards.
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("pulse silent 2s and 10s, %gs", interval)
            << Row { interval,
                   { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1 }, UnitSpec { 0, 0, 1 } },
                   { Event { 0, Kind::Hang, 20, 2000 }, Event { 0, Kind::Hang, 50, 10000 } },
                   80 };
    }
    // 5. Clocks that differ, and a slow card that hangs.
    for (double rate : { 0.995, 1.005, 0.9995, 1.0005 }) {
        QTest::addRow("clock %g, 10ms", rate)
            << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, rate } }, {}, 600, 1 };
    }
    QTest::addRow("1s card hangs 1.2s, 10ms")
        << Row { 0.01, cards(0, 1.0), { Event { 2, Kind::Hang, 5, 1200 } }, 15 };
    // 6. A decimated run with a hang.
    QTest::addRow("30s record, 10s cards, hang 50s")
        << Row { 30, cards(10, 10), { Event { 2, Kind::Hang, 95, 50000 } }, 600 };
    // 7. Units slower than the record, and a slow card put back.
    for (double slow : { 1.0, 5.0, 10.0 }) {
        QTest::addRow("%gs card beside a 10ms one", slow)
            << Row { 0.01, cards(0, slow), {}, 3 * slow + 1 };
        QTest::addRow("%gs card beside a 100ms one", slow)
            << Row { 0.1, cards(0, slow), {}, 3 * slow + 1 };
    }
    // 2. The record's end met while a stop takes what was delivered: the
    // run ends there, and nothing stops, repeats or starts another.
    for (bool repeat : { false, true }) {
        QTest::addRow("record end met in the stop%s", repeat ? ", repeating" : "")
            << Row { 0.1, cards(0), { Event { 2, Kind::Hang, 2, 60000 } }, 3.5, 0, 28, repeat };
    }
    QTest::addRow("10s card put back, 100ms")
        << Row { 0.1, cards(0, 10), { Event { 2, Kind::Pull, 21, 3000 } }, 60 };
}

void TestRunTimeline::timeline()
{
    QFETCH(Row, row);
    mMeasured.clear();
    mDeliveries.clear();
    RunRig rig;
    rig.build(row.interval);
    if (QTest::currentTestFailed())
        return;
    auto clock = std::make_shared<platform::DrivenClock>();
    rig.producer->setClock(clock);
    rig.producer->setSilenceMs(200);
    ControlProtocol *hub = rig.fixture.hub();
    rig.table->initDirect();
    QStringList channels;
    for (const UnitSpec &u : row.units) {
        if (u.id == 0) {
            rig.openPulse(QStringLiteral("P1"));
        } else {
            rig.registry->onUnitConnChange(quint16(u.id), 0, true);
            emit hub->sigUnitState(u.id, true);
            setUp(rig, u, row.interval);
            if (QTest::currentTestFailed())
                return;
        }
        channels << channelOf(u.id);
    }
    QCOMPARE(gChOpens.size(), channels.size());
    const double endMs = row.stopAt * 1000;
    for (const UnitSpec &u : row.units)
        plan(row, u, endMs);
    // On the clock's own grain (µs), so that what comes at one moment comes
    // together.
    for (Delivery &d : mDeliveries)
        d.ms = std::round(d.ms * 1000) / 1000;
    std::stable_sort(mDeliveries.begin(), mDeliveries.end(),
        [](const Delivery &a, const Delivery &b) { return a.ms < b.ms; });

    rig.engine->onSetFileSize(
        row.recordNumber > 0 ? row.recordNumber : quint64(row.stopAt / row.interval) + 100);
    rig.engine->setRepeatRecord(row.repeat);
    rig.start();
    QVERIFY(rig.producer->mIsRunning.load());
    const double intervalMs = row.interval * 1000;
    // Pulls and returns as the unit table tells them.
    QVector<QPair<double, std::function<void()>>> actions;
    for (const Event &e : row.events) {
        if (e.kind != Kind::Pull)
            continue;
        if (e.ms <= 0 || e.ms > kHeartbeatVerdictMs) {
            actions << qMakePair(e.at * 1000 + kHeartbeatVerdictMs,
                std::function<void()>([hub, e] { emit hub->sigUnitState(e.unit, false); }));
        }
        if (e.ms > 0) {
            actions << qMakePair(e.at * 1000 + e.ms, std::function<void()>([&, hub, e] {
                if (e.ms <= kHeartbeatVerdictMs)
                    emit hub->sigUnitState(e.unit, false);
                emit hub->sigUnitState(e.unit, true);
                // Set up again as the unit control sets up a card that came
                // back, then told to start.
                for (const UnitSpec &u : row.units) {
                    if (u.id == e.unit)
                        setUp(rig, u, row.interval);
                }
                rig.producer->restartUnit(e.unit);
            }));
        }
    }
    // Walk the timeline: every moment something arrives, and at least
    // every 50 ms, the clock moves there and the record path settles.
    int next = 0;
    double now = 0;
    double maxFrameMs = 100;
    for (const UnitSpec &u : row.units)
        maxFrameMs = qMax(maxFrameMs, (u.seconds > 0 ? u.seconds : row.interval) * 1000);
    double worstLagMs = 0;
    QElapsedTimer events;
    events.start();
    while (now < endMs) {
        double to = qMin(endMs, now + 50);
        if (next < mDeliveries.size())
            to = qMin(to, mDeliveries.at(next).ms);
        for (const auto &a : actions) {
            if (a.first > now && a.first < to)
                to = a.first;
        }
        to = qMax(to, now);
        clock->setUs(qint64(std::llround(to * 1000)));
        for (const auto &a : actions) {
            if (a.first > now - 1e-9 && a.first <= to && (a.first > now || now == 0))
                a.second();
        }
        while (next < mDeliveries.size() && mDeliveries.at(next).ms <= to) {
            const Delivery &d = mDeliveries.at(next++);
            rig.producer->enqueueFrame(d.unit, d.bytes);
        }
        now = to + 1e-6;
        settle(rig);
        if (QTest::currentTestFailed())
            return;
        if (events.elapsed() > 200) {
            QCoreApplication::processEvents();
            events.restart();
        }
        // Live: the record keeps within a frame period of the clock, once
        // every break had its late window and a frame to be decided.
        bool calm = true;
        for (const Event &e : row.events) {
            const double from = e.at * 1000;
            const double to2 = from + (e.kind == Kind::Pull && e.ms <= 0 ? 1e12 : e.ms)
                + 2 * maxFrameMs + 3000 + 500;
            if (now >= from && now < to2)
                calm = false;
        }
        if (calm && now > 3 * maxFrameMs) {
            const double recordedMs = double(rig.engine->getCurRecordNum()) * intervalMs;
            worstLagMs = qMax(worstLagMs, now - recordedMs);
        }
    }
    QVERIFY2(worstLagMs <= maxFrameMs + 2 * intervalMs + 100,
        qPrintable(QStringLiteral("the record lagged %1 ms behind the clock").arg(worstLagMs)));
    clock->setUs(qint64(std::llround(endMs * 1000)));
    settle(rig);

    QSignalSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
    QSignalSpy repeats(rig.engine.get(), &UnitModel::sigRepeatRecord);
    rig.stop();
    QCoreApplication::processEvents();
    QCOMPARE(stops.count(), 0);
    QCOMPARE(repeats.count(), 0);

    const quint64 recorded = rig.engine->getCurRecordNum();
    // A sample measured at the stop's very moment may be recorded already.
    const quint64 beforeStop = quint64(std::floor(endMs / intervalMs + 1e-9)) + 1;
    QVERIFY2(recorded <= beforeStop,
        qPrintable(QStringLiteral("%1 samples recorded, the stop came at %2").arg(recorded).arg(beforeStop)));

    // Every value at its place.
    const QList<LinkMsg> pc = rig.log.pc(6);
    QCOMPARE(quint64(pc.size()), recorded);
    for (const UnitSpec &u : row.units) {
        const QString name = channelOf(u.id);
        const double si = u.id == 0 ? row.interval : (u.seconds > 0 ? u.seconds : row.interval);
        const qint64 span = qMax<qint64>(1, std::llround(si / row.interval));
        const bool steady = u.id == 1;
        std::map<qint64, int> seen;
        qint64 lastSerial = 0;
        qint64 lastIndex = -1;
        for (quint64 i = 0; i < recorded; ++i) {
            const float v = rig.stored(name, i);
            QCOMPARE(pc.at(int(i)).value.toJsonObject().value(name).toDouble(), double(v));
            qint64 serial = 0;
            if (u.id == 0) {
                if (v == 0.0f)
                    continue; // no count
                // A pulse value tells its serial modulo 250: the one nearest
                // to this sample's is taken.
                const qint64 rest = qint64(std::lround(v)) - 1;
                qint64 best = -1;
                for (qint64 s = rest; s <= qint64(mMeasured.size()); s += 250) {
                    if (s >= 1 && mMeasured[size_t(s - 1)].unit == 0
                        && (best < 0
                            || std::fabs(mMeasured[size_t(s - 1)].ms / intervalMs - double(i))
                                < std::fabs(mMeasured[size_t(best - 1)].ms / intervalMs - double(i))))
                        best = s;
                }
                serial = best;
            } else {
                if (v > 10.0f) {
                    QVERIFY2(!steady || i == 0,
                        qPrintable(QStringLiteral("%1: no data at %2").arg(name).arg(i)));
                    continue; // no data
                }
                serial = std::llround(double(v) * 1e6);
            }
            QVERIFY2(serial >= 1 && serial <= qint64(mMeasured.size()),
                qPrintable(QStringLiteral("%1[%2] = %3").arg(name).arg(i).arg(double(v))));
            const Measured &m = mMeasured[size_t(serial - 1)];
            QCOMPARE(m.unit, u.id);
            const qint64 at = std::llround(m.ms / intervalMs);
            const qint64 lead = m.first ? 1 : 0;
            const qint64 slack = qint64(std::ceil(row.slack));
            QVERIFY2(qint64(i) >= at - lead - slack && qint64(i) <= at + span - 1 + slack,
                qPrintable(QStringLiteral("%1[%2] holds the value measured at %3 ms (sample %4)")
                               .arg(name)
                               .arg(i)
                               .arg(m.ms)
                               .arg(at)));
            QVERIFY2(serial >= lastSerial,
                qPrintable(QStringLiteral("%1[%2] goes back").arg(name).arg(i)));
            if (++seen[serial] > span + lead)
                QFAIL(qPrintable(QStringLiteral("%1[%2] doubled").arg(name).arg(i)));
            if (steady && u.seconds <= 0 && lastIndex >= 0 && serial != lastSerial) {
                QVERIFY2(serial == lastSerial + 1,
                    qPrintable(QStringLiteral("%1 lost values before %2").arg(name).arg(i)));
            }
            lastSerial = serial;
            lastIndex = qint64(i);
        }
        if (steady) {
            // What the steady card delivered before the stop is recorded.
            double lastMs = -1;
            for (const Delivery &d : qAsConst(mDeliveries)) {
                if (d.unit == u.id && d.ms < endMs)
                    lastMs = d.ms;
            }
            const qint64 lastAt = std::llround(lastMs / intervalMs);
            qint64 required = qint64(std::ceil(endMs / intervalMs - 1e-9)) - 1;
            if (row.recordNumber > 0)
                required = qMin(required, qint64(row.recordNumber));
            QVERIFY2(lastIndex >= qMin<qint64>(lastAt, required),
                qPrintable(QStringLiteral("%1 ends at %2, its values go to %3")
                               .arg(name)
                               .arg(lastIndex)
                               .arg(lastAt)));
        }
    }
}

QTEST_MAIN(TestRunTimeline)
#include "tst_run_timeline.moc"
