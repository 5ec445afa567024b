// The value table: number texts, the marker texts of each input type, the
// rows announced for the part in view, rebuilding, and the model staying
// consistent while pool threads write cells and the GUI thread rebuilds it.
#include "CalcRig.h"
#include "GlobalConst.h"
#include "RootControls.h"
#include "model/TableValueModel.h"

#include <QAbstractItemModelTester>
#include <QQmlContext>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWriteLocker>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Replaces the open channel names and their lookup map together. The table takes its rows from
// this list, but only when it is rebuilt, so a call here has to be followed by clearData() before
// the cells match.
void setOpen(const QStringList &names)
{
    // The lock is held until the function returns, so a thread that reads under the same lock
    // cannot find the new names beside the old map.
    QWriteLocker lock(&gChListsLock);
    gChOpens = names;
    gChannels.clear();
    for (const QString &n : names)
        gChannels.insert(n, true);
}

// Numbers the names from 1, so row r holds W(r+1): channels(3) gives W1, W2, W3. A count of 0
// gives an empty list and thus a table without rows.
QStringList channels(int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << QStringLiteral("W%1").arg(n);
    return names;
}

// Rebuilds the table with `rows` rows and lets its own announcement pass.
TableValueModel *tableWith(int rows)
{
    // The channels are set before clearData(), which builds one row per open channel. Handling the
    // pending events afterwards keeps the rebuild's late signals out of any QSignalSpy a test
    // creates next.
    setOpen(channels(rows));
    TableValueModel *table = TableValueModel::getInstance();
    table->clearData();
    QCoreApplication::processEvents();
    return table;
}

// Columns are offsets from ChRole: 0 is the channel name, 1 the current value, 2 to 5 the
// statistics, 6 to 8 the cursor readings and 9 to 18 the calculation results. An invalid QVariant
// comes back as an empty string, so this helper cannot tell a missing cell from an empty one.
QString cell(int row, int column)
{
    TableValueModel *t = TableValueModel::getInstance();
    return t->data(t->index(row), TableValueModel::ChRole + column).toString();
}

} // namespace

