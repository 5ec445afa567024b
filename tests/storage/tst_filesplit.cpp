// Splitting of data files by size and by time, the rows of a manual range,
// and what happens when a split cannot be made.

#include "SaveTestKit.h"

#include "save/CsvWriter.h"
#include "save/DataFileWriter.h"
#include "save/NumberFormat.h"

#include <QtTest>

using namespace savetest;

namespace {

DataHeader headOf(double interval, const QStringList &channels)
{
    DataHeader h;
    h.recordInterval = interval;
    h.trigTime = QStringLiteral("2024-03-01 10:15:00.123");
    h.channels = channels;
    return h;
}

// Samples of a run's buffer files: value(index, column) = index × 10 + column.
class CountingSource : public SampleSource
{
public:
    explicit CountingSource(int channels) : mChannels(channels) {}
    void readRow(quint64 index, float *row) override
    {
        ++reads;
        for (int k = 0; k < mChannels; ++k)
            row[k] = float(index * 10 + quint64(k));
    }
    int reads = 0;

private:
    int mChannels;
};

// The auto save's order per sample: values, row, count, time check.
void autoRows(DataFileWriter &w, quint64 from, quint64 to, bool setValues = true)
{
    for (quint64 i = from; i < to; ++i) {
        if (setValues)
            w.setValue(0, float(i));
        QVERIFY(w.writeRow(i));
        QVERIFY(w.splitByTime(i + 1));
    }
}

} // namespace

class TestFileSplit : public QObject
{
    Q_OBJECT
private slots:
    void defaultLimits();
    void csvBySize();
    void qvdBySizeInRange();
    void byTime();
    void byTimeNeverBelowOneRecord();
    void splitNeverOverwrites();
    void rowsReachTheFileAsWritten_data();
    void rowsReachTheFileAsWritten();
    void manualRangeProgress_data();
    void manualRangeProgress();
    void manualRangeDecimation();
    void manualRangeEmpty();
    void failuresAreReported();
    void splitRefusedByGuard();
    void valuesByName();
};

void TestFileSplit::defaultLimits()
{
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    QVERIFY(w.open(dir.path(), "a.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "U1-2"})));
    QCOMPARE(w.sizeLimit(), Q_INT64_C(1073741824));
    w.setFormat(DataFileWriter::Csv);
    QVERIFY(w.open(dir.path(), "a.csv"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "U1-2", "U1-3"})));
    QCOMPARE(w.sizeLimit(), Q_INT64_C(3) * 1048576);
    QVERIFY(w.open(dir.path(), "b.csv"));
    QVERIFY(w.writeHeader(headOf(1, {})));
    QCOMPARE(w.sizeLimit(), Q_INT64_C(1048576));
}

void TestFileSplit::csvBySize()
{
    // Two channels: a new file once a file has reached 2 MiB, each with the
    // full header; the rows go on with the next index.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setFormat(DataFileWriter::Csv);
    QVERIFY(w.open(dir.path(), "run.csv"));
    QVERIFY(w.writeHeader(headOf(0.01, {"U1-1", "W1"})));
    const qint64 limit = 2 * 1048576;
    quint64 i = 0;
    for (; w.splitNumber() < 3; ++i) {
        w.setValue(0, float(i) * 0.37f);
        w.setValue(1, -float(i));
        QVERIFY(w.writeRow(i));
    }
    const quint64 rows = i;
    QVERIFY(w.close());
    QCOMPARE(filesIn(dir.path()), (QStringList{"run.csv", "run_001.csv", "run_002.csv"}));

    QByteArray header;
    quint64 next = 0;
    for (const QString &name : filesIn(dir.path())) {
        const QByteArray file = readAll(dir.filePath(name));
        QList<QByteArray> lines = file.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // ends with a line feed
        QByteArray head;
        for (int l = 0; l < 9; ++l)
            head += lines[l] + '\n';
        if (header.isEmpty())
            header = head;
        QCOMPARE(head, header);
        QVERIFY(file.startsWith("Model Name,KMX7351\nTitle Comment\nTrigger Time,"));
        QCOMPARE(lines[8], QByteArray(",U1-1[],W1[],"));
        for (int l = 9; l < lines.size(); ++l, ++next) {
            QVERIFY2(lines[l].startsWith(NumberFormat::text(double(next) * 0.01) + ','),
                     lines[l].constData());
        }
        if (name != "run_002.csv") {
            // The file ends with the row that reached the limit.
            QVERIFY(file.size() >= limit);
            QVERIFY(file.size() - lines.last().size() - 1 < limit);
        }
    }
    QCOMPARE(next, rows);
}

