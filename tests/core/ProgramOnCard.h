#pragma once

// The real program started as the instrument starts it, on a fresh test
// root with a simulated card in slot 1 ("Unit1"): the words it writes to the
// front-panel attribute and its merged output are collected. The end-to-end
// tests build it with KORVANTA_EXE naming the program.

#include "CardSimulator.h"
#include "E2eSettings.h"
#include "HubFixture.h"

#include <QProcess>
#include <QtTest>

namespace e2e {

// The run indicator's words on the front panel.
const QByteArray RunOn = "0x01000001";
const QByteArray RunOff = "0x01000000";

struct ProgramOnCard
{
    HubFixture fixture; // stub commands first on PATH, the test root
    TestRoot &root = fixture.root();
    CardSimulator card { root.rootDir(), 0 };
    FrontPanelReader panel;
    const QByteArray &words = panel.received();
    QProcess program;
    QByteArray out;

    // Starts the card, the panel's reader and then the program; a failure
    // fails the test (check QTest::currentTestFailed()).
    void start()
    {
        QVERIFY(card.start());
        QVERIFY(panel.open(root));
        program.setWorkingDirectory(root.base());
        program.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&program, &QProcess::readyRead, [this] { out += program.readAll(); });
        program.start(QStringLiteral(KORVANTA_EXE), QStringList());
        QVERIFY(program.waitForStarted());
    }

    // The program, told to end, ends within `ms` by returning 0; its last
    // output and panel words are taken in.
    void checkEndsCleanly(int ms = 30000)
    {
        QVERIFY2(program.waitForFinished(ms), out.right(3000).constData());
        out += program.readAll();
        panel.read();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

} // namespace e2e
