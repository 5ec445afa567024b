// The auto save through a run's hooks, called in the threads a run calls
// them in: refusals at run start, rows read back value for value, splits,
// the ends of a save on a full volume, a pulled stick and a file-size
// limit, numeric results at the run's stop, and columns that stay put while
// channels are switched during the run.
#include "SaveEngineKit.h"

#include "ModalAnswerer.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>
#include <QTextEdit>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

using namespace savetest;

namespace {

QString promptText()
{
    return PromptWin::instance()->findChild<QTextEdit *>("textEdit")->toPlainText();
}

// Every row of a save's files in order, as "time: v1 v2 …".
QStringList rowsOf(const QVector<float> &times, const QVector<QVector<float>> &values)
{
    QStringList rows;
    for (int r = 0; r < times.size(); ++r) {
        QStringList cells;
        for (float v : values.at(r))
            cells << QString::number(double(v), 'g', 9);
        rows << QString::number(double(times.at(r)), 'g', 6) + ": " + cells.join(' ');
    }
    return rows;
}

// The rows the samples `indices` of `channels` must give (SaveRig::value).
QStringList expectedRows(const QList<quint64> &indices, int channels, double interval)
{
    QVector<float> times;
    QVector<QVector<float>> values;
    for (quint64 i : indices) {
        times << float(double(i) * interval);
        QVector<float> row;
        for (int k = 0; k < channels; ++k)
            row << SaveRig::value(k, i);
        values << row;
    }
    return rowsOf(times, values);
}

QList<quint64> range(quint64 from, quint64 to, quint64 step = 1)
{
    QList<quint64> list;
    for (quint64 i = from; i < to; i += step)
        list << i;
    return list;
}

// The rows of every file of a save, whichever format.
QStringList rowsOfFile(const QString &file)
{
    if (file.endsWith(".csv")) {
        const CsvFile f = CsvFile::readFile(file);
        QVector<float> times;
        for (double t : f.times)
            times << float(t);
        return rowsOf(times, f.values);
    }
    const QvdFile f = QvdFile::readFile(file);
    return rowsOf(f.times, f.values);
}

const QStringList Three { "U1-1", "U1-2", "U1-3" };

} // namespace

class TestSaveEngine : public QObject
{
    Q_OBJECT
private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void cleanup() { PromptWin::instance()->hide(); }

    void freeSpaceOfPath_data();
    void freeSpaceOfPath();
    void autoSaveOff();
    void startRefusals_data();
    void startRefusals();
    void unopenableFile();
    void stopBeforeFirstSample_data();
    void stopBeforeFirstSample();
    void rowsReadBack_data();
    void rowsReadBack();
    void timeSplit();
    void sizeSplit();
    void writeEnds_data();
    void writeEnds();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void numericResultsOnFullVolume();
    void columnsFixedPerRun();
};

void TestSaveEngine::freeSpaceOfPath_data()
{
    QTest::addColumn<QString>("path"); // target path
    QTest::addColumn<QString>("volume"); // target root whose space it gets; "" none
    QTest::newRow("the volume's root") << "/ftp/USB1"
                                       << "/ftp/USB1";
    QTest::newRow("below it") << "/ftp/USB1/data/run"
                              << "/ftp/USB1";
    QTest::newRow("a name that only begins alike") << "/ftp/USB10/data"
                                                   << "/ftp/USB10";
    QTest::newRow("the deepest volume") << "/ftp/USB1/inner/x"
                                        << "/ftp/USB1/inner";
    QTest::newRow("an escaped blank") << "/ftp/SD 1/x"
                                      << "/ftp/SD 1";
    QTest::newRow("the root file system") << "/LOCAL/x"
                                          << "";
    QTest::newRow("a mount point that is gone") << "/ftp/USB2/x"
                                                << "";
}

