// The alarm log: "korvanta.db" in the application folder, its lists, its
// order of writes across threads, and what a killed or broken file leaves.
#include "model/AlarmLog.h"
#include "model/AlarmModel.h"

#include "LogCapture.h"
#include "TestRoot.h"

#include <QApplication>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <thread>

namespace {

AlarmMessage entry(int id, const QString &alarm, const QString &chName = QStringLiteral("U1-1"))
{
    AlarmMessage m;
    m.id = id;
    m.alarm = alarm;
    m.chName = chName;
    m.error = QStringLiteral("level");
    m.startTime = ModelBase::formatTime(id * 10);
    return m;
}

QList<int> idsOf(const QJsonArray &rows)
{
    QList<int> ids;
    for (const QJsonValue &v : rows)
        ids << v.toObject().value("id").toInt();
    return ids;
}

QList<int> range(int from, int to) // inclusive, either direction
{
    QList<int> ids;
    for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
        ids << i;
    return ids;
}

// The child: writes alarms into the log at `file` as a run does (inserts,
// closes, a commit now and then) until it is killed.
int insertUntilKilled(const QString &file)
{
    AlarmLog log(file);
    log.startRun();
    bool told = false;
    for (int id = 1;; ++id) {
        log.insert(entry(id, QStringLiteral("ALM%1").arg(id % 8 + 1)));
        if (id > 1)
            log.update(id - 1, ModelBase::formatTime(id * 10));
        if (id % 200 == 0) {
            log.flushAndSelect(1, QString());
            if (!told) {
                std::printf("writing\n");
                std::fflush(stdout);
                told = true;
            }
        }
    }
}

} // namespace

class TestAlarmLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> mRoot;
    QString dbFile() const { return mRoot->appDir() + "/korvanta.db"; }