void TestFileSplit::qvdBySizeInRange()
{
    // A manual range goes on in the next file after a split; the size rule
    // is the same as for 1 GiB, at a size a test can reach.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setSizeLimit(10000);
    QVERIFY(w.open(dir.path(), "20240301_101500.qvd"));
    QVERIFY(w.writeHeader(headOf(0.5, {"U1-1", "U1-2", "U1-3"})));
    CountingSource source(3);
    QVERIFY(w.writeRange(source, 0, 1999, {}));
    QVERIFY(w.close());

    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.size(), 4); // 2000 records of 16 bytes, about 600 per file
    QCOMPARE(files.first(), QString("20240301_101500.qvd"));
    QCOMPARE(files.last(), QString("20240301_101500_003.qvd"));
    quint64 next = 0;
    for (const QString &name : files) {
        const QByteArray data = readAll(dir.filePath(name));
        const QvdFile f = QvdFile::read(data);
        QVERIFY2(f.ok, qPrintable(f.error));
        QCOMPARE(f.trailingBytes, 0);
        QCOMPARE(f.names, (QStringList{"U1-1", "U1-2", "U1-3"}));
        for (int r = 0; r < f.times.size(); ++r, ++next) {
            QCOMPARE(f.times[r], float(double(next) * 0.5));
            QCOMPARE(f.values[r], (QVector<float>{float(next * 10), float(next * 10 + 1),
                                                  float(next * 10 + 2)}));
        }
        if (name != files.last()) {
            QVERIFY(data.size() >= 10000);
            QVERIFY(data.size() - 16 < 10000);
        }
    }
    QCOMPARE(next, quint64(2000));
}

void TestFileSplit::byTime()
{
    // 1 s records, 10 min division: 0 s to 600 s, 601 s to 1200 s, then
    // from 1201 s. Every header resets the row: a channel that delivers no
    // more values reads 0 in the next file.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setTimeDivision(true, 600);
    QVERIFY(w.open(dir.path(), "000001.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "U1-2"})));
    w.setValue(1, 42.0f);
    autoRows(w, 0, 1300);
    QVERIFY(w.close());

    QCOMPARE(filesIn(dir.path()), (QStringList{"000001.qvd", "000001_001.qvd", "000001_002.qvd"}));
    const QvdFile a = QvdFile::readFile(dir.filePath("000001.qvd"));
    const QvdFile b = QvdFile::readFile(dir.filePath("000001_001.qvd"));
    const QvdFile c = QvdFile::readFile(dir.filePath("000001_002.qvd"));
    QVERIFY(a.ok && b.ok && c.ok);
    QCOMPARE(a.times.first(), 0.f);
    QCOMPARE(a.times.last(), 600.f);
    QCOMPARE(b.times.first(), 601.f);
    QCOMPARE(b.times.last(), 1200.f);
    QCOMPARE(c.times.first(), 1201.f);
    QCOMPARE(c.times.last(), 1299.f);
    QCOMPARE(a.values.last()[1], 42.f);
    QCOMPARE(b.values.first()[1], 0.f);
    QCOMPARE(b.values.first()[0], 601.f);
}

void TestFileSplit::byTimeNeverBelowOneRecord()
{
    // Divide time 1 min at a 2 min interval: no whole record fits, no split.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setTimeDivision(true, 60);
    QVERIFY(w.open(dir.path(), "a.qvd"));
    QVERIFY(w.writeHeader(headOf(120, {"U1-1"})));
    autoRows(w, 0, 50);
    // Off: no split either.
    w.setTimeDivision(false, 1);
    QVERIFY(w.open(dir.path(), "b.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1"})));
    autoRows(w, 0, 50);
    QVERIFY(w.close());
    QCOMPARE(filesIn(dir.path()), (QStringList{"a.qvd", "b.qvd"}));
}

void TestFileSplit::splitNeverOverwrites()
{
    // Split names that are already taken (an older save's split, a folder)
    // are passed over; the time rule still counts this save's own splits.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("run_001.qvd"), "older save"));
    QVERIFY(QDir(dir.path()).mkdir("run_002.qvd"));
    DataFileWriter w(nullptr);
    w.setTimeDivision(true, 10);
    QVERIFY(w.open(dir.path(), "run.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1"})));
    autoRows(w, 0, 35);
    QVERIFY(w.close());

    QCOMPARE(readAll(dir.filePath("run_001.qvd")), QByteArray("older save"));
    QCOMPARE(filesIn(dir.path()),
             (QStringList{"run.qvd", "run_001.qvd", "run_003.qvd", "run_004.qvd", "run_005.qvd"}));
    const QvdFile first = QvdFile::readFile(dir.filePath("run.qvd"));
    const QvdFile split = QvdFile::readFile(dir.filePath("run_003.qvd"));
    const QvdFile next = QvdFile::readFile(dir.filePath("run_004.qvd"));
    QCOMPARE(first.times.last(), 10.f);
    QCOMPARE(split.times.first(), 11.f);
    QCOMPARE(split.times.last(), 20.f);
    QCOMPARE(next.times.first(), 21.f);
    QCOMPARE(w.splitNumber(), 4);
}

