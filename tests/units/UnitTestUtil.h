#pragma once

// Small helpers shared by the unit module tests.

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QStringList>
#include <QtTest>

namespace unittest {

// After every case: no channel is switched on any more.
inline void forgetChannels()
{
    QWriteLocker locker(&gChListsLock);
    gChannels.clear();
}

// Takes the keys every row starts with (channel, colour, input and its
// choices) out of a row, checking that they are there.
inline void stripRowHead(QJsonObject &row)
{
    for (const char *k : {"chName", "color", "input", "inputArray"}) {
        QVERIFY(row.contains(k));
        row.remove(k);
    }
}

// Channel n's range-gear pair: (kind byte, range byte).
inline QPair<int, int> gearOf(const UnitBase &unit, int n)
{
    return {unit.mRangeGear[size_t(2 * n - 2)], unit.mRangeGear[size_t(2 * n - 1)]};
}

inline QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the channel-settings paths do for every channel: store its three
// sections, then the general one, and write the file once.
inline void storeAllSections(UnitBase &unit)
{
    for (const QString &name : unit.channelName()) {
        unit.setLevel1<QJsonObject>(name + "_CH_ARGS", unit.saveArgs(name), false);
        unit.setLevel1<QJsonObject>(name + "_TRIG_ARGS", unit.setupData(name), false);
        unit.setLevel1<QJsonObject>(name + "_ALAEM_ARGS", unit.alarmSetupData(name), false);
    }
    unit.setLevel1<QJsonObject>("GENERAL_ARGS", unit.saveGeneralArgs(), true);
}

// prefix-1 to prefix-count.
inline QStringList channelNames(const QString &prefix, int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << QStringLiteral("%1-%2").arg(prefix).arg(n);
    return names;
}

// What a module is: its class name (directly on UnitBase's meta-object),
// board type, input types and channel names.
inline void checkIdentity(const UnitBase &unit, const char *className, int boardType,
                          const QStringList &inputs, const QStringList &names)
{
    QCOMPARE(unit.metaObject()->className(), className);
    QCOMPARE(unit.metaObject()->superClass(), &UnitBase::staticMetaObject);
    QCOMPARE(int(unit.mBoardType), boardType);
    QCOMPARE(unit.inputArgs(), inputs);
    QCOMPARE(unit.channelNum(), names.size());
    QCOMPARE(unit.channelName(), names);
}

// The unit's JSON holds exactly the sections of its current settings.
inline void checkSectionsInMemory(UnitBase &unit)
{
    const QStringList names = unit.channelName();
    QCOMPARE(unit.json.size(), 3 * names.size() + 1);
    for (const QString &name : names) {
        QCOMPARE(unit.json.value(name + "_CH_ARGS").toObject(), unit.saveArgs(name));
        QCOMPARE(unit.json.value(name + "_TRIG_ARGS").toObject(), unit.setupData(name));
        QCOMPARE(unit.json.value(name + "_ALAEM_ARGS").toObject(), unit.alarmSetupData(name));
    }
    QCOMPARE(unit.json.value("GENERAL_ARGS").toObject(), unit.saveGeneralArgs());
}

// The card and wireless modules' sample-interval labels.
inline QStringList allIntervalLabels()
{
    return {"10ms", "20ms", "50ms", "100ms", "200ms", "500ms", "1s", "2s", "5s", "10s", "Auto"};
}

// With 16 channels or more on, 10 ms is left out of the intervals offered;
// the whole list (`all`) keeps it.
inline void checkSampleIntervals(UnitBase &unit)
{
    const QStringList all = allIntervalLabels();
    unit.mOpenChCount = 15;
    QCOMPARE(unit.getSampleIntervalList(false), all);
    unit.mOpenChCount = 16;
    QCOMPARE(unit.getSampleIntervalList(false), all.mid(1));
    QCOMPARE(unit.getSampleIntervalList(true), all);
}

// ---- rows of the _data tables that the card and wireless module tests
// share; each check fetches the columns of the current row itself ----

// Columns: inputType (int), range (double), type (QString: the sensor type),
// kind and rangeByte (int: the expected pair).
inline void addGearColumns()
{
    QTest::addColumn<int>("inputType");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rangeByte");
}

// Puts the row's input type, range and sensor type into every record the
// channel has (a voltage channel of the defaults) and checks its new pair;
// its neighbours keep the defaults' (1, 9).
inline void checkGearRow(UnitBase &unit, const QString &chName)
{
    QFETCH(int, inputType);
    QFETCH(double, range);
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(int, rangeByte);
    ChMessage *ch = unit.channelMessage(chName);
    QVERIFY(ch);
    ch->inputType = quint8(inputType);
    if (ch->voltage)
        ch->voltage->range = range;
    if (ch->tc) {
        ch->tc->range = range;
        ch->tc->type = type;
    }
    if (ch->rtd) {
        ch->rtd->range = range;
        ch->rtd->type = type;
    }
    unit.setRangeGear(chName);
    const int n = unit.channelName().indexOf(chName) + 1;
    QCOMPARE(gearOf(unit, n), qMakePair(kind, rangeByte));
    if (n > 1)
        QCOMPARE(gearOf(unit, n - 1), qMakePair(1, 9));
    if (n < unit.channelNum())
        QCOMPARE(gearOf(unit, n + 1), qMakePair(1, 9));
}

// Columns: open (int: switched-on channels), mains (int), burnOut (bool),
// interval (double: seconds), text (QString: the expected filter text).
inline void addFilterColumns()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("mains");
    QTest::addColumn<bool>("burnOut");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QString>("text");
}