// The tests share one table, the singleton, and one global list of open channels, both of which
// outlive each test. A test that reads cells therefore rebuilds the table first and must not count
// on what an earlier one left behind.
class TestValueTable : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row. Two rows of
    // announcedRows use position 100; without the return to 0 the second would set an unchanged
    // position and see no signal.
    void init()
    {
        TableValueModel::getInstance()->setYAxisPos(0);
        QCoreApplication::processEvents();
    }

    void reserve5ValidFigure_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below 1e-9") << 0.0000000009 << "0";
        QTest::newRow("zero") << 0.0 << "0";
        // Five significant digits of 12.34565 reach the third decimal; the 6 that follows lifts
        // 12.345 to 12.346. The negative value rounds by its magnitude in the same way.
        QTest::newRow("half up") << 12.34565 << "12.346";
        QTest::newRow("negative half") << -12.34565 << "-12.346";
        QTest::newRow("short") << 9.5 << "9.5";
        // Six whole digits do not fit into five significant ones, so the text changes to exponent
        // form. Leading zeros of a small value do not count, which is why the next row keeps eight
        // decimals.
        QTest::newRow("large") << 123456.5 << "1.2346e+05";
        QTest::newRow("small") << 0.000123456 << "0.00012346";
    }
    void reserve5ValidFigure()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TableValueModel::reserve5ValidFigure(value), text);
    }

    void roles()
    {
        const QHash<int, QByteArray> names = TableValueModel::getInstance()->roleNames();
        // 256 to 274 inclusive makes 19 roles. The numbers are fixed here because cell() and the
        // column loops rely on them being consecutive: BsubA is column 264 - 256 = 8 and calc10 is
        // column 18.
        QCOMPARE(names.size(), 19);
        QCOMPARE(names.value(256), QByteArray("ch"));
        QCOMPARE(names.value(264), QByteArray("BsubA"));
        QCOMPARE(names.value(265), QByteArray("calc1"));
        QCOMPARE(names.value(274), QByteArray("calc10"));
    }

    // Values as the conversion stores them (floats), through showSymbol.
    void markers_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        // Only the value goes through float, since a marker such as 16.3835 has a slightly
        // different double after that step. The texts are read as UTF-8 for the sake of °C and Ω.
        auto row = [](const char *name, int unitId, int type, double range, double value,
                       double divisor, const char *unit, const char *text) {
            QTest::newRow(name) << unitId << type << range << double(float(value)) << divisor
                                << QString::fromUtf8(unit) << QString::fromUtf8(text);
        };
        row("10V over", 1, 0, 10, 16.3835, 1, "V", "+OVER");
        row("10V under", 1, 0, 10, -16.384, 1, "V", "-OVER");
        row("10V no data", 1, 0, 10, 16.3825, 1, "V", "NO DATA");
        row("10V number", 1, 0, 10, 9.5, 1, "V", "9.50V");
        // The value is divided by the divisor before it is printed: 0.0095 / 0.001 = 9.5, shown as
        // 9.50mV.
        row("10V in mV", 1, 0, 10, 0.0095, 0.001, "mV", "9.50mV");
        // Markers scale with the range: a range of 0.01 is a thousandth of 10, so its over marker
        // is 16.3835 / 1000 = 0.0163835. Range 0, in the next rows, uses the same markers as range
        // 10.
        row("10mV over", 1, 0, 0.01, 0.0163835, 1, "V", "+OVER");
        row("1-5V over", 1, 0, 0, 16.3835, 1, "V", "+OVER");
        row("1-5V no data", 1, 0, 0, 16.3825, 1, "V", "NO DATA");
        row("1-5V number", 1, 0, 0, 3.0, 1, "V", "3.00V");
        // For this range 3276.6 and 3276.7 differ by one step but have different meanings, so the
        // comparison has to be fine enough to keep burnout and over-range apart.
        row("Tc 2000 burnout (k 1000)", 1, 1, 2000, 3276.6, 1, "°C", "BURNOUT");
        row("Tc 2000 over", 1, 1, 2000, 3276.7, 1, "°C", "+OVER");
        row("Tc 100 no data", 1, 1, 100, 327.65, 1, "°C", "NO DATA");
        row("Tc 100 under", 1, 1, 100, -327.68, 1, "°C", "-OVER");
        row("Tc number", 1, 1, 500, 25.5, 1, "°C", "25.50°C");
        row("RTD over", 1, 2, 500, 1638.35, 1, "°C", "+OVER");
        // Input type 2 has no burnout text, so 1638.3, just below its over marker 1638.35, has to
        // stay an ordinary number.
        row("RTD has no burnout", 1, 2, 500, 1638.3, 1, "°C", "1638.3°C");
        row("humidity over", 1, 3, 100, 3276.7, 1, "%rh", "+OVER");
        row("humidity no data", 1, 3, 100, 3276.5, 1, "%rh", "NO DATA");
        row("humidity number", 1, 3, 100, 55, 1, "%rh", "55.00%rh");
        row("logic high", 0, 7, 0, 1, 1, "", "H");
        row("logic low", 0, 7, 0, 0, 1, "", "L");
        // The same 16.3835 that means +OVER for input type 0 is a plain reading for type 4, and it
        // is printed with five significant digits.
        row("resistance keeps numbers", 1, 4, 10, 16.3835, 1, "Ω", "16.384Ω");
        // The record is that of a voltage input with range 10, yet unit 12 gets a number: the unit
        // id is decisive before the input type's markers are looked at.
        row("wave math equal to a marker", 12, 0, 10, 16.3835, 1, "V", "16.384V");
        row("infinite", 1, 0, 10, std::numeric_limits<double>::infinity(), 1, "V", "-");
    }
    void markers()
    {
        QFETCH(int, unitId);
        QFETCH(int, inputType);
        QFETCH(double, range);
        QFETCH(double, value);
        QFETCH(double, divisor);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        // The rebuild sets the cell back to "-", so a text from the previous data row cannot
        // satisfy the comparison.
        TableValueModel *table = tableWith(1);
        const ChMessage rec = markerRecord(inputType, range);
        table->showSymbol(unitId, 0, 1, &rec, value, divisor, unit);
        QCOMPARE(cell(0, 1), text);
    }

    // A value in the channel's unit shows the decimals the channel's
    // display gives, as a fixed count, so that a column reads alike, within
    // five significant digits; the statistics and cursor columns of the row
    // follow; calculation results keep five significant digits, and a
    // rebuilt row forgets the decimals.
    void channelDecimals_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("10V, 2 decimals") << 1 << 2 << 1.23456 << 1.0 << "V" << "1.23V";
        QTest::newRow("whole, 2 decimals") << 1 << 2 << 5.0 << 1.0 << "V" << "5.00V";
        QTest::newRow("one decimal, 2 shown") << 1 << 2 << -3.2 << 1.0 << "V" << "-3.20V";
        QTest::newRow("zero, 2 decimals") << 1 << 2 << 0.0 << 1.0 << "V" << "0.00V";
        // -0.004 rounds to zero at two decimals, and the minus sign has to go with it, or the cell
        // would read -0.00V.
        QTest::newRow("rounds to zero, no sign") << 1 << 2 << -0.004 << 1.0 << "V" << "0.00V";
        QTest::newRow("last decimal") << 1 << 2 << 0.01 << 1.0 << "V" << "0.01V";
        // Halves round away from zero, so -1.235 becomes -1.24 and not -1.23.
        QTest::newRow("half rounds up") << 1 << 2 << -1.235 << 1.0 << "V" << "-1.24V";
        QTest::newRow("3 decimals") << 1 << 3 << 9.5 << 1.0 << "V" << "9.500V";
        // The decimals apply after the division: -1.2345678 / 0.001 = -1234.5678, which one
        // decimal turns into -1234.6.
        QTest::newRow("in mV, 1 decimal")
            << 1 << 1 << -1.2345678 << 0.001 << "mV" << "-1234.6mV";
        // The five-digit limit wins over the decimals: four whole digits leave room for one
        // decimal, five leave none, and six lead to exponent form.
        QTest::newRow("whole part leaves 1 of 2 decimals")
            << 1 << 2 << 1638.3 << 1.0 << "V" << "1638.3V";
        QTest::newRow("five whole digits, no decimal") << 1 << 2 << 16383.5 << 1.0 << "V"
                                                       << "16384V";
        QTest::newRow("large stays five digits") << 1 << 2 << 123456.5 << 1.0 << "V"
                                                 << "1.2346e+05V";
        QTest::newRow("no decimals") << 1 << 0 << 25.5 << 1.0 << "V" << "26V";
        QTest::newRow("wave math, its own decimals") << 12 << 1 << 3.14159 << 1.0 << "V"
                                                     << "3.1V";
    }
    void channelDecimals()
    {
        QFETCH(int, unitId);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(double, divisor);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        TableValueModel *table = tableWith(1);
        ChMessage rec = markerRecord(0, 10);
        // Both places that hold decimals get the same count, so one record serves either kind of
        // unit: unit 12 takes them from waveArgs, the others from the input's display settings.
        // waveArgs has to be allocated before it is written.
        rec.voltage->display.decimalsPlace = decimals;
        rec.waveArgs = std::make_unique<WaveClacArgs>();
        rec.waveArgs->decimalsPlace = decimals;
        table->showSymbol(unitId, 0, 1, &rec, value, divisor, unit);
        QCOMPARE(cell(0, 1), text);
        // The statistics (maximum, minimum, average, peak-to-peak) and the
        // cursor readings (A, B, B - A) of the row follow.
        for (int column = 2; column <= 8; ++column) {
            // changeVal() is given no record, so the decimals can only come from what showSymbol()
            // stored for the row. That call has to come first.
            table->changeVal(0, column, value, divisor, unit);
            QCOMPARE(cell(0, column), text);
        }
        // Column 9 is the first calculation column and ignores the row's decimals: 1.23456 keeps
        // five significant digits and reads 1.2346V.
        table->changeVal(0, 9, 1.23456, 1, QStringLiteral("V"));
        QCOMPARE(cell(0, 9), QStringLiteral("1.2346V"));
        // After the rebuild the row has no stored decimals, so column 4, which followed them a
        // moment ago, falls back to five significant digits.
        table->clearData();
        table->changeVal(0, 4, 1.23456, 1, QStringLiteral("V"));
        QCOMPARE(cell(0, 4), QStringLiteral("1.2346V"));
    }

    // The statistics columns of a run through the real calculation: an
    // over-range sample stands for a reading beyond the range on its side,
    // so it decides the maximum, the minimum, the average and the
    // peak-to-peak it enters ("-" where the two sides leave the result
    // open); no-data and burnt-out samples never enter them, and while
    // nothing else came they show what the current value shows.
    void statisticsWithMarkers_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<QVector<double>>("samples");
        // Current value, maximum, minimum, average, peak-to-peak.
        QTest::addColumn<QStringList>("texts");
        // These are the markers of range 10 divided by ten, as the range here is 1.
        const double over1V = 1.63835, under1V = -1.6384, noData1V = 1.63825;
        // The samples are taken by value because the loop below changes them in place.
        auto row = [](const char *name, int type, double range, QVector<double> samples,
                       QStringList texts) {
            for (double &x : samples)
                x = double(float(x)); // as the conversion stores them
            QTest::newRow(name) << type << range << samples << texts;
        };
        // With samples beyond both ends the average could lie anywhere, hence "-". The
        // peak-to-peak is still known to exceed the range, hence +OVER.
        row("1V, +-4V signal", 0, 1, { 0.5, over1V, under1V, 0.2 },
            { "0.2V", "+OVER", "-OVER", "-", "+OVER" });
        row("1V, above only", 0, 1, { 0.5, over1V, 0.3 },
            { "0.3V", "+OVER", "0.3V", "+OVER", "+OVER" });
        // The maximum is a real -0.5 and the minimum lies somewhere below the range, so their
        // difference is too large to state and reads +OVER.
        row("1V, below only", 0, 1, { -0.5, under1V },
            { "-OVER", "-0.5V", "-OVER", "-OVER", "+OVER" });
        // When both maximum and minimum lie above the range, their difference could be anything,
        // so the peak-to-peak is "-".
        row("1V, always above", 0, 1, { over1V, over1V },
            { "+OVER", "+OVER", "+OVER", "+OVER", "-" });
        // The three no-data samples do not count towards the average: (0.5 - 0.3) / 2 = 0.1, and
        // the peak-to-peak is 0.5 + 0.3 = 0.8. The current value still shows the last sample, NO
        // DATA.
        row("1V, no data between", 0, 1, { noData1V, 0.5, noData1V, -0.3, noData1V },
            { "NO DATA", "0.5V", "-0.3V", "0.1V", "0.8V" });
        row("1V, over and no data", 0, 1, { noData1V, 0.5, over1V, noData1V },
            { "NO DATA", "+OVER", "0.5V", "+OVER", "+OVER" });
        row("1V, only no data", 0, 1, { noData1V, noData1V },
            { "NO DATA", "NO DATA", "NO DATA", "NO DATA", "NO DATA" });
        row("humidity, above and no data", 3, 100, { 55, 3276.7, 3276.5, 45 },
            { "45.0%rh", "+OVER", "45.0%rh", "+OVER", "+OVER" });
        row("humidity, both sides", 3, 100, { 3276.7, -3276.8, 50 },
            { "50.0%rh", "+OVER", "-OVER", "-", "+OVER" });
        row("1-5V, below and no data", 0, 0, { 3.0, -16.384, 16.3825, 2.0 },
            { "2.0V", "3.0V", "-OVER", "-OVER", "+OVER" });
        row("Tc 2000, above and burn-out", 1, 2000, { 25.5, 3276.7, 3276.6 },
            { "BURNOUT", "+OVER", "25.5°C", "+OVER", "+OVER" });
        row("Tc 2000, only burn-out", 1, 2000, { 3276.6 },
            { "BURNOUT", "BURNOUT", "BURNOUT", "BURNOUT", "BURNOUT" });
        // 327.65 is the no-data value of this range and is left out: the average is (20 + 30) / 2
        // = 25 and the peak-to-peak 10.
        row("Tc 100, no markers", 1, 100, { 20, 327.65, 30 },
            { "30.0°C", "30.0°C", "20.0°C", "25.0°C", "10.0°C" });
    }
    void statisticsWithMarkers()
    {
        QFETCH(int, inputType);
        QFETCH(double, range);
        QFETCH(QVector<double>, samples);
        QFETCH(QStringList, texts);
        CalcRig rig;
        rig.open({ "U1-1" });
        rig.setInput("U1-1", inputType, range);
        // The channel is opened and its input set before the run starts, and the table is rebuilt
        // after that, so row 0 exists when the results are written.
        rig.model->testStart();
        TableValueModel *table = TableValueModel::getInstance();
        table->clearData();
        for (double x : samples)
            rig.model->dataOperation(QStringLiteral("U1-1"), x);
        // dataOperation() takes in one sample at a time; instantData() then puts the results into
        // the table. The cells are read straight after it, without a turn of the event loop.
        rig.model->instantData();
        QStringList shown;
        for (int column = 1; column <= 5; ++column)
            shown << cell(0, column);
        QCOMPARE(shown, texts);
        // The table and the channel list outlive the rig, so the run is stopped and both are
        // emptied for the next data row.
        rig.model->testStop();
        setOpen({});
        table->clearData();
    }

    void missingRecordWarnsAndKeepsTheCell()
    {
        TableValueModel *table = tableWith(1);
        table->changeVal(0, 1, QStringLiteral("kept"));
        ChMessage rec; // no per-type records
        const struct
        {
            int type;
            const char *warning;
        } cases[] = { { 0, "chMessage->mInputVoltage is NULL!" },
            { 1, "chMessage->mInputTc is NULL!" }, { 2, "chMessage->mInputRTD is NULL!" },
            { 3, "chMessage->mInputHumidity is NULL!" } };
        for (const auto &c : cases) {
            rec.inputType = quint8(c.type);
            // The expected message has to be registered before the call that logs it. Qt Test also
            // fails the test if the warning never comes, so this checks the warning as well as
            // silencing it.
            QTest::ignoreMessage(QtWarningMsg, c.warning);
            table->showSymbol(1, 0, 1, &rec, 16.3835, 1, QStringLiteral("V"));
            QCOMPARE(cell(0, 1), QStringLiteral("kept"));
        }
        // A null record leaves the cell alone too; no message is expected for it.
        table->showSymbol(1, 0, 1, nullptr, 1.0, 1, QString());
        QCOMPARE(cell(0, 1), QStringLiteral("kept"));
    }

    void announcedRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("yAxisPos");
        QTest::addColumn<int>("first"); // -1: nothing announced
        QTest::addColumn<int>("last");
        // Sixteen rows are announced from the first one in view: position 100 starts at row 2 and
        // ends at row 17. With ten rows the end is cut to row 9, and a negative position counts as
        // the top.
        QTest::newRow("40 rows") << 40 << 100 << 2 << 17;
        QTest::newRow("10 rows") << 10 << 100 << 2 << 9;
        QTest::newRow("flick above the top") << 40 << -60 << 0 << 15;
        QTest::newRow("no rows") << 0 << 100 << -1 << -1;
        QTest::newRow("no rows, above the top") << 0 << -60 << -1 << -1;
        // Position 420 lies beyond the last of three rows, so first would be greater than last;
        // nothing may be announced then.
        QTest::newRow("scrolled past the end") << 3 << 420 << -1 << -1;
    }
    void announcedRows()
    {
        QFETCH(int, rows);
        QFETCH(int, yAxisPos);
        QFETCH(int, first);
        QFETCH(int, last);
        TableValueModel *table = tableWith(rows);
        // The spies are created after tableWith(), so they count only what the scrolling causes.
        QSignalSpy changed(table, &TableValueModel::dataChanged);
        QSignalSpy moved(table, &TableValueModel::yAxisPosChanged);
        table->setYAxisPos(yAxisPos);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(changed.count(), 0); // announced later, on the model's thread
        if (first < 0) {
            // A signal that must not come can only be checked by running the event loop for a
            // while; an immediate check would pass before the queued announcement had its chance.
            QTest::qWait(50);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 30000);
        const QModelIndex top = changed.at(0).at(0).value<QModelIndex>();
        const QModelIndex bottom = changed.at(0).at(1).value<QModelIndex>();
        QCOMPARE(top.row(), first);
        QCOMPARE(bottom.row(), last);
        // An empty role list in dataChanged means that all roles may have changed, so a view reads
        // every column of the rows again.
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
        table->setYAxisPos(yAxisPos); // unchanged: nothing
        QCOMPARE(moved.count(), 1);
    }

    void clearDataWithoutChannels()
    {
        TableValueModel *table = tableWith(3);
        QCOMPARE(table->rowNum(), 3);
        QCOMPARE(cell(2, 0), QStringLiteral("W3"));
        for (int c = 1; c < 19; ++c)
            QCOMPARE(cell(2, c), QStringLiteral("-"));
        // Emptying the channel list does not touch the three rows; they go when clearData() runs.
        // The spy starts in between and sees just the change from 3 to 0.
        setOpen({});
        QSignalSpy rowNum(table, &TableValueModel::rowNumChanged);
        QTest::ignoreMessage(QtInfoMsg, "clearData  enter");
        QTest::ignoreMessage(QtInfoMsg, "clearData  over");
        table->clearData();
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->rowNum(), 0);
        QCOMPARE(rowNum.count(), 1);
    }

    void cellsOutsideTheTable()
    {
        TableValueModel *table = tableWith(2);
        const double inf = std::numeric_limits<double>::infinity();
        // Two rows make row 2 the first one outside. The calls vary between a number, infinity and
        // a ready text because each of these ways of writing has to check row and column,
        // including negative ones.
        table->changeVal(2, 1, 1.0, 1, QStringLiteral("V"));
        table->changeVal(5, 1, inf, 1, QStringLiteral("V"));
        table->changeVal(-1, 1, QStringLiteral("x"));
        table->changeVal(0, 19, QStringLiteral("x"));
        table->changeVal(0, -1, inf, 1, QString());
        QCOMPARE(table->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 1; c < 19; ++c)
                QCOMPARE(cell(r, c), QStringLiteral("-"));
        // Column 18 is the last valid one, so this write has to arrive: 2.5 / 0.001 = 2500.
        table->changeVal(1, 18, 2.5, 0.001, QStringLiteral("mV"));
        QCOMPARE(cell(1, 18), QStringLiteral("2500mV"));
        table->changeVal(1, 18, std::nan(""), 1, QStringLiteral("V"));
        QCOMPARE(cell(1, 18), QStringLiteral("-"));
        // The QVariant itself is checked here, since cell() would turn an invalid one into an
        // empty string.
        QVERIFY(!table->data(table->index(2), TableValueModel::ChRole).isValid());
        QVERIFY(!table->data(table->index(0), TableValueModel::ChRole - 1).isValid());
        QVERIFY(!table->data(table->index(0), TableValueModel::Calc10Role + 1).isValid());
        QVERIFY(!table->data(QModelIndex(), TableValueModel::ChRole).isValid());
        table->addData({});
        QCOMPARE(table->rowCount(), 2);
    }

    // Pool threads write cells, run the statistics and refresh the table
    // while the GUI thread rebuilds it, scrolls and edits the calculation
    // rows; the model tester checks every signal against the model.
    void concurrentWritersAndRebuilds()
    {
        CalcRig rig;
        const QStringList open { "U1-1", "U1-2", "U1-3", "W1", "W2" };
        rig.open(open);
        rig.model->setNumCalcSwitch(true);
        rig.model->testStart();
        TableValueModel *table = TableValueModel::getInstance();
        table->clearData();
        // In QtTest mode a broken model rule, such as row signals that do not match the row count,
        // fails the test. The tester is attached after the rebuild and watches until the function
        // ends.
        QAbstractItemModelTester tester(table, QAbstractItemModelTester::FailureReportingMode::QtTest);

        std::atomic<bool> stop { false };
        QList<QFuture<void>> writers;
        for (int w = 0; w < 3; ++w) {
            // Everything but w is captured by reference, so these locals must live until the
            // writers have finished. w is copied because the loop changes it while the tasks are
            // already running.
            writers << QtConcurrent::run([&, w] {
                int n = 0;
                while (!stop.load()) {
                    // Rows run from 0 to 7 while the table has five, so some writes deliberately
                    // miss it and test the bounds check during rebuilds. Columns run from 1 to 18.
                    const int row = (n + w) % 8;
                    table->changeVal(row, 1 + n % 18, n * 0.5, 1, QStringLiteral("V"));
                    table->changeVal(row, 9, QStringLiteral("x"));
                    for (const QString &ch : open)
                        rig.model->dataOperation(ch, double(n % 7));
                    if (n % 16 == 0) {
                        rig.model->instantData();
                        rig.model->numCalcData();
                        table->updateCurData();
                    }
                    ++n;
                }
            });
        }
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        while (clock.elapsed() < 600) {
            // The positions cycle through -20, 22, 64, 106 and 148, so one in five lies above the
            // top.
            table->setYAxisPos((round % 5) * 42 - 20);
            if (round % 3 == 0)
                table->clearData();
            QJsonArray rows = rig.model->getAllNumArgs();
            QJsonObject first = rows.at(0).toObject();
            // QJsonArray and QJsonObject hand out copies, so the edited row has to be put back
            // with replace(). The type cycles from 9 to 13 to keep changing the calculation while
            // numCalcData() runs.
            first.insert(QStringLiteral("type"), 9 + round % 5);
            rows.replace(0, first);
            rig.model->setAllNumArgs(rows);
            if (round % 4 == 0) {
                // This is reached every fourth round, so the switch goes on at rounds 0, 8, 16 and
                // off at 4, 12, 20.
                rig.model->setNumCalcSwitch(round % 8 == 0);
                rig.model->chChange(ModelBase::openChToUnitAndCh(), { "Unit1", "Wave Math" });
            }
            QCoreApplication::processEvents();
            ++round;
        }
        // The order matters: stop the writers, wait for them, then deliver the signals they left
        // queued. Only then is the table at rest and its row count worth comparing.
        stop.store(true);
        for (QFuture<void> &f : writers)
            f.waitForFinished();
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), open.size());
        QCOMPARE(cell(0, 0), QStringLiteral("U1-1"));
        rig.model->testStop();
        setOpen({});
        table->clearData();
    }

    void contextPropertyOfTheRootWindow()
    {
        HubFixture hub;
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        hub.hub();
        RootControls controls;
        QVERIFY(controls.root);
        QObject *model
            = controls.engine.rootContext()->contextProperty("TableValueModel").value<QObject *>();
        // The pointers themselves are compared: QML has to see the same singleton the C++ code
        // writes to, not a second table. The cast gives both sides the same type, as QCOMPARE
        // needs.
        QCOMPARE(model, static_cast<QObject *>(TableValueModel::getInstance()));
    }
};

// The include below is needed because the Q_OBJECT class is defined in this .cpp file; without the
// moc output its meta-object code would be missing at link time.
QTEST_MAIN(TestValueTable)
#include "tst_valuetable.moc"
