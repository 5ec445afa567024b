// Start and stop trigger evaluation: the decisions as tables, then whole
// sample sequences through real unit objects.
#include "model/TriggerModel.h"

#include "../alarm/TestUnits.h"
#include "HubFixture.h"
#include "protocol/ControlProtocol.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

// Test columns store their values as Qt metatypes, so the list type has to be declared before
// addColumn and QFETCH can use it for sample rows.
Q_DECLARE_METATYPE(QList<double>)

namespace {
using Samples = QList<QVariantList>;
} // namespace

// Checks the trigger evaluation from the inside out. The static decision functions are run as
// tables first; then whole runs go through a TriggerModel fed by TestUnits channel records.
// Channel and logic results share one code: 0 is met, 1 is not met, 2 is not in use. The run-level
// answers turn this round, with 1 for "fires" or "stops" and 0 for "go on", so the two kinds of
// number must not be mixed when a row is added.
class TestTriggerModel : public QObject
{
    Q_OBJECT

    // The evaluation starts the external trigger reader on the hub.
    std::unique_ptr<HubFixture> f;

    // Settings of one sequence row.
    static void configure(const QString &setup, TestUnits &u, TriggerModel &m)
    {
        // The records are edited in place through plain pointers. p1 is fetched before makeLogic
        // runs and written afterwards, so makeLogic has to leave the channel's trigger record
        // where it is.
        TriggerArg *t1 = u.ch("U1-1")->trigger.get();
        TriggerArg *t2 = u.ch("U1-2")->trigger.get();
        TriggerArg *p1 = u.ch("P1")->trigger.get();
        // Type 0 is the level condition and slope 0 its rising direction. The falling setup reuses
        // this and then changes only the slope.
        auto rising = [](TriggerArg *t, double level) {
            t->startSwitch = true;
            t->startType = 0;
            t->startSlop = 0;
            t->startLevel = level;
        };
        // Timing 0 uses the start conditions only, 1 the stop conditions only, 2 both. Branches
        // that test a stop condition override this default.
        m.setTrigTiming(0);
        if (setup == "stop only") {
            rising(t1, 5);
            // The level on U1-1 stays configured on purpose: with timing 1 it must be ignored, so
            // the sample 0 already fires although it never crosses 5.
            m.setTrigTiming(1);
        } else if (setup == "rising 5" || setup == "unknown unit skipped") {
            rising(t1, 5);
        } else if (setup == "falling 5") {
            rising(t1, 5);
            t1->startSlop = 1;
        } else if (setup == "OR of two levels" || setup == "AND of two levels") {
            rising(t1, 5);
            rising(t2, 5);
            // 0 combines the channels with OR, 1 with AND. Both setups share the same two levels,
            // so the combination is the only difference between them.
            m.setStartConditon(setup.startsWith("AND") ? 1 : 0);
        } else if (setup == "window inside 3..3") {
            t1->startSwitch = true;
            t1->startType = 1;
            t1->startState = 0;
            // Equal bounds shrink the window to the single value 3, which shows whether the bounds
            // themselves count as inside.
            t1->startUpper = t1->startLower = 3;
        } else if (setup == "window outside 3..3") {
            t1->startSwitch = true;
            t1->startType = 1;
            t1->startState = 1;
            t1->startUpper = t1->startLower = 3;
        } else if (setup == "logic P1 high, OR") {
            u.makeLogic("P1");
            p1->logicStart = 2;
            // Two settings work together here: the channel's byte 2 asks for a high input, and the
            // unit's condition 1 joins its logic channels with OR.
            u.pulse->mLogicStartCond = 1;
        } else if (setup == "logic pattern, unit condition off") {
            u.makeLogic("P1");
            p1->logicStart = 2;
            // Unit condition 0 takes the whole logic pattern out of use. P1 reads 0 where the byte
            // asks for high, yet the start fires at once because nothing is left to wait for.
            u.pulse->mLogicStartCond = 0;
        } else if (setup == "logic AND level") {
            u.makeLogic("P1");
            p1->logicStart = 1;
            // The unit's own AND (2) joins logic channels with each other; setStartConditon(1)
            // below joins the logic result with the level on U1-1. The two use different numbers
            // for AND.
            u.pulse->mLogicStartCond = 2;
            rising(t1, 5);
            m.setStartConditon(1);
        } else if (setup == "stop: nothing in use") {
            // Timing 2 makes the stop side count, so the row proves that an empty set of stop
            // conditions never stops a run, rather than that the timing turned it off.
            m.setTrigTiming(2);
        } else if (setup == "stop: AND of window and level") {
            m.setTrigTiming(2);
            m.setStopConditon(1);
            t1->stopSwitch = true;
            t1->stopType = 1;
            // State 1 is met outside 0..10, so U1-1 needs a value such as 11, while U1-2 has to
            // fall through 5.
            t1->stopState = 1;
            t1->stopUpper = 10;
            t1->stopLower = 0;
            t2->stopSwitch = true;
            t2->stopType = 0;
            t2->stopSlop = 1;
            t2->stopLevel = 5;
        } else if (setup == "stop: conditions with start timing") {
            // The window 0..10 would be met by the row's sample 5. Timing stays 0, so the answer
            // must still be 0.
            t1->stopSwitch = true;
            t1->stopType = 1;
            t1->stopState = 0;
            t1->stopUpper = 10;
            t1->stopLower = 0;
        } else if (setup == "stop: logic low, AND") {
            u.makeLogic("P1");
            p1->logicStop = 1;
            u.pulse->mLogicStopCond = 1;
            m.setTrigTiming(1);
            m.setStopConditon(1);
        } else {
            // QFAIL leaves the enclosing function with a plain return, which is why this helper
            // has to return void. It catches a row whose setup text matches no branch.
            QFAIL(qPrintable("unknown setup " + setup));
        }
    }

private slots:
    void initTestCase()
    {
        // The hub has to exist before the first testStart, because the run start launches the
        // reader that works on it.
        f.reset(new HubFixture);
        QVERIFY(f->hub());
    }
    // The hub goes only after the external trigger reader has returned
    // from it: its model is gone (reader told to stop), the hub's reads are
    // woken, the pool runs dry.
    void cleanupTestCase()
    {
        f->hub()->stopSpiReads();
        // This waits without a time limit, so a reader still blocked in a hub read would hang the
        // test here. The reads must be woken first.
        QThreadPool::globalInstance()->waitForDone();
        f.reset();
    }

