// Save folders, the three name types with their clash rule, split names.

#include "SaveTestKit.h"

#include "save/DataHeader.h"
#include "save/SaveNaming.h"

#include <QtTest>

using namespace savetest;

namespace {

// Compares the folders, suffixes and names that SaveNaming gives with literal strings. The clock
// is replaced by one fixed instant, so names built from date and time can be written out in full.
// Whether a name is taken depends on the disk, so the clash tests put real files and folders into
// a temporary directory before they ask for a name. The instant carries 987 ms: file names leave
// them out, while the trigger time read from the same clock shows them.
const QDateTime kNow(QDate(2024, 3, 1), QTime(10, 15, 0, 987));

// Returns a new object at each call, so two requests through it share nothing but the folder's
// content.
SaveNaming fixedClock() { return SaveNaming([] { return kNow; }); }

// mkpath() also succeeds for a folder that already exists, so several files can be put into one
// folder. A folder ending in a slash gives a doubled slash in the path, which counts as one.
bool touch(const QString &folder, const QString &name)
{
    return QDir().mkpath(folder) && writeFile(folder + "/" + name, "x");
}

} // namespace

// QtTest finds the tests as private slots and feeds a slot the rows of the one with the same name
// plus _data.
class TestSaveNames : public QObject
{
    Q_OBJECT
private slots:
    void folders();
    void suffixes_data();
    void suffixes();
    void clash_data();
    void clash();
    void twoSavesInOneSecond();
    void numericResultsFolder();
    void unknownNameType();
    void splitNames_data();
    void splitNames();
};

void TestSaveNames::folders()
{
    QCOMPARE(SaveNaming::autoWaveFolder("/ftp/USB1/data"), QString("/ftp/USB1/data/auto/wave/"));
    QCOMPARE(SaveNaming::autoNumericFolder("/LOCAL"),
             QString("/LOCAL/auto/numeric calculation/"));
}

void TestSaveNames::suffixes_data()
{
    QTest::addColumn<int>("saveType");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("waveform binary") << 0 << 0 << ".qvd";
    QTest::newRow("waveform text") << 0 << 1 << ".csv";
    QTest::newRow("image") << 1 << 0 << ".png";
    // For save type 2 the format has no say here: format 0 gives .qvd for a waveform but .csv for
    // numeric results.
    QTest::newRow("numeric results with binary format") << 2 << 0 << ".csv";
}

void TestSaveNames::suffixes()
{
    QFETCH(int, saveType);
    QFETCH(int, format);
    QFETCH(QString, suffix);
    QCOMPARE(SaveNaming::manualSuffix(saveType, format), suffix);
    QCOMPARE(SaveNaming::dataSuffix(1), QString(".csv"));
    QCOMPARE(SaveNaming::dataSuffix(0), QString(".qvd"));
}

void TestSaveNames::clash_data()
{
    QTest::addColumn<QStringList>("files");   // present in the folder
    QTest::addColumn<QStringList>("folders"); // sub-folders present
    QTest::addColumn<int>("nameType");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("name");

    // 10:15:00.987 becomes 101500: the milliseconds are cut off, not rounded up to the next
    // second.
    QTest::newRow("date-time, free") << QStringList{} << QStringList{} << 0 << "" << ".qvd"
                                     << "20240301_101500.qvd";
    // The first free number is taken, not the highest plus one: with 1, 2 and 4 present the gap at
    // 3 is filled. The custom name "file" plays no part in name type 1.
    QTest::newRow("numbering skips existing")
        << QStringList{"000001.csv", "000002.csv", "000004.csv"} << QStringList{} << 1 << "file"
        << ".csv"
        << "000003.csv";
    // Names clash with their suffix included, so 000001.qvd leaves 000001.csv free.
    QTest::newRow("numbering, other extension")
        << QStringList{"000001.qvd"} << QStringList{} << 1 << "" << ".csv"
        << "000001.csv";
    QTest::newRow("custom free") << QStringList{"file.qvd"} << QStringList{} << 2 << "run"
                                 << ".qvd"
                                 << "run.qvd";
    // The bare name is tried first; after that a counter of three digits, starting at 001, is
    // joined to it without a separator.
    QTest::newRow("custom second") << QStringList{"run.qvd"} << QStringList{} << 2 << "run"
                                   << ".qvd"
                                   << "run001.qvd";
    QTest::newRow("custom third") << QStringList{"run.qvd", "run001.qvd"} << QStringList{} << 2
                                  << "run" << ".qvd"
                                  << "run002.qvd";
    QTest::newRow("custom name is case-sensitive on this disk")
        << QStringList{"RUN.qvd"} << QStringList{} << 2 << "run" << ".qvd"
        << "run.qvd";
    // Name type 2 without a custom name falls back to numbering, which skips 000001.qvd as it
    // would for type 1.
    QTest::newRow("empty custom name numbers") << QStringList{"000001.qvd"} << QStringList{} << 2
                                               << "" << ".qvd"
                                               << "000002.qvd";
    QTest::newRow("a folder does not clash")
        << QStringList{} << QStringList{"run.qvd", "000001.csv"} << 2 << "run" << ".qvd"
        << "run.qvd";
    QTest::newRow("a folder does not clash, numbering")
        << QStringList{} << QStringList{"000001.csv"} << 1 << "" << ".csv"
        << "000001.csv";
}

