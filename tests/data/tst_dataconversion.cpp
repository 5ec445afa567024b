/*
 * Checks how DataConversion turns raw words into readings, from plain scaling through the voltage,
 * humidity, thermocouple and resistance rules up to the full path for a card or pulse channel. The
 * rule tests feed a table row straight into one function, while the channel tests build a unit,
 * fill in its channel records and let dataConversion look the settings up there. Readings that
 * cannot be shown are expected as marker numbers scaled by the range, so most expected values are
 * a factor times a range. Pulse conversion carries state from one sample to the next inside the
 * DataConversion object, so those tests set the interval, reset the state and initialise each
 * channel before the first sample.
 */
#include "GlobalConst.h"
#include "TestRoot.h"
#include "base/UnitBase.h"
#include "board/M4180Module.h"
#include "data/DataConversion.h"

#include <QtTest>

#include <memory>

namespace {

// A unit carrying every kind of record, for the inputs whose unit modules
// (RTD card, pulse unit) are not needed to exercise the conversion.
class ProbeUnit : public UnitBase
{
public:
    // Gives each named channel all seven records, whatever its input type, so a test can switch
    // inputType and write to any record without meeting a null pointer.
    explicit ProbeUnit(const QStringList &names)
    {
        for (const QString &name : names) {
            auto *ch = new ChMessage;
            ch->voltage = std::make_unique<VoltageArg>();
            ch->tc = std::make_unique<TcArg>();
            ch->rtd = std::make_unique<RTDArg>();
            ch->humidity = std::make_unique<HumidityArg>();
            ch->count = std::make_unique<CountArg>();
            ch->revSpd = std::make_unique<RevSpdArg>();
            ch->logic = std::make_unique<LogicArg>();
            // Registers the record under its name; the tests get it back through
            // channelMessage(name) and change it there.
            addChannel(name, ch);
        }
    }
    // The constructor has already filled the channels, so there is nothing left to set up here;
    // the save and load overrides below exist only to make the class concrete.
    void initChArgs() override { }
    QJsonObject saveArgs(const QString &) const override { return {}; }
    void loadArgs(const QString &, const QJsonObject &) override { }
    int channelNum() const override { return mChNames.size(); }
};

// Turns volts into the raw word, which counts microvolts: 0.019 V gives 19000. It rounds instead
// of truncating, so a product that lands a hair below a whole number does not lose a count. The
// result must fit 32 bits, which holds up to about 2147 V.
qint32 rawOf(double volts)
{
    return qint32(qRound64(volts * 1e6));
}

} // namespace

// QtTest runs each private slot as a test; a slot with a twin ending in _data runs once per row of
// that twin. The column types given to addColumn must match both the streamed values and the
// QFETCH types, which is why many rows cast to float or qint32.
class TestDataConversion : public QObject
{
    Q_OBJECT

    TestRoot mRoot;

private slots:
    void dataSwap_data()
    {
        QTest::addColumn<qint32>("raw");
        QTest::addColumn<float>("value");
        QTest::newRow("zero") << 0 << 0.0f;
        QTest::newRow("19 mV") << 19000 << 0.019f;
        QTest::newRow("-11.01 V") << -11010000 << -11.01f;
        QTest::newRow("max") << 2147483647 << 2147.483647f;
        // The smallest 32-bit value is written as a difference because 2147483648 does not fit an
        // int, so negating it would not give an int.
        QTest::newRow("min") << qint32(-2147483647 - 1) << -2147.483648f;
    }

    void dataSwap()
    {
        QFETCH(qint32, raw);
        QFETCH(float, value);
        QCOMPARE(DataConversion::dataSwap(raw), value);
    }

