// Running statistics and the numerical calculation table: the per-sample
// update, the threshold rows, the value-table columns, the results saved at
// the end of a run, the table's JSON forms and the recalculation from the
// buffer files.
#include "CalcRig.h"
#include "GlobalConst.h"
#include "data/BufferFileOpr.h"
#include "model/TableValueModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// 16.3825 has no exact float form, so the cast changes the value slightly. The samples in the
// buffer files are floats too, so a marker written there as float(kNoData10V) reads back as this
// same double.
const double kNoData10V = double(float(10 * 1.63825)); // as the conversion stores it

// Builds a row in the form that setAllNumArgs takes and getAllNumArgs returns, with unit and
// channel given by name. All five keys are present even when a type does not use them, because
// jsonForms compares the returned table with this one as a whole.
QJsonObject rowObj(int type, const QString &unit = "ALL CH", const QString &ch = QString(),
    double threshold = 0, int method = 0)
{
    return { { "type", type }, { "targetUnit", unit }, { "targetChName", ch },
        { "threshold", threshold }, { "method", method } };
}

// Ten rows: the given ones first, the rest off.
QJsonArray table(const QList<QJsonObject> &rows)
{
    // setAllNumArgs ignores a table that does not have exactly ten rows, so short lists are filled
    // up with type 0. The position in the array is also the index into calcSlots and the offset
    // from column 9 in the value table.
    QJsonArray array;
    for (int i = 0; i < 10; ++i)
        array.append(i < rows.size() ? rows.at(i) : rowObj(0));
    return array;
}

QString cell(int row, int column)
{
    // The roles of the value table follow each other from ChRole, so column 0 is the channel name
    // and a column number is simply an offset from it.
    TableValueModel *t = TableValueModel::getInstance();
    return t->data(t->index(row), TableValueModel::ChRole + column).toString();
}

QString displayUnits(CalcRig &rig, const QString &ch)
{
    const DisplayArg *d = rig.unitOf(ch)->getDisplayOfInput(ch);
    return d ? d->units : QString();
}

// The text the table shows for a value of a channel in its display unit:
// a calculation result with five significant digits, a value in the
// channel's columns with the channel's decimals.
QString shown(CalcRig &rig, const QString &ch, double value, bool result = false)
{
    const DisplayArg *d = rig.unitOf(ch)->getDisplayOfInput(ch);
    // The value is divided by the divisor of its display unit before it is turned into text, and
    // the unit follows without a space. A decimals argument of -1 selects the form for results; it
    // also serves a channel without a display entry, whose unit is then empty.
    const QString units = displayUnits(rig, ch);
    return TableValueModel::valueText(value / ModelBase::unitDivisor(units),
               result || !d ? -1 : d->decimalsPlace)
        + units;
}

} // namespace

// Each test builds its own CalcRig, so switches, table rows and statistics start afresh; what the
// tests share is the value table singleton.
class TestNumerical : public QObject
{
    Q_OBJECT
private slots:
    // The value table outlives the rig, so rows left by one test would otherwise still be there
    // when the next one reads its cells by row number.
    void cleanup() { TableValueModel::getInstance()->clearData(); }

