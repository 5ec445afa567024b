/*
 * Qt Test suite for PulseModule, a unit with eight channels that count pulses, measure rotation
 * speed or read a logic level. One group of tests checks the factory values and how loadArgs()
 * treats missing, unknown or refused values, often by saving a channel, altering the JSON and
 * loading it again. Another group compares whole table rows for each input type, and the last
 * tests write a settings file below a TestRoot and read it back. A second, untouched module often
 * serves as the reference for the expected state.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "board/PulseModule.h"

#include "TestRoot.h"
#include "UnitTestUtil.h"

#include <QtTest>

namespace {

// The order matters as well as the names: channel n sits at index n - 1 in the saved and displayed
// arrays.
QStringList pulseNames()
{
    QStringList names;
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("P%1").arg(n);
    return names;
}

// The keys of a pulse channel's settings object, whatever its input type.
QStringList channelKeys()
{
    // The lists below add 14 count, 13 rotation speed and 4 logic keys to these three, 34 in
    // total. The limits are stored as upperLimit and lowerLimit here, while the M5180 keys are
    // upper and lower.
    QStringList keys{"chName", "color", "inputType"};
    for (const char *f : {"range", "countMethod", "slope", "threshold", "filter", "timing",
                          "reset", "displayType", "zoom", "zeroPos", "upperLimit",
                          "lowerLimit", "decimalsPlace", "units"})
        keys << QStringLiteral("inputCount_%1").arg(f);
    for (const char *f : {"range", "pulseCount", "smoothing", "slope", "threshold", "filter",
                          "displayType", "zoom", "zeroPos", "upperLimit", "lowerLimit",
                          "decimalsPlace", "units"})
        keys << QStringLiteral("inputRevSpd_%1").arg(f);
    for (const char *f : {"threshold", "filter", "decimalsPlace", "units"})
        keys << QStringLiteral("inputLogic_%1").arg(f);
    keys.sort();
    return keys;
}

// Text that does not parse gives an empty object, so a bad file shows up as a wrong size or a
// missing section.
QJsonObject readJson(const QString &file)
{
    return QJsonDocument::fromJson(unittest::readAll(file)).object();
}

// Every channel field the section carries set away from its default.
void fillChannel(ChMessage &ch)
{
    // This colour is not one of the default colours, so a test that needs a colour index in the
    // row has to set another one afterwards.
    ch.color = QColor("#123abc");
    ch.inputType = code(InputType::RevSpd);
    ch.count->countMethod = 1;
    ch.count->slope = 1;
    ch.count->threshold = 1;
    ch.count->filter = true;
    ch.count->timing = 1;
    ch.count->reset = true;
    // The order is display type, zoom, zero position, upper, lower, decimals and units. The
    // decimals stay 0 because loading does not bring them back, and the counter's range is left
    // alone for the same reason.
    ch.count->display = DisplayArg{0, 2, 0.25, 800, -40, 0, "pcs"};
    // 300000 is the r/min range: the 5000 r/s of the factory setting times 60.
    ch.revSpd->range = 300000;
    ch.revSpd->pulseCount = 60;
    ch.revSpd->smoothing = 4;
    ch.revSpd->slope = 1;
    ch.revSpd->threshold = 1;
    ch.revSpd->filter = true;
    ch.revSpd->display = DisplayArg{1, 5, 0.75, 1200, 10, 0, "r/min"};
    ch.logic->threshold = 1;
    ch.logic->filter = true;
}

} // namespace

class TestPulseModule : public QObject
{
    Q_OBJECT
private slots:
    // Some tests enter P1 or P5 in the global gChannels map. inputRows() expects a channel without
    // an entry to have no switch key, so entries must not pass from one test to the next.
    void cleanup() { unittest::forgetChannels(); }

    void construction()
    {
        TestRoot root;
        PulseModule unit;
        unittest::checkIdentity(unit, "PulseModule", 4, {"Count", "RevSpd", "Logic"}, pulseNames());
        QCOMPARE(unit.mSampleInterval, 0.01);
        QCOMPARE(unit.sampleIntervalLabel(), QString("10ms"));
        // What a pulse unit does not have keeps the base behaviour.
        QVERIFY(unit.getSampleIntervalList(true).isEmpty());
        QCOMPARE(unit.currentFilterData(), QString("-"));
        QCOMPARE(unit.waveConfigArgs("P1"), QJsonObject());

        for (int n = 1; n <= 8; ++n) {
            const QString name = QStringLiteral("P%1").arg(n);
            const ChMessage *ch = unit.channelMessage(name);
            // A channel has a record for each of the three offered inputs from the start,
            // whichever is selected, so switching the type does not have to create one.
            QVERIFY(ch->count && ch->revSpd && ch->logic && ch->trigger);
            QVERIFY(!ch->voltage && !ch->tc && !ch->rtd && !ch->humidity && !ch->resistance
                    && !ch->waveArgs);
            QCOMPARE(ch->color, QColor(colordef.at(n - 1)));
            // Type 5 is the counter, so a new channel counts pulses.
            QCOMPARE(int(ch->inputType), 5);
            QCOMPARE(ch->stateId, 1);
        }
        // Two colours are also given as literal values, which would catch a change in the order of
        // colordef that the loop above cannot see.
        QCOMPARE(unit.channelMessage("P1")->color, QColor("#FFED00"));
        QCOMPARE(unit.channelMessage("P2")->color, QColor("#00FF2F"));

        // The factory sections wait in memory; nothing reaches the disk.
        QCOMPARE(unit.json.size(), 8 * 3 + 1);
        QCOMPARE(unit.json.value("P8_CH_ARGS").toObject(), unit.saveArgs("P8"));
        QCOMPARE(unit.json.value("P8_TRIG_ARGS").toObject(), unit.setupData("P8"));
        QCOMPARE(unit.json.value("P8_ALAEM_ARGS").toObject(), unit.alarmSetupData("P8"));
        QCOMPARE(unit.json.value("GENERAL_ARGS").toObject(), unit.saveGeneralArgs());
        QVERIFY(QDir(root.appDir()).isEmpty());
    }

    void factoryDefaults()
    {
        PulseModule unit;
        const ChMessage *ch = unit.channelMessage("P3");
        const CountArg &c = *ch->count;
        // 1e9 is the one count range on offer; the input row labels it 1000Mc.
        QCOMPARE(c.range, 1e9);
        QVERIFY(!c.countMethod && !c.slope && !c.threshold && !c.filter && !c.timing && !c.reset);
        QCOMPARE(int(c.display.displayType), 1);
        QCOMPARE(c.display.zoom, 1.0);
        QCOMPARE(c.display.zeroPos, 0.5);
        QCOMPARE(c.display.upper, 5000.0);
        QCOMPARE(c.display.lower, -5000.0);
        QCOMPARE(c.display.decimalsPlace, 0);
        QCOMPARE(c.display.units, QString("c"));

        const RevSpdArg &r = *ch->revSpd;
        QCOMPARE(r.range, 5000.0);
        QCOMPARE(int(r.pulseCount), 1);
        QCOMPARE(int(r.smoothing), 1);
        QVERIFY(!r.slope && !r.threshold && !r.filter);
        // Rotation speed starts with display type 0, the zoom view, while count and logic start
        // with type 1.
        QCOMPARE(int(r.display.displayType), 0);
        QCOMPARE(r.display.upper, 5000.0);
        QCOMPARE(r.display.lower, 0.0);
        QCOMPARE(r.display.decimalsPlace, 0);
        QCOMPARE(r.display.units, QString("r/s"));

        const LogicArg &l = *ch->logic;
        QVERIFY(!l.threshold && !l.filter);
        QCOMPARE(int(l.display.displayType), 1);
        QCOMPARE(l.display.upper, 3.0);
        QCOMPARE(l.display.lower, -2.0);
        QCOMPARE(l.display.decimalsPlace, 0);
        QCOMPARE(l.display.units, QString());

        const TriggerArg &t = *ch->trigger;
        QVERIFY(!t.startSwitch && !t.stopSwitch && !t.logicStart && !t.logicStop);
        // The trigger and alarm limits follow the counter, the factory input type: its range of
        // 1e9 above and 0 below.
        QCOMPARE(t.startUpper, 1e9);
        QCOMPARE(t.stopUpper, 1e9);
        QCOMPARE(t.upperLimit, 1e9);
        QCOMPARE(t.startLower, 0.0);
        QCOMPARE(t.stopLower, 0.0);
        QCOMPARE(t.lowerLimit, 0.0);
        for (const AlarmArg &a : ch->alarms) {
            QCOMPARE(a.type, 0);
            QCOMPARE(a.upper, 1e9);
            QCOMPARE(a.lower, 0.0);
            QCOMPARE(a.time, 1);
            QCOMPARE(int(a.logic), 0);
        }
    }

    void channelObject()
    {
        PulseModule unit;
        const QJsonObject obj = unit.saveArgs("P1");
        QCOMPARE(obj.keys(), channelKeys()); // keys() comes sorted
        QCOMPARE(obj.value("color").toString(), QString("#ffed00"));
        QCOMPARE(obj.value("inputType").toInt(), 5);
        // The filter flags must be real JSON booleans, since QJsonValue::toBool() returns its
        // default for a number.
        QVERIFY(obj.value("inputCount_filter").isBool());
        QVERIFY(obj.value("inputRevSpd_filter").isBool());
        QVERIFY(obj.value("inputLogic_filter").isBool());
        QCOMPARE(obj.value("inputCount_upperLimit").toDouble(), 5000.0);
        QCOMPARE(obj.value("inputRevSpd_units").toString(), QString("r/s"));
        QVERIFY(unit.saveArgs("P9").isEmpty());
    }

    // Saved and applied again, a section restores every field it carries
    // but the counter's range and the decimals, which are never read back.
    void sectionRoundTrip()
    {
        PulseModule unit;
        ChMessage *p1 = unit.channelMessage("P1");
        fillChannel(*p1);
        // Each value from here to the logic display is one that loading should replace, so the
        // loaded channel can be told apart from the saved one.
        p1->count->range = 5;
        p1->count->display.decimalsPlace = 3;
        p1->revSpd->display.decimalsPlace = 2;
        p1->logic->display = DisplayArg{0, 1, 0.5, 0, 0, 4, "lvl"};
        const QJsonObject saved = unit.saveArgs("P1");

        // A fresh module starts from factory values, so a field that loading skips shows its
        // default and not a leftover of the saved state.
        PulseModule fresh;
        fresh.loadArgs("P1", saved);
        const ChMessage *loaded = fresh.channelMessage("P1");
        QCOMPARE(loaded->count->range, 1e9);
        QCOMPARE(loaded->count->display.decimalsPlace, 0);
        QCOMPARE(loaded->revSpd->display.decimalsPlace, 0);
        QCOMPARE(loaded->logic->display.decimalsPlace, 0);
        QCOMPARE(loaded->logic->display.units, QString()); // logic has no units
        // The expected object is the saved one with just the fields that are not restored put back
        // to their defaults. Comparing it whole also catches a field that is lost without being
        // listed here.
        QJsonObject expected = saved;
        expected["inputCount_range"] = 1e9;
        expected["inputCount_decimalsPlace"] = 0;
        expected["inputRevSpd_decimalsPlace"] = 0;
        expected["inputLogic_decimalsPlace"] = 0;
        expected["inputLogic_units"] = "";
        QCOMPARE(fresh.saveArgs("P1"), expected);
    }

    void unitFallbacks_data()
    {
        QTest::addColumn<QJsonObject>("patch"); // applied over P1's factory section
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("countUnits");
        QTest::addColumn<QString>("revUnits");
        QTest::addColumn<int>("smoothing");
        const QStringList noUnits{"inputCount_units", "inputRevSpd_units", "inputLogic_units"};
        // The patch goes in before the keys are removed, so the unit x is gone again by the time
        // of the load and the counter falls back to c.
        QTest::newRow("no units, r/s") << QJsonObject{{"inputCount_units", "x"}} << noUnits << "c"
                                       << "r/s" << 1;
        // Without stored units the range decides: 300000 stands for r/min.
        QTest::newRow("no units, r/min") << QJsonObject{{"inputRevSpd_range", 300000}} << noUnits
                                         << "c" << "r/min" << 1;
        // A range the unit does not offer is refused: the channel keeps r/s.
        QTest::newRow("no units, unknown range") << QJsonObject{{"inputRevSpd_range", 1234}}
                                                 << noUnits << "c" << "r/s" << 1;
        // Here the range is still 5000, which alone would give r/s, yet the stored text takes
        // priority.
        QTest::newRow("stored rev units win") << QJsonObject{{"inputRevSpd_units", "r/min"}}
                                              << QStringList{"inputCount_units"} << "c"
                                              << "r/min" << 1;
        QTest::newRow("stored count units") << QJsonObject{{"inputCount_units", "pcs"}}
                                            << QStringList() << "pcs" << "r/s" << 1;
        // Smoothing has a lowest value of 1; a stored 0 and a missing key both end there.
        QTest::newRow("smoothing 0 becomes 1") << QJsonObject{{"inputRevSpd_smoothing", 0}}
                                               << QStringList() << "c" << "r/s" << 1;
        QTest::newRow("smoothing missing becomes 1")
            << QJsonObject() << QStringList{"inputRevSpd_smoothing"} << "c" << "r/s" << 1;
        QTest::newRow("smoothing 8") << QJsonObject{{"inputRevSpd_smoothing", 8}} << QStringList()
                                     << "c" << "r/s" << 8;
    }
    void unitFallbacks()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QStringList, removed);
        QFETCH(QString, countUnits);
        QFETCH(QString, revUnits);
        QFETCH(int, smoothing);
        PulseModule unit;
        ChMessage *ch = unit.channelMessage("P1");
        // A leftover unit shows that loading clears the logic units and does not merely leave them
        // untouched.
        ch->logic->display.units = "stale";
        QJsonObject obj = unit.saveArgs("P1");
        for (auto it = patch.constBegin(); it != patch.constEnd(); ++it)
            obj.insert(it.key(), it.value());
        for (const QString &key : removed)
            obj.remove(key);
        unit.loadArgs("P1", obj);
        QCOMPARE(ch->count->display.units, countUnits);
        QCOMPARE(ch->revSpd->display.units, revUnits);
        QCOMPARE(ch->logic->display.units, QString());
        QCOMPARE(int(ch->revSpd->smoothing), smoothing);
    }

    void loadMissingKeys()
    {
        PulseModule unit;
        // The expected warning has to be announced before the call that prints it. Qt Test fails
        // the test if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("P4: input type 0 is not offered"));
        unit.loadArgs("P4", QJsonObject());
        const ChMessage *ch = unit.channelMessage("P4");
        QVERIFY(!ch->color.isValid());
        QCOMPARE(int(ch->inputType), 5); // a type without a record is refused
        QCOMPARE(ch->count->range, 1e9);
        // A missing number overwrites the factory value with 0, unlike the input type and the
        // pulse count, which keep theirs.
        QCOMPARE(ch->count->display.zoom, 0.0);
        QCOMPARE(ch->count->display.upper, 0.0);
        QCOMPARE(ch->count->display.units, QString("c"));
        // A missing range loads as 0, and no unit follows from it. That differs from the unknown
        // range 1234 in unitFallbacks(), which is refused and leaves the channel at r/s.
        QCOMPARE(ch->revSpd->range, 0.0);
        // No pulse count: 0 pulses per revolution is refused, the factory
        // count stays.
        QCOMPARE(int(ch->revSpd->pulseCount), 1);
        QCOMPARE(ch->revSpd->display.units, QString());
        QCOMPARE(unit.rowInputArgs("P4").value("color").toInt(), -1);
        // The display is looked up by the current input type, so this holds only because type 0
        // was refused and the channel is still a counter.
        QVERIFY(unit.getDisplayOfInput("P4"));
    }

    void inputTypes_data()
    {
        // The column holds a QJsonValue and not an int, so that text and fractions can be tried
        // too.
        QTest::addColumn<QJsonValue>("inputType");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("count") << QJsonValue(5) << 5 << false;
        QTest::newRow("rotation speed") << QJsonValue(6) << 6 << false;
        QTest::newRow("logic") << QJsonValue(7) << 7 << false;
        // The channel starts as rotation speed, type 6, so a refused value leaves 6 behind.
        QTest::newRow("voltage") << QJsonValue(0) << 6 << true;
        QTest::newRow("RTD") << QJsonValue(2) << 6 << true;
        QTest::newRow("beyond the table") << QJsonValue(8) << 6 << true;
        QTest::newRow("negative") << QJsonValue(-1) << 6 << true;
        // 261 cut down to eight bits would be 5, the counter. The check has to see the full number
        // before it is narrowed.
        QTest::newRow("wraps onto count") << QJsonValue(256 + 5) << 6 << true;
        // Only a whole JSON number counts as a type: neither the text 7 nor 5.5 is converted to
        // the nearest valid code.
        QTest::newRow("text") << QJsonValue("7") << 6 << true;
        QTest::newRow("fraction") << QJsonValue(5.5) << 6 << true;
    }
    void inputTypes()
    {
        QFETCH(QJsonValue, inputType);
        QFETCH(int, stored);
        QFETCH(bool, refused);
        PulseModule unit;
        // Type 6 is not the factory type, so a refusal that fell back to the factory counter would
        // be noticed.
        unit.channelMessage("P2")->inputType = code(InputType::RevSpd);
        QJsonObject obj = unit.saveArgs("P2");
        obj["inputType"] = inputType;
        // Only refused rows announce the warning, because an announced message that never arrives
        // would fail the accepted ones.
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not offered"));
        unit.loadArgs("P2", obj);
        QCOMPARE(int(unit.channelMessage("P2")->inputType), stored);
        QVERIFY(unit.getDisplayOfInput("P2"));
    }

    void inputRows()
    {
        PulseModule unit;
        {
            QWriteLocker locker(&gChListsLock);
            gChannels.insert("P1", true);
        }
        ChMessage *ch = unit.channelMessage("P1");
        fillChannel(*ch);
        // fillChannel() set a colour outside colordef; this one gives the row the index 3.
        ch->color = QColor(colordef.at(3));
        const QJsonArray functions{"Count", "RevSpd", "Logic"};
        const QJsonArray slopes = QJsonArray::fromStringList(SLOPE_LABEL);
        const QJsonArray thresholds = QJsonArray::fromStringList(THRESHOLD_LABEL);
        // These keys appear for each input type. The rows are compared as whole objects, so an
        // extra key fails a test just as a missing one does.
        const QJsonObject head{{"chName", "P1"},        {"switch", true},
                               {"color", 3},             {"functionArray", functions}};

        ch->inputType = code(InputType::Count);
        QJsonObject expected = head;
        expected["function"] = "Count";
        expected["range"] = 0;
        expected["rangeArray"] = QJsonArray{"1000Mc"};
        // For a counter input1 is the count method, input2 the slope and input3 the threshold. The
        // same three keys carry other fields for other types, so their meaning depends on the
        // function.
        expected["input1"] = 1;
        expected["input2"] = 1;
        expected["input3"] = 1;
        expected["filter"] = true;
        expected["timing"] = 1;
        expected["reset"] = true;
        expected["input1Array"] = QJsonArray::fromStringList(COUNT_METHOD_LABEL);
        expected["input2Array"] = slopes;
        expected["input3Array"] = thresholds;
        expected["timingArray"] = QJsonArray::fromStringList(TIMING_LABEL);
        QCOMPARE(unit.rowInputArgs("P1"), expected);

        ch->inputType = code(InputType::RevSpd);
        expected = head;
        expected["function"] = "RevSpd";
        expected["range"] = 1; // r/min
        expected["rangeArray"] = QJsonArray{"r/s", "r/min"};
        // For rotation speed input1 is the pulse count, 60, and timing carries the smoothing, 4.
        // Neither has an array of choices beside it.
        expected["input1"] = 60;
        expected["input2"] = 1;
        expected["input3"] = 1;
        expected["filter"] = true;
        expected["timing"] = 4;
        expected["input2Array"] = slopes;
        expected["input3Array"] = thresholds;
        QCOMPARE(unit.rowInputArgs("P1"), expected);
        ch->revSpd->range = 1234;
        // A range without a label gives index -1, the same mark that is used for a colour outside
        // colordef.
        QCOMPARE(unit.rowInputArgs("P1").value("range").toInt(), -1);

        ch->inputType = code(InputType::Logic);
        expected = head;
        expected["function"] = "Logic";
        // A logic input has just a threshold and a filter, so range, input1, input2 and timing are
        // left out of the row.
        expected["input3"] = 1;
        expected["filter"] = true;
        expected["input3Array"] = thresholds;
        QCOMPARE(unit.rowInputArgs("P1"), expected);

        // A type the unit does not offer (set past the loader) shows only the head.
        ch->inputType = code(InputType::Voltage);
        expected = head;
        expected["function"] = "Voltage";
        QCOMPARE(unit.rowInputArgs("P1"), expected);

        ch->color = QColor("#123456");
        QCOMPARE(unit.rowInputArgs("P1").value("color").toInt(), -1);
        // P2 has no entry in gChannels, and the row then leaves the switch key out altogether.
        QVERIFY(!unit.rowInputArgs("P2").contains("switch"));
        QCOMPARE(unit.allInputArgs().size(), 8);
        QCOMPARE(unit.allInputArgs().at(0).toObject(), unit.rowInputArgs("P1"));
        QCOMPARE(unit.rowInputArgs("U1-1"), QJsonObject());
    }

    void displayRows_data()
    {
        // The helper adds the columns and returns the zoom labels, which the zoom rows below
        // expect in zoomArray.
        const QJsonArray zooms = unittest::addDisplayColumns();
        QTest::newRow("logic has no scale") << 7 << 1 << 1.0 << 0.5 << "" << QJsonObject();
        // The count scale shows the unit c of its input type even though the channel holds pcs.
        // Rotation speed, in the last row, shows its own units.
        QTest::newRow("count scale") << 5 << 1 << 1.0 << 0.5 << "pcs"
                                     << QJsonObject{{"displayType", 1}, {"upper", 700},
                                                    {"lower", -70}, {"unit", "c"}};
        // A zoom of 3.0 is not in the list and gives index -1; the zero position 0.5 is shown as
        // 50 percent.
        QTest::newRow("count zoom unknown") << 5 << 0 << 3.0 << 0.5 << "c"
                                            << QJsonObject{{"displayType", 0}, {"zoom", -1},
                                                           {"zoomArray", zooms},
                                                           {"zeroPosition", 50}};
        // The percentage is cut off, not rounded: 0.499 * 100 = 49.9 becomes 49.
        QTest::newRow("rev zoom, zero 0.499") << 6 << 0 << 0.5 << 0.499 << "r/s"
                                              << QJsonObject{{"displayType", 0}, {"zoom", 0},
                                                             {"zoomArray", zooms},
                                                             {"zeroPosition", 49}};
        // Display type 2 shows the scale limits as type 1 does; it is type 0 that shows the zoom.
        QTest::newRow("rev scale in its units") << 6 << 2 << 1.0 << 0.5 << "r/min"
                                                << QJsonObject{{"displayType", 2}, {"upper", 700},
                                                               {"lower", -70}, {"unit", "r/min"}};
    }
    void displayRows()
    {
        const unittest::DisplayRow r = unittest::fetchDisplayRow();
        PulseModule unit;
        {
            QWriteLocker locker(&gChListsLock);
            // An entry with the value false is not the same as no entry: the switch key must be
            // present and false.
            gChannels.insert("P5", false);
        }
        ChMessage *ch = unit.channelMessage("P5");
        // The input type has to be set first, since getDisplayOfInput() picks the record that
        // belongs to the current type.
        ch->inputType = quint8(r.inputType);
        *unit.getDisplayOfInput("P5") = DisplayArg{quint8(r.displayType), r.zoom, r.zeroPos, 700,
                                                   -70, 0, r.units};
        QJsonObject row = unit.rowDisplayArgs("P5");
        QCOMPARE(row.value("switch"), QJsonValue(false));
        QCOMPARE(row.value("input").toString(), INPUT_TYPE.key(quint16(r.inputType)));
        QCOMPARE(row.value("inputArray").toArray(), (QJsonArray{"Count", "RevSpd", "Logic"}));
        // The keys common to all types are checked and taken out here, so that the table needs to
        // list only what depends on the display type.
        for (const char *k : {"chName", "switch", "color", "input", "inputArray"}) {
            QVERIFY(row.contains(k));
            row.remove(k);
        }
        QCOMPARE(row, r.expected);
        // P5 is the fifth channel and therefore sits at index 4.
        QCOMPARE(unit.allDisplayArgs().at(4).toObject(), unit.rowDisplayArgs("P5"));
    }

    void channelArray()
    {
        PulseModule unit;
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 8);
        for (const QJsonValue &v : all) {
            const QJsonObject obj = v.toObject();
            // 34 channel keys, 20 trigger keys and 80 alarm keys make 134.
            QCOMPARE(obj.size(), channelKeys().size() + 20 + 80);
            QVERIFY(obj.contains("logicStop") && obj.contains("alarm8Logic"));
        }

        PulseModule other;
        const QJsonObject memory = other.json;
        QJsonObject changed = all.at(2).toObject();
        changed["inputType"] = 7;
        changed["logicStart"] = 2;
        changed["alarm3Logic"] = 1;
        changed["inputLogic_threshold"] = 1;
        changed["startUpper"] = 300;
        // An unknown name, a bare number and a channel past the last one come first. They are
        // passed over without stopping the load, so P3 at the end is still applied.
        other.loadArgs(QJsonArray{QJsonObject{{"chName", "W1"}, {"upper", 5}}, 7,
                                  QJsonObject{{"chName", "P9"}}, changed});
        const ChMessage *ch = other.channelMessage("P3");
        QCOMPARE(int(ch->inputType), 7);
        QCOMPARE(int(ch->logic->threshold), 1);
        QCOMPARE(int(ch->trigger->logicStart), 2);
        QCOMPARE(ch->trigger->startUpper, 300.0);
        QCOMPARE(int(ch->alarms[2].logic), 1);
        // The logic setup lists are built from the channel records, with P3 at index 2, so the
        // loaded value shows up there without being stored first.
        QCOMPARE(other.logicSetupData().value("startList").toArray().at(2).toInt(), 2);
        QCOMPARE(other.json, memory); // nothing stored, nothing written
    }

    // Every stored field survives the file: what one module writes, another
    // loads and writes again the same.
    void fileRoundTrip()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/pulse.conf";
        QJsonArray before;
        {
            PulseModule unit;
            unit.setFilePath("config/pulse.conf");
            // The lock covers the edits, the limits and the storing. It is released before the
            // unit goes away, and the file is read after that.
            UnitWriteLocker lock(&unit);
            fillChannel(*unit.channelMessage("P2"));
            ChMessage *logic = unit.channelMessage("P7");
            logic->inputType = code(InputType::Logic);
            logic->logic->threshold = 1;
            logic->trigger->logicStart = 1;
            logic->trigger->logicStop = 2;
            logic->alarms[4].logic = 2;
            ChMessage *count = unit.channelMessage("P8");
            count->trigger->startSwitch = true;
            count->trigger->startLevel = 1500;
            count->alarms[0] = AlarmArg{1, 1, 250, 0, 9e8, 10, 30, 0};
            // These belong to the unit and not to a channel, so they travel in the general
            // section.
            unit.mLogicStartCond = 1;
            unit.mLogicStopCond = 2;
            unit.mAlarmLogicCond[4] = 2;
            unit.mSampleInterval = 0.1;
            unit.mSampleIntervalLabel = "100ms";
            // The program keeps every level inside its channel's range.
            for (const QString &name : unit.channelName())
                unit.levelsToLimits(name);
            unittest::storeAllSections(unit);
            // The snapshot is taken after the levels have been brought into range, so it holds the
            // values that were stored.
            before = unit.saveArgs();
        }
        const QJsonObject written = readJson(file);
        QCOMPARE(written.size(), 8 * 3 + 1);

        PulseModule loaded;
        loaded.setFilePath("config/pulse.conf");
        loaded.loadAllArgs();
        // The whole array can match because no test value here touches the counter's range or the
        // decimals, the fields that loading does not restore.
        QCOMPARE(loaded.saveArgs(), before);
        QCOMPARE(loaded.saveGeneralArgs(), written.value("GENERAL_ARGS").toObject());
        // P7 sits at index 6; its stop condition 2 has come back through the trigger section.
        QCOMPARE(loaded.logicSetupData().value("stopList").toArray().at(6).toInt(), 2);
        QCOMPARE(loaded.alarmLogicSetupData().at(4).toObject().value("cond").toInt(), 2);
        QCOMPARE(loaded.channelMessage("P2")->revSpd->display.units, QString("r/min"));
        QCOMPARE(loaded.channelMessage("P8")->alarms[0].upper, 9e8);
    }

    void factoryResetWritesTheFile()
    {
        TestRoot root;
        PulseModule unit;
        unit.setFilePath("config/pulse.conf");
        fillChannel(*unit.channelMessage("P6"));
        // The channel record, the trigger limits and the general settings are all moved away from
        // their defaults, so the reset has something to undo in each.
        unit.channelMessage("P6")->trigger->upperLimit = 5;
        unit.mLogicStartCond = 2;
        unit.mAlarmLogicCond[1] = 1;
        unit.mBurnOut = true;
        unit.mSampleInterval = 1;
        unit.initChArgs();

        // The reference module has no file path and is never changed, so it supplies the factory
        // values without touching the file under test.
        PulseModule factory;
        QCOMPARE(unit.saveArgs("P6"), factory.saveArgs("P6"));
        QCOMPARE(unit.setupData("P6"), factory.setupData("P6"));
        const QJsonObject file = readJson(root.appDir() + "/config/pulse.conf");
        QCOMPARE(file.size(), 8 * 3 + 1);
        // The reset updates the sections in memory and the file together, so the two must be equal
        // without a separate store.
        QCOMPARE(file, unit.json);
        for (const QString &name : pulseNames()) {
            QCOMPARE(file.value(name + "_CH_ARGS").toObject(), factory.saveArgs(name));
            // ALAEM in the key below is how the section is spelled in the file. Another spelling
            // would no longer find the alarm section.
            QCOMPARE(file.value(name + "_TRIG_ARGS").toObject(), factory.setupData(name));
            QCOMPARE(file.value(name + "_ALAEM_ARGS").toObject(), factory.alarmSetupData(name));
        }
        const QJsonObject general = file.value("GENERAL_ARGS").toObject();
        QCOMPARE(general.value("mLogicStartCond").toInt(), 0);
        // The sample interval does go back to 10 ms with its label, although it is kept in the
        // same general section as the values that stay.
        QCOMPARE(general.value("mSampleInterval").toDouble(), 0.01);
        QCOMPARE(general.value("mSampleIntervalLabel").toString(), QString("10ms"));
        // The logic alarm conditions and the burn-out flag are not channel
        // settings: a factory reset of the channels keeps them.
        QCOMPARE(general.value("mAlarmLogicCond").toArray().at(1).toInt(), 1);
        QCOMPARE(general.value("mBurnOut").toBool(), true);
    }
};

// As no window is needed, this main creates a QCoreApplication. The moc include has to follow in
// this .cpp file because the class with Q_OBJECT is declared here.
QTEST_GUILESS_MAIN(TestPulseModule)
#include "tst_pulsemodule.moc"
