// A unit's link model alone, on a simulated unit and its link: each state
// and what moves it to the next, on exact schedules. The simulated unit
// measures value j of its count j samples after its start, stops counting
// while it hangs, and loses frames told or untold; the model must put every
// value it is given at the sample it was measured at.

#include "data/UnitLink.h"

#include <QtTest>

#include <numeric>

namespace {

using State = UnitLink::State;

constexpr qint64 kIntervalUs = 10000;
constexpr int kFrameValues = 10; // a frame carries 100 ms at 10 ms

// What happens to one frame of the unit, in the order it measures them.
struct Frame
{
    int delayMs = 3; // its link's delay
    int hangMs = 0; // the unit stood still this long before it
    bool told = false; // lost, and the reader told it
    bool untold = false; // lost, and nobody told it
};

struct Outcome
{
    // Values placed off the sample they were measured at, and by how much
    // at most (samples).
    int misplaced = 0;
    qint64 worst = 0;
    int outOfStep = 0;
    int movedBack = 0;
    // How long (ms) a held value was kept back at most.
    qint64 longestHoldMs = 0;
    QList<State> states;
    State final = State::Steady;
};

// Drives the model as the producer and a consumer that keeps up would: the
// frames come when their link delivers them, the consumer asks after each
// sample's moment whether the held values are still held.
Outcome drive(const QVector<Frame> &frames, int exactFrom = 0, qint64 startUs = 0)
{
    UnitLink link;
    link.setLateWindowMs(3000);
    link.configure(kIntervalUs, 100, false);
    link.beginRun(0, true);
    if (startUs > 0)
        link.startSent(startUs);
    UnitLink::Now now;
    struct Arrival
    {
        qint64 atUs;
        bool told;
        qint64 firstMeasuredUs; // the moment its first value was measured
        bool exact; // its values must stand where they were measured
    };
    QVector<Arrival> arrivals;
    qint64 stoodUs = startUs; // how long the unit's count stood behind the run
    for (int k = 0; k < frames.size(); ++k) {
        const Frame &f = frames.at(k);
        stoodUs += 1000 * qint64(f.hangMs);
        // Frame k's last value is measured 10k + 9 samples after the unit's
        // start, and the frame goes out then.
        const qint64 lastUs = stoodUs + qint64(kFrameValues * (k + 1) - 1) * kIntervalUs;
        const qint64 firstUs = lastUs - qint64(kFrameValues - 1) * kIntervalUs;
        if (!f.untold)
            arrivals.append({ lastUs + 1000 * qint64(f.delayMs), f.told, firstUs, k >= exactFrom });
    }
    Outcome out;
    std::vector<std::pair<quint64, qint64>> truth; // serial -> measured sample, where exact
    qint64 heldSinceUs = -1;
    quint64 heldSerial = UnitLink::kAllVisible;
    qint64 lastFrameMs = 0;
    int next = 0;
    const qint64 endUs = arrivals.isEmpty() ? 0 : arrivals.last().atUs + 6000000;
    for (qint64 t = 0; t <= endUs; t += 1000) {
        while (next < arrivals.size() && arrivals.at(next).atUs <= t) {
            const Arrival &a = arrivals.at(next++);
            UnitLink::Effects fx;
            now.queued = link.heldSerial() == UnitLink::kAllVisible
                ? 0
                : link.appendedCount() - link.heldSerial();
            lastFrameMs = a.atUs / 1000;
            if (a.told) {
                link.lost(now, kFrameValues, 1, a.atUs / 1000, false);
            } else {
                link.frame(now, fx, kFrameValues, 1, a.atUs / 1000, false);
                const quint64 serial = link.appendedCount();
                link.appended(kFrameValues, true);
                for (int v = 0; v < kFrameValues && a.exact; ++v)
                    truth.push_back({ serial + quint64(v), a.firstMeasuredUs / kIntervalUs + v });
            }
            for (const UnitLink::Note &note : fx.notes) {
                out.outOfStep += note.kind == UnitLink::Note::OutOfStep;
                out.movedBack += note.kind == UnitLink::Note::MovedBack;
            }
            if (out.states.isEmpty() || out.states.last() != link.state())
                out.states.append(link.state());
        }
        if (link.heldSerial() != UnitLink::kAllVisible) {
            // Each jump watched is a hold of its own.
            if (heldSinceUs >= 0 && link.heldSerial() != heldSerial)
                out.longestHoldMs = qMax(out.longestHoldMs, (t - heldSinceUs) / 1000);
            if (heldSinceUs < 0 || link.heldSerial() != heldSerial)
                heldSinceUs = t;
            heldSerial = link.heldSerial();
            UnitLink::Effects fx;
            now.queued = link.appendedCount() - link.heldSerial();
            link.heldBack(now, fx, link.heldSerial(), t / 1000, lastFrameMs);
            for (const UnitLink::Note &note : fx.notes) {
                out.outOfStep += note.kind == UnitLink::Note::OutOfStep;
                out.movedBack += note.kind == UnitLink::Note::MovedBack;
            }
        }
        if (link.heldSerial() == UnitLink::kAllVisible && heldSinceUs >= 0) {
            out.longestHoldMs = qMax(out.longestHoldMs, (t - heldSinceUs) / 1000);
            heldSinceUs = -1;
            if (out.states.last() != link.state())
                out.states.append(link.state());
        }
    }
    for (const auto &value : truth) {
        const qint64 off = qint64(link.indexOfSerial(value.first)) - value.second;
        if (off != 0) {
            ++out.misplaced;
            out.worst = qMax(out.worst, qAbs(off));
        }
    }
    out.final = link.state();
    return out;
}

QVector<Frame> steady(int count, int delayMs = 3)
{
    QVector<Frame> frames(count);
    for (Frame &f : frames)
        f.delayMs = delayMs;
    return frames;
}

} // namespace