private slots:
    void init()
    {
        mRoot.reset(new TestRoot);
        QVERIFY(QDir().mkpath(mRoot->appDir()));
    }
    void cleanup() { mRoot.reset(); }

    void lists_data()
    {
        QTest::addColumn<int>("history");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("latest 100 of 150") << 1 << "" << range(150, 51);
        QTest::newRow("first 100 of 150") << 0 << "" << range(100, 1);
        // Every third row is ALM3 (ids 3, 6, … 150).
        QTest::newRow("latest ALM3") << 1 << "ALM3" << [] {
            QList<int> ids;
            for (int i = 150; i >= 3; i -= 3)
                ids << i;
            return ids;
        }();
        QTest::newRow("first ALM3") << 0 << "ALM3" << [] {
            QList<int> ids;
            for (int i = 150; i >= 3; i -= 3)
                ids << i;
            return ids;
        }();
        QTest::newRow("a number without rows") << 1 << "ALM8" << QList<int> {};
    }
    void lists()
    {
        QFETCH(int, history);
        QFETCH(QString, source);
        QFETCH(QList<int>, ids);
        AlarmLog log(dbFile());
        QVERIFY(log.isOpen());
        log.startRun();
        for (int id = 1; id <= 150; ++id)
            log.insert(entry(id, QStringLiteral("ALM%1").arg((id - 1) % 3 + 1)));
        QCOMPARE(idsOf(log.flushAndSelect(history, source)), ids);
        QCOMPARE(idsOf(log.select(history, source)), ids);
        log.endRun();
    }

    // A row as the screens get it, with texts that must stay texts.
    void rowsKeepTheirValues()
    {
        AlarmLog log(dbFile());
        log.startRun();
        AlarmMessage m = entry(7, "ALM2", "U1-1'); delete from alarmMsg; --");
        log.insert(m);
        log.update(7, "0d 00:00:01.000");
        const QJsonArray rows = log.select(1, "ALM2");
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value("id").toInt(), 7);
        QCOMPARE(row.value("alarm").toString(), QStringLiteral("ALM2"));
        QCOMPARE(row.value("chName").toString(), m.chName);
        QCOMPARE(row.value("error").toString(), QStringLiteral("level"));
        QCOMPARE(row.value("startTime").toString(), m.startTime);
        QCOMPARE(row.value("stopTime").toString(), QStringLiteral("0d 00:00:01.000"));
        // A source from outside is a value, not SQL.
        QCOMPARE(log.select(1, "ALM2' or '1'='1").size(), 0);
        log.endRun();
    }

    // Writes from another thread wait for the log's thread, in the order
    // they were asked for: a close never overtakes its open.
    void foreignThreadWritesKeepOrder()
    {
        AlarmLog log(dbFile());
        log.startRun();
        std::thread([&log] {
            for (int id = 1; id <= 300; ++id) {
                log.insert(entry(id, "ALM1"));
                log.update(id, "closed");
            }
        }).join();
        // Nothing was written while this thread waited.
        QSqlQuery count(QSqlDatabase::database());
        QVERIFY(count.exec("select count(*) from alarmMsg"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);
        count.finish();
        QCoreApplication::processEvents();
        QVERIFY(count.exec("select count(*), count(distinct id) from alarmMsg "
                           "where stopTime = 'closed'"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 300);
        QCOMPARE(count.value(1).toInt(), 300);
        count.finish();
        log.endRun();
    }

    // A failed insert (an id in use after the counter wrapped) is dropped
    // quietly and the log goes on.
    void duplicateIdIsDropped()
    {
        AlarmLog log(dbFile());
        log.startRun();
        log.insert(entry(1, "ALM1"));
        log.insert(entry(1, "ALM2"));
        log.insert(entry(2, "ALM3"));
        QCOMPARE(idsOf(log.select(1, QString())), (QList<int> { 2, 1 }));
        QCOMPARE(log.select(1, "ALM1").size(), 1);
        log.endRun();
    }

    // The log covers one run: emptied when the program starts and when a
    // run starts.
    void emptiedAtOpenAndRunStart()
    {
        {
            AlarmLog log(dbFile());
            log.startRun();
            log.insert(entry(1, "ALM1"));
            log.endRun();
            QCOMPARE(log.select(1, QString()).size(), 1);
            log.startRun();
            QCOMPARE(log.select(1, QString()).size(), 0);
            log.insert(entry(1, "ALM1"));
            log.endRun();
        }
        LogCapture capture;
        AlarmLog again(dbFile());
        QVERIFY(capture.messages().contains("OPEN DB true"));
        QCOMPARE(again.select(1, QString()).size(), 0);
    }

    // A process killed while it writes leaves a database that opens again
    // without error, and is emptied at that open.
    void killedWriterLeavesUsableFile()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { "--insert-until-killed", dbFile() });
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("writing") && waited.elapsed() < 10000) {
            child.waitForReadyRead(200);
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains("writing"), out.constData());
        QTest::qWait(100); // well inside the writing
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        LogCapture capture;
        AlarmLog log(dbFile());
        QVERIFY(log.isOpen());
        QVERIFY2(capture.messages().contains("OPEN DB true"), qPrintable(capture.messages().join('\n')));
        QVERIFY(!capture.messages().join('\n').contains("recreated"));
        QCOMPARE(log.select(1, QString()).size(), 0);
        log.startRun();
        log.insert(entry(1, "ALM1"));
        QCOMPARE(idsOf(log.flushAndSelect(1, QString())), QList<int> { 1 });
        log.endRun();
    }

    // A file that is no database (cut, overwritten) is replaced: the log
    // holds nothing worth keeping across starts.
    void brokenFileIsReplaced()
    {
        QFile broken(dbFile());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(8192, '\x5a'));
        broken.close();
        LogCapture capture;
        AlarmLog log(dbFile());
        QVERIFY(log.isOpen());
        QVERIFY(capture.messages().contains("OPEN DB true"));
        log.startRun();
        log.insert(entry(1, "ALM1"));
        QCOMPARE(log.select(1, QString()).size(), 1);
        log.endRun();
    }

    // The model's side: the publishing, the display choice and the history.
    void modelPublishes()
    {
        AlarmModel model;
        QSignalSpy rows(&model, &AlarmModel::sigAlarmMsg);
        QSignalSpy states(&model, &AlarmModel::sigAlarmState);
        model.log().startRun();
        for (int id = 1; id <= 150; ++id)
            model.dataToDB(entry(id, QStringLiteral("ALM%1").arg((id - 1) % 3 + 1)));
        // Switched off, the drawing period publishes nothing.
        model.alarmMessageData();
        QCOMPARE(rows.count(), 0);
        model.setAlarmSwitch(true);
        model.alarmMessageData();
        QCOMPARE(rows.count(), 1);
        QCOMPARE(states.count(), 1);
        QCOMPARE(idsOf(rows.last().at(0).toJsonArray()), range(150, 51));
        // From a pool thread it is carried out on the model's thread.
        std::thread([&model] { model.alarmMessageData(); }).join();
        QCOMPARE(rows.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 2, 30000);

        model.setAlarmMsgOfSour(3);
        QCOMPARE(rows.count(), 3);
        QCOMPARE(idsOf(rows.last().at(0).toJsonArray()).first(), 150);
        QCOMPARE(idsOf(rows.last().at(0).toJsonArray()).size(), 50);
        model.setAlarmHistory(0);
        QCOMPARE(rows.count(), 4);
        QCOMPARE(idsOf(rows.last().at(0).toJsonArray()).last(), 3);
        model.setAlarmMsgOfSour(0);
        QCOMPARE(idsOf(rows.last().at(0).toJsonArray()), range(100, 1));
        model.log().endRun();
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--insert-until-killed") == 0) {
        QCoreApplication app(argc, argv);
        return insertUntilKilled(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestAlarmLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarmlog.moc"