// Each volume reports its own size, so the answer tells which one held the
// path; the reserve is taken off.
void TestSaveEngine::freeSpaceOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, volume);
    SaveRig rig;
    for (const char *folder : { "/ftp/USB1/inner", "/ftp/USB10", "/ftp/SD 1", "/LOCAL" })
        QVERIFY(rig.root().makeDir(folder));
    QVERIFY(rig.root().writeFile("/proc/self/mounts",
        "/dev/root / ext4 rw 0 0\n"
        "/dev/sdb1 /ftp/USB10 vfat rw 0 0\n"
        "/dev/sda1 /ftp/USB1 vfat rw 0 0\n"
        "/dev/sdc1 /ftp/USB2 vfat rw 0 0\n"
        "/dev/sda2 /ftp/USB1/inner vfat rw 0 0\n"
        "/dev/mmcblk1p1 /ftp/SD\\0401 vfat rw 0 0\n"));
    const QStringList volumes { "/ftp/USB1", "/ftp/USB10", "/ftp/USB1/inner", "/ftp/SD 1" };
    rig.save->setFreeSpaceFunction([&](const platform::Volume &v) {
        for (int k = 0; k < volumes.size(); ++k)
            if (v.root == rig.root().path(volumes.at(k)))
                return qint64(1048576 + 1000 * (k + 1));
        return qint64(-1);
    });
    const int k = volumes.indexOf(volume);
    QCOMPARE(rig.save->getDiskFreeSpace(rig.root().path(path)), qint64(k < 0 ? 0 : 1000 * (k + 1)));
}

void TestSaveEngine::autoSaveOff()
{
    SaveRig rig;
    rig.openOnly(Three);
    rig.save->setSavePath(SAVE_AUTO, rig.usb());
    rig.save->setDataNum(7);
    QVERIFY(rig.save->autoSaveStart());
    QCOMPARE(rig.save->getDataNum(), qint64(0));
    QVERIFY(!rig.save->isAutoSaving());
    RunScript script;
    script.samples = samplesOf(Three, 5);
    QVERIFY(runRecording(rig, script));
    QVERIFY(!QDir(rig.usb() + "/auto").exists());
    QCOMPARE(rig.save->getDataNum(), qint64(5));
}

void TestSaveEngine::startRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("path empty") << "path empty"
                                << "The auto-save path is empty.";
    QTest::newRow("folder missing") << "folder missing"
                                    << "Storage path exception!";
    // The disk was ejected: its folder part is left, or nothing at its root.
    QTest::newRow("disk gone, a folder left") << "disk gone /data"
                                              << "The auto-save disk is missing. This "
                                                 "measurement will not be saved.";
    QTest::newRow("disk gone, nothing left") << "disk gone"
                                             << "The auto-save disk is missing. This "
                                                "measurement will not be saved.";
    QTest::newRow("no free space") << "no free space"
                                   << "Insufficient disk space.";
    QTest::newRow("on the root file system") << "root file system"
                                             << "Insufficient disk space.";
    QTest::newRow("specified time above the free space") << "specified time"
                                                         << "Insufficient disk space.";
}

// Each refusal is a notice that does not block; the run records without an
// auto file.
void TestSaveEngine::startRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, prompt);
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(0);
    if (setup == "path empty") {
        rig.save->setSavePath(SAVE_AUTO, QString());
    } else if (setup == "folder missing") {
        rig.save->setSavePath(SAVE_AUTO, rig.usb() + "/gone");
    } else if (setup.startsWith("disk gone")) {
        rig.save->setSavePath(SAVE_AUTO, setup.section(' ', 2));
        rig.save->setAutoSaveDiskGone(true);
    } else if (setup == "no free space") {
        rig.save->setFreeSpaceFunction([](const platform::Volume &) { return qint64(1048576); });
    } else if (setup == "root file system") {
        QVERIFY(rig.root().makeDir("/LOCAL"));
        rig.save->setSavePath(SAVE_AUTO, rig.root().path("/LOCAL"));
    } else if (setup == "specified time") {
        // 1000 samples × 3 channels × 4 bytes, one byte more than is free.
        rig.save->setRecordType(0);
        rig.buffer.setMaxDataNum(1000);
        rig.save->setFreeSpaceFunction(
            [](const platform::Volume &) { return qint64(1048576 + 12000 - 1); });
    }
    RunScript script;
    script.samples = samplesOf(Three, 3);
    QVERIFY(runRecording(rig, script));
    QVERIFY(PromptWin::instance()->isVisible());
    QCOMPARE(promptText(), prompt);
    QVERIFY(!rig.save->isAutoSaving());
    QVERIFY(!QDir(rig.usb() + "/auto").exists());
    QVERIFY(!QDir(rig.root().path("/LOCAL/auto")).exists());
    QCOMPARE(rig.save->getDataNum(), qint64(3));
}

