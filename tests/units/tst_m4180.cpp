/*
 * Checks the settings of M4180Module, a unit of 30 channels that take voltage, Tc or humidity
 * input. The tests change a channel through the pointer from channelMessage() or through
 * loadArgs(), then compare what the module derives from it: gear pairs, table rows, JSON objects
 * and the unit file. Tests that write a file create a TestRoot first, give the module a relative
 * path and read the result back under root.appDir(). Modules without a file path work in memory
 * only. Checks shared with other units come from the unittest helpers, and the expected values
 * stand here.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "board/M4180Module.h"
#include "data/DataConversion.h"

#include "TestRoot.h"
#include "UnitTestUtil.h"

#include <QtTest>

using namespace unittest;

namespace {

// The keys of the card's channel settings object, whatever the input type.
QStringList channelKeys()
{
    // The list comes to 29 keys: 3 common ones, 8 fields for each of the 3 input types, and 2 that
    // only Tc has. channelArray() builds its expected object size on this count.
    QStringList keys{"chName", "color", "inputType"};
    for (const char *f : {"range", "displayType", "zoom", "zeroPos", "upper", "lower",
                          "decimalsPlace", "units"}) {
        keys << QStringLiteral("inputVoltage_%1").arg(f)
             << QStringLiteral("inputHumidity_%1").arg(f)
             << QStringLiteral("inputTc_%1").arg(f);
    }
    keys << "inputTc_type" << "inputTc_rjc";
    // QJsonObject::keys() returns its names sorted, so this list must be sorted too before the two
    // can compare equal.
    keys.sort();
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row with a new module.
class TestM4180 : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot after each test function and each data row, also after a failed one.
    // Process-wide state such as the gChannels entry made by inputRows() would otherwise reach the
    // tests that follow.
    void cleanup() { forgetChannels(); }

    void construction()
    {
        TestRoot root;
        M4180Module unit(3);
        const QStringList names = channelNames("U3", 30);
        checkIdentity(unit, "M4180Module", 0, {"Voltage", "Tc", "Humidity"}, names);
        QCOMPARE(unit.mSampleInterval, 0.01);
        QCOMPARE(unit.sampleIntervalLabel(), QString("10ms"));
        QVERIFY(!unit.mBurnOut);
        // Channel numbers start at 1. The pair (1, 9) is the one rangeGears() expects for voltage
        // at 100 V, so the gears must match the factory range before anything is loaded.
        for (int n = 1; n <= 30; ++n)
            QCOMPARE(gearOf(unit, n), qMakePair(1, 9));
        QVERIFY(std::all_of(unit.mWiringMethod.begin(), unit.mWiringMethod.end(),
                            [](quint8 b) { return b == 0; }));
        // No file yet: nothing in memory, nothing on disk.
        QVERIFY(unit.json.isEmpty());
        QVERIFY(QDir(root.appDir()).isEmpty());
        for (const QString &name : names) {
            const ChMessage *ch = unit.channelMessage(name);
            // Only the argument blocks of the three offered inputs exist, plus the trigger. The
            // blocks of other input types stay null, so code that handles several kinds of unit
            // must test the pointer before using it.
            QVERIFY(ch->voltage && ch->tc && ch->humidity && ch->trigger);
            QVERIFY(!ch->rtd && !ch->resistance && !ch->count && !ch->revSpd && !ch->logic
                    && !ch->waveArgs);
        }
    }

    void factoryDefaults()
    {
        M4180Module unit(1);
        const ChMessage *ch = unit.channelMessage("U1-1");
        QCOMPARE(ch->color, QColor("#C9A8CB"));
        QCOMPARE(int(ch->inputType), 0);
        QCOMPARE(ch->stateId, 1);
        QCOMPARE(ch->voltage->range, 100.0);
        const DisplayArg &v = ch->voltage->display;
        QCOMPARE(int(v.displayType), 0);
        QCOMPARE(v.zoom, 1.0);
        QCOMPARE(v.zeroPos, 0.5);
        QCOMPARE(v.upper, 100.0);
        QCOMPARE(v.lower, -100.0);
        QCOMPARE(v.decimalsPlace, 1);
        QCOMPARE(v.units, QString("V"));
        QCOMPARE(ch->tc->range, 100.0);
        QCOMPARE(ch->tc->type, QString("K"));
        QCOMPARE(ch->tc->display.decimalsPlace, 1);
        QCOMPARE(ch->tc->display.units, QString("°C"));
        QCOMPARE(ch->humidity->display.zeroPos, 0.0);
        QCOMPARE(ch->humidity->display.lower, 0.0);
        QCOMPARE(ch->humidity->display.decimalsPlace, 1);
        QCOMPARE(ch->humidity->display.units, QString("%rh"));
        const TriggerArg &t = *ch->trigger;
        // The limits lie at 1.5 times the range: 100 V x 1.5 = 150 V, with the same distance below
        // zero. The start and stop levels sit on the range itself.
        QCOMPARE(t.upperLimit, 150.0);
        QCOMPARE(t.lowerLimit, -150.0);
        QCOMPARE(t.startUpper, 100.0);
        QCOMPARE(t.stopLower, -100.0);
        QVERIFY(!t.startSwitch && !t.stopSwitch);
        for (const AlarmArg &a : ch->alarms) {
            QCOMPARE(a.type, 0);
            QCOMPARE(a.upper, 100.0);
            QCOMPARE(a.lower, -100.0);
            QCOMPARE(a.time, 1);
        }
    }

    // All four rows fit (30 x unit + channel) mod 48. U1-1 gives 31, U1-18 gives 48 and so wraps
    // to 0, U2-1 gives 61 and so 13, and U4-30 gives 150 and so 6. Neighbouring units therefore
    // continue the palette instead of starting it again.
    void colours_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("index");
        QTest::newRow("U1-1") << 1 << "U1-1" << 31;
        QTest::newRow("U1-18") << 1 << "U1-18" << 0;
        QTest::newRow("U2-1") << 2 << "U2-1" << 13;
        QTest::newRow("U4-30") << 4 << "U4-30" << 6;
    }
    void colours()
    {
        QFETCH(int, unitId);
        QFETCH(QString, ch);
        QFETCH(int, index);
        M4180Module unit(quint16(unitId), nullptr);
        QCOMPARE(unit.channelMessage(ch)->color, QColor(colordef.at(index)));
    }

    // The last two numbers of a row are the expected gear pair. For voltage the first is 1 and the
    // second follows the range; for Tc the first follows the thermocouple type and the second the
    // range, as in E at 500 giving (5, 2).
    void rangeGears_data()
    {
        addGearColumns();
        QTest::newRow("10mV") << 0 << 0.01 << "" << 1 << 1;
        QTest::newRow("1V") << 0 << 1.0 << "" << 1 << 5;
        QTest::newRow("100V") << 0 << 100.0 << "" << 1 << 9;
        // The 1-5V range is stored as 0.0, so zero is a real range here and does not mean "not
        // set".
        QTest::newRow("1-5V") << 0 << 0.0 << "" << 1 << 10;
        // A voltage that matches no range label gets 0 as its second gear, while the first stays
        // 1.
        QTest::newRow("no label") << 0 << 0.05 << "" << 1 << 0;
        QTest::newRow("K 100") << 1 << 100.0 << "K" << 3 << 1;
        QTest::newRow("T 2000") << 1 << 2000.0 << "T" << 6 << 3;
        QTest::newRow("E 500") << 1 << 500.0 << "E" << 5 << 2;
        // A thermocouple type without a gear of its own falls back to 2, but the range still
        // selects the second gear.
        QTest::newRow("unknown tc") << 1 << 500.0 << "N" << 2 << 2;
        QTest::newRow("humidity") << 3 << 100.0 << "" << 2 << 0;
    }
    void rangeGears()
    {
        M4180Module unit(1);
        checkGearRow(unit, "U1-12");
        // A failed QCOMPARE inside a helper returns only from that helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Another type (only set by a bad caller) keeps the pair.
        const QPair<int, int> pair = gearOf(unit, 12);
        // The channel has no count block on this card, as construction() checks, so setRangeGear()
        // finds no range for this type and must leave the earlier pair alone.
        unit.channelMessage("U1-12")->inputType = code(InputType::Count);
        unit.setRangeGear("U1-12");
        QCOMPARE(gearOf(unit, 12), pair);
    }

    void sampleIntervals()
    {
        M4180Module unit(1);
        checkSampleIntervals(unit);
    }

    // The expected text depends on channel count, mains frequency, burn-out detection and sample
    // interval together. With 10 channels on at 10 ms the text is 20.8k, but burn-out detection or
    // 16 channels turns it into "-". At 20 ms, burn-out with 10 channels gives 20.8k again, while
    // 20 channels still give "-".
    void filterTexts_data()
    {
        addFilterColumns();
        QTest::newRow("20 on, 50, burn-out, 20ms") << 20 << 50 << true << 0.02 << "-";
        QTest::newRow("10 on, 60, 500ms") << 10 << 60 << false << 0.5 << "60";
        QTest::newRow("10 on, 50, 10ms") << 10 << 50 << false << 0.01 << "20.8k";
        QTest::newRow("10 on, 50, 200ms") << 10 << 50 << false << 0.2 << "739";
        QTest::newRow("10 on, 50, 10s") << 10 << 50 << false << 10.0 << "50";
        QTest::newRow("burn-out 10ms") << 10 << 50 << true << 0.01 << "-";
        QTest::newRow("burn-out 20ms") << 10 << 50 << true << 0.02 << "20.8k";
        QTest::newRow("16 on, 60, burn-out, 50ms") << 16 << 60 << true << 0.05 << "20.8k";
        QTest::newRow("16 on, 60, burn-out, 1s") << 16 << 60 << true << 1.0 << "739";
        QTest::newRow("16 on, 60, 10ms") << 16 << 60 << false << 0.01 << "-";
        // A mains value other than 50 or 60 is treated as 50, so 55 at 5 s gives the text "50".
        QTest::newRow("mains 55 counts 50") << 10 << 55 << false << 5.0 << "50";
        QTest::newRow("Auto uses index 0") << 10 << 60 << false << 0.3 << "20.8k";
    }
    void filterTexts()
    {
        M4180Module unit(1);
        checkFilterRow(unit);
    }

    // The saved object carries the settings of all three input types, not just the active one, so
    // switching the type later loses nothing. The colour is saved in lower case, and an unknown
    // channel name gives an empty object.
    void channelObject()
    {
        M4180Module unit(1);
        unit.channelMessage("U1-2")->inputType = code(InputType::Tc);
        const QJsonObject obj = unit.saveArgs("U1-2");
        QStringList keys = obj.keys();
        QCOMPARE(keys, channelKeys());
        QCOMPARE(obj.value("color").toString(), colordef.at(32).toLower());
        QCOMPARE(obj.value("inputType").toInt(), 1);
        QCOMPARE(obj.value("inputVoltage_units").toString(), QString("V"));
        QVERIFY(unit.saveArgs("U9-9").isEmpty());

        // Saved and applied to another channel: the same settings there.
        unit.channelMessage("U1-2")->tc->type = "E";
        unit.channelMessage("U1-2")->voltage->display.zoom = 5;
        // The target is the channel named in the call, not the chName inside the object: U1-3
        // keeps its own name. That is why the test replaces chName before it compares the two
        // objects.
        unit.loadArgs("U1-3", unit.saveArgs("U1-2"));
        QJsonObject copy = unit.saveArgs("U1-3");
        copy["chName"] = "U1-2";
        QCOMPARE(copy, unit.saveArgs("U1-2"));
        // loadArgs() also renews the gear pair. Type E gives 5 and the factory Tc range of 100
        // gives 1, without a separate setRangeGear() call.
        QCOMPARE(gearOf(unit, 3), qMakePair(5, 1));
    }

    // Missing keys do not keep the old settings and do not bring back factory ones. They load as
    // the empty JSON values: 0 for numbers, an empty string for text and an invalid colour. The
    // voltage range thus becomes 0.0, which selects 1-5V and gear (1, 10).
    void loadMissingKeys()
    {
        M4180Module unit(1);
        unit.loadArgs("U1-4", QJsonObject());
        const ChMessage *ch = unit.channelMessage("U1-4");
        QVERIFY(!ch->color.isValid());
        QCOMPARE(int(ch->inputType), 0);
        QCOMPARE(ch->voltage->range, 0.0); // the "1-5V" range
        QCOMPARE(ch->voltage->display.zoom, 0.0);
        QCOMPARE(ch->voltage->display.units, QString());
        QCOMPARE(ch->tc->type, QString());
        QCOMPARE(ch->humidity->range, 0.0);
        QCOMPARE(gearOf(unit, 4), qMakePair(1, 10));
        QVERIFY(unit.rowDisplayArgs("U1-4").contains("is1_5V"));
        // An invalid colour is not in the palette, so its index in the row is -1.
        QCOMPARE(unit.rowInputArgs("U1-4").value("color").toInt(), -1);
    }

    // A refused type leaves the channel at 1, which is Tc. The number must be checked before it is
    // narrowed to the 8-bit inputType, because 256 would wrap to 0 and pass as voltage, and -1
    // would become 255.
    void loadRefusesTypesNotOffered_data()
    {
        addLoadTypeColumns();
        QTest::newRow("humidity") << QJsonValue(3) << 3 << false;
        QTest::newRow("RTD") << QJsonValue(2) << 1 << true;
        QTest::newRow("logic") << QJsonValue(7) << 1 << true;
        QTest::newRow("wraps to voltage") << QJsonValue(256) << 1 << true;
        QTest::newRow("negative") << QJsonValue(-1) << 1 << true;
        // QJsonValue::toInt() returns 0 for a string, even for "1", so this row ends as voltage.
        QTest::newRow("text") << QJsonValue("1") << 0 << false; // the JSON way: 0
    }
    void loadRefusesTypesNotOffered()
    {
        M4180Module unit(1);
        checkLoadTypeRow(unit, "U1-1");
    }

    // A measuring range the card does not offer is refused wherever
    // settings are loaded (a single object, an array, the unit file): the
    // channel keeps its range, and a reading converts as before.
    void loadRefusesRangesNotOffered_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("range");
        QTest::addColumn<bool>("taken");
        QTest::newRow("Tc 1e300") << "inputTc_range" << QJsonValue(1e300) << false;
        QTest::newRow("Tc -500") << "inputTc_range" << QJsonValue(-500) << false;
        QTest::newRow("Tc 750") << "inputTc_range" << QJsonValue(750) << false;
        QTest::newRow("Tc as text") << "inputTc_range" << QJsonValue("500") << false;
        QTest::newRow("Tc 500") << "inputTc_range" << QJsonValue(500) << true;
        QTest::newRow("voltage 0.03") << "inputVoltage_range" << QJsonValue(0.03) << false;
        QTest::newRow("voltage 20 mV") << "inputVoltage_range" << QJsonValue(0.02) << true;
        QTest::newRow("humidity 100") << "inputHumidity_range" << QJsonValue(100) << true;
        QTest::newRow("humidity 1e9") << "inputHumidity_range" << QJsonValue(1e9) << false;
    }
    void loadRefusesRangesNotOffered()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, range);
        QFETCH(bool, taken);
        TestRoot root;
        const QJsonObject obj{{"chName", "U1-1"}, {"inputType", 1}, {"inputTc_type", "K"},
            {"inputTc_rjc", 1}, {key, range}};
        auto rangeOf = [&key](const ChMessage *ch) {
            return key.startsWith("inputTc") ? ch->tc->range
                : key.startsWith("inputVoltage") ? ch->voltage->range
                                                 : ch->humidity->range;
        };
        // A refused range must leave the 2000 set by prepared(). It differs from the factory 100,
        // so the test can tell a kept range from one that was reset to its default.
        const double expected = taken ? range.toDouble() : 2000.0;
        // The lock ends with the lambda, before a loader runs. All three blocks get the same start
        // value, so one expected number serves whichever key the row tests.
        auto prepared = [](M4180Module &unit) {
            UnitWriteLocker lock(&unit);
            ChMessage *ch = unit.channelMessage("U1-1");
            ch->tc->range = ch->voltage->range = ch->humidity->range = 2000;
            ch->tc->type = "K";
            ch->tc->rjc = 1;
        };

        M4180Module single(1);
        prepared(single);
        single.loadArgs("U1-1", obj);
        QCOMPARE(rangeOf(single.channelMessage("U1-1")), expected);

        M4180Module array(1);
        prepared(array);
        array.loadArgs(QJsonArray{obj});
        QCOMPARE(rangeOf(array.channelMessage("U1-1")), expected);

        // The file wraps the same object in a section named after the channel, U1-1_CH_ARGS. The
        // other sections are absent, so loadAllArgs() has to cope with a partial file.
        QVERIFY(writeBytes(root.appDir() + "/config/Unit1.conf",
            QJsonDocument(QJsonObject{{"U1-1_CH_ARGS", obj}}).toJson()));
        // prepared() must run before loadAllArgs(), since a refused range can only be kept if it
        // was there before the load.
        M4180Module fromFile(1);
        prepared(fromFile);
        fromFile.setFilePath("config/Unit1.conf");
        fromFile.loadAllArgs();
        QCOMPARE(rangeOf(fromFile.channelMessage("U1-1")), expected);

        // A K thermocouple at 4.096 mV reads 100 °C on the range it kept.
        if (key == "inputTc_range") {
            // The "Tc 500" row runs this too, so the ranges 500 and 2000 must both turn the same
            // raw value into 100 °C.
            DataConversion conversion;
            const float value = conversion.dataConversion(
                1, 0, 4096, "U1-1", &fromFile, 1, 250, 250);
            QVERIFY2(std::fabs(value - 100.0f) < 1e-3, qPrintable(QString::number(value)));
        }
    }

    void inputRows()
    {
        M4180Module unit(1);
        {
            // The block releases the lock before the row is built. A QReadWriteLock is not
            // recursive by default, so a call that took it again in this thread would hang.
            QWriteLocker locker(&gChListsLock);
            gChannels.insert("U1-1", true);
        }
        ChMessage *ch = unit.channelMessage("U1-1");
        ch->voltage->range = 0.01;
        QJsonObject row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("chName").toString(), QString("U1-1"));
        QCOMPARE(row.value("switch").toBool(), true);
        // Colour, range and type go into the row as positions in their lists, not as values: 31 is
        // the place of the colour in the palette, and 0 is the place of 10 mV among the range
        // labels.
        QCOMPARE(row.value("color").toInt(), 31);
        QCOMPARE(row.value("input").toString(), QString("Voltage"));
        QCOMPARE(row.value("inputArray").toArray(), (QJsonArray{"Voltage", "Tc", "Humidity"}));
        QCOMPARE(row.value("range").toInt(), 0);
        QCOMPARE(row.value("rangeArray").toArray(), QJsonArray::fromStringList(RANGE_VOLTAGE1_LABEL));
        QVERIFY(!row.contains("type"));
        // The switch key appears only for a channel listed in gChannels; U1-2 was not added, so
        // its row has no such key at all.
        QVERIFY(!unit.rowInputArgs("U1-2").contains("switch"));

        ch->inputType = code(InputType::Tc);
        ch->tc->type = "T";
        ch->tc->range = 500;
        ch->tc->rjc = 1;
        row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("input").toString(), QString("Tc"));
        QCOMPARE(row.value("range").toInt(), 1);
        // This is the position of "T" in TYPE_TC_LABEL, counted from 0. It is not the gear number,
        // which is 6 for the same type.
        QCOMPARE(row.value("type").toInt(), 3);
        QCOMPARE(row.value("rjc").toInt(), 1);
        QCOMPARE(row.value("typeArray").toArray(), QJsonArray::fromStringList(TYPE_TC_LABEL));

        ch->inputType = code(InputType::Humidity);
        row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("range").toInt(), 0);
        QCOMPARE(row.value("rangeArray").toArray(), QJsonArray{"100%rh"});

        ch->color = QColor("#123456");
        // A valid colour from outside the palette has no position either, so it also gives -1.
        QCOMPARE(unit.rowInputArgs("U1-1").value("color").toInt(), -1);
        QCOMPARE(unit.allInputArgs().size(), 30);
        // The array runs in channel order from index 0, so index 1 holds channel 2.
        QCOMPARE(unit.allInputArgs().at(1).toObject(), unit.rowInputArgs("U1-2"));
        QCOMPARE(unit.rowInputArgs("nope"), QJsonObject());
    }

    void displayRows_data()
    {
        const QJsonArray zooms = addDisplayColumns();
        QTest::newRow("zoom x2") << 0 << 0 << 2.0 << 0.5 << "V"
                                 << QJsonObject{{"displayType", 0}, {"zoom", 2}, {"zoomArray", zooms},
                                                {"zeroPosition", 50}};
        // A zoom that is not in the list gives position -1. The zero position 0.555 must show 55,
        // so 55.5 percent is cut, not rounded. Together with the 0.57 row this rules out both
        // simple ways: plain cutting would turn 0.57 into 56, and plain rounding would turn 0.555
        // into 56.
        QTest::newRow("zoom 3 unknown") << 0 << 0 << 3.0 << 0.555 << "V"
                                        << QJsonObject{{"displayType", 0}, {"zoom", -1},
                                                       {"zoomArray", zooms}, {"zeroPosition", 55}};
        // 0.57 is 56.999… percent in binary: the row must show what was entered.
        QTest::newRow("whole percent") << 0 << 0 << 1.0 << 0.57 << "V"
                                       << QJsonObject{{"displayType", 0}, {"zoom", 1}, {"zoomArray", zooms},
                                                      {"zeroPosition", 57}};
        // Only the units text is changed and the range stays at the factory 100 V, so the row
        // reports V with limits of 100 and -100.
        QTest::newRow("scale in mV shows V") << 0 << 1 << 1.0 << 0.5 << "mV"
                                             << QJsonObject{{"displayType", 1}, {"upper", 100},
                                                            {"lower", -100}, {"unit", "V"}};
        QTest::newRow("tc scale") << 1 << 2 << 1.0 << 0.5 << "°C"
                                  << QJsonObject{{"displayType", 2}, {"upper", 100},
                                                 {"lower", -100}, {"unit", "°C"}};
    }
    void displayRows()
    {
        const DisplayRow r = fetchDisplayRow();
        M4180Module unit(1);
        ChMessage *ch = unit.channelMessage("U1-7");
        ch->inputType = quint8(r.inputType);
        // The input type is set first because the display block belongs to the active input: the
        // Tc row must change the Tc block, not the voltage one.
        DisplayArg *d = unit.getDisplayOfInput("U1-7");
        d->displayType = quint8(r.displayType);
        d->zoom = r.zoom;
        d->zeroPos = r.zeroPos;
        d->units = r.units;
        QJsonObject row = unit.rowDisplayArgs("U1-7");
        stripRowHead(row);
        // stripRowHead() can fail inside the helper, which does not end this function by itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(row, r.expected);
        QCOMPARE(unit.allDisplayArgs().at(6).toObject(), unit.rowDisplayArgs("U1-7"));
    }

    void channelArray()
    {
        M4180Module unit(2);
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 30);
        for (const QJsonValue &v : all) {
            const QJsonObject obj = v.toObject();
            // The array form joins the 29 channel keys with 20 for the trigger and 80 for the
            // alarms, 129 in all, so one object describes the whole channel.
            QCOMPARE(obj.size(), channelKeys().size() + 20 + 80);
            QVERIFY(obj.contains("stopLower") && obj.contains("alarm8Logic"));
        }

        M4180Module other(2);
        // Index 4 is U2-5. The copy keeps its other keys, so only the fields set below differ from
        // the factory state.
        QJsonObject changed = all.at(4).toObject();
        changed["inputType"] = 0;
        changed["inputVoltage_range"] = 0.02;
        changed["inputVoltage_units"] = "mV";
        changed["startLevel"] = 15; // mV
        changed["alarm2Upper"] = 18;
        changed["alarm2TimeMin"] = 1;
        // Entries that do not fit are passed over without ending the load: U1-1 belongs to another
        // unit and 7 is no object, yet the third entry must still be applied.
        other.loadArgs(QJsonArray{QJsonObject{{"chName", "U1-1"}, {"inputType", 1}}, 7, changed});
        const ChMessage *ch = other.channelMessage("U2-5");
        QCOMPARE(ch->voltage->range, 0.02);
        // Levels travel in the unit shown to the user but are held in volts, so 15 mV becomes
        // 0.015. The alarm limit of 18 is converted the same way.
        QCOMPARE(ch->trigger->startLevel, 0.015);
        QCOMPARE(ch->alarms[1].upper, 0.018);
        // Alarm keys count from 1 and the array from 0, so alarm2 is alarms[1]. One minute plus
        // the factory second makes 61.
        QCOMPARE(ch->alarms[1].time, 61); // its stored second stays
        QCOMPARE(gearOf(other, 5), qMakePair(1, 2));
        QVERIFY(other.json.isEmpty()); // nothing stored, nothing written
    }

    // Every stored field survives the unit file: what one module writes,
    // another loads and writes again byte for byte.
    void fileRoundTrip()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/Unit1.conf";
        {
            M4180Module unit(1);
            unit.setFilePath("config/Unit1.conf");
            unit.setRecordInterval(2);
            // The lock is declared after the unit, so it is released before the unit is destroyed.
            UnitWriteLocker lock(&unit);
            ChMessage *tc = unit.channelMessage("U1-2");
            tc->inputType = code(InputType::Tc);
            tc->tc->type = "J";
            tc->tc->range = 2000;
            tc->tc->rjc = 1;
            tc->trigger->startSwitch = true;
            tc->trigger->startLevel = 250.5;
            // The values are positional, so they depend on the member order of AlarmArg. The time
            // of 3605 s is odd on purpose of the check below: with a record interval of 2 s it
            // cannot stay as it is.
            tc->alarms[3] = AlarmArg{3, 1, 12.25, 1, 300, -20, 3605, 0};
            ChMessage *mv = unit.channelMessage("U1-9");
            mv->voltage->range = 0.02;
            // Positional as well: display type, zoom, zero position, upper, lower, decimals and
            // units. The limits of 20 and -20 go with the 0.02 V range set above and are given in
            // mV.
            mv->voltage->display = DisplayArg{1, 2, 0.25, 20, -20, 3, "mV"};
            mv->trigger->stopLevel = 0.0125;
            mv->trigger->upperLimit = 0.03;
            mv->alarms[0].level = -0.0075;
            ChMessage *hum = unit.channelMessage("U1-30");
            hum->inputType = code(InputType::Humidity);
            hum->color = QColor("#010203");
            hum->humidity->display.decimalsPlace = 0;
            unit.setRangeGear("U1-2");
            unit.mBurnOut = true;
            unit.mFilterFrequency = 60;
            unit.mSampleInterval = 0.5;
            unit.mSampleIntervalLabel = "500ms";
            unit.mAlarmLogicCond[5] = 2;
            // The program keeps every level inside its channel's range.
            for (const QString &name : unit.channelName())
                unit.levelsToLimits(name);
            storeAllSections(unit);
        }
        const QByteArray first = readAll(file);
        QVERIFY(first.contains("\"U1-30_ALAEM_ARGS\""));

        M4180Module loaded(1);
        loaded.setFilePath("config/Unit1.conf");
        // The interval must be the same as in the module that wrote the file and must be set
        // before loading, because alarm times are fitted to it.
        loaded.setRecordInterval(2);
        loaded.loadAllArgs();
        QCOMPARE(loaded.channelMessage("U1-9")->trigger->stopLevel, 0.0125);
        // 3606 is the next multiple of 2 after 3605. As the second save must equal the first, the
        // file already holds the rounded time.
        QCOMPARE(loaded.channelMessage("U1-2")->alarms[3].time, 3606); // rounded to 2 s
        QCOMPARE(gearOf(loaded, 2), qMakePair(4, 3));
        QCOMPARE(loaded.mSampleIntervalLabel, QString("500ms"));
        // Without this, the bytes of the first save would still be on disk and the comparison
        // would pass even if the second module stored nothing.
        loaded.clearFile();
        storeAllSections(loaded);
        QCOMPARE(readAll(file), first);
    }

    // A unit file is taken as it stands at the next start, whatever the
    // range: its limits are compared as the file keeps them (150 mV read
    // back is 0.15 V, which 0.1 V x 1.5 is not to the last bit), so it is
    // not written again.
    void fileKeptAtStart_data()
    {
        QTest::addColumn<QString>("label");
        // The rows come from the range table itself, so a range added there is tested without a
        // change here.
        for (auto it = RANGE_VOLTAGE1.constBegin(); it != RANGE_VOLTAGE1.constEnd(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
    void fileKeptAtStart()
    {
        QFETCH(QString, label);
        TestRoot root;
        const QString file = root.appDir() + "/config/Unit1.conf";
        {
            M4180Module unit(1);
            unit.setFilePath("config/Unit1.conf");
            {
                // The range is written directly, so units and decimals have to be set with it by
                // hand; levelsToLimits() then fits the levels to the new range.
                UnitWriteLocker lock(&unit);
                VoltageArg *voltage = unit.channelMessage("U1-1")->voltage.get();
                voltage->range = RANGE_VOLTAGE1.value(label);
                voltage->display.units = label.contains("mV") ? "mV" : "V";
                voltage->display.decimalsPlace = RANGE_VOLTAGE_DEC.value(label);
            }
            // The range change brings the channel's levels to its limits.
            unit.levelsToLimits("U1-1");
            storeAllSections(unit);
        }
        // Kept compact: a rewrite would indent it again.
        const QByteArray compact
            = QJsonDocument::fromJson(readAll(file)).toJson(QJsonDocument::Compact);
        QVERIFY(writeBytes(file, compact));

        M4180Module loaded(1);
        loaded.setFilePath("config/Unit1.conf");
        loaded.loadAllArgs();
        // Bytes are compared, not parsed objects, because a rewrite with equal values would
        // otherwise go unnoticed.
        QCOMPARE(readAll(file), compact);
    }

    void factoryResetWritesTheFile()
    {
        TestRoot root;
        M4180Module unit(4);
        unit.setFilePath("config/Unit4.conf");
        unit.mFilterFrequency = 60;
        unit.mAlarmLogicCond[0] = 1;
        unit.channelMessage("U4-3")->inputType = code(InputType::Tc);
        // initChArgs() resets the channels and stores the result by itself; the test makes no
        // store call. The Tc type set on U4-3 must go back to 0, while the filter frequency and
        // alarm logic of the unit are kept.
        unit.initChArgs();
        const QByteArray written = readAll(root.appDir() + "/config/Unit4.conf");
        const QJsonObject file = QJsonDocument::fromJson(written).object();
        // Each of the 30 channels has three sections (channel, trigger and alarm), and one general
        // section belongs to the unit: 30 x 3 + 1 = 91.
        QCOMPARE(file.size(), 30 * 3 + 1);
        QCOMPARE(file.value("U4-3_CH_ARGS").toObject(), unit.saveArgs("U4-3"));
        QCOMPARE(file.value("U4-3_CH_ARGS").toObject().value("inputType").toInt(), 0);
        QCOMPARE(file.value("U4-3_TRIG_ARGS").toObject(), unit.setupData("U4-3"));
        QCOMPARE(file.value("U4-30_ALAEM_ARGS").toObject(), unit.alarmSetupData("U4-30"));
        const QJsonObject general = file.value("GENERAL_ARGS").toObject();
        QCOMPARE(general.value("mFilterFrequency").toInt(), 60); // kept
        QCOMPARE(general.value("mAlarmLogicCond").toArray().at(0).toInt(), 1);
        QCOMPARE(general.value("mSampleIntervalLabel").toString(), QString("10ms"));
        QCOMPARE(general.value("mBurnOut").toBool(), false);
    }
};

// This main() creates a QCoreApplication, so the tests run without a display. QColor is a plain
// value class and needs no GUI application.
QTEST_GUILESS_MAIN(TestM4180)
#include "tst_m4180.moc"