Q_DECLARE_METATYPE(QVector<Frame>)
Q_DECLARE_METATYPE(QList<State>)

class TestUnitLink : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void startSentPlacesCount();
    void heldOverStopGoByCount();
};

void TestUnitLink::states_data()
{
    QTest::addColumn<QVector<Frame>>("frames");
    QTest::addColumn<QList<State>>("states");
    QTest::addColumn<int>("outOfStep");
    QTest::addColumn<int>("movedBack");
    // From this frame on every value stands where it was measured.
    QTest::addColumn<int>("exactFrom");

    // Its count places its values: frames within its link's delay.
    QTest::newRow("steady") << steady(50) << QList<State> { State::Steady } << 0 << 0 << 0;

    // Its first frame 2 s later than its start allows: placed where it was
    // measured, its next frame at its pace shows how late that one was.
    QVector<Frame> late = steady(50);
    late[0].hangMs = 2000;
    QTest::newRow("first frame late: placed anew")
        << late << QList<State> { State::PlacedAnew, State::Steady } << 0 << 0 << 0;

    // A delay that rises for a frame and falls back is delivery: watched,
    // then back within its link's spread, its count stands.
    QVector<Frame> delayed = steady(60);
    delayed[40].delayMs = 80;
    QTest::newRow("delay that falls back")
        << delayed << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 0 << 0 << 0;

    // Delays that rise and stay for 2 s, then fall back: within the late
    // window, delivery.
    QVector<Frame> episode = steady(80);
    for (int k = 40; k < 60; ++k)
        episode[k].delayMs = 60;
    QTest::newRow("delay 2s episode")
        << episode << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 0 << 0 << 0;

    // A hang: the frames after it keep its jump past the late window, a
    // break placed where they were measured.
    QVector<Frame> hang = steady(120);
    hang[40].hangMs = 350;
    QTest::newRow("hang 350ms")
        << hang << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 1 << 0 << 0;

    // A frame lost and told: its count moves on by a frame at once, no hold.
    QVector<Frame> told = steady(60);
    told[30].told = true;
    QTest::newRow("lost frame told") << told << QList<State> { State::Steady } << 0 << 0 << 0;

    // A frame lost that nobody told: the frames after it keep a whole frame's
    // jump, a break of whole frames.
    QVector<Frame> untold = steady(120);
    untold[30].untold = true;
    QTest::newRow("lost frame untold")
        << untold << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 1 << 0 << 0;

    // A link slow for 5 s, longer than the run waits, then quick again: taken
    // for a break while it lasts; the frames back at its delay move its
    // values back, and they stand where they were measured from there.
    QVector<Frame> slow = steady(150);
    for (int k = 40; k < 90; ++k)
        slow[k].delayMs = 500;
    QTest::newRow("link slow 5s, then quick")
        << slow
        << QList<State> { State::Steady, State::JumpWatched, State::Steady, State::MovingBack,
               State::Steady }
        << 1 << 1 << 90;

    // Each jump has its own deadline: a frame lost (a break of a frame,
    // decided at its deadline) and, 2.5 s later while it is still watched, a
    // delay of 60 ms for 1.5 s that falls back. The delay is delivery: its
    // frames' values stand where they were measured.
    QVector<Frame> two = steady(150);
    two[40].untold = true;
    for (int k = 65; k < 80; ++k)
        two[k].delayMs = 63;
    QTest::newRow("lost frame, then a delay while it is watched")
        << two << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 1 << 0 << 0;

    // A frame lost while the link is 148 ms slower for 2 s: when the delay
    // falls back its frames go where their count put them at once; only the
    // lost frame's jump is watched on, to its own deadline.
    QVector<Frame> lostInDelay = steady(150);
    for (int k = 40; k < 60; ++k)
        lostInDelay[k].delayMs = 148;
    lostInDelay[50].untold = true;
    QTest::newRow("lost frame while the link is slower")
        << lostInDelay << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 1 << 0
        << 0;

    // A hang longer than the run waits for a unit: no delay that falls back
    // within the late window can be that late, so the next frame decides it.
    QVector<Frame> longHang = steady(120);
    longHang[40].hangMs = 5000;
    QTest::newRow("hang 5s")
        << longHang << QList<State> { State::Steady, State::JumpWatched, State::Steady } << 1 << 0 << 0;
}