    // Three no-data markers, then 1.0 and 3.0.
    void voltageExample()
    {
        CalcRig rig;
        rig.setInput("U1-1", 0, 10);
        rig.open({ "U1-1" });
        rig.model->setRecordInterval(0.1);
        const int before = rig.rec("U1-1")->stateId;
        // testStart has to bring the state back to 0 from whatever it was. Raising it first shows
        // that the reset really happens.
        rig.model->stateIdAddOne();
        QCOMPARE(rig.rec("U1-1")->stateId, before + 1);
        rig.model->testStart();
        QCOMPARE(rig.rec("U1-1")->stateId, 0);
        // The markers stay out of the average and the extremes but still take up sample positions,
        // which matters for the time to maximum below.
        for (int i = 0; i < 3; ++i)
            rig.model->dataOperation("U1-1", kNoData10V);
        rig.model->dataOperation("U1-1", 1.0);
        rig.model->dataOperation("U1-1", 3.0);
        const ChMessage *r = rig.rec("U1-1");
        QCOMPARE(r->currentValue, 3.0);
        QCOMPARE(r->average, 2.0);
        QCOMPARE(r->maximum, 3.0);
        // 3.0 is the second legal sample after three markers, so its zero-based position is 2 + 3
        // - 1 = 4, which gives 0.4 s at an interval of 0.1 s.
        QCOMPARE(r->timeToMax, (2 + 3 - 1) * 0.1);
        QCOMPARE(r->minimum, 1.0);
        // The first legal sample sets the minimum with time 0.0, even though three markers came
        // before it. A time is counted from the sample position when a later sample replaces an
        // extreme.
        QCOMPARE(r->timeToMin, 0.0);
        QCOMPARE(r->peakToPeak, 2.0);

        TableValueModel *t = TableValueModel::getInstance();
        t->clearData();
        // instantData fills columns 1 to 5 with the current value, maximum, minimum, average and
        // peak-to-peak value, in that order.
        rig.model->instantData();
        QCOMPARE(cell(0, 0), QStringLiteral("U1-1"));
        QCOMPARE(cell(0, 1), shown(rig, "U1-1", 3.0));
        QCOMPARE(cell(0, 2), shown(rig, "U1-1", 3.0));
        QCOMPARE(cell(0, 3), shown(rig, "U1-1", 1.0));
        QCOMPARE(cell(0, 4), shown(rig, "U1-1", 2.0));
        QCOMPARE(cell(0, 5), shown(rig, "U1-1", 2.0));
        // A marker replaces the current value only; the average gathered so far stays at 2.0.
        rig.model->dataOperation("U1-1", kNoData10V);
        rig.model->instantData();
        QCOMPARE(cell(0, 1), QStringLiteral("NO DATA"));
        QCOMPARE(cell(0, 4), shown(rig, "U1-1", 2.0));

        // A channel whose statistics are not of this run is left alone.
        rig.model->stateIdAddOne();
        // The sample is taken into the record while the state is not 0, but instantData passes the
        // channel over and the cell keeps its old text. Once the state is 0 again, the same 2.0
        // appears without a new sample.
        rig.model->dataOperation("U1-1", 2.0);
        rig.model->instantData();
        QCOMPARE(cell(0, 1), QStringLiteral("NO DATA"));
        rig.model->stateIdSetZero();
        rig.model->instantData();
        QCOMPARE(cell(0, 1), shown(rig, "U1-1", 2.0));
    }

    void peakToPeak_data()
    {
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("pp");
        // A difference smaller than 0.001 is reported as exactly 0: 1.0005 - 1.0 is 0.0005 and
        // vanishes, while 1.002 - 1.0 is about 0.002 and is kept.
        QTest::newRow("below 0.001") << 1.0005 << 0.0;
        QTest::newRow("equal") << 1.0 << 0.0;
        QTest::newRow("above") << 1.002 << 1.002 - 1.0;
    }
    void peakToPeak()
    {
        QFETCH(double, second);
        QFETCH(double, pp);
        CalcRig rig;
        rig.open({ "U1-1" });
        rig.model->testStart();
        rig.model->dataOperation("U1-1", 1.0);
        rig.model->dataOperation("U1-1", second);
        QCOMPARE(rig.rec("U1-1")->peakToPeak, pp);
    }

    void integrationAndAggregation()
    {
        CalcRig rig;
        rig.open({ "U1-1", "U1-2" });
        rig.model->setRecordInterval(0.5);
        rig.model->testStart();
        for (int i = 0; i < 10; ++i) {
            rig.model->dataOperation("U1-1", 2.0);
            rig.model->dataOperation("U1-2", i % 2 ? -1.0 : 0.0);
        }
        const ChMessage *a = rig.rec("U1-1");
        // The four entries are the signed, positive, negative and absolute sums, indexed by a
        // row's method. Ten samples of 2.0 add up to 20, and the integration is that sum times the
        // interval: 20 * 0.5 = 10.
        QCOMPARE(a->integration, (std::array<double, 4> { 10.0, 10.0, 0.0, 10.0 }));
        QCOMPARE(a->aggregation, (std::array<double, 4> { 20.0, 20.0, 0.0, 20.0 }));
        const ChMessage *b = rig.rec("U1-2");
        // Five of the ten samples are -1.0 and the others 0.0, so the signed and negative sums are
        // -5, the positive one 0 and the absolute one 5. Halved by the interval of 0.5 they give
        // the integration.
        QCOMPARE(b->aggregation, (std::array<double, 4> { -5.0, 0.0, -5.0, 5.0 }));
        QCOMPARE(b->integration, (std::array<double, 4> { -2.5, 0.0, -2.5, 2.5 }));
    }

