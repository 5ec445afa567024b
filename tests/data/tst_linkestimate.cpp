// A unit's link estimate alone: frames of a simulated unit whose clock may
// differ from the run's, on a link with its own delay, a spread and delays
// that rise for a while and fall back. What the estimate takes up must keep
// every frame's values within a sample of where they were measured once its
// drift could be seen, and never move a unit whose clock is exact.

#include "data/LinkEstimate.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

// A while in which the link's frames come `extraMs` later, and up to
// `spreadMs` more.
struct Slow
{
    double fromS;
    double toS;
    double extraMs;
    double spreadMs = 0;
};

struct Case
{
    double intervalMs = 10;
    double frameMs = 100;
    double rate = 1; // how fast the unit's clock runs
    double delayMs = 5;
    double spreadMs = 0;
    QVector<Slow> slow;
    double seconds = 120;
};

struct Outcome
{
    qint64 gaps = 0; // samples taken up for a slow clock
    qint64 drops = 0; // for a fast one
    double worstOffSamples = 0; // after the first while
    double finalOffSamples = 0;
    double leastMs = 0; // the estimate at the end, beyond the link's delay
};

Outcome drive(const Case &c, quint32 seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(0, c.spreadMs);
    const qint64 intervalUs = qint64(std::llround(c.intervalMs * 1000));
    const qint64 frameUs = qint64(std::llround(c.frameMs * 1000));
    LinkEstimate link;
    link.reset(intervalUs, frameUs);
    Outcome out;
    qint64 taken = 0; // samples the count moved by: + later, - earlier
    double lastArrivalMs = -1e9;
    for (qint64 k = 1;; ++k) {
        // The frame's last block, measured on the unit's own clock.
        const double measuredMs = double(k) * c.frameMs / c.rate;
        if (measuredMs > c.seconds * 1000)
            break;
        double arrivalMs = measuredMs + c.delayMs + spread(random);
        for (const Slow &s : c.slow) {
            if (measuredMs >= s.fromS * 1000 && measuredMs < s.toS * 1000)
                arrivalMs += s.extraMs + std::uniform_real_distribution<double>(0, s.spreadMs)(random);
        }
        // A link delivers its frames in order.
        arrivalMs = qMax(arrivalMs, lastArrivalMs + 1);
        lastArrivalMs = arrivalMs;
        // Where its count puts the block, moved by what was taken up.
        const double countedMs = double(k) * c.frameMs + double(taken) * c.intervalMs;
        const qint64 atUs = qint64(std::llround(arrivalMs * 1000));
        const qint64 latenessUs = atUs - qint64(std::llround(countedMs * 1000));
        const qint64 samples = link.frame(atUs, latenessUs);
        taken += samples;
        if (samples > 0)
            out.gaps += samples;
        else
            out.drops -= samples;
        const double off = (double(k) * c.frameMs + double(taken) * c.intervalMs - measuredMs)
            / c.intervalMs;
        out.finalOffSamples = off;
        // Once its drift had time to show: a few seconds, and a slow unit's
        // six frames (the least of one frame tells nothing of its link).
        if (measuredMs > qMax(4000.0, 6 * c.frameMs) + 3 * c.frameMs)
            out.worstOffSamples = qMax(out.worstOffSamples, std::fabs(off));
    }
    out.leastMs = double(link.leastUs(qint64(c.seconds * 1e6))) / 1000 - c.delayMs;
    return out;
}

} // namespace

class TestLinkEstimate : public QObject
{
    Q_OBJECT
private slots:
    void steadyAndDelays_data();
    void steadyAndDelays();
    void drift_data();
    void drift();
    void estimateFollowsTheLeastDelay();
};

Q_DECLARE_METATYPE(Case)

// An exact clock: no delay, step or spread ever moves the unit.
void TestLinkEstimate::steadyAndDelays_data()
{
    QTest::addColumn<Case>("c");
    auto row = [](const char *name, Case c) { QTest::newRow(name) << c; };
    row("quiet link, 10ms", Case {});
    row("spread 50ms, 10ms", Case { 10, 100, 1, 5, 50, {}, 120 });
    row("spread 1.5 frames, 10ms", Case { 10, 100, 1, 5, 150, {}, 120 });
    row("50ms late for the first 3s, 10ms", Case { 10, 100, 1, 5, 2, { { 0, 3, 50 } }, 60 });
    row("30ms late for the first 2.5s, 20ms", Case { 20, 100, 1, 5, 2, { { 0, 2.5, 30 } }, 60 });
    row("50ms late for the first 3s, 100ms", Case { 100, 100, 1, 5, 2, { { 0, 3, 50 } }, 60 });
    row("7ms late for 10s mid-run, jitter 10ms", Case { 10, 100, 1, 5, 10, { { 20, 30, 7 } }, 90 });
    row("7ms late for 10s, twice, 20ms",
        Case { 20, 100, 1, 5, 10, { { 15, 25, 7 }, { 45, 55, 7 } }, 90 });
    row("slow for 4s, 0.4-1.4s late", Case { 100, 100, 1, 5, 5, { { 10, 14, 400, 1000 } }, 60 });
    row("slow for 6s, 0.4-1.4s late, 10ms", Case { 10, 100, 1, 5, 5, { { 10, 16, 400, 1000 } }, 60 });
    row("delay rises 20ms and stays", Case { 10, 100, 1, 5, 5, { { 10, 1e9, 20 } }, 90 });
    row("5s wireless unit, spread 100ms", Case { 100, 5000, 1, 30, 100, {}, 300 });
    row("1s unit with a 2s delay episode", Case { 100, 1000, 1, 5, 20, { { 30, 32, 80 } }, 120 });
}

