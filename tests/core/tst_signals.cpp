// SIGINT and SIGTERM end the real program the way a window close does: the
// event loop ends, the run indicator goes off and the loop's exit code is
// returned, instead of the process dying where it stands.
#include "ProgramOnCard.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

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
};

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"
