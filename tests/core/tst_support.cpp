/*
 * Exercises the helpers that other tests lean on: the temporary root, the serial pair, the fifo,
 * the stub commands and the dialog answerer. Each slot builds its own helpers and lets them go at
 * the end of a scope, so no members are shared. The process environment is shared by all slots, so
 * a value set in one must be taken away again.
 */
#include "ModalAnswerer.h"
#include "PtyPair.h"
#include "StubCommands.h"
#include "TestRoot.h"
#include "platform/Paths.h"

#include <QMessageBox>
#include <QSerialPort>
#include <QtTest>

#include <memory>
#include <vector>

class TestSupport : public QObject
{
    Q_OBJECT
private slots:
    void testRootRestoresEnvironment()
    {
        // A value set beforehand tells restoring from mere unsetting: once the inner scope has
        // destroyed the root, "/before" must be back, while KORVANTA_APP_DIR must not be set.
        qputenv("KORVANTA_ROOT", "/before");
        {
            TestRoot root;
            QVERIFY(root.isValid());
            QVERIFY(root.writeFile("/etc/x.conf", "abc"));
            // Written through the root but read through platform::path, so both must resolve the
            // name to the same file.
            QFile f(platform::path("/etc/x.conf"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("abc"));
        }
        QCOMPARE(qgetenv("KORVANTA_ROOT"), QByteArray("/before"));
        QVERIFY(!qEnvironmentVariableIsSet("KORVANTA_APP_DIR"));
        qunsetenv("KORVANTA_ROOT");
    }

    void ptyPairCarriesBytes()
    {
        TestRoot root;
        PtyPair pty;
        QVERIFY(pty.start(root.path("/dev/ttyS9"), root.base() + "/sim"));
        QSerialPort a(root.path("/dev/ttyS9"));
        QSerialPort b(pty.linkB());
        QVERIFY(a.open(QIODevice::ReadWrite));
        QVERIFY(b.open(QIODevice::ReadWrite));
        // The explicit length matters: without it the literal would end at its first zero byte and
        // only 5A 01 would be sent.
        const QByteArray bytes("\x5A\x01\x00\x00\xFF", 5);
        a.write(bytes);
        QVERIFY(a.waitForBytesWritten(1000));
        QByteArray got;
        // Bytes may arrive in pieces, so they are gathered until all five are there. A second
        // without data ends the loop, and the comparison then fails instead of hanging.
        while (got.size() < bytes.size() && b.waitForReadyRead(1000))
            got += b.readAll();
        QCOMPARE(got, bytes);
    }

    void fifo()
    {
        TestRoot root;
        QVERIFY(makeFifo(root.path("/dev/spi_int0")));
        QVERIFY(QFileInfo(root.path("/dev/spi_int0")).exists());
        QVERIFY(!makeFifo(root.path("/dev/spi_int0"))); // already there
    }

    void stubsRecordCalls()
    {
        StubCommands stubs;
        QVERIFY(stubs.add("nmcli", "connected\n"));
        QProcess p;
        p.start("nmcli", {"dev", "wifi", "two words", "new\nline"});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.readAllStandardOutput(), QByteArray("connected\n"));
        // A call without arguments must still leave a record, an empty list, so two calls are
        // expected in the order they were made.
        p.start("nmcli", QStringList());
        QVERIFY(p.waitForFinished());
        const QList<QStringList> calls = stubs.calls("nmcli");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0), QStringList({"dev", "wifi", "two words", "new\nline"}));
        QCOMPARE(calls.at(1), QStringList());
    }

    // Calls made at once (three read-backs run side by side) are each
    // recorded whole: one record never interleaves with another.
    void stubsRecordConcurrentCalls()
    {
        StubCommands stubs;
        QVERIFY(stubs.add("nmcli", ""));
        const QStringList args {"dev", "show", "eth0"};
        const int rounds = 50, side = 6;
        for (int r = 0; r < rounds; ++r) {
            // QProcess cannot be copied or moved, so the vector holds pointers. Each round is
            // awaited before the next: at most six run together, 300 calls in all.
            std::vector<std::unique_ptr<QProcess>> running;
            for (int k = 0; k < side; ++k) {
                running.push_back(std::make_unique<QProcess>());
                running.back()->start("nmcli", args);
            }
            for (auto &p : running)
                QVERIFY(p->waitForFinished(30000));
        }
        const QList<QStringList> calls = stubs.calls("nmcli");
        QCOMPARE(calls.size(), rounds * side);
        for (const QStringList &call : calls)
            QCOMPARE(call, args);
    }

    void modalAnswerer()
    {
        // Must exist before question(), which blocks in its own event loop until the box is
        // closed.
        ModalAnswerer answer("No");
        const int result = QMessageBox::question(nullptr, "Title", "Delete the file?",
                                                 QMessageBox::Yes | QMessageBox::No);
        QVERIFY(answer.answered());
        QCOMPARE(result, int(QMessageBox::No));
        QVERIFY(answer.shownText().contains("Delete the file?"));
    }
};

// The message box needs a full application object, which the guiless main would not create.
QTEST_MAIN(TestSupport)
#include "tst_support.moc"