void TestFileSplit::rowsReachTheFileAsWritten_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("bySize"); // else by time
    QTest::newRow(".qvd, split by size") << int(DataFileWriter::Qvd) << true;
    QTest::newRow(".qvd, split by time") << int(DataFileWriter::Qvd) << false;
    QTest::newRow(".csv, split by size") << int(DataFileWriter::Csv) << true;
    QTest::newRow(".csv, split by time") << int(DataFileWriter::Csv) << false;
}

void TestFileSplit::rowsReachTheFileAsWritten()
{
    // An auto save holds nothing back: once a row (and a split) is done, the
    // files hold every row so far, read by anybody else, and each ends on a
    // whole row; the first file and every split alike.
    QFETCH(int, format);
    QFETCH(bool, bySize);
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setFormat(format);
    if (bySize)
        w.setSizeLimit(400);
    else
        w.setTimeDivision(true, 7);
    const QString first = format == DataFileWriter::Qvd ? "run.qvd" : "run.csv";
    QVERIFY(w.open(dir.path(), first));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "U1-2"})));
    // The header alone is there too.
    QCOMPARE(QFileInfo(dir.filePath(first)).size(), w.size());

    constexpr quint64 rows = 60;
    for (quint64 i = 0; i < rows; ++i) {
        w.setValue(0, float(i));
        w.setValue(1, -float(i));
        QVERIFY(w.writeRow(i));
        QVERIFY(w.splitByTime(i + 1));

        quint64 next = 0;
        for (const QString &name : filesIn(dir.path())) {
            QVector<QVector<float>> values;
            if (format == DataFileWriter::Qvd) {
                const QvdFile f = QvdFile::readFile(dir.filePath(name));
                QVERIFY2(f.ok, qPrintable(name + ": " + f.error));
                QCOMPARE(f.trailingBytes, 0);
                values = f.values;
            } else {
                const CsvFile f = CsvFile::readFile(dir.filePath(name));
                QCOMPARE(f.channels, (QStringList{"U1-1", "U1-2"}));
                QVERIFY(f.wholeLines);
                QVERIFY(readAll(dir.filePath(name)).endsWith('\n'));
                values = f.values;
            }
            for (const QVector<float> &row : values) {
                QCOMPARE(row, (QVector<float>{float(next), -float(next)}));
                ++next;
            }
        }
        QVERIFY2(next == i + 1, qPrintable(QString("%1 rows in the files after row %2").arg(next).arg(i)));
    }
    QVERIFY(w.splitNumber() >= 3);
    QVERIFY(w.close());
}

void TestFileSplit::manualRangeProgress_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");
    QTest::addColumn<QList<int>>("progress");

    QList<int> oneTo100;
    for (int p = 1; p <= 100; ++p)
        oneTo100 << p;
    QTest::newRow("100 samples") << 0 << quint64(0) << quint64(99) << oneTo100;
    QTest::newRow("1000 samples") << 1 << quint64(500) << quint64(1499)
                                  << (QList<int>{0} + oneTo100);
    QTest::newRow("one sample") << 0 << quint64(7) << quint64(7) << QList<int>{100};
}

void TestFileSplit::manualRangeProgress()
{
    QFETCH(int, format);
    QFETCH(quint64, start);
    QFETCH(quint64, end);
    QFETCH(QList<int>, progress);

    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setFormat(format);
    QVERIFY(w.open(dir.path(), "m"));
    QVERIFY(w.writeHeader(headOf(0.25, {"U1-1", "P1"})));
    CountingSource source(2);
    QList<int> seen;
    QVERIFY(w.writeRange(source, start, end, [&](int p) { seen << p; }));
    QVERIFY(w.close());
    QCOMPARE(seen, progress);
    if (format == DataFileWriter::Qvd) {
        const QvdFile f = QvdFile::readFile(w.filePath());
        QCOMPARE(quint64(f.times.size()), end - start + 1);
        // Times count from the start of the record, not of the range.
        QCOMPARE(f.times.first(), float(double(start) * 0.25));
        QCOMPARE(f.values.first(), (QVector<float>{float(start * 10), float(start * 10 + 1)}));
    } else {
        const QList<QByteArray> lines = readAll(w.filePath()).split('\n');
        QCOMPARE(quint64(lines.size()), 9 + end - start + 1 + 1);
        QCOMPARE(lines[9], QByteArray("125,5000,5001,"));
    }
}

