// Manual saves of the last run: the cursor range table, waveform and numeric
// saves on the pool behind the busy window with their progress, prompts,
// front-panel words, copy flag and "sync", and the refusals and failures.
#include "SaveEngineKit.h"

#include "ModalAnswerer.h"
#include "rpc/CommPort.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>
#include <QTextEdit>

using namespace savetest;

namespace {

// The tests compare the words as one joined byte string, so exactly one "on" followed by one "off"
// passes; a repeated, missing or swapped word fails.
const QByteArray IndicatorOn = "0x03000001";
const QByteArray IndicatorOff = "0x03000000";

// Reads the text of the one shared busy window. It relies on a QTextEdit child with the object
// name "textEdit"; findChild gives null for another name, and the result is used without a check.
QString busyText()
{
    return MessageWin::getInstance()->findChild<QTextEdit *>("textEdit")->toPlainText();
}

// The order counts: index 0 and 1 here are the channel numbers passed to SaveRig::value() when the
// expected rows are built, and files must list their channels in this order.
const QStringList Two { "U1-1", "U1-2" };

// A rig after a run of `count` samples of U1-1 and U1-2 at 0.1 s, manual
// saves going to "save" on the USB disk.
void prepare(SaveRig &rig, quint64 count)
{
    rig.openOnly(Two);
    rig.save->autoSaveStart(); // the run: auto save off
    rig.fillBuffer(count);
    // A save does not create its folder: the "folder missing" row expects a refusal for a path
    // that does not exist.
    QVERIFY(QDir().mkpath(rig.usb() + "/save"));
    rig.save->setSavePath(SAVE_MANUAL, rig.usb() + "/save/");
    // A custom name makes the file name predictable, so the tests can open "wave.csv" or
    // "wave.qvd" directly.
    rig.save->setFileNameType(SAVE_MANUAL, SaveNaming::NameCustom);
    rig.save->setCustomFileName(SAVE_MANUAL, "wave");
    // The result is dropped on purpose: words sent during this setup must not show up in the
    // comparison after the save.
    rig.frontPanelWords();
}

} // namespace

// Each test builds its own SaveRig, but the windows and the CommPort are singletons that outlive
// it, so their state has to be reset between rows.
class TestManualSave : public QObject
{
    Q_OBJECT
private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    // Qt Test calls this after every data row, also after a failed one, so a window left open or a
    // copy flag left set cannot spoil the next row.
    void cleanup()
    {
        PromptWin::instance()->hide();
        MessageWin::getInstance()->hide();
        CommPort::getIntance()->setIsCopyFile(false);
    }

    void rangeTable_data();
    void rangeTable();
    void waveSave_data();
    void waveSave();
    void numericSave();
    void refusals_data();
    void refusals();
    void fileNotWritten_data();
    void fileNotWritten();
};

void TestManualSave::rangeTable_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<bool>("cursors"); // switch on, vertical
    QTest::addColumn<double>("a"); // seconds; negative: not placed
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("expected"); // "start-end" or "empty"
    // 100 samples at 0.1 s.
    QTest::newRow("cursors off") << 1 << false << 2.0 << 3.0 << "0-99";
    QTest::newRow("whole record") << 0 << true << 2.0 << 3.0 << "0-99";
    // Both ends are included: 2.0 s / 0.1 s = 20 and 5.0 s / 0.1 s = 50, which makes 31 samples.
    QTest::newRow("A to B") << 1 << true << 2.0 << 5.0 << "20-50";
    QTest::newRow("A to B, A after B") << 1 << true << 5.0 << 2.0 << "20-50";
    // With a single cursor placed, "A to B" runs from the first sample to that cursor, whichever
    // of the two it is.
    QTest::newRow("A to B, only A") << 1 << true << 2.0 << -1.0 << "0-20";
    QTest::newRow("A to B, only B") << 1 << true << -1.0 << 3.0 << "0-30";
    QTest::newRow("A to B, none") << 1 << true << -1.0 << -1.0 << "empty";
    QTest::newRow("Start-A") << 2 << true << 0.7 << 3.0 << "0-7";
    // A missing cursor is treated differently at each end: "Start-A" without A selects nothing,
    // while "A-End" without A falls back to the whole record.
    QTest::newRow("Start-A without A") << 2 << true << -1.0 << 3.0 << "empty";
    QTest::newRow("Start-B without B") << 3 << true << 2.0 << -1.0 << "empty";
    QTest::newRow("Start-B") << 3 << true << -1.0 << 3.0 << "0-30";
    QTest::newRow("A-End") << 4 << true << 2.0 << 3.0 << "20-99";
    QTest::newRow("A-End without A") << 4 << true << -1.0 << 3.0 << "0-99";
    QTest::newRow("B-End") << 5 << true << 2.0 << 3.0 << "30-99";
    QTest::newRow("B-End without B") << 5 << true << 2.0 << -1.0 << "0-99";
    QTest::newRow("unknown range") << 9 << true << 2.0 << 3.0 << "0-99";
    // 50 s would be sample 500, so the end is held at the last index, 99. In the next row the
    // start is held the same way, which leaves one sample.
    QTest::newRow("B beyond the last sample") << 1 << true << 2.0 << 50.0 << "20-99";
    QTest::newRow("A-End, A beyond the last sample") << 4 << true << 50.0 << -1.0 << "99-99";
}

