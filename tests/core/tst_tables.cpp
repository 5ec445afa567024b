/*
 * Pins the constant tables by entry count, by label coverage, by chosen values and by key order.
 * The slots only read the tables and do not depend on one another, so a deliberate change to a
 * table means changing the matching expectation here.
 */
#include "GlobalConst.h"
#include "protocol/ProtocolConst.h"

#include <QRegularExpression>
#include <QtTest>

class TestTables : public QObject
{
    Q_OBJECT
private slots:
    void sizes()
    {
        // For the maps, size() counts distinct keys, so a key entered twice shows as a count that
        // is one short.
        QCOMPARE(colordef.size(), 48);
        QCOMPARE(timeDiv.size(), 76);
        QCOMPARE(ALL_TIME_DIV.size(), 26);
        QCOMPARE(ALL_RECORD_INTERVAL.size(), 19);
        QCOMPARE(UNITS_CONVERSION.size(), 17);
        QCOMPARE(NUM_CALC_TYPE_LABEL.size(), 14);
        QCOMPARE(NUM_CALC_METHOD_LABEL.size(), 4);
        QCOMPARE(LIST_FIELD.size(), 22);
        QCOMPARE(RANGE_VOLTAGE_DEC.size(), 13);
        QCOMPARE(QRV_FILE_MARK.size(), 8);
        QCOMPARE(SERIAL_NAME, QStringList({"ttyS9", "ttyS3", "ttyS6", "ttyS7"}));
    }

    void labelsMatchTheirMaps()
    {
        // Every offered label must have a value, or a screen would show a
        // choice that maps to nothing.
        for (const QString &l : RANGE_VOLTAGE1_LABEL) {
            // The check runs from labels to maps only: a map key that no label offers passes. The
            // message names the label that failed.
            QVERIFY2(RANGE_VOLTAGE1.contains(l), qPrintable(l));
            QVERIFY2(RANGE_VOLTAGE_DEC.contains(l), qPrintable(l));
        }
        for (const QString &l : RANGE_TC_AND_RTD_LABEL)
            QVERIFY(RANGE_TC_AND_RTD.contains(l) && RANGE_TC_AND_RTD_DEC.contains(l));
        for (const QString &l : RANGE_RES_LABEL)
            QVERIFY(RANGE_RES.contains(l) && RANGE_RES_DEC.contains(l));
        for (const QString &l : ZOOM_MULTIPLE_LABEL)
            QVERIFY(ZOOM_MULTIPLE.contains(l));
        QCOMPARE(INPUT_TYPE.size(), INPUT_TYPE_UNIT.size());
    }

    void edgeCases()
    {
        // value() gives an empty text for a missing key too, so the contains() below is what
        // proves that 7 has an entry.
        QCOMPARE(INPUT_TYPE_UNIT.value(7), QString());
        QVERIFY(INPUT_TYPE_UNIT.contains(7));
        QCOMPARE(UNITS_CONVERSION.value(QString()), 1.0);
        // The default of -1 tells a stored 0 from a missing key, which would otherwise also read
        // as 0.
        QCOMPARE(RANGE_VOLTAGE1.value("1-5V", -1), 0.0);
        QCOMPARE(RANGE_VOLTAGE_DEC.value("50mV"), 0);
        QCOMPARE(ALARM_FILTER.value(0, -1), 0);
        QCOMPARE(ALARM_FILTER.value(9), 1000);
        // Maps iterate in key order, which is why screens use the label lists.
        QCOMPARE(RANGE_VOLTAGE1.firstKey(), QString("1-5V"));
        // Keys compare as text, character by character, not by voltage: a key such as "10V" would
        // sort before "2V".
        QCOMPARE(RANGE_VOLTAGE1.lastKey(), QString("2V"));
        // The same colour stands at two positions, so a colour does not identify its index:
        // indexOf() could never give 42 for it.
        QCOMPARE(colordef.at(26), QString("#DECCBA"));
        QCOMPARE(colordef.at(42), QString("#DECCBA"));
        for (const QString &c : colordef)
            QVERIFY2(QRegularExpression("^#[0-9A-F]{6}$").match(c).hasMatch(), qPrintable(c));
    }

    // The keys are doubles and a lookup finds only an equal one, with no tolerance. A key
    // differing in its last bit would give an empty text. Minutes and longer are whole seconds,
    // such as 12 * 60 = 720.
    void timeDivKeys_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("100ns") << 100e-9 << "100ns";
        QTest::newRow("500us") << 500e-6 << "500us";
        QTest::newRow("8s") << 8.0 << "8s";
        QTest::newRow("12min") << 720.0 << "12min";
        QTest::newRow("15min") << 900.0 << "15min";
        QTest::newRow("12hour") << 43200.0 << "12hour";
        QTest::newRow("1day") << 86400.0 << "1day";
        QTest::newRow("20day") << 20 * 86400.0 << "20day";
    }
    void timeDivKeys()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(timeDiv.value(seconds), text);
    }

    void timeDivGaps()
    {
        // The steps are not continuous: 8 s is a key but 7 s is not, and between 12 min (720) and
        // 15 min (900) the keys 780 and 840 are absent.
        QVERIFY(!timeDiv.contains(7.0));
        QVERIFY(!timeDiv.contains(660.0));
        QVERIFY(!timeDiv.contains(780.0));
        QVERIFY(!timeDiv.contains(840.0));
        QCOMPARE(timeDiv.firstKey(), 100e-9);
        QCOMPARE(timeDiv.last(), QString("20day"));
        // Key order is duration order: the texts' units must not interleave.
        QStringList inOrder = timeDiv.values();
        QCOMPARE(inOrder.indexOf("999ms"), -1);
        // values() follows the keys, so a text's position reflects its duration: 0.5 before 1, and
        // below 1800 before 3600.
        QVERIFY(inOrder.indexOf("500ms") < inOrder.indexOf("1s"));
        QVERIFY(inOrder.indexOf("30min") < inOrder.indexOf("1hour"));
    }
};

QTEST_GUILESS_MAIN(TestTables)
#include "tst_tables.moc"
