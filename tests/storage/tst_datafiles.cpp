// The ".qvd" and ".csv" data files and the numeric-result file, byte for
// byte, with the channel descriptors taken from real unit objects.

#include "SaveTestKit.h"

#include "GlobalConst.h"
#include "board/M4180Module.h"
#include "board/PulseModule.h"
#include "board/WaveModule.h"
#include "save/CsvWriter.h"
#include "save/DataFileWriter.h"
#include "save/NumCalcWriter.h"
#include "save/NumberFormat.h"
#include "save/QvdWriter.h"

#include "TestRoot.h"

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

using namespace savetest;

namespace {

// Every header built by headOf() carries this time. It holds neither ";" nor ",", so it stays one
// field in both formats. Several expected texts below repeat it as a literal, so a change here has
// to be made there too.
const QString kTrig = QStringLiteral("2024-03-01 10:15:00.123");

// The units of the examples: card slot 1 with U1-1 on 20 mV (display units
// mV) and U1-2 a thermocouple on 2000 °C, updating at "Auto"; the wave-math
// unit with W1 in Pa; the pulse unit.
struct Units
{
    // Declared first, so it is constructed before the units and destroyed after them.
    TestRoot root;
    M4180Module card{1};
    WaveModule wave;
    PulseModule pulse;
    // The lambda captures this, so a Units object has to stay where it was built: in a copy the
    // describer would still hand out the units of the original. An id outside the switch gives a
    // null handle, which is the case missingUnitKeepsColumn() relies on.
    UnitChannelDescriber describer{[this](int id) -> QSharedPointer<UnitBase> {
        // The units are the fixture's own: the handles own nothing.
        auto keep = [](UnitBase *unit) { return QSharedPointer<UnitBase>(unit, [](UnitBase *) {}); };
        switch (id) {
        case 0: return keep(&pulse);
        case 1: return keep(&card);
        case 12: return keep(&wave);
        default: return {};
        }
    }};

    // Puts in the settings that the expected descriptors are derived from. P1 is left alone, so
    // its row in descriptors_data() checks what the pulse unit has by default.
    Units()
    {
        // Held until the constructor ends, so the card's settings change under its write lock
        // before a describer reads them.
        UnitWriteLocker lock(&card);
        ChMessage *u1 = card.channelMessage("U1-1");
        u1->inputType = code(InputType::Voltage);
        // The range is stored in volts while the display unit is mV, so the descriptor has to
        // scale it: 0.02 becomes "20mV", yet the column's unit becomes "V".
        u1->voltage->range = 0.02;
        u1->voltage->display.units = "mV";
        ChMessage *u2 = card.channelMessage("U1-2");
        u2->inputType = code(InputType::Tc);
        u2->tc->range = 2000;
        u2->tc->display.units = "°C";
        ChMessage *u3 = card.channelMessage("U1-3");
        u3->inputType = code(InputType::Humidity);
        u3->humidity->range = 100;
        u3->humidity->display.units = "%rh";
        // The card's channels report this label as their update text. Wave and pulse channels have
        // no such label here and report the interval text handed to the describer.
        card.mSampleIntervalLabel = "Auto";
        wave.channelMessage("W1")->waveArgs->units = "Pa";
        wave.channelMessage("W2")->waveArgs->units = "mV";
        ChMessage *p2 = pulse.channelMessage("P2");
        p2->inputType = code(InputType::Count);
        p2->count->display.units = "mV"; // kept as it is: pulse units are not relabelled
    }
};

// The order of the channels is the order of the columns, and so the meaning of the index in
// setValue(0, ...).
DataHeader headOf(double interval, const QStringList &channels, int preTrig = 0)
{
    DataHeader h;
    h.recordInterval = interval;
    h.trigTime = kTrig;
    h.preTrigSeconds = preTrig;
    h.channels = channels;
    return h;
}

} // namespace