    // Rows of types 10 and 12 on one channel keep their own values; a sample
    // equal to the threshold is OFF; illegal samples count neither way.
    void thresholdRows()
    {
        CalcRig rig;
        rig.setInput("U1-1", 0, 10);
        rig.open({ "U1-1", "U1-2" });
        rig.model->setNumCalcSwitch(true);
        // Row 0 covers both channels, row 1 only U1-1. Row 2 repeats the threshold of row 0 with
        // another type, to show that the type chooses the figure displayed, not what is counted.
        rig.model->setAllNumArgs(table({ rowObj(10, "ALL CH", "", 2), rowObj(12, "Unit1", "U1-1", 0.5),
            rowObj(9, "ALL CH", "", 2) }));
        rig.model->setRecordInterval(1.0);
        rig.model->testStart();
        for (double x : { 1.0, 2.0, 3.0, kNoData10V, 4.0 })
            rig.model->dataOperation("U1-1", x);
        rig.model->dataOperation("U1-2", 5.0);
        const ChMessage *a = rig.rec("U1-1");
        const CalcSlot &onTime = a->calcSlots[0];
        // Against the threshold 2 the samples 3 and 4 are ON, 1 and 2 are OFF and the marker is
        // skipped. At an interval of 1 s the times equal the counts, and the usage ratio is 2 of
        // 4, or 50 %.
        QCOMPARE(onTime.onTime, 2.0);
        QCOMPARE(onTime.offTime, 2.0);
        QCOMPARE(onTime.onCount, 2.0);
        QCOMPARE(onTime.offCount, 2.0);
        QCOMPARE(onTime.usageRatio, 50.0);
        const CalcSlot &onCount = a->calcSlots[1];
        QCOMPARE(onCount.onCount, 4.0);
        QCOMPARE(onCount.offCount, 0.0);
        QCOMPARE(onCount.onTime, 4.0);
        QCOMPARE(onCount.usageRatio, 100.0);
        QCOMPARE(a->calcSlots[2].usageRatio, 50.0);
        const ChMessage *b = rig.rec("U1-2");
        QCOMPARE(b->calcSlots[0].onCount, 1.0);
        QCOMPARE(b->calcSlots[1].onCount + b->calcSlots[1].offCount, 0.0); // not its row

        TableValueModel::getInstance()->clearData();
        rig.model->numCalcData();
        // Row i of the table goes to column 9 + i: type 10 shows the ON time, type 12 the ON count
        // and type 9 the usage ratio. A row that is off, or that does not cover the channel, shows
        // "-".
        QCOMPARE(cell(0, 9), QStringLiteral("2s"));
        QCOMPARE(cell(0, 10), QStringLiteral("4"));
        QCOMPARE(cell(0, 11), QStringLiteral("50%"));
        QCOMPARE(cell(0, 12), QStringLiteral("-"));
        QCOMPARE(cell(1, 9), QStringLiteral("1s"));
        QCOMPARE(cell(1, 10), QStringLiteral("-"));
    }

    // Off: no threshold counting, "-" in columns 9 to 18, nothing to save.
    void calculationOff()
    {
        CalcRig rig;
        rig.open({ "U1-1", "W1" });
        rig.model->setNumCalcSwitch(true);
        rig.model->setAllNumArgs(table({ rowObj(1), rowObj(12, "ALL CH", "", 0) }));
        rig.model->testStart();
        rig.model->dataOperation("U1-1", 1.0);
        TableValueModel::getInstance()->clearData();
        rig.model->instantData();
        rig.model->numCalcData();
        QCOMPARE(cell(0, 9), shown(rig, "U1-1", 1.0, true));
        QCOMPARE(cell(0, 10), QStringLiteral("1"));
        // Switching off must blank the result columns at once, without waiting for the next
        // numCalcData. This includes the line of W1, which never had a sample.
        rig.model->setNumCalcSwitch(false);
        for (int row = 0; row < 2; ++row)
            for (int c = 9; c < 19; ++c)
                QCOMPARE(cell(row, c), QStringLiteral("-"));
        QCOMPARE(cell(0, 1), shown(rig, "U1-1", 1.0));
        // 2.0 lies above the threshold 0 and would be counted as ON. The count stays at 1, so
        // switching off stops the counting but does not clear what was counted before.
        rig.model->dataOperation("U1-1", 2.0);
        QCOMPARE(rig.rec("U1-1")->calcSlots[1].onCount, 1.0);
        rig.model->numCalcData();
        QCOMPARE(cell(0, 10), QStringLiteral("-"));

        // It is the table of type 0 rows that leaves nothing to save, not the switch: savedResults
        // gets its names and values without ever switching the calculation on.
        rig.model->setAllNumArgs(table({}));
        QVERIFY(rig.model->saveNumCalcNameAndUnits().first.isEmpty());
        QVERIFY(rig.model->saveNumCalcNameAndUnits().second.isEmpty());
        QVERIFY(rig.model->saveNumCalcVal().isEmpty());
    }

