// Channel field changes through the registry's one entry, listValChange:
// what each field changes, what follows from it, what is sent and saved, and
// what is refused.
#include "GlobalConst.h"
#include "Globals.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include "LogCapture.h"
#include "tst_registry_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <cmath>
#include <limits>

using registrytest::Registry;

namespace {

// Two tests compare the prompt with this text as a whole, so it has to match the shown message
// character for character, including the lower-case "please" after the full stop.
const QString kTooFast
    = QStringLiteral("It cannot be set. please modify the update rate to be greater than 10ms!");

// Reads the text from the shared prompt window through its child widget, found by the object name
// "textEdit". findChild gives null when no such child exists, so renaming that widget ends in a
// crash here and not in a failed comparison. The text alone does not tell whether a prompt is up,
// which is why the tests check isVisible() first.
QString promptText()
{
    return PromptWin::instance()->findChild<QTextEdit *>("textEdit")->toPlainText();
}

// One numeric field of a channel's records, by name.
double fieldOf(const ChMessage &ch, const QString &field)
{
    // The names are "record.member" and come from the member column of fields_data. Whatever type
    // the member has, it is returned as a double so that one column can hold the expected value of
    // every row; a flag that is set reads as 1.0.
    if (field == "count.countMethod")
        return ch.count->countMethod;
    if (field == "count.slope")
        return ch.count->slope;
    if (field == "count.threshold")
        return ch.count->threshold;
    if (field == "count.filter")
        return ch.count->filter;
    if (field == "count.timing")
        return ch.count->timing;
    if (field == "count.reset")
        return ch.count->reset;
    if (field == "revSpd.pulseCount")
        return ch.revSpd->pulseCount;
    if (field == "revSpd.slope")
        return ch.revSpd->slope;
    if (field == "revSpd.threshold")
        return ch.revSpd->threshold;
    if (field == "revSpd.filter")
        return ch.revSpd->filter;
    if (field == "revSpd.smoothing")
        return ch.revSpd->smoothing;
    if (field == "logic.threshold")
        return ch.logic->threshold;
    if (field == "logic.filter")
        return ch.logic->filter;
    // The record is read without asking for the channel's current input type. The rows that write
    // a record which is not in use, such as rjc on a voltage channel, depend on that.
    if (field == "tc.rjc")
        return ch.tc->rjc;
    if (field == "rtd.wiringMethod")
        return ch.rtd->wiringMethod;
    // qFatal ends the whole test program, so a mistyped name in a data row cannot pass for a
    // stored 0. A new member in fields_data needs a branch above.
    qFatal("unknown field %s", qPrintable(field));
    return 0;
}

// Every trigger and alarm level of a channel by its key in the trigger and
// alarm objects ("startLevel", "alarm3Upper"), base units.
QMap<QString, double *> levelsOf(ChMessage &ch)
{
    // The map holds pointers into the channel's own records, not copies. The caller can set the
    // levels through them before a change and read the results through the same pointers
    // afterwards, as long as the channel and its records stay in place.
    QMap<QString, double *> levels { { "startLevel", &ch.trigger->startLevel },
        { "startUpper", &ch.trigger->startUpper }, { "startLower", &ch.trigger->startLower },
        { "stopLevel", &ch.trigger->stopLevel }, { "stopUpper", &ch.trigger->stopUpper },
        { "stopLower", &ch.trigger->stopLower } };
    // The keys count alarms from 1 and the array from 0: "alarm3Upper" is alarms[2].upper. With
    // three levels for each of the eight alarms and the six trigger levels above, the map has 30
    // entries.
    for (int n = 1; n <= 8; ++n) {
        AlarmArg &a = ch.alarms[size_t(n - 1)];
        levels.insert(QString("alarm%1Level").arg(n), &a.level);
        levels.insert(QString("alarm%1Upper").arg(n), &a.upper);
        levels.insert(QString("alarm%1Lower").arg(n), &a.lower);
    }
    return levels;
}

} // namespace

// Every test starts with a 30-channel card in slot 1, a 15-channel card in
// slot 2, U1-2 a thermocouple, P2 a logic and P3 a rotation-speed channel
// (none of it saved), and an empty event list.
class TestRegistryChanges : public QObject
{
    Q_OBJECT
    std::unique_ptr<Registry> r;

    QSharedPointer<UnitBase> unitOf(const QString &unitName)
    {
        return r->unit(ModelBase::unitNameToId(unitName));
    }
    // Only the directory part of the path is used, so "x" need not exist. Comparing this list
    // before and after a call shows whether a new file was written, while a changed file has to be
    // checked by its content.
    QStringList configFiles() const
    {
        return QDir(QFileInfo(r->configPath("x")).path()).entryList(QDir::Files);
    }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    // Qt Test calls this before each data row too, not just once per test function, so no row sees
    // what the row before it changed.
    void init()
    {
        // reset() builds the new Registry before it deletes an old one. Two of them never exist
        // together only because cleanup() has already emptied the pointer.
        r.reset(new Registry);
        // The second argument picks the kind of card: 0 gives the 30-channel card in slot 1, and 2
        // on the next line gives the 15-channel card in slot 2.
        r->model->onUnitConnChange(1, 0, true);
        r->model->onUnitConnChange(2, 2, true);
        // The last argument, false, makes the change without saving it. Several tests check that a
        // unit's file does not exist or appears only after their own call, so nothing may be
        // written here.
        r->model->listValChange("Unit1", "U1-2", "input", "Tc", false);
        r->model->listValChange("Pulse", "P2", "function", "Logic", false);
        r->model->listValChange("Pulse", "P3", "function", "RevSpd", false);
        // take() hands over the recorded events and empties the list. Without it the events of
        // this set-up would be counted in the first comparison of each test.
        r->take();
    }
    void cleanup()
    {
        // The registry goes first, then the prompt window is hidden. That window is one shared
        // instance which outlives the registry, and a prompt left open by one row would break the
        // isVisible() checks of the next.
        r.reset();
        PromptWin::instance()->hide();
    }

