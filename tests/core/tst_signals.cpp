// SIGINT and SIGTERM end the real program the way a window close does: the
// event loop ends, the run indicator goes off and the loop's exit code is
// returned, instead of the process dying where it stands.
#include "CardSimulator.h"
#include "E2eSettings.h"
#include "HubFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {
const QByteArray RunOn = "0x01000001";
const QByteArray RunOff = "0x01000000";
} // namespace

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
        HubFixture fixture;
        TestRoot &root = fixture.root();
        CardSimulator card(root.rootDir(), 0);
        QVERIFY(card.start());
        e2e::FrontPanelReader panel;
        QVERIFY(panel.open(root));
        const QByteArray &words = panel.received();

        QProcess program;
        program.setWorkingDirectory(root.base());
        program.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray out;
        connect(&program, &QProcess::readyRead, [&] { out += program.readAll(); });
        program.start(QStringLiteral(KORVANTA_EXE), QStringList());
        QVERIFY(program.waitForStarted());

        QElapsedTimer clock;
        clock.start();
        while (!out.contains("boot end") && program.state() == QProcess::Running
            && clock.elapsed() < 60000) {
            QTest::qWait(50);
            panel.read();
        }
        QVERIFY2(out.contains("boot end"), out.right(3000).constData());
        QTest::qWait(300);

        // Twice: the second arrives while the program ends and changes
        // nothing.
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY2(program.waitForFinished(30000), out.right(3000).constData());
        out += program.readAll();
        panel.read();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(words.contains(RunOn));
        QVERIFY2(words.endsWith(RunOff), words.right(200).constData());
        // It ended idle: no run was stopped on the way out.
        QVERIFY(!out.contains("stop without prompt"));
    }
};

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"