void TestSaveEngine::unopenableFile()
{
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(0);
    // A folder of the file's name: the name rule only passes over files.
    QVERIFY(QDir().mkpath(rig.waveFolder() + "run.qvd"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open data file"));
    QVERIFY(!rig.save->autoSaveStart());
    QVERIFY(!rig.save->isAutoSaving());
    rig.save->autoSaveHeadMsg();
    rig.save->autoSaveDataToFile();
    QCOMPARE(filesIn(rig.waveFolder()), QStringList());
}

// A run stopped before its trigger recorded no sample: it leaves no data
// file (an empty one has not even the header a reader looks for), in either
// format, and the next run's save takes the name that was left free.
void TestSaveEngine::stopBeforeFirstSample_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("qvd") << 0 << "run.qvd";
    QTest::newRow("csv") << 1 << "run.csv";
}

void TestSaveEngine::stopBeforeFirstSample()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(format);
    RunScript script;
    script.stopBeforeTrigger = true;
    QVERIFY(runRecording(rig, script));
    QCOMPARE(filesIn(rig.waveFolder()), QStringList());
    QVERIFY(!rig.save->isAutoSaving());
    QCOMPARE(rig.syncCalls(), 1);

    script.stopBeforeTrigger = false;
    script.samples = { Sample() };
    QVERIFY(runRecording(rig, script));
    QCOMPARE(filesIn(rig.waveFolder()), QStringList { name });
    QVERIFY(QFileInfo(rig.waveFolder() + name).size() > 0);
}

void TestSaveEngine::rowsReadBack_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("factor"); // 0: decimation off
    QTest::addColumn<int>("preTrigger");
    QTest::addColumn<int>("step"); // of the rows expected
    QTest::newRow("qvd ignores decimation") << 0 << 3 << 0 << 1;
    QTest::newRow("qvd with pre-trigger rows") << 0 << 0 << 4 << 1;
    QTest::newRow("csv factor 3") << 1 << 3 << 0 << 3;
    QTest::newRow("csv factor 3 counts from the first pre-trigger row") << 1 << 3 << 2 << 3;
}

void TestSaveEngine::rowsReadBack()
{
    QFETCH(int, format);
    QFETCH(int, factor);
    QFETCH(int, preTrigger);
    QFETCH(int, step);
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(format);
    rig.save->setDecimation(SAVE_AUTO, factor > 0);
    rig.save->setDecimationFactor(SAVE_AUTO, factor);
    rig.save->setPreTrigPoint(preTrigger ? 1 : 0);
    RunScript script;
    script.preTrigger = samplesOf(Three, preTrigger);
    script.samples = samplesOf(Three, 10, preTrigger);
    QVERIFY(runRecording(rig, script));

    const QString file = rig.waveFolder() + (format ? "run.csv" : "run.qvd");
    QCOMPARE(filesIn(rig.waveFolder()), QStringList { QFileInfo(file).fileName() });
    QCOMPARE(
        rowsOfFile(file), expectedRows(range(0, quint64(10 + preTrigger), quint64(step)), 3, 0.1));
    if (format == 0) {
        const QvdFile f = QvdFile::readFile(file);
        QCOMPARE(f.names, Three);
        QCOMPARE(f.fields.at(1), script.trigTime);
        QCOMPARE(f.fields.at(2), QString::number(preTrigger ? 1 : 0));
        QCOMPARE(f.modes, (QStringList { "Voltage", "Voltage", "Voltage" }));
        QCOMPARE(f.trailingBytes, 0);
    } else {
        const CsvFile f = CsvFile::readFile(file);
        QCOMPARE(f.channels, Three);
        QCOMPARE(f.header.at(2), "Trigger Time," + script.trigTime.toUtf8());
        QVERIFY(f.wholeLines);
    }
    QCOMPARE(rig.syncCalls(), 1);
    QCOMPARE(rig.save->getDataNum(), qint64(10 + preTrigger));
}

