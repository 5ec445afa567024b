/*
 * Qt Test suite for M5180Module, a unit whose 30 channels take either a voltage or a thermocouple.
 * The tests change channel records through the pointers that channelMessage() returns, or feed
 * JSON in through loadArgs(), and then compare the saved objects, the table rows and the gear pair
 * that belongs to each range. Tests that look at the disk create a TestRoot before the unit,
 * because a relative path such as config/Remote3.conf is expected below its appDir(). The last two
 * tests follow the settings out to such a file, once by storing all sections and once by a factory
 * reset.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "board/M5180Module.h"

#include "TestRoot.h"
#include "UnitTestUtil.h"

#include <QtTest>

using namespace unittest;

namespace {

// The wireless unit's channel settings keys: voltage and thermocouple only.
QStringList channelKeys()
{
    // Five plain keys plus eight fields for each of the two input types make 21 keys, a number
    // that channelArray() relies on.
    QStringList keys{"chName", "color", "inputType", "inputTc_type", "inputTc_rjc"};
    for (const char *f : {"range", "displayType", "zoom", "zeroPos", "upper", "lower",
                          "decimalsPlace", "units"}) {
        keys << QStringLiteral("inputVoltage_%1").arg(f) << QStringLiteral("inputTc_%1").arg(f);
    }
    // QJsonObject::keys() returns its keys in sorted order, so the expected list must be sorted
    // too before the two can be compared.
    keys.sort();
    return keys;
}

} // namespace

class TestM5180 : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row. The channel map gChannels is
    // global and outlives the units, so an entry made in rows() could otherwise show up as a
    // switch state in a later test.
    void cleanup() { forgetChannels(); }

    void construction()
    {
        TestRoot root;
        M5180Module unit(7);
        const QStringList names = channelNames("R3", 30);
        checkIdentity(unit, "M5180Module", 1, {"Voltage", "Tc"}, names);
        for (int n = 1; n <= 30; ++n) {
            // Unit 7 starts at colour 19 for n = 1 and reaches 47 for n = 29; channel 30 wraps
            // round to colour 0.
            QCOMPARE(unit.channelMessage(names.at(n - 1))->color,
                     QColor(colordef.at(n < 30 ? 18 + n : 0)));
            // A pair of 1 and 9 is the factory voltage range. The second number is one more than
            // the range index 8 that rows() expects for the same default.
            QCOMPARE(gearOf(unit, n), qMakePair(1, 9));
        }
        QVERIFY(std::all_of(unit.mWiringMethod.begin(), unit.mWiringMethod.end(),
                            [](quint8 b) { return b == 0; }));
        QCOMPARE(unit.mSampleInterval, 0.01);
        QCOMPARE(unit.sampleIntervalLabel(), QString("10ms"));
        QVERIFY(!unit.mBurnOut);
        for (const QString &name : names) {
            const ChMessage *ch = unit.channelMessage(name);
            // Only the records for the offered input types exist, together with the trigger. The
            // pointers to the other records are null, so code that works on a channel of unknown
            // type has to test the pointer first.
            QVERIFY(ch->voltage && ch->tc && ch->trigger);
            QVERIFY(!ch->rtd && !ch->humidity && !ch->resistance && !ch->count && !ch->revSpd
                    && !ch->logic && !ch->waveArgs);
            QCOMPARE(ch->voltage->display.units, QString("V"));
            QCOMPARE(ch->voltage->display.decimalsPlace, 1);
            QCOMPARE(ch->tc->display.units, QString("°C"));
            QCOMPARE(ch->trigger->lowerLimit, -150.0);
            QCOMPARE(ch->alarms[0].upper, 100.0);
        }
        // The defaults sit in the unit's JSON at once, but nothing reaches
        // the disk without a file.
        checkSectionsInMemory(unit);
        QVERIFY(QDir(root.appDir()).isEmpty());
    }

    // Named after the wireless unit number; coloured by the unit identifier.
    void namesAndColours_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        // The expected indices fit (6 + 30 * (unitId - 5) + n) mod 48: unit 5 ends at 6 + 30 = 36,
        // and unit 6 reaches 6 + 30 + 12 = 48 at its channel 12, which wraps to 0. The number in
        // the name is unitId - 4.
        QTest::newRow("Remote1 first") << 5 << 1 << "R1-1" << 7;
        QTest::newRow("Remote1 last") << 5 << 30 << "R1-30" << 36;
        QTest::newRow("Remote2 wraps") << 6 << 12 << "R2-12" << 0;
        QTest::newRow("Remote5") << 9 << 1 << "R5-1" << 31;
        QTest::newRow("Remote6 last") << 10 << 30 << "R6-30" << 42;
        QTest::newRow("Remote7 last") << 11 << 30 << "R7-30" << 24;
    }
    void namesAndColours()
    {
        QFETCH(int, unitId);
        QFETCH(int, n);
        QFETCH(QString, name);
        QFETCH(int, index);
        M5180Module unit{quint16(unitId)};
        QCOMPARE(unit.channelName().at(n - 1), name);
        QCOMPARE(unit.channelMessage(name)->color, QColor(colordef.at(index)));
        // A colour from outside the defaults shows that initChArgs() works the colour out again
        // from the unit and channel number.
        unit.channelMessage(name)->color = Qt::black;
        unit.initChArgs();
        QCOMPARE(unit.channelMessage(name)->color, QColor(colordef.at(index)));
    }

    void sampleIntervals()
    {
        M5180Module unit(5);
        checkSampleIntervals(unit);
    }

    void filterTexts_data()
    {
        addFilterColumns();
        // The values are the channels switched on, the mains frequency, the burn-out flag, the
        // interval in seconds and the expected text.
        QTest::newRow("50, 10ms") << 15 << 50 << false << 0.01 << "20.8k";
        QTest::newRow("50, 200ms") << 15 << 50 << false << 0.2 << "739";
        QTest::newRow("50, 500ms") << 15 << 50 << false << 0.5 << "50";
        QTest::newRow("50, 10s") << 15 << 50 << false << 10.0 << "50";
        // Burn-out detection costs time, so the fastest intervals have no filter text. With 15
        // channels on, 20 ms is the first that has one; the sixteenth channel moves that to 50 ms.
        QTest::newRow("burn-out 10ms") << 15 << 50 << true << 0.01 << "-";
        QTest::newRow("burn-out 20ms") << 15 << 50 << true << 0.02 << "20.8k";
        QTest::newRow("16 on, burn-out, 10ms") << 16 << 50 << true << 0.01 << "-";
        QTest::newRow("16 on, burn-out, 20ms") << 16 << 50 << true << 0.02 << "-";
        QTest::newRow("16 on, burn-out, 50ms") << 16 << 50 << true << 0.05 << "20.8k";
        QTest::newRow("16 on, 60, 1s") << 16 << 60 << false << 1.0 << "60";
        QTest::newRow("60, 500ms") << 3 << 60 << false << 0.5 << "60";
        QTest::newRow("mains 0 counts 50") << 3 << 0 << false << 0.5 << "50";
        QTest::newRow("mains 61 counts 50") << 3 << 61 << false << 2.0 << "50";
        // An interval of 0 gives the same text as 10 ms with burn-out on, while the unlisted 0.3 s
        // below gives the text of 10 ms with burn-out off.
        QTest::newRow("Auto uses index 0") << 3 << 60 << true << 0.0 << "-";
        QTest::newRow("unknown interval") << 3 << 60 << false << 0.3 << "20.8k";
    }
    void filterTexts()
    {
        M5180Module unit(5);
        checkFilterRow(unit);
    }

    void rangeGears_data()
    {
        addGearColumns();
        // The values are the input type, the range, the thermocouple type and the two expected
        // gear numbers. For voltage the first number is 1 and the second is the range's place,
        // counted from 1, or 0 when no label matches.
        QTest::newRow("20mV") << 0 << 0.02 << "" << 1 << 2;
        QTest::newRow("1-5V") << 0 << 0.0 << "" << 1 << 10;
        QTest::newRow("no voltage label") << 0 << 3.0 << "" << 1 << 0;
        // For a thermocouple the first number is the type's row index plus 3: E has index 2 in
        // rows() and gear 5 in fileRoundTrip(). The unknown type N gives 2 and a range without a
        // label gives 0, just as an index of -1 would.
        QTest::newRow("J 2000") << 1 << 2000.0 << "J" << 4 << 3;
        QTest::newRow("unknown tc N") << 1 << 100.0 << "N" << 2 << 1;
        QTest::newRow("tc no range label") << 1 << 1000.0 << "K" << 3 << 0;
    }
    void rangeGears()
    {
        M5180Module unit(6);
        checkGearRow(unit, "R2-30");
        // A failed check inside a helper leaves only the helper, so the test has to stop here
        // itself or it would go on with a wrong pair.
        if (QTest::currentTestFailed())
            return;
        const QPair<int, int> pair = gearOf(unit, 30);
        ChMessage *ch = unit.channelMessage("R2-30");
        // RTD and humidity have no record here (only a bad caller sets them):
        // the pair stays and no wiring byte is touched.
        for (quint8 other : {2, 3, 7}) {
            ch->inputType = other;
            unit.setRangeGear("R2-30");
            QCOMPARE(gearOf(unit, 30), pair);
        }
        QVERIFY(std::all_of(unit.mWiringMethod.begin(), unit.mWiringMethod.end(),
                            [](quint8 b) { return b == 0; }));
        unit.setRangeGear("R3-1"); // another unit's channel: nothing
        unit.setRangeGear("");
    }

    void channelObject()
    {
        M5180Module unit(5);
        ChMessage *src = unit.channelMessage("R1-2");
        // The record is filled with values unlike the defaults, for the voltage input as well,
        // because saveArgs() writes both inputs whichever one is selected.
        src->inputType = code(InputType::Tc);
        src->tc->type = "T";
        src->tc->range = 500;
        src->tc->rjc = 1;
        src->tc->display = DisplayArg{1, 2, 0.3, 450, -20, 0, "°C"};
        src->voltage->display = DisplayArg{0, 5, 0.6, 1, -1, 3, "mV"};
        const QJsonObject obj = unit.saveArgs("R1-2");
        QCOMPARE(obj.keys(), channelKeys());
        QCOMPARE(obj.value("color").toString(), colordef.at(8).toLower());
        QCOMPARE(obj.value("inputTc_units").toString(), QString("°C"));
        QVERIFY(unit.saveArgs("R2-2").isEmpty());

        // Another unit's object carries RTD and humidity keys: never read here.
        QJsonObject foreign = obj;
        foreign["inputRTD_range"] = 500;
        foreign["inputHumidity_range"] = 100;
        // The name passed in picks the channel, not the chName inside the object, which still says
        // R1-2. The copy therefore saves its own name, and that is put back before the comparison.
        unit.loadArgs("R1-3", foreign);
        QJsonObject copy = unit.saveArgs("R1-3");
        copy["chName"] = "R1-2";
        QCOMPARE(copy, obj);
        // Type T gives 6 and range 500 gives 2. loadArgs() has brought the gear up to date without
        // a separate call to setRangeGear().
        QCOMPARE(gearOf(unit, 3), qMakePair(6, 2));
    }

    void loadMissingKeys()
    {
        M5180Module unit(5);
        // Starting from a thermocouple makes the fall back to input type 0, voltage, visible.
        unit.channelMessage("R1-4")->inputType = code(InputType::Tc);
        unit.loadArgs("R1-4", QJsonObject());
        const ChMessage *ch = unit.channelMessage("R1-4");
        QVERIFY(!ch->color.isValid());
        QCOMPARE(int(ch->inputType), 0);
        QCOMPARE(ch->voltage->range, 0.0);
        QCOMPARE(ch->voltage->display.decimalsPlace, 0);
        QCOMPARE(ch->tc->type, QString());
        QCOMPARE(ch->tc->display.units, QString());
        // The missing range loads as 0.0, which is the value of the 1-5V range and not an unknown
        // one, hence gear 10 and the is1_5V key in the display row.
        QCOMPARE(gearOf(unit, 4), qMakePair(1, 10));
        QVERIFY(unit.rowDisplayArgs("R1-4").contains("is1_5V"));
        QCOMPARE(unit.rowInputArgs("R1-4").value("color").toInt(), -1);
    }

    void loadRefusesTypesNotOffered_data()
    {
        addLoadTypeColumns();
        QTest::newRow("voltage") << QJsonValue(0) << 0 << false;
        QTest::newRow("RTD") << QJsonValue(2) << 1 << true;
        QTest::newRow("humidity") << QJsonValue(3) << 1 << true;
        QTest::newRow("count") << QJsonValue(5) << 1 << true;
        // 256 cut down to eight bits would be 0, a valid voltage code, so the value has to be
        // checked before it is narrowed.
        QTest::newRow("wraps to voltage") << QJsonValue(256) << 1 << true;
    }
    void loadRefusesTypesNotOffered()
    {
        M5180Module unit(5);
        checkLoadTypeRow(unit, "R1-1");
    }

    void rows()
    {
        M5180Module unit(5);
        {
            // The inner block releases the lock before the row methods run. A method that takes
            // the same lock would otherwise wait for this very thread.
            QWriteLocker locker(&gChListsLock);
            gChannels.insert("R1-1", true);
        }
        ChMessage *ch = unit.channelMessage("R1-1");
        QJsonObject row = unit.rowInputArgs("R1-1");
        QCOMPARE(row.value("switch").toBool(), true);
        QCOMPARE(row.value("color").toInt(), 7);
        QCOMPARE(row.value("inputArray").toArray(), (QJsonArray{"Voltage", "Tc"}));
        QCOMPARE(row.value("range").toInt(), 8);
        QCOMPARE(row.value("rangeArray").toArray(), QJsonArray::fromStringList(RANGE_VOLTAGE1_LABEL));

        ch->inputType = code(InputType::Tc);
        ch->tc->type = "E";
        ch->tc->range = 2000;
        row = unit.rowInputArgs("R1-1");
        QCOMPARE(row.value("range").toInt(), 2);
        QCOMPARE(row.value("type").toInt(), 2);
        QCOMPARE(row.value("rjc").toInt(), 0);
        QVERIFY(!row.contains("wiringMethod"));

        ch->tc->display.displayType = 1;
        ch->tc->display.units = "K"; // the row shows the input type's unit
        QJsonObject display = unit.rowDisplayArgs("R1-1");
        QCOMPARE(display.value("unit").toString(), QString("°C"));
        // With display type 1 the row carries the scale limits in place of the zoom.
        QCOMPARE(display.value("upper").toDouble(), 100.0);
        QVERIFY(!display.contains("zoom"));

        QCOMPARE(unit.allInputArgs().size(), 30);
        QCOMPARE(unit.allDisplayArgs().size(), 30);
        QCOMPARE(unit.allDisplayArgs().at(0).toObject(), display);
        QCOMPARE(unit.rowInputArgs("R2-1"), QJsonObject());
        QCOMPARE(unit.rowDisplayArgs("U1-1"), QJsonObject());
    }

    void channelArray()
    {
        M5180Module unit(8);
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 30);
        // Each object holds the 21 channel keys plus 20 for the trigger and 80 for the alarms, 121
        // in total.
        for (const QJsonValue &v : all)
            QCOMPARE(v.toObject().size(), channelKeys().size() + 20 + 80);

        M5180Module other(8);
        const QJsonObject before = other.json;
        QJsonObject changed = all.at(29).toObject();
        changed["inputType"] = 1;
        changed["inputTc_type"] = "J";
        changed["startUpper"] = 80;
        changed["alarm1Type"] = 1;
        // The first two names belong to other units and are passed over; the last object is R4-30
        // and must still be applied after them.
        other.loadArgs(QJsonArray{QJsonObject{{"chName", "R1-30"}, {"inputType", 1}},
                                  QJsonObject{{"chName", "U4-30"}}, changed});
        const ChMessage *ch = other.channelMessage("R4-30");
        QCOMPARE(int(ch->inputType), 1);
        QCOMPARE(ch->trigger->startUpper, 80.0);
        QCOMPARE(ch->alarms[0].type, 1);
        QCOMPARE(gearOf(other, 30), qMakePair(4, 1));
        // Loading an array changes the channel records and gears but leaves the stored sections
        // alone, so a caller that wants to keep the values has to store them separately.
        QCOMPARE(other.json, before); // nothing stored
    }

    void fileRoundTrip()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/Remote3.conf";
        QByteArray first;
        {
            M5180Module unit(7);
            unit.setFilePath("config/Remote3.conf");
            // Declared after the unit, the lock is released before the unit is destroyed. It
            // covers the edits and the storing as one step.
            UnitWriteLocker lock(&unit);
            ChMessage *tc = unit.channelMessage("R3-17");
            tc->inputType = code(InputType::Tc);
            tc->tc->type = "E";
            tc->tc->rjc = 1;
            tc->tc->display = DisplayArg{1, 1, 0.5, 300, -10, 2, "°C"};
            tc->trigger->stopSwitch = true;
            tc->trigger->stopLevel = 55.5;
            tc->alarms[7] = AlarmArg{1, 1, 60.25, 0, 100, -100, 1, 0};
            ChMessage *mv = unit.channelMessage("R3-2");
            mv->voltage->range = 0.1;
            mv->voltage->display = DisplayArg{0, 10, 0.4, 0, 0, 3, "mV"};
            mv->trigger->startLevel = 0.025;
            // The fields above were written straight through the pointer, without loadArgs(), so
            // the gear is refreshed by hand.
            unit.setRangeGear("R3-17");
            unit.mFilterFrequency = 60;
            unit.mSampleInterval = 0.1;
            unit.mSampleIntervalLabel = "100ms";
            storeAllSections(unit);
            first = QJsonDocument(unit.json).toJson();
        }
        // The file must match the indented form of the JSON in memory byte for byte.
        QCOMPARE(readAll(file), first);

        M5180Module loaded(7);
        loaded.setFilePath("config/Remote3.conf");
        loaded.loadAllArgs();
        const ChMessage *tc = loaded.channelMessage("R3-17");
        QCOMPARE(tc->tc->type, QString("E"));
        QCOMPARE(tc->tc->display.decimalsPlace, 2);
        QCOMPARE(tc->trigger->stopLevel, 55.5);
        QCOMPARE(tc->alarms[7].level, 60.25);
        QCOMPARE(gearOf(loaded, 17), qMakePair(5, 1));
        QCOMPARE(loaded.channelMessage("R3-2")->trigger->startLevel, 0.025);
        QCOMPARE(loaded.channelMessage("R3-2")->voltage->display.units, QString("mV"));
        // The writer did not call setRangeGear() for this channel; loading alone turns 0.1 V into
        // gear 3.
        QCOMPARE(gearOf(loaded, 2), qMakePair(1, 3));
        QCOMPARE(loaded.mFilterFrequency, 60);
        QCOMPARE(loaded.currentFilterData(), QString("2.37k"));
        // Every section, built again from the loaded unit, is what was read.
        checkSectionsInMemory(loaded);
    }

    void factoryResetWritesTheFile()
    {
        TestRoot root;
        M5180Module unit(11);
        unit.setFilePath("config/Remote7.conf");
        unit.mBurnOut = true;
        unit.mAlarmLogicCond[2] = 1;
        unit.channelMessage("R7-9")->inputType = code(InputType::Tc);
        unit.channelMessage("R7-9")->trigger->startSwitch = true;
        unit.initChArgs();
        const QJsonObject file =
            QJsonDocument::fromJson(readAll(root.appDir() + "/config/Remote7.conf")).object();
        // Three sections for each of the 30 channels and one general section make 91.
        QCOMPARE(file.size(), 30 * 3 + 1);
        QCOMPARE(file.value("R7-9_CH_ARGS").toObject(), unit.saveArgs("R7-9"));
        QCOMPARE(file.value("R7-9_TRIG_ARGS").toObject().value("startSwitch").toBool(), false);
        QCOMPARE(file.value("R7-30_ALAEM_ARGS").toObject(), unit.alarmSetupData("R7-30"));
        const QJsonObject general = file.value("GENERAL_ARGS").toObject();
        // This unit clears the burn-out flag on a factory reset, whereas the pulse unit's test
        // expects the flag to survive.
        QCOMPARE(general.value("mBurnOut").toBool(), false);
        QCOMPARE(general.value("mAlarmLogicCond").toArray().at(2).toInt(), 1); // kept
        QCOMPARE(general.value("mSampleIntervalLabel").toString(), QString("10ms"));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file has to
// be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestM5180)
#include "tst_m5180.moc"
