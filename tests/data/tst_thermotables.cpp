/*
 * Checks the tables served by ThermoTables::instance() and the lookup tableFirstAtOrAbove that
 * searches their columns. Data-driven slots pin the size, end points and selected values of the
 * tables, so a dropped or shifted entry fails under a named row. The last slot runs the lookup
 * against a plain scan written here, with probes placed around the entries of both columns of each
 * table. The tables are only read, so the slots need no order among themselves.
 */
#include "data/ThermoTables.h"

#include <QtTest>

#include <cmath>

namespace {

// Reference answer for the lookup: the index of the first entry that is above value or within 1e-5
// of it. It assumes no order in the column. In { 0, 1, 2 }, 1.000009 gives 1 because the gap is
// 9e-6, while 1.000011 gives 2.
int linearFirstAtOrAbove(const std::vector<double> &column, double value)
{
    for (size_t i = 0; i < column.size(); ++i) {
        // The tolerance only matters for entries just below value; an entry above it matches
        // through the second test anyway.
        if (std::fabs(column[i] - value) <= 1e-5 || column[i] > value)
            return int(i);
    }
    // With no match the result is one past the last index, so the lookup must return the size as
    // well.
    return int(column.size());
}

// Exact comparison works because whole degrees convert to double without rounding. The RTD table
// goes through here too, and then the result is in ohms.
double emfAt(const ThermoTables::Table &table, int celsius)
{
    for (size_t i = 0; i < table.t.size(); ++i) {
        if (table.t[i] == celsius)
            return table.v[i];
    }
    // NAN makes a missing temperature fail against a finite expected value, where 0 could pass for
    // a real reading.
    return NAN;
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and QFETCH finds a
// column by its name and type, so both must stay in step.
class TestThermoTables : public QObject
{
    Q_OBJECT
private slots:
    void pointCounts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // A count of last - first + 1 means one point per degree, as for J: 1200 + 210 + 1 = 1411.
        // K has 1684 points over a span of 1810 and T 712 over 739, so an index cannot be computed
        // from the temperature there.
        QTest::newRow("K") << "K" << 1684 << -354 << 1455;
        QTest::newRow("J") << "J" << 1411 << -210 << 1200;
        QTest::newRow("E") << "E" << 1271 << -270 << 1000;
        QTest::newRow("T") << "T" << 712 << -304 << 434;
        QTest::newRow("N") << "N" << 1571 << -270 << 1300;
        QTest::newRow("R") << "R" << 1819 << -50 << 1768;
        QTest::newRow("S") << "S" << 1819 << -50 << 1768;
        QTest::newRow("B") << "B" << 1821 << 0 << 1820;
    }

    void pointCounts()
    {
        QFETCH(QString, type);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, last);
        const ThermoTables::Table *table = ThermoTables::instance().tcTable(type);
        // A failed check returns from the slot, so the pointer is not dereferenced when null, and
        // front() and back() are not reached on an empty column.
        QVERIFY(table != nullptr);
        QCOMPARE(int(table->t.size()), count);
        QCOMPARE(int(table->v.size()), count);
        QCOMPARE(table->t.front(), double(first));
        QCOMPARE(table->t.back(), double(last));
        // The stored flag and the real order are checked separately, since the flag is what the
        // search relies on.
        QVERIFY(table->tSorted);
        QVERIFY(std::is_sorted(table->t.begin(), table->t.end()));
    }

    // Type names match whole and by case: neither a lower-case letter nor a doubled one finds K.
    void unknownType()
    {
        const ThermoTables &tables = ThermoTables::instance();
        QVERIFY(tables.tcTable("X") == nullptr);
        QVERIFY(tables.tcTable("") == nullptr);
        QVERIFY(tables.tcTable("KK") == nullptr);
        QVERIFY(tables.tcTable("k") == nullptr);
    }