// Needs no samples in the buffer: the range is worked out from the sample count, the switch, the
// cursor type and the cursor times alone.
void TestManualSave::rangeTable()
{
    QFETCH(int, range);
    QFETCH(bool, cursors);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, expected);
    SaveRig rig;
    rig.save->autoSaveStart();
    rig.save->setDataNum(100);
    rig.save->setManualSaveRange(range);
    rig.save->setCursorSwitch(cursors);
    rig.save->setCursorType(1);
    rig.save->onCursorVal(a, b);
    quint64 start = 0;
    quint64 end = 0;
    rig.save->manualSaveWaveRangeIndex(start, end);
    // The indexes are unsigned and inclusive, so an empty range can only be told by end < start; 0
    // and 0 would mean one sample.
    QCOMPARE(end < start ? QString("empty") : QString("%1-%2").arg(start).arg(end), expected);
    // A cursor type of 0 never limits the save.
    rig.save->setCursorType(0);
    // The cursors stay switched on and placed, so this also shows that the rows that gave "empty"
    // or a part of the record now give all 100 samples.
    rig.save->manualSaveWaveRangeIndex(start, end);
    QCOMPARE(QString("%1-%2").arg(start).arg(end), QString("0-99"));
}

void TestManualSave::waveSave_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("count");
    // 3 is a value of this table only: waveSave() turns it into range 2 with A not placed.
    QTest::addColumn<int>("range"); // "Start-A" with A at 2 s when 2
    QTest::addColumn<QString>("rows"); // "start-end" or "none"
    QTest::addColumn<QString>("progress");
    QString upTo100;
    for (int p = 1; p <= 100; ++p)
        upTo100 += QString::number(p) + (p < 100 ? "," : "");
    QTest::newRow("qvd, 100 samples") << 0 << 100 << 0 << "0-99" << upTo100;
    // Ten samples share one percent here, yet each percent must be signalled just once, with a
    // leading 0 that the 100-sample save does not have.
    QTest::newRow("csv, 1000 samples") << 1 << 1000 << 0 << "0-999"
                                       << "0," + upTo100;
    // An empty progress text means the progress is not checked for this row.
    QTest::newRow("qvd, Start-A") << 0 << 100 << 2 << "0-20" << QString();
    // An empty range is no refusal: the save still ends with success and leaves a file that has
    // its channels but no rows.
    QTest::newRow("csv, Start-A without A") << 1 << 100 << 3 << "none" << QString();
}