    // A range of 0.0 stands for the 1-5 V input. Other ranges allow 10 % beyond their end: 10 V
    // accepts 11.0 and marks 11.01. The markers are 1.63835 times the range above and -1.6384
    // times below; the 1-5 V input uses those of 10 V.
    void voltage_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("expected");
        QTest::newRow("10V 11.0 stays") << 10.0 << 11.0f << 11.0f;
        QTest::newRow("10V -11.0 stays") << 10.0 << -11.0f << -11.0f;
        QTest::newRow("10V 11.01 over") << 10.0 << 11.01f << 16.3835f;
        QTest::newRow("10V -11.01 under") << 10.0 << -11.01f << -16.384f;
        // The marker scales with the range: 0.0111 V is past 0.011 V, so the 10 mV range gives
        // 0.0163835.
        QTest::newRow("10mV 0.0111 over") << 0.01 << 0.0111f << float(1.63835 * 0.01);
        QTest::newRow("1-5V 0.99 under") << 0.0 << 0.99f << -16.384f;
        QTest::newRow("1-5V 5.01 over") << 0.0 << 5.01f << 16.3835f;
        QTest::newRow("1-5V 1.0 stays") << 0.0 << 1.0f << 1.0f;
        QTest::newRow("1-5V 5.0 stays") << 0.0 << 5.0f << 5.0f;
    }

    void voltage()
    {
        QFETCH(double, range);
        QFETCH(float, x);
        QFETCH(float, expected);
        // QCOMPARE on floats allows a relative difference of about 1e-5. The closest markers, such
        // as 16.3835 and 16.384, lie about 3e-5 apart, so a mix-up still fails.
        QCOMPARE(DataConversion::voltageValue(x, range), expected);
    }

    // A raw word of 10000 is one percent: 500000 scales to 0.5 and reads 50. Both ends, 0 and 100,
    // are valid readings; a single count below zero already gives the lower marker.
    void humidity_data()
    {
        QTest::addColumn<qint32>("raw");
        QTest::addColumn<float>("expected");
        QTest::newRow("50 %") << 500000 << 50.0f;
        QTest::newRow("100 % stays") << 1000000 << 100.0f;
        QTest::newRow("101 % over") << 1010000 << 3276.7f;
        QTest::newRow("0 % stays") << 0 << 0.0f;
        QTest::newRow("negative under") << -1 << -3276.8f;
    }

    void humidity()
    {
        QFETCH(qint32, raw);
        QFETCH(float, expected);
        QCOMPARE(DataConversion::humidityValue(DataConversion::dataSwap(raw)), expected);
    }

    // Thermocouple: burn-out and threshold markers, reference-junction
    // compensation, table-range markers with the unlimited range and limit
    // markers with the range limited to 1000.
    void thermocouple_data()
    {
        // rjc 0 adds the voltage of the junction temperature before the table lookup, rjc 1
        // ignores rjcTemp. burnOutMv is the separate test reading, which counts only while burnOut
        // is true.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("rjc");
        QTest::addColumn<double>("rjcTemp");
        QTest::addColumn<bool>("burnOut");
        QTest::addColumn<double>("burnOutMv");
        QTest::addColumn<double>("mv");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");
        // 19.000 mV + 1.000 mV of a 25.0 °C junction: between 484 °C
        // (19.962 mV) and 485 °C (20.005 mV).
        QTest::newRow("K 500 compensated")
            << "K" << 500.0 << 0 << 25.0 << false << 0.0 << 19.0 << 484.88 << 0.005;
        // The 25 °C junction is given but must not be added: 20.005 mV alone is already 485 °C.
        QTest::newRow("K 500 external junction")
            << "K" << 500.0 << 1 << 25.0 << false << 0.0 << 20.005 << 485.0 << 1e-3;
        QTest::newRow("K exact point")
            << "K" << 2000.0 << 1 << 0.0 << false << 0.0 << 4.096 << 100.0 << 1e-3;
        // 4.5 mV reaches the threshold of the 100 range, so the reading is 3.2767 x 100 without
        // regard to the temperature it would stand for. The next row stays just under it and reads
        // 108.56, still inside the 110 limit.
        QTest::newRow("K 100 threshold")
            << "K" << 100.0 << 1 << 0.0 << false << 0.0 << 4.5 << 327.67 << 1e-4;
        QTest::newRow("K 100 below threshold")
            << "K" << 100.0 << 1 << 0.0 << false << 0.0 << 4.45 << 108.56 << 0.01;
        // The measurement of 1.0 mV is harmless; the test reading of 4.5 mV alone gives 3.2766 x
        // 100, one step below the above-range marker.
        QTest::newRow("K 100 burn-out")
            << "K" << 100.0 << 1 << 0.0 << true << 4.5 << 1.0 << 327.66 << 1e-4;
        // With burn-out detection the measurement itself is not held
        // against the threshold.
        QTest::newRow("K 100 burn-out reading low")
            << "K" << 100.0 << 1 << 0.0 << true << 4.49 << 4.096 << 100.0 << 1e-3;
        // Three rows show which range scales the marker. At the threshold it is capped at 1000,
        // giving 3276.7, but a voltage off either end of the table uses the full 2000: 3.2767 x
        // 2000 = 6553.4 and -3.2768 x 2000 = -6553.6.
        QTest::newRow("K 2000 threshold uses 1000")
            << "K" << 2000.0 << 1 << 0.0 << false << 0.0 << 65.0 << 3276.7 << 1e-3;
        QTest::newRow("K 2000 above table uses 2000")
            << "K" << 2000.0 << 1 << 0.0 << false << 0.0 << 60.0 << 6553.4 << 1e-3;
        QTest::newRow("K 2000 below table uses 2000")
            << "K" << 2000.0 << 1 << 0.0 << false << 0.0 << -7.0 << -6553.6 << 1e-3;
        // 22.85 mV stays under the 23 mV threshold of the 500 range, so it is the converted
        // temperature, just past 550 °C, that gives 3.2767 x 500 = 1638.35.
        QTest::newRow("K 500 above limit")
            << "K" << 500.0 << 1 << 0.0 << false << 0.0 << 22.85 << 1638.35 << 1e-3;
        QTest::newRow("K 100 below limit")
            << "K" << 100.0 << 1 << 0.0 << false << 0.0 << -4.0 << -327.68 << 1e-4;
        // 20.872 mV is 400 °C, the last degree of type T, and must still read as a temperature.
        // The limit on this range comes from the type, not from the 2000.
        QTest::newRow("T 2000 limit from type max")
            << "T" << 2000.0 << 1 << 0.0 << false << 0.0 << 20.872 << 400.0 << 1e-3;
        QTest::newRow("J compensated at 0")
            << "J" << 500.0 << 0 << 0.0 << false << 0.0 << 5.269 << 100.0 << 1e-3;
        // A junction below zero contributes a negative voltage: -10 °C is -0.501 mV for type J, so
        // 5.770 - 0.501 = 5.269 mV, which is 100 °C.
        QTest::newRow("J negative junction")
            << "J" << 500.0 << 0 << -10.0 << false << 0.0 << 5.269 + 0.501 << 100.0 << 1e-3;
        // A range no unit offers (only a damaged record holds one) reads as
        // over range, with the range at its marker cap of 1000.
        QTest::newRow("K range 1e300")
            << "K" << 1e300 << 1 << 0.0 << false << 0.0 << 4.096 << 3276.7 << 1e-3;
        // NaN compares false with everything, so this row pins down that such a range still ends
        // in the over-range marker and not in a NaN reading.
        QTest::newRow("K range NaN")
            << "K" << std::nan("") << 1 << 0.0 << false << 0.0 << 4.096 << 3276.7 << 1e-3;
        QTest::newRow("K range -1e300")
            << "K" << -1e300 << 1 << 0.0 << false << 0.0 << 4.096 << 3276.7 << 1e-3;
        // Type E: 6.319 mV at 100 °C, 1.495 mV at 25 °C.
        QTest::newRow("E exact point")
            << "E" << 500.0 << 1 << 0.0 << false << 0.0 << 6.319 << 100.0 << 1e-3;
        // The junction makes up the difference: 4.824 mV measured plus 1.495 mV for 25 °C is 6.319
        // mV, the exact point of the row above.
        QTest::newRow("E compensated")
            << "E" << 500.0 << 0 << 25.0 << false << 0.0 << 6.319 - 1.495 << 100.0 << 1e-3;
    }

    // Each type's burn-out threshold per range column: reached by the
    // measurement (detection off) it gives the above-range marker, reached
    // by the burn-out test reading (detection on) the burn-out marker.
    void burnOutThresholds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("thresholdMv");
        const struct
        {
            const char *type;
            double mv[3];
        } rows[] = { { "J", { 6.2, 30.0, 81.0 } }, { "E", { 7.5, 41.0, 81.0 } },
            { "T", { 5.0, 23.0, 23.0 } }, { "N", { 5.584, 24.686, 50.699 } } };
        const double ranges[3] = { 100.0, 500.0, 2000.0 };
        // Builds one row per type and range, named like "J 100". The order of mv must match that
        // of ranges, since the same index picks both.
        for (const auto &row : rows)
            for (int i = 0; i < 3; ++i)
                QTest::addRow("%s %g", row.type, ranges[i])
                    << QString::fromLatin1(row.type) << ranges[i] << row.mv[i];
    }
    void burnOutThresholds()
    {
        QFETCH(QString, type);
        QFETCH(double, range);
        QFETCH(double, thresholdMv);
        DataConversion conversion;
        // Threshold markers use the range capped at 1000, so the 2000 rows expect 3276.7 and
        // 3276.6.
        const double rg = qMin(range, 1000.0);
        // A microvolt past the threshold: the raw word's float rounding can
        // leave a reading of exactly the threshold a hair below it.
        const double reached = thresholdMv + 0.001;
        const float atThreshold = DataConversion::dataSwap(rawOf(reached / 1000.0));
        // Detection off: the measurement itself is held against the threshold, and the burn-out
        // word of 0 plays no part.
        QCOMPARE(conversion.tcValue(atThreshold, type, range, 1, 0.0, false, 0),
            float(3.2767 * rg));
        // 1 mV is below every threshold in the table, so with detection on only the test reading
        // can cause the marker.
        const float low = DataConversion::dataSwap(rawOf(0.001));
        QCOMPARE(conversion.tcValue(low, type, range, 1, 0.0, true, rawOf(reached / 1000.0)),
            float(3.2766 * rg));
        // Ten microvolts short of the threshold the 1 mV measurement is converted normally, far
        // below the marker. Together with the check above this pins the threshold to within 0.011
        // mV.
        QVERIFY(conversion.tcValue(
                    low, type, range, 1, 0.0, true, rawOf((thresholdMv - 0.01) / 1000.0))
            < float(3.2766 * rg));
    }

    void thermocouple()
    {
        QFETCH(QString, type);
        QFETCH(double, range);
        QFETCH(int, rjc);
        QFETCH(double, rjcTemp);
        QFETCH(bool, burnOut);
        QFETCH(double, burnOutMv);
        QFETCH(double, mv);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        DataConversion conversion;
        const float x = DataConversion::dataSwap(rawOf(mv / 1000.0));
        const float got = conversion.tcValue(
            x, type, range, quint8(rjc), rjcTemp, burnOut, rawOf(burnOutMv / 1000.0));
        // The comparison is written so that a NaN result fails: fabs of NaN is never less than or
        // equal to the tolerance.
        QVERIFY2(std::fabs(got - expected) <= tolerance,
            qPrintable(QString("%1 != %2").arg(double(got), 0, 'f', 5).arg(expected)));
    }

    void thermocoupleUnknownType()
    {
        DataConversion conversion;
        // Each ignoreMessage accounts for one message, and QtTest fails the test if an expected
        // one never arrives, so the unknown type has to warn at least twice with compensation
        // switched on. The result is then the below-range marker, -3.2768 x 500 = -1638.4.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("table_t or table_v is NULL"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("table_t or table_v is NULL"));
        QCOMPARE(conversion.tcValue(0.001f, "X", 500.0, 0, 25.0, false, 0), float(-3.2768 * 500));
    }

    // The 100 and 500 ranges allow 10 % beyond the range. On 2000 the upper limit is 10 % above
    // the type's own maximum: K 1485, N 1430, J 1320, E 1100, T 440. The lower limit there still
    // follows the range, -2200, and the markers use a range of 1000. A value exactly on a limit
    // stays as it is.
    void tcOverLimit_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<float>("expected");
        QTest::newRow("K 500 at 550") << "K" << 500.0 << 550.0 << 550.0f;
        QTest::newRow("K 500 above 550") << "K" << 500.0 << 550.5 << float(3.2767 * 500);
        QTest::newRow("K 500 at -550") << "K" << 500.0 << -550.0 << -550.0f;
        QTest::newRow("K 500 below -550") << "K" << 500.0 << -550.5 << float(-3.2768 * 500);
        QTest::newRow("K 2000 at 1485") << "K" << 2000.0 << 1485.0 << 1485.0f;
        QTest::newRow("K 2000 above 1485") << "K" << 2000.0 << 1485.5 << 3276.7f;
        QTest::newRow("K 2000 below -2200") << "K" << 2000.0 << -2200.5 << -3276.8f;
        QTest::newRow("T 2000 above 440") << "T" << 2000.0 << 440.5 << 3276.7f;
        QTest::newRow("J 2000 at 1320") << "J" << 2000.0 << 1320.0 << 1320.0f;
        QTest::newRow("J 2000 above 1320") << "J" << 2000.0 << 1320.5 << 3276.7f;
        QTest::newRow("E 2000 at 1100") << "E" << 2000.0 << 1100.0 << 1100.0f;
        QTest::newRow("E 2000 above 1100") << "E" << 2000.0 << 1100.5 << 3276.7f;
        QTest::newRow("N 2000 at 1430") << "N" << 2000.0 << 1430.0 << 1430.0f;
        QTest::newRow("N 2000 above 1430") << "N" << 2000.0 << 1430.5 << 3276.7f;
        QTest::newRow("K 100 at 110") << "K" << 100.0 << 110.0 << 110.0f;
        QTest::newRow("K 100 above 110") << "K" << 100.0 << 110.2 << 327.67f;
    }

    void tcOverLimit()
    {
        QFETCH(QString, type);
        QFETCH(double, range);
        QFETCH(double, temperature);
        QFETCH(float, expected);
        QCOMPARE(DataConversion::tcOverLimit(type, temperature, range), expected);
    }

    void rtd_data()
    {
        // The resistance is given in ohms and reaches rtdValue as thousandths of that, because the
        // raw word counts milliohms: 1385.05 ohm is 1385050. Pt1000 reads 100 °C there, as Pt100
        // does at a tenth of the resistance.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("ohm");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");
        // The tolerance of 0.0 demands exactly 0 °C at the nominal resistance.
        QTest::newRow("Pt100 100 ohm") << "Pt100" << 100.0 << 100.0 << 0.0 << 0.0;
        QTest::newRow("Pt1000 1385.05 ohm") << "Pt1000" << 500.0 << 1385.05 << 100.0 << 1e-3;
        QTest::newRow("JPt100 50 C") << "JPt100" << 500.0 << 119.397 << 50.0 << 1e-3;
        QTest::newRow("Pt100 interpolated") << "Pt100" << 500.0 << 121.32 << 55.0 << 0.01;
        QTest::newRow("Pt100 18.52 ohm") << "Pt100" << 100.0 << 18.52 << -327.68 << 1e-4;
        // The lower marker follows the range up to 1000: -3.2768 x 500 = -1638.4, while the 2000
        // range in the next row gives -3276.8.
        QTest::newRow("Pt100 10 ohm 500") << "Pt100" << 500.0 << 10.0 << -1638.4 << 1e-3;
        QTest::newRow("Pt100 10 ohm 2000") << "Pt100" << 2000.0 << 10.0 << -3276.8 << 1e-3;
        QTest::newRow("Pt100 above table") << "Pt100" << 2000.0 << 410.0 << 3276.7 << 1e-3;
        QTest::newRow("Pt100 100 range at 120 C") << "Pt100" << 100.0 << 146.07 << 327.67 << 1e-4;
        QTest::newRow("Pt100 100 range at -115 C") << "Pt100" << 100.0 << 54.15 << -327.68 << 1e-4;
        // 313.71 ohm is 600 °C for Pt100: past the 550 limit of the 500 range, so it reads 3.2767
        // x 500, yet an ordinary value on 2000. The same resistance as JPt100 is over range even
        // on 2000, so the type matters as well.
        QTest::newRow("Pt100 500 range at 600 C") << "Pt100" << 500.0 << 313.71 << 1638.35 << 1e-3;
        QTest::newRow("Pt100 2000 range at 600 C") << "Pt100" << 2000.0 << 313.71 << 600.0 << 0.01;
        QTest::newRow("JPt100 2000 range at 600 C")
            << "JPt100" << 2000.0 << 313.71 << 3276.7 << 1e-3;
        QTest::newRow("Pt100 2000 range at 890 C") << "Pt100" << 2000.0 << 402.10 << 3276.7 << 1e-3;
        // A table point is checked against the range like any other value.
        QTest::newRow("Pt1000 exact 200 C on 100")
            << "Pt1000" << 100.0 << 1758.56 << 327.67 << 1e-4;
    }

    void rtd()
    {
        QFETCH(QString, type);
        QFETCH(double, range);
        QFETCH(double, ohm);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        DataConversion conversion;
        const float x = DataConversion::dataSwap(rawOf(ohm / 1000.0));
        const float got = conversion.rtdValue(x, type, range);
        QVERIFY2(std::fabs(got - expected) <= tolerance,
            qPrintable(QString("%1 != %2").arg(double(got), 0, 'f', 5).arg(expected)));
    }

    // The no-data marker sits just under the others: 1.63825 x range for voltage, with 1-5 V
    // counted as 10, and 3.2765 x range for thermocouples, capped at 1000. Humidity has a fixed
    // 3276.5; resistance and the pulse inputs give 0.
    void noData_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<float>("expected");
        QTest::newRow("voltage 10 V") << 0 << 10.0 << 16.3825f;
        QTest::newRow("voltage 1-5V") << 0 << 0.0 << 16.3825f;
        QTest::newRow("voltage 100 mV") << 0 << 0.1 << float(1.63825 * 0.1);
        QTest::newRow("tc 100") << 1 << 100.0 << 327.65f;
        QTest::newRow("tc 2000 limited") << 1 << 2000.0 << 3276.5f;
        QTest::newRow("rtd") << 2 << 100.0 << 0.0f;
        QTest::newRow("humidity") << 3 << 100.0 << 3276.5f;
        QTest::newRow("count") << 5 << 1e9 << 0.0f;
        QTest::newRow("rev spd") << 6 << 5000.0 << 0.0f;
        QTest::newRow("logic") << 7 << 0.0 << 0.0f;
    }

    void noData()
    {
        QFETCH(int, inputType);
        QFETCH(double, range);
        QFETCH(float, expected);
        ProbeUnit unit({ "P1" });
        ChMessage *ch = unit.channelMessage("P1");
        ch->inputType = quint8(inputType);
        // Both records get the range, as only the one belonging to inputType should matter; the
        // rows for the other inputs show that their result does not depend on it.
        ch->voltage->range = range;
        ch->tc->range = range;
        DataConversion conversion;
        QCOMPARE(conversion.noData(ch), expected);
    }

    void noDataWithoutRecord()
    {
        DataConversion conversion;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("noData.*chMessage is NULL"));
        QCOMPARE(conversion.noData(nullptr), 0.0f);
    }

    // The card path reads the channel's settings from its unit: input type,
    // thermocouple record, the unit's burn-out switch, the burn-out word of
    // the channel's position and the junction of its channel number.
    void cardChannels()
    {
        // The arguments of dataConversion here are unit number, position, raw word, name, unit,
        // channel number and the two junction words in tenths of a degree. Position and channel
        // number differ on purpose: U1-20 sits at position 2, which picks the burn-out word, while
        // 20 picks the junction.
        M4180Module unit(1);
        {
            // The block ends the write lock before the conversions below begin.
            UnitWriteLocker lock(&unit);
            ChMessage *u1 = unit.channelMessage("U1-1");
            u1->inputType = code(InputType::Voltage);
            u1->voltage->range = 10;
            // The braces hold character literals, so each pass builds its own QString and the loop
            // variable is a value, not a reference.
            for (const QString name : { "U1-3", "U1-20" }) {
                ChMessage *ch = unit.channelMessage(name);
                ch->inputType = code(InputType::Tc);
                ch->tc->type = "K";
                ch->tc->range = 500;
                ch->tc->rjc = 0;
            }
            unit.channelMessage("U1-5")->inputType = code(InputType::Humidity);
        }
        DataConversion conversion;
        QCOMPARE(conversion.dataConversion(1, 0, 11010000, "U1-1", &unit, 1, 195, 0), 16.3835f);
        QCOMPARE(conversion.dataConversion(1, 0, 5000000, "U1-1", &unit, 1, 195, 0), 5.0f);
        QCOMPARE(conversion.dataConversion(1, 3, 500000, "U1-5", &unit, 5, 195, 0), 50.0f);

        // Channels 1-15 take the first junction, 16-30 the second.
        const float first = conversion.dataConversion(1, 1, 19000, "U1-3", &unit, 3, 250, 0);
        // The unused junction is 0 in both calls, so taking the wrong one would lose the 1 mV and
        // read about 461.4 instead of 484.88, as the call after next shows.
        const float second = conversion.dataConversion(1, 2, 19000, "U1-20", &unit, 20, 0, 250);
        QVERIFY2(std::fabs(first - 484.88f) < 0.005f, qPrintable(QString::number(first)));
        QCOMPARE(second, first);
        const float cold = conversion.dataConversion(1, 1, 19000, "U1-3", &unit, 3, 0, 250);
        QVERIFY2(std::fabs(cold - 461.40f) < 0.02f, qPrintable(QString::number(cold)));

        // Burn-out: the word stored for the channel's position decides.
        {
            // Until this switch is set the stored words have no effect; the conversions above ran
            // without any.
            UnitWriteLocker lock(&unit);
            unit.mBurnOut = true;
        }
        conversion.setBurnOutWord(1, 1, 23000); // 23.0 mV: the 500 °C range's limit
        conversion.setBurnOutWord(1, 2, 22999);
        QCOMPARE(
            conversion.dataConversion(1, 1, 19000, "U1-3", &unit, 3, 250, 0), float(3.2766 * 500));
        // One microvolt under the limit leaves the reading untouched, so it equals the earlier
        // value for the same total voltage.
        QCOMPARE(conversion.dataConversion(1, 2, 19000, "U1-20", &unit, 20, 0, 250), first);
        // Another unit's store is its own.
        QCOMPARE(conversion.dataConversion(2, 1, 19000, "U1-3", &unit, 3, 250, 0), first);

        // No unit or no such channel: the plain value.
        QCOMPARE(conversion.dataConversion(1, 0, 1234567, "U1-1", nullptr, 1, 0, 0), 1.234567f);
        QCOMPARE(conversion.dataConversion(1, 0, 1234567, "U9-9", &unit, 1, 0, 0), 1.234567f);
    }

    void burnOutStore()
    {
        DataConversion conversion;
        // Unit 11 at position 29 and unit 1 at position 0 are the two far corners of the store:
        // units count from 1 to 11, positions from 0 to 29.
        conversion.setBurnOutWord(11, 29, -5);
        conversion.setBurnOutWord(1, 0, 7);
        QCOMPARE(conversion.burnOutWord(11, 29), -5);
        QCOMPARE(conversion.burnOutWord(1, 0), 7);
        // Outside the store: ignored, reads 0.
        conversion.setBurnOutWord(12, 0, 9);
        conversion.setBurnOutWord(0, 0, 9);
        conversion.setBurnOutWord(1, 30, 9);
        QCOMPARE(conversion.burnOutWord(12, 0), 0);
        QCOMPARE(conversion.burnOutWord(1, 30), 0);
        // With 30 positions per unit, position 30 of unit 1 would be the same place as position 0
        // of unit 2 in a flat array; reading 0 here shows that the ignored write did not spill
        // over.
        QCOMPARE(conversion.burnOutWord(2, 0), 0);
    }

    void rtdChannel()
    {
        ProbeUnit unit({ "U2-1" });
        ChMessage *ch = unit.channelMessage("U2-1");
        ch->inputType = code(InputType::Rtd);
        ch->rtd->type = "Pt1000";
        ch->rtd->range = 500;
        DataConversion conversion;
        // 1385050 milliohms is 1385.05 ohm, so the type and range must have come from the
        // channel's record for the result to be 100 °C. The junction words are 0 and have no
        // meaning for this input.
        const float got = conversion.dataConversion(2, 0, 1385050, "U2-1", &unit, 1, 0, 0);
        QVERIFY(std::fabs(got - 100.0f) < 1e-3f);
    }

    // Range 5000 means r/s and 300000 means r/min. For r/s the window is one second of samples, at
    // least one, and smoothing is ignored: 1000 / 10 = 100. For r/min it is smoothing seconds: 2 x
    // 100 = 200. From 1 s on the samples are one-second values, so the count is the larger of
    // interval and smoothing: 5 and 2 give 5, 2 and 7 give 7.
    void smoothingCount_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<int>("count");
        QTest::newRow("10 ms r/s") << 10 << 5000.0 << 3 << 100;
        QTest::newRow("10 ms r/min") << 10 << 300000.0 << 2 << 200;
        QTest::newRow("500 ms r/min") << 500 << 300000.0 << 3 << 6;
        QTest::newRow("999 ms r/s") << 999 << 5000.0 << 1 << 1;
        QTest::newRow("1 s r/s") << 1000 << 5000.0 << 4 << 1;
        QTest::newRow("5 s r/min smoothing 2") << 5000 << 300000.0 << 2 << 5;
        QTest::newRow("2 s r/min smoothing 7") << 2000 << 300000.0 << 7 << 7;
        QTest::newRow("r/min smoothing 0") << 100 << 300000.0 << 0 << 0;
    }

    void smoothingCount()
    {
        QFETCH(int, ms);
        QFETCH(double, range);
        QFETCH(int, smoothing);
        QFETCH(int, count);
        QCOMPARE(DataConversion::smoothingCount(ms, range, smoothing), count);
    }

    // Pulse channels: count and logic aggregate s one-second values from
    // 2 s on; rotation speed keeps a window per channel.
    void pulseSequences_data()
    {
        // An expected -1 means that this sample completes no value. From 2 s on the raws are
        // one-second values, so a row holds several raws per recorded value.
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("pulses"); // per revolution
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<QList<int>>("raws");
        QTest::addColumn<QList<float>>("expected");

        // The numbers 1 to 16 make each sum show which samples it holds: 1 to 6 give 21, 7 to 11
        // give 45 and 12 to 16 give 70.
        QList<int> ones;
        for (int i = 1; i <= 16; ++i)
            ones << i;
        // -1 five times, then the sum of six samples, then every fifth the
        // sum of five.
        QTest::newRow("count 5 s")
            << 5 << 5.0 << 0.0 << 1 << 0 << ones
            << QList<float> { -1, -1, -1, -1, -1, 21, -1, -1, -1, -1, 45, -1, -1, -1, -1, 70 };
        QTest::newRow("count 1 s") << 5 << 1.0 << 0.0 << 1 << 0 << QList<int> { 3, 0, 65535 }
                                   << QList<float> { 3, 0, 65535 };
        QTest::newRow("logic 10 ms")
            << 7 << 0.01 << 0.0 << 1 << 0 << QList<int> { 7, 0, 1 } << QList<float> { 1, 0, 1 };
        // First value at the (s + 1)-th sample, then every s-th.
        QTest::newRow("logic 3 s")
            << 7 << 3.0 << 0.0 << 1 << 0 << QList<int> { 1, 1, 1, 5, 0, 0, 0, 1, 1, 1 }
            << QList<float> { -1, -1, -1, 1, -1, -1, 0, -1, -1, 1 };
        // r/s at 100 ms: a window of 10 values, two pulses per revolution.
        QTest::newRow("rev r/s 100 ms")
            << 6 << 0.1 << 5000.0 << 2 << 1 << QList<int> { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0 }
            << QList<float> { 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 18, 16 };
        // r/min at 500 ms with smoothing 1: two values, times 60.
        QTest::newRow("rev r/min 500 ms")
            << 6 << 0.5 << 300000.0 << 1 << 1 << QList<int> { 5, 5, 5, 7 }
            << QList<float> { 300, 600, 600, 720 };
        // r/s from 1 s on: each one-second value on its own.
        QTest::newRow("rev r/s 5 s")
            << 6 << 5.0 << 5000.0 << 4 << 3 << QList<int> { 8, 2 } << QList<float> { 2, 0.5f };
        // r/min at 1 s, smoothing 1: one second of pulses is rev/s x 60.
        QTest::newRow("rev r/min 1 s") << 6 << 1.0 << 300000.0 << 1 << 1 << QList<int> { 10, 20 }
                                       << QList<float> { 600, 1200 };
        // r/min at 5 s, smoothing 2: every five one-second values make the
        // revolutions of five seconds, 10 pulses/s = 600 r/min.
        QTest::newRow("rev r/min 5 s")
            << 6 << 5.0 << 300000.0 << 1 << 2
            << QList<int> { 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 }
            << QList<float> { -1, -1, -1, -1, -1, 600, -1, -1, -1, -1, 600 };
        // r/min at 2 s, smoothing 4: the window (4 s) is longer than the
        // interval, so it moves: 60 / 4 per pulse-second sum.
        QTest::newRow("rev r/min 2 s smoothing 4")
            << 6 << 2.0 << 300000.0 << 1 << 4 << QList<int> { 10, 10, 10, 10, 10 }
            << QList<float> { 150, 300, 450, 600, 600 };
    }

    // Feeds the raws in order and collects one result per sample, the -1 entries included, so the
    // timing of the values is checked along with their size.
    void pulseSequences()
    {
        QFETCH(int, inputType);
        QFETCH(double, interval);
        QFETCH(double, range);
        QFETCH(int, pulses);
        QFETCH(int, smoothing);
        QFETCH(QList<int>, raws);
        QFETCH(QList<float>, expected);
        ProbeUnit unit({ "P1", "P2" });
        ChMessage *ch = unit.channelMessage("P1");
        ch->inputType = quint8(inputType);
        ch->revSpd->range = range;
        ch->revSpd->pulseCount = quint16(pulses);
        ch->revSpd->smoothing = quint8(smoothing);
        unit.channelMessage("P2")->inputType = quint8(inputType);

        DataConversion conversion;
        // The interval comes first, then the reset, then one initPulseChannel per channel; no
        // sample is converted before all three are done.
        conversion.setRecordInterval(interval);
        conversion.resetChannelState();
        conversion.initPulseChannel("P1", &unit);
        conversion.initPulseChannel("P2", &unit);
        QList<float> got;
        for (int raw : raws) {
            // The quint16 argument selects the pulse overload, which needs only name and unit; the
            // cast also lets 65535 through unchanged.
            got << conversion.dataConversion(quint16(raw), "P1", &unit);
            // A neighbour channel's values never mix into P1's state.
            conversion.dataConversion(quint16(1000), "P2", &unit);
        }
        QCOMPARE(got, expected);

        // A new run starts every aggregation afresh.
        conversion.resetChannelState();
        // Initialises P1 again after the reset, as at a run's start. In the r/s row at 100 ms a
        // kept window would still hold eight fours and give 16, where a fresh one gives 2.
        conversion.initPulseChannel("P1", &unit);
        QCOMPARE(conversion.dataConversion(quint16(raws.first()), "P1", &unit), expected.first());
    }

    // Without a unit the pulse path warns and gives 0, unlike the card path, which falls back to
    // the plain value.
    void pulseWithoutUnit()
    {
        DataConversion conversion;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dataConversion.*unitBase is NULL"));
        QCOMPARE(conversion.dataConversion(quint16(5), "P1", nullptr), 0.0f);
    }

    // The interval is set in seconds and read back in milliseconds; a new object starts at 10 ms,
    // so tests that never set it run at that rate.
    void recordInterval()
    {
        DataConversion conversion;
        QCOMPARE(conversion.recordIntervalMs(), 10);
        conversion.setRecordInterval(0.05);
        QCOMPARE(conversion.recordIntervalMs(), 50);
        conversion.setRecordInterval(3600);
        QCOMPARE(conversion.recordIntervalMs(), 3600000);
    }
};

// The guiless main creates only a QCoreApplication, so the test needs no display. The moc file is
// included after the class because Q_OBJECT is used in a source file and the generated code needs
// the full definition.
QTEST_GUILESS_MAIN(TestDataConversion)
#include "tst_dataconversion.moc"
