/*
 * Exercises a unit of thirty calculated channels, W1 to W30, whose state lives in three places:
 * the live channel records, the in-memory json sections and, once a path is set, a configuration
 * file. The tests change a record directly or through a setter, then compare what the savers and
 * row builders return with an expected object, the json copy or the bytes on disk. Much of the
 * checking is about how far a call reaches: loading from an object alters the records alone,
 * copying a channel also updates json, and the reset setters and the factory reset go on to the
 * file. Tests that touch a file create a TestRoot before the unit, and the relative path given to
 * setFilePath is then found under its directory.
 */
#include "GlobalConst.h"
#include "Globals.h"
#include "board/WaveModule.h"

#include "TestRoot.h"
#include "UnitTestUtil.h"

#include <QtTest>

using unittest::readAll;

namespace {

// Sorted because QJsonObject::keys() returns its keys in order and channelObject() compares the
// two lists element by element. The match is exact both ways, so a key added to or dropped from a
// channel's section fails there until this list follows.
QStringList channelKeys()
{
    QStringList keys{"chName",      "color",         "formulaType", "fourOperFormula",
                     "fourOperList", "targetChName", "formula",     "resetStart",
                     "resetTime",   "resetInterval", "referenceTime", "numberPoint",
                     "upper",       "lower",         "units",       "decimalsPlace"};
    keys.sort();
    return keys;
}

// The empty expression: four groups of factor, channel and operator, then a closing constant,
// thirteen tokens in all. Factors of 1 with no channel and a constant of 0 mean that nothing has
// been entered.
QVariantList freshTokens()
{
    return QVariantList{1, "", "+", 1, "", "+", 1, "", "+", 1, "", "+", 0};
}

// Every field of a channel's calculation set away from its default.
WaveClacArgs filledArgs()
{
    // Each value differs from a new record and from the factory defaults, for instance
    // decimalsPlace 1 against 4 and 3, so a field that a copy or load leaves out shows up in
    // compareArgs(). A field added to the record needs a value here and a line there, or its loss
    // goes unnoticed.
    WaveClacArgs w;
    w.formulaType = 4;
    w.fourOperFormula = "2*U1-1-P3+1";
    // The same expression as the text above, split into tokens: 2 times U1-1, minus 1 times P3,
    // two groups without a channel, and the closing constant 1. The two forms are separate fields,
    // and the tests set them independently.
    w.fourOperList = QVariantList{2.0, "U1-1", "-", 1.0, "P3", "+", 1.0, "", "+", 1.0, "", "+", 1.0};
    w.targetChName = "R2-7";
    w.formula = "INTEG(R2-7)";
    w.resetStart = 1;
    w.resetTime = 2;
    w.resetInterval = 7200;
    w.referenceTime = 1800;
    w.numberPoint = 25;
    w.upper = 12.5;
    w.lower = -2.25;
    w.units = "kWh";
    w.decimalsPlace = 1;
    return w;
}

// A failing QCOMPARE returns from this helper and not from the test that called it. The test is
// still marked as failed, but its later lines go on running, and the fields after the first
// mismatch are not compared.
void compareArgs(const WaveClacArgs &a, const WaveClacArgs &b)
{
    QCOMPARE(a.formulaType, b.formulaType);
    QCOMPARE(a.fourOperFormula, b.fourOperFormula);
    // Compared as JSON so that the number type held in each variant does not matter: a list that
    // has been through a section may hold its numbers in another type than the list it came from.
    QCOMPARE(QJsonArray::fromVariantList(a.fourOperList),
             QJsonArray::fromVariantList(b.fourOperList));
    QCOMPARE(a.targetChName, b.targetChName);
    QCOMPARE(a.formula, b.formula);
    QCOMPARE(a.resetStart, b.resetStart);
    QCOMPARE(a.resetTime, b.resetTime);
    QCOMPARE(a.resetInterval, b.resetInterval);
    QCOMPARE(a.referenceTime, b.referenceTime);
    QCOMPARE(a.numberPoint, b.numberPoint);
    QCOMPARE(a.upper, b.upper);
    QCOMPARE(a.lower, b.lower);
    QCOMPARE(a.units, b.units);
    QCOMPARE(a.decimalsPlace, b.decimalsPlace);
}

} // namespace

