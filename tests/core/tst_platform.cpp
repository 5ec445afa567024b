/*
 * Checks the platform helpers (paths, external commands, device files, nested waits, log budget)
 * without hardware or a GUI. Device tests set up a TestRoot first, so an absolute name such as
 * /dev/spi_int1 resolves inside its folder; they put a FIFO there, open the device on it and only
 * then feed it through writeFifo, with a pool thread on the other side of the read. The wait tests
 * use real timers with wide margins, while the log budget runs on a clock that the test sets. A
 * slot ending in _data supplies the rows that the slot of the same name fetches.
 */
#include "platform/CommandRunner.h"
#include "platform/EventDevice.h"
#include "platform/LogBudget.h"
#include "platform/NestedWait.h"
#include "platform/Paths.h"
#include "platform/SpiDevice.h"

#include "StubCommands.h"
#include "TestRoot.h"

#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Writes to a FIFO from the test side (which opened nothing else).
void writeFifo(const QString &file, const QByteArray &data)
{
    // A write-only open of a FIFO blocks until a reader holds it open, so the device under test
    // must be opened before this is called.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    // The largest piece sent here is 700 bytes, below Linux's PIPE_BUF of 4096, so each piece
    // enters the pipe as one unit.
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}
} // namespace

// The class has no fields, so each slot builds the root, stubs and devices it needs and leaves
// nothing in the object for the next one.
class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void pathsFollowTheRoot()
    {
        {
            // The inner braces end the root's life before the variables are cleared, so the later
            // checks run with no root in force.
            TestRoot root;
            QCOMPARE(platform::path("/dev/spi_int0"), root.rootDir() + "/dev/spi_int0");
            QCOMPARE(platform::path("/opt/korvanta/logs"), root.rootDir() + "/opt/korvanta/logs");
            QCOMPARE(platform::appDir(), root.appDir());
        }
        qunsetenv("KORVANTA_ROOT");
        qunsetenv("KORVANTA_APP_DIR");
        QCOMPARE(platform::path("/sys/devices/platform/t836_gpio/x"),
                 QString("/sys/devices/platform/t836_gpio/x"));
        // Without a setting the application directory is the executable's folder.
        QCOMPARE(platform::appDir(), QCoreApplication::applicationDirPath());
    }

    void commandRunner()
    {
        StubCommands stubs;
        QVERIFY(stubs.add("tool", "line one\n", 3));
        // Outside values pass as single arguments: no shell sees them.
        const QStringList args = {"a b", "x; rm -rf /", "$(id)", ""};
        // The blank, the semicolon, the $() and the empty last argument must all arrive as four
        // separate arguments; a shell would split, expand or drop them.
        const platform::CommandResult r = platform::runCommand("tool", args);
        QVERIFY(r.started);
        // A command that ran and returned 3 counts as started but not as ok().
        QCOMPARE(r.exitCode, 3);
        QVERIFY(!r.ok());
        QCOMPARE(r.out, QByteArray("line one\n"));
        QCOMPARE(stubs.calls("tool"), QList<QStringList>({args}));

        // A command that cannot be found shows up as started == false, which keeps it apart from
        // one that ran and failed.
        QVERIFY(!platform::runCommand("no-such-tool-here", {}).started);

        QVERIFY(stubs.addScript("slow", "sleep 5"));
        platform::CommandOptions quick;
        // 100 ms against a 5 s sleep: the command must be reported as both started and timed out.
        quick.timeoutMs = 100;
        const platform::CommandResult slow = platform::runCommand("slow", {}, quick);
        QVERIFY(slow.started);
        QVERIFY(slow.timedOut);

        platform::CommandOptions withInput;
        withInput.input = "fed\n";
        withInput.processEvents = true;
        // cat copies its standard input to its output, so getting "fed\n" back proves the input
        // reached the child.
        QVERIFY(stubs.addScript("echoin", "cat"));
        QCOMPARE(platform::runCommand("echoin", {}, withInput).out, QByteArray("fed\n"));
    }

    void eventDeviceReadsWholeEvents()
    {
        TestRoot root;
        QVERIFY(makeFifo(root.path("/dev/spi_int1")));
        platform::EventDevice dev;
        QVERIFY(dev.open("/dev/spi_int1"));
        auto reader = QtConcurrent::run([&dev] {
            char buf[4];
            return dev.read(buf, 4);
        });
        writeFifo(root.path("/dev/spi_int1"), "ab");
        // writeFifo has closed its end after "ab"; the read must wait through that gap instead of
        // returning 2 or an end of file. The pause gives an early return time to show.
        QThread::msleep(20);
        QVERIFY(!reader.isFinished());
        writeFifo(root.path("/dev/spi_int1"), "cd");
        QCOMPARE(reader.result(), 4);
    }

    void eventDeviceStops()
    {
        TestRoot root;
        QVERIFY(makeFifo(root.path("/dev/spi_int6")));
        platform::EventDevice dev;
        QVERIFY(dev.open("/dev/spi_int6"));
        auto reader = QtConcurrent::run([&dev] {
            char buf[4];
            return dev.read(buf, 4);
        });
        // Gives the pool thread time to block in read(), so that stop() has a waiting reader to
        // release.
        QThread::msleep(20);
        dev.stop();
        QCOMPARE(reader.result(), -1);
        // After reset() the same device reads again without a new open(); the four bytes wait in
        // the FIFO until read() fetches them.
        dev.reset();
        writeFifo(root.path("/dev/spi_int6"), "wxyz");
        char buf[4];
        QCOMPARE(dev.read(buf, 4), 4);

        // No FIFO was made under this name, so open() fails, and a read on the unopened device
        // returns -1 at once instead of blocking.
        platform::EventDevice missing;
        QVERIFY(!missing.open("/dev/spi_int5"));
        QCOMPARE(missing.read(buf, 4), -1);
    }

    void spiDeviceOnFifo()
    {
        TestRoot root;
        QVERIFY(makeFifo(root.path("/dev/spidev1.0")));
        platform::SpiDevice dev;
        QVERIFY(dev.open("/dev/spidev1.0"));
        QVERIFY(dev.isFifo());
        // A FIFO knows no SPI ioctls, yet setting mode and speed succeeds and the mode reads back
        // as written.
        QCOMPARE(dev.writeMode(2), 0);
        uint32_t mode = 0;
        QCOMPARE(dev.readMode(&mode), 0);
        QCOMPARE(mode, 2u);
        QCOMPARE(dev.setMaxSpeed(2000000), 0);

        // A frame written in pieces is read whole.
        QByteArray frame(1300, '\0');
        // As 7 is odd, the low byte of i * 7 takes all 256 values before repeating, so a shift of
        // fewer than 256 bytes shows in the comparison.
        for (int i = 0; i < frame.size(); ++i)
            frame[i] = char(i * 7);
        auto writer = QtConcurrent::run([&] {
            writeFifo(root.path("/dev/spidev1.0"), frame.left(700));
            QThread::msleep(20);
            writeFifo(root.path("/dev/spidev1.0"), frame.mid(700));
        });
        QByteArray got(1300, '\0');
        QCOMPARE(dev.readAt(0, got.data(), got.size()), 1300);
        QCOMPARE(got, frame);
        // The writer uses root and frame by reference, so it must be done before they go out of
        // scope.
        writer.waitForFinished();

        platform::SpiDevice closed;
        QCOMPARE(closed.readAt(0, got.data(), 4), -1);
    }

    // A wait for what will come is generous (it ends when it comes); a short
    // wait only shows that nothing came.
    void waitForSignal_data()
    {
        QTest::addColumn<int>("firesAfter");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("came");
        QTest::newRow("signal within the time") << 10 << 60000 << true;
        QTest::newRow("signal after the time") << 60000 << 50 << false;
    }

    void waitForSignal()
    {
        QFETCH(int, firesAfter);
        QFETCH(int, waitMs);
        QFETCH(bool, came);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(firesAfter);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(platform::waitForSignal(&timer, &QTimer::timeout, waitMs), came);
        // A signal that came ends the wait long before its time.
        if (came)
            QVERIFY(elapsed.elapsed() < waitMs / 2);
    }

    void untilEndsOnWake_data()
    {
        QTest::addColumn<bool>("doneOnWake");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("woken and done: ends early") << true << 60000;
        // A wake while not done only starts another turn: the time runs out.
        QTest::newRow("woken but not done: waits on") << false << 200;
    }

    void untilEndsOnWake()
    {
        QFETCH(bool, doneOnWake);
        QFETCH(int, waitMs);
        platform::NestedWait wait;
        bool done = false;
        int wakes = 0;
        // The timer sets done before it wakes the wait, because the wake makes until() look at the
        // condition again.
        QTimer::singleShot(10, [&] {
            done = doneOnWake;
            ++wakes;
            wait.wake();
        });
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(wait.until(waitMs, [&] { return done; }), doneOnWake);
        QCOMPARE(wakes, 1);
        if (doneOnWake)
            QVERIFY(elapsed.elapsed() < waitMs / 2);
        else
            QVERIFY(elapsed.elapsed() >= waitMs);
    }

    void waitEventsRunsQueuedCalls()
    {
        bool ran = false;
        QObject target;
        // A queued call runs only when the event loop turns, so ran stays false until waitEvents()
        // turns it.
        QMetaObject::invokeMethod(&target, [&ran] { ran = true; }, Qt::QueuedConnection);
        QVERIFY(!ran);
        platform::waitEvents(100);
        QVERIFY(ran);
    }

    // A link's log budget on a clock the test sets: each line asked for at
    // its moment is written or held back, and the first written after some
    // were held back tells how many.
    void logBudget_data()
    {
        QTest::addColumn<int>("perSecond");
        QTest::addColumn<QList<int>>("moments"); // ms of each line asked for
        QTest::addColumn<QString>("written"); // per line: 'w' written, '-' held back
        QTest::addColumn<QList<int>>("notes"); // held-back count each written line tells

        QTest::newRow("within the budget") << 3 << QList<int> { 0, 10, 999 } << "www"
                                           << QList<int> { 0, 0, 0 };
        // With 2 per second, 0 and 1 are written, 2 and 3 held back; 1001 opens a new second and
        // tells 2, and 1002 has nothing left to tell.
        QTest::newRow("past it, told in the next second")
            << 2 << QList<int> { 0, 1, 2, 3, 1001, 1002 } << "ww--ww"
            << QList<int> { 0, 0, 2, 0 };
        QTest::newRow("a flood in one second writes the budget")
            << 1 << QList<int> { 5, 5, 5, 5, 5, 5 } << "w-----" << QList<int> { 0 };
        // The second runs from 500, so 1400 (900 ms on) is held back, while 1500 (1000 ms on)
        // starts the next and tells 1.
        QTest::newRow("the second starts at its first line")
            << 1 << QList<int> { 500, 1400, 1500, 1600 } << "w-w-" << QList<int> { 0, 1 };
    }

    void logBudget()
    {
        QFETCH(int, perSecond);
        QFETCH(QList<int>, moments);
        QFETCH(QString, written);
        QFETCH(QList<int>, notes);
        LogBudget budget(perSecond);
        qint64 now = 0;
        budget.setClock([&now] { return now; });
        QString seen;
        QList<int> told;
        for (int moment : moments) {
            now = moment;
            // The -1 is a marker: take() must overwrite it when it grants a line and leave it
            // alone when it refuses.
            LogBudget::HeldLines note { -1 };
            if (budget.take(&note)) {
                seen += QLatin1Char('w');
                told.append(note.count);
            } else {
                seen += QLatin1Char('-');
                QCOMPARE(note.count, -1); // untouched
            }
        }
        QCOMPARE(seen, written);
        QCOMPARE(told, notes);
        // The total keeps counting after a note has told its share: in the row with moments 1001
        // and 1002 it is still 2.
        QCOMPARE(budget.heldBackTotal(), qint64(written.count(QLatin1Char('-'))));
    }

    // What a line adds: nothing at all without lines held back (no blank,
    // no quotes), else their count.
    void heldLinesInALine()
    {
        // ignoreMessage() fails the test if a message with exactly this text never arrives, so it
        // is the check itself.
        QTest::ignoreMessage(QtInfoMsg, "line");
        qInfo() << "line" << LogBudget::HeldLines { 0 };
        QTest::ignoreMessage(QtInfoMsg, "line (3 lines held back)");
        qInfo() << "line" << LogBudget::HeldLines { 3 };
    }
};

// Creates a QCoreApplication, which the timers, queued calls and applicationDirPath() need.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
