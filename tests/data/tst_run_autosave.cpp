// A measurement run with auto save on: the data file the save engine writes
// from the run's own hooks holds what the buffer files hold, value for
// value, at the run's times.

#include "../storage/SaveTestKit.h"
#include "QueuedSpy.h"
#include "RunRig.h"
#include "save/SaveNaming.h"

#include <QDirIterator>

// Drives one short run of two channels per file format, then reads the written file back from
// disk. The save settings are all in place before the run starts, and the file is looked for only
// after the run has stopped. Both formats are parsed into the same names, times and rows, so one
// set of checks serves both.
class TestRunAutoSave : public QObject
{
    Q_OBJECT

private slots:
    // The pool's default limit follows the machine's core count; this makes it the same
    // everywhere.
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    void fileHoldsTheRun_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("binary") << 0 << "*.qvd";
        QTest::newRow("text") << 1 << "*.csv";
    }
    void fileHoldsTheRun()
    {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        RunRig rig;
        const TestRoot &root = rig.fixture.root();
        // The mount table lists /ftp/USB1 as a vfat mount, matching the save path set below.
        QVERIFY(root.writeFile(QStringLiteral("/proc/self/mounts"),
            "/dev/root / ext4 rw 0 0\n/dev/sda1 /ftp/USB1 vfat rw 0 0\n"));
        QVERIFY(root.makeDir(QStringLiteral("/ftp/USB1")));
        rig.build(0.1);
        rig.save->setChannelModel(rig.registry.get());
        rig.save->setSavePath(SAVE_AUTO, root.path(QStringLiteral("/ftp/USB1/")));
        rig.save->setAutoSaveSwitch(true);
        rig.save->setFileFormat(SAVE_AUTO, format);
        rig.save->setFileNameType(SAVE_AUTO, SaveNaming::NameCustom);
        rig.save->setCustomFileName(SAVE_AUTO, QStringLiteral("run"));
        rig.openPulse("P1");
        rig.openPulse("P2");
        rig.engine->onSetFileSize(10);

        // Attached before the start, so that an early stop signal is not missed.
        QueuedSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        rig.start();
        // The unit's count moves with its first channel: the other goes
        // first, as a frame brings both at once.
        rig.push("P2", ramp(-50, 15));
        rig.push("P1", ramp(100, 15));
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 30000);
        rig.stop();

        QStringList files;
        QDirIterator it(root.path(QStringLiteral("/ftp/USB1")), QStringList { suffix }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Also guards files.first() below: a failed compare returns from the test.
        QCOMPARE(files.size(), 1);

        QStringList names;
        QVector<float> times;
        QVector<QVector<float>> rows;
        if (format == 0) {
            const savetest::QvdFile f = savetest::QvdFile::readFile(files.first());
            QVERIFY2(f.ok, qPrintable(f.error));
            QCOMPARE(f.trailingBytes, 0);
            names = f.names;
            times = f.times;
            rows = f.values;
        } else {
            const savetest::CsvFile f = savetest::CsvFile::readFile(files.first());
            QVERIFY(f.wholeLines);
            names = f.channels;
            // Narrowed to float, so that both formats share the time check below.
            for (double t : f.times)
                times << float(t);
            rows = f.values;
        }
        QCOMPARE(names, (QStringList { "P1", "P2" }));
        // A file size of 10 gives indexes 0 to 10, hence 11 rows, at 0 to 1.0 s.
        QCOMPARE(rows.size(), 11);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(times.at(i), float(i * 0.1));
            for (int k = 0; k < names.size(); ++k) {
                const float stored = rig.stored(names.at(k), quint64(i));
                QCOMPARE(rows.at(i).at(k), stored);
            }
            // Matching the buffer alone would pass if both held the same wrong value, so the
            // pushed ramps are checked too: row 10 holds 110 and -40.
            QCOMPARE(rows.at(i).at(0), float(100 + i));
            QCOMPARE(rows.at(i).at(1), float(-50 + i));
        }
    }
};

QTEST_MAIN(TestRunAutoSave)
#include "tst_run_autosave.moc"