// Follows a save from the call to the file: onManualSave() returns while the work goes on, the
// event loop then delivers progress, end and prompt, and last the file is read back and compared
// with values computed here.
void TestManualSave::waveSave()
{
    QFETCH(int, format);
    QFETCH(int, count);
    QFETCH(int, range);
    QFETCH(QString, rows);
    QFETCH(QString, progress);
    SaveRig rig;
    prepare(rig, quint64(count));
    rig.save->setFileFormat(SAVE_MANUAL, format);
    rig.save->setCursorSwitch(true);
    rig.save->setCursorType(1);
    rig.save->setManualSaveRange(range == 3 ? 2 : range);
    rig.save->onCursorVal(range == 3 ? -1.0 : 2.0, 3.0);
    // Taken after the setup, so that only the "sync" of the save itself is counted.
    const int syncs = rig.syncCalls();

    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    QSignalSpy percent(
        rig.save.get(), QOverload<int, QString>::of(&SaveModel::sigManualSaveProgress));
    // Has to exist before the save starts, because the success prompt is modal and waits for an
    // answer.
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    // Checked before any event loop runs again, so the busy window must already be up when
    // onManualSave() returns.
    QVERIFY(MessageWin::getInstance()->isVisible());
    QVERIFY(busyText().startsWith("Being saved, please wait..."));
    QVERIFY(!CommPort::getIntance()->getIsCopyFile()); // not for a waveform
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 60000);
    QCOMPARE(end.at(0).at(0).toInt(), 1);
    // The end signal may come before the prompt is answered, so this is waited for separately; the
    // checks below hold only after it.
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QCOMPARE(answer.shownText(), QString("Save successfully."));
    QVERIFY(!MessageWin::getInstance()->isVisible());
    QCOMPARE(rig.frontPanelWords(), IndicatorOn + IndicatorOff);
    QCOMPARE(rig.syncCalls(), syncs + 1);

    if (!progress.isEmpty()) {
        QStringList seen;
        for (const QList<QVariant> &args : percent)
            seen << args.at(0).toString();
        QCOMPARE(seen.join(','), progress);
    }

    const QString file = rig.usb() + "/save/" + (format ? "wave.csv" : "wave.qvd");
    QVector<float> times;
    QVector<QVector<float>> values;
    QStringList channels;
    if (format == 0) {
        const QvdFile f = QvdFile::readFile(file);
        QVERIFY(f.ok);
        QCOMPARE(f.trailingBytes, 0);
        channels = f.names;
        times = f.times;
        values = f.values;
    } else {
        const CsvFile f = CsvFile::readFile(file);
        QVERIFY(f.wholeLines);
        channels = f.channels;
        // CSV times are read as double and narrowed to float, so both formats can share one
        // comparison.
        for (double t : f.times)
            times << float(t);
        values = f.values;
    }
    QCOMPARE(channels, Two);
    QVector<float> wantTimes;
    QVector<QVector<float>> wantValues;
    if (rows != "none") {
        const int from = rows.section('-', 0, 0).toInt();
        const int to = rows.section('-', 1, 1).toInt();
        for (int i = from; i <= to; ++i) {
            // The time counts from the start of the record.
            wantTimes << float(double(i) * 0.1);
            wantValues << QVector<float> { SaveRig::value(0, quint64(i)),
                SaveRig::value(1, quint64(i)) };
        }
    }
    // The floats are compared without tolerance. The expected times are therefore multiplied as
    // double and narrowed afterwards; multiplying in float could differ in the last bit.
    QCOMPARE(times, wantTimes);
    QCOMPARE(values, wantValues);
}

// The copy flag is set for a numeric save alone, and the save's end clears it.
void TestManualSave::numericSave()
{
    SaveRig rig;
    prepare(rig, 10);
    // The NaN stands for a value that cannot be shown and is expected as "---" in the file.
    rig.save->numCalcData({ { "Avg(U1-1)", "P-P(U1-2)" }, { "°C", "mV" } }, { 21.5, qQNaN() });
    rig.save->manualSaveType(2);
    rig.save->setCustomFileName(SAVE_MANUAL, "numbers");
    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    // Must be checked right after the call, since the end of the save clears the flag once events
    // are processed.
    QVERIFY(CommPort::getIntance()->getIsCopyFile());
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 60000);
    QCOMPARE(end.at(0).at(0).toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
    QCOMPARE(answer.shownText(), QString("Save successfully."));
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
    QCOMPARE(rig.frontPanelWords(), IndicatorOn + IndicatorOff);

    const QList<QByteArray> lines = readAll(rig.usb() + "/save/numbers.csv").split('\n');
    QCOMPARE(lines.at(2), QByteArray("CH,U1-1,U1-2,"));
    // The last piece after splitting is the value row itself, so the file must not end with a line
    // break. The expected unit row has "C" for "°C" and "V" for "mV".
    QCOMPARE(lines.mid(lines.size() - 3),
        (QList<QByteArray> { "Trigger Time,Avg(U1-1),P-P(U1-2),", ",C,V,", ",21.5,---," }));
}