    // Reference values of the published tables (mV at °C), including the
    // extra points of K and T.
    void emfSpotValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("celsius");
        QTest::addColumn<double>("emf");
        const struct
        {
            const char *type;
            int t;
            double v;
        } rows[] = {
            { "K", -354, -6.57 },
            { "K", -275, -6.46 },
            { "K", -270, -6.458 },
            { "K", -100, -3.554 },
            { "K", 0, 0.0 },
            { "K", 25, 1.0 },
            { "K", 100, 4.096 },
            { "K", 484, 19.962 },
            { "K", 485, 20.005 },
            { "K", 1000, 41.276 },
            { "K", 1372, 54.886 },
            { "K", 1373, 54.91 },
            { "K", 1394, 55.62 },
            { "K", 1449, 57.48 },
            { "K", 1455, 57.67 },
            { "J", -210, -8.095 },
            { "J", 100, 5.269 },
            { "J", 500, 27.393 },
            { "J", 760, 42.919 },
            { "J", 1200, 69.553 },
            { "E", -270, -9.835 },
            { "E", 100, 6.319 },
            { "E", 500, 37.005 },
            { "E", 1000, 76.373 },
            { "T", -304, -6.33 },
            { "T", -270, -6.258 },
            { "T", -200, -5.603 },
            { "T", 100, 4.279 },
            { "T", 200, 9.288 },
            { "T", 400, 20.872 },
            { "T", 401, 20.93 },
            { "T", 434, 22.96 },
            { "N", -270, -4.345 },
            { "N", 100, 2.774 },
            { "N", 500, 16.748 },
            { "N", 1000, 36.256 },
            { "N", 1300, 47.513 },
            { "R", -50, -0.226 },
            { "R", 100, 0.647 },
            { "R", 1000, 10.506 },
            { "R", 1768, 21.101 },
            { "S", -50, -0.236 },
            { "S", 100, 0.646 },
            { "S", 1000, 9.587 },
            { "S", 1768, 18.693 },
            { "B", 0, 0.0 },
            { "B", 21, -0.003 },
            { "B", 100, 0.033 },
            { "B", 1000, 4.834 },
            { "B", 1820, 13.82 },
        };
        // The row name is built printf-style, such as "K -354"; the streamed types must match the
        // columns added above.
        for (const auto &r : rows)
            QTest::addRow("%s %d", r.type, r.t) << QString(r.type) << r.t << r.v;
    }

    void emfSpotValues()
    {
        QFETCH(QString, type);
        QFETCH(int, celsius);
        QFETCH(double, emf);
        const ThermoTables::Table *table = ThermoTables::instance().tcTable(type);
        QVERIFY(table != nullptr);
        // QCOMPARE on doubles allows a tiny relative difference, which shrinks to nothing at 0.0,
        // so the zero rows need an exact 0.
        QCOMPARE(emfAt(*table, celsius), emf);
    }

    void rtdSpotValues_data()
    {
        QTest::addColumn<int>("celsius");
        QTest::addColumn<double>("ohm");
        QTest::newRow("-200") << -200 << 185.2;
        QTest::newRow("-100") << -100 << 602.56;
        QTest::newRow("0") << 0 << 1000.0;
        QTest::newRow("50") << 50 << 1193.97;
        QTest::newRow("100") << 100 << 1385.05;
        QTest::newRow("900") << 900 << 4049.69;
    }

    void rtdSpotValues()
    {
        QFETCH(int, celsius);
        QFETCH(double, ohm);
        const ThermoTables::Table &rtd = ThermoTables::instance().TABLE_RTD;
        // One point per degree from -200 to 900: 900 + 200 + 1 = 1101.
        QCOMPARE(int(rtd.t.size()), 1101);
        QCOMPARE(emfAt(rtd, celsius), ohm);
        QVERIFY(rtd.tSorted && rtd.vSorted);
    }

    // The binary search is only taken on a column that never decreases, and
    // there it must find exactly the entry the plain scan finds — including
    // repeated EMFs (N at -270/-269) and values within the 1e-5 tolerance.
    void searchMatchesScan()
    {
        const ThermoTables &tables = ThermoTables::instance();
        const ThermoTables::Table *all[] = {
            &tables.TABLE_K,
            &tables.TABLE_J,
            &tables.TABLE_E,
            &tables.TABLE_T,
            &tables.TABLE_N,
            &tables.TABLE_R,
            &tables.TABLE_S,
            &tables.TABLE_B,
            &tables.TABLE_RTD,
        };
        for (const ThermoTables::Table *table : all) {
            for (const std::vector<double> *column : { &table->t, &table->v }) {
                // Compares addresses, not contents, to tell which column this is and pick its
                // flag.
                const bool sorted = column == &table->t ? table->tSorted : table->vSorted;
                // Must agree both ways: a sorted column flagged as unsorted fails too.
                QCOMPARE(sorted, std::is_sorted(column->begin(), column->end()));
                // Far below and far above the entries: the expected results are index 0 and the
                // column size.
                QVector<double> probes = { -1e9, 1e9 };
                for (size_t i = 0; i < column->size(); ++i) {
                    const double e = (*column)[i];
                    // Offsets up to 9e-6 stay inside the 1e-5 tolerance and 1.1e-5 falls just
                    // outside, so both sides of the boundary are tried at each entry.
                    for (double d : { 0.0, 1e-6, -1e-6, 9e-6, -9e-6, 1.1e-5, -1.1e-5, 4e-4 })
                        probes << e + d;
                }
                for (double p : probes) {
                    const int expected = linearFirstAtOrAbove(*column, p);
                    // The message prints 17 significant digits, enough to restore the exact
                    // double; fewer could hide an offset of 1e-6.
                    if (tableFirstAtOrAbove(*column, sorted, p) != expected)
                        QFAIL(qPrintable(QString("probe %1").arg(p, 0, 'g', 17)));
                }
            }
        }
        // B's EMF dips below 0 near 21 °C: its column must take the scan.
        QVERIFY(!tables.TABLE_B.vSorted);
        QVERIFY(tables.TABLE_N.vSorted);
        // Keeps the repeated value in the data: a binary search may land on the second of two
        // equal entries, yet must report the first.
        QCOMPARE(emfAt(tables.TABLE_N, -270), emfAt(tables.TABLE_N, -269));
    }
};

QTEST_GUILESS_MAIN(TestThermoTables)
#include "tst_thermotables.moc"