void TestUnitLink::states()
{
    QFETCH(QVector<Frame>, frames);
    QFETCH(QList<State>, states);
    QFETCH(int, outOfStep);
    QFETCH(int, movedBack);
    QFETCH(int, exactFrom);
    const Outcome out = drive(frames, exactFrom);
    if (out.states != states) {
        QStringList names;
        for (State state : out.states)
            names << QString::number(int(state));
        qInfo().noquote() << "states" << names.join(' ') << "misplaced" << out.misplaced << "up to"
                          << out.worst << "out of step" << out.outOfStep << "moved back" << out.movedBack;
    }
    QCOMPARE(out.states, states);
    QVERIFY2(out.misplaced == 0,
        qPrintable(QStringLiteral("%1 values placed off their samples, up to %2")
                       .arg(out.misplaced)
                       .arg(out.worst)));
    QCOMPARE(out.outOfStep, outOfStep);
    QCOMPARE(out.movedBack, movedBack);
    // No hold outlasts its deadline: the late window after the frame that
    // met the jump (the frame period that tells it, after one beyond the
    // window).
    const qint64 jumpMs = std::accumulate(frames.cbegin(), frames.cend(), 0,
        [](int most, const Frame &f) { return qMax(most, f.hangMs + f.delayMs); });
    const qint64 deadlineMs = jumpMs > 3000 ? 100 + 50 + 50 : 3000 + 100 + 10;
    QVERIFY2(out.longestHoldMs <= deadlineMs, qPrintable(QString::number(out.longestHoldMs)));
}

void TestUnitLink::startSentPlacesCount()
{
    // A unit whose start went out 25 ms into the run counts from the sample
    // nearest to that; its values stand where it measured them.
    const Outcome out = drive(steady(30), 0, 30000);
    QCOMPARE(out.misplaced, 0);
    QCOMPARE(out.final, State::Steady);
}

void TestUnitLink::heldOverStopGoByCount()
{
    // Three frames it held over the last stop and its first five since its
    // start come back to back 560 ms into the run, then frames at its pace
    // 25 ms after their last value (its link's delay). Its count since its
    // start has room for five frames only: the three before go (and the
    // copy its first block leads by), and its own stand where it measured
    // them, not where the backlog's arrival bounds them (its delay later).
    UnitLink link;
    link.setLateWindowMs(3000);
    link.configure(kIntervalUs, 100, false);
    link.beginRun(0, true);
    UnitLink::Now now;
    quint64 dropped = 0;
    const auto arrive = [&](quint64 ahead, qint64 atMs) {
        UnitLink::Effects fx;
        now.queued = link.appendedCount() - dropped;
        link.frame(now, fx, ahead, 1, atMs, false);
        QVERIFY(!fx.beforeStart);
        dropped += fx.dropHead;
        link.appended(ahead, false);
    };
    arrive(11, 560);
    for (int i = 1; i < 8; ++i)
        arrive(10, 560 + 5 * i);
    for (int k = 6; k < 10; ++k)
        arrive(10, 100 * k + 25);
    QCOMPARE(dropped, quint64(31));
    // Frame k's values stand at samples 10k - 9 .. 10k.
    for (int k = 1; k < 10; ++k)
        QCOMPARE(link.indexOfSerial(31 + quint64(10 * (k - 1))), quint64(10 * k - 9));
    QCOMPARE(link.state(), State::Steady);
}

QTEST_GUILESS_MAIN(TestUnitLink)
#include "tst_unitlink.moc"