    // Names and units in row order, then channel order; the values in the
    // same order, NaN for a channel without a legal sample.
    void savedResults()
    {
        CalcRig rig;
        rig.setInput("U1-2", 0, 10);
        // The channels are opened out of order on purpose; the saved lists must still run U1-1,
        // U1-2, W1 within each row.
        rig.open({ "W1", "U1-2", "U1-1" });
        rig.setWave("W1", [](WaveClacArgs &a) { a.units = "kPa"; });
        // The fourth row has method 7, outside the four methods, and adds no entry at all. The row
        // on U1-2 alone adds one entry and the other four add three each, 13 in total.
        rig.model->setAllNumArgs(table({ rowObj(4), rowObj(9, "ALL CH", "", 1),
            rowObj(7, "Unit1", "U1-2", 0, 2), rowObj(8, "ALL CH", "", 0, 7), rowObj(5),
            rowObj(8, "ALL CH", "", 0, 3) }));
        rig.model->setRecordInterval(1.0);
        rig.model->testStart();
        rig.model->dataOperation("U1-1", 4.0);
        rig.model->dataOperation("U1-1", 3.0);
        rig.model->dataOperation("U1-2", kNoData10V);
        rig.model->dataOperation("W1", 16.3825);
        const auto saved = rig.model->saveNumCalcNameAndUnits();
        QCOMPARE(saved.first,
            (QStringList { "Minmum U1-1", "Minmum U1-2", "Minmum W1", "Usage ration U1-1",
                "Usage ration U1-2", "Usage ration W1", "Aggregation(Negative) U1-2",
                "Time to max U1-1", "Time to max U1-2", "Time to max W1",
                "Integration(ABS) U1-1", "Integration(ABS) U1-2", "Integration(ABS) W1" }));
        const QString u1 = displayUnits(rig, "U1-1");
        const QString u2 = displayUnits(rig, "U1-2");
        // Results in the measured quantity take the channel's own display unit, ratios and times
        // have fixed units, and an integration has an empty one. The empty entries are needed to
        // keep this list aligned with the names.
        QCOMPARE(saved.second,
            (QStringList { u1, u2, "kPa", "%", "%", "%", u2, "s", "s", "s", "", "", "" }));
        // The positions follow the names above: 7 is the time to maximum of U1-1, 0 because its
        // largest sample 4.0 came first, and 10 is its absolute integration, (4 + 3) * 1.0 = 7.
        const QList<double> values = rig.model->saveNumCalcVal();
        QCOMPARE(values.size(), saved.first.size());
        QCOMPARE(values.at(0), 3.0);
        QVERIFY(std::isnan(values.at(1)));
        QCOMPARE(values.at(2), 16.3825);
        // Both samples of U1-1 exceed the threshold 1, so a counted run would give 100 here.
        QCOMPARE(values.at(3), 0.0); // calculation off: nothing counted
        QVERIFY(std::isnan(values.at(6)));
        QCOMPARE(values.at(7), 0.0);
        QCOMPARE(values.at(10), 7.0);
        QVERIFY(std::isnan(values.at(11)));
    }