    // Direction 0 is rising. Each row gives one expected code per sample, 0 where the edge
    // condition is met.
    void levelEdge_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("level");
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<QList<int>>("results");
        // The first sample only initialises; a value on the level keeps the
        // reference, so 4, 5, 6 crosses on the 6.
        QTest::newRow("rising 4 5 6")
            << 0 << 5.0 << QList<double> { 4, 5, 6 } << QList<int> { 1, 1, 0 };
        // Being above the level is not enough: no sample lies below 5, so there is no crossing and
        // 7 is still not met.
        QTest::newRow("rising, starts above")
            << 0 << 5.0 << QList<double> { 6, 7 } << QList<int> { 1, 1 };
        // 6 crosses and 7 stays met. 5 drops the result but keeps the reference above the level,
        // so the next 6 is no crossing. Only 4 puts the reference below again, and the last 6
        // crosses.
        QTest::newRow("rising, stays met above, touching resets")
            << 0 << 5.0 << QList<double> { 4, 6, 7, 5, 6, 4, 6 }
            << QList<int> { 1, 0, 0, 1, 1, 1, 0 };
        QTest::newRow("rising, touching run")
            << 0 << 5.0 << QList<double> { 4, 5, 5, 6 } << QList<int> { 1, 1, 1, 0 };
        QTest::newRow("falling 6 5 4")
            << 1 << 5.0 << QList<double> { 6, 5, 4 } << QList<int> { 1, 1, 0 };
        QTest::newRow("falling, starts below")
            << 1 << 5.0 << QList<double> { 4, 3 } << QList<int> { 1, 1 };
        // Direction 7 must act as falling, just as 1 does. 4 crosses and 3 stays met, 6 resets the
        // condition, and the second 4 crosses again.
        QTest::newRow("falling twice")
            << 7 << 5.0 << QList<double> { 6, 4, 3, 6, 4 } << QList<int> { 1, 0, 0, 1, 0 };
    }
    void levelEdge()
    {
        QFETCH(int, direction);
        QFETCH(double, level);
        QFETCH(QList<double>, samples);
        QFETCH(QList<int>, results);
        // One state is carried through all samples of a row, since each result depends on the
        // values before it. A new row starts with a fresh state.
        TriggerModel::EdgeState state;
        QList<int> got;
        for (double x : samples)
            got << TriggerModel::levelEdge(state, x, level, direction);
        QCOMPARE(got, results);
    }

    // State 0 is met inside the window with both bounds included, state 1 strictly outside it.
    // Another state, such as 2, is not met even for a value in the middle.
    void window_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("lower");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("result");
        QTest::newRow("inside 3..3, 3") << 3.0 << 3.0 << 3.0 << 0 << 0;
        QTest::newRow("inside 3..3, 3.0001") << 3.0001 << 3.0 << 3.0 << 0 << 1;
        QTest::newRow("inside 3..3, 2.9999") << 2.9999 << 3.0 << 3.0 << 0 << 1;
        QTest::newRow("outside 3..3, 3.0001") << 3.0001 << 3.0 << 3.0 << 1 << 0;
        QTest::newRow("outside 3..3, 2.9999") << 2.9999 << 3.0 << 3.0 << 1 << 0;
        QTest::newRow("outside 3..3, 3") << 3.0 << 3.0 << 3.0 << 1 << 1;
        QTest::newRow("inside bounds count") << 10.0 << 10.0 << 0.0 << 0 << 0;
        QTest::newRow("state 2 never") << 5.0 << 10.0 << 0.0 << 2 << 1;
    }
    void window()
    {
        QFETCH(double, x);
        QFETCH(double, upper);
        QFETCH(double, lower);
        QFETCH(int, state);
        QFETCH(int, result);
        QCOMPARE(TriggerModel::windowCondition(x, upper, lower, state), result);
    }

    // Byte 1 asks for a low input and byte 2 for a high one. Byte 3 names no level and gives 1,
    // "not met", rather than 2, "not in use".
    void logic_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("result");
        QTest::newRow("on low, reads 0") << 0.0 << 1 << 0;
        QTest::newRow("on low, reads 1") << 1.0 << 1 << 1;
        QTest::newRow("on high, reads 1") << 1.0 << 2 << 0;
        QTest::newRow("on high, reads 0") << 0.0 << 2 << 1;
        QTest::newRow("byte 3 never") << 1.0 << 3 << 1;
    }
    void logic()
    {
        QFETCH(double, x);
        QFETCH(int, byte);
        QFETCH(int, result);
        QCOMPARE(TriggerModel::logicCondition(x, byte), result);
    }

    // Unused entries (2) drop out before the rest are joined. OR over 1, 0, 2 gives 0 because one
    // is met; AND over 0, 1, 2 gives 1 because one is not. If nothing remains, the result is 2 in
    // both modes, which the callers treat differently from "not met".
    void combine_data()
    {
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<bool>("andMode");
        QTest::addColumn<int>("combined");
        QTest::newRow("OR, none") << QList<int> {} << false << 2;
        QTest::newRow("OR, one met") << QList<int> { 1, 0, 2 } << false << 0;
        QTest::newRow("OR, all unused") << QList<int> { 2, 2 } << false << 2;
        QTest::newRow("OR, not met") << QList<int> { 1, 2 } << false << 1;
        QTest::newRow("AND, none") << QList<int> {} << true << 2;
        QTest::newRow("AND, one not met") << QList<int> { 0, 1, 2 } << true << 1;
        QTest::newRow("AND, met and unused") << QList<int> { 0, 2 } << true << 0;
        QTest::newRow("AND, all unused") << QList<int> { 2 } << true << 2;
    }
    void combine()
    {
        QFETCH(QList<int>, results);
        QFETCH(bool, andMode);
        QFETCH(int, combined);
        QCOMPARE(TriggerModel::combine(results, andMode), combined);
        // The pulse unit's condition: 1 OR, 2 AND, anything else unused.
        QCOMPARE(TriggerModel::combineLogic(results, andMode ? 2 : 1), combined);
        // Condition 0 gives 2 whatever the channels report, even for a row that contains a met
        // channel.
        QCOMPARE(TriggerModel::combineLogic(results, 0), 2);
    }

    // Here r is the channel result and m the logic result. A 2 in both means that nothing is in
    // use, which lets the start fire unless the external switch is on and its input has not come
    // yet.
    void startDecision_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("extSwitch");
        QTest::addColumn<bool>("extFlag");
        QTest::addColumn<bool>("fires");
        // OR: a met channel fires whatever the external input does.
        QTest::newRow("OR r met, ext waiting") << 0 << 2 << 0 << true << false << true;
        QTest::newRow("OR m met") << 1 << 0 << 0 << false << false << true;
        // Nothing in use: fires, or waits for the external input.
        QTest::newRow("OR none in use") << 2 << 2 << 0 << false << false << true;
        // With the external switch on, having nothing else in use no longer fires by itself: the
        // input becomes the only condition.
        QTest::newRow("OR none in use, ext waiting") << 2 << 2 << 0 << true << false << false;
        QTest::newRow("OR none in use, ext fired") << 2 << 2 << 0 << true << true << true;
        // Not met: the external input is one more alternative.
        QTest::newRow("OR not met") << 1 << 2 << 0 << false << false << false;
        // Both results are 1, so the input alone carries the start.
        QTest::newRow("OR not met, ext fired") << 1 << 1 << 0 << true << true << true;
        // AND: the external input is one more requirement.
        QTest::newRow("AND met") << 0 << 2 << 1 << false << false << true;
        QTest::newRow("AND met, ext waiting") << 0 << 0 << 1 << true << false << false;
        QTest::newRow("AND met, ext fired") << 0 << 2 << 1 << true << true << true;
        // Condition 7 stands for a value other than 0 or 1 and is joined as AND.
        QTest::newRow("AND none in use") << 2 << 2 << 7 << false << false << true;
        // Under AND an input that has come cannot replace a channel condition that is not met.
        QTest::newRow("AND r not met") << 1 << 0 << 1 << true << true << false;
        QTest::newRow("AND m not met") << 0 << 1 << 1 << false << false << false;
    }
    void startDecision()
    {
        QFETCH(int, r);
        QFETCH(int, m);
        QFETCH(int, condition);
        QFETCH(bool, extSwitch);
        QFETCH(bool, extFlag);
        QFETCH(bool, fires);
        QCOMPARE(TriggerModel::startDecision(r, m, condition, extSwitch, extFlag), fires);
    }

    // This differs from the start in one important way: with nothing in use the start fires, but
    // the stop must not, in OR as well as in AND. Otherwise a run without stop conditions would
    // end on its first sample.
    void stopDecision_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("stops");
        QTest::newRow("OR nothing in use") << 2 << 2 << 0 << false;
        QTest::newRow("OR r met") << 0 << 1 << 0 << true;
        QTest::newRow("OR m met") << 1 << 0 << 0 << true;
        QTest::newRow("OR not met") << 1 << 2 << 0 << false;
        QTest::newRow("AND r met, no logic") << 0 << 2 << 1 << true;
        QTest::newRow("AND r met, logic met") << 0 << 0 << 1 << true;
        QTest::newRow("AND r met, logic not") << 0 << 1 << 1 << false;
        // An unused channel side does not block AND, so a met logic pattern can stop the run
        // alone.
        QTest::newRow("AND only logic met") << 2 << 0 << 1 << true;
        QTest::newRow("AND nothing in use") << 2 << 2 << 1 << false;
        QTest::newRow("AND r not met") << 1 << 0 << 1 << false;
    }
    void stopDecision()
    {
        QFETCH(int, r);
        QFETCH(int, m);
        QFETCH(int, condition);
        QFETCH(bool, stops);
        QCOMPARE(TriggerModel::stopDecision(r, m, condition), stops);
    }

    // The time is days, hours, minutes, seconds, and each row equals 100000 record intervals. At
    // 0.01 s that is 1000 s, or 16 min 40 s; at 1 s it is 100000 s, or 1 day 3 h 46 min 40 s.
    void preTrigMaxTime_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QList<int>>("time");
        QTest::newRow("10ms") << 0.01 << QList<int> { 0, 0, 16, 40 };
        QTest::newRow("100ms") << 0.1 << QList<int> { 0, 2, 46, 40 };
        QTest::newRow("1s") << 1.0 << QList<int> { 1, 3, 46, 40 };
        QTest::newRow("1hour") << 3600.0 << QList<int> { 4166, 16, 0, 0 };
    }
    void preTrigMaxTime()
    {
        QFETCH(double, interval);
        QFETCH(QList<int>, time);
        TriggerModel model;
        // The spy has to be connected before the interval is set, because the maximum goes out
        // during that call.
        QSignalSpy spy(&model, &TriggerModel::sigPreTrigMaxTime);
        model.setRecordInterval(interval);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<QList<int>>(), time);
    }

    // Whole runs: settings on real channel records, samples through the
    // model as the record task hands them over, one answer per sample.
    void sequences_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<Samples>("samples");
        // These are run answers, not condition codes: 1 means the run starts, or stops in the rows
        // with stop set.
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("stop timing: first sample fires")
            << "stop only" << false << Samples { { "U1-1", 0 }, { "U1-1", 9 } }
            << QList<int> { 1, 1 };
        QTest::newRow("rising 5: 4 5 6")
            << "rising 5" << false << Samples { { "U1-1", 4 }, { "U1-1", 5 }, { "U1-1", 6 } }
            << QList<int> { 0, 0, 1 };
        QTest::newRow("rising 5: 6 7 from the start")
            << "rising 5" << false << Samples { { "U1-1", 6 }, { "U1-1", 7 } }
            << QList<int> { 0, 0 };
        QTest::newRow("falling 5")
            << "falling 5" << false << Samples { { "U1-1", 6 }, { "U1-1", 4 } }
            << QList<int> { 0, 1 };
        QTest::newRow("OR: one crossing fires")
            << "OR of two levels" << false
            << Samples { { "U1-1", 4, "U1-2", 4 }, { "U1-1", 6, "U1-2", 4 } }
            << QList<int> { 0, 1 };
        // The first channel stays met above its level until the second crosses.
        QTest::newRow("AND: second crossing while first above")
            << "AND of two levels" << false
            << Samples { { "U1-1", 4, "U1-2", 4 }, { "U1-1", 6, "U1-2", 4 },
                   { "U1-1", 7, "U1-2", 4 }, { "U1-1", 7, "U1-2", 6 } }
            << QList<int> { 0, 0, 0, 1 };
        // Samples are handed over as float. Near 3 a float resolves steps far smaller than 0.0001,
        // so 3.0001 and 2.9999 stay distinct from the bound.
        QTest::newRow("window inside 3..3")
            << "window inside 3..3" << false << Samples { { "U1-1", 3.0001 }, { "U1-1", 3 } }
            << QList<int> { 0, 1 };
        QTest::newRow("window outside 3..3")
            << "window outside 3..3" << false << Samples { { "U1-1", 3 }, { "U1-1", 2.9999 } }
            << QList<int> { 0, 1 };
        QTest::newRow("logic P1 high, OR")
            << "logic P1 high, OR" << false
            << Samples { { "P1", 0, "U1-1", 0 }, { "P1", 1, "U1-1", 0 } } << QList<int> { 0, 1 };
        QTest::newRow("logic pattern without the unit's condition")
            << "logic pattern, unit condition off" << false << Samples { { "P1", 0, "U1-1", 0 } }
            << QList<int> { 1 };
        // At first neither part is met. In the second sample the level has crossed but P1 is still
        // high. In the third P1 reads low, and the level counts as still met at 7, so both hold.
        QTest::newRow("logic AND level")
            << "logic AND level" << false
            << Samples { { "P1", 1, "U1-1", 4 }, { "P1", 1, "U1-1", 6 }, { "P1", 0, "U1-1", 7 } }
            << QList<int> { 0, 0, 1 };
        // A channel whose unit is gone plays no part, not even with the met
        // result the run start gave it.
        QTest::newRow("unknown unit skipped")
            << "unknown unit skipped" << false
            << Samples { { "U1-1", 4, "U3-1", 9 }, { "U1-1", 6, "U3-1", 9 } }
            << QList<int> { 0, 1 };
        QTest::newRow("stop OR, nothing in use: never")
            << "stop: nothing in use" << true << Samples { { "U1-1", 1 }, { "U1-1", 100 } }
            << QList<int> { 0, 0 };
        // 5 lies inside the window and 6 only initialises the level. 11 then meets the window
        // alone, and the run stops once U1-2 has fallen to 4 as well.
        QTest::newRow("stop AND of window and level")
            << "stop: AND of window and level" << true
            << Samples { { "U1-1", 5, "U1-2", 6 }, { "U1-1", 11, "U1-2", 6 },
                   { "U1-1", 11, "U1-2", 4 } }
            << QList<int> { 0, 0, 1 };
        QTest::newRow("stop conditions unused with start timing")
            << "stop: conditions with start timing" << true << Samples { { "U1-1", 5 } }
            << QList<int> { 0 };
        QTest::newRow("stop on logic low alone")
            << "stop: logic low, AND" << true << Samples { { "P1", 1 }, { "P1", 0 } }
            << QList<int> { 0, 1 };
    }
    void sequences()
    {
        QFETCH(QString, setup);
        QFETCH(bool, stop);
        QFETCH(Samples, samples);
        QFETCH(QList<int>, answers);
        TestUnits units;
        TriggerModel model;
        model.setUnitLookup(units.lookup());
        configure(setup, units, model);
        // The open channels are set before the run starts and come from the first sample alone, so
        // the samples of a row should all name the same channels.
        TestUnits::setOpen(sampleOf(samples.first()).keys());
        model.testStart();
        QList<int> got;
        for (const QVariantList &pairs : samples) {
            const QMap<QString, float> sample = sampleOf(pairs);
            // The stop answer is cast to int so that both kinds of row can be compared with the
            // same list type.
            got << (stop ? int(model.stopTrigCondition(sample)) : model.startTrigCondition(sample));
        }
        // The run is ended before the comparison, since a failing QCOMPARE returns at once and
        // would skip it.
        model.testStop();
        QCOMPARE(got, answers);
    }

    // The start and stop level conditions share one edge state: the stop
    // continues from what the start left behind.
    void stopContinuesStartEdge()
    {
        TestUnits units;
        TriggerModel model;
        model.setUnitLookup(units.lookup());
        // Timing 2 is needed so that the start and stop conditions both count in one run.
        model.setTrigTiming(2);
        TriggerArg *t = units.ch("U1-1")->trigger.get();
        t->startSwitch = t->stopSwitch = true;
        t->startLevel = t->stopLevel = 5;
        t->startSlop = 0;
        t->stopSlop = 0;
        TestUnits::setOpen({ "U1-1" });
        model.testStart();
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 4 })), 0);
        // The crossing from 4 to 6 leaves the shared state on "met above 5". With a state of its
        // own, the stop would take the following 7 as its first sample and answer "not met".
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 6 })), 1);
        // Still above the level the start crossed: met at once, no new
        // first-sample initialisation.
        QVERIFY(model.stopTrigCondition(sampleOf({ "U1-1", 7 })));
        model.testStop();
    }

    // With AND and the external switch on the start waits for the input,
    // and the flag stays for the rest of the run; a new run clears it.
    void externalInputGatesStart()
    {
        TestUnits units;
        TriggerModel model;
        model.setUnitLookup(units.lookup());
        // AND makes the input an extra requirement. Under OR the met window alone would fire on
        // the first sample, and the gate would not show.
        model.setStartConditon(1);
        model.setExtTrigSwitch(true);
        TriggerArg *t = units.ch("U1-1")->trigger.get();
        t->startSwitch = true;
        t->startType = 1;
        t->startUpper = 10;
        t->startLower = 0;
        TestUnits::setOpen({ "U1-1" });
        model.testStart();
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 5 })), 0);
        model.setExtTrig();
        // The input has come, but 20 lies outside 0..10, so the start still waits. The next call
        // with 5 fires without a second input, which shows that the flag was kept.
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 20 })), 0);
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 5 })), 1);
        model.testStop();
        // The window is met again at 5 in this second run, so the answer 0 below can only come
        // from the cleared flag.
        model.testStart();
        QVERIFY(!model.extTrigFlag());
        QCOMPARE(model.startTrigCondition(sampleOf({ "U1-1", 5 })), 0);
        model.testStop();
        // With the switch off an input changes nothing.
        model.setExtTrigSwitch(false);
        model.setExtTrig();
        QVERIFY(!model.extTrigFlag());
    }

    void timeToSecond()
    {
        // The arguments run from days to seconds: 86400 + 3600 + 5 * 60 + 0 = 90300.
        QCOMPARE(TriggerModel::timeToSecond(1, 1, 5, 0), 90300);
        QCOMPARE(TriggerModel::timeToSecond(0, 0, 0, 59), 59);
    }
};

// The test class is declared in a .cpp file, so the moc file for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(TestTriggerModel)
#include "tst_triggermodel.moc"
