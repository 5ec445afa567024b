// The time axis of a run in simulated time, as a table of exact cases: the
// real record path on a clock the test drives, units as links deliver them
// (see RunTimeline.h). Every recorded value's index is checked exactly:
// - a value stands at the sample its moment gives (the first block of a
//   unit one sample earlier as well, a slower unit's value over its span);
//   a unit whose clock differs within one sample; never a value of another
//   unit or of before the run, never doubled or out of order;
// - a unit loses nothing and records no data only over its own trouble,
//   its first frame and the last frame period before the stop;
// - a stop records every sample before it that a unit delivered, the
//   others' values there as no data, and nothing after it;
// - once a unit is declared silent or placed anew, the record keeps within
//   a frame period of the clock;
// - the PC got every recorded sample, with the buffer files' values.

#include "RunTimeline.h"
#include "TestShard.h"

#include <QtTest>

#include <cmath>

using namespace timeline;

class TestRunTimeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    void timeline_data();
    void timeline();
};

void TestRunTimeline::timeline_data()
{
    // Only this entry's share of the rows (KORVANTA_SHARD, TestShard.h).
    namespace QTest = testshard::QTestShare;
    QTest::addColumn<Row>("row");
    auto cards = [](double a, double b = 0) {
        return QVector<UnitSpec> { UnitSpec { 1, a, 1 }, UnitSpec { 2, b, 1 } };
    };
    // The second card as its link delivers it.
    auto linked = [](double start, double delay = 0, double spread = 0, double seconds = 0) {
        return QVector<UnitSpec> { UnitSpec { 1, 0, 1 },
            UnitSpec { 2, seconds, 1, start, delay, spread } };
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
    // Its first block is where its lateness is first known: a hang right
    // after it is a hang, not where its count began.
    QTest::addRow("pulse hangs right after its first block, 500ms")
        << Row { 0.5, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1, 0, 0, 1 } },
               { Event { 0, Kind::Hang, 0.7, 1159 } }, 3.5 };
    // 5. Clocks that differ, and a slow card that hangs.
    for (double rate : { 0.995, 1.005, 0.9995, 1.0005 }) {
        QTest::addRow("clock %g, 10ms", rate)
            << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, rate } }, {}, 600, 1 };
    }
    // A slow unit whose clock runs fast: the copies of its last block that
    // stand past the moment its next block was measured go, and each
    // block begins where it was measured.
    QTest::addRow("5s wireless unit, clock 1.002, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 5, 5, 1.002 } }, {}, 19.939, 1 };
    QTest::addRow("1s card hangs 1.2s, 10ms")
        << Row { 0.01, cards(0, 1.0), { Event { 2, Kind::Hang, 5, 1200 } }, 15 };
    // 6. A decimated run with a hang.
    QTest::addRow("30s record, 10s cards, hang 50s")
        << Row { 30, cards(10, 10), { Event { 2, Kind::Hang, 95, 50000 } }, 600 };
    // A series whose only card is gone when its next record is due: that
    // record is refused and the series ends, keeping the record it made
    // and its one set of files.
    QTest::addRow("series' only card gone at a repetition, 100ms")
        << Row { 0.1, { UnitSpec { 1, 0, 1 } }, { Event { 1, Kind::Pull, 1.6 } }, 15.135, 0, 60, true };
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
        // The record's last sample waits for a card whose frames are held
        // back after a lost one: the stop decides them, and the sample they
        // give is taken before the stop drains.
        QTest::addRow("record end met as the stop decides held frames%s",
            repeat ? ", repeating" : "")
            << Row { 1, { UnitSpec { 1, 0, 1 } },
                   { Event { 1, Kind::Lost, 1.95, 0 }, Event { 1, Kind::Short, 2.92, 0 } }, 6.462,
                   0, 3, repeat };
    }
    QTest::addRow("10s card put back, 100ms")
        << Row { 0.1, cards(0, 10), { Event { 2, Kind::Pull, 21, 3000 } }, 60 };
    // A unit's count starts where it started: a first frame that comes
    // late (the card started late, or its start went out after a card that
    // never answered) moves nothing else.
    for (double interval : { 0.01, 0.1 }) {
        for (double start : { 200.0, 500.0, 4000.0, 8000.0 }) {
            QTest::addRow("first frame %gms late, %gs", start, interval)
                << Row { interval, linked(start), {}, 14 };
        }
        QTest::addRow("10s card starting 4s late, %gs", interval)
            << Row { interval, linked(4000, 0, 0, 10), {}, 40 };
    }
    // A frame lost on the way moves its unit's count on by a frame,
    // whatever lost it; a count that stops briefly is a hang, not drift.
    for (double interval : { 0.01, 0.1 }) {
        for (Kind kind : { Kind::Lost, Kind::Torn, Kind::Short, Kind::Crc }) {
            QTest::addRow("%s frame, %gs", kindName(kind), interval)
                << Row { interval, cards(0), { Event { 2, kind, 3.05, 0 } }, 12 };
        }
        for (double ms : { 100.0, 150.0, 200.0 }) {
            QTest::addRow("count stops %gms, %gs", ms, interval)
                << Row { interval, cards(0), { Event { 2, Kind::Hang, 3.05, ms } }, 12 };
        }
    }
    QTest::addRow("pulse block lost, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } },
               { Event { 0, Kind::Lost, 3.05, 0 } }, 12 };
    QTest::addRow("pulse unit's transfer, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } }, {}, 8 };
    // Delays that come and go move nothing.
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("400ms late for 2s, %gs", interval)
            << Row { interval, cards(0), { Event { 2, Kind::Delay, 3, 2000, 400 } }, 14 };
        // A spread of delays leaves each value within a sample.
        const double busy = interval < 0.1 ? 50 : 100;
        QTest::addRow("busy link 0-%gms, %gs", busy, interval)
            << Row { interval, linked(0, 0, busy), {}, 60, 1 };
        QTest::addRow("steady link 40ms and spread, %gs", interval)
            << Row { interval, linked(0, 40, 20), { Event { 2, Kind::Lost, 20, 0 } }, 40, 1 };
    }
    // Drift beside a hang: the hang shifts exactly, the drift goes on.
    QTest::addRow("1s hang, 10ms")
        << Row { 0.01, cards(0), { Event { 2, Kind::Hang, 5, 1000 } }, 15 };
    QTest::addRow("clock 0.995, 100ms")
        << Row { 0.1, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 0.995 } }, {}, 300, 1 };
    QTest::addRow("30s record, 10s cards, hang 25s")
        << Row { 30, cards(10, 10), { Event { 2, Kind::Hang, 95, 25000 } }, 600 };
    // A stop right after a return records nothing before its moment.
    for (double after : { 0.15, 0.25 }) {
        QTest::addRow("stop %gs after a 1s hang, 10ms", after)
            << Row { 0.01, cards(0), { Event { 2, Kind::Hang, 3, 1000 } }, 4.1 + after };
        QTest::addRow("stop %gs after a 2.5s hang, 10ms", after)
            << Row { 0.01, cards(0), { Event { 2, Kind::Hang, 3, 2500 } }, 5.6 + after };
    }
    // Found by random schedules. The pulse unit's first block stands at the
    // sample nearest to where it was measured, 42 ms after the cards' start.
    QTest::addRow("pulse unit's first block, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } }, {}, 6 };
    // A frame lost while a hang's frames are held back is a second break:
    // the frames after it go on by both.
    QTest::addRow("pulse block lost in a hang's decision, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } },
               { Event { 0, Kind::Hang, 1.87, 3313 }, Event { 0, Kind::Lost, 7.6, 0 } }, 9.761 };
    // A hold-back decided while a sample waits for it moves the values the
    // sample would take.
    QTest::addRow("pulse hangs past its held frames, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } },
               { Event { 0, Kind::Lost, 2.71, 0 }, Event { 0, Kind::Hang, 6.67, 2835 } }, 9.743 };
    // The hang's shift goes from where the unit's values were measured, not
    // from the sample its count rounded them to.
    QTest::addRow("pulse hangs 529ms, 100ms")
        << Row { 0.1, { UnitSpec { 1, 0, 1 }, UnitSpec { 0, 0, 1 } },
               { Event { 0, Kind::Hang, 1.02, 529 } }, 12 };
    // A slow card's value stands for the samples up to its next one, each
    // recorded once its moment came: never past a stop.
    QTest::addRow("2s card, stop between its values, 100ms")
        << Row { 0.1, { UnitSpec { 1, 2, 1 } }, {}, 3.146 };
    // After a hang the card's values are measured just past the middle of
    // two samples and stand at the later one, coming up to half a sample
    // before its moment: with no other unit to wait for, that sample is
    // still recorded only once its moment came, never past a stop.
    QTest::addRow("values placed ahead of their moment, stop before it, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1 } }, { Event { 1, Kind::Hang, 6.81, 2912 } }, 21.944 };
    // Lost frames right after the start are told by the first frame's own
    // lateness.
    QTest::addRow("frames lost after the first, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1 } },
               { Event { 1, Kind::Lost, 1.95, 0 }, Event { 1, Kind::Short, 2.92, 0 } }, 6.462 };
    // A frame cut short while a lost frame's jump is held back keeps the
    // count it moved when the jump is decided.
    QTest::addRow("short frame in a lost frame's decision, 0.5s")
        << Row { 0.5, cards(0),
               { Event { 2, Kind::Crc, 1.21, 0 }, Event { 2, Kind::Lost, 1.78, 0 },
                   Event { 2, Kind::Short, 3.67, 0 }, Event { 2, Kind::Lost, 4.32, 0 } },
               8.978 };
    // A link whose delays spread over several samples: the least of them
    // wanders while few frames came, which is no drift.
    QTest::addRow("link spread 0-42ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 3, 0, 1, 0, 0, 42 }, UnitSpec { 0, 0, 1 } },
               {}, 11.206, 1, 0, false, 106 };
    // A slow unit's few frames: the least lateness of each half of the
    // window wanders over the link's spread, which is no drift.
    QTest::addRow("1s card, link spread 0-18ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 4, 1, 1, 0, 0, 18 } }, {}, 15.07, 1, 0,
               false, 185 };
    // A frame late by less than a frame period and lost frames after it:
    // the late frame moves nothing, the lost one moves the rest.
    QTest::addRow("late frame, then a lost one, 0.5s card")
        << Row { 0.05, { UnitSpec { 1, 0.5, 1 } },
               { Event { 1, Kind::Delay, 12.76, 515, 418 }, Event { 1, Kind::Lost, 13.48, 0 } },
               17 };
    // The last frame before the stop comes after it over a slow link: its
    // samples have no data, as a frame still on its way at a stop.
    QTest::addRow("torn frame before the stop, link 26-46ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 3, 0, 1, 0, 26, 20 } },
               { Event { 3, Kind::Torn, 10.4, 0 } }, 10.74, 1, 0, false, 201 };
    // A frame lost right after a unit came back: its first frame stands
    // where it was measured, the frames after the loss a frame on.
    QTest::addRow("frame lost after a return, 10ms")
        << Row { 0.01, cards(0),
               { Event { 2, Kind::Pull, 13, 1710 }, Event { 2, Kind::Lost, 14.84, 0 } }, 18 };
    // A link slow for longer than the run waits: taken for a break while it
    // lasts, its values go back to where they were measured once its
    // frames come less late again.
    QTest::addRow("link 400ms slower for 5s, 10ms")
        << Row { 0.01, cards(0), { Event { 2, Kind::Delay, 3, 5000, 400 } }, 15 };
    // Stopped while a card holds its frames: they come after the stop.
    QTest::addRow("stop inside a 2s hold, 100ms")
        << Row { 0.1, cards(0), { Event { 2, Kind::Hold, 5.82, 2124 } }, 7.71 };
    // A unit that started late and whose values moved back after its first
    // frame: the frame after that one is as late as the first was.
    QTest::addRow("late start, then a slow link for 2.4s, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 2923, 0, 7 } },
               { Event { 2, Kind::Delay, 5.48, 2396, 153 } }, 15.215, 1, 0, false, 376 };
    // Every unit silent together and back together: each is decided on its
    // own frames, none takes another's return for what the reader adds, and
    // the record goes on by the clock meanwhile.
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("every card hangs 5s together, %gs", interval)
            << Row { interval, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1 }, UnitSpec { 3, 0, 1 } },
                   { Event { 1, Kind::Hang, 5, 5000 }, Event { 2, Kind::Hang, 5, 5000 },
                       Event { 3, Kind::Hang, 5, 5000 } },
                   25 };
        QTest::addRow("cards and the pulse unit hang 8s together, %gs", interval)
            << Row { interval, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1 }, UnitSpec { 0, 0, 1 } },
                   { Event { 1, Kind::Hang, 5, 8000 }, Event { 2, Kind::Hang, 5, 8000 },
                       Event { 0, Kind::Hang, 5, 8000 } },
                   25 };
    }
    // A unit that held frames over a stop sends them after the next start,
    // before its own: it cannot have measured more since its start than its
    // pace allows, and what it sent beyond that is from before the start.
    for (double interval : { 0.01, 0.1, 0.5 }) {
        QTest::addRow("2s of frames from before the start sent at 2.5s, %gs", interval)
            << Row { interval, cards(0), { Event { 2, Kind::Stale, 2.5, 2000 } }, 10 };
    }
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("0.3s of frames from before the start sent at 0.3s, %gs", interval)
            << Row { interval, cards(0), { Event { 2, Kind::Stale, 0.3, 300 } }, 6 };
    }
    // Frames held over a record's end come after the next record's start,
    // before the unit's own: a frame that comes before the moment its count
    // gives it was measured before the start, as were values its count
    // would put before the sample its own start went out at.
    QTest::addRow("frames held over a series' stop come before their moment, 500ms")
        << Row { 0.5, { UnitSpec { 1, 0, 1, 0, 0, 0, 165 }, UnitSpec { 3 } },
               { Event { 1, Kind::Kept, 0.28, 197 } }, 15, 0, 17, true };
    QTest::addRow("frames held over a series' stop, started late in the sweep, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1, 0, 0, 0, 182 }, UnitSpec { 2 } },
               { Event { 2, Kind::Kept, 0.7, 427 } }, 14.27, 0, 706, true };
    // A hold inside a delay's episode: the late frames, then silence, are
    // taken for a hang; the frames after the burst come less late again and
    // what it held goes back with them, at its next frame or at the stop.
    QTest::addRow("hold inside a 200ms delay, 10ms")
        << Row { 0.01, cards(0),
               { Event { 2, Kind::Delay, 4.7, 2200, 200 }, Event { 2, Kind::Hold, 6.6, 5200 } },
               12.608 };
    // A frame of its burst that comes within reach of where the card stood
    // before the break ends nothing: the burst goes on coming less late.
    QTest::addRow("hold inside a 200ms delay, burst back within reach, 10ms")
        << Row { 0.01, cards(0),
               { Event { 2, Kind::Delay, 4.7, 2200, 200 }, Event { 2, Kind::Hold, 6.6, 5220 } },
               12.608 };
    QTest::addRow("stop after a hold inside a delay, 0.5s card, 100ms")
        << Row { 0.1, cards(0, 0.5),
               { Event { 2, Kind::Delay, 6.5, 2000, 200 }, Event { 2, Kind::Hold, 8.3, 4600 } },
               13.398 };
    // A unit that started late whose next frame is slowed past its grace:
    // its first frame is the baseline, the slow ones a jump that falls back,
    // no drift.
    QTest::addRow("late start, then 300ms slower, 200ms")
        << Row { 0.2, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 1337 } },
               { Event { 2, Kind::Delay, 1.7, 2300, 300 } }, 6 };
    // A card put back whose first frame's moment lies half way between two
    // samples: it stays at the later one.
    QTest::addRow("card back half a sample off, 10ms")
        << Row { 0.01, cards(0), { Event { 2, Kind::Pull, 16.4, 2875 } }, 24.631 };
    // Stopped while a card sends the burst of what it held: the samples
    // after the record's end were measured but not delivered before the stop.
    QTest::addRow("stop in the burst of a 5.5s hold, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 } }, { Event { 1, Kind::Hold, 4.8, 5500 } }, 10.45 };
    // A hold that begins while another holds the frames keeps them too: a
    // stop in the later one finds them all still held.
    QTest::addRow("stop in a hold begun inside another, 20ms")
        << Row { 0.02, cards(0),
               { Event { 2, Kind::Hold, 16.3, 600 }, Event { 2, Kind::Hold, 16.8, 3800 } },
               18.022 };
    // A frame lost while the link is slow for a while: when the delay falls
    // back (its queued frames come as a backlog), the frames at the unit's
    // pace show which step was the delay; only the lost frame's moves.
    QTest::addRow("frame lost while the link is 148ms slower, 10ms")
        << Row { 0.01, cards(0),
               { Event { 2, Kind::Delay, 3.01, 1956, 148 }, Event { 2, Kind::Lost, 4.06 } }, 10 };
    // A unit that starts late while its link is slow for a while is placed
    // late by the delay; once its frames come quicker its values move back
    // to where they were measured.
    for (double interval : { 0.01, 0.05 }) {
        QTest::addRow("late start on a link 400ms slower for 2s, %gs", interval)
            << Row { interval, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 1000 } },
                   { Event { 2, Kind::Delay, 0.5, 2000, 400 } }, 10 };
    }
    // A busy link: frames late by 0-100 ms at random. The first second's
    // few frames put the link's least delay too high, and the least of
    // each half of the drift window wanders (more so where the frames that
    // came right after slow ones were left out): that is no drift, and no
    // value is dropped.
    QTest::addRow("link spread 0-38ms, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 0, 38 } }, {}, 16.385, 1, 0,
               false, 274 };
    QTest::addRow("busy link 0-100ms for 2 minutes, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 0, 100 } }, {}, 120, 1, 0,
               false, 1 };
    // Two cards silent in whiles that overlap: the run waits the late window
    // for each, and once a card's frames come back its held values, which
    // neither a hang nor a delay can put at the samples the record stands
    // at, do not hold it up again while they tell the two apart.
    QTest::addRow("two cards hang in overlapping whiles, 100ms")
        << Row { 0.1, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1 }, UnitSpec { 3, 0, 1 } },
               { Event { 3, Kind::Hang, 5, 3000 }, Event { 2, Kind::Hang, 6, 4500 } }, 20 };
    // A card whose first frame is lost on a slow link: its next frame, the
    // first that comes, looks like that of a card that started late, and it
    // stands where that frame came, late by its link's delay.
    QTest::addRow("first frame lost on a 60ms link, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 60 } },
               { Event { 2, Kind::Lost, 0.05 } }, 9 };
    // A first frame just past the margin its link has: the card started
    // late, told by the moment its value was measured, not by the sample
    // that moment rounds to (half a sample nearer).
    QTest::addRow("first frame 105ms late, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 105 } }, {}, 5 };
    // A hold that ends after the card's last frame before the stop: what it
    // held comes then, before the stop, and is recorded.
    QTest::addRow("hold ending just before the stop, 20ms")
        << Row { 0.02, cards(0), { Event { 2, Kind::Hold, 10.87, 144 } }, 11.037 };
    // A card whose clock runs fast hangs: its count stood while it hung,
    // and so did its drift; the hang moves its values by the time it stood,
    // not by what the drift would have added meanwhile.
    QTest::addRow("fast card hangs 3.4s, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1.002 } },
               { Event { 2, Kind::Hang, 3.17, 3429 } }, 10.246, 1 };
    // A wireless unit with a slow clock loses a frame, holds its frames for
    // a while and loses another: the frames held at its pace while the two
    // lost frames were told tell its drift too, which is followed on from
    // them, not taken for a fast clock.
    QTest::addRow("slow wireless unit holds frames between two lost ones, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 5, 0, 0.998, 0, 0, 8 } },
               { Event { 5, Kind::Short, 15.38 }, Event { 5, Kind::Hold, 15.51, 1210 },
                   Event { 5, Kind::Short, 17.01 } },
               23.802, 1, 0, false, 810 };
    // Slow cards whose clocks drift, on links with no spread: the drift
    // moves their lateness alike in every frame, which is no spread of the
    // link and hides no drift; it is told from their first frames on (two
    // tell no drift from a spread: from the third), and a frame far from
    // the one before may bring more than a sample of it.
    for (double slow : { 1.0, 2.0 }) {
        for (double rate : { 0.998, 1.002 }) {
            QTest::addRow("%gs card, clock %g, 10ms", slow, rate)
                << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 3, slow, rate } }, {}, 30, 1 };
        }
    }
    // A drift on a link with a spread is told once it goes beyond what the
    // least of the unit's frames wanders.
    QTest::addRow("0.5s card, clock 1.002, spread 17ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0.5, 1.002, 0, 0, 17 } }, {}, 22.107,
               1, 0, false, 1777 };
    // A 2 s unit's held frames come as a burst whose second frame is torn,
    // and its next two frames at its pace fail their CRC: those spoilt
    // frames still come where its count puts them, so what it held was only
    // late and keeps its count, though no whole frame tells so before the
    // run's wait for the burst is over.
    for (int id : { 2, 5 }) {
        QTest::addRow("2s %s's burst and the next two frames spoilt, 10ms",
            id == 5 ? "wireless unit" : "card")
            << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { id, 2, 1 } },
                   { Event { id, Kind::Hold, 2.5, 3600 }, Event { id, Kind::Torn, 5.9 },
                       Event { id, Kind::Crc, 7.9 }, Event { id, Kind::Crc, 9.9 } },
                   14 };
    }
    // A hold over a card's first frame: it comes late with a backlog behind
    // it. Only a frame at the unit's pace after the backlog tells where they
    // were measured (the card may have started with the run or late); a stop
    // before that frame records none of them rather than any at another
    // moment.
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("stop in the burst of a hold over the first frame, %gs", interval)
            << Row { interval, linked(0, 27), { Event { 2, Kind::Hold, 0.05, 1700 } }, 1.83 };
    }
    QTest::addRow("stop after the burst of a hold over the first frame, 10ms")
        << Row { 0.01, linked(0, 27), { Event { 2, Kind::Hold, 0.05, 1700 } }, 1.9 };
    QTest::addRow("late start, its first frames held, stop in their burst, 10ms")
        << Row { 0.01, linked(1000), { Event { 2, Kind::Hold, 0.5, 1700 } }, 2.25 };
    // The same in a later record of a series: the hold began in the record
    // before, and the new record's first frame heads the burst.
    QTest::addRow("series record starting in a hold, stopped in its burst, 10ms")
        << Row { 0.01, linked(0, 27), { Event { 2, Kind::Hold, 3.84, 5427 } }, 9.34, 0, 364, true };
    // A record of a series that starts while a card's link is slow for a
    // while: its first frame looks like a late start, and nothing in the
    // record tells its link's own delay; it stands late by that delay.
    QTest::addRow("series record starting while a 37ms link is 287ms slower, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 3, 0, 1, 0, 37 } },
               { Event { 3, Kind::Delay, 2.05, 902, 287 } }, 4, 0, 100, true };
    QTest::addRow("series record starting while a 39ms link is 347ms slower, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 }, UnitSpec { 3, 0, 1, 0, 39 } },
               { Event { 3, Kind::Delay, 3.81, 431, 347 } }, 6, 0, 75, true };
    // A frame lost on a link with a spread, then the card is pulled: the
    // two frames that kept the jump came late by a frame and some of the
    // link's spread. Lost frames keep its count going: its values go on by
    // the whole frame.
    QTest::addRow("frame lost just before a card is pulled, link spread 0-24ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 0, 24 } },
               { Event { 2, Kind::Lost, 2.61 }, Event { 2, Kind::Pull, 2.92, 0 } }, 12.808, 1, 0,
               false, 1364 };
    // A delay taken for a break as the card falls silent (it holds its
    // frames): the backlog it sends when the hold ends comes less late than
    // before, and none of it stands where the break put it, not even the
    // frames of the backlog that come within the link's spread.
    QTest::addRow("delay then a 4.5s hold, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 } },
               { Event { 1, Kind::Delay, 2.58, 1610, 314 }, Event { 1, Kind::Hold, 3.91, 4466 } },
               12 };
    // A card that hung (its count moved on by the hang, within half a
    // sample) is pulled and put back: it is placed where its frame was
    // measured by its link's delay, not by what moving it on left over.
    QTest::addRow("put back after a 356ms hang, 12ms link, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 12 } },
               { Event { 2, Kind::Hang, 3.26, 356 }, Event { 2, Kind::Pull, 7.22, 4433 } }, 12.109 };
    // A hang that ends a little after whole frames, on a link with a wide
    // spread: the many frames that keep the jump met the link's least, and
    // what they carry beyond whole frames is the hang's, not the spread's.
    QTest::addRow("wireless unit hangs 128ms, spread 46ms, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 5, 0, 1, 0, 0, 46 } },
               { Event { 5, Kind::Hang, 8.15, 128 } }, 12, 0, 0, false, 1787 };
    QTest::addRow("wireless unit hangs 419ms, spread 40ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 5, 0, 1, 0, 0, 40 } },
               { Event { 5, Kind::Hang, 4.91, 419 } }, 9, 0, 0, false, 1349 };
    // A card placed half a sample before its count (it started late) and
    // put back: its new count begins where it came back, and only its link's
    // delay goes, not the phase it had.
    QTest::addRow("1s card started 511ms late, pulled 2s, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 511 } },
               { Event { 2, Kind::Lost, 1.93 }, Event { 2, Kind::Pull, 6.67, 2071 } }, 15.926 };
    QTest::addRow("0.1s card put back after a 1369ms hang, 50ms")
        << Row { 0.05, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0.1, 1 } },
               { Event { 2, Kind::Hang, 3.02, 1369 }, Event { 2, Kind::Pull, 16.82, 1964 } }, 20 };
    // A hang whose first frames come late by a delay, then a backlog cut
    // short by another hang: the frames at the card's pace kept the jump,
    // and what the backlog left of it is a break, whether the silence after
    // it or a stop in that silence decides it; the frames after the second
    // hang go on by both.
    for (const auto &[hangMs, stop] : { std::pair { 1802.0, 12.0 }, std::pair { 5000.0, 6.4 } }) {
        QTest::addRow("hang, a delay, its backlog cut by a %gms hang, stop at %gs, 100ms", hangMs, stop)
            << Row { 0.1, cards(0),
                   { Event { 2, Kind::Hang, 3.58, 1672 }, Event { 2, Kind::Delay, 5.25, 482, 523 },
                       Event { 2, Kind::Hang, 5.93, hangMs } },
                   stop };
    }
    // A frame lost by a card whose frames come as far apart as the late
    // window allows: the frames at its pace that came within the window
    // after the jump decide it, not the next one, due only after it (or a
    // little after it by its link's spread), and the record does not wait
    // for it longer than for a late card.
    QTest::addRow("frame of a 2s card lost, 20ms")
        << Row { 0.02, cards(0, 2), { Event { 2, Kind::Lost, 8.11 } }, 18.194 };
    QTest::addRow("frame lost on a link with a 23ms spread, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 0, 23 } },
               { Event { 2, Kind::Lost, 12.48 } }, 20, 1 };
    // A card sampling every 2.5 record intervals that started late: placed
    // where its first block was measured, its blocks alternate 3 and 2
    // copies from there so that each begins at the sample nearest to its own
    // moment (a block measured 0.61 of a sample past one begins at the next).
    for (double start : { 122.0, 322.0 }) {
        QTest::addRow("0.5s card started %gms late, 200ms", start)
            << Row { 0.2, { UnitSpec { 1, 0, 1 }, UnitSpec { 4, 0.5, 1, start } }, {}, 5 };
    }
    // The alternation is no spread of its link: a hang half a frame past
    // whole frames is a hang, and its blocks of 3 go on from the sample
    // nearest to their moments.
    QTest::addRow("0.5s card hangs 3549ms, 200ms")
        << Row { 0.2, { UnitSpec { 1, 0.5, 1 } }, { Event { 1, Kind::Hang, 4.31, 3549 } }, 12 };
    // The start sweep tells one unit after another, each answering in its
    // own time: every unit counts from where its own start went out.
    for (double interval : { 0.01, 0.1 }) {
        QTest::addRow("four cards answering their starts in 25ms, %gs", interval)
            << Row { interval,
                   { UnitSpec { 1, 0, 1, 0, 0, 0, 25 }, UnitSpec { 2, 0, 1, 0, 0, 0, 25 },
                       UnitSpec { 3, 0, 1, 0, 0, 0, 25 }, UnitSpec { 4, 0, 1, 0, 0, 0, 25 } },
                   {}, 5 };
    }
    QTest::addRow("a card 80ms slow to answer its start, 10ms")
        << Row { 0.01,
               { UnitSpec { 1, 0, 1, 0, 0, 0, 80 }, UnitSpec { 2, 0, 1, 0, 0, 0, 25 },
                   UnitSpec { 5, 0, 1, 0, 0, 0, 25 } },
               {}, 5 };
    // A unit whose start went out within a sample but late in it, on a
    // link with its own delay: its first frame comes within its link's
    // margin of its own start, and it keeps its count.
    QTest::addRow("a card told 76ms into the run, 31ms link, 200ms")
        << Row { 0.2, { UnitSpec { 1, 0, 1, 0, 0, 0, 76 }, UnitSpec { 4, 0, 1, 0, 31, 0, 0 } }, {}, 5 };
    // Its start went out 135 ms into a 1 s sample and its count began 427 ms
    // after that: a late start, placed where its first value was measured,
    // not half a sample of the record taken for its link's margin.
    // Another unit's own link delay is not this unit's: a wireless unit
    // placed by its first frame takes off only what the machine adds to
    // every unit now, and its blocks of 2 and 3 copies fall where measured.
    QTest::addRow("0.5s wireless unit beside a card on a 16ms link, 200ms")
        << Row { 0.2, { UnitSpec { 5, 0.5 }, UnitSpec { 2, 0, 1, 0, 16 } }, {}, 5 };
    QTest::addRow("a card started 427ms late after a 135ms answer, 1s")
        << Row { 1, { UnitSpec { 1, 0, 1, 0, 0, 0, 135 }, UnitSpec { 2, 0, 1, 427 } }, {}, 10 };
    // A delay that lasts a while and falls back is delivery, never a clock
    // that runs fast: nothing of the card is dropped or moved.
    QTest::addRow("frames 30ms late for the first 2.5s, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 5 } },
               { Event { 2, Kind::Delay, 0, 2500, 30 } }, 20 };
    QTest::addRow("frames 50ms late for the first 2s, 20ms")
        << Row { 0.02, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 5 } },
               { Event { 2, Kind::Delay, 0, 2000, 50 } }, 20 };
    QTest::addRow("frames 7ms late for 10s mid-run, jitter 10ms, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 5, 10 } },
               { Event { 2, Kind::Delay, 5, 10000, 7 } }, 25, 1 };
    // A frame the reader read short is told at once: the card's count moves
    // on by it, and nobody waits for it.
    QTest::addRow("a frame read short on a link with a 0-50ms spread, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 2, 0, 1, 0, 0, 50 } },
               { Event { 2, Kind::Short, 4.03 } }, 10, 1 };
    QTest::addRow("a wireless frame cut short, 10ms")
        << Row { 0.01, { UnitSpec { 1, 0, 1 }, UnitSpec { 5, 0, 1, 0, 20, 10 } },
               { Event { 5, Kind::Short, 4.03 } }, 10, 1 };
}

void TestRunTimeline::timeline()
{
    QFETCH(Row, row);
    timeline::Run run;
    const QString broke = run.run(row);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(broke.isEmpty(), qPrintable(broke + QStringLiteral("\n  ") + describe(row)));
}

QTEST_MAIN(TestRunTimeline)
#include "tst_run_timeline.moc"