inline void checkFilterRow(UnitBase &unit)
{
    QFETCH(int, open);
    QFETCH(int, mains);
    QFETCH(bool, burnOut);
    QFETCH(double, interval);
    QFETCH(QString, text);
    unit.mOpenChCount = open;
    unit.mFilterFrequency = mains;
    unit.mBurnOut = burnOut;
    unit.mSampleInterval = interval;
    QCOMPARE(unit.currentFilterData(), text);
}

// Columns: inputType, displayType (int), zoom, zeroPos (double), units
// (QString: the display's units) and expected (QJsonObject: the keys of the
// row after "inputArray"). Returns the zoom labels as a row lists them.
inline QJsonArray addDisplayColumns()
{
    QTest::addColumn<int>("inputType");
    QTest::addColumn<int>("displayType");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("zeroPos");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QJsonObject>("expected");
    return QJsonArray::fromStringList(ZOOM_MULTIPLE_LABEL);
}

struct DisplayRow
{
    int inputType;
    int displayType;
    double zoom;
    double zeroPos;
    QString units;
    QJsonObject expected;
};

// The current row of those columns.
inline DisplayRow fetchDisplayRow()
{
    QFETCH(int, inputType);
    QFETCH(int, displayType);
    QFETCH(double, zoom);
    QFETCH(double, zeroPos);
    QFETCH(QString, units);
    QFETCH(QJsonObject, expected);
    return {inputType, displayType, zoom, zeroPos, units, expected};
}

// Columns: inputType (QJsonValue: as the object holds it), stored (int: the
// type the channel then has), warns (bool: the refusal is logged).
inline void addLoadTypeColumns()
{
    QTest::addColumn<QJsonValue>("inputType");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("warns");
}

// Loads the thermocouple channel's own object back with the row's input
// type: a type the unit does not offer keeps the channel's, so the channel
// always has a display record.
inline void checkLoadTypeRow(UnitBase &unit, const QString &chName)
{
    QFETCH(QJsonValue, inputType);
    QFETCH(int, stored);
    QFETCH(bool, warns);
    ChMessage *ch = unit.channelMessage(chName);
    QVERIFY(ch);
    ch->inputType = code(InputType::Tc);
    QJsonObject obj = unit.saveArgs(chName);
    obj["inputType"] = inputType;
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not offered"));
    unit.loadArgs(chName, obj);
    QCOMPARE(int(ch->inputType), stored);
    QVERIFY(unit.getDisplayOfInput(chName));
    QVERIFY(!unit.rowDisplayArgs(chName).value("displayType").isUndefined());
}

} // namespace unittest