void TestSaveNames::clash()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(int, nameType);
    QFETCH(QString, custom);
    QFETCH(QString, suffix);
    QFETCH(QString, name);

    QTemporaryDir dir;
    const QString folder = SaveNaming::autoWaveFolder(dir.path());
    // Rows without files never reach touch(), and mkdir() below makes a single level, so the whole
    // path has to exist first.
    QVERIFY(QDir().mkpath(folder));
    for (const QString &f : files)
        QVERIFY(touch(folder, f));
    for (const QString &d : folders)
        QVERIFY(QDir(folder).mkdir(d));
    QCOMPARE(fixedClock().newSaveName(folder, nameType, custom, suffix), name);
    // The counter is not kept: asking again gives the same name.
    QCOMPARE(fixedClock().newSaveName(folder, nameType, custom, suffix), name);
}

void TestSaveNames::twoSavesInOneSecond()
{
    QTemporaryDir dir;
    SaveNaming naming = fixedClock();
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << naming.newSaveName(dir.path(), 0, QString(), ".png");
        // The file must exist before the next request, because a name counts as taken only through
        // the disk. Without it the three names would be the same.
        QVERIFY(touch(dir.path(), names.last()));
    }
    QCOMPARE(names, (QStringList{"20240301_101500.png", "20240301_101500001.png",
                                 "20240301_101500002.png"}));
    // The next second starts afresh.
    naming.setClock([] { return kNow.addSecs(1); });
    // The three files of the second before are still in the folder, but the new time text clashes
    // with none of them, so no counter is added.
    QCOMPARE(naming.newSaveName(dir.path(), 0, QString(), ".png"), QString("20240301_101501.png"));
    // The trigger time comes from the same clock.
    QCOMPARE(DataHeader::trigTimeText(naming.now()), QString("2024-03-01 10:15:01.987"));
}

void TestSaveNames::numericResultsFolder()
{
    // Only the target folder is searched: numbers taken in the wave folder
    // do not count for the numeric results, and the other way round.
    QTemporaryDir dir;
    QVERIFY(touch(SaveNaming::autoNumericFolder(dir.path()), "000001.csv"));
    QVERIFY(touch(SaveNaming::autoWaveFolder(dir.path()), "000002.csv"));
    // With 1 taken here and 2 in the wave folder, this gives 2 and the wave folder gives 1. A
    // search over both folders would give 3 twice.
    QCOMPARE(fixedClock().newSaveName(SaveNaming::autoNumericFolder(dir.path()), 1, "",
                                      SaveNaming::numericSuffix()),
             QString("000002.csv"));
    QCOMPARE(fixedClock().newSaveName(SaveNaming::autoWaveFolder(dir.path()), 1, "",
                                      SaveNaming::dataSuffix(1)),
             QString("000001.csv"));
}

void TestSaveNames::unknownNameType()
{
    QTemporaryDir dir;
    // Name types are 0 to 2. A number on either side gives an empty name, even though a custom
    // name is there to use.
    QCOMPARE(fixedClock().newSaveName(dir.path(), 3, "run", ".qvd"), QString());
    QCOMPARE(fixedClock().newSaveName(dir.path(), -1, "run", ".qvd"), QString());
}

void TestSaveNames::splitNames_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("name");
    QTest::newRow("date-time") << "20240301_101500.qvd" << 1 << "20240301_101500_001.qvd";
    QTest::newRow("date-time 2") << "20240301_101500.qvd" << 2 << "20240301_101500_002.qvd";
    QTest::newRow("numbering") << "000007.csv" << 1 << "000007_001.csv";
    // A counter from the clash rule stays part of the name; the part number follows it after an
    // underscore, before the suffix.
    QTest::newRow("custom with counter") << "file001.qvd" << 1 << "file001_001.qvd";
    // Three digits are the least width, not a limit: 5 is padded to 005, 1234 stays whole.
    QTest::newRow("beyond three digits") << "run.csv" << 1234 << "run_1234.csv";
    QTest::newRow("last dot counts") << "a.b.qvd" << 5 << "a.b_005.qvd";
}

void TestSaveNames::splitNames()
{
    QFETCH(QString, first);
    QFETCH(int, k);
    QFETCH(QString, name);
    QCOMPARE(SaveNaming::fileNameOfDivide(first, k), name);
}

QTEST_GUILESS_MAIN(TestSaveNames)
#include "tst_savenames.moc"
