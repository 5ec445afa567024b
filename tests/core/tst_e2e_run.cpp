// A measurement run from a simulated card to the files, driven by the real
// program as a user leaves and operates it: the settings an earlier use left
// are on disk, the program starts the run by itself when start-up ends, and
// everything is seen from outside: its log, the front-panel attribute (a
// FIFO), the buffer files, the alarm log and the auto-save file. The first
// run is triggered and ends at its recording length; the second runs without
// a trigger until SIGTERM ends the program in the middle of it; the last
// ones are killed (SIGKILL) in the middle of a run, as a crash or a power cut
// would end them.
#include "../storage/SaveTestKit.h"
#include "CardSimulator.h"
#include "CsvFile.h"
#include "E2eSettings.h"
#include "HubFixture.h"
#include "XWindows.h"

#include "model/AlarmModel.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>

namespace {
const QByteArray RunOn = "0x01000001";
const QByteArray RunOff = "0x01000000";
const QByteArray MeasureOn = "0x02000001";
const QByteArray MeasureOff = "0x02000000";
const QByteArray BuzzerOn = "0x40000FE";
const QByteArray BuzzerOff = "0x4000000";
const QByteArray AlarmOutOn = "0x06000001";
const QByteArray AlarmOutOff = "0x06000000";
constexpr double RecordInterval = 0.1;

// The words that switched one of the watched outputs (each an on and an off
// word, off at first), in the order they came. The alarm output and the
// buzzer are written every 300 ms during a run whether they change or not.
QList<QByteArray> switches(const QByteArray &stream)
{
    const QList<QPair<QByteArray, QByteArray>> outputs = { { RunOn, RunOff },
        { MeasureOn, MeasureOff }, { BuzzerOn, BuzzerOff }, { AlarmOutOn, AlarmOutOff } };
    QVector<bool> on(outputs.size(), false);
    QList<QByteArray> changes;
    for (const QByteArray &w : e2e::panelWords(stream)) {
        for (int k = 0; k < outputs.size(); ++k) {
            if ((w == outputs.at(k).first && !on[k]) || (w == outputs.at(k).second && on[k])) {
                on[k] = !on[k];
                changes.append(w);
            }
        }
    }
    return changes;
}

// Whether `marks` occur one after the other in `text`; when not, `missing`
// names the first one that is not there.
bool inOrder(const QByteArray &text, const QList<QByteArray> &marks, QByteArray *missing)
{
    int from = 0;
    for (const QByteArray &mark : marks) {
        const int at = text.indexOf(mark, from);
        if (at < 0) {
            *missing = mark;
            return false;
        }
        from = at + mark.size();
    }
    return true;
}

// A trigger-state line of the run's reporter.
QByteArray reported(const char *state)
{
    return QByteArray("-------k--------- \"") + state + '"';
}

// The auto-save files of the internal storage.
QStringList savedFiles(const TestRoot &root)
{
    QStringList files;
    QDirIterator it(e2e::localDisk(root),
        QStringList { QStringLiteral("*.csv"), QStringLiteral("*.qvd") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// The real program on the test root, its merged output and the words it
// wrote to the front panel.
class Korvanta
{
public:
    Korvanta(const TestRoot &root, e2e::FrontPanelReader &panel)
        : mRoot(root)
        , mPanel(panel)
    {
    }
    ~Korvanta()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }

    bool start()
    {
        mProcess.setWorkingDirectory(mRoot.base());
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        mProcess.start(QStringLiteral(KORVANTA_EXE), QStringList());
        return mProcess.waitForStarted();
    }
    qint64 pid() const { return mProcess.processId(); }
    bool running() const { return mProcess.state() == QProcess::Running; }

    void poll()
    {
        if (mProcess.state() != QProcess::NotRunning || mProcess.bytesAvailable() > 0)
            out += mProcess.readAll();
        drainPanel();
    }
    void drainPanel()
    {
        const QByteArray &all = mPanel.read();
        words += all.mid(mPanelTaken);
        mPanelTaken = all.size();
    }
    // Waits while the program runs until `done` holds.
    bool waitUntil(const std::function<bool()> &done, int ms)
    {
        QTest::qWaitFor(
            [&] {
                poll();
                return done() || !running();
            },
            ms);
        poll();
        return done();
    }
    bool waitForLog(const QByteArray &text, int ms)
    {
        return waitUntil([&] { return out.contains(text); }, ms);
    }
    // Waits for the program to end with the event loop running, so that the
    // simulated card goes on sending while the program stops its run (a
    // blocking wait silences it, and the program rightly records no data).
    bool ended(int ms)
    {
        waitUntil([] { return false; }, ms);
        return !running();
    }
    bool waitForExit(int ms)
    {
        return ended(ms) && mProcess.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return mProcess.exitCode(); }
    bool killed()
    {
        return ended(30000) && mProcess.exitStatus() == QProcess::CrashExit;
    }

    // The interface loaded and ran without a script error.
    QStringList qmlErrors() const
    {
        static const QRegularExpression qmlError(
            QStringLiteral("ReferenceError|TypeError|Cannot assign|Binding loop detected"));
        return QString::fromUtf8(out).split(QLatin1Char('\n')).filter(qmlError);
    }
    QByteArray lastLines(int count = 60) const
    {
        QList<QByteArray> lines = out.split('\n');
        return lines.mid(qMax(0, lines.size() - count)).join('\n');
    }

    QByteArray out;
    QByteArray words;

private:
    const TestRoot &mRoot;
    e2e::FrontPanelReader &mPanel;
    int mPanelTaken = 0;
    QProcess mProcess;
};

// The written samples of every open channel, by channel name.
QMap<QString, QVector<float>> readBuffers(const TestRoot &root)
{
    QMap<QString, QVector<float>> buffers;
    for (const QString &ch : e2e::openChannels())
        buffers.insert(ch, e2e::bufferSamples(root, ch));
    return buffers;
}
} // namespace

class TestE2eRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> mFixture;
    std::unique_ptr<CardSimulator> mCard;
    e2e::FrontPanelReader mPanel;
    // The program of the current test; it outlives a failed check, so the
    // log can be printed.
    std::unique_ptr<Korvanta> mProgram;

    TestRoot &root() { return mFixture->root(); }

    // Every written card sample is the ramp sample one step after the one
    // before it (from `from` on), the buffer holds `count` samples, W1 is
    // twice U1-1 in every slot and nothing is written past `count` - 1.
    void checkBuffers(const QMap<QString, QVector<float>> &buffers, int count, int from)
    {
        for (const QString &ch : e2e::openChannels()) {
            const QVector<float> &s = buffers.value(ch);
            QVERIFY2(s.size() > count, qPrintable(ch));
            QCOMPARE(e2e::writtenCount(s), count);
        }
        for (int k = 1; k <= 4; ++k) {
            const QString ch = QStringLiteral("U1-%1").arg(k);
            const QVector<float> &s = buffers.value(ch);
            const qint64 first = e2e::rampIndexOf(k, s.at(from));
            QVERIFY2(first >= 0,
                qPrintable(QStringLiteral("%1: %2 is no ramp value").arg(ch).arg(s.at(from))));
            for (int i = from; i < count; ++i)
                QVERIFY2(s.at(i) == e2e::rampValue(k, first + i - from),
                    qPrintable(QStringLiteral("%1[%2] = %3, expected %4")
                                   .arg(ch)
                                   .arg(i)
                                   .arg(double(s.at(i)))
                                   .arg(double(e2e::rampValue(k, first + i - from)))));
        }
        const QVector<float> &u = buffers.value(QStringLiteral("U1-1"));
        const QVector<float> &w = buffers.value(QStringLiteral("W1"));
        for (int i = 0; i < qMin(u.size(), w.size()); ++i)
            QVERIFY2(w.at(i) == 2 * u.at(i), qPrintable(QStringLiteral("W1[%1]").arg(i)));
    }

    // The auto-save file names the open channels and holds the buffer
    // files' `count` samples, value for value, in whole rows.
    void checkSaved(const QString &file, const QMap<QString, QVector<float>> &buffers, int count)
    {
        const QByteArray bytes = savetest::readAll(file);
        QVERIFY2(bytes.endsWith('\n'), qPrintable(file));
        const savetest::CsvFile csv = savetest::CsvFile::readFile(file);
        QCOMPARE(csv.channels, e2e::openChannels());
        QVERIFY(csv.wholeLines);
        QCOMPARE(csv.values.size(), count);
        for (int r = 0; r < count; ++r) {
            for (int k = 0; k < csv.channels.size(); ++k) {
                const float expected = buffers.value(csv.channels.at(k)).at(r);
                QVERIFY2(csv.values.at(r).at(k) == expected,
                    qPrintable(QStringLiteral("row %1 %2: %3, buffer %4")
                                   .arg(r)
                                   .arg(csv.channels.at(k))
                                   .arg(double(csv.values.at(r).at(k)))
                                   .arg(double(expected))));
            }
        }
    }

    // Waits until the run has recorded sample `index`: W1, the last column,
    // holds it in its buffer file.
    bool waitForSample(Korvanta &program, int index)
    {
        return program.waitUntil(
            [&] {
                QFile w1(root().appDir() + QStringLiteral("/buffer/W1.dat"));
                float sample = 0;
                return w1.open(QIODevice::ReadOnly) && w1.seek(qint64(index) * 4)
                    && w1.read(reinterpret_cast<char *>(&sample), 4) == 4 && sample != 0;
            },
            30000);
    }

    // Closes the root window as a window manager's close button does.
    bool closeWindow(Korvanta &program)
    {
        XWindows x;
        if (!x.isOpen())
            return false;
        unsigned long id = 0;
        program.waitUntil(
            [&] {
                for (const XWindows::Window &w : x.windowsOf(program.pid())) {
                    if (w.viewable && w.type == QLatin1String("NORMAL")
                        && w.size == QSize(1280, 800))
                        id = w.id;
                }
                return id != 0;
            },
            30000);
        return id != 0 && x.requestClose(id);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(XWindows().isOpen(), "needs an X server (the test runs under Xvfb)");
        mFixture = std::make_unique<HubFixture>(); // stub commands first on PATH, the root
        mFixture->stubs().add(QStringLiteral("sync"));
        mCard = std::make_unique<CardSimulator>(root().rootDir(), 0); // slot 1, "Unit1"
        mCard->setRawWordFunction(e2e::rampWords());
        QVERIFY(mCard->start());
        QVERIFY(mPanel.open(root()));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && mProgram)
            qWarning("The program's last log lines:\n%s", mProgram->lastLines().constData());
        mProgram.reset();
    }