    // A row on a unit follows the unit's switched-on channels.
    void restrictedRowsFollowTheUnit()
    {
        CalcRig rig;
        QSignalSpy units(rig.model.get(), &OperationModel::sigAllUnitName);
        rig.model->chChange({ { "Unit1", { "U1-1", "U1-2" } } }, { "Unit1" });
        QCOMPARE(units.count(), 1);
        QCOMPARE(units.at(0).at(0).toStringList(), (QStringList { "ALL CH", "Unit1" }));
        QCOMPARE(rig.model->getChOfUnit("Unit1"), (QStringList { "U1-1", "U1-2" }));
        QVERIFY(rig.model->getChOfUnit("Remote2").isEmpty());
        // U1-5 is not among the channels of Unit1 and is replaced by the unit's first channel.
        // Remote2 is not in the unit list, so that row goes back to "ALL CH".
        rig.model->setAllNumArgs(table({ rowObj(1, "Unit1", "U1-5"), rowObj(1, "Remote2", "R2-1"),
            rowObj(0, "Unit1", "U1-2") }));
        const QJsonArray json = rig.model->numArgsToJsonArray(rig.model->mNumArgs);
        QCOMPARE(json.size(), 10);
        // This form names the unit and the channel by index: targetUnit 1 is the second entry of
        // "ALL CH", "Unit1", and targetChName counts within allChName. An unrestricted row carries
        // no channel list, and a row of type 0 nothing but its type.
        QCOMPARE(json.at(0).toObject(),
            (QJsonObject { { "type", 1 }, { "targetUnit", 1 },
                { "allChName", QJsonArray { "U1-1", "U1-2" } }, { "targetChName", 0 } }));
        QCOMPARE(json.at(1).toObject(), (QJsonObject { { "type", 1 }, { "targetUnit", 0 } }));
        QCOMPARE(json.at(2).toObject(), (QJsonObject { { "type", 0 } }));
        QCOMPARE(rig.model->numArgs(0).targetChName, QStringLiteral("U1-1"));
        QCOMPARE(rig.model->numArgs(1).targetUnit, QStringLiteral("ALL CH"));

        // A unit that is still listed but has no channels left keeps its row, with an empty
        // channel name. Only when the unit itself disappears does the row return to "ALL CH".
        // updataArgsOfNum is what brings the rows in line after chChange.
        rig.model->chChange({ { "Unit1", {} } }, { "Unit1" });
        rig.model->updataArgsOfNum();
        QCOMPARE(rig.model->numArgs(0).targetUnit, QStringLiteral("Unit1"));
        QVERIFY(rig.model->numArgs(0).targetChName.isEmpty());
        rig.model->chChange({}, {});
        rig.model->updataArgsOfNum();
        QCOMPARE(rig.model->numArgs(0).targetUnit, QStringLiteral("ALL CH"));
        QVERIFY(rig.model->numArgs(0).targetChName.isEmpty());
    }

    void jsonForms()
    {
        CalcRig rig;
        rig.open({ "U1-1", "W1", "P1" });
        // The wave channel W1 and P1 are open as well but are not offered as targets.
        QCOMPARE(rig.model->getAllChName(), QStringList { "U1-1" });
        QSignalSpy init(rig.model.get(), &OperationModel::sigNumArgsInit);
        const QJsonArray rows = table({ rowObj(9, "ALL CH", "", 2.5), rowObj(7, "ALL CH", "", 0, 3),
            rowObj(13, "Unit1", "U1-1", -1), rowObj(2) });
        rig.model->setAllNumArgs(rows);
        QCOMPARE(init.count(), 1);
        QCOMPARE(rig.model->getAllNumArgs(), rows);

        const QJsonArray form = rig.model->numArgsToJsonArray(rig.model->mNumArgs);
        // Unlike getAllNumArgs, this form holds only the fields that the type uses: a threshold
        // for type 9, a method for type 7, neither for type 2.
        QCOMPARE(form.at(0).toObject(),
            (QJsonObject { { "type", 9 }, { "targetUnit", 0 }, { "threshold", 2.5 } }));
        QCOMPARE(form.at(1).toObject(),
            (QJsonObject { { "type", 7 }, { "targetUnit", 0 }, { "method", 3 } }));
        QCOMPARE(form.at(3).toObject(), (QJsonObject { { "type", 2 }, { "targetUnit", 0 } }));

        // The screen's form carries type, threshold and method back.
        NumericalArgs back[10];
        // Unit and channel are not carried back: row 2 was restricted to U1-1, yet it returns as
        // "ALL CH" like the rest.
        rig.model->jsonArrayToNumArgs(form, back);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(back[i].type, rig.model->mNumArgs[i].type);
            QCOMPARE(back[i].threshold, rig.model->mNumArgs[i].threshold);
            QCOMPARE(back[i].method, rig.model->mNumArgs[i].method);
            QCOMPARE(back[i].targetUnit, QStringLiteral("ALL CH"));
        }
        // A key missing from the object leaves the field as it was, so the type stays 9 from the
        // conversion above while the threshold changes to 7.
        rig.model->jsonArrayToNumArgs(QJsonArray { QJsonObject { { "threshold", 7 } } }, back);
        QCOMPARE(back[0].type, 9);
        QCOMPARE(back[0].threshold, 7.0);

