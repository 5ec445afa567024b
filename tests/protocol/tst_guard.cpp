#include "platform/CommandRunner.h"

#include "HubFixture.h"

#include <QtTest>

// No test reaches the real system programs: behind any test's own stubs,
// every test executable finds failing stand-ins first on PATH.
class TestGuard : public QObject
{
    Q_OBJECT
private slots:
    void realProgramsAreOutOfReach_data()
    {
        QTest::addColumn<QString>("program");
        for (const char *name : { "sudo", "nmcli", "mkfs", "useradd", "userdel", "mount", "umount",
                 "ifconfig", "chmod", "hwclock", "dpkg" })
            QTest::newRow(name) << name;
    }

    void realProgramsAreOutOfReach()
    {
        QFETCH(QString, program);
        const QString guardDir = qEnvironmentVariable("KORVANTA_TEST_GUARD_DIR");
        QVERIFY(!guardDir.isEmpty());
        QCOMPARE(QStandardPaths::findExecutable(program), guardDir + '/' + program);
        const platform::CommandResult r = platform::runCommand(program, { "--version" });
        QVERIFY(r.started);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("never run by a test"));
    }

    // The hub fixture's stubs answer in front of the guard, and go away with it.
    void fixtureStubsComeFirst()
    {
        const QString guardDir = qEnvironmentVariable("KORVANTA_TEST_GUARD_DIR");
        {
            HubFixture f;
            QCOMPARE(QStandardPaths::findExecutable("sudo"), f.stubs().dir() + "/sudo");
            QCOMPARE(QStandardPaths::findExecutable("nmcli"), f.stubs().dir() + "/nmcli");
        }
        QCOMPARE(QStandardPaths::findExecutable("sudo"), guardDir + "/sudo");
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