// Qt Test runs each private slot as a test, except cleanup() and the slots ending in _data, which
// supply rows to the test of the same name. The tests build their own units, so they can run alone
// or in any order.
class TestWaveModule : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and after each data row, even when a check failed and the
    // test returned early. That matters for rows(), which adds a channel to the shared gChannels
    // and has no removal of its own.
    void cleanup() { unittest::forgetChannels(); }

    void construction()
    {
        TestRoot root;
        WaveModule unit;
        QStringList names;
        for (int n = 1; n <= 30; ++n)
            names << QStringLiteral("W%1").arg(n);
        // The same names list drives the loop below, so the identity check and the channel checks
        // cover the same thirty channels.
        unittest::checkIdentity(unit, "WaveModule", 5, {}, names);
        QVERIFY(unit.getSampleIntervalList(true).isEmpty());
        QCOMPARE(unit.currentFilterData(), QString("-"));
        QCOMPARE(unit.mSampleInterval, 0.01);
        QCOMPARE(unit.sampleIntervalLabel(), QString("10ms"));
        for (const QString &name : names) {
            const ChMessage *ch = unit.channelMessage(name);
            // A calculated channel carries its calculation arguments and a trigger, while the
            // pointers for the measured input kinds stay null. Code that handles channels of
            // several units has to test these pointers before using them.
            QVERIFY(ch->waveArgs && ch->trigger);
            QVERIFY(!ch->voltage && !ch->tc && !ch->rtd && !ch->humidity && !ch->resistance
                    && !ch->count && !ch->revSpd && !ch->logic);
            QVERIFY(!unit.getDisplayOfInput(name));
            QCOMPARE(int(ch->inputType), 0);
            QCOMPARE(ch->stateId, 1);
        }
        // Sections in memory only until the unit has its file.
        QCOMPARE(unit.json.size(), 30 * 3 + 1);
        QCOMPARE(unit.json.value("W30_CH_ARGS").toObject(), unit.saveArgs("W30"));
        QCOMPARE(unit.json.value("W30_TRIG_ARGS").toObject(), unit.setupData("W30"));
        QCOMPARE(unit.json.value("W30_ALAEM_ARGS").toObject(), unit.alarmSetupData("W30"));
        QVERIFY(QDir(root.appDir()).isEmpty());
    }

    // The palette index starts at 25 for W1 and rises by one per channel. W23 reaches 47, W24
    // wraps round to 0 and W30 ends at 6, so the rows sit on both sides of the wrap.
    void colours_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("index");
        QTest::newRow("W1") << "W1" << 25;
        QTest::newRow("W23") << "W23" << 47;
        QTest::newRow("W24") << "W24" << 0;
        QTest::newRow("W30") << "W30" << 6;
    }
    void colours()
    {
        QFETCH(QString, ch);
        QFETCH(int, index);
        WaveModule unit;
        QCOMPARE(unit.channelMessage(ch)->color, QColor(colordef.at(index)));
        // The row gives the position in the palette, while the record holds the colour itself, so
        // both directions of the mapping are checked against one index.
        QCOMPARE(unit.rowInputArgs(ch).value("color").toInt(), index);
    }

    // A new record and the factory defaults differ in the scale and decimals.
    void newAndDefaultArgs()
    {
        // A plain record starts with both scale ends at 0 and four decimals. The unit replaces
        // these with 100, -100 and 3 for its channels, so a default-constructed record cannot
        // stand in for defaultWaveArgs().
        const WaveClacArgs fresh;
        QCOMPARE(fresh.formulaType, 0);
        QCOMPARE(fresh.fourOperList, freshTokens());
        QCOMPARE(fresh.resetInterval, 60);
        QCOMPARE(fresh.numberPoint, 1);
        QCOMPARE(fresh.upper, 0.0);
        QCOMPARE(fresh.lower, 0.0);
        QCOMPARE(fresh.decimalsPlace, 4);

        WaveModule unit;
        const ChMessage *ch = unit.channelMessage("W7");
        const WaveClacArgs &w = *ch->waveArgs;
        QCOMPARE(w.formulaType, 0);
        QCOMPARE(w.fourOperFormula, QString());
        QCOMPARE(QJsonArray::fromVariantList(w.fourOperList),
                 QJsonArray::fromVariantList(freshTokens()));
        QCOMPARE(w.fourOperList.size(), 13);
        QCOMPARE(w.targetChName, QString());
        QCOMPARE(w.formula, QString());
        QCOMPARE(w.resetStart, 0);
        QCOMPARE(w.resetTime, 0);
        QCOMPARE(w.resetInterval, 60);
        QCOMPARE(w.referenceTime, 0);
        QCOMPARE(w.numberPoint, 1);
        QCOMPARE(w.upper, 100.0);
        QCOMPARE(w.lower, -100.0);
        QCOMPARE(w.units, QString());
        QCOMPARE(w.decimalsPlace, 3);

        const TriggerArg &t = *ch->trigger;
        QVERIFY(!t.startSwitch && !t.stopSwitch && !t.startType && !t.logicStart);
        QCOMPARE(t.startUpper, 100.0);
        QCOMPARE(t.stopUpper, 100.0);
        QCOMPARE(t.startLower, -100.0);
        QCOMPARE(t.stopLower, -100.0);
        // The limits start far outside the -100 to 100 scale of the start and stop levels, and the
        // factory reset has to bring back this same value.
        QCOMPARE(t.upperLimit, 9.9999e29);
        QCOMPARE(t.lowerLimit, -9.9999e29);
        for (const AlarmArg &a : ch->alarms) {
            QCOMPARE(a.type, 0);
            QCOMPARE(a.upper, 100.0);
            QCOMPARE(a.lower, -100.0);
            QCOMPARE(a.time, 1);
        }
        // Levels of a computed channel are shown as stored, in its own units.
        const QJsonObject trig = unit.setupData("W7");
        QCOMPARE(trig.value("upperLimit").toDouble(), 9.9999e29);
        QCOMPARE(trig.value("decimalsPlace").toInt(), 3);
    }

    // What a section carries comes back whole on another channel.
    void channelObject()
    {
        WaveModule unit;
        // The pointer refers to the unit's live record, so writing through it changes the channel
        // at once, without any update of json or a file.
        ChMessage *w1 = unit.channelMessage("W1");
        *w1->waveArgs = filledArgs();
        w1->color = QColor("#0a0b0c");
        const QJsonObject obj = unit.saveArgs("W1");
        QCOMPARE(obj.keys(), channelKeys());
        QCOMPARE(obj.value("color").toString(), QString("#0a0b0c"));
        QCOMPARE(obj.value("fourOperList").toArray(),
                 QJsonArray::fromVariantList(filledArgs().fourOperList));
        // W31 is one past the last channel. An unknown name gives an empty object, which callers
        // can test for.
        QVERIFY(unit.saveArgs("W31").isEmpty());

        unit.loadArgs("W2", obj);
        compareArgs(*unit.channelMessage("W2")->waveArgs, filledArgs());
        QCOMPARE(unit.channelMessage("W2")->color, QColor("#0a0b0c"));
        // The object loaded into W2 still named W1, yet saving W2 writes its own name. The name is
        // therefore put back before the two objects are compared, and everything else has to match
        // as it is.
        QJsonObject copy = unit.saveArgs("W2");
        copy["chName"] = "W1";
        QCOMPARE(copy, obj);
    }

    void loaderAppliesPresentKeys_data()
    {
        QTest::addColumn<QJsonObject>("obj");
        QTest::addColumn<QStringList>("changed"); // keys of saveArgs that differ afterwards
        QTest::newRow("only upper") << QJsonObject{{"upper", 7.5}} << QStringList{"upper"};
        QTest::newRow("nulls change nothing")
            << QJsonObject{{"upper", QJsonValue::Null}, {"color", QJsonValue::Null},
                           {"fourOperList", QJsonValue::Null}}
            << QStringList();
        QTest::newRow("chName is not applied") << QJsonObject{{"chName", "W9"}} << QStringList();
        QTest::newRow("short token list kept as is")
            << QJsonObject{{"fourOperList", QJsonArray{3, "U1-2"}}} << QStringList{"fourOperList"};
        // The present values go through the QJsonValue conversions, which fall back to a default
        // on a type mismatch: the string "2" and the fraction 1.5 both become 0 as integers, the
        // number 5 an empty string and "x" an empty array. Each result differs from the filled
        // record, so all four keys count as changed.
        QTest::newRow("wrong types the JSON way")
            << QJsonObject{{"formulaType", "2"}, {"units", 5}, {"fourOperList", "x"},
                           {"decimalsPlace", 1.5}}
            << QStringList{"formulaType", "units", "fourOperList", "decimalsPlace"};
        QTest::newRow("colour and reset")
            << QJsonObject{{"color", "#010203"}, {"resetInterval", 3600}, {"formula", "AVG(W1)"}}
            << QStringList{"color", "resetInterval", "formula"};
    }
    void loaderAppliesPresentKeys()
    {
        QFETCH(QJsonObject, obj);
        QFETCH(QStringList, changed);
        WaveModule unit;
        *unit.channelMessage("W3")->waveArgs = filledArgs();
        // Both snapshots are taken after the record was filled by hand. The first shows which
        // fields the loader alters, the second that json stays as it was.
        const QJsonObject before = unit.saveArgs("W3");
        const QJsonObject memory = unit.json;
        unit.loadArgs("W3", obj);
        const QJsonObject after = unit.saveArgs("W3");
        QStringList differing;
        // keys() runs in sorted order, so the expected list is sorted too before the comparison.
        // Checking the whole list also catches a key that changed without being given.
        for (const QString &key : after.keys())
            if (after.value(key) != before.value(key))
                differing << key;
        changed.sort();
        QCOMPARE(differing, changed);
        // The expected value is read with the same conversion as the field's type, so a mismatched
        // input such as the string "2" is expected to arrive as 0 and not as 2.
        for (const QString &key : changed) {
            const QJsonValue given = obj.value(key);
            if (key == "fourOperList")
                QCOMPARE(after.value(key).toArray(), given.toArray());
            else if (key == "formulaType" || key == "decimalsPlace")
                QCOMPARE(after.value(key).toInt(), given.toInt());
            else if (key == "units" || key == "formula" || key == "color")
                QCOMPARE(after.value(key).toString(), given.toString());
            else
                QCOMPARE(after.value(key).toDouble(), given.toDouble());
        }
        QCOMPARE(unit.json, memory); // nothing stored
    }

    void resetSettings_data()
    {
        QTest::addColumn<int>("formulaType");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QJsonObject>("expected");
        // With formula type 3 the interval and reference time are left out of the object, although
        // the record holds both.
        QTest::newRow("moving average shows points only")
            << 3 << 90061 << 3725
            << QJsonObject{{"chName", "U2-4"}, {"numberPoint", 10}};
        // The parts are whole units and the remaining seconds are dropped: 90061 s gives 1 day, 1
        // hour and 1 minute, and 3725 s gives 1 hour and 2 minutes, losing 5 s.
        QTest::newRow("a day, an hour, a minute and a second")
            << 1 << 86400 + 3600 + 60 + 1 << 3725
            << QJsonObject{{"chName", "U2-4"},         {"resetStart", 1},
                           {"resetTime", 2},           {"resetIntervalDay", 1},
                           {"resetIntervalHour", 1},   {"resetIntervalMin", 1},
                           {"referenceTimeHour", 1},   {"referenceTimeMin", 2}};
        // Below one minute all parts are 0, but the keys are still present.
        QTest::newRow("four operations, 59 s") << 0 << 59 << 59
                                               << QJsonObject{{"chName", "U2-4"},
                                                              {"resetStart", 1},
                                                              {"resetTime", 2},
                                                              {"resetIntervalDay", 0},
                                                              {"resetIntervalHour", 0},
                                                              {"resetIntervalMin", 0},
                                                              {"referenceTimeHour", 0},
                                                              {"referenceTimeMin", 0}};
        // Days are not capped or turned into larger units, and 86399 s, the last second of a day,
        // shows as 23 hours 59 minutes.
        QTest::newRow("three days") << 4 << 3 * 86400 + 7200 << 86399
                                    << QJsonObject{{"chName", "U2-4"},
                                                   {"resetStart", 1},
                                                   {"resetTime", 2},
                                                   {"resetIntervalDay", 3},
                                                   {"resetIntervalHour", 2},
                                                   {"resetIntervalMin", 0},
                                                   {"referenceTimeHour", 23},
                                                   {"referenceTimeMin", 59}};
    }
    void resetSettings()
    {
        QFETCH(int, formulaType);
        QFETCH(int, interval);
        QFETCH(int, reference);
        QFETCH(QJsonObject, expected);
        WaveModule unit;
        WaveClacArgs &w = *unit.channelMessage("W4")->waveArgs;
        w.formulaType = formulaType;
        w.targetChName = "U2-4";
        w.numberPoint = 10;
        w.resetStart = 1;
        w.resetTime = 2;
        w.resetInterval = interval;
        w.referenceTime = reference;
        // The chName in the result is the target channel U2-4, not the channel asked about. The
        // setter reads the key the same way, so it must not be taken for the name of the channel
        // being edited.
        QCOMPARE(unit.waveConfigArgs("W4"), expected);
        QCOMPARE(unit.waveConfigArgs(""), QJsonObject());
        QCOMPARE(unit.waveConfigArgs("U1-1"), QJsonObject());
    }

    void setResetSettings()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/WaveMath.conf";
        WaveModule unit;
        unit.setFilePath("config/WaveMath.conf");
        // This reference is used again after each setter call, so the test relies on the setter
        // changing the record in place and not replacing it.
        WaveClacArgs &w = *unit.channelMessage("W5")->waveArgs;
        w.resetInterval = 90061;

        // What the screens show comes back one second short: they set no seconds.
        unit.setWaveConfigArgs("W5", unit.waveConfigArgs("W5"));
        // 90061 s is shown as 1 day, 1 hour and 1 minute, and those parts add up to 86400 + 3600 +
        // 60 = 90060. Passing the shown object straight back is therefore not neutral when the
        // interval has odd seconds.
        QCOMPARE(w.resetInterval, 90060);
        QCOMPARE(w.targetChName, QString());
        QJsonObject onDisk = QJsonDocument::fromJson(readAll(file)).object();
        QCOMPARE(onDisk.value("W5_CH_ARGS").toObject(), unit.saveArgs("W5"));

        // A partial interval or reference time is not taken; the rest is, and
        // the file is written all the same.
        unit.setWaveConfigArgs("W5", QJsonObject{{"chName", "U1-3"},
                                                 {"resetStart", 1},
                                                 {"resetTime", 1},
                                                 {"resetIntervalDay", 2},
                                                 {"resetIntervalHour", 5},
                                                 {"referenceTimeHour", 4},
                                                 {"numberPoint", 16}});
        // Days and hours came without minutes, and the reference hour without its minutes, so each
        // group is ignored as a whole and keeps its old value. Filling the gap with 0 would have
        // stored 2 days and 5 hours.
        QCOMPARE(w.resetInterval, 90060);
        QCOMPARE(w.referenceTime, 0);
        QCOMPARE(w.targetChName, QString("U1-3"));
        QCOMPARE(w.resetStart, 1);
        QCOMPARE(w.resetTime, 1);
        QCOMPARE(w.numberPoint, 16);
        onDisk = QJsonDocument::fromJson(readAll(file)).object();
        QCOMPARE(onDisk.value("W5_CH_ARGS").toObject(), unit.saveArgs("W5"));

        unit.setWaveConfigArgs("W5", QJsonObject{{"referenceTimeHour", 4},
                                                 {"referenceTimeMin", 30},
                                                 {"resetIntervalDay", 0},
                                                 {"resetIntervalHour", 0},
                                                 {"resetIntervalMin", 90}});
        // Complete groups are converted to seconds, here 16200 and 5400. The 90 minutes are not
        // limited to 59 or refused, and the absent chName leaves the target alone.
        QCOMPARE(w.referenceTime, 4 * 3600 + 30 * 60);
        QCOMPARE(w.resetInterval, 90 * 60);
        QCOMPARE(w.targetChName, QString("U1-3"));

        // Huge parts cannot overflow the stored seconds.
        unit.setWaveConfigArgs("W5", QJsonObject{{"resetIntervalDay", 2000000000},
                                                 {"resetIntervalHour", 0},
                                                 {"resetIntervalMin", 0}});
        // 2000000000 days are 172800000000000 seconds, far beyond 32 bits, so the result stops at
        // the largest qint32 value. The sum has to be formed in a wider type before it is limited.
        QCOMPARE(w.resetInterval, std::numeric_limits<qint32>::max());

        // An unknown channel changes and writes nothing.
        const QByteArray last = readAll(file);
        unit.setWaveConfigArgs("W31", QJsonObject{{"numberPoint", 3}});
        QCOMPARE(readAll(file), last);
    }

    void copyWithoutWrite()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/WaveMath.conf";
        WaveModule unit;
        unit.setFilePath("config/WaveMath.conf");
        // Writes a complete file first, so the byte comparison after the copy has real content to
        // differ from.
        unit.initChArgs();
        const QByteArray onDisk = readAll(file);
        QVERIFY(!onDisk.isEmpty());

        *unit.channelMessage("W1")->waveArgs = filledArgs();
        ChMessage *w2 = unit.channelMessage("W2");
        // The trigger, alarm and colour of W2 are set apart from those of W1 or remembered, to
        // show that the copy takes the calculation arguments and leaves the rest of the target
        // alone.
        w2->trigger->startSwitch = true;
        w2->alarms[0].type = 2;
        const QColor colour = w2->color;
        unit.waveCopyData("W1", "W2");
        compareArgs(*w2->waveArgs, filledArgs());
        QCOMPARE(w2->color, colour);
        QVERIFY(w2->trigger->startSwitch);
        QCOMPARE(w2->alarms[0].type, 2);
        QCOMPARE(w2->trigger->upperLimit, 9.9999e29);
        // The copy reaches the target's json section but not the file, so the two differ until
        // something stores them.
        QCOMPARE(unit.json.value("W2_CH_ARGS").toObject(), unit.saveArgs("W2"));
        QCOMPARE(readAll(file), onDisk);

        unit.waveCopyData("W1", "W99"); // unknown target: nothing
        unit.waveCopyData("P1", "W3");
        // W3 still has its defaults, so an unknown source does not blank or half fill a valid
        // target.
        compareArgs(*unit.channelMessage("W3")->waveArgs, WaveModule::defaultWaveArgs());
    }

    void rows()
    {
        WaveModule unit;
        {
            // The inner scope releases the write lock straight after the insert, before the unit
            // is asked for rows that report this switch.
            QWriteLocker locker(&gChListsLock);
            gChannels.insert("W6", true);
        }
        WaveClacArgs &w = *unit.channelMessage("W6")->waveArgs;
        w.fourOperFormula = "U1-1+U1-2";
        w.formula = "AVG(U1-1)";
        w.units = "V";
        // The extra parentheses are needed: braces do not protect commas from the preprocessor,
        // which would otherwise split the object into several macro arguments.
        QCOMPARE(unit.rowInputArgs("W6"),
                 (QJsonObject{{"chName", "W6"}, {"switch", true}, {"color", 30},
                              {"formulaType", 0}, {"formula", "U1-1+U1-2"}}));
        w.formulaType = 2;
        // Type 0 shows the four-operations text, while type 2 shows the formula field. Both stay
        // stored, so changing the type changes the row without losing the other text.
        QCOMPARE(unit.rowInputArgs("W6").value("formula").toString(), QString("AVG(U1-1)"));
        QCOMPARE(unit.rowDisplayArgs("W6"),
                 (QJsonObject{{"chName", "W6"}, {"switch", true}, {"color", 30},
                              {"upper", 100}, {"lower", -100}, {"units", "V"}}));

        unit.channelMessage("W6")->color = QColor("#123456");
        // A colour outside the palette has no index, so the rows give -1. Code that uses this
        // number to look up a colour has to check for it first.
        QCOMPARE(unit.rowInputArgs("W6").value("color").toInt(), -1);
        QCOMPARE(unit.rowDisplayArgs("W6").value("color").toInt(), -1);
        // W7 was not put into gChannels, and its row leaves the key out instead of giving false.
        QVERIFY(!unit.rowInputArgs("W7").contains("switch"));
        QCOMPARE(unit.allInputArgs().size(), 30);
        QCOMPARE(unit.allDisplayArgs().at(5).toObject(), unit.rowDisplayArgs("W6"));
        QCOMPARE(unit.rowInputArgs("U1-1"), QJsonObject());
        QCOMPARE(unit.rowDisplayArgs("W0"), QJsonObject());

        // Still the empty expression, although fourOperFormula was set above: the text does not
        // update the token list.
        QCOMPARE(unit.fourOperArgs("W6"),
                 (QJsonObject{{"formulaArray", QJsonArray::fromVariantList(freshTokens())}}));
        QCOMPARE(unit.fourOperArgs("X"), QJsonObject());
    }

    void channelArray()
    {
        WaveModule unit;
        *unit.channelMessage("W9")->waveArgs = filledArgs();
        unit.channelMessage("W9")->trigger->startLevel = 7.25;
        unit.channelMessage("W9")->alarms[2].level = -1.5;
        const QJsonArray all = unit.saveArgs();
        QCOMPARE(all.size(), 30);
        // Channels are in number order from zero, so W9 is element 8. The object joins its
        // calculation, trigger and alarm values.
        const QJsonObject w9 = all.at(8).toObject();
        QCOMPARE(w9.value("startLevel").toDouble(), 7.25); // no conversion
        QCOMPARE(w9.value("units").toString(), QString("kWh"));
        QCOMPARE(w9.value("decimalsPlace").toInt(), 1);

        WaveModule other;
        const QJsonObject memory = other.json;
        // Entries are matched by chName and not by position, since W9 comes second here. The
        // foreign P1 ahead of it is skipped and does not stop the load.
        other.loadArgs(QJsonArray{QJsonObject{{"chName", "P1"}, {"formulaType", 2}}, w9});
        compareArgs(*other.channelMessage("W9")->waveArgs, filledArgs());
        QCOMPARE(other.channelMessage("W9")->trigger->startLevel, 7.25);
        QCOMPARE(other.channelMessage("W9")->alarms[2].level, -1.5);
        QCOMPARE(other.json, memory);
    }

    void fileRoundTrip()
    {
        TestRoot root;
        const QString file = root.appDir() + "/config/WaveMath.conf";
        QJsonArray before;
        {
            WaveModule unit;
            unit.setFilePath("config/WaveMath.conf");
            // Declared after the unit, so it is destroyed first and lets go of the unit before
            // that goes away. Both are gone before the second unit opens the same path.
            UnitWriteLocker lock(&unit);
            *unit.channelMessage("W12")->waveArgs = filledArgs();
            unit.channelMessage("W12")->color = QColor("#fedcba");
            unit.channelMessage("W12")->trigger->stopSwitch = true;
            unit.channelMessage("W12")->trigger->stopLevel = 3.5;
            // The values are positional, so a change in the order of AlarmArg's fields alters what
            // this alarm means.
            unit.channelMessage("W30")->alarms[7] = AlarmArg{2, 0, 0, 1, 50, -50, 1, 0};
            unittest::storeAllSections(unit);
            before = unit.saveArgs();
        }
        const QByteArray first = readAll(file);

        WaveModule loaded;
        loaded.setFilePath("config/WaveMath.conf");
        loaded.loadAllArgs();
        QCOMPARE(loaded.saveArgs(), before);
        compareArgs(*loaded.channelMessage("W12")->waveArgs, filledArgs());
        // Storing one section again has to leave the file the same byte for byte, which also
        // covers general values and formatting that the array comparison above does not see.
        loaded.setLevel1<QJsonObject>("GENERAL_ARGS", loaded.saveGeneralArgs(), true);
        QCOMPARE(readAll(file), first);
    }

    void factoryResetWritesTheFile()
    {
        TestRoot root;
        WaveModule unit;
        unit.setFilePath("config/WaveMath.conf");
        *unit.channelMessage("W10")->waveArgs = filledArgs();
        unit.channelMessage("W10")->trigger->upperLimit = 1;
        // The reset treats the two general values differently: the sample interval label returns
        // to 10ms, while this alarm condition is kept and written to the file as 2.
        unit.mAlarmLogicCond[0] = 2;
        unit.mSampleIntervalLabel = "1s";
        unit.initChArgs();
        compareArgs(*unit.channelMessage("W10")->waveArgs, WaveModule::defaultWaveArgs());
        QCOMPARE(unit.channelMessage("W10")->trigger->upperLimit, 9.9999e29);
        const QJsonObject file =
            QJsonDocument::fromJson(readAll(root.appDir() + "/config/WaveMath.conf")).object();
        QCOMPARE(file.size(), 30 * 3 + 1);
        // After the reset, memory and file hold the same 91 sections, so no separate store is
        // needed.
        QCOMPARE(file, unit.json);
        QCOMPARE(file.value("W10_CH_ARGS").toObject(), unit.saveArgs("W10"));
        const QJsonObject general = file.value("GENERAL_ARGS").toObject();
        QCOMPARE(general.value("mSampleIntervalLabel").toString(), QString("10ms"));
        QCOMPARE(general.value("mAlarmLogicCond").toArray().at(0).toInt(), 2);
    }
};

// Runs the tests with a core application and no GUI application, which is enough because QColor is
// a plain value type. The moc output is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestWaveModule)
#include "tst_wavemodule.moc"