// Divide time 1 s at 0.1 s: a new file once more than 1 s (then 2 s) of
// samples are handled; every file opens with the whole header.
void TestSaveEngine::timeSplit()
{
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(0);
    rig.save->setAutoFileDivide(true);
    rig.save->setDivideTime(1);
    QCOMPARE(rig.save->getDivideRecords(), quint64(10));
    RunScript script;
    script.samples = samplesOf(Three, 25);
    QVERIFY(runRecording(rig, script));
    const QStringList files { "run.qvd", "run_001.qvd", "run_002.qvd" };
    QCOMPARE(filesIn(rig.waveFolder()), files);
    QStringList all;
    QList<int> counts;
    for (const QString &name : files) {
        const QvdFile f = QvdFile::readFile(rig.waveFolder() + name);
        QVERIFY(f.ok);
        QCOMPARE(f.names, Three);
        QCOMPARE(f.fields.at(1), script.trigTime);
        counts << f.times.size();
        all << rowsOf(f.times, f.values);
    }
    QCOMPARE(counts, (QList<int> { 11, 10, 4 }));
    QCOMPARE(all, expectedRows(range(0, 25), 3, 0.1));
}

// A text file of one channel splits at 1 MiB.
void TestSaveEngine::sizeSplit()
{
    SaveRig rig;
    rig.openOnly({ "U1-1" });
    rig.autoInto(1);
    RunScript script;
    const int count = 100000; // about 1.7 MiB of rows
    script.samples = samplesOf({ "U1-1" }, count);
    QVERIFY(runRecording(rig, script));
    QCOMPARE(filesIn(rig.waveFolder()), (QStringList { "run.csv", "run_001.csv" }));
    const qint64 first = QFileInfo(rig.waveFolder() + "run.csv").size();
    QVERIFY2(first >= 1048576 && first < 1048576 + 64, qPrintable(QString::number(first)));
    const CsvFile a = CsvFile::readFile(rig.waveFolder() + "run.csv");
    const CsvFile b = CsvFile::readFile(rig.waveFolder() + "run_001.csv");
    QVERIFY(a.wholeLines && b.wholeLines);
    QCOMPARE(b.channels, QStringList { "U1-1" });
    QCOMPARE(a.values.size() + b.values.size(), count);
    // The second file goes on where the first ended.
    QCOMPARE(b.values.first().first(), SaveRig::value(0, quint64(a.values.size())));
    QCOMPARE(b.values.last().first(), SaveRig::value(0, quint64(count - 1)));
}

void TestSaveEngine::writeEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the volume fills up") << "full";
    QTest::newRow("the stick is pulled") << "pulled";
}

// The save ends once with prompt 37, the file closed; the run goes on, and
// nothing of the save lands anywhere else afterwards.
void TestSaveEngine::writeEnds()
{
    QFETCH(QString, how);
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(0);
    rig.save->setAutoSaveNumCalcSwtich(true);
    std::atomic<qint64> free { qint64(1) << 30 };
    if (how == "full")
        rig.save->setFreeSpaceFunction([&free](const platform::Volume &) { return free.load(); });
    QSignalSpy diskFull(rig.save.get(), &SaveModel::sigDiskFull);
    RunScript script;
    script.samples = samplesOf(Three, 10);
    script.calcNamesAndUnits = { { "Max(U1-1)" }, { "V" } };
    script.calcValues = { 1.5 };
    script.between = [&](int i) {
        if (i != 5)
            return;
        if (how == "full") {
            free = 1048576; // the reserve alone
        } else {
            QVERIFY(QDir(rig.usb()).removeRecursively());
            QVERIFY(rig.root().writeFile("/proc/self/mounts", "/dev/root / ext4 rw 0 0\n"));
        }
    };
    QVERIFY(runRecording(rig, script));
    QVERIFY(!rig.save->isAutoSaving());
    QTRY_COMPARE_WITH_TIMEOUT(diskFull.size(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(PromptWin::instance()->isVisible(), 30000);
    QCOMPARE(promptText(), QString("Insufficient disk space."));
    QCOMPARE(rig.syncCalls(), 1);
    if (how == "full") {
        // Sample 5 was written before the free space was asked.
        QCOMPARE(rowsOfFile(rig.waveFolder() + "run.qvd"), expectedRows(range(0, 6), 3, 0.1));
        QVERIFY(!QDir(rig.usb() + "/auto/numeric calculation").exists());
    } else {
        QVERIFY(!QFileInfo::exists(rig.usb()));
    }
}

void TestSaveEngine::fileSizeLimit_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("qvd") << 0;
    QTest::newRow("csv") << 1;
}

// A write that the file-size limit cuts short ends the save as a full volume
// does, and the file ends on its last whole record.
void TestSaveEngine::fileSizeLimit()
{
    QFETCH(int, format);
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(format);
    QSignalSpy diskFull(rig.save.get(), &SaveModel::sigDiskFull);
    RunScript script;
    script.samples = samplesOf(Three, 4000);
    const qint64 limit = 40000 + 7; // inside a record of either format
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ran = runRecording(rig, script);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(ran);

    QTRY_COMPARE_WITH_TIMEOUT(diskFull.size(), 1, 30000);
    QVERIFY(!rig.save->isAutoSaving());
    const QString file = rig.waveFolder() + (format ? "run.csv" : "run.qvd");
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.size() < limit);
    QVERIFY(bytes.size() > 16384);
    QStringList rows = rowsOfFile(file);
    if (format == 0) {
        QCOMPARE(QvdFile::read(bytes).trailingBytes, 0);
    } else {
        QVERIFY(bytes.endsWith('\n'));
        QVERIFY(CsvFile::readFile(file).wholeLines);
    }
    QCOMPARE(rows, expectedRows(range(0, quint64(rows.size())), 3, 0.1));
}