void TestLinkEstimate::steadyAndDelays()
{
    QFETCH(Case, c);
    for (quint32 seed = 1; seed <= 20; ++seed) {
        const Outcome out = drive(c, seed);
        QVERIFY2(out.gaps == 0 && out.drops == 0,
            qPrintable(QStringLiteral("seed %1: %2 gaps, %3 drops").arg(seed).arg(out.gaps).arg(out.drops)));
    }
}

// A clock that differs: taken up as far as it drifted, on the side it
// drifted only (a slow clock loses no value, a fast one drops only what its
// drift needs, plus one), each value within a sample of its moment once its
// drift showed (half a sample more while it shows).
void TestLinkEstimate::drift_data()
{
    QTest::addColumn<Case>("c");
    auto row = [](const char *name, Case c) { QTest::newRow(name) << c; };
    row("0.5% slow, 100ms", Case { 100, 100, 0.995, 5, 0, {}, 300 });
    row("0.5% slow, 10ms", Case { 10, 100, 0.995, 5, 0, {}, 300 });
    row("0.5% fast, 10ms", Case { 10, 100, 1.005, 5, 0, {}, 300 });
    row("0.1% fast wireless, jitter 10ms, 10ms", Case { 10, 100, 1.001, 20, 10, {}, 120 });
    row("0.1% slow wireless, jitter 10ms, 10ms", Case { 10, 100, 0.999, 20, 10, {}, 120 });
    row("1% fast, 10ms", Case { 10, 100, 1.01, 5, 2, {}, 60 });
    row("1% slow, 20ms", Case { 20, 100, 0.99, 5, 2, {}, 60 });
    row("0.05% slow, 10ms", Case { 10, 100, 0.9995, 5, 1, {}, 300 });
    row("0.2% fast, spread 50ms, 100ms", Case { 100, 100, 1.002, 5, 50, {}, 300 });
    row("0.5% slow with a 3s delay, 10ms", Case { 10, 100, 0.995, 5, 2, { { 20, 23, 50 } }, 120 });
    row("0.2% slow 1s unit, 100ms", Case { 100, 1000, 0.998, 5, 5, {}, 300 });
    row("0.2% slow 1s unit, 10ms", Case { 10, 1000, 0.998, 5, 0, {}, 120 });
    row("0.2% fast 2s unit, 10ms", Case { 10, 2000, 1.002, 5, 0, {}, 120 });
    row("0.2% fast 5s wireless unit, 10ms", Case { 10, 5000, 1.002, 20, 0, {}, 300 });
}

void TestLinkEstimate::drift()
{
    QFETCH(Case, c);
    for (quint32 seed = 1; seed <= 20; ++seed) {
        const Outcome out = drive(c, seed);
        const QString what = QStringLiteral("seed %1: %2 gaps, %3 drops, %4 samples off at worst, %5 at the end")
                                 .arg(seed)
                                 .arg(out.gaps)
                                 .arg(out.drops)
                                 .arg(out.worstOffSamples)
                                 .arg(out.finalOffSamples);
        const double driftSamples = c.seconds * 1000 * std::fabs(1 - 1 / c.rate) / c.intervalMs;
        if (c.rate < 1) {
            QVERIFY2(out.drops == 0, qPrintable(what));
            QVERIFY2(std::fabs(double(out.gaps) - driftSamples) <= 1.5, qPrintable(what));
        } else {
            QVERIFY2(out.gaps == 0, qPrintable(what));
            QVERIFY2(double(out.drops) <= driftSamples + 1.5, qPrintable(what));
        }
        // Within a sample of its moment, and what the least of its frames
        // still wanders by on a link with a spread (half that spread).
        const double bound = 1 + c.spreadMs / 2 / c.intervalMs;
        QVERIFY2(std::fabs(out.finalOffSamples) <= bound, qPrintable(what));
        QVERIFY2(out.worstOffSamples <= bound + 0.5, qPrintable(what));
    }
}

// The least delay of a while is the estimate: a delay that fell back brings
// it down, one that rose leaves it where the link is quickest.
void TestLinkEstimate::estimateFollowsTheLeastDelay()
{
    const Outcome fell = drive(Case { 10, 100, 1, 5, 0, { { 0, 3, 50 } }, 8 }, 1);
    QCOMPARE(qRound(fell.leastMs), 0);
    const Outcome rose = drive(Case { 10, 100, 1, 5, 0, { { 5, 1e9, 20 } }, 8 }, 1);
    QCOMPARE(qRound(rose.leastMs), 0);
    LinkEstimate link;
    link.reset(10000, 100000);
    QVERIFY(!link.known());
    QCOMPARE(link.leastUs(0), LinkEstimate::kNone);
    link.frame(100000, 7000);
    link.frame(200000, 4000);
    link.frame(300000, 9000);
    QCOMPARE(link.leastUs(300000), qint64(4000));
    QCOMPARE(link.mostUs(300000), qint64(9000));
    link.shift(-1000);
    QCOMPARE(link.leastUs(300000), qint64(3000));
    link.forget();
    QVERIFY(!link.known());
}

QTEST_GUILESS_MAIN(TestLinkEstimate)
#include "tst_linkestimate.moc"