// Each test that writes a file makes its own temporary folder and writer, so the tests share no
// state and can run alone or in another order.
class TestDataFiles : public QObject
{
    Q_OBJECT
private slots:
    void descriptors_data();
    void descriptors();
    void missingUnitKeepsColumn();

    void qvdThreeChannelExample();
    void qvdHeaderEdges_data();
    void qvdHeaderEdges();
    void qvdReadBack();

    void numberFormat_data();
    void numberFormat();
    void numberFormatMatchesPrintf();

    void csvExample();
    void csvRows();
    void csvDecimation();

    void numericResults();
    void numericResultsEmpty();
};

// The rows pin down where a unit is relabelled: "mV" turns into "V" and "°C" into "C" on the card,
// while wave and pulse channels keep "mV". Wave channels have an empty mode and range.
void TestDataFiles::descriptors_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QStringList>("items"); // mode, range, update, unit

    QTest::newRow("voltage mV -> V") << "U1-1" << QStringList{"Voltage", "20mV", "Auto", "V"};
    QTest::newRow("thermocouple °C -> C") << "U1-2" << QStringList{"Tc", "2000C", "Auto", "C"};
    QTest::newRow("humidity") << "U1-3" << QStringList{"Humidity", "100%rh", "Auto", "%rh"};
    QTest::newRow("wave math") << "W1" << QStringList{"", "", "1s", "Pa"};
    QTest::newRow("wave math mV kept") << "W2" << QStringList{"", "", "1s", "mV"};
    QTest::newRow("pulse count") << "P1" << QStringList{"Count", "1000Mc", "1s", "c"};
    QTest::newRow("pulse mV kept") << "P2" << QStringList{"Count", "1000Mc", "1s", "mV"};
}

// The "1s" handed to describe() shows up only for wave and pulse channels. A card channel
// answering "1s" instead of "Auto" would mean that its own label was passed over.
void TestDataFiles::descriptors()
{
    QFETCH(QString, channel);
    QFETCH(QStringList, items);
    Units u;
    const ChannelDescriptor d = u.describer.describe(channel, "1s");
    QCOMPARE(d.name, channel);
    QCOMPARE((QStringList{d.mode, d.range, d.update, d.unit}), items);
}

void TestDataFiles::missingUnitKeepsColumn()
{
    // A channel whose unit has left still fills its column, with empty items.
    Units u;
    QTemporaryDir dir;
    DataFileWriter w(&u.describer);
    QVERIFY(w.open(dir.path(), "a.qvd"));
    // Has to come before writeHeader(), where the descriptors are fetched. QtTest also fails the
    // test if this exact message never arrives, so the line checks the warning as well as hiding
    // it.
    QTest::ignoreMessage(QtWarningMsg, "error: unitBase is null!!!");
    // No setFormat() call was made, so this also checks that a new writer produces the binary
    // format.
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "R3-1", "W1"})));
    // The value is addressed by name and must land in the middle column although that channel has
    // no unit. The two channels that are never set are written as 0, which gives the row {0, 7.5,
    // 0}.
    w.setValue("R3-1", 7.5f);
    QVERIFY(w.writeRow(0));
    QVERIFY(w.close());
    const QvdFile f = QvdFile::readFile(w.filePath());
    QVERIFY2(f.ok, qPrintable(f.error));
    // Each list keeps its two commas even where items are empty. A reader matches items to names
    // by position, so a dropped item would shift W1's "1s" and "Pa" onto R3-1.
    QCOMPARE(f.fields.mid(3), (QStringList{"U1-1,R3-1,W1", "Voltage,,", "20mV,,", "Auto,,1s",
                                           "V,,Pa"}));
    QCOMPARE(f.values, (QVector<QVector<float>>{{0.f, 7.5f, 0.f}}));
}