    // A range chosen by its index in the screens' list, with the scale
    // limits, decimals and units that follow.
    void range_data()
    {
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("chName");
        QTest::addColumn<QString>("inputType"); // set first; empty: keep
        // A QVariant, because the index arrives in several forms: the rows send it as a whole
        // number, as text and as a double.
        QTest::addColumn<QVariant>("index");
        // Range and limits are in base units, decimals and units describe the display. The 100 mV
        // range is therefore stored as 0.1 with limits of 0.15 and -0.15, but shown in mV.
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("upperLimit");
        QTest::addColumn<double>("lowerLimit");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("units");
        QTest::addColumn<int>("displayType");

        // The limits of this range are 1.5 times the range on both sides: 0.1 V gives 0.15 and
        // -0.15. The other voltage ranges chosen by size, the thermocouple and the RTD rows follow
        // the same rule, for example 2000 °C gives 3000 and -3000.
        QTest::newRow("voltage 100mV")
            << "Unit1"
            << "U1-1"
            << "" << QVariant(2) << 0.1 << 0.15 << -0.15 << 1 << "mV" << 0;
        QTest::newRow("voltage 10mV, index as text")
            << "Unit1"
            << "U1-1"
            << "" << QVariant("0") << 0.01 << 0.015 << -0.015 << 2 << "mV" << 0;
        QTest::newRow("voltage 10V, index as double")
            << "Unit1"
            << "U1-1"
            << "" << QVariant(6.0) << 10.0 << 15.0 << -15.0 << 2 << "V" << 0;
        // The 1-5 V range has no single size and is stored as 0. Its limits are the two ends
        // themselves, 1 and 5, without the factor 1.5, and it switches the display type to 1.
        QTest::newRow("voltage 1-5V") << "Unit1"
                                      << "U1-1"
                                      << "" << QVariant(9) << 0.0 << 5.0 << 1.0 << 2 << "V" << 1;
        QTest::newRow("thermocouple 2000")
            << "Unit1"
            << "U1-1"
            << "Tc" << QVariant(2) << 2000.0 << 3000.0 << -3000.0 << 0 << "°C" << 0;
        // Humidity is one-sided and gets no margin: the limits are 0 and the range itself, 100.
        QTest::newRow("humidity") << "Unit1"
                                  << "U1-1"
                                  << "Humidity" << QVariant(0) << 100.0 << 100.0 << 0.0 << 1
                                  << "%rh" << 0;
        QTest::newRow("RTD 500 on the 15-channel card")
            << "Unit2"
            << "U2-1"
            << "RTD" << QVariant(1) << 500.0 << 750.0 << -750.0 << 1 << "°C" << 0;
        // Count and rotation speed also run from 0 to exactly the range. Count differs in that its
        // display type becomes 1, while rotation speed keeps 0.
        QTest::newRow("count") << "Pulse"
                               << "P1"
                               << "" << QVariant(0) << 1e9 << 1e9 << 0.0 << 0 << "c" << 1;
        // The same top speed as the next row in another unit: 5000 r/s times 60 is 300000 r/min.
        // The index therefore changes the units along with the stored number.
        QTest::newRow("rotation speed r/min")
            << "Pulse"
            << "P3"
            << "" << QVariant(1) << 300000.0 << 300000.0 << 0.0 << 0 << "r/min" << 0;
        QTest::newRow("rotation speed r/s")
            << "Pulse"
            << "P3"
            << "" << QVariant(0) << 5000.0 << 5000.0 << 0.0 << 0 << "r/s" << 0;
    }
    void range()
    {
        QFETCH(QString, unitName);
        QFETCH(QString, chName);
        QFETCH(QString, inputType);
        QFETCH(QVariant, index);
        QFETCH(double, range);
        QFETCH(double, upperLimit);
        QFETCH(double, lowerLimit);
        QFETCH(int, decimals);
        QFETCH(QString, units);
        QFETCH(int, displayType);
        if (!inputType.isEmpty())
            r->model->listValChange(unitName, chName, "input", inputType, false);
        // Drops the events of the input type change, so that the comparison below sees only those
        // of the range change.
        r->take();

        r->model->listValChange(unitName, chName, "range", index);
        const QSharedPointer<UnitBase> unit = unitOf(unitName);
        const ChMessage *ch = unit->channelMessage(chName);
        const DisplayArg *d = unit->getDisplayOfInput(chName);
        // Each input type keeps its range in its own record, so the record is picked by the type
        // the channel has now. A type without a case leaves -1, which no row expects, and the
        // comparison fails.
        double stored = -1;
        switch (ch->inputType) {
        case 0:
            stored = ch->voltage->range;
            break;
        case 1:
            stored = ch->tc->range;
            break;
        case 2:
            stored = ch->rtd->range;
            break;
        case 3:
            stored = ch->humidity->range;
            break;
        case 5:
            stored = ch->count->range;
            break;
        case 6:
            stored = ch->revSpd->range;
            break;
        }
        // QCOMPARE compares doubles with a relative tolerance, so a limit calculated as 0.1 * 1.5
        // still equals 0.15. An expected 0 leaves no tolerance and must be met exactly.
        QCOMPARE(stored, range);
        QCOMPARE(ch->trigger->upperLimit, upperLimit);
        QCOMPARE(ch->trigger->lowerLimit, lowerLimit);
        QCOMPARE(d->decimalsPlace, decimals);
        QCOMPARE(d->units, units);
        QCOMPARE(int(d->displayType), displayType);
        // Only the 1-5 V row has a range of 0. For it the display's own lower and upper must have
        // moved to 1 and 5 as well, not just the limits in the trigger record.
        if (range == 0)
            QCOMPARE(qMakePair(d->lower, d->upper), qMakePair(1.0, 5.0));
        // A switched-off channel: only the rows; then the channel's sections
        // and the general section are in the unit's file.
        QCOMPARE(r->take(), (QStringList { "input " + chName, "display " + chName }));
        // fileName may carry a path; section('/', -1) keeps the part after the last slash, which
        // config() reads back. The comparisons below prove that the file matches the unit's
        // present state. That the state itself is right has been checked by the values above.
        const QJsonObject file = r->config(unit->fileName.section('/', -1));
        QCOMPARE(file[chName + "_CH_ARGS"].toObject(), unit->saveArgs(chName));
        QCOMPARE(file[chName + "_TRIG_ARGS"].toObject(), unit->setupData(chName));
        // The stored key is spelled ALAEM. With any other spelling the lookup gives an empty
        // object and the comparison fails.
        QCOMPARE(file[chName + "_ALAEM_ARGS"].toObject(), unit->alarmSetupData(chName));
        QCOMPARE(file["GENERAL_ARGS"].toObject(), unit->saveGeneralArgs());
    }

