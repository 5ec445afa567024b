// The invariants of the run's time axis over random schedules: from a seed,
// 1-4 units (cards, some of them wireless units) and maybe the pulse unit
// at paces from the record interval to 10 s, record intervals from 10 ms
// to 1 s, starts answered one after another in 0-200 ms, links with start
// delays, fixed delays, spreads and drifting clocks, 2-8 events (holds, hangs, pulls and returns of cards, lost, torn,
// short and CRC-failed frames, delays that come and go, frames from before
// the start) and an end at a random moment, often inside or right after an
// event: the stop, the record's length met, a stop trigger, or a
// repetitive series stopped there. Each run goes through the real record
// path on a driven clock and is checked as the timeline table checks its
// rows (see RunTimeline.h), each record of a series on its own.
//
// The seeds 1 to 200 run by default. KORVANTA_PROPERTY_SEEDS runs others:
// a number N runs the seeds 1 to N, a list ("7,19,400") those seeds. A
// failing seed prints its schedule as a row of the timeline table.

#include "RunTimeline.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace timeline;

namespace {

// Every build runs the seeds 1 to this.
constexpr quint32 kDefaultSeeds = 200;

// Seeds whose schedules the record path does not hold yet: each is expected
// to fail, so that one that comes to pass is seen (and leaves this list).
const QVector<quint32> kKnownFaults {};

Row schedule(quint32 seed)
{
    std::mt19937 random(seed);
    auto pick = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto chance = [&](double p) { return pick(0, 1) < p; };
    auto one = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // Rounded to what a person would write, so the printed row replays.
    auto ms = [](double v) { return std::round(v); };

    Row row;
    row.seed = seed;
    const double intervals[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0 };
    row.interval = intervals[one(7)];
    const int cards = 1 + one(4);
    const double paces[] = { 0.1, 0.5, 1, 2, 5, 10 };
    for (int id = 1; id <= cards; ++id) {
        UnitSpec u;
        u.id = id;
        if (chance(0.3)) {
            const double pace = paces[one(6)];
            if (pace > row.interval)
                u.seconds = pace;
        }
        if (id > 1) {
            if (chance(0.3))
                u.startMs = ms(chance(0.5) ? pick(0, 1000) : pick(1000, 6000));
            // A start delay and a link's own delay look alike in its first
            // frame: a late unit's link is quick here.
            if (u.startMs == 0 && chance(0.3))
                u.delayMs = ms(pick(0, 40));
            if (chance(0.3)) {
                u.spreadMs = ms(pick(0, u.startMs == 0 ? 50 : 10));
                row.slack = 1; // each value within a sample of its moment
            }
            if (chance(0.15)) {
                u.rate = chance(0.5) ? 0.998 : 1.002;
                row.slack = 1;
            }
        }
        row.units << u;
    }
    const bool pulse = row.interval <= 1.0 && chance(0.3);
    if (pulse) {
        row.units << UnitSpec { 0, 0, 1, 0, 0, ms(pick(0, 5)) };
        // Placed by its first block, which its link's spread makes late.
        if (row.units.last().spreadMs > 0)
            row.slack = 1;
    }

    const int events = 2 + one(7);
    double latest = 2;
    for (int i = 0; i < events; ++i) {
        Event e;
        // The first card stays a steady reference unless it is alone.
        const int target = cards > 1 ? 2 + one(cards - 1) : 1;
        e.unit = pulse && chance(0.2) ? 0 : target;
        const Kind kinds[] = { Kind::Hold, Kind::Hang, Kind::Pull, Kind::Crc, Kind::Lost,
            Kind::Torn, Kind::Short, Kind::Delay };
        e.kind = e.unit == 0 ? (chance(0.5) ? Kind::Hang : Kind::Lost) : kinds[one(8)];
        e.at = std::round(pick(1, 20) * 100) / 100;
        switch (e.kind) {
        case Kind::Hold:
            e.ms = ms(pick(100, 6000));
            break;
        case Kind::Hang:
            e.ms = ms(pick(100, 5000));
            break;
        case Kind::Pull:
            e.ms = chance(0.3) ? 0 : ms(pick(1000, 5000));
            break;
        case Kind::Delay:
            e.ms = ms(pick(300, 3000));
            e.extra = ms(pick(50, 600));
            break;
        case Kind::Stale:
            e.at = std::round(pick(0.2, 2.5) * 100) / 100;
            e.ms = ms(pick(200, 2000));
            break;
        default:
            break;
        }
        // One pull and one hold of old frames a unit at most: what follows
        // a pull for good is moot. Old frames come from a unit that started
        // with the run (else they would pass for its own).
        bool clash = false;
        // The unit's frame period (s) and when its first frame is measured.
        double frameS = 0.1;
        double firstMs = 0;
        for (const UnitSpec &u : qAsConst(row.units)) {
            if (u.id != e.unit)
                continue;
            if (e.kind == Kind::Stale && u.startMs > 0)
                clash = true;
            frameS = qMax(frameS, u.seconds > 0 ? u.seconds : row.interval);
            firstMs = u.startMs + frameS * 1000;
        }
        // The first frame of a unit slower than the late window, held: no
        // burst comes with it and its next frame only after the run waited
        // for it, so nothing tells a held frame from a late start (nor from
        // a link's delay), and it is placed where it came.
        const bool slow = e.unit != 0 && frameS * 1000 >= kLateWindowMs;
        const auto holdsFirst = [&](const Event &hold, double measuredMs) {
            return slow && hold.at * 1000 <= measuredMs && hold.at * 1000 + hold.ms > measuredMs;
        };
        if (e.kind == Kind::Hold && holdsFirst(e, firstMs))
            clash = true;
        for (const Event &o : qAsConst(row.events)) {
            if (o.unit != e.unit)
                continue;
            // Of this event and `o`, the one of a kind (if one is).
            const auto of = [&](Kind kind) {
                return o.kind == kind ? &o : e.kind == kind ? &e : nullptr;
            };
            // A frame lost while a unit holds its frames leaves no trace of
            // where in the burst it was: no link tells that. The frame lost
            // is the first one measured after it: one frame period before
            // the hold may still be a held frame.
            const Event *hold = of(Kind::Hold);
            const Event *lost = of(Kind::Lost);
            if (hold && lost && hold != lost && lost->at >= hold->at - frameS
                && lost->at * 1000 <= hold->at * 1000 + hold->ms)
                clash = true;
            // Nor of where in the burst a unit stopped counting: a hang that
            // begins while its unit holds its frames sends the same frames
            // at the same moments as one that began earlier in the hold.
            const Event *hang = of(Kind::Hang);
            if (hold && hang && hold != hang && hang->at >= hold->at
                && hang->at * 1000 <= hold->at * 1000 + hold->ms)
                clash = true;
            // A hang before a slow unit's first frame puts that frame later.
            if (hold && hang && hold != hang && hang->at * 1000 <= firstMs
                && holdsFirst(*hold, firstMs + hang->ms))
                clash = true;
            if ((o.kind == Kind::Pull || o.kind == Kind::Stale) && o.kind == e.kind)
                clash = true;
        }
        // A unit placed anew while its link is slow for a while stands where
        // its slow frames came: a delay is not laid over a return (which a
        // hang that outlasts the pull puts at its end).
        QVector<Event> mine { e };
        for (const Event &o : qAsConst(row.events)) {
            if (o.unit == e.unit)
                mine << o;
        }
        for (const Event &pull : qAsConst(mine)) {
            if (pull.kind != Kind::Pull || pull.ms == 0)
                continue;
            double back = pull.at * 1000 + pull.ms;
            for (const Event &hang : qAsConst(mine)) {
                if (hang.kind == Kind::Hang && hang.at * 1000 <= back && hang.at * 1000 + hang.ms > back)
                    back = hang.at * 1000 + hang.ms;
            }
            for (const Event &delay : qAsConst(mine)) {
                if (delay.kind == Kind::Delay && back >= delay.at * 1000 - 1000
                    && back <= delay.at * 1000 + delay.ms + 1000)
                    clash = true;
            }
        }
        if (clash)
            continue;
        row.events << e;
        latest = qMax(latest, e.at + e.ms / 1000);
    }
    // The stop: often inside or right after an event, else anywhere.
    if (!row.events.isEmpty() && chance(0.6)) {
        const Event &e = row.events.at(one(row.events.size()));
        row.stopAt = e.at + (chance(0.5) ? e.ms / 1000 + pick(0, 1) : pick(0, qMax(0.1, e.ms / 1000)));
    } else {
        row.stopAt = pick(4, qMax(6.0, latest + 6));
    }
    row.stopAt = qMax(2.0, std::round(row.stopAt * 1000) / 1000);

    // Some of the cards are wireless units, with ids from 5 on in their
    // order. A wireless unit leaves by its link, not its slot: no pulls.
    int wireless = 0;
    QMap<int, int> ids;
    for (UnitSpec &u : row.units) {
        if (u.id != 0 && chance(0.25)) {
            ids.insert(u.id, 5 + wireless++);
            u.id = ids.value(u.id);
        }
    }
    for (int i = row.events.size() - 1; i >= 0; --i) {
        Event &e = row.events[i];
        if (!ids.contains(e.unit))
            continue;
        e.unit = ids.value(e.unit);
        if (e.kind == Kind::Pull)
            row.events.remove(i);
    }
    // A wireless unit's link drops a frame cut short: a frame lost, which
    // inside a hold leaves no trace of where in the burst it was (as above).
    for (int i = row.events.size() - 1; i >= 0; --i) {
        const Event e = row.events.at(i);
        if (!isWireless(e.unit) || e.kind != Kind::Short)
            continue;
        double frameS = 0.1;
        for (const UnitSpec &u : qAsConst(row.units)) {
            if (u.id == e.unit)
                frameS = qMax(frameS, u.seconds > 0 ? u.seconds : row.interval);
        }
        for (const Event &h : qAsConst(row.events)) {
            if (h.unit == e.unit && h.kind == Kind::Hold && e.at >= h.at - frameS
                && e.at * 1000 <= h.at * 1000 + h.ms) {
                row.events.remove(i);
                break;
            }
        }
    }

    // The start sweep tells one unit after another, and each answers in its
    // own time (drawn apart, so that the rest of a seed's schedule stays).
    std::mt19937 answers(seed ^ 0x5A17u);
    for (UnitSpec &u : row.units) {
        if (std::uniform_real_distribution<double>(0, 1)(answers) < 0.5)
            u.answerMs = std::round(std::uniform_real_distribution<double>(0, 200)(answers));
    }

    // How the run ends, at the moment drawn: the stop; its record length
    // met there (the stop later, if at all); its stop trigger (the first
    // unit's values measured from then on); or records of a set length
    // repeated until the stop.
    double slowest = 0.1;
    for (const UnitSpec &u : qAsConst(row.units))
        slowest = qMax(slowest, u.seconds > 0 ? u.seconds : row.interval);
    // A stop comes once the run had time to end itself, unless it comes
    // right then.
    const auto later = [&](double at) {
        return std::round((at + 3 + slowest + pick(0.5, 3)) * 1000) / 1000;
    };
    const int end = one(20);
    if (end >= 8 && end < 12) {
        row.recordNumber = quint64(qMax<qint64>(1, std::llround(row.stopAt / row.interval)));
        if (chance(0.7))
            row.stopAt = later(row.stopAt);
    } else if (end >= 12 && end < 15) {
        // Its first two samples only start the record and the edge.
        row.trigStopAt = std::round(qMax(row.stopAt, qMax(3.0, 4 * row.interval)) * 100) / 100;
        row.stopAt = later(row.trigStopAt);
    } else if (end >= 15) {
        row.repeat = true;
        const double length = pick(qMax(1.0, row.stopAt / 6), qMax(1.5, row.stopAt / 1.5));
        row.recordNumber = quint64(qMax<qint64>(2, std::llround(length / row.interval)));
    }
    return row;
}

QList<quint32> seeds()
{
    // KORVANTA_PROPERTY_SEEDS: a number N runs the seeds 1 to N; a list
    // ("7,19,400") those seeds; a range "a-b" the seeds a to b, and "a-"
    // those from a to the last of the default ones. A list may hold
    // ranges ("1-5,9,20-"). The suite splits the default seeds among
    // entries that run side by side by ranges.
    const QByteArray env = qgetenv("KORVANTA_PROPERTY_SEEDS").trimmed();
    QList<quint32> out;
    if (env.isEmpty()) {
        for (quint32 seed = 1; seed <= kDefaultSeeds; ++seed)
            out << seed;
        return out;
    }
    if (!env.contains(',') && !env.contains('-')) {
        for (quint32 seed = 1; seed <= env.toUInt(); ++seed)
            out << seed;
        return out;
    }
    for (const QByteArray &item : env.split(',')) {
        const QByteArray s = item.trimmed();
        if (s.isEmpty())
            continue;
        const int dash = s.indexOf('-');
        if (dash < 0) {
            out << s.toUInt();
            continue;
        }
        bool fromOk = false;
        bool toOk = true;
        const quint32 from = s.left(dash).trimmed().toUInt(&fromOk);
        const QByteArray last = s.mid(dash + 1).trimmed();
        const quint32 to = last.isEmpty() ? kDefaultSeeds : last.toUInt(&toOk);
        if (!fromOk || !toOk || from > to)
            qFatal("KORVANTA_PROPERTY_SEEDS: \"%s\" is no range of seeds", s.constData());
        for (quint32 seed = from; seed <= to; ++seed)
            out << seed;
    }
    return out;
}

} // namespace

class TestRunProperty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    void invariants_data()
    {
        QTest::addColumn<Row>("row");
        for (quint32 seed : seeds())
            QTest::addRow("seed %u", seed) << schedule(seed);
    }
    void invariants()
    {
        QFETCH(Row, row);
        timeline::Run run;
        const QString broke = run.run(row);
        if (QTest::currentTestFailed())
            return;
        if (kKnownFaults.contains(row.seed)) {
            if (!broke.isEmpty())
                qInfo("known fault: %s\n  %s", qPrintable(broke), qPrintable(describe(row)));
            QEXPECT_FAIL("", "a schedule the record path does not hold yet", Abort);
        }
        QVERIFY2(broke.isEmpty(),
            qPrintable(QStringLiteral("seed %1: %2\n  %3")
                           .arg(row.seed)
                           .arg(broke)
                           .arg(describe(row))));
    }
};

QTEST_MAIN(TestRunProperty)
#include "tst_run_property.moc"