void TestDataFiles::qvdThreeChannelExample()
{
    Units u;
    QTemporaryDir dir;
    DataFileWriter w(&u.describer);
    w.setFormat(DataFileWriter::Qvd);
    // With this factor a text file would keep row 0 and drop row 1; both are expected below.
    w.setDecimation(true, 2); // binary files keep every sample
    QVERIFY(w.open(dir.path(), "20240301_101500.qvd"));
    QVERIFY(w.writeHeader(headOf(1.0, {"U1-1", "U1-2", "W1"}, 5)));
    w.setValue("U1-1", 0.5f);
    w.setValue("U1-2", 21.25f);
    w.setValue("W1", -3.0f);
    QVERIFY(w.writeRow(0));
    w.setValue("U1-2", 22.0f); // the others repeat their last value
    QVERIFY(w.writeRow(1));
    QVERIFY(w.close());

    const QByteArray text =
        "1s;2024-03-01 10:15:00.123;5;U1-1,U1-2,W1;Voltage,Tc,;20mV,2000C,;Auto,Auto,1s;V,C,Pa";
    // The marker takes 8 bytes and the little-endian length 4, so the header text starts at byte
    // 12.
    QByteArray expected = "T836QRV;" + le32(text.size()) + text;
    expected += f32(0) + f32(0.5f) + f32(21.25f) + f32(-3.0f);
    expected += f32(1) + f32(0.5f) + f32(22.0f) + f32(-3.0f);
    const QByteArray file = readAll(dir.filePath("20240301_101500.qvd"));
    QCOMPARE(file, expected);
    // With numbers: the text has 85 bytes and each record is 4 × (3 + 1) = 16, so the file has 12
    // + 85 + 2 × 16 = 129 bytes.
    QCOMPARE(file.size(), 12 + text.size() + 4 * (3 + 1) * 2);
}

void TestDataFiles::qvdHeaderEdges_data()
{
    QTest::addColumn<double>("interval");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("headerText");

    // 3 ms has no name in the interval table, so both the first field and W1's update item stay
    // empty. The samples are still timed with the real 0.003.
    QTest::newRow("interval not in table")
        << 0.003 << QStringList{"W1"} << "Pa" << (";" + kTrig + ";0;W1;;;;Pa");
    // Without channels the last five fields are empty but their separators remain: seven ";" make
    // the eight fields a reader counts.
    QTest::newRow("no channels") << 0.1 << QStringList{} << "" << ("100ms;" + kTrig + ";0;;;;;");
    // Several of these characters take two bytes in UTF-8, so a length counted in characters would
    // come out too small and a reader would start the records inside the header text.
    QTest::newRow("non-ASCII unit") << 3600.0 << QStringList{"W1"} << "µΩ·m²"
                                    << ("1hour;" + kTrig + ";0;W1;;;1hour;µΩ·m²");
}

void TestDataFiles::qvdHeaderEdges()
{
    QFETCH(double, interval);
    QFETCH(QStringList, channels);
    QFETCH(QString, units);
    QFETCH(QString, headerText);

    Units u;
    // Set before writeHeader(), which takes the unit into the header text.
    u.wave.channelMessage("W1")->waveArgs->units = units;
    QTemporaryDir dir;
    DataFileWriter w(&u.describer);
    QVERIFY(w.open(dir.path(), "x.qvd"));
    QVERIFY(w.writeHeader(headOf(interval, channels)));
    const int rows = 7;
    for (int i = 0; i < rows; ++i) {
        // In the row without channels there is no column 0, so this also checks that such a call
        // does no harm: the records then hold the time alone, 4 bytes each and 28 for the seven
        // rows.
        w.setValue(0, float(i));
        QVERIFY(w.writeRow(quint64(i)));
    }
    QVERIFY(w.close());

    const QByteArray file = readAll(w.filePath());
    const QByteArray text = headerText.toUtf8();
    QCOMPARE(file.mid(8, 4), le32(text.size())); // bytes, not characters
    QCOMPARE(file.mid(12, text.size()), text);
    const int n = channels.size();
    QCOMPARE(file.size(), 12 + text.size() + 4 * (n + 1) * rows);
    const QvdFile f = QvdFile::read(file);
    QVERIFY2(f.ok, qPrintable(f.error));
    QCOMPARE(f.names, channels);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(f.times[i], float(i * interval));
}