    // A new input type: scale limits, decimals and units from its range.
    void inputType_data()
    {
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("chName");
        // The field has two names: "input" on the cards in the slots and "function" on the Pulse
        // unit. Both set the channel's inputType, whose number is in the code column.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("upperLimit");
        QTest::addColumn<double>("lowerLimit");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("units");

        // The limits of the range, as after a change of the range itself.
        QTest::newRow("humidity: up to the range")
            << "Unit1"
            << "U1-1"
            << "input"
            << "Humidity" << 3 << 100.0 << 0.0 << 1 << "%rh";
        // No range is sent with the type, so the limits come from the range the new type's record
        // already has: 150 and -150 are 1.5 times 100.
        QTest::newRow("thermocouple") << "Unit1"
                                      << "U1-1"
                                      << "input"
                                      << "Tc" << 1 << 150.0 << -150.0 << 1 << "°C";
        // U1-2 was made a thermocouple in init(), so this row goes the other way and checks that
        // units and limits are those of voltage again.
        QTest::newRow("back to voltage") << "Unit1"
                                         << "U1-2"
                                         << "input"
                                         << "Voltage" << 0 << 150.0 << -150.0 << 1 << "V";
        QTest::newRow("RTD") << "Unit2"
                             << "U2-3"
                             << "input"
                             << "RTD" << 2 << 150.0 << -150.0 << 1 << "°C";
        QTest::newRow("pulse: rotation speed") << "Pulse"
                                               << "P1"
                                               << "function"
                                               << "RevSpd" << 6 << 5000.0 << 0.0 << 0 << "r/s";
        QTest::newRow("pulse: back to count") << "Pulse"
                                              << "P3"
                                              << "function"
                                              << "Count" << 5 << 1e9 << 0.0 << 0 << "c";
        // A logic channel has no range to derive limits from. P1 was a count channel, so its 1e9
        // and 0 stay, while the units become empty.
        QTest::newRow("pulse: logic keeps the limits") << "Pulse"
                                                       << "P1"
                                                       << "function"
                                                       << "Logic" << 7 << 1e9 << 0.0 << 0 << "";
    }
    void inputType()
    {
        QFETCH(QString, unitName);
        QFETCH(QString, chName);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, code);
        QFETCH(double, upperLimit);
        QFETCH(double, lowerLimit);
        QFETCH(int, decimals);
        QFETCH(QString, units);
        // Only a switched-on channel reports a new y range; range() above works on a switched-off
        // one and sees just the two rows. Switching on sends events of its own, hence the take()
        // that follows.
        r->model->setChSwitch(chName, true);
        r->take();
        r->model->listValChange(unitName, chName, field, value);
        const QSharedPointer<UnitBase> unit = unitOf(unitName);
        const ChMessage *ch = unit->channelMessage(chName);
        QCOMPARE(int(ch->inputType), code);
        QCOMPARE(ch->trigger->upperLimit, upperLimit);
        QCOMPARE(ch->trigger->lowerLimit, lowerLimit);
        const DisplayArg *d = unit->getDisplayOfInput(chName);
        QCOMPARE(d->decimalsPlace, decimals);
        QCOMPARE(d->units, units);
        const QStringList events = r->take();
        // The count is compared first because a failed QCOMPARE leaves the function, so at(0)
        // below is never used on an empty list.
        QCOMPARE(events.size(), 3);
        // Only the start of the event is checked, as the numbers after the channel name depend on
        // the new type's display values. The order counts: the y range goes out before the two
        // rows.
        QVERIFY2(events.at(0).startsWith("yRange " + chName), qPrintable(events.join('|')));
        QCOMPARE(events.mid(1), (QStringList { "input " + chName, "display " + chName }));
    }

    // A range (or input type) whose limits leave levels of the channel
    // outside brings those onto the nearer limit and says so once, with
    // the limits as the pages show them; the levels inside keep their
    // values; all is saved with the change. U1-1 starts at 100 V.
    void levelsFollowRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("from"); // range index set first; -1: 100 V
        // Must lie inside the new limits, or on them, in each row, since a level named in neither
        // map is expected to keep this value.
        QTest::addColumn<double>("others"); // every level not in `before`
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QVariantMap>("moved"); // the levels after; the rest kept
        QTest::addColumn<double>("lower"); // the limits shown, display units
        QTest::addColumn<double>("upper");
        QTest::addColumn<QString>("units");
        // The new limits are 15 and -15. Of the named levels -50 and -100 go to -15, 100 and 20 go
        // to 15, while 5 and -3 are inside and stay, so these two are missing from the second map.
        QTest::newRow("100V to 10V")
            << "range" << QVariant(6) << -1 << 0.0
            << QVariantMap { { "startLevel", -50 }, { "stopLevel", 5 }, { "startUpper", 100 },
                   { "alarm1Level", 20 }, { "alarm2Level", -3 }, { "alarm8Lower", -100 } }
            << QVariantMap { { "startLevel", -15 }, { "startUpper", 15 }, { "alarm1Level", 15 },
                   { "alarm8Lower", -15 } }
            << -15.0 << 15.0 << "V";
        // The levels are in volts and are held against 0.15 and -0.15, so -1 becomes -0.15 and 0.2
        // becomes 0.15. The signal carries the same limits in the display unit, 150 and -150 mV.
        QTest::newRow("100V to 100mV, limits in mV")
            << "range" << QVariant(2) << -1 << 0.0
            << QVariantMap { { "startLevel", 0.05 }, { "stopLevel", -1 }, { "alarm3Upper", 0.2 } }
            << QVariantMap { { "stopLevel", -0.15 }, { "alarm3Upper", 0.15 } } << -150.0 << 150.0
            << "mV";
        // The other levels are set to 2 because 0 lies below this range's lower limit of 1 and
        // would be moved as well. 7 comes down to 5 and 0.5 goes up to 1.
        QTest::newRow("1-5V, its own limits")
            << "range" << QVariant(9) << -1 << 2.0
            << QVariantMap { { "startLevel", 7 }, { "alarm5Lower", 0.5 } }
            << QVariantMap { { "startLevel", 5 }, { "alarm5Lower", 1 } } << 1.0 << 5.0 << "V";
        // Levels are carried over as plain numbers when the input type changes: 50 stays 50
        // although it was volts before and is %rh now. Only the limits 0 and 100 decide, so 400
        // becomes 100 and -5 becomes 0.
        QTest::newRow("input type humidity")
            << "input" << QVariant("Humidity") << -1 << 50.0
            << QVariantMap { { "stopLower", -5 }, { "alarm2Level", 400 } }
            << QVariantMap { { "stopLower", 0 }, { "alarm2Level", 100 } } << 0.0 << 100.0 << "%rh";
        // Starts from the 10 V range, where 14 and -14 are just inside 15 and -15. Going to a
        // wider range must move nothing and report nothing.
        QTest::newRow("10V to 100V, all inside")
            << "range" << QVariant(8) << 6 << 0.0
            << QVariantMap { { "startLevel", 14 }, { "alarm1Level", -14 } } << QVariantMap {}
            << -150.0 << 150.0 << "V";
        // A level equal to a limit counts as inside. Each level here sits on 150 or -150, so a
        // comparison that took the limit itself for outside would report all of them.
        QTest::newRow("on the limits, kept")
            << "range" << QVariant(8) << -1 << 150.0
            << QVariantMap { { "stopLower", -150 }, { "alarm4Lower", -150 } } << QVariantMap {}
            << -150.0 << 150.0 << "V";
    }
    void levelsFollowRange()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, from);
        QFETCH(double, others);
        QFETCH(QVariantMap, before);
        QFETCH(QVariantMap, moved);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QString, units);
        const QString chName = "U1-1";
        // Sets the starting range without saving. It comes before the levels are written and
        // before the spy is set up, so that whatever it does to levels or signals is not taken for
        // a result of the tested change.
        if (from >= 0)
            r->model->listValChange("Unit1", chName, "range", from, false);
        const QSharedPointer<UnitBase> unit = unitOf("Unit1");
        ChMessage *ch = unit->channelMessage(chName);
        // The pointers are taken once, before the change, and read again after it. This holds only
        // while listValChange writes into the existing records and does not put new ones in their
        // place.
        const QMap<QString, double *> levels = levelsOf(*ch);
        {
            // The levels are written directly into the records, so listValChange has no part in
            // preparing them. The write lock covers the loop, and the inner block releases it
            // before the change is made.
            UnitWriteLocker lock(unit.data());
            for (auto it = levels.constBegin(); it != levels.constEnd(); ++it)
                *it.value() = before.value(it.key(), others).toDouble();
        }
        QSignalSpy told(r->model.get(), &ChannelModel::sigLevelsToLimits);
        LogCapture log;

        r->model->listValChange("Unit1", chName, field, value);
        for (auto it = levels.constBegin(); it != levels.constEnd(); ++it) {
            // The maps are asked in order: a moved level first, then its starting value, then the
            // common value. In the first row this gives -15 for startLevel, 5 for stopLevel and 0
            // for alarm7Level.
            const double expected
                = moved.value(it.key(), before.value(it.key(), others)).toDouble();
            // An absolute tolerance, because many expected levels are 0, where the relative one of
            // QCOMPARE allows nothing. 1e-9 is far below the smallest limit used here, 0.15. The
            // message names the level, which a plain comparison in a loop would not.
            QVERIFY2(qAbs(*it.value() - expected) < 1e-9,
                qPrintable(QString("%1 %2 != %3").arg(it.key()).arg(*it.value()).arg(expected)));
        }
        if (moved.isEmpty()) {
            QCOMPARE(told.count(), 0);
            QCOMPARE(log.count("set to its limits"), 0);
        } else {
            // One signal and one log line for the whole change, however many levels moved. Its
            // arguments are the channel, the keys of the moved levels, the lower and upper limit
            // and the units.
            QCOMPARE(told.count(), 1);
            QCOMPARE(told.at(0).at(0).toString(), chName);
            // The order of the keys in the signal is not part of the rule. They are sorted because
            // keys() of a map comes sorted.
            QStringList keys = told.at(0).at(1).toStringList();
            keys.sort();
            QCOMPARE(keys, moved.keys());
            QCOMPARE(told.at(0).at(2).toDouble(), lower);
            QCOMPARE(told.at(0).at(3).toDouble(), upper);
            QCOMPARE(told.at(0).at(4).toString(), units);
            QCOMPARE(log.count("set to its limits"), 1);
        }
        // Stored with the change, as the pages read them back.
        const QJsonObject file = r->config(unit->fileName.section('/', -1));
        // Compared after the levels have moved, so a save made before the levels were brought onto
        // the limits would show up here in the rows where a level moves.
        QCOMPARE(file[chName + "_TRIG_ARGS"].toObject(), unit->setupData(chName));
        QCOMPARE(file[chName + "_ALAEM_ARGS"].toObject(), unit->alarmSetupData(chName));
    }

    // The display fields of a switched-on channel (voltage, range 100).
    void display_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("range"); // the sigYRange that follows

        // Percent comes in and a fraction is stored. With a range of 100 the visible span is 100
        // wide, and its lower end is -100 * 0.25 = -25, which leaves 75 above zero.
        QTest::newRow("zero position in percent")
            << "zeroPosition" << QVariant(25) << "zeroPos" << 0.25 << "-25 75";
        QTest::newRow("zero position as text")
            << "zeroPosition" << QVariant("75.0") << "zeroPos" << 0.75 << "-75 25";
        // The value is an index into the zoom list, not the factor. Index 0 stores 0.5, and the
        // span becomes 100 / 0.5 = 200, that is -100 to 100 around the middle.
        QTest::newRow("zoom x1/2") << "zoom" << QVariant(0) << "zoom" << 0.5 << "-100 100";
        // Index 7 stores the factor 100, so the span is 100 / 100 = 1, from -0.5 to 0.5.
        QTest::newRow("zoom x100 by text index")
            << "zoom" << QVariant("7") << "zoom" << 100.0 << "-0.5 0.5";
        QTest::newRow("custom scale")
            << "displayType" << QVariant(1) << "displayType" << 1.0 << "-100 100";
        // Upper and lower are stored, but while the display type is still 0 they do not shape the
        // y range: it goes out again as -50 50. They need display type 1, set in the row above, to
        // take part.
        QTest::newRow("upper") << "upper" << QVariant(30.5) << "upper" << 30.5 << "-50 50";
        // Spaces around a number sent as text are accepted.
        QTest::newRow("lower as text")
            << "lower" << QVariant(" -12 ") << "lower" << -12.0 << "-50 50";
        QTest::newRow("lower as JSON value")
            << "lower" << QVariant::fromValue(QJsonValue(-3)) << "lower" << -3.0 << "-50 50";
    }
    void display()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, member);
        QFETCH(double, stored);
        QFETCH(QString, range);
        r->model->setChSwitch("U1-1", true);
        r->take();
        r->model->listValChange("Unit1", "U1-1", field, value);
        const DisplayArg *d = r->unit(1)->getDisplayOfInput("U1-1");
        // Picks the record member named in the row. The last branch takes any name not listed
        // before it, so a new member needs its own branch or it would be compared with lower.
        const double actual = member == "zeroPos" ? d->zeroPos
            : member == "zoom"                    ? d->zoom
            : member == "displayType"             ? d->displayType
            : member == "upper"                   ? d->upper
                                                  : d->lower;
        QCOMPARE(actual, stored);
        // The y range is sent for every one of these fields, even where its numbers stay the same,
        // and always ahead of the two rows.
        QCOMPARE(r->take(), (QStringList { "yRange U1-1 " + range, "input U1-1", "display U1-1" }));
    }

    // The remaining fields, each with the record member it writes; values in
    // the forms the screens and the links send.
    void fields_data()
    {
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("chName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("stored");

        // input1 has no fixed meaning: it writes the count method, the pulses per revolution or
        // the logic threshold, depending on what the pulse channel is set to. The same field is
        // therefore tried on P1, P3 and P2, and input2 and input3 on P1 and P3.
        QTest::newRow("count method") << "Pulse"
                                      << "P1"
                                      << "input1" << QVariant(1) << "count.countMethod" << 1.0;
        QTest::newRow("pulses per revolution")
            << "Pulse"
            << "P3"
            << "input1" << QVariant("60") << "revSpd.pulseCount" << 60.0;
        QTest::newRow("logic threshold") << "Pulse"
                                         << "P2"
                                         << "input1" << QVariant(1.0) << "logic.threshold" << 1.0;
        QTest::newRow("count slope") << "Pulse"
                                     << "P1"
                                     << "input2" << QVariant(1) << "count.slope" << 1.0;
        QTest::newRow("rotation slope") << "Pulse"
                                        << "P3"
                                        << "input2" << QVariant(1) << "revSpd.slope" << 1.0;
        QTest::newRow("count threshold") << "Pulse"
                                         << "P1"
                                         << "input3" << QVariant(1) << "count.threshold" << 1.0;
        QTest::newRow("rotation threshold") << "Pulse"
                                            << "P3"
                                            << "input3" << QVariant(1) << "revSpd.threshold" << 1.0;
        QTest::newRow("logic filter") << "Pulse"
                                      << "P2"
                                      << "filter" << QVariant(true) << "logic.filter" << 1.0;
        QTest::newRow("count filter as text")
            << "Pulse"
            << "P1"
            << "filter" << QVariant("true") << "count.filter" << 1.0;
        QTest::newRow("count timing") << "Pulse"
                                      << "P1"
                                      << "timing" << QVariant(true) << "count.timing" << 1.0;
        // On a count channel timing is a flag; on a rotation channel it is the smoothing, a number
        // that must come through as 5 and not be cut down to true.
        QTest::newRow("rotation smoothing") << "Pulse"
                                            << "P3"
                                            << "timing" << QVariant(5) << "revSpd.smoothing" << 5.0;
        QTest::newRow("count reset") << "Pulse"
                                     << "P1"
                                     << "reset" << QVariant(1) << "count.reset" << 1.0;
        // Reset goes by the record and not by the current function: P3 measures rotation speed but
        // still owns a count record, and that one is written.
        QTest::newRow("reset of a rotation channel's count record")
            << "Pulse"
            << "P3"
            << "reset" << QVariant(true) << "count.reset" << 1.0;
        QTest::newRow("rjc") << "Unit1"
                             << "U1-2"
                             << "rjc" << QVariant(1) << "tc.rjc" << 1.0;
        // As with reset, having the record is enough. A voltage channel on this card has a
        // thermocouple record, so the value is taken; on a pulse channel, which has none, the same
        // field is refused.
        QTest::newRow("rjc of a voltage channel's record")
            << "Unit1"
            << "U1-1"
            << "rjc" << QVariant(1) << "tc.rjc" << 1.0;
        QTest::newRow("wiring method")
            << "Unit2"
            << "U2-1"
            << "wiringMethod" << QVariant(1) << "rtd.wiringMethod" << 1.0;
    }
    void fields()
    {
        QFETCH(QString, unitName);
        QFETCH(QString, chName);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, member);
        QFETCH(double, stored);
        r->model->listValChange(unitName, chName, field, value);
        const QSharedPointer<UnitBase> unit = unitOf(unitName);
        QCOMPARE(fieldOf(*unit->channelMessage(chName), member), stored);
        // These channels are switched off, so no y range event comes before the rows.
        QCOMPARE(r->take(), (QStringList { "input " + chName, "display " + chName }));
        QCOMPARE(r->config(unit->fileName.section('/', -1))[chName + "_CH_ARGS"].toObject(),
            unit->saveArgs(chName));
    }

    void sensorType()
    {
        r->model->listValChange("Unit1", "U1-2", "type", "J");
        QCOMPARE(r->channel(1, "U1-2")->tc->type, QString("J"));
        r->model->listValChange("Unit2", "U2-1", "input", "RTD");
        // The same field writes to the record of the current input type, so the channel has to be
        // an RTD before "Pt1000" can be stored.
        r->model->listValChange("Unit2", "U2-1", "type", "Pt1000");
        QCOMPARE(r->channel(2, "U2-1")->rtd->type, QString("Pt1000"));
        // A voltage channel stores no sensor type.
        r->model->listValChange("Unit1", "U1-1", "type", "T");
        // "K" is what the thermocouple record held before the call. Unlike rjc, the sensor type is
        // not written to a record that is not in use.
        QCOMPARE(r->channel(1, "U1-1")->tc->type, QString("K"));
    }

    void thermocoupleRefusedAtTenMilliseconds()
    {
        const QSharedPointer<UnitBase> unit = r->unit(1);
        {
            // Burn-out and the 10 ms interval are set directly in the unit. Through listValChange
            // the combination could be refused or the interval altered, as the burnOut rows show.
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = true;
            unit->mSampleInterval = 0.01;
        }
        r->model->listValChange("Unit1", "U1-1", "input", "Tc");
        QVERIFY(PromptWin::instance()->isVisible());
        QCOMPARE(promptText(), kTooFast);
        // The input type stays 0, voltage. The two rows still go out, which lets the screens
        // replace the rejected choice with the stored one.
        QCOMPARE(int(r->channel(1, "U1-1")->inputType), 0);
        QCOMPARE(r->take(), (QStringList { "input U1-1", "display U1-1" }));
        // This refusal still ends in a save: the file exists and holds the unchanged channel.
        // Values that do not fit, tested in refused(), write no file at all.
        QCOMPARE(r->config("Unit1.conf")["U1-1_CH_ARGS"].toObject(), unit->saveArgs("U1-1"));
    }

    void colour()
    {
        const QString same = r->channel(1, "U1-1")->color.name();
        // With saving on, sending the colour the channel already has ends early: no event and no
        // file.
        r->model->listValChange("Unit1", "U1-1", "color", same);
        QVERIFY(r->take().isEmpty());
        QVERIFY(!r->configExists("Unit1.conf"));

        // With saving off the same colour is not skipped, and the rows go out. There is still no
        // colour event, as the channel is switched off.
        r->model->listValChange("Unit1", "U1-1", "color", same, false);
        QCOMPARE(r->take(), (QStringList { "input U1-1", "display U1-1" }));
        QVERIFY(!r->configExists("Unit1.conf"));

        r->model->setChSwitch("U1-1", true);
        r->take();
        // A QColor is accepted as well as text. Now that the channel is on, the colour event comes
        // first, before the rows.
        r->model->listValChange("Unit1", "U1-1", "color", QColor("#123456"));
        QCOMPARE(r->take(), (QStringList { "color U1-1 #123456", "input U1-1", "display U1-1" }));
        QCOMPARE(r->config("Unit1.conf")["U1-1_CH_ARGS"].toObject()["color"].toString(),
            QString("#123456"));
        // Upper-case text is accepted, and the event carries the lower-case form that
        // QColor::name() gives.
        r->model->listValChange("Unit1", "U1-1", "color", "#ABCDEF", false);
        QCOMPARE(r->take(), (QStringList { "color U1-1 #abcdef", "input U1-1", "display U1-1" }));
    }

    void switchSendsNoRowsAndSavesNoUnitFile()
    {
        r->model->listValChange("Unit1", "U1-4", "switch", "true");
        r->model->listValChange("Unit1", "U1-5", "switch", 1);
        // The list keeps the order in which channels were switched on. Both forms, the text "true"
        // and the number 1, count as on.
        QCOMPARE(gChOpens, (QStringList { "U1-4", "U1-5" }));
        for (const QString &e : r->take())
            QVERIFY2(e.startsWith("switch") || e.startsWith("yRange") || e.startsWith("color"),
                qPrintable(e));
        // The switch state is not part of the unit's file, so this field leaves through another
        // path than the rest and must not create one.
        QVERIFY(!r->configExists("Unit1.conf"));
    }

    void fieldsThatChangeNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("chName") << "chName";
        QTest::newRow("unit") << "unit";
        // The real field is spelled "color", so this name matches nothing.
        QTest::newRow("not a field") << "colour";
    }
    void fieldsThatChangeNothing()
    {
        QFETCH(QString, field);
        const QJsonObject before = Registry::snapshot(*r->unit(1));
        r->model->listValChange("Unit1", "U1-7", field, "anything");
        // A field that is not handled is not an error: the rows go out and the channel is saved
        // like after any other change. Only the snapshot shows that no value moved.
        QCOMPARE(r->take(), (QStringList { "input U1-7", "display U1-7" }));
        QCOMPARE(Registry::snapshot(*r->unit(1)), before);
        // The file gets the general section and the three sections of the one channel that was
        // named, not those of the whole card. keys() is sorted, hence the order here.
        QCOMPARE(r->config("Unit1.conf").keys(),
            (QStringList { "GENERAL_ARGS", "U1-7_ALAEM_ARGS", "U1-7_CH_ARGS", "U1-7_TRIG_ARGS" }));
    }

    void burnOut_data()
    {
        QTest::addColumn<double>("recordInterval");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("interval");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("intervalAfter");
        QTest::addColumn<bool>("refused");

        // Burn-out and a 10 ms interval exclude each other here. With the label "Auto" the
        // interval may be adjusted, so it is raised to 20 ms and the change goes through.
        QTest::newRow("on, Auto at 10 ms: 20 ms")
            << 0.01 << "Auto" << 0.01 << false << true << 0.02 << false;
        QTest::newRow("on, Auto at 50 ms")
            << 0.01 << "Auto" << 0.05 << false << true << 0.05 << false;
        QTest::newRow("off, Auto: back to 10 ms")
            << 0.01 << "Auto" << 0.02 << true << false << 0.01 << false;
        // With a fixed label the interval is the user's choice and is not touched. The change is
        // refused instead, and both burn-out and interval keep their values.
        QTest::newRow("on at a fixed 10 ms: refused")
            << 0.01 << "10ms" << 0.01 << false << true << 0.01 << true;
        QTest::newRow("on at a fixed 20 ms")
            << 0.01 << "20ms" << 0.02 << false << true << 0.02 << false;
        // The same fixed 10 ms as in the refused row, but with a record interval of 0.1 s. The
        // record interval therefore takes part in the decision, not the sample interval alone.
        QTest::newRow("on, slower record interval")
            << 0.1 << "10ms" << 0.01 << false << true << 0.01 << false;
    }
    void burnOut()
    {
        QFETCH(double, recordInterval);
        QFETCH(QString, label);
        QFETCH(double, interval);
        QFETCH(bool, before);
        QFETCH(bool, on);
        QFETCH(double, intervalAfter);
        QFETCH(bool, refused);
        // Set before the unit's fields are written, so that the label, interval and burn-out of
        // the row are the values in force when the tested call is made.
        r->model->setRecordInterval(recordInterval);
        const QSharedPointer<UnitBase> unit = r->unit(1);
        {
            UnitWriteLocker lock(unit.data());
            unit->mSampleIntervalLabel = label;
            unit->mSampleInterval = interval;
            unit->mBurnOut = before;
        }
        // The change is sent for one channel, but burn-out belongs to the whole unit: it is read
        // from the unit and saved in the general section.
        r->model->listValChange("Unit1", "U1-3", "burnOut", on);
        QCOMPARE(unit->mSampleInterval, intervalAfter);
        QCOMPARE(unit->mBurnOut, refused ? before : on);
        QCOMPARE(PromptWin::instance()->isVisible(), refused);
        if (refused)
            QCOMPARE(promptText(), kTooFast);
        QStringList expected { "listBurnOut 1", "input U1-3", "display U1-3" };
        // The burnOut event goes out only when the change is accepted, and then first; on or off
        // appears as 1 or 0. listBurnOut is sent in both cases, so that the list shows the value
        // in force after a refusal too.
        if (!refused)
            expected.prepend(QString("burnOut 1 %1").arg(on));
        QCOMPARE(r->take(), expected);
        QCOMPARE(r->config("Unit1.conf")["GENERAL_ARGS"].toObject()["mBurnOut"].toBool(),
            unit->mBurnOut);
    }

    // Values from outside that do not fit: nothing changes anywhere, the
    // refusal is logged, and the rows go out again so that the screens show
    // the stored value.
    void refused_data()
    {
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("chName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The voltage list ends at index 9, the 1-5 V range, so 10 is the first index past it.
        QTest::newRow("range past the list") << "Unit1"
                                             << "U1-1"
                                             << "range" << QVariant(10);
        QTest::newRow("range below the list") << "Unit1"
                                              << "U1-1"
                                              << "range" << QVariant(-1);
        // A double is accepted as an index only when it is whole: 6.0 passes in range(), while 2.5
        // must not be rounded or cut to 2.
        QTest::newRow("range not whole") << "Unit1"
                                         << "U1-1"
                                         << "range" << QVariant(2.5);
        QTest::newRow("range as a word") << "Unit1"
                                         << "U1-1"
                                         << "range" << QVariant("two");
        QTest::newRow("range missing") << "Unit1"
                                       << "U1-1"
                                       << "range" << QVariant();
        // P2 is a logic channel, which has no ranges, so even index 0 has nothing to point to.
        QTest::newRow("range of a logic channel") << "Pulse"
                                                  << "P2"
                                                  << "range" << QVariant(0);
        // Index 7 is the last zoom factor, so 8 is one too many.
        QTest::newRow("zoom past the list") << "Unit1"
                                            << "U1-1"
                                            << "zoom" << QVariant(8);
        QTest::newRow("zoom as a label") << "Unit1"
                                         << "U1-1"
                                         << "zoom" << QVariant("x2");
        QTest::newRow("zoom of wave math") << "Wave Math"
                                           << "W1"
                                           << "zoom" << QVariant(1);
        QTest::newRow("zero position as a word") << "Unit1"
                                                 << "U1-1"
                                                 << "zeroPosition" << QVariant("abc");
        // NaN is a valid double and survives the conversion, so it has to be refused by a check of
        // its own.
        QTest::newRow("zero position NaN") << "Unit1"
                                           << "U1-1"
                                           << "zeroPosition" << QVariant(nan);
        // The largest double is about 1.8e308, so this text is a well-formed number that has no
        // finite value.
        QTest::newRow("upper beyond double") << "Unit1"
                                             << "U1-1"
                                             << "upper" << QVariant("1e400");
        QTest::newRow("display type as a word") << "Unit1"
                                                << "U1-1"
                                                << "displayType" << QVariant("abc");
        QTest::newRow("colour name") << "Unit1"
                                     << "U1-1"
                                     << "color" << QVariant("notacolour");
        QTest::newRow("colour as a number") << "Unit1"
                                            << "U1-1"
                                            << "color" << QVariant(5);
        QTest::newRow("input type not offered") << "Unit1"
                                                << "U1-1"
                                                << "input" << QVariant("Resistance");
        QTest::newRow("input type in other case") << "Unit1"
                                                  << "U1-1"
                                                  << "input" << QVariant("tc");
        // 1 is the stored code of a thermocouple, but the field takes the name "Tc" and not the
        // code.
        QTest::newRow("input type as a number") << "Unit1"
                                                << "U1-1"
                                                << "input" << QVariant(1);
        QTest::newRow("pulse function not offered") << "Pulse"
                                                    << "P1"
                                                    << "function" << QVariant("Voltage");
        QTest::newRow("input type of wave math") << "Wave Math"
                                                 << "W1"
                                                 << "input" << QVariant("Voltage");
        QTest::newRow("sensor type not offered") << "Unit1"
                                                 << "U1-2"
                                                 << "type" << QVariant("X");
        QTest::newRow("rjc without a thermocouple record") << "Pulse"
                                                           << "P1"
                                                           << "rjc" << QVariant(1);
        QTest::newRow("reset without a count record") << "Unit1"
                                                      << "U1-1"
                                                      << "reset" << QVariant(true);
        QTest::newRow("wiring method without an RTD record") << "Unit1"
                                                             << "U1-1"
                                                             << "wiringMethod" << QVariant(1);
        QTest::newRow("rjc too large") << "Unit1"
                                       << "U1-2"
                                       << "rjc" << QVariant(300);
        // The words "true" and "false" are the usual text forms of a flag; "yes" must not be taken
        // for either.
        QTest::newRow("burn-out as a word") << "Unit1"
                                            << "U1-1"
                                            << "burnOut" << QVariant("yes");
        QTest::newRow("count method as a word") << "Pulse"
                                                << "P1"
                                                << "input1" << QVariant("abc");
        QTest::newRow("pulses per revolution too large") << "Pulse"
                                                         << "P3"
                                                         << "input1" << QVariant(70000);
        QTest::newRow("timing as a list") << "Pulse"
                                          << "P1"
                                          << "timing" << QVariant(QVariantList { 1 });
        QTest::newRow("switch as a word") << "Unit1"
                                          << "U1-1"
                                          << "switch" << QVariant("maybe");
    }
    void refused()
    {
        QFETCH(QString, unitName);
        QFETCH(QString, chName);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        // U1-1 is switched on in every row, and the row's channel too. This way the lists of open
        // channels are not empty, and a y range or colour event sent by mistake would show up in
        // take().
        r->model->setChSwitch("U1-1", true);
        r->model->setChSwitch(chName, true);
        r->take();
        QMap<QString, QJsonObject> before;
        // Four units are compared, not only the addressed one, so a value that ends up in another
        // unit is noticed as well.
        for (const char *name : { "Unit1", "Unit2", "Pulse", "Wave Math" })
            before.insert(name, Registry::snapshot(*unitOf(name)));
        // Files, switch states and open channels are noted after the channels were switched on, so
        // that only the refused call can make a difference.
        const QStringList files = configFiles();
        const QByteArray channels = r->configBytes("channel.conf");
        const QStringList open = gChOpens;
        const QMap<QString, bool> states = gChannels;

        // Besides keeping the expected warning out of the output, ignoreMessage makes the test
        // fail if no such warning arrives. It has to be set before the call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));
        r->model->listValChange(unitName, chName, field, value);

        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            QCOMPARE(Registry::snapshot(*unitOf(it.key())), it.value());
        QCOMPARE(configFiles(), files);
        QCOMPARE(r->configBytes("channel.conf"), channels);
        QCOMPARE(gChOpens, open);
        QCOMPARE(gChannels, states);
        // A value that does not fit is only logged. The prompt window is for choices that clash
        // with the sample interval.
        QVERIFY(!PromptWin::instance()->isVisible());
        const QStringList rows { "input " + chName, "display " + chName };
        // The switch field sends no rows, whether its value is accepted or refused.
        QCOMPARE(r->take(), field == "switch" ? QStringList() : rows);
    }

    void unknownUnitOrChannel_data()
    {
        QTest::addColumn<QString>("unitName");
        QTest::addColumn<QString>("chName");
        QTest::newRow("empty slot") << "Unit3"
                                    << "U3-1";
        QTest::newRow("not a unit") << "Unit"
                                    << "U1-1";
        // The card in slot 1 has 30 channels, so U1-31 is the first name past its end.
        QTest::newRow("no such channel") << "Unit1"
                                         << "U1-31";
        // U2-1 exists, but in slot 2. The channel has to be found in the unit that was named, not
        // anywhere in the registry.
        QTest::newRow("another unit's channel") << "Unit1"
                                                << "U2-1";
    }
    void unknownUnitOrChannel()
    {
        QFETCH(QString, unitName);
        QFETCH(QString, chName);
        const QJsonObject before = Registry::snapshot(*r->unit(1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listValChange: no"));
        r->model->listValChange(unitName, chName, "range", 1);
        // Unlike a refused value, an unknown unit or channel sends no rows, since there is no
        // stored value to show again.
        QVERIFY(r->take().isEmpty());
        QCOMPARE(Registry::snapshot(*r->unit(1)), before);
        // Looks only for unit files by their name; other files in the directory are not judged
        // here.
        QVERIFY(configFiles().filter("Unit").isEmpty());
    }
};

// Generates main() with an application object, which the prompt window and its text field need as
// widgets. Because the Q_OBJECT class is defined in a .cpp file, the moc output has to be included
// below it.
QTEST_MAIN(TestRegistryChanges)
#include "tst_registry_changes.moc"
