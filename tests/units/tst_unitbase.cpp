/*
 * Tests UnitBase through two kinds of unit: M4180Module, a card with thirty channels such as U1-1,
 * and TestUnit, which supplies pulse and wave-math channels. The tests write straight into the
 * channel records, call the methods that turn them into JSON or read them back, and compare the
 * two sides. Others cover copying between channels, unknown channels, labels, logic patterns and
 * the settings file. The last two exercise the unit's read and write lockers, first nested on one
 * thread and then with pool readers against a writer. Tests work on units of their own, and
 * cleanup() empties the shared channel list between them.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "base/ChannelJson.h"
#include "base/UnitBase.h"
#include "board/M4180Module.h"

#include "TestRoot.h"

#include <QtConcurrent>
#include <QtTest>

namespace {

// Hand-made channels for what no module of this build exercises yet: pulse
// logic channels (P1-P8) and wave-math channels (W…).
class TestUnit : public UnitBase
{
public:
    // The first letter of the name decides which records exist: P channels get count, speed and
    // logic records and start as Count, W channels get only a wave record. Reading a record that
    // the letter did not create would dereference null.
    explicit TestUnit(const QStringList &names)
    {
        for (const QString &name : names) {
            auto *ch = new ChMessage;
            if (name.startsWith('P')) {
                ch->count = std::make_unique<CountArg>();
                ch->revSpd = std::make_unique<RevSpdArg>();
                ch->logic = std::make_unique<LogicArg>();
                ch->inputType = code(InputType::Count);
            } else if (name.startsWith('W')) {
                ch->waveArgs = std::make_unique<WaveClacArgs>();
            }
            addChannel(name, ch);
        }
    }
    // Nothing to set up: the constructor has already created the records, and the tests fill them
    // in.
    void initChArgs() override {}
    using UnitBase::saveArgs;
    // Returns only the name for a known channel, so any other key in the result of saveArgs()
    // without arguments was added by the base class. The using-declaration above keeps that
    // overload visible, which this override would otherwise hide.
    QJsonObject saveArgs(const QString &chName) const override
    {
        return channelMessage(chName) ? QJsonObject{{"chName", chName}} : QJsonObject();
    }
    using UnitBase::loadArgs;
    // Drops the input, so loading channel settings leaves the records as the test set them.
    void loadArgs(const QString &, const QJsonObject &) override {}
    int channelNum() const override { return mChNames.size(); }
};

QStringList pulseNames()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("P%1").arg(i);
    return names;
}

// Puts a card channel on `inputType` with the given display units.
void setUnits(M4180Module &unit, const QString &ch, int inputType, const QString &units)
{
    // The input type is written before the display record is fetched, because getDisplayOfInput()
    // without a type follows the channel's current one. The card must have a record for that type
    // (0, 1 and 3 are used here), since the result is dereferenced unchecked.
    UnitWriteLocker lock(&unit);
    unit.channelMessage(ch)->inputType = quint8(inputType);
    unit.getDisplayOfInput(ch)->units = units;
}

QStringList sortedKeys(const QJsonObject &obj)
{
    // Sorted in the same way as withPrefix(), so comparing the two lists compares the key sets,
    // whatever order the fields were named in.
    QStringList keys = obj.keys();
    keys.sort();
    return keys;
}

QStringList withPrefix(const QString &prefix, const QStringList &fields)
{
    // Joins the record's prefix to each field: "inputTc" and "_range" give "inputTc_range".
    QStringList keys;
    for (const QString &f : fields)
        keys << prefix + f;
    keys.sort();
    return keys;
}

// Writes a record, reads the JSON into a fresh one and writes that again:
// both objects must be equal, with exactly the expected keys.
template <typename Record, typename Write, typename Read>
void checkRecordRoundTrip(const Record &filled, Write write, Read read, const QStringList &keys)
{
    QJsonObject first;
    write(first, filled, ChannelJson::AllKeys);
    // Comparing the complete key list catches a key written by mistake as well as one left out.
    QCOMPARE(sortedKeys(first), keys);
    Record fresh;
    read(first, fresh, ChannelJson::AllKeys);
    QJsonObject second;
    write(second, fresh, ChannelJson::AllKeys);
    // A field that the reader skips keeps its default in `fresh`, and the difference shows here
    // only if `filled` holds some other value. Callers should therefore fill records with values
    // unlike the defaults.
    QCOMPARE(second, first);
    // Missing keys read as 0, false or an empty text; only the pulses per
    // revolution keep their value (0 is refused: it would divide by zero).
    Record zeroed = filled;
    // Reading an empty object into a filled copy shows that absent keys really clear their fields;
    // a fresh record could hold zeros anyway.
    read(QJsonObject(), zeroed, ChannelJson::AllKeys);
    QJsonObject empty;
    write(empty, zeroed, ChannelJson::AllKeys);
    for (auto it = empty.constBegin(); it != empty.constEnd(); ++it) {
        const QJsonValue v = it.value();
        // The one exception is compared with the first object, so the filled record's count must
        // have survived the empty read.
        if (it.key() == QLatin1String("inputRevSpd_pulseCount")) {
            QCOMPARE(v, first.value(it.key()));
            continue;
        }
        // A null, array or object value matches none of the three forms and fails too; the message
        // names the offending key.
        QVERIFY2((v.isDouble() && v.toDouble() == 0) || (v.isBool() && !v.toBool())
                     || (v.isString() && v.toString().isEmpty()),
                 qPrintable(it.key()));
    }
}

} // namespace

class TestUnitBase : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot after each test function and after each data row.
    void cleanup()
    {
        // gChannels is shared between threads, so even this reset takes the lists' write lock.
        QWriteLocker locker(&gChListsLock);
        gChannels.clear();
    }

    void metaObject()
    {
        TestUnit unit({"W1"});
        QCOMPARE(UnitBase::staticMetaObject.className(), "UnitBase");
        QVERIFY(unit.inherits("ArgsSetting"));
        // setProperty() returns true only for a property declared in the meta-object. For an
        // unknown name it would add a dynamic property and return false, so this line also guards
        // the spelling of the name.
        QVERIFY(unit.setProperty("trigCondType", 3));
        QCOMPARE(unit.getTrigCondType(), 3);
        QCOMPARE(unit.property("trigCondType").toInt(), 3);
    }

    void recordJsonRoundTrips()
    {
        // The values are all non-zero and non-empty, so the empty read in checkRecordRoundTrip()
        // has something to clear in each display field.
        DisplayArg d;
        d.displayType = 1;
        d.zoom = 5;
        d.zeroPos = 0.25;
        d.upper = 12.5;
        d.lower = -3;
        d.decimalsPlace = 3;
        d.units = "mV";
        const QStringList scale{"_displayType", "_zoom", "_zeroPos", "_upper", "_lower"};
        // The pulse records, count and speed, store their display limits under "_upperLimit" and
        // "_lowerLimit", where the card records use "_upper" and "_lower".
        const QStringList limits{"_displayType", "_zoom", "_zeroPos", "_upperLimit", "_lowerLimit"};
        const QStringList decUnits{"_decimalsPlace", "_units"};

        // The records are filled by position, so a field added or moved in a struct shifts the
        // values in these lists.
        VoltageArg v{0.2, d};
        checkRecordRoundTrip(v, ChannelJson::writeVoltage, ChannelJson::readVoltage,
                             withPrefix("inputVoltage", QStringList{"_range"} + scale + decUnits));
        TcArg tc{2000, "T", 1, d};
        checkRecordRoundTrip(tc, ChannelJson::writeTc, ChannelJson::readTc,
                             withPrefix("inputTc", QStringList{"_range", "_type", "_rjc"} + scale
                                                       + decUnits));
        // No decimals or units keys are expected for RTD, although the display record holds both;
        // writing them would fail the exact key comparison.
        RTDArg rtd{500, "JPt100", 1, d};
        checkRecordRoundTrip(rtd, ChannelJson::writeRtd, ChannelJson::readRtd,
                             withPrefix("inputRTD", QStringList{"_range", "_type", "_wiringMethod"}
                                                        + scale));
        HumidityArg hum{100, d};
        checkRecordRoundTrip(hum, ChannelJson::writeHumidity, ChannelJson::readHumidity,
                             withPrefix("inputHumidity", QStringList{"_range"} + scale + decUnits));
        CountArg count{1e9, 1, 1, 1, true, 1, true, d};
        checkRecordRoundTrip(count, ChannelJson::writeCount, ChannelJson::readCount,
                             withPrefix("inputCount",
                                        QStringList{"_range", "_countMethod", "_slope",
                                                    "_threshold", "_filter", "_timing", "_reset"}
                                            + limits + decUnits));
        RevSpdArg rev{300000, 60, 4, 1, 1, true, d};
        checkRecordRoundTrip(rev, ChannelJson::writeRevSpd, ChannelJson::readRevSpd,
                             withPrefix("inputRevSpd",
                                        QStringList{"_range", "_pulseCount", "_smoothing",
                                                    "_slope", "_threshold", "_filter"}
                                            + limits + decUnits));
        // A logic channel has no range or scale, so only the threshold, the filter, the decimals
        // and the units are stored.
        LogicArg logic{1, true, d};
        checkRecordRoundTrip(logic, ChannelJson::writeLogic, ChannelJson::readLogic,
                             withPrefix("inputLogic", QStringList{"_threshold", "_filter"} + decUnits));

        // A narrower key set leaves the other fields alone both ways.
        QJsonObject narrow;
        // Range and Scale together leave out the decimals and the units, so the object must not
        // contain those keys.
        ChannelJson::writeHumidity(narrow, hum, ChannelJson::Range | ChannelJson::Scale);
        QVERIFY(!narrow.contains("inputHumidity_units"));
        HumidityArg kept = hum;
        // With all keys selected this empty object would blank the units and zero the decimals.
        // The narrower set makes the reader pass over them, so "mV" and 3 stay.
        ChannelJson::readHumidity(QJsonObject(), kept, ChannelJson::Range | ChannelJson::Scale);
        QCOMPARE(kept.display.units, QString("mV"));
        QCOMPARE(kept.display.decimalsPlace, 3);
    }

    // Levels are stored in base units and shown in display units.
    void triggerLevelsInDisplayUnits_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("inputType");
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        QTest::addColumn<bool>("warns");
        // 0.005 V is stored and 5 mV is shown, a factor of 1000; reading back divides by it again.
        QTest::newRow("mV") << "U1-1" << 0 << "mV" << 0.005 << 5.0 << false;
        QTest::newRow("V") << "U1-2" << 0 << "V" << 2.5 << 2.5 << false;
        QTest::newRow("Tc") << "U1-3" << 1 << "°C" << 300.0 << 300.0 << false;
        QTest::newRow("humidity") << "U1-4" << 3 << "%rh" << 55.0 << 55.0 << false;
        QTest::newRow("no units") << "U1-5" << 0 << "" << 7.0 << 7.0 << false;
        // Units without a known factor let the level through unchanged in both directions, with a
        // warning in each.
        QTest::newRow("unknown units") << "U1-6" << 0 << "kPa" << 7.0 << 7.0 << true;
    }
    void triggerLevelsInDisplayUnits()
    {
        QFETCH(QString, ch);
        QFETCH(int, inputType);
        QFETCH(QString, units);
        QFETCH(double, stored);
        QFETCH(double, shown);
        QFETCH(bool, warns);
        M4180Module unit(1);
        setUnits(unit, ch, inputType, units);
        TriggerArg &t = *unit.channelMessage(ch)->trigger;
        t.startLevel = stored;
        t.stopUpper = stored;
        // The array counts from zero and the JSON keys from one, so alarms[4] is read below as
        // "alarm5Level".
        unit.channelMessage(ch)->alarms[4].level = stored;
        // An expected message has to be announced before the call that logs it, and the test fails
        // if it never comes. The two writing calls and the two reading calls below are therefore
        // each announced separately.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no conversion factor"));
        const QJsonObject trig = unit.setupData(ch);
        QCOMPARE(trig.value("startLevel").toDouble(), shown);
        QCOMPARE(trig.value("stopUpper").toDouble(), shown);
        QCOMPARE(trig.value("units").toString(), units);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no conversion factor"));
        const QJsonObject alarms = unit.alarmSetupData(ch);
        QCOMPARE(alarms.value("alarm5Level").toDouble(), shown);
        // JSON has no form for infinity or NaN, so a conversion that divided by zero would spoil
        // the settings file.
        for (const QJsonValue &v : trig)
            QVERIFY(!v.isDouble() || std::isfinite(v.toDouble()));

        // Read back: the stored base value again.
        t = TriggerArg();
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no conversion factor"));
        // The object carries display values, so in the "mV" row the 5 becomes 0.005 again.
        unit.setSetupData(ch, trig);
        QCOMPARE(t.startLevel, stored);
        QCOMPARE(t.stopUpper, stored);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no conversion factor"));
        unit.setAlarmSetupData(ch, alarms);
        QCOMPARE(unit.channelMessage(ch)->alarms[4].level, stored);
    }

    void limitsRoundedToSixDigits_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        // Six significant digits are kept, not six decimals: 123456789 becomes 123457000, while
        // -0.000123456789 becomes -0.000123457. In the "mV" row 0.15000004 V is shown as 150.
        QTest::newRow("V") << "V" << 1.0000004 << 1.0;
        QTest::newRow("mV") << "mV" << 0.15000004 << 150.0;
        QTest::newRow("large") << "V" << 123456789.0 << 123457000.0;
        QTest::newRow("small") << "V" << -0.000123456789 << -0.000123457;
    }
    void limitsRoundedToSixDigits()
    {
        QFETCH(QString, units);
        QFETCH(double, stored);
        QFETCH(double, shown);
        M4180Module unit(1);
        setUnits(unit, "U1-1", 0, units);
        unit.channelMessage("U1-1")->trigger->upperLimit = stored;
        QCOMPARE(unit.setupData("U1-1").value("upperLimit").toDouble(), shown);
        // The alarm object repeats the trigger's upper limit, so both outputs must round it alike.
        QCOMPARE(unit.alarmSetupData("U1-1").value("upperLimit").toDouble(), shown);
    }

    // Wave-math results have no base unit: levels go out and come in unchanged.
    void waveChannelLevels()
    {
        TestUnit unit({"W5"});
        ChMessage *ch = unit.channelMessage("W5");
        // A wave-math channel takes its units and decimals from waveArgs. On a card channel "kPa"
        // would log a warning about the missing factor; here no conversion is tried.
        ch->waveArgs->units = "kPa";
        ch->waveArgs->decimalsPlace = 4;
        ch->trigger->startLevel = 0.005;
        ch->trigger->upperLimit = 9.9999e29;
        ch->alarms[0].upper = 12.5;
        const QJsonObject trig = unit.setupData("W5");
        QCOMPARE(trig.value("startLevel").toDouble(), 0.005);
        QCOMPARE(trig.value("upperLimit").toDouble(), 9.9999e29);
        QCOMPARE(trig.value("units").toString(), QString("kPa"));
        QCOMPARE(trig.value("decimalsPlace").toInt(), 4);
        QCOMPARE(unit.alarmSetupData("W5").value("alarm1Upper").toDouble(), 12.5);
        // "decimalsPlace" is read back for wave-math channels only; "units" never.
        unit.setSetupData("W5", QJsonObject{{"decimalsPlace", 1}, {"units", "x"},
                                            {"startLevel", 3}});
        QCOMPARE(ch->waveArgs->decimalsPlace, 1);
        QCOMPARE(ch->waveArgs->units, QString("kPa"));
        QCOMPARE(ch->trigger->startLevel, 3.0);

        // The counterpart on a card channel: its decimals belong to the display record and must
        // not follow the key in the trigger object.
        M4180Module card(1);
        const int before = card.getDisplayOfInput("U1-5")->decimalsPlace;
        card.setSetupData("U1-5", QJsonObject{{"decimalsPlace", 0}});
        QCOMPARE(card.getDisplayOfInput("U1-5")->decimalsPlace, before);
    }

    void triggerReadsOnlyPresentKeys()
    {
        M4180Module unit(1);
        TriggerArg &t = *unit.channelMessage("U1-1")->trigger;
        const QJsonObject before = unit.setupData("U1-1");
        unit.setSetupData("U1-1", QJsonObject{{"startSwitch", true}});
        QVERIFY(t.startSwitch);
        QJsonObject after = unit.setupData("U1-1");
        // Putting the one changed key back to its old value makes the two objects equal only if
        // nothing else moved.
        after.insert("startSwitch", false);
        QCOMPARE(after, before);
        // Wrong JSON types convert the JSON way, without harm.
        unit.setSetupData("U1-1", QJsonObject{{"startType", "abc"}, {"stopLevel", QJsonArray{1}}});
        // A key that is present with the wrong type is still applied: the text "abc" and the array
        // both convert to 0. Only a missing key leaves the field as it was.
        QCOMPARE(int(t.startType), 0);
        QCOMPARE(t.stopLevel, 0.0);
    }

    void alarmTimeRounding_data()
    {
        QTest::addColumn<double>("recordInterval");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("stored");
        // Times are rounded up to a multiple of the record interval: with 2 s, 3 becomes 4 and 2
        // stays 2.
        QTest::newRow("2 s, 3 s") << 2.0 << 3 << 4;
        QTest::newRow("2 s, 1 s") << 2.0 << 1 << 2;
        QTest::newRow("2 s, 2 s") << 2.0 << 2 << 2;
        // An interval below one second has no whole seconds to round to, so the time is left
        // alone.
        QTest::newRow("0.5 s unchanged") << 0.5 << 3 << 3;
        // The interval is first cut to whole seconds: 2.9 counts as 2, so 5 goes up to 6 and not
        // to 5.8.
        QTest::newRow("2.9 s counts 2") << 2.9 << 5 << 6;
        QTest::newRow("1 s") << 1.0 << 3725 << 3725;
        QTest::newRow("60 s") << 60.0 << 3601 << 3660;
        // A negative time ends at one full interval, here 5.
        QTest::newRow("negative") << 5.0 << -7 << 5;
        // The largest 32-bit value, 2147483647, leaves remainder 1 when divided by 7. The next
        // multiple, 2147483653, no longer fits, so the result stays at the maximum.
        QTest::newRow("huge") << 7.0 << std::numeric_limits<qint32>::max()
                              << std::numeric_limits<qint32>::max();
    }
    void alarmTimeRounding()
    {
        QFETCH(double, recordInterval);
        QFETCH(int, time);
        QFETCH(int, stored);
        M4180Module unit(1);
        unit.setRecordInterval(recordInterval);
        unit.channelMessage("U1-1")->alarms[1].time = time;
        // Despite looking like a plain read, this call writes the rounded time back into the
        // record, which the next line checks.
        const QJsonObject obj = unit.alarmSetupData("U1-1");
        QCOMPARE(unit.channelMessage("U1-1")->alarms[1].time, stored);
        // The time is split into three keys: 3660 s gives 1 hour, 1 minute and 0 seconds.
        QCOMPARE(obj.value("alarm2TimeHour").toInt(), stored / 3600);
        QCOMPARE(obj.value("alarm2TimeMin").toInt(), (stored % 3600) / 60);
        QCOMPARE(obj.value("alarm2TimeSec").toInt(), stored % 60);
    }

    void alarmReadsTimeAndLogicAlways()
    {
        M4180Module unit(1);
        setUnits(unit, "U1-1", 0, "mV");
        ChMessage *ch = unit.channelMessage("U1-1");
        for (AlarmArg &a : ch->alarms) {
            // Non-zero starting values let the test tell a field that was reset from one that was
            // kept.
            a.time = 30;
            a.logic = 2;
            a.upper = 1;
        }
        unit.setAlarmSetupData("U1-1", QJsonObject{{"alarm3Type", 2}, {"alarm3Level", 5},
                                                   {"alarm1TimeMin", 2}, {"alarm1TimeSec", 5}});
        QCOMPARE(ch->alarms[2].type, 2);
        QCOMPARE(ch->alarms[2].level, 0.005);
        QCOMPARE(ch->alarms[2].upper, 1.0); // absent: kept
        // 2 minutes and 5 seconds make 125 s; the absent hours count as 0.
        QCOMPARE(ch->alarms[0].time, 125);
        // The loop includes alarm 3, whose type and level were given: its time and logic are still
        // reset, because their own keys are absent.
        for (int i = 1; i < 8; ++i) {
            QCOMPARE(ch->alarms[size_t(i)].time, 0);
            QCOMPARE(int(ch->alarms[size_t(i)].logic), 0);
        }
        // Hours far beyond any real setting do not overflow.
        unit.setAlarmSetupData("U1-1", QJsonObject{{"alarm1TimeHour", 2000000000}});
        // 2000000000 hours are 7.2e12 seconds, far above the 32-bit range, so the result is held
        // at the maximum.
        QCOMPARE(ch->alarms[0].time, std::numeric_limits<qint32>::max());
    }

    void generalArgs_data()
    {
        QTest::addColumn<QJsonObject>("obj");
        QTest::addColumn<QJsonObject>("expected");
        // What a unit saves when the loaded object changes nothing. The burn-out flag and the
        // conditions are the values generalArgs() sets beforehand; the interval, its label and the
        // filter frequency are the unit's own defaults.
        const QJsonObject defaults{{"mSampleInterval", 0.01}, {"mSampleIntervalLabel", "10ms"},
                                   {"mBurnOut", true}, {"mFilterFrequency", 50},
                                   {"mAlarmLogicCond", QJsonArray{1, 1, 1, 1, 1, 1, 1, 1}},
                                   {"mLogicStartCond", 1}, {"mLogicStopCond", 1}};
        QTest::newRow("empty") << QJsonObject() << defaults;
        QJsonObject three = defaults;
        // A list that is too short does not keep the old entries: the missing five become 0, not
        // the 1 set before.
        three["mAlarmLogicCond"] = QJsonArray{2, 3, 4, 0, 0, 0, 0, 0};
        QTest::newRow("three conditions") << QJsonObject{{"mAlarmLogicCond", QJsonArray{2, 3, 4}}}
                                          << three;
        QJsonObject ten = defaults;
        // Entries after the eighth are dropped.
        ten["mAlarmLogicCond"] = QJsonArray{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("ten conditions")
            << QJsonObject{{"mAlarmLogicCond", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}} << ten;
        // A key holding null is treated like an absent one, so it turns neither the flag nor the
        // interval to zero.
        QTest::newRow("nulls kept")
            << QJsonObject{{"mBurnOut", QJsonValue()}, {"mSampleInterval", QJsonValue()}}
            << defaults;
        QJsonObject all{{"mSampleInterval", 2}, {"mSampleIntervalLabel", "2s"},
                        {"mBurnOut", false}, {"mFilterFrequency", 60},
                        {"mAlarmLogicCond", QJsonArray{0, 0, 0, 0, 0, 0, 0, 2}},
                        {"mLogicStartCond", 2}, {"mLogicStopCond", 0}};
        QTest::newRow("all") << all << all;
    }
    void generalArgs()
    {
        QFETCH(QJsonObject, obj);
        QFETCH(QJsonObject, expected);
        M4180Module unit(1);
        // Set away from zero, so that a field wrongly cleared by an absent key shows in the
        // comparison.
        unit.mBurnOut = true;
        unit.mAlarmLogicCond.fill(1);
        unit.mLogicStartCond = 1;
        unit.mLogicStopCond = 1;
        unit.loadGeneralArgs(obj);
        QCOMPARE(unit.saveGeneralArgs(), expected);
    }

    void loadAllArgsAppliesOnlyStoredSections()
    {
        TestRoot root;
        M4180Module reference(1);
        // A second unit, never loaded from a file, supplies the expected state, so the test does
        // not repeat the defaults by hand.
        const QJsonArray defaults = reference.saveArgs();

        QJsonObject trig = reference.setupData("U1-3");
        trig["startSwitch"] = true;
        trig["startLevel"] = 42;
        QDir().mkpath(root.appDir() + "/config");
        QFile f(root.appDir() + "/config/Unit1.conf");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One good section, one that is a number and one that is null. The key endings, including
        // "_ALAEM_ARGS", are the names the loader looks for and must be spelled exactly so.
        f.write(QJsonDocument(QJsonObject{{"U1-3_TRIG_ARGS", trig},
                                          {"U1-4_CH_ARGS", 5}, // damaged: not a section
                                          {"U1-5_ALAEM_ARGS", QJsonValue()}})
                    .toJson());
        // Closing flushes the buffer; otherwise the unit might read an incomplete file.
        f.close();

        M4180Module unit(1);
        // The path is relative and is found under the application folder of the test root, where
        // the file was just written.
        unit.setFilePath("config/Unit1.conf");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("U1-4_CH_ARGS.*not an object"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("U1-5_ALAEM_ARGS.*not an object"));
        unit.loadAllArgs();
        const QJsonArray after = unit.saveArgs();
        for (int i = 0; i < 30; ++i) {
            QJsonObject expected = defaults.at(i).toObject();
            // Index 2 is channel U1-3. Its trigger values appear in the channel's own object
            // because saveArgs() merges the trigger and alarm keys into it.
            if (i == 2) {
                expected["startSwitch"] = true;
                expected["startLevel"] = 42;
            }
            QCOMPARE(after.at(i).toObject(), expected);
        }

        // A missing file changes nothing either.
        M4180Module fresh(2);
        fresh.setFilePath("config/Unit2.conf");
        const QJsonArray before = fresh.saveArgs();
        fresh.loadAllArgs();
        QCOMPARE(fresh.saveArgs(), before);
    }

    void displayRecords()
    {
        M4180Module unit(1);
        QVERIFY(unit.getDisplayOfInput("U1-1", 0));
        // A type of -1 means the channel's current input type, which is 0 on this new card.
        QCOMPARE(unit.getDisplayOfInput("U1-1", -1), unit.getDisplayOfInput("U1-1", 0));
        QVERIFY(!unit.getDisplayOfInput("U1-1", 8));
        QVERIFY(!unit.getDisplayOfInput("U1-1", 2)); // this card has no RTD record
        QVERIFY(!unit.getDisplayOfInput("U9-1", 0));
        const QJsonObject before = unit.saveArgs("U1-1");
        // Setting a display record that does not exist, type 2 here and the out-of-range 8 below,
        // must do nothing rather than write through null.
        unit.setDisplayOfInput(2, "U1-1", 1, 2, 0.1, 5, 1, 4, "x");
        unit.setDisplayOfInput(8, "U1-1", 1, 2, 0.1, 5, 1, 4, "x");
        QCOMPARE(unit.saveArgs("U1-1"), before);
        // After the type and the channel, the arguments are display type, zoom, zero position,
        // upper, lower, decimals and units. The type names the record to write, whatever input the
        // channel is using.
        unit.setDisplayOfInput(3, "U1-1", 1, 2, 0.1, 5, 1, 4, "x");
        const DisplayArg *d = unit.getDisplayOfInput("U1-1", 3);
        QCOMPARE(int(d->displayType), 1);
        QCOMPARE(d->zoom, 2.0);
        QCOMPARE(d->zeroPos, 0.1);
        QCOMPARE(d->upper, 5.0);
        QCOMPARE(d->lower, 1.0);
        QCOMPARE(d->decimalsPlace, 4);
        QCOMPARE(d->units, QString("x"));
    }

    void unknownChannelsAreLeftAlone()
    {
        M4180Module unit(1);
        // A key of the caller's own, to show that the two calls filling an existing object neither
        // clear it nor add to it for an unknown channel.
        QJsonObject obj{{"keep", 1}};
        QVERIFY(!unit.channelMessage("U2-1"));
        QCOMPARE(unit.setupData("U2-1"), QJsonObject());
        unit.allTrigArgs("U2-1", obj);
        unit.allAlarmArgs("U2-1", obj);
        QCOMPARE(obj, (QJsonObject{{"keep", 1}}));
        QCOMPARE(unit.chRangeLabel("U2-1"), QString());
        unit.setSetupData("U2-1", QJsonObject{{"startSwitch", true}});
        unit.setAlarmSetupData("U2-1", QJsonObject{{"alarm1Type", 1}});
        unit.copyChData("U2-1", "U1-1");
        unit.copySetupData("U1-1", "U2-1");
        unit.alarmCopyData("U1-1", "");
        // Still thirty channels: looking up an unknown name must not insert an entry. The empty
        // `json` shows that the refused copies recorded no section either.
        QCOMPARE(unit.mChMessages.size(), 30);
        QVERIFY(unit.json.isEmpty());
    }

    void copySettings()
    {
        M4180Module unit(1);
        ChMessage *src = unit.channelMessage("U1-1");
        ChMessage *dst = unit.channelMessage("U1-2");
        {
            // The lock is held only for the direct writes and is released before the copy methods
            // are called.
            UnitWriteLocker lock(&unit);
            src->inputType = code(InputType::Tc);
            src->tc->type = "J";
            src->tc->range = 500;
            // The source is a thermocouple channel, yet its voltage range is changed as well, to
            // show below that copyChData() copies the records of input types not in use.
            src->voltage->range = 0.01;
            src->trigger->upperLimit = 999;
            src->trigger->lowerLimit = -5;
            src->trigger->startLevel = 7;
            src->alarms[0].type = 1;
            dst->trigger->startLevel = 3;
            dst->alarms[0].type = 2;
        }
        // Remembered because a channel keeps its own colour when settings are copied onto it.
        const QColor dstColor = dst->color;

        // Copying trigger or alarm settings between different input types does nothing.
        unit.copySetupData("U1-1", "U1-2");
        unit.alarmCopyData("U1-1", "U1-2");
        QCOMPARE(dst->trigger->startLevel, 3.0);
        QCOMPARE(dst->alarms[0].type, 2);
        // A refused copy must leave no section in `json` either.
        QVERIFY(!unit.json.contains("U1-2_TRIG_ARGS"));
        QVERIFY(!unit.json.contains("U1-2_ALAEM_ARGS"));

        // Copies the input type, the input records and the trigger's two limits. The target keeps
        // its colour, its trigger levels and its alarms, hence the 3 and the 2 checked below.
        unit.copyChData("U1-1", "U1-2");
        QCOMPARE(int(dst->inputType), 1);
        QCOMPARE(dst->tc->type, QString("J"));
        QCOMPARE(dst->tc->range, 500.0);
        QCOMPARE(dst->voltage->range, 0.01);
        QCOMPARE(dst->color, dstColor);
        QCOMPARE(dst->trigger->upperLimit, 999.0);
        QCOMPARE(dst->trigger->lowerLimit, -5.0);
        QCOMPARE(dst->trigger->startLevel, 3.0);
        QCOMPARE(dst->alarms[0].type, 2);
        // The copy also puts the target's new settings into `json`, under the same section name
        // the settings file uses.
        QCOMPARE(unit.json.value("U1-2_CH_ARGS").toObject(), unit.saveArgs("U1-2"));

        // Now both are thermocouple channels.
        unit.copySetupData("U1-1", "U1-2");
        unit.alarmCopyData("U1-1", "U1-2");
        QCOMPARE(dst->trigger->startLevel, 7.0);
        QCOMPARE(dst->alarms[0].type, 1);
        QCOMPARE(unit.json.value("U1-2_TRIG_ARGS").toObject(), unit.setupData("U1-2"));
        QCOMPARE(unit.json.value("U1-2_ALAEM_ARGS").toObject(), unit.alarmSetupData("U1-2"));
    }

    void rangeLabels_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<QString>("label");
        // A stored range of 0 stands for the 1-5 V input, so 0 must not be treated as "not set".
        QTest::newRow("1-5V") << "U1-1" << 0 << 0.0 << "1-5V";
        QTest::newRow("10mV") << "U1-1" << 0 << 0.01 << "10mV";
        // 0.05 matches none of the card's ranges; the label is empty rather than a number made up
        // from the value.
        QTest::newRow("no label") << "U1-1" << 0 << 0.05 << "";
        QTest::newRow("Tc") << "U1-1" << 1 << 2000.0 << "2000°C";
        QTest::newRow("humidity") << "U1-1" << 3 << 100.0 << "100%rh";
        QTest::newRow("count") << "P1" << 5 << 1e9 << "1000Mc";
        // Both speed units share input type 6, and the range value alone decides the label: 5000
        // gives r/s, 300000 gives r/min.
        QTest::newRow("r/s") << "P1" << 6 << 5000.0 << "5000r/s";
        QTest::newRow("r/min") << "P1" << 6 << 300000.0 << "300000r/min";
        QTest::newRow("logic") << "P1" << 7 << 0.0 << "";
        // Type 4 has no record on this card, so the label must come out empty without touching a
        // null pointer.
        QTest::newRow("no record") << "U1-1" << 4 << 10.0 << "";
    }
    void rangeLabels()
    {
        QFETCH(QString, ch);
        QFETCH(int, inputType);
        QFETCH(double, range);
        QFETCH(QString, label);
        M4180Module card(1);
        TestUnit pulse(pulseNames());
        // The cast gives both branches the common type UnitBase, so the reference binds to the
        // chosen unit itself and not to a copy.
        UnitBase &unit = ch.startsWith('P') ? static_cast<UnitBase &>(pulse) : card;
        ChMessage *m = unit.channelMessage(ch);
        m->inputType = quint8(inputType);
        // The range goes into the record belonging to the type. Types 4 and 7 write nothing: the
        // card has no record for 4, and a logic channel has no range.
        switch (inputType) {
        case 0: m->voltage->range = range; break;
        case 1: m->tc->range = range; break;
        case 3: m->humidity->range = range; break;
        case 5: m->count->range = range; break;
        case 6: m->revSpd->range = range; break;
        default: break;
        }
        QCOMPARE(unit.chRangeLabel(ch), label);
    }

    void baseBehaviour()
    {
        // TestUnit overrides little, so the calls below show what a unit gets from UnitBase when
        // its module adds nothing.
        TestUnit unit({"W1", "W2"});
        QCOMPARE(unit.currentFilterData(), QString("-"));
        QVERIFY(unit.getSampleIntervalList(true).isEmpty());
        QVERIFY(unit.inputArgs().isEmpty());
        QCOMPARE(unit.rowInputArgs("W1"), QJsonObject());
        // One empty object for each channel, not an empty array, so that positions still match the
        // channel order.
        QCOMPARE(unit.allInputArgs(), (QJsonArray{QJsonObject(), QJsonObject()}));
        QCOMPARE(unit.waveConfigArgs("W1"), QJsonObject());
        QCOMPARE(unit.fourOperArgs("W1"), QJsonObject());
        // A wave-math channel has no input range, so no gear byte may change.
        unit.setRangeGear("W1");
        QVERIFY(std::all_of(unit.mRangeGear.begin(), unit.mRangeGear.end(),
                            [](quint8 b) { return b == 0; }));
        QCOMPARE(unit.mFilterFrequency, 50);
        QCOMPARE(unit.mRecordInterval, 0.01);
        // A fresh wave record holds the values every new record starts from.
        const WaveClacArgs &w = *unit.channelMessage("W1")->waveArgs;
        QCOMPARE(w.fourOperList.size(), 13);
        QCOMPARE(w.fourOperList.at(2).toString(), QString("+"));
        QCOMPARE(w.decimalsPlace, 4);
        // saveArgs() puts trigger and alarm keys into each channel object.
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 2);
        QVERIFY(all.at(1).toObject().contains("alarm8Logic"));
        QVERIFY(all.at(1).toObject().contains("stopLower"));
    }

    void tcDetection()
    {
        M4180Module unit(1);
        QVERIFY(!unit.isHaveTcType());
        // Another input type on the last channel must not count as a thermocouple.
        unit.channelMessage("U1-30")->inputType = code(InputType::Humidity);
        QVERIFY(!unit.isHaveTcType());
        // A single thermocouple channel in the middle is enough, so the search has to cover more
        // than the first or last channel.
        unit.channelMessage("U1-17")->inputType = code(InputType::Tc);
        QVERIFY(unit.isHaveTcType());
    }

    void pulseLogicSetup()
    {
        TestUnit unit(pulseNames());
        unit.mLogicStartCond = 1;
        unit.mLogicStopCond = 2;
        unit.mAlarmLogicCond[7] = 3;
        // P2 and P5 become Logic channels; the other six stay Count, as the constructor left them.
        for (int i : {2, 5}) {
            ChMessage *ch = unit.channelMessage(QStringLiteral("P%1").arg(i));
            ch->inputType = code(InputType::Logic);
            ch->trigger->logicStart = quint8(i == 2 ? 1 : 2);
            ch->trigger->logicStop = 2;
            ch->alarms[7].logic = 1;
        }
        // Position i holds channel P(i+1), and -1 marks a channel that is not on Logic input. P2
        // and P5 therefore fill positions 1 and 4 with their own start and stop conditions.
        QCOMPARE(unit.logicSetupData(),
                 (QJsonObject{{"logicStart", 1}, {"logicStop", 2},
                              {"startList", QJsonArray{-1, 1, -1, -1, 2, -1, -1, -1}},
                              {"stopList", QJsonArray{-1, 2, -1, -1, 2, -1, -1, -1}}}));
        QCOMPARE(unit.pulseLogicState(),
                 (QList<bool>{false, true, false, false, true, false, false, false}));
        const QJsonArray alarms = unit.alarmLogicSetupData();
        QCOMPARE(alarms.size(), 8);
        // Index 7 is the eighth alarm: its condition comes from the unit, its pattern from the
        // eighth alarm of each pulse channel.
        QCOMPARE(alarms.at(7).toObject(),
                 (QJsonObject{{"cond", 3},
                              {"pattern", QJsonArray{-1, 1, -1, -1, 1, -1, -1, -1}}}));
        // P2 is a Logic channel whose first alarm was never set, so it reports 0; -1 is kept for
        // channels that are not Logic.
        QCOMPARE(alarms.at(0).toObject().value("pattern").toArray().at(1).toInt(), 0);

        // A unit without P1-P8 reports every channel as not Logic.
        M4180Module card(1);
        QCOMPARE(card.logicSetupData().value("startList").toArray(),
                 (QJsonArray{-1, -1, -1, -1, -1, -1, -1, -1}));
        QCOMPARE(card.pulseLogicState(), QVector<bool>(8, false).toList());
    }

    void locksNest()
    {
        M4180Module unit(1);
        {
            UnitWriteLocker outer(&unit);
            // The same thread takes the write lock again. loadArgs() below also locks for itself,
            // so a lock that did not nest would hang here.
            UnitWriteLocker inner(&unit);
            UnitReadLocker read(&unit); // passes: this thread writes
            unit.loadArgs(unit.saveArgs());
        }
        UnitReadLocker a(&unit);
        UnitReadLocker b(&unit);
        // A locker given no unit must do nothing, both here and when it is destroyed.
        UnitReadLocker none(nullptr);
    }

    // Pool readers under the read lock see a channel either wholly before or
    // wholly after each change the GUI thread makes under the write lock.
    void poolReadersSeeWholeChanges()
    {
        M4180Module unit(1);
        QJsonArray low = unit.saveArgs();
        for (int i = 0; i < low.size(); ++i) {
            QJsonObject o = low.at(i).toObject();
            // Range and units change together in one load, and the gear byte follows from the
            // range. These three values are what the readers check against each other.
            o["inputVoltage_range"] = 0.01;
            o["inputVoltage_units"] = "mV";
            low[i] = o;
        }
        // Taken from the unit, which is still unchanged: only the copy in `low` was edited.
        const QJsonArray high = unit.saveArgs();
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::atomic<int> reads{0};
        auto reader = [&] {
            while (!stop.load()) {
                UnitReadLocker lock(&unit);
                for (const QString &name : unit.mChNames) {
                    const ChMessage *ch = unit.channelMessage(name);
                    const int n = ModelBase::chNameToId(name);
                    const bool isLow = ch->voltage->range == 0.01;
                    // Channel n has its gear byte at index 2n - 1, so U1-3 uses index 5. The low
                    // range goes with the units "mV" and gear 1; any other mix means that a reader
                    // saw a change half done.
                    if (isLow != (ch->voltage->display.units == "mV")
                        || isLow != (unit.mRangeGear[size_t(2 * n - 1)] == 1))
                        ++torn;
                }
                ++reads;
            }
        };
        QFuture<void> r1 = QtConcurrent::run(reader);
        QFuture<void> r2 = QtConcurrent::run(reader);
        // Runs at least 300 loads and goes on until 20 reads are done, so the test cannot pass
        // merely because the pool started late.
        for (int i = 0; i < 300 || reads.load() < 20; ++i) {
            unit.loadArgs(i % 2 ? high : low);
            QThread::yieldCurrentThread();
        }
        // The readers loop until this flag is set, so it must come before the waits. Both must
        // have finished before the function returns, because they use its local variables by
        // reference.
        stop = true;
        r1.waitForFinished();
        r2.waitForFinished();
        QCOMPARE(torn.load(), 0);
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestUnitBase)
#include "tst_unitbase.moc"
