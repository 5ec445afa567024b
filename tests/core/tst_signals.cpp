// SIGINT and SIGTERM end the real program the way a window close does: the
// event loop ends, the run indicator goes off and the loop's exit code is
// returned, instead of the process dying where it stands. It ends promptly
// whatever the server link is doing.
#include "KespPlatform.h"
#include "ProgramOnCard.h"
#include "XWindows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>

using e2e::RunOff;
using e2e::RunOn;

class TestSignals : public QObject
{
    Q_OBJECT
private slots:
    void endsLikeAWindowClose_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void endsLikeAWindowClose()
    {
        QFETCH(int, signal);
        e2e::ProgramOnCard run;
        run.start();
        if (QTest::currentTestFailed())
            return;

        QElapsedTimer clock;
        clock.start();
        while (!run.out.contains("boot end") && run.program.state() == QProcess::Running
            && clock.elapsed() < 60000) {
            QTest::qWait(50);
            run.panel.read();
        }
        QVERIFY2(run.out.contains("boot end"), run.out.right(3000).constData());
        QTest::qWait(300);

        // Twice: the second arrives while the program ends and changes
        // nothing.
        QCOMPARE(::kill(pid_t(run.program.processId()), signal), 0);
        QCOMPARE(::kill(pid_t(run.program.processId()), signal), 0);
        run.checkEndsCleanly();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(run.words.contains(RunOn));
        QVERIFY2(run.words.endsWith(RunOff), run.words.right(200).constData());
        // It ended idle: no run was stopped on the way out.
        QVERIFY(!run.out.contains("stop without prompt"));
    }

    // With the server link switched on, the program is told to end while the
    // link is in one of its states: "unreachable" (nothing listens: it waits
    // to try again), "reachable" (registered with a platform that answers
    // its heartbeats) or "silent" (a listener that accepts and never
    // answers: the attempt is under way).
    void endsWhateverTheServerLinkDoes_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("end"); // "SIGTERM", "SIGINT" or "close"
        QTest::newRow("unreachable, SIGTERM") << "unreachable"
                                              << "SIGTERM";
        QTest::newRow("reachable, window closed") << "reachable"
                                                  << "close";
        QTest::newRow("silent, SIGINT") << "silent"
                                        << "SIGINT";
    }
    void endsWhateverTheServerLinkDoes()
    {
        QFETCH(QString, server);
        QFETCH(QString, end);
        XWindows x;
        QVERIFY2(x.isOpen(), "needs an X server (the test runs under Xvfb)");

        std::unique_ptr<PlatformHost> host;
        QTcpServer listener;
        QList<QTcpSocket *> accepted; // held open, never answered
        int port = 0;
        if (server == QLatin1String("reachable")) {
            host.reset(new PlatformHost("127.0.0.1", 0));
            port = host->port();
        } else {
            QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
            port = listener.serverPort();
            if (server == QLatin1String("unreachable"))
                listener.close(); // the port now refuses
            else
                connect(&listener, &QTcpServer::newConnection, [&] {
                    while (QTcpSocket *s = listener.nextPendingConnection())
                        accepted << s;
                });
        }
        QVERIFY(port > 0);

        e2e::ProgramOnCard run;
        QVERIFY(run.root.writeFile(QStringLiteral("/opt/korvanta/KESP.ini"),
            QStringLiteral("[General]\nIP=127.0.0.1\nPORT=%1\n").arg(port).toUtf8()));
        QVERIFY(writeBytes(run.root.appDir() + QStringLiteral("/config/system.conf"),
            "{\"gpsSwitch\": true}"));
        run.start();
        if (QTest::currentTestFailed())
            return;

        // The link's first attempt comes 10 s after it was switched on.
        const auto inState = [&] {
            run.panel.read();
            if (server == QLatin1String("unreachable"))
                return run.out.contains("kesp conn error");
            if (server == QLatin1String("reachable"))
                return run.out.contains("kesp conn success")
                    && !host->platform().registrations().isEmpty();
            return !accepted.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            (inState() && run.out.contains("boot end")) || run.program.state() != QProcess::Running,
            run.out.right(3000).constData(), 90000);
        QVERIFY2(run.program.state() == QProcess::Running, run.out.right(3000).constData());

        QElapsedTimer ending;
        ending.start();
        if (end == QLatin1String("close")) {
            unsigned long rootId = 0;
            for (const XWindows::Window &w : x.windowsOf(run.program.processId()))
                if (w.viewable && w.type == QLatin1String("NORMAL"))
                    rootId = w.id;
            QVERIFY(rootId != 0);
            QVERIFY(x.requestClose(rootId));
        } else {
            const int signal = end == QLatin1String("SIGINT") ? SIGINT : SIGTERM;
            QCOMPARE(::kill(pid_t(run.program.processId()), signal), 0);
        }
        // Meant to end within 2 s; the bound leaves room for a loaded machine
        // and still tells a program that hangs on its link (or ends only once
        // a heartbeat window has run out) from one that ends.
        run.checkEndsCleanly(20000);
        if (QTest::currentTestFailed())
            return;
        qInfo("ended %lld ms after it was told", ending.elapsed());
        QVERIFY2(run.words.endsWith(RunOff), run.words.right(200).constData());
    }
};

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"