void TestDataFiles::qvdReadBack()
{
    // Every value written comes back bit for bit, special values included,
    // and the time column is index × interval narrowed to single precision.
    Units u;
    QTemporaryDir dir;
    const QStringList channels{"U1-1", "U1-2", "U1-3", "P1", "W1"};
    const double interval = 0.01;
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1e6f, 1e6f);
    // NaN never equals itself and -0.0 equals 0.0, so these values can only be checked by their
    // bits, which is why the comparison below goes through bitsOf().
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f,
                              std::numeric_limits<float>::denorm_min()};
    QVector<QVector<float>> written;
    DataFileWriter w(&u.describer);
    QVERIFY(w.open(dir.path(), "r.qvd"));
    QVERIFY(w.writeHeader(headOf(interval, channels)));
    // Each record takes 4 × (5 + 1) = 24 bytes, 120000 in all.
    const int rows = 5000; // several buffer blocks
    for (int i = 0; i < rows; ++i) {
        QVector<float> row(channels.size());
        for (int k = 0; k < row.size(); ++k) {
            // i * 5 + k numbers the values in sequence, and one in 97 becomes a special value. The
            // first seven hits (0, 97, 194, ... 582) already pick all six of them. The 5 is the
            // number of channels and has to change with the list.
            row[k] = (i * 5 + k) % 97 == 0 ? specials[(i + k) % 6] : dist(rng);
            w.setValue(channels[k], row[k]);
        }
        written.append(row);
        QVERIFY(w.writeRow(quint64(i)));
    }
    QVERIFY(w.close());

    const QvdFile f = QvdFile::readFile(w.filePath());
    QVERIFY2(f.ok, qPrintable(f.error));
    QCOMPARE(f.trailingBytes, 0);
    QCOMPARE(f.names, channels);
    QCOMPARE(f.fields[0], QString("10ms"));
    QCOMPARE(f.values.size(), rows);
    for (int i = 0; i < rows; ++i) {
        // The product is formed in double and narrowed last. Narrowing the interval first, or
        // adding it up row by row, would differ in the low bits.
        QCOMPARE(bitsOf(f.times[i]), bitsOf(float(double(i) * interval)));
        for (int k = 0; k < channels.size(); ++k)
            QCOMPARE(bitsOf(f.values[i][k]), bitsOf(written[i][k]));
    }
}

void TestDataFiles::numberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("0.1") << 0.1 << QByteArray("0.1");
    // Six significant digits are kept; an exponent of 6 or more switches to the exponential form,
    // written with at least two exponent digits.
    QTest::newRow("1234567") << 1234567.0 << QByteArray("1.23457e+06");
    QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("2.5") << 2.5 << QByteArray("2.5");
    // The other switch to the exponential form: 0.0001 (exponent -4) is still written plainly,
    // 0.00001 (exponent -5) is not.
    QTest::newRow("1e-05") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("999999") << 999999.0 << QByteArray("999999");
    // Rounding to six digits carries over to 10.0000e+06, so the exponent grows by one and the
    // zeros are dropped.
    QTest::newRow("9999995 rounds up") << 9999995.0 << QByteArray("1e+07");
    QTest::newRow("1e+100") << 1e100 << QByteArray("1e+100");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("-0");
    // Widened to double, 0.1f is about 0.10000000149; six digits hide the difference, so readings
    // look as they were entered.
    QTest::newRow("float 0.1 widened") << double(0.1f) << QByteArray("0.1");
    QTest::newRow("index 1234567 at 1 ms") << 1234567 * 0.001 << QByteArray("1234.57");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
    // The sign of a NaN is dropped, while that of an infinity is kept.
    QTest::newRow("negative nan") << -std::numeric_limits<double>::quiet_NaN()
                                  << QByteArray("nan");
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << QByteArray("inf");
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << QByteArray("-inf");
}