void TestManualSave::refusals_data()
{
    QTest::addColumn<int>("type"); // 0 waveform, 1 image, 2 numeric
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("busy"); // the busy window was shown first
    // Path problems are found before the busy window opens; missing samples and lack of space only
    // after it, hence the last column.
    QTest::newRow("path empty") << 0 << "path empty"
                                << "The save path cannot be empty." << false;
    QTest::newRow("folder missing") << 1 << "folder missing"
                                    << "Storage path exception!" << false;
    QTest::newRow("waveform without samples") << 0 << "no samples"
                                              << "Save data cannot be empty." << true;
    QTest::newRow("numeric without samples") << 2 << "no samples"
                                             << "Save data cannot be empty." << true;
    QTest::newRow("image, no free space") << 1 << "no space"
                                          << "Insufficient disk space." << true;
    QTest::newRow("numeric, no free space") << 2 << "no space"
                                            << "Insufficient disk space." << true;
    // 799 bytes more than in the "no space" rows is one byte less than the 800 bytes of samples.
    QTest::newRow("waveform above the free space") << 0 << "800 bytes free"
                                                   << "Insufficient disk space." << true;
}

// A refused save shows its prompt modally, writes nothing and switches the
// indicator off again; it never ends as a save.
void TestManualSave::refusals()
{
    QFETCH(int, type);
    QFETCH(QString, setup);
    QFETCH(QString, prompt);
    QFETCH(bool, busy);
    SaveRig rig;
    prepare(rig, 100); // 100 samples × 2 channels × 4 bytes = 800 bytes
    rig.save->manualSaveType(type);
    // Each setup overrides something prepare() has set, so it has to come after it.
    if (setup == "path empty")
        rig.save->setSavePath(SAVE_MANUAL, QString());
    else if (setup == "folder missing")
        rig.save->setSavePath(SAVE_MANUAL, rig.usb() + "/gone");
    else if (setup == "no samples")
        rig.save->setDataNum(0);
    else if (setup == "no space")
        rig.save->setFreeSpaceFunction([](const platform::Volume &) { return qint64(1048576); });
    else if (setup == "800 bytes free")
        rig.save->setFreeSpaceFunction(
            [](const platform::Volume &) { return qint64(1048576 + 799); });
    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    QSignalSpy shot(rig.save.get(), &SaveModel::sigScreenShot);
    bool busySeen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
        [&] { busySeen = busySeen || MessageWin::getInstance()->isVisible(); });
    // The busy window is gone again when onManualSave() returns, so it has to be watched during
    // the call. The timer fires while the modal prompt or another event loop runs inside it.
    watch.start(5);
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    // No waiting here: a refusal is complete, prompt answered included, when onManualSave()
    // returns.
    QVERIFY(answer.answered());
    QCOMPARE(answer.shownText(), prompt);
    QCOMPARE(busySeen, busy);
    QVERIFY(!MessageWin::getInstance()->isVisible());
    QCOMPARE(rig.frontPanelWords(), IndicatorOn + IndicatorOff);
    // Gives a late end or screenshot signal the chance to arrive before the spies are checked for
    // being empty.
    platform::waitEvents(50);
    QCOMPARE(end.size(), 0);
    QCOMPARE(shot.size(), 0);
    QCOMPARE(filesIn(rig.usb() + "/save"), QStringList());
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
}

void TestManualSave::fileNotWritten_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("waveform") << 0;
    QTest::newRow("numeric") << 2;
}

// A file that cannot be created ends the save as a failure: the busy window
// closes, no success is shown, the flag and the indicator are cleared.
void TestManualSave::fileNotWritten()
{
    QFETCH(int, type);
    SaveRig rig;
    prepare(rig, 10);
    rig.save->manualSaveType(type);
    // Folders where the files would go: the name rule only passes over files.
    QVERIFY(QDir().mkpath(rig.usb() + "/save/wave.qvd"));
    // Both names are blocked because the test sets no file format.
    QVERIFY(QDir().mkpath(rig.usb() + "/save/wave.csv"));
    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    // No prompt is expected here. Should one appear, it is answered instead of blocking the test,
    // and the last check fails.
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    QTRY_COMPARE_WITH_TIMEOUT(end.size(), 1, 60000);
    QCOMPARE(end.at(0).at(0).toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!MessageWin::getInstance()->isVisible(), 30000);
    QCOMPARE(rig.frontPanelWords(), IndicatorOn + IndicatorOff);
    QVERIFY(!CommPort::getIntance()->getIsCopyFile());
    // The busy window may close before a wrong success prompt would open, so some more time is
    // allowed for it.
    platform::waitEvents(100);
    QVERIFY(!answer.answered());
}

// Creates the application object the windows need and runs the slots. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestManualSave)
#include "tst_manualsave.moc"
