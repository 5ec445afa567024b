// Wave math: four arithmetic, the accumulations with their resets, the
// moving average, the legal-sample test, and the time rounding helpers the
// resets rely on.
#include "CalcRig.h"
#include "GlobalConst.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Values = QMap<QString, float>;

// A braced list cannot be an operand of <<, so the data rows pass theirs through this function,
// whose parameter turns it into a QVariantList.
QVariantList tokens(const QVariantList &list)
{
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and its namesake then runs once per row, fetching the columns by name with QFETCH. Tests that
// need a configured model build their own CalcRig, so sums and averages do not carry over from one
// test or row to the next.
class TestWaveMath : public QObject
{
    Q_OBJECT
private slots:
    void fourArithmetic_data()
    {
        QTest::addColumn<QVariantList>("formula");
        QTest::addColumn<double>("ch1");
        QTest::addColumn<double>("ch2");
        QTest::addColumn<double>("expected");
        QTest::newRow("defaults: no ch1") << WaveClacArgs::freshFourOperList() << 2.0 << 3.0 << 0.0;
        // A full list has 13 tokens: four groups of factor, name and operator, then k5. An empty
        // name contributes 0, so this row is 1*2 * 1*3 + 0 + 0 + 0 = 6.
        QTest::newRow("product")
            << tokens({ 1, "U1-1", "*", 1, "U1-2", "+", 1, "", "+", 1, "", "+", 0 }) << 2.0 << 3.0
            << 6.0;
        // 1*4 + 2*1.5 + 0 + 0 + 1 = 8. The next two rows change only the last operator and k5,
        // giving 7 * 1 and 7 * 2. Without the grouping, k5 would multiply just the empty fourth
        // term and both would stay at 7.
        QTest::newRow("weighted sum plus k5")
            << tokens({ 1, "U1-1", "+", 2, "U1-2", "+", 1, "", "+", 1, "", "+", 1 }) << 4.0 << 1.5
            << 8.0;
        QTest::newRow("op4 * k5 1")
            << tokens({ 1, "U1-1", "+", 2, "U1-2", "+", 1, "", "+", 1, "", "*", 1 }) << 4.0 << 1.5
            << 7.0;
        // The terms are taken together, as the editor writes them: [..] * 2.
        QTest::newRow("op4 * k5 2")
            << tokens({ 1, "U1-1", "+", 2, "U1-2", "+", 1, "", "+", 1, "", "*", 2 }) << 4.0 << 1.5
            << 14.0;
        // Multiplication binds tighter than the signs around it: 4 - (2*1.5) * (3*4) + 0 - 0.5 =
        // -32.5. Here k5 is a string, so numeric text has to be accepted as well as numbers.
        QTest::newRow("precedence inside the terms")
            << tokens({ 1, "U1-1", "-", 2, "U1-2", "*", 3, "U1-1", "+", 1, "", "-", "0.5" })
            << 4.0 << 1.5 << (4.0 - 3.0 * 12.0 - 0.5);
        // An absent channel reads 0 and does not void the formula: 4 + 5*0 = 4. The next row does
        // the same with the first channel, leaving 1.5.
        QTest::newRow("a name not in the sample")
            << tokens({ 1, "U1-1", "+", 5, "U1-9", "+", 1, "", "+", 1, "", "+", 0 }) << 4.0 << 1.5
            << 4.0;
        QTest::newRow("ch1 not in the sample")
            << tokens({ 1, "U1-9", "+", 1, "U1-2", "+", 1, "", "+", 1, "", "+", 0 }) << 4.0 << 1.5
            << 1.5;
        // Division by zero is not caught: 4 / 0 must come out as infinity, and the zero terms
        // added afterwards leave it so.
        QTest::newRow("divided by 0")
            << tokens({ 1, "U1-1", "/", 1, "U1-2", "+", 1, "", "+", 1, "", "+", 0 }) << 4.0 << 0.0
            << std::numeric_limits<double>::infinity();
        // Five tokens are too few for a formula, so the result is 0 and not the 5.5 that the two
        // terms would add up to.
        QTest::newRow("short list") << tokens({ 1, "U1-1", "+", 1, "U1-2" }) << 4.0 << 1.5 << 0.0;
    }
    void fourArithmetic()
    {
        QFETCH(QVariantList, formula);
        QFETCH(double, ch1);
        QFETCH(double, ch2);
        QFETCH(double, expected);
        CalcRig rig;
        rig.setWave("W1", [&](WaveClacArgs &a) {
            a.formulaType = 0;
            a.fourOperList = formula;
        });
        rig.model->testStart();
        Values values { { "U1-1", float(ch1) }, { "U1-2", float(ch2) } };
        QCOMPARE(double(rig.model->waveOperation("W1", values)), expected);
    }

    // Each lookup that can fail must end in 0: an empty sample, an empty or unconfigured wave
    // name, a wave without a source, a formula type that is not handled, a source missing from the
    // sample, and a model without a registry.
    void missingPiecesGiveZero()
    {
        CalcRig rig;
        rig.setWave("W1", [](WaveClacArgs &a) {
            a.formulaType = 1;
            a.targetChName = "U1-1";
        });
        rig.setWave("W2", [](WaveClacArgs &a) {
            a.formulaType = 1; // no source
        });
        rig.setWave("W3", [](WaveClacArgs &a) {
            a.formulaType = 7;
            a.targetChName = "U1-1";
        });
        rig.model->testStart();
        Values values { { "U1-1", 2.0f } };
        Values empty;
        QCOMPARE(rig.model->waveOperation("W1", empty), 0.0f);
        QCOMPARE(rig.model->waveOperation("", values), 0.0f);
        QCOMPARE(rig.model->waveOperation("W31", values), 0.0f);
        QCOMPARE(rig.model->waveOperation("W2", values), 0.0f);
        QCOMPARE(rig.model->waveOperation("W3", values), 0.0f);
        Values other { { "U1-2", 2.0f } };
        QCOMPARE(rig.model->waveOperation("W1", other), 0.0f); // absent source reads 0
        OperationModel alone;
        QCOMPARE(alone.waveOperation("W1", values), 0.0f); // no registry
    }

    // Checks the two halves of the evaluation apart: reversePolishNotation orders the tokens by
    // precedence and brackets, and fourOper works the postfix list out.
    void postfixAndOperators()
    {
        using M = OperationModel;
        // The product is placed before the sum, so 1 + 2 * 3 becomes 1 2 3 * + and gives 7. The
        // integers come out as doubles.
        const QVariantList postfix = M::reversePolishNotation({ 1, "+", 2, "*", 3 });
        QCOMPARE(postfix, (QVariantList { 1.0, 2.0, 3.0, "*", "+" }));
        QCOMPARE(M::fourOper(postfix), 7.0f);
        QCOMPARE(M::fourOper(M::reversePolishNotation({ "(", 1, "+", 2, ")", "*", 3 })), 9.0f);
        // Operators of equal rank group from the left: (1 - 2) - 3 = -4 and (8 / 4) / 2 = 1.
        // Grouping from the right would give 2 and 4.
        QCOMPARE(M::fourOper(M::reversePolishNotation({ 1, "-", 2, "-", 3 })), -4.0f);
        QCOMPARE(M::fourOper(M::reversePolishNotation({ 8, "/", 4, "/", 2 })), 1.0f);
        // Text that is not a number counts as 0 as an operand, so the sum is 0 + 2.
        QCOMPARE(M::fourOper(M::reversePolishNotation({ "x", "+", 2 })), 2.0f);
        QCOMPARE(M::fourOper({ 1.0, "+" }), 1.0f); // a missing operand reads 0
        // Infinity has to survive the later steps: 1 / 0 - 5 is still infinite.
        QVERIFY(std::isinf(M::fourOper({ 1.0, 0.0, "/", 5.0, "-" })));
        QVERIFY(std::isinf(M::towNumFourOperation(1, 0, "/")));
        QCOMPARE(M::towNumFourOperation(-1, -0.5, "/"), 2.0f);
        // An operator outside the four gives 0.
        QCOMPARE(M::towNumFourOperation(3, 4, "%"), 0.0f);
    }

    // Constant 1.0 into an aggregation: the sample numbers (from 0) at which
    // the sum starts again.
    void aggregationRestarts_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("resetTime");
        QTest::addColumn<int>("resetInterval");
        QTest::addColumn<int>("referenceTime");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QList<int>>("restarts");
        // Sample 0 stands at time 0, so the first sum covers samples 0 to 60 and reaches 61 before
        // sample 61 restarts it. The restart sample counts as the first of its period, so the next
        // restart comes 60 samples later, at 121.
        QTest::newRow("60 s at 1 s") << 1.0 << 1 << 60 << 0 << 130 << QList<int> { 61, 121 };
        // 60 s / 0.01 s is 6000 steps, so the restarts fall at 6001 and 12001. The short intervals
        // are here because 0.01 and 0.02 have no exact binary form, and a step lost or gained in
        // rounding would move the restart by a sample.
        QTest::newRow("60 s at 10 ms") << 0.01 << 1 << 60 << 0 << 12100 << QList<int> { 6001, 12001 };
        QTest::newRow("3600 s at 10 ms") << 0.01 << 1 << 3600 << 0 << 360100 << QList<int> { 360001 };
        QTest::newRow("60 s at 20 ms") << 0.02 << 1 << 60 << 0 << 6100 << QList<int> { 3001, 6001 };
        // One sample spans 30 reset intervals, so 60 / 1800 gives no whole number of samples and
        // the sum never restarts.
        QTest::newRow("no whole quotient") << 1800.0 << 1 << 60 << 0 << 50 << QList<int> {};
        // With resetTime 2 the first restart follows the reference time instead of a full
        // interval: reference 0 restarts at sample 1, then every 60 samples.
        QTest::newRow("reference 0") << 1.0 << 2 << 60 << 0 << 130 << QList<int> { 1, 61, 121 };
        QTest::newRow("reference 2 min")
            << 1.0 << 2 << 60 << 120 << 200 << QList<int> { 121, 181 };
        QTest::newRow("no periodic reset") << 1.0 << 0 << 60 << 0 << 130 << QList<int> {};
    }
    // Feeding a constant 1 makes the sum count the samples since its last restart, so a value of
    // exactly 1 after sample 0 marks a restart. Any other value must be one more than the value
    // before it.
    void aggregationRestarts()
    {
        QFETCH(double, interval);
        QFETCH(int, resetTime);
        QFETCH(int, resetInterval);
        QFETCH(int, referenceTime);
        QFETCH(int, samples);
        QFETCH(QList<int>, restarts);
        CalcRig rig;
        rig.setWave("W1", [&](WaveClacArgs &a) {
            a.formulaType = 1;
            a.targetChName = "U1-1";
            a.resetTime = resetTime;
            a.resetInterval = resetInterval;
            a.referenceTime = referenceTime;
        });
        rig.model->setRecordInterval(interval);
        rig.model->testStart();
        Values values { { "U1-1", 1.0f } };
        QList<int> seen;
        float previous = 0;
        for (int n = 0; n < samples; ++n) {
            const float v = rig.model->waveOperation("W1", values);
            if (n > 0 && v == 1.0f)
                seen << n;
            else if (n > 0)
                QCOMPARE(v, previous + 1.0f);
            previous = v;
        }
        QCOMPARE(seen, restarts);
    }

    // Before the trigger the sum runs on without resets or clocks; the
    // trigger sample, computed again after setTrigState(1), starts it anew.
    void resetAtTheTrigger()
    {
        // W1 has resetStart 1 and a 60 s periodic reset, W2 has neither. Both are fed the same
        // samples, so the difference between them shows what the trigger changes.
        CalcRig rig;
        rig.setWave("W1", [](WaveClacArgs &a) {
            a.formulaType = 1;
            a.targetChName = "U1-1";
            a.resetStart = 1;
            a.resetTime = 1;
            a.resetInterval = 60;
        });
        rig.setWave("W2", [](WaveClacArgs &a) {
            a.formulaType = 1;
            a.targetChName = "U1-1";
        });
        rig.model->setRecordInterval(10);
        rig.model->testStart();
        Values values { { "U1-1", 1.0f } };
        for (int n = 1; n <= 10; ++n)
            QCOMPARE(rig.model->waveOperation("W1", values), float(n)); // 100 s, no reset
        QCOMPARE(rig.model->waveOperation("W1", values), 11.0f); // the trigger sample
        rig.model->waveOperation("W2", values);
        rig.model->setTrigState(1);
        // The trigger sample had already been added, making 11. Computing it again after the state
        // change must give 1, not 12, since the old sum is dropped first.
        QCOMPARE(rig.model->waveOperation("W1", values), 1.0f); // computed again
        QList<float> after;
        for (int n = 1; n <= 8; ++n)
            after << rig.model->waveOperation("W1", values);
        // Counting the trigger sample as 0, sample 60 s / 10 s + 1 = 7 restarts.
        QCOMPARE(after, (QList<float> { 2, 3, 4, 5, 6, 7, 1, 2 }));
        // W2 took one sample before the trigger and takes its second here, so its sum simply goes
        // on to 2.
        QCOMPARE(rig.model->waveOperation("W2", values), 2.0f); // resetStart 0 ignores it
    }

    // The two channels drive the sum to its wrap from the positive and the negative side, and the
    // average must stay at the constant input throughout.
    void simpleAverageWraps()
    {
        CalcRig rig;
        rig.setWave("W1", [](WaveClacArgs &a) {
            a.formulaType = 2;
            a.targetChName = "U1-1";
        });
        rig.setWave("W2", [](WaveClacArgs &a) {
            a.formulaType = 2;
            a.targetChName = "U1-2";
        });
        rig.model->testStart();
        Values values { { "U1-1", 10000.0f }, { "U1-2", -10000.0f } };
        // The sum wraps at every third sample; 2000 samples are 2e7 in all,
        // more than a float sum of 10000s would hold exactly.
        for (int n = 0; n < 2000; ++n) {
            QCOMPARE(rig.model->waveOperation("W1", values), 10000.0f);
            QCOMPARE(rig.model->waveOperation("W2", values), -10000.0f);
        }
        Values mixed { { "U1-1", 10001.0f } };
        // The odd last sample brings the total to 20,010,001 over 2001 samples, so both the
        // wrapped parts and the count must still be there for the average to come out right.
        QCOMPARE(rig.model->waveOperation("W1", mixed), float((2000 * 10000.0 + 10001) / 2001));
    }

    void movingAverage()
    {
        CalcRig rig;
        // Input type 0 with range 10 is the voltage record whose no-data marker is 10 * 1.63825 =
        // 16.3825. The moving average needs this record to tell markers from values.
        rig.setInput("U1-1", 0, 10);
        rig.setWave("W1", [](WaveClacArgs &a) {
            a.formulaType = 3;
            a.targetChName = "U1-1";
            a.numberPoint = 3;
        });
        rig.setWave("W2", [](WaveClacArgs &a) {
            a.formulaType = 3;
            a.targetChName = "U3-1"; // no such unit: no record
            a.numberPoint = 3;
        });
        rig.model->testStart();
        // The value goes in under both channel names, so W2's 0 below comes from its missing
        // record and not from a source absent from the sample.
        auto feed = [&](const QString &ch, float v) {
            Values values { { "U1-1", v }, { "U3-1", v } };
            return rig.model->waveOperation(ch, values);
        };
        // Until three points are in, the average is over those present: 1, then 3 / 2, then 6 / 3.
        // The fourth value pushes out the oldest: (2 + 3 + 4) / 3 = 3.
        QCOMPARE(feed("W1", 1), 1.0f);
        QCOMPARE(feed("W1", 2), 1.5f);
        QCOMPARE(feed("W1", 3), 2.0f);
        QCOMPARE(feed("W1", 4), 3.0f);
        const float noData = float(10 * 1.63825);
        // The marker itself is still averaged in with 3 and 4. Only the next legal value empties
        // the window, so 5 comes back as 5.
        QCOMPARE(feed("W1", noData), float((3.0 + 4.0 + double(noData)) / 3));
        QCOMPARE(feed("W1", 5), 5.0f); // legal after a marker: a fresh window
        QCOMPARE(feed("W1", 7), 6.0f);
        QCOMPARE(feed("W1", 7), float(19.0 / 3)); // the same sample again appends again
        QCOMPARE(feed("W2", 5), 0.0f);
        // The direct call appends to the same window: 5 drops out and 7, 7, 7 remain.
        QCOMPARE(rig.model->movingAverageOper("W1", 7), 7.0f);
    }

    // Only the moving average looks at legality: the others add markers too.
    void accumulationsAddMarkers()
    {
        CalcRig rig;
        rig.setInput("U1-1", 0, 10);
        const int types[] = { 1, 2, 4 };
        for (int i = 0; i < 3; ++i) {
            rig.setWave(QStringLiteral("W%1").arg(i + 1), [&](WaveClacArgs &a) {
                a.formulaType = types[i];
                a.targetChName = "U1-1";
            });
        }
        // The integral weights each sample by the record interval, so 1 adds 0.5 here. The sum and
        // the average do not use it.
        rig.model->setRecordInterval(0.5);
        rig.model->testStart();
        const float noData = float(10 * 1.63825);
        Values first { { "U1-1", 1.0f } };
        Values marker { { "U1-1", noData } };
        rig.model->waveOperation("W1", first);
        rig.model->waveOperation("W2", first);
        rig.model->waveOperation("W3", first);
        QCOMPARE(rig.model->waveOperation("W1", marker), 1.0f + noData);
        QCOMPARE(rig.model->waveOperation("W2", marker), float((1.0 + double(noData)) / 2));
        QCOMPARE(rig.model->waveOperation("W3", marker), float(0.5 + double(noData) * 0.5));
        // The integral stays after the run until the next start.
        rig.model->testStop();
        const float integral = float(0.5 + double(noData) * 0.5);
        // After testStop the integral still grows from its old value, by 2 * 0.5 = 1, while the
        // aggregation below starts over at 2. Only testStart clears the integral, leaving 1.
        QCOMPARE(rig.model->integrationOper("W3", 2.0f), float(double(integral) + 1.0));
        QCOMPARE(rig.model->aggragationOper("W1", 2.0f), 2.0f);
        rig.model->testStart();
        QCOMPARE(rig.model->integrationOper("W3", 2.0f), 1.0f);
    }

    // Illegal are just the no-data marker and, for thermocouples, burnout. Over and under
    // readings, and values merely outside the range, stay legal.
    void filterIllegalValue_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("legal");
        auto row = [](const char *name, int type, double range, double value, bool legal) {
            // Samples are floats, so each value takes a trip through float first. The marker test
            // must therefore tolerate float rounding and still tell 16.3825 from 16.3835.
            QTest::newRow(name) << type << range << double(float(value)) << legal;
        };
        row("10V in range", 0, 10, 9.99, true);
        row("10V no data", 0, 10, 16.3825, false);
        row("10V over is legal", 0, 10, 16.3835, true);
        row("10V under is legal", 0, 10, -16.384, true);
        row("10V outside, no marker", 0, 10, 12, true);
        row("10mV no data", 0, 0.01, 0.0163825, false);
        row("1-5V no data", 0, 0, 16.3825, false);
        row("1-5V value", 0, 0, 3.2, true);
        row("1-5V over", 0, 0, 16.3835, true);
        row("Tc 100 no data", 1, 100, 327.65, false);
        row("Tc 100 burnout", 1, 100, 327.66, false);
        row("Tc 100 over", 1, 100, 327.67, true);
        // Range 100 has its marker at 327.65, which scaled up for 2000 would be 6553.0. The scale
        // stops at ten times that of range 100, so the marker is 3276.5 and 6553.0 passes as a
        // value.
        row("Tc 2000 capped: no data", 1, 2000, 3276.5, false);
        row("Tc 2000 capped: burnout", 1, 2000, 3276.6, false);
        row("Tc 2000 uncapped marker is a value", 1, 2000, 6553.0, true);
        row("Tc value", 1, 500, 120.5, true);
        row("humidity no data", 3, 100, 3276.5, false);
        row("humidity over", 3, 100, 3276.7, true);
        row("humidity value", 3, 100, 45, true);
        // These input types have no marker test, so even numbers that are markers for other types
        // are legal.
        row("RTD: no test", 2, 100, 327.65, true);
        row("resistance", 4, 10, 3276.5, true);
        row("logic", 7, 0, 16.3825, true);
    }
    void filterIllegalValue()
    {
        QFETCH(int, inputType);
        QFETCH(double, range);
        QFETCH(double, value);
        QFETCH(bool, legal);
        const ChMessage rec = markerRecord(inputType, range);
        QCOMPARE(OperationModel::filterIllegalValue(&rec, value), legal);
    }

    // With no record, or a voltage type lacking its voltage part, the marker cannot be worked out,
    // and the value counts as illegal.
    void filterWithoutRecord()
    {
        QVERIFY(!OperationModel::filterIllegalValue(nullptr, 1.0));
        ChMessage bare; // voltage type, no voltage record
        QVERIFY(!OperationModel::filterIllegalValue(&bare, 1.0));
    }

    void timeRounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("steps");
        // 0.01 has no exact binary form, so such a quotient can land just beside the whole number,
        // and cutting it off could lose a step.
        QTest::newRow("29 x 10 ms") << 29 * 0.01 << 0.01 << 29.0;
        QTest::newRow("7 x 10 ms") << 7 * 0.01 << 0.01 << 7.0;
        // Each addition rounds anew, so the error can pile up over 6000 steps. wholeSteps must
        // absorb that too.
        QTest::newRow("6000 additions of 10 ms") << [] {
            double t = 0;
            for (int i = 0; i < 6000; ++i)
                t += 0.01;
            return t;
        }() << 0.01 << 6000.0;
        // Only quotients close to a whole number are pulled to it; 1.5 stays 1.5. A zero step
        // gives 0 instead of a division by zero.
        QTest::newRow("not whole") << 0.015 << 0.01 << 1.5;
        QTest::newRow("zero step") << 1.0 << 0.0 << 0.0;
    }
    void timeRounding()
    {
        QFETCH(double, value);
        QFETCH(double, step);
        QFETCH(double, steps);
        QCOMPARE(ModelBase::wholeSteps(value, step), steps);
    }

    void wholeMsAndDivisors()
    {
        QCOMPARE(ModelBase::wholeMs(803 * 0.01), qint64(8030));
        QCOMPARE(ModelBase::wholeMs(0.29), qint64(290));
        QCOMPARE(ModelBase::wholeMs(3600), qint64(3600000));
        QCOMPARE(ModelBase::wholeMs(-0.01), qint64(-10));
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // conversion.
        QCOMPARE(ModelBase::wholeMs(std::nan("")), qint64(0));
        QCOMPARE(ModelBase::unitDivisor("mV"), 0.001);
        QCOMPARE(ModelBase::unitDivisor(""), 1.0);
        // Must be set before the call: it covers one later message, and the test fails if that
        // message does not come. An unknown unit then falls back to 1, like an empty one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unitDivisor.*furlong"));
        QCOMPARE(ModelBase::unitDivisor("furlong"), 1.0);
        QCOMPARE(ModelBase::unitDivisor("furlong"), 1.0); // logged once
    }

    void formulaLabel()
    {
        CalcRig rig;
        rig.setWave("W4", [](WaveClacArgs &a) {
            a.formulaType = 3;
            a.targetChName = "U1-7";
        });
        // The record is fetched once and used again after the second setWave, so this relies on
        // setWave changing the same record in place.
        ChMessage *w4 = rig.rec("W4");
        QTest::ignoreMessage(QtInfoMsg, "getCurFurmulaLabel \"U1-7\"");
        QCOMPARE(rig.model->getCurFurmulaLabel(w4), QStringLiteral("Moving Average(U1-7)"));
        QCOMPARE(w4->waveArgs->formula, QStringLiteral("Moving Average(U1-7)"));
        rig.setWave("W4", [](WaveClacArgs &a) { a.formulaType = 0; });
        const QString none = rig.model->getCurFurmulaLabel(w4);
        // An empty label means a formula type without a label text, a null one means no record.
        // isEmpty() is true for both, so only isNull() tells them apart.
        QVERIFY(none.isEmpty() && !none.isNull());
        QVERIFY(rig.model->getCurFurmulaLabel(nullptr).isNull());
    }
};

// Supplies main(). The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestWaveMath)
#include "tst_wavemath.moc"