void TestDataFiles::numberFormat()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(NumberFormat::text(value), text);
}

void TestDataFiles::numberFormatMatchesPrintf()
{
    // The text files' numbers are C's "%.6g", whatever the locale.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns spread over the whole exponent range, so very large, very small and
        // subnormal values occur too.
        const quint64 bits = rng();
        double v;
        std::memcpy(&v, &bits, 8);
        // The shift leaves 24 bits, so every second value is a multiple of 0.001 between 0 and
        // 16777.215.
        if (i % 2)
            v = double(qint64(bits >> 40)) * 0.001; // times and ordinary readings
        // printf may write a negative NaN as "-nan", whereas NumberFormat writes "nan" for both
        // signs; numberFormat() covers these.
        if (std::isnan(v))
            continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", v);
        QCOMPARE(NumberFormat::text(v), QByteArray(expected));
    }
}

void TestDataFiles::csvExample()
{
    Units u;
    QTemporaryDir dir;
    DataFileWriter w(&u.describer);
    w.setFormat(DataFileWriter::Csv);
    QVERIFY(w.open(dir.path(), "000001.csv"));
    QVERIFY(w.writeHeader(headOf(0.5, {"U1-1", "W1"})));
    w.setValue("U1-1", 0.0123f);
    w.setValue("W1", 101325.0f);
    QVERIFY(w.writeRow(0));
    w.setValue("U1-1", std::numeric_limits<float>::quiet_NaN());
    // The time comes from the index, not from the number of rows: 3 × 0.5 = 1.5. The skipped
    // indexes 1 and 2 leave no rows, and W1 repeats its last value.
    QVERIFY(w.writeRow(3));
    QVERIFY(w.close());

    // Lines that list channels or values end with a comma after the last item. The Interval line
    // repeats the record interval for each channel, while the Update line shows what the channel
    // itself reports.
    const QByteArray expected = "Model Name,KMX7351\n"
                                "Title Comment\n"
                                "Trigger Time,2024-03-01 10:15:00.123\n"
                                "CH,U1-1,W1,\n"
                                "Mode,Voltage,,\n"
                                "Range,20mV,,\n"
                                "Interval,500ms,500ms,\n"
                                "Update,Auto,500ms,\n"
                                ",U1-1[V],W1[Pa],\n"
                                "0,0.0123,101325,\n"
                                "1.5,nan,101325,\n";
    QCOMPARE(readAll(dir.filePath("000001.csv")), expected);
}

void TestDataFiles::csvRows()
{
    // The three-channel example's header lines, an interval outside the
    // table, the 1 ms time of sample 1234567, special values.
    Units u;
    QTemporaryDir dir;
    DataFileWriter w(&u.describer);
    w.setFormat(DataFileWriter::Csv);
    QVERIFY(w.open(dir.path(), "a.csv"));
    QVERIFY(w.writeHeader(headOf(0.001, {"U1-1", "U1-2", "W1"})));
    w.setValue(0, -std::numeric_limits<float>::quiet_NaN());
    w.setValue(1, std::numeric_limits<float>::infinity());
    w.setValue(2, -std::numeric_limits<float>::infinity());
    // 1234567 × 0.001 = 1234.567, which six digits shorten to "1234.57".
    QVERIFY(w.writeRow(1234567));
    QVERIFY(w.close());
    const QList<QByteArray> lines = readAll(w.filePath()).split('\n');
    QCOMPARE(lines.size(), 11); // nine header lines, one row, the empty rest
    QCOMPARE(lines[3], QByteArray("CH,U1-1,U1-2,W1,"));
    QCOMPARE(lines[4], QByteArray("Mode,Voltage,Tc,,"));
    QCOMPARE(lines[5], QByteArray("Range,20mV,2000C,,"));
    QCOMPARE(lines[6], QByteArray("Interval,1ms,1ms,1ms,"));
    QCOMPARE(lines[7], QByteArray("Update,Auto,Auto,1ms,"));
    QCOMPARE(lines[8], QByteArray(",U1-1[V],U1-2[C],W1[Pa],"));
    QCOMPARE(lines[9], QByteArray("1234.57,nan,inf,-inf,"));
    QCOMPARE(lines[10], QByteArray());

    // The same writer is used again after close(). The new header replaces the three channels with
    // one, and the format stays Csv.
    QVERIFY(w.open(dir.path(), "b.csv"));
    QVERIFY(w.writeHeader(headOf(0.003, {"W1"})));
    QVERIFY(w.close());
    // One empty item followed by its comma: the column stays although the interval has no name.
    QCOMPARE(readAll(w.filePath()).split('\n').at(6), QByteArray("Interval,,"));
}