    void cleanupTestCase()
    {
        mCard.reset();
        mFixture.reset();
    }

    void triggeredRunStopsAtItsLength()
    {
        QVERIFY(e2e::writeSettings(root()));
        mProgram = std::make_unique<Korvanta>(root(), mPanel);
        Korvanta &program = *mProgram;
        QVERIFY(program.start());

        // Start-up starts the run; the trigger comes about three seconds
        // into it and the run ends five seconds later by itself.
        QVERIFY(program.waitForLog("采集开始", 60000));
        QVERIFY(program.waitForLog("采集结束, 弹框关闭前", 60000));
        QByteArray missing;
        QVERIFY2(
            inOrder(program.out,
                { "采集开始", "resetData", reported("Pre-Trigger"), reported("Waiting trigger"),
                    reported("Measuring..."), "记录时间到", "采集结束", reported("Stop") },
                &missing),
            missing.constData());

        QVERIFY(closeWindow(program));
        QVERIFY(program.waitForExit(30000));
        QCOMPARE(program.exitCode(), 0);
        const QStringList errors = program.qmlErrors();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));

        QVERIFY2(switches(program.words)
                == (QList<QByteArray> { RunOn, MeasureOn, BuzzerOn, AlarmOutOn, MeasureOff,
                    BuzzerOff, AlarmOutOff, RunOff }),
            program.words.constData());
        QCOMPARE(e2e::panelWords(program.words).constLast(), RunOff);

        // 51 samples: one second of pre-trigger, then five seconds.
        const QMap<QString, QVector<float>> buffers = readBuffers(root());
        checkBuffers(buffers, 51, 0);
        if (QTest::currentTestFailed())
            return;
        const QVector<float> &u1 = buffers.value(QStringLiteral("U1-1"));
        for (int i = 0; i < 10; ++i)
            QVERIFY2(double(u1.at(i)) <= e2e::triggerLevel(), qPrintable(QString::number(i)));
        QVERIFY(double(u1.at(10)) > e2e::triggerLevel());

        // One alarm, raised at the first sample from the trigger on at or
        // above its level, closed by the stop at the last sample.
        const QVector<float> &u2 = buffers.value(QStringLiteral("U1-2"));
        int raised = 10;
        while (raised < 51 && double(u2.at(raised)) < e2e::alarmLevel())
            ++raised;
        QVERIFY(raised < 51);
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
            db.setDatabaseName(root().appDir() + QStringLiteral("/korvanta.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(
                QStringLiteral("select alarm, chName, error, startTime, stopTime from alarmMsg")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ALM1"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("U1-2"));
            QCOMPARE(q.value(2).toString(), QStringLiteral("level"));
            QCOMPARE(q.value(3).toString(), AlarmModel::timeText(quint64(raised), RecordInterval));
            QCOMPARE(q.value(4).toString(), AlarmModel::timeText(50, RecordInterval));
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("e2e"));

        const QStringList saved = savedFiles(root());
        QCOMPARE(saved.size(), 1);
        checkSaved(saved.first(), buffers, 51);
    }

    void runEndsOnSigterm()
    {
        e2e::Options options;
        options.trigger = false;
        options.recordTimeSec = 30;
        QVERIFY(e2e::writeSettings(root(), options));
        const QStringList before = savedFiles(root());
        mProgram = std::make_unique<Korvanta>(root(), mPanel);
        Korvanta &program = *mProgram;
        program.drainPanel(); // what the first program left in the attribute
        program.words.clear();
        QVERIFY(program.start());

        // The run's buffer files exist once it reports "Measuring...".
        QVERIFY(program.waitForLog(reported("Measuring..."), 60000));
        // Six seconds into the run, past U1-2's alarm level.
        QVERIFY(waitForSample(program, 59));
        QCOMPARE(::kill(pid_t(program.pid()), SIGTERM), 0);
        QVERIFY(program.waitForExit(30000));
        QCOMPARE(program.exitCode(), 0);
        QByteArray missing;
        QVERIFY2(inOrder(program.out, { "采集开始", "采集结束" }, &missing), missing.constData());
        const QStringList errors = program.qmlErrors();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));

        // The run's stop, the alarms' off words when one was raised, and the
        // run indicator off last.
        QVERIFY(!program.words.isEmpty());
        QCOMPARE(e2e::panelWords(program.words).constLast(), RunOff);
        QList<QByteArray> expected { RunOn, MeasureOn, MeasureOff, RunOff };
        if (switches(program.words).contains(AlarmOutOn)) {
            expected = QList<QByteArray> { RunOn, MeasureOn, BuzzerOn, AlarmOutOn, MeasureOff,
                BuzzerOff, AlarmOutOff, RunOff };
        }
        QVERIFY2(switches(program.words) == expected, program.words.constData());

        // Samples 0 and 1 are the acquisition's lead block, the same sample.
        const QMap<QString, QVector<float>> buffers = readBuffers(root());
        const int count = e2e::writtenCount(buffers.value(QStringLiteral("U1-1")));
        QVERIFY(count >= 60);
        checkBuffers(buffers, count, 1);
        if (QTest::currentTestFailed())
            return;
        for (const QString &ch : e2e::openChannels())
            QVERIFY2(buffers.value(ch).at(0) == buffers.value(ch).at(1), qPrintable(ch));

        QStringList saved = savedFiles(root());
        for (const QString &file : before)
            saved.removeOne(file);
        QCOMPARE(saved.size(), 1);
        checkSaved(saved.first(), buffers, count);
    }

    // Killed in the middle of a run, the program leaves an auto-save file
    // that holds every row the run recorded up to the sample in flight,
    // value for value, in whole rows: nothing waited in the program's memory.
    void rowsSurviveSigkill_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow(".qvd") << 0;
        QTest::newRow(".csv") << 1;
    }
    void rowsSurviveSigkill()
    {
        QFETCH(int, format);
        e2e::Options options;
        options.trigger = false;
        options.recordTimeSec = 30;
        options.autoFileSaveType = format;
        QVERIFY(e2e::writeSettings(root(), options));
        const QStringList before = savedFiles(root());
        mProgram = std::make_unique<Korvanta>(root(), mPanel);
        Korvanta &program = *mProgram;
        QVERIFY(program.start());

        QVERIFY(program.waitForLog(reported("Measuring..."), 60000));
        // Three seconds into the run.
        QVERIFY(waitForSample(program, 29));
        QCOMPARE(::kill(pid_t(program.pid()), SIGKILL), 0);
        QVERIFY(program.killed());

        // The buffer files are mapped: they hold what the run had recorded
        // when it was killed. Each sample is written to them and to the
        // auto-save file side by side, so either may be one sample ahead.
        const QMap<QString, QVector<float>> buffers = readBuffers(root());
        int count = INT_MAX;
        for (const QString &ch : e2e::openChannels())
            count = qMin(count, e2e::writtenCount(buffers.value(ch)));
        QVERIFY(count >= 30);

        QStringList saved = savedFiles(root());
        for (const QString &file : before)
            saved.removeOne(file);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().endsWith(format == 0 ? ".qvd" : ".csv"));
        QStringList channels;
        QVector<QVector<float>> rows;
        if (format == 0) {
            // The reader's rule: a trailing partial record is no record.
            const savetest::QvdFile f = savetest::QvdFile::readFile(saved.first());
            QVERIFY2(f.ok, qPrintable(f.error));
            channels = f.names;
            rows = f.values;
        } else {
            const savetest::CsvFile f = savetest::CsvFile::readFile(saved.first());
            channels = f.channels;
            rows = f.values;
        }
        QCOMPARE(channels, e2e::openChannels());
        QVERIFY2(rows.size() >= count - 1 && rows.size() <= count + 1,
            qPrintable(
                QStringLiteral("%1 rows saved, %2 samples recorded").arg(rows.size()).arg(count)));
        for (int r = 0; r < qMin(rows.size(), count); ++r) {
            for (int k = 0; k < channels.size(); ++k) {
                const float expected = buffers.value(channels.at(k)).at(r);
                QVERIFY2(rows.at(r).at(k) == expected,
                    qPrintable(QStringLiteral("row %1 %2: %3, buffer %4")
                                   .arg(r)
                                   .arg(channels.at(k))
                                   .arg(double(rows.at(r).at(k)))
                                   .arg(double(expected))));
            }
        }
    }
};

QTEST_MAIN(TestE2eRun)
#include "tst_e2e_run.moc"