        // Hostile types from a peer or a file count as "OFF".
        rig.model->setAllNumArgs(table({ rowObj(99), rowObj(-3), rowObj(14) }));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rig.model->getAllNumArgs().at(i).toObject().value("type").toInt(), 0);
        rig.model->jsonArrayToNumArgs(QJsonArray { QJsonObject { { "type", 1000 } } }, back);
        QCOMPARE(back[0].type, 0);
        QCOMPARE(rig.model->numArgsToJsonArray(back).at(0).toObject(), (QJsonObject { { "type", 0 } }));

        // Anything but ten rows is ignored; nothing is written to the file.
        QJsonArray nine = rows;
        nine.removeLast();
        rig.model->setAllNumArgs(nine);
        // The two accepted tables account for both signals; the nine rows add none.
        QCOMPARE(init.count(), 2);
        QVERIFY(!QFile::exists(rig.hub.root().appDir() + "/config/operation.conf"));
    }

    // After a pre-triggered run the threshold rows recomputed from the
    // buffer files equal the live ones: the recalculation starts at the
    // first counted sample, behind the pre-trigger samples.
    void manualCalcEqualsLive()
    {
        CalcRig rig;
        // The path is a global that the buffer works with, so it is set before the buffer is
        // created and emptied again at the end of the test.
        BUFFER_PATH = rig.hub.root().appDir() + "/buffer";
        rig.setInput("U1-1", 0, 10);
        const QStringList open { "U1-1", "U1-2", "W1" };
        rig.open(open);
        BufferFileOpr buffer;
        buffer.setFileSize(4 * 1000);
        buffer.rmBufferDir();
        QVERIFY(buffer.initFile());
        rig.model->setBufferFileOpr(&buffer);
        rig.model->setNumCalcSwitch(true);
        rig.model->setAllNumArgs(table({ rowObj(9, "ALL CH", "", 2), rowObj(13, "Unit1", "U1-2", 0),
            rowObj(10, "ALL CH", "", 3) }));
        rig.model->setRecordInterval(0.2);
        rig.model->testStart();
        // 9.0 lies above all three thresholds, so a recalculation that wrongly took in these
        // samples would show it in the ON counts.
        for (int n = 0; n < 6; ++n) // pre-trigger: in the files, not counted
            for (const QString &ch : open)
                buffer.writeData(ch, n == 3 ? float(kNoData10V) : 9.0f);
        // The pre-trigger samples have the positions 0 to 5 in the files, so the first counted one
        // is 6.
        rig.model->setFirstSampleIndex(6);
        for (int n = 0; n < 25; ++n) {
            // The formula yields multiples of 0.75 from -2.25 to 5.25, on both sides of each
            // threshold and also exactly on 0 and 3, where a sample must count as OFF. U1-1 gets a
            // marker at n = 3, 10, 17 and 24, which leaves it 21 legal samples.
            for (const QString &ch : open) {
                const float x = (n % 7 == 3 && ch == "U1-1") ? float(kNoData10V)
                                                             : float((n * 37 % 11) - 3) * 0.75f;
                buffer.writeData(ch, x);
                // The live update gets the value after rounding to float, the same one the file
                // holds; otherwise the exact comparison below could fail by rounding alone.
                rig.model->dataOperation(ch, double(x));
            }
        }
        rig.model->testStop();
        // The slots are copied because manualCalc writes its results into the same records.
        QMap<QString, std::array<CalcSlot, 10>> live;
        for (const QString &ch : open)
            live.insert(ch, rig.rec(ch)->calcSlots);
        auto same = [&](const QString &ch) {
            for (int r = 0; r < 10; ++r) {
                const CalcSlot &a = live[ch][size_t(r)];
                const CalcSlot &b = rig.rec(ch)->calcSlots[size_t(r)];
                if (a.usageRatio != b.usageRatio || a.onTime != b.onTime || a.offTime != b.offTime
                    || a.onCount != b.onCount || a.offCount != b.offCount)
                    return false;
            }
            return true;
        };
        // Two sets of zeros would be equal as well, so the live run must first prove that it
        // counted in both directions.
        QVERIFY(live["U1-1"][0].onCount > 0 && live["U1-1"][0].offCount > 0);
        rig.model->manualCalc();
        for (const QString &ch : open)
            QVERIFY2(same(ch), qPrintable(ch));
        // From the start of the files the pre-trigger samples would count.
        rig.model->setFirstSampleIndex(0);
        rig.model->manualCalc();
        QVERIFY(!same("U1-1"));
        buffer.resetArgs();
        BUFFER_PATH.clear();
    }
};

QTEST_MAIN(TestNumerical)
#include "tst_numerical.moc"
