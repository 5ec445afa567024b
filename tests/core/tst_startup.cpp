#include "TestRoot.h"

#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private:
    struct Run
    {
        int exitCode;
        QByteArray out;
    };

    Run start(const TestRoot &root, const QString &url)
    {
        QProcess p;
        p.setWorkingDirectory(root.base());
        p.start(QStringLiteral(CORE_CHILD), {"start", url});
        if (!p.waitForFinished(60000))
            return {-1000, {}};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2000,
                p.readAllStandardOutput()};
    }

    QString writeDoc(const TestRoot &root, const QByteArray &qml)
    {
        const QString file = root.base() + "/root.qml";
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(qml);
        return QUrl::fromLocalFile(file).toString();
    }

private slots:
    void exitCodeIsTheEventLoops()
    {
        TestRoot root;
        const QString url = writeDoc(root, "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                                           "Window { Component.onCompleted: Qt.exit(7) }\n");
        const Run run = start(root, url);
        QCOMPARE(run.exitCode, 7);
        // The pool is sized whatever the number of cores, with 10 MiB stacks.
        QVERIFY2(run.out.contains("pool 24 10485760"), run.out.constData());
        // Start-up prepared the buffer folder and the log folders.
        QVERIFY(QFileInfo(root.appDir() + "/buffer").isDir());
        QVERIFY(QFileInfo(root.base() + "/logs").isDir());
        QVERIFY(QFile(root.appDir() + "/logs/log.txt").size() > 0);
    }

    void brokenRootDocument_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("broken") << QByteArray("import QtQuick 2.12\nWindow { nonsense: }\n");
    }
    void brokenRootDocument()
    {
        QFETCH(QByteArray, qml);
        TestRoot root;
        const QString url = qml.isEmpty()
                                ? QUrl::fromLocalFile(root.base() + "/absent.qml").toString()
                                : writeDoc(root, qml);
        const Run run = start(root, url);
        // -1 as the process's exit status.
        QCOMPARE(run.exitCode, 255);
        // It ended before the event loop ran.
        QVERIFY(!run.out.contains("pool"));
    }

    // The way out waits for the pool only until its deadline, and a
    // process still there at the deadline ends with the event loop's code,
    // however its teardown is stuck. A pool that ends in time is waited for
    // and the process ends as usual.
    void exitHonoursItsDeadline_data()
    {
        QTest::addColumn<QString>("budgetMs");
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("pool");
        QTest::addColumn<bool>("cut");
        QTest::newRow("task blocked") << "50" << "block" << 7 << QByteArray("pool busy") << true;
        QTest::newRow("task ended") << "600000" << "end" << 0 << QByteArray("pool done") << false;
    }
    void exitHonoursItsDeadline()
    {
        QFETCH(QString, budgetMs);
        QFETCH(QString, task);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, pool);
        QFETCH(bool, cut);
        QProcess p;
        p.start(QStringLiteral(CORE_CHILD), {"hardend", budgetMs, task});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(out.contains(pool), out.constData());
        QCOMPARE(out.contains("exit: deadline passed"), cut);
    }

    void programRootLoads()
    {
        TestRoot root;
        const QString url = "qrc:/ui/main.qml";
        QProcess p;
        p.setWorkingDirectory(root.base());
        p.start(QStringLiteral(CORE_CHILD), {"start", url});
        QVERIFY(p.waitForStarted());
        // The real root document stays up until told to go.
        QVERIFY(!p.waitForFinished(1500));
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
