/*
 * Runs a child program in a process of its own and checks what its logging leaves behind: the log
 * file and its backup, the console output, the exit status and the crash file. The first argument
 * selects what the child does. Each test sets up its TestRoot, and any stub commands, before the
 * child starts. Tests that expect death by a signal go through runForStatus, the others use
 * QProcess directly.
 */
#include "TestRoot.h"
#include "StubCommands.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>

#include <sys/syscall.h>

namespace {
// CORE_CHILD has to expand to a string literal, since QStringLiteral takes nothing else.
QString childPath()
{
    return QStringLiteral(CORE_CHILD);
}


// Runs the child through a shell that reports how it ended: "status=139"
// for SIGSEGV, as a person at a terminal would see it.
int runForStatus(const QStringList &args, QByteArray *stdErr = nullptr)
{
    QProcess p;
    // The second "sh" fills $0, so the child's path becomes $1 and "$@" passes each argument on
    // unsplit. The status goes to standard error, behind whatever the child wrote there.
    p.start("sh", QStringList{"-c", "\"$@\"; echo \"status=$?\" >&2", "sh", childPath()} + args);
    if (!p.waitForFinished(60000))
        return -1;
    const QByteArray err = p.readAllStandardError();
    if (stdErr)
        *stdErr = err;
    // The first match counts, so the child itself must not print "status=" with digits. Without a
    // match, as after a timeout, the result is -1.
    const QRegularExpressionMatch m = QRegularExpression("status=(\\d+)").match(QString(err));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

class TestMessageLog : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat()
    {
        TestRoot root;
        QProcess p;
        p.start(childPath(), {"hello"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        const QByteArray file = readBytes(root.appDir() + "/logs/log.txt");
        const QStringList lines = QString::fromUtf8(file).split('\n', QString::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Time to the millisecond, then a hexadecimal number.
        const QString stamp = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} 0x[0-9a-f]+";
        // The level is padded to ten columns. The source line is matched as any number, so edits
        // to the child do not break the test.
        QRegularExpression info("^INFO      " + stamp + " core_child\\.cpp \\d+    hello$");
        QRegularExpression warn("^WARN      " + stamp + " unknown 0    no position$");
        QVERIFY2(info.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(warn.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
        // The console gets the same lines: info and warning on standard output.
        QCOMPARE(p.readAllStandardOutput(), file);
    }

    void rotation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        // The limit itself still fits: 0xA00000 is 10 * 1024 * 1024 bytes, and only one byte more
        // makes the log rotate.
        QTest::newRow("exactly 10 MiB") << qint64(0xA00000) << false;
        QTest::newRow("above 10 MiB") << qint64(0xA00001) << true;
    }
    void rotation()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        TestRoot root;
        const QString logs = root.appDir() + "/logs";
        QVERIFY(QDir().mkpath(logs));
        QFile old(logs + "/log1.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A backup with known content shows whether rotation replaced it or left it alone.
        old.write("older backup\n");
        old.close();

        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(childPath(), {"rotate", QString::number(size)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        const QByteArray log = readBytes(logs + "/log.txt");
        if (rotates) {
            // The full size also proves that the 13 bytes of the older backup are gone.
            QCOMPARE(QFileInfo(logs + "/log1.txt").size(), size);
            QVERIFY(log.startsWith("INFO"));
            QVERIFY(log.endsWith("message 1000\n"));
            QCOMPARE(log.count('\n'), 1);
        } else {
            QCOMPARE(readBytes(logs + "/log1.txt"), QByteArray("older backup\n"));
            QVERIFY(QFileInfo(logs + "/log.txt").size() > size);
            QVERIFY(log.endsWith("message 1000\n"));
        }
    }

    void nestedMessageDropped()
    {
        TestRoot root;
        QProcess p;
        p.start(childPath(), {"nested"});
        QVERIFY(p.waitForStarted());
        // The big line reaches the file, then the console write blocks on
        // the full pipe that nobody reads yet: the signal must come in there.
        // Polled without an event loop, which would read the pipe.
        const QString log = root.appDir() + "/logs/log.txt";
        const QString syscall = QStringLiteral("/proc/%1/syscall").arg(p.processId());
        // The kernel shows the call number in decimal and its arguments in hexadecimal, so this
        // prefix means a write to descriptor 1, standard output.
        const QByteArray blockedInWrite = QByteArray::number(SYS_write) + " 0x1 ";
        QElapsedTimer t;
        t.start();
        while (!readBytes(syscall).startsWith(blockedInWrite) && t.elapsed() < 60000)
            QThread::msleep(10);
        QVERIFY(readBytes(syscall).startsWith(blockedInWrite));
        // More than 256 KiB are in the file already, so the signal finds the child past the file
        // write and inside the console write.
        QVERIFY(QFileInfo(log).size() > 256 * 1024);
        ::kill(pid_t(p.processId()), SIGUSR1);
        // Leaves time for the signal to be handled while the pipe is still full. waitForFinished()
        // then reads the pipe, which lets the child go on.
        QThread::msleep(50);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        const QByteArray file = readBytes(log);
        QVERIFY(!file.contains("nested"));
        QVERIFY(file.endsWith("    after\n"));
        // The big line and "after": logging works again once the nested message has been dropped.
        QCOMPARE(file.count('\n'), 2);
    }

    void fatalReachesFileAndStderrBeforeAbort()
    {
        TestRoot root;
        QByteArray err;
        // A shell reports death by a signal as 128 plus its number, here 128 + 6 = 134.
        QCOMPARE(runForStatus({"fatal"}, &err), 128 + SIGABRT);
        QVERIFY(err.contains("FATAL") && err.contains("fatal message 42"));
        const QByteArray file = readBytes(root.appDir() + "/logs/log.txt");
        QVERIFY(file.startsWith("FATAL     "));
        QVERIFY(file.contains("    fatal message 42\n"));
    }

    void unwritableLogFolderKeepsConsole()
    {
        TestRoot root;
        // A file where the folder should be: it cannot be created.
        QFile blocker(root.appDir() + "/logs");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess p;
        p.start(childPath(), {"hello"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("    hello\n"));
    }

    void crashLog()
    {
        TestRoot root;
        QVERIFY(root.makeDir("/opt"));
        StubCommands stubs;
        // The debugger's argument list tells what it was asked to do.
        QVERIFY(stubs.addScript("gdb", "echo \"backtrace of $*\""));
        // Writing the crash file must not swallow the signal: the child still has to die of
        // SIGSEGV, status 139.
        QCOMPARE(runForStatus({"segv"}), 128 + SIGSEGV);

        const QStringList files = QDir(root.path("/opt")).entryList({"crash-T836-*.log"});
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression("^crash-T836-\\d{8}-\\d{6}\\.log$").match(files.at(0)).hasMatch(),
                 qPrintable(files.at(0)));
        const QByteArray crash = readBytes(root.path("/opt/") + files.at(0));
        QVERIFY2(crash.startsWith("Error: signal -- SIGSEGV\n"), crash.constData());
        // The stub joins its arguments with spaces, so "thread apply all bt" appears without
        // quotes. The comparison stops before the process number, which differs from run to run.
        QVERIFY2(crash.contains("backtrace of -q --batch --ex=thread apply all bt --ex=quit --pid="),
                 crash.constData());

        // The name carries the local time of the crash.
        const QString stamp = files.at(0).mid(11, 15);
        const QDateTime when = QDateTime::fromString(stamp, "yyyyMMdd-HHmmss");
        QVERIFY(when.isValid());
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120);
    }

    void crashFileUnopenableStillReraises()
    {
        TestRoot root; // no "/opt" folder below the root: the file cannot open
        StubCommands stubs;
        QVERIFY(stubs.add("gdb", "should not run\n"));
        QCOMPARE(runForStatus({"segv"}), 128 + SIGSEGV);
        // With no file to write to, the debugger is not even started.
        QVERIFY(stubs.calls("gdb").isEmpty());
    }
};

// No test needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