void TestFileSplit::manualRangeDecimation()
{
    // A text file's decimation counts from the start of the record: samples
    // 5 to 20 with factor 3 keep 6, 9, 12, 15 and 18, with their true times.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    w.setFormat(DataFileWriter::Csv);
    w.setDecimation(true, 3);
    QVERIFY(w.open(dir.path(), "m.csv"));
    QVERIFY(w.writeHeader(headOf(2, {"U1-1"})));
    CountingSource source(1);
    QList<int> seen;
    QVERIFY(w.writeRange(source, 5, 20, [&](int p) { seen << p; }));
    QVERIFY(w.close());
    QCOMPARE(readAll(w.filePath()).split('\n').mid(9),
             (QList<QByteArray>{"12,60,", "18,90,", "24,120,", "30,150,", "36,180,", ""}));
    QCOMPARE(source.reads, 5);
    QCOMPARE(seen, (QList<int>{12, 31, 50, 68, 87}));
}

void TestFileSplit::manualRangeEmpty()
{
    // An empty range (a cursor not placed) leaves the header alone.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    QVERIFY(w.open(dir.path(), "m.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1"})));
    CountingSource source(1);
    QList<int> seen;
    QVERIFY(w.writeRange(source, 1, 0, [&](int p) { seen << p; }));
    QVERIFY(w.close());
    const QvdFile f = QvdFile::readFile(w.filePath());
    QVERIFY(f.ok);
    QCOMPARE(f.times.size(), 0);
    QCOMPARE(QFileInfo(w.filePath()).size(), qint64(12 + f.headerLength));
    QVERIFY(seen.isEmpty());
}

void TestFileSplit::failuresAreReported()
{
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    // A folder that is not there: the open fails, nothing is written.
    QVERIFY(!w.open(dir.filePath("missing"), "a.qvd"));
    QVERIFY(w.hasError());
    QVERIFY(!w.writeHeader(headOf(1, {"U1-1"})));
    QVERIFY(!w.writeRow(0));
    QVERIFY(!w.close());
    // An empty name (a name type the engine does not know) cannot be opened.
    QVERIFY(!w.open(dir.path(), QString()));

    // The volume goes away during a save: the split cannot be created, the
    // rows after it are refused and the save ends as a failure.
    const QString folder = dir.filePath("disk");
    QVERIFY(QDir().mkpath(folder));
    w.setTimeDivision(true, 5);
    QVERIFY(w.open(folder, "a.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1"})));
    autoRows(w, 0, 5);
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(w.writeRow(5));
    QVERIFY(!w.splitByTime(6));
    QVERIFY(!w.isOpen());
    QVERIFY(!w.writeRow(6));
    QVERIFY(!w.close());
}

void TestFileSplit::splitRefusedByGuard()
{
    // The save's volume is gone but its folder is there again (the empty
    // mount folder): the guard refuses the split, no file is created there,
    // and the first file keeps its whole rows.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    bool volumeThere = true;
    w.setSplitGuard([&volumeThere] { return volumeThere; });
    w.setTimeDivision(true, 5);
    QVERIFY(w.open(dir.path(), "a.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1"})));
    autoRows(w, 0, 5);
    volumeThere = false;
    QVERIFY(w.writeRow(5));
    QVERIFY(!w.splitByTime(6));
    QVERIFY(!w.isOpen());
    QVERIFY(!w.closeWhole());
    QCOMPARE(filesIn(dir.path()), QStringList{"a.qvd"});
    const QvdFile f = QvdFile::readFile(dir.filePath("a.qvd"));
    QCOMPARE(f.times, (QVector<float>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(f.trailingBytes, 0);
}

void TestFileSplit::valuesByName()
{
    // Values by name land in their own columns in any order; a name the
    // header lacks changes nothing.
    QTemporaryDir dir;
    DataFileWriter w(nullptr);
    QVERIFY(w.open(dir.path(), "a.qvd"));
    QVERIFY(w.writeHeader(headOf(1, {"U1-1", "U1-2", "U1-3"})));
    const QList<QStringList> orders{
        {"U1-1", "U1-2", "U1-3"}, {"U1-3", "U1-1", "U1-2"}, {"U1-2", "X", "U1-3", "U1-1"}};
    for (int r = 0; r < orders.size(); ++r) {
        for (const QString &name : orders.at(r))
            w.setValue(name, float(r * 10 + name.right(1).toInt(nullptr) + (name == "X" ? 100 : 0)));
        QCOMPARE(w.row(), (std::vector<float>{float(r * 10 + 1), float(r * 10 + 2),
                                              float(r * 10 + 3)}));
        QVERIFY(w.writeRow(quint64(r)));
    }
    QVERIFY(w.close());
}

QTEST_GUILESS_MAIN(TestFileSplit)
#include "tst_filesplit.moc"