// With the auto path's volume full the results are neither written nor
// announced; a later manual numeric save writes them.
void TestSaveEngine::numericResultsOnFullVolume()
{
    SaveRig rig;
    rig.openOnly(Three);
    rig.save->setSavePath(SAVE_AUTO, rig.usb());
    rig.save->setAutoSaveNumCalcSwtich(true);
    bool full = true;
    rig.save->setFreeSpaceFunction(
        [&full](const platform::Volume &) { return full ? qint64(0) : qint64(1) << 30; });
    RunScript script;
    script.samples = samplesOf(Three, 4);
    script.calcNamesAndUnits = { { "Max(U1-1)", "Min(U1-2)" }, { "mV", "V" } };
    script.calcValues = { 2.5, -1.25 };
    QVERIFY(runRecording(rig, script));
    QVERIFY(!QDir(rig.usb() + "/auto").exists());
    QVERIFY(!PromptWin::instance()->isVisible());

    full = false;
    rig.fillBuffer(4);
    rig.save->setSavePath(SAVE_MANUAL, rig.usb());
    rig.save->manualSaveType(2);
    rig.save->setFileNameType(SAVE_MANUAL, SaveNaming::NameCustom);
    rig.save->setCustomFileName(SAVE_MANUAL, "results");
    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 60000);
    QCOMPARE(end.at(0).at(0).toInt(), 1);
    // The end is announced from the save task; the prompt follows on the
    // GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 60000);
    const QList<QByteArray> lines = readAll(rig.usb() + "/results.csv").split('\n');
    QCOMPARE(lines.mid(lines.size() - 3),
        (QList<QByteArray> { "Trigger Time,Max(U1-1),Min(U1-2),", ",V,V,",
            script.trigTime.toUtf8() + ",2.5,-1.25," }));
}

// Channels switched during a run: the file keeps the columns it started
// with, each value under its own channel; the one switched off repeats its
// last value, the one switched on is not written.
void TestSaveEngine::columnsFixedPerRun()
{
    SaveRig rig;
    rig.openOnly(Three);
    rig.autoInto(1);
    RunScript script;
    for (int i = 0; i < 6; ++i) {
        Sample s;
        s.insert("U1-1", 100 + i);
        s.insert(i < 3 ? "U1-2" : "U1-5", 200 + i);
        s.insert("U1-3", 300 + i);
        script.samples << s;
    }
    script.between = [&](int i) {
        if (i != 3)
            return;
        rig.switchCh("U1-2", false);
        rig.switchCh("U1-5", true);
        QCOMPARE(gChOpens, (QStringList { "U1-1", "U1-3", "U1-5" }));
    };
    QVERIFY(runRecording(rig, script));
    const CsvFile f = CsvFile::readFile(rig.waveFolder() + "run.csv");
    QCOMPARE(f.channels, Three);
    QVERIFY(f.wholeLines);
    QVector<QVector<float>> expected;
    for (int i = 0; i < 6; ++i)
        expected << QVector<float> { float(100 + i), float(i < 3 ? 200 + i : 202), float(300 + i) };
    QCOMPARE(f.values, expected);
}

QTEST_MAIN(TestSaveEngine)
#include "tst_saveengine.moc"