void TestDataFiles::csvDecimation()
{
    // Text files keep the rows whose index is a multiple of the factor, with
    // their true times; the index counts every sample.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setFormat(DataFileWriter::Csv);
    w.setDecimation(true, 3);
    QVERIFY(w.open(dir.path(), "d.csv"));
    QVERIFY(w.writeHeader(headOf(0.1, {"U1-1"})));
    for (int i = 0; i < 8; ++i) {
        w.setValue(0, float(i));
        QVERIFY(w.writeRow(quint64(i)));
    }
    QVERIFY(w.close());
    const QList<QByteArray> lines = readAll(w.filePath()).split('\n');
    // Of the indexes 0 to 7 the factor 3 keeps 0, 3 and 6. The last, empty item is what follows
    // the final line break.
    QCOMPARE(lines.mid(9), (QList<QByteArray>{"0,0,", "0.3,3,", "0.6,6,", ""}));
}

void TestDataFiles::numericResults()
{
    Units u;
    QTemporaryDir dir;
    const DataHeader head = headOf(0.5, {"U1-1", "W1"});
    const QString file = dir.filePath("000001.csv");
    // Result names, units and values are three parallel lists of their own. They need not match
    // the header's channels: U1-2 has a result here but no column.
    QVERIFY(NumCalcWriter::write(
        file, head, u.describer.describeAll(head.channels, head.recordIntervalText()),
        {"AverageU1-1", "MaximumU1-2", "P-PW1", "MinimumU1-1"}, {"mV", "°C", "Pa", "µV/mV"},
        {0.0125, std::numeric_limits<double>::quiet_NaN(), 1234567.0, -0.5}));
    // The units are relabelled as in the data files, also inside a ratio ("µV/mV" becomes "µV/V"),
    // while the numbers are written as given. A NaN result shows as "---", not "nan", and the last
    // line has no line break.
    const QByteArray expected = "Model Name,KMX7351\n"
                                "Title Comment\n"
                                "CH,U1-1,W1,\n"
                                "Mode,Voltage,,\n"
                                "Range,20mV,,\n"
                                "Interval,500ms,500ms,\n"
                                "Update,Auto,500ms,\n"
                                "Trigger Time,AverageU1-1,MaximumU1-2,P-PW1,MinimumU1-1,\n"
                                ",V,C,Pa,µV/V,\n"
                                "2024-03-01 10:15:00.123,0.0125,---,1.23457e+06,-0.5,";
    QCOMPARE(readAll(file), expected);
}

void TestDataFiles::numericResultsEmpty()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("n.csv");
    // With empty lists each line keeps its label and comma, and the unit line is a lone comma.
    QVERIFY(NumCalcWriter::write(file, headOf(1, {}), {}, {}, {}, {}));
    QCOMPARE(readAll(file), QByteArray("Model Name,KMX7351\nTitle Comment\nCH,\nMode,\nRange,\n"
                                       "Interval,\nUpdate,\nTrigger Time,\n,\n"
                                       "2024-03-01 10:15:00.123,"));
    // A folder that does not exist: a failed save, not a silent one.
    QVERIFY(!NumCalcWriter::write(dir.filePath("missing/n.csv"), headOf(1, {}), {}, {}, {}, {}));
}

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
