/*
 * Exercises a 15-channel card module in memory and through its config file. Each test builds a
 * fresh unit, changes channel records directly, then calls the unit's methods and compares gear
 * pairs, wiring bytes, JSON objects and display rows. The direct writes matter for order: a
 * changed input type, range or wiring method reaches the per-channel gear and wiring tables once
 * setRangeGear or a load has run. The data-driven tests pair a _data slot, which fills a table,
 * with a slot of the same name that runs once per row. Tests that touch the disk work under a
 * TestRoot directory, and the global channel lists are shared by all tests, so they are cleared
 * after each run.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "board/M4181Module.h"

#include "TestRoot.h"
#include "UnitTestUtil.h"

#include <QtTest>

using namespace unittest;

namespace {

// The card's channel settings keys: RTD and humidity without decimals and units.
QStringList channelKeys()
{
    // The list comes to 35 keys: 7 single ones here, 6 fields for 4 input types (24), and 2 fields
    // for Voltage and Tc (4). channelArray relies on this count.
    QStringList keys{"chName", "color", "inputType", "inputTc_type", "inputTc_rjc",
                     "inputRTD_type", "inputRTD_wiringMethod"};
    for (const char *f : {"range", "displayType", "zoom", "zeroPos", "upper", "lower"}) {
        for (const char *type : {"Voltage", "Tc", "RTD", "Humidity"})
            keys << QStringLiteral("input%1_%2").arg(type, f);
    }
    for (const char *f : {"decimalsPlace", "units"}) {
        for (const char *type : {"Voltage", "Tc"})
            keys << QStringLiteral("input%1_%2").arg(type, f);
    }
    // QJsonObject::keys() returns its keys sorted, so this list has to be sorted too before
    // channelObject can compare the two.
    keys.sort();
    return keys;
}

} // namespace

class TestM4181 : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // global channel entries made by one unit do not leak into the next.
    void cleanup() { forgetChannels(); }

    void construction()
    {
        // Declared before the unit, so it is destroyed after it and the directory outlives the
        // unit that may use it.
        TestRoot root;
        M4181Module unit(3);
        const QStringList names = channelNames("U3", 15);
        checkIdentity(unit, "M4181Module", 2, {"Voltage", "Tc", "RTD", "Humidity"}, names);
        for (int n = 1; n <= 15; ++n) {
            // Channel numbers start at 1 and list positions at 0. For unit 3 the colour index runs
            // from 19 to 33, by the rule shown at colours_data.
            QCOMPARE(unit.channelMessage(names.at(n - 1))->color, QColor(colordef.at(18 + n)));
            // A new channel is a voltage channel on the 100 V range, which gives the pair 1 and 9.
            QCOMPARE(gearOf(unit, n), qMakePair(1, 9));
        }
        // The gear table has room for 30 channels; the entries past the card's 15 must stay at
        // zero.
        for (int n = 16; n <= 30; ++n)
            QCOMPARE(gearOf(unit, n), qMakePair(0, 0));
        QVERIFY(std::all_of(unit.mWiringMethod.begin(), unit.mWiringMethod.end(),
                            [](quint8 b) { return b == 0; }));
        QCOMPARE(unit.mSampleInterval, 0.01);
        QCOMPARE(unit.sampleIntervalLabel(), QString("10ms"));
        for (const QString &name : names) {
            const ChMessage *ch = unit.channelMessage(name);
            // A channel owns a record for each input type the card offers, whichever type is
            // selected; the records of other types stay null, so code must not dereference them
            // for this card.
            QVERIFY(ch->voltage && ch->tc && ch->rtd && ch->humidity && ch->trigger);
            QVERIFY(!ch->resistance && !ch->count && !ch->revSpd && !ch->logic && !ch->waveArgs);
        }
        // Unlike the 30-channel card, its defaults sit in the unit's JSON at
        // once; still nothing reaches the disk without a file.
        checkSectionsInMemory(unit);
        QVERIFY(QDir(root.appDir()).isEmpty());
    }

    void rtdDefaults()
    {
        M4181Module unit(1);
        // The channel is still a voltage channel here. Its RTD and humidity records are filled
        // with defaults all the same, so switching the type later finds usable values.
        const ChMessage *ch = unit.channelMessage("U1-1");
        QCOMPARE(ch->rtd->range, 100.0);
        QCOMPARE(ch->rtd->type, QString("Pt100"));
        // The cast gives both sides of QCOMPARE the same type, and a failure prints a number.
        QCOMPARE(int(ch->rtd->wiringMethod), 0);
        const DisplayArg &d = ch->rtd->display;
        QCOMPARE(int(d.displayType), 0);
        QCOMPARE(d.zoom, 1.0);
        QCOMPARE(d.zeroPos, 0.5);
        QCOMPARE(d.upper, 100.0);
        QCOMPARE(d.lower, -100.0);
        QCOMPARE(d.decimalsPlace, 1);
        QCOMPARE(d.units, QString("°C"));
        QCOMPARE(ch->humidity->display.units, QString("%rh"));
        QCOMPARE(ch->voltage->display.units, QString("V"));
        QCOMPARE(ch->trigger->upperLimit, 150.0);
        // The alarms are counted from 0, so index 7 is the eighth alarm.
        QCOMPARE(ch->alarms[7].lower, -100.0);
    }

    // The slot takes four more turns of 30 colours than on the 30-channel card.
    void colours_data()
    {
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("index");
        // The rows follow (7 + 30 * (unit - 1) + (n - 1)) modulo 48. U2-12 gives 7 + 30 + 11 = 48,
        // which wraps to 0, and U4-1 gives 7 + 90 = 97, which wraps to 1.
        QTest::newRow("U1-1") << 1 << 1 << 7;
        QTest::newRow("U1-15") << 1 << 15 << 21;
        QTest::newRow("U2-1") << 2 << 1 << 37;
        QTest::newRow("U2-12") << 2 << 12 << 0;
        QTest::newRow("U2-15") << 2 << 15 << 3;
        QTest::newRow("U4-1") << 4 << 1 << 1;
        QTest::newRow("U4-15") << 4 << 15 << 15;
    }
    void colours()
    {
        QFETCH(int, unitId);
        QFETCH(int, n);
        QFETCH(int, index);
        M4181Module unit(quint16(unitId), nullptr);
        const QString name = QStringLiteral("U%1-%2").arg(unitId).arg(n);
        QCOMPARE(unit.channelMessage(name)->color, QColor(colordef.at(index)));
        // initChArgs brings the colour back.
        unit.channelMessage(name)->color = Qt::black;
        unit.initChArgs();
        QCOMPARE(unit.channelMessage(name)->color, QColor(colordef.at(index)));
    }

    void rangeGears_data()
    {
        // The columns have to exist before the first newRow. Each row holds the input type code,
        // the range, the sensor type and the two expected gear numbers.
        addGearColumns();
        // The second gear number is the position of the range in its label list plus one: 10 mV
        // comes first and gives 1, while 100 V at position 8 gives 9.
        QTest::newRow("10mV") << 0 << 0.01 << "" << 1 << 1;
        // The 1-5V range has no single full-scale value and is stored as 0.0, so a zero range is a
        // real choice and not an unset one.
        QTest::newRow("1-5V") << 0 << 0.0 << "" << 1 << 10;
        // A range that matches no label gives 0 as the second number, while the first still
        // follows the input type.
        QTest::newRow("no voltage label") << 0 << 0.05 << "" << 1 << 0;
        QTest::newRow("K 100") << 1 << 100.0 << "K" << 3 << 1;
        QTest::newRow("T 2000") << 1 << 2000.0 << "T" << 6 << 3;
        // An unknown sensor name falls back to the base number of its family, 2 for thermocouples
        // and 12 for RTDs, and the range is still looked up: 500 gives 2.
        QTest::newRow("unknown tc N") << 1 << 500.0 << "N" << 2 << 2;
        QTest::newRow("Pt100 100") << 2 << 100.0 << "Pt100" << 13 << 1;
        QTest::newRow("JPt100 500") << 2 << 500.0 << "JPt100" << 14 << 2;
        QTest::newRow("Pt1000 2000") << 2 << 2000.0 << "Pt1000" << 15 << 3;
        QTest::newRow("unknown rtd") << 2 << 500.0 << "Cu50" << 12 << 2;
        QTest::newRow("rtd no range label") << 2 << 300.0 << "Pt100" << 13 << 0;
        // Humidity has a single range, and its second number is 0 although the range does have a
        // label.
        QTest::newRow("humidity") << 3 << 100.0 << "" << 2 << 0;
    }
    void rangeGears()
    {
        M4181Module unit(1);
        checkGearRow(unit, "U1-12");
        // A failed check inside a helper returns from the helper only, so the caller has to ask
        // whether it failed before it goes on.
        if (QTest::currentTestFailed())
            return;
        // A type the card does not offer (only a bad caller sets one) keeps the pair.
        const QPair<int, int> pair = gearOf(unit, 12);
        unit.channelMessage("U1-12")->inputType = code(InputType::Resistance);
        unit.setRangeGear("U1-12");
        QCOMPARE(gearOf(unit, 12), pair);
        unit.setRangeGear("U1-16"); // no such channel: nothing, no crash
        unit.setRangeGear("nope");
        // Entry 16 exists in the table, so this shows that the refused name U1-16 did not write
        // into it.
        QCOMPARE(gearOf(unit, 16), qMakePair(0, 0));
    }

    // The wiring byte follows the channel only while it is an RTD channel.
    void wiringBytes()
    {
        M4181Module unit(1);
        ChMessage *ch = unit.channelMessage("U1-12");
        ch->inputType = code(InputType::Rtd);
        ch->rtd->type = "JPt100";
        ch->rtd->range = 500;
        ch->rtd->wiringMethod = 1;
        // Writing the record alone changes nothing in the tables; this call turns it into the gear
        // pair and the wiring byte. Channel 12 uses byte 11.
        unit.setRangeGear("U1-12");
        QCOMPARE(gearOf(unit, 12), qMakePair(14, 2));
        QCOMPARE(int(unit.mWiringMethod[11]), 1);

        ch->inputType = code(InputType::Voltage);
        // The record now says 0 and the byte still says 1. The two may differ while the channel is
        // not an RTD channel.
        ch->rtd->wiringMethod = 0;
        unit.setRangeGear("U1-12");
        QCOMPARE(gearOf(unit, 12), qMakePair(1, 9));
        QCOMPARE(int(unit.mWiringMethod[11]), 1); // kept

        // A voltage channel's RTD record does not reach its byte.
        unit.channelMessage("U1-15")->rtd->wiringMethod = 1;
        unit.setRangeGear("U1-15");
        QCOMPARE(int(unit.mWiringMethod[14]), 0);

        // Loading an RTD channel sets its byte as well.
        QJsonObject obj = unit.saveArgs("U1-15");
        // Code 2 is RTD. The remaining keys keep the defaults from saveArgs, Pt100 at 100, hence
        // the pair 13 and 1 below.
        obj["inputType"] = 2;
        obj["inputRTD_wiringMethod"] = 1;
        unit.loadArgs("U1-15", obj);
        QCOMPARE(int(unit.mWiringMethod[14]), 1);
        QCOMPARE(gearOf(unit, 15), qMakePair(13, 1));
        // The factory defaults leave the bytes to the next RTD setting.
        unit.initChArgs();
        // initChArgs brings the gear pair back to voltage but leaves the byte at 1, so the byte by
        // itself does not tell the channel's input type.
        QCOMPARE(int(unit.mWiringMethod[14]), 1);
        QCOMPARE(gearOf(unit, 15), qMakePair(1, 9));
    }

    void noFilterTexts_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("mains");
        QTest::addColumn<bool>("burnOut");
        QTest::addColumn<double>("interval");
        QTest::newRow("defaults") << 0 << 50 << false << 0.01;
        QTest::newRow("60, 500ms") << 10 << 60 << false << 0.5;
        QTest::newRow("burn-out, 20ms") << 15 << 50 << true << 0.02;
        QTest::newRow("Auto") << 5 << 60 << true << 0.3;
    }
    void noFilterTexts()
    {
        QFETCH(int, open);
        QFETCH(int, mains);
        QFETCH(bool, burnOut);
        QFETCH(double, interval);
        M4181Module unit(1);
        unit.mOpenChCount = open;
        unit.mFilterFrequency = mains;
        unit.mBurnOut = burnOut;
        unit.mSampleInterval = interval;
        // This card has no filter text: whatever the open channel count, mains frequency, burn-out
        // or interval, the result is empty and the label list stays empty.
        QCOMPARE(unit.currentFilterData(), QString());
        QVERIFY(unit.mFilterLabels.isEmpty());
    }

    void sampleIntervals()
    {
        M4181Module unit(1);
        const QStringList all = allIntervalLabels();
        // The interval list does not shrink as channels open: none open and all 15 open give the
        // same full list, for either value of the argument.
        for (int open : {0, 15}) {
            unit.mOpenChCount = open;
            QCOMPARE(unit.getSampleIntervalList(false), all);
            QCOMPARE(unit.getSampleIntervalList(true), all);
        }
    }

    void channelObject()
    {
        M4181Module unit(1);
        ChMessage *src = unit.channelMessage("U1-2");
        src->inputType = code(InputType::Rtd);
        src->rtd->type = "Pt1000";
        src->rtd->range = 2000;
        src->rtd->wiringMethod = 1;
        // The initialiser goes by position: the third value is zeroPos, the fourth upper, the
        // sixth the decimals and the seventh the units. The values differ from the defaults so
        // that a lost member shows up.
        src->rtd->display = DisplayArg{1, 5, 0.25, 800, -50, 3, "K"};
        src->humidity->display = DisplayArg{1, 2, 0.1, 90, 10, 0, "pct"};
        src->tc->rjc = 1;
        const QJsonObject obj = unit.saveArgs("U1-2");
        // Comparing the whole key list also proves that no RTD or humidity decimals or units are
        // saved.
        QCOMPARE(obj.keys(), channelKeys());
        // U1-2 has colour index 7 + 1 = 8. The saved text is in lower case, so the table entry is
        // lowered to match.
        QCOMPARE(obj.value("color").toString(), colordef.at(8).toLower());
        QCOMPARE(obj.value("inputRTD_type").toString(), QString("Pt1000"));
        QCOMPARE(obj.value("inputRTD_wiringMethod").toInt(), 1);
        QCOMPARE(obj.value("inputRTD_upper").toDouble(), 800.0);
        QCOMPARE(obj.value("inputHumidity_zeroPos").toDouble(), 0.1);
        // A channel number past 15 and a channel of another unit both give an empty object.
        QVERIFY(unit.saveArgs("U1-16").isEmpty());
        QVERIFY(unit.saveArgs("U2-2").isEmpty());

        // Applied to another channel, every stored member comes back; the
        // RTD and humidity decimals and units are never read, even when an
        // object carries them, and keep what the channel held.
        QJsonObject withExtras = obj;
        withExtras["inputRTD_decimalsPlace"] = 4;
        withExtras["inputRTD_units"] = "x";
        withExtras["inputHumidity_decimalsPlace"] = 4;
        withExtras["inputHumidity_units"] = "x";
        unit.loadArgs("U1-3", withExtras);
        QJsonObject copy = unit.saveArgs("U1-3");
        // The name argument picks the target, and the chName inside the object does not rename it.
        // The copy therefore says U1-3, and its name is set back before the comparison.
        copy["chName"] = "U1-2";
        QCOMPARE(copy, obj);
        const ChMessage *dst = unit.channelMessage("U1-3");
        // The source held 3 and the object carried 4, yet the target keeps its own default of 1.
        QCOMPARE(dst->rtd->display.decimalsPlace, 1);
        QCOMPARE(dst->rtd->display.units, QString("°C"));
        QCOMPARE(dst->humidity->display.decimalsPlace, 1);
        QCOMPARE(dst->humidity->display.units, QString("%rh"));
        QCOMPARE(gearOf(unit, 3), qMakePair(15, 3));
        QCOMPARE(int(unit.mWiringMethod[2]), 1);
    }

    void loadMissingKeys()
    {
        M4181Module unit(1);
        ChMessage *ch = unit.channelMessage("U1-4");
        ch->inputType = code(InputType::Rtd);
        // Loading does not skip missing keys. Each stored member is overwritten with the empty
        // JSON value, that is 0, 0.0 or an empty string, so a partial object wipes what it leaves
        // out.
        unit.loadArgs("U1-4", QJsonObject());
        QVERIFY(!ch->color.isValid());
        QCOMPARE(int(ch->inputType), 0);
        QCOMPARE(ch->voltage->range, 0.0); // the "1-5V" range
        QCOMPARE(ch->rtd->range, 0.0);
        QCOMPARE(ch->rtd->type, QString());
        QCOMPARE(ch->rtd->display.zoom, 0.0);
        QCOMPARE(ch->rtd->display.decimalsPlace, 1); // not a stored member
        QCOMPARE(ch->humidity->display.upper, 0.0);
        QCOMPARE(ch->tc->type, QString());
        // Type 0 is voltage and range 0.0 is the 1-5V range, which is the tenth label, hence 10.
        QCOMPARE(gearOf(unit, 4), qMakePair(1, 10));
        QVERIFY(unit.rowDisplayArgs("U1-4").contains("is1_5V"));
        // The invalid colour is not in the colour table, which the row reports as index -1.
        QCOMPARE(unit.rowInputArgs("U1-4").value("color").toInt(), -1);
    }

    void loadRefusesTypesNotOffered_data()
    {
        addLoadTypeColumns();
        QTest::newRow("RTD") << QJsonValue(2) << 2 << false;
        QTest::newRow("humidity") << QJsonValue(3) << 3 << false;
        QTest::newRow("resistance") << QJsonValue(4) << 1 << true;
        QTest::newRow("logic") << QJsonValue(7) << 1 << true;
        // 258 is 256 + 2, so cut to the 8 bits of the type field it would read as 2, RTD. The
        // check has to look at the full number before it is narrowed; -2 would likewise become
        // 254.
        QTest::newRow("wraps to RTD") << QJsonValue(258) << 1 << true;
        QTest::newRow("negative") << QJsonValue(-2) << 1 << true;
    }
    void loadRefusesTypesNotOffered()
    {
        M4181Module unit(1);
        checkLoadTypeRow(unit, "U1-1");
    }

    void inputRows()
    {
        M4181Module unit(1);
        {
            // The lock guards the global channel lists. The braces release it before the unit is
            // called, so a method that takes the same lock does not wait on this thread.
            QWriteLocker locker(&gChListsLock);
            gChannels.insert("U1-1", false);
        }
        ChMessage *ch = unit.channelMessage("U1-1");
        QJsonObject row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("switch").toBool(), false);
        // A missing key also reads as false, so the key's presence is checked separately.
        QVERIFY(row.contains("switch"));
        QCOMPARE(row.value("color").toInt(), 7);
        QCOMPARE(row.value("inputArray").toArray(),
                 (QJsonArray{"Voltage", "Tc", "RTD", "Humidity"}));
        // Rows carry the position from 0, while the gear pair counts from 1: 100 V is 8 here and 9
        // in the gear table.
        QCOMPARE(row.value("range").toInt(), 8); // "100V"
        QVERIFY(!row.contains("type") && !row.contains("wiringMethod"));

        ch->inputType = code(InputType::Rtd);
        ch->rtd->type = "JPt100";
        ch->rtd->range = 500;
        ch->rtd->wiringMethod = 1;
        row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("input").toString(), QString("RTD"));
        QCOMPARE(row.value("range").toInt(), 1);
        QCOMPARE(row.value("type").toInt(), 1);
        QCOMPARE(row.value("wiringMethod").toInt(), 1);
        QCOMPARE(row.value("rangeArray").toArray(),
                 QJsonArray::fromStringList(RANGE_TC_AND_RTD_LABEL));
        QCOMPARE(row.value("typeArray").toArray(), QJsonArray::fromStringList(TYPE_RTD_LABEL));
        QVERIFY(!row.contains("rjc"));
        ch->rtd->range = 300;
        // A range without a label is -1 in the row, where the gear pair would hold 0.
        QCOMPARE(unit.rowInputArgs("U1-1").value("range").toInt(), -1);

        ch->inputType = code(InputType::Tc);
        row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("typeArray").toArray(), QJsonArray::fromStringList(TYPE_TC_LABEL));
        QVERIFY(row.contains("rjc") && !row.contains("wiringMethod"));

        ch->inputType = code(InputType::Humidity);
        row = unit.rowInputArgs("U1-1");
        QCOMPARE(row.value("range").toInt(), 0);
        QCOMPARE(row.value("rangeArray").toArray(), QJsonArray{"100%rh"});
        QVERIFY(!row.contains("type"));

        QCOMPARE(unit.allInputArgs().size(), 15);
        // The channel was left on humidity above, so the first entry of the full list must show
        // that state too.
        QCOMPARE(unit.allInputArgs().at(0).toObject(), row);
        QCOMPARE(unit.rowInputArgs("U1-16"), QJsonObject());
        QCOMPARE(unit.rowDisplayArgs("U1-16"), QJsonObject());
    }

    void displayRows_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<int>("displayType");
        QTest::addColumn<QJsonObject>("expected"); // the keys after "inputArray"
        const QJsonArray zooms = QJsonArray::fromStringList(ZOOM_MULTIPLE_LABEL);
        // The zoom view gives the zero position in percent, so the default zeroPos of 0.5 becomes
        // 50. Any scale view in the table drops the zoom keys and shows the limits and the unit
        // instead.
        QTest::newRow("rtd zoom") << 2 << 0
                                  << QJsonObject{{"displayType", 0}, {"zoom", 1},
                                                 {"zoomArray", zooms}, {"zeroPosition", 50}};
        QTest::newRow("rtd scale") << 2 << 1
                                   << QJsonObject{{"displayType", 1}, {"upper", 100},
                                                  {"lower", -100}, {"unit", "°C"}};
        QTest::newRow("humidity zoom") << 3 << 0
                                       << QJsonObject{{"displayType", 0}, {"zoom", 1},
                                                      {"zoomArray", zooms}, {"zeroPosition", 0}};
        QTest::newRow("humidity scale") << 3 << 3
                                        << QJsonObject{{"displayType", 3}, {"upper", 100},
                                                       {"lower", 0}, {"unit", "%rh"}};
    }
    void displayRows()
    {
        QFETCH(int, inputType);
        QFETCH(int, displayType);
        QFETCH(QJsonObject, expected);
        M4181Module unit(2);
        unit.channelMessage("U2-7")->inputType = quint8(inputType);
        // The input type must be set first: this returns the display record of the type the
        // channel has at that moment.
        unit.getDisplayOfInput("U2-7")->displayType = quint8(displayType);
        QJsonObject row = unit.rowDisplayArgs("U2-7");
        // Checks and removes the leading keys up to inputArray, which leaves just the ones the
        // table lists.
        stripRowHead(row);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(row, expected);
        QCOMPARE(unit.allDisplayArgs().size(), 15);
        QCOMPARE(unit.allDisplayArgs().at(6).toObject(), unit.rowDisplayArgs("U2-7"));
    }

    void channelArray()
    {
        M4181Module unit(2);
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 15);
        for (const QJsonValue &v : all) {
            const QJsonObject obj = v.toObject();
            // 35 channel keys plus 20 trigger and 80 alarm keys make 135, all flat in one object
            // per channel.
            QCOMPARE(obj.size(), channelKeys().size() + 20 + 80);
            QVERIFY(obj.contains("startLower") && obj.contains("alarm8Logic"));
        }

        M4181Module other(2);
        // QJsonObject is a value type, so this is a snapshot that later changes to the unit do not
        // touch.
        const QJsonObject before = other.json;
        QJsonObject changed = all.at(9).toObject();
        changed["inputType"] = 2;
        changed["inputRTD_type"] = "Pt1000";
        changed["inputRTD_wiringMethod"] = 1;
        changed["stopLevel"] = 42.5; // °C
        changed["alarm4Level"] = -3;
        // Entries are matched by chName, not by their place in the array. The first two name
        // channels this unit does not have and are passed over without stopping the third.
        other.loadArgs(QJsonArray{QJsonObject{{"chName", "U2-16"}, {"inputType", 1}},
                                  QJsonObject{{"chName", "U1-10"}, {"inputType", 1}}, changed});
        const ChMessage *ch = other.channelMessage("U2-10");
        QCOMPARE(int(ch->inputType), 2);
        QCOMPARE(ch->trigger->stopLevel, 42.5);
        QCOMPARE(ch->alarms[3].level, -3.0);
        // Only the sensor type was changed, so Pt1000 gives 15 and the default range of 100 gives
        // 1.
        QCOMPARE(gearOf(other, 10), qMakePair(15, 1));
        QCOMPARE(int(other.mWiringMethod[9]), 1);
        QCOMPARE(other.json, before); // nothing stored
    }

    // Every stored field survives the unit file byte for byte; the RTD's
    // decimals and units, which the file does not hold, come back from the
    // defaults.
    void fileRoundTrip()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/Unit2.conf";
        {
            M4181Module unit(2);
            unit.setFilePath("config/Unit2.conf");
            unit.setRecordInterval(1);
            // Declared after the unit, so the lock is released before the unit is destroyed at the
            // end of the block.
            UnitWriteLocker lock(&unit);
            ChMessage *rtd = unit.channelMessage("U2-3");
            rtd->inputType = code(InputType::Rtd);
            rtd->rtd->type = "JPt100";
            rtd->rtd->range = 500;
            rtd->rtd->wiringMethod = 1;
            rtd->rtd->display = DisplayArg{1, 2, 0.75, 400, -25.5, 3, "°C"};
            rtd->trigger->startSwitch = true;
            rtd->trigger->startLevel = 121.5;
            rtd->alarms[2] = AlarmArg{2, 0, 0, 1, 300, -20, 95, 0};
            ChMessage *hum = unit.channelMessage("U2-15");
            hum->inputType = code(InputType::Humidity);
            hum->humidity->display = DisplayArg{0, 2, 0.2, 0, 0, 1, "%rh"};
            hum->color = QColor("#010203");
            ChMessage *mv = unit.channelMessage("U2-1");
            mv->voltage->range = 0.2;
            mv->voltage->display.units = "mV";
            mv->trigger->stopLevel = 0.125;
            unit.setRangeGear("U2-3");
            unit.mBurnOut = true;
            // The interval and its label are separate members, and setting one does not update the
            // other, so both are set.
            unit.mSampleInterval = 2;
            unit.mSampleIntervalLabel = "2s";
            // The program keeps every level inside its channel's range.
            for (const QString &name : unit.channelName())
                unit.levelsToLimits(name);
            storeAllSections(unit);
        }
        // Kept in memory because the loaded unit stores to the same path further down.
        const QByteArray first = readAll(file);
        // The section key is spelled ALAEM in the file. Changing the spelling in the code would
        // make it miss the sections of existing files.
        QVERIFY(first.contains("\"U2-15_ALAEM_ARGS\""));
        QVERIFY(!first.contains("inputRTD_decimalsPlace"));

        M4181Module loaded(2);
        loaded.setFilePath("config/Unit2.conf");
        loaded.setRecordInterval(1);
        loaded.loadAllArgs();
        const ChMessage *rtd = loaded.channelMessage("U2-3");
        QCOMPARE(rtd->rtd->display.zeroPos, 0.75);
        QCOMPARE(rtd->rtd->display.decimalsPlace, 1);
        QCOMPARE(rtd->rtd->display.units, QString("°C"));
        QCOMPARE(rtd->trigger->startLevel, 121.5);
        QCOMPARE(rtd->alarms[2].time, 95);
        QCOMPARE(gearOf(loaded, 3), qMakePair(14, 2));
        QCOMPARE(int(loaded.mWiringMethod[2]), 1);
        QCOMPARE(loaded.channelMessage("U2-1")->trigger->stopLevel, 0.125);
        QCOMPARE(loaded.mSampleIntervalLabel, QString("2s"));
        QVERIFY(loaded.mBurnOut);
        loaded.clearFile();
        storeAllSections(loaded);
        // Only the decimals that the trigger and alarm sections show for the
        // RTD channel differ: they are the defaults' now.
        QJsonObject expected = QJsonDocument::fromJson(first).object();
        for (const char *section : {"U2-3_TRIG_ARGS", "U2-3_ALAEM_ARGS"}) {
            QJsonObject obj = expected.value(section).toObject();
            // Makes sure the first file really held the 3 set above, so the edit to 1 accounts for
            // a true difference.
            QCOMPARE(obj.value("decimalsPlace").toInt(), 3);
            obj["decimalsPlace"] = 1;
            expected[section] = obj;
        }
        // Qt writes object keys in sorted order, so equal content gives equal bytes and the files
        // can be compared as text.
        QCOMPARE(readAll(file), QJsonDocument(expected).toJson());
    }

    void factoryResetWritesTheFile()
    {
        TestRoot root;
        M4181Module unit(4);
        unit.setFilePath("config/Unit4.conf");
        // Setting a path does not create the file; initChArgs below does, without a separate store
        // call.
        QVERIFY(!QFile::exists(root.appDir() + "/config/Unit4.conf"));
        unit.mFilterFrequency = 60;
        unit.mBurnOut = true;
        ChMessage *ch = unit.channelMessage("U4-3");
        ch->inputType = code(InputType::Rtd);
        ch->rtd->type = "Pt1000";
        ch->rtd->display.decimalsPlace = 3;
        unit.initChArgs();
        const QJsonObject file =
            QJsonDocument::fromJson(readAll(root.appDir() + "/config/Unit4.conf")).object();
        // Three sections for each of the 15 channels, for settings, trigger and alarms, plus
        // GENERAL_ARGS make 46.
        QCOMPARE(file.size(), 15 * 3 + 1);
        // The pointer was taken before the reset, so this relies on initChArgs refilling the
        // existing channel record in place.
        QCOMPARE(ch->rtd->type, QString("Pt100"));
        QCOMPARE(ch->rtd->display.decimalsPlace, 1);
        QCOMPARE(file.value("U4-3_CH_ARGS").toObject(), unit.saveArgs("U4-3"));
        QCOMPARE(file.value("U4-3_CH_ARGS").toObject().value("inputType").toInt(), 0);
        QCOMPARE(file.value("U4-15_TRIG_ARGS").toObject(), unit.setupData("U4-15"));
        QCOMPARE(file.value("U4-15_ALAEM_ARGS").toObject(), unit.alarmSetupData("U4-15"));
        const QJsonObject general = file.value("GENERAL_ARGS").toObject();
        QCOMPARE(general.value("mFilterFrequency").toInt(), 60); // kept
        // Of the general settings, burn-out goes back to its default while the mains frequency
        // survives the reset.
        QCOMPARE(general.value("mBurnOut").toBool(), false);
        QCOMPARE(general.value("mSampleInterval").toDouble(), 0.01);
    }
};

// Runs the slots under a QCoreApplication, which needs no display. The moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestM4181)
#include "tst_m4181.moc"
