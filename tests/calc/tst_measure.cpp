// The record interval and the recording-time forecast of the measure
// control, with the thirteen controls wired as start-up wires them, channels
// switched on through the channel registry and a "du" stub for the buffer
// folder.
#include "GlobalConst.h"
#include "Globals.h"
#include "model/MeasureModel.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "RootControls.h"

#include <QDir>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

// Runs the measure control against one hub and one set of controls that all tests share. Tests
// switch channels with openChannels(), set an interval with startFrom(), put the free space into
// mFree and call chChange() to have the forecast worked out again. Results are read from the
// getters, the signals, the prompts and config/measure.conf. Since channels, settings and the open
// count carry over from test to test, each test sets what it depends on.
class TestMeasure : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> mHub;
    std::unique_ptr<RootControls> mControls;
    QStringList mAllChannels; // U1-1 … R5-30, in channel order
    // How many channels are on, and so also the index in mAllChannels of the next one to switch
    // on.
    int mOpen = 0;
    // Free space in bytes that the model is told; it takes effect in the forecast at the next
    // chChange().
    qint64 mFree = 0;

    MeasureControl &measure() { return mControls->measure; }

    // Reads the file anew at each call, so a compare sees what was really stored. Bytes that are
    // not JSON give an empty object, and the compare fails on the missing values.
    QJsonObject config()
    {
        return QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/measure.conf")))
            .object();
    }

    // Switches the first n channels on and the rest off, as the channel
    // screen does, one by one.
    void openChannels(int n)
    {
        // Only the difference to the present count is switched. From 100 to 101, at(100) goes on
        // and mOpen becomes 101; going back, mOpen drops to 100 first and the same at(100) goes
        // off. The channels that are on are therefore the first mOpen of the list.
        ChannelModel &registry = mControls->channel.mChannelModel;
        while (mOpen < n)
            registry.setChSwitch(mAllChannels.at(mOpen++), true);
        while (mOpen > n)
            registry.setChSwitch(mAllChannels.at(--mOpen), false);
        // Checks the registry's own list against the count kept here. A failed compare in a helper
        // marks the test as failed but returns only from the helper.
        QCOMPARE(gChOpens.size(), n);
    }

    // Sets an interval that the present channel count allows, whatever the
    // prompts.
    void startFrom(const QString &interval)
    {
        // Hidden just for this call, so that a prompt raised on the way to the starting interval
        // is not taken for one the test is waiting for.
        MessageWin::getInstance()->setIsShow(false);
        measure().setRecordInterval(interval);
        MessageWin::getInstance()->setIsShow(true);
        QCOMPARE(measure().getRecordInterval(), interval);
    }

private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        mHub.reset(new HubFixture);
        // "du -s <path>" as it prints a folder of 2 MiB.
        mHub->stubs().addScript(QStringLiteral("du"), "printf '2048\\t%s\\n' \"$2\"");
        QVERIFY(mHub->hub());
        mControls.reset(new RootControls);
        QVERIFY(mControls->root);
        ChannelModel &registry = mControls->channel.mChannelModel;
        // The channels need connected units: slots 1 to 4 for the U names and units 5 to 9 for the
        // five R units.
        for (quint16 slot = 1; slot <= 4; ++slot)
            registry.onUnitConnChange(slot, 0, true);
        for (quint16 unit = 5; unit <= 9; ++unit)
            registry.onUnitConnChange(unit, 1, true);
        // 4 x 30 U channels and then 5 x 30 R channels make 270 names, enough for the 250 that the
        // largest test switches on. Index 119 is U4-30 and index 120 is R1-1.
        for (int slot = 1; slot <= 4; ++slot)
            for (int n = 1; n <= 30; ++n)
                mAllChannels << QStringLiteral("U%1-%2").arg(slot).arg(n);
        for (int unit = 1; unit <= 5; ++unit)
            for (int n = 1; n <= 30; ++n)
                mAllChannels << QStringLiteral("R%1-%2").arg(unit).arg(n);
        // The lambda reads mFree at the time of the call, so a test can change the free space
        // between two forecasts without touching the disk.
        measure().mMeasureModel.setFreeSpaceSource([this] { return mFree; });
        measure().initArgs();
        QCOMPARE(measure().getRecordInterval(), QStringLiteral("10ms"));
    }

    void cleanupTestCase()
    {
        // The controls were built on the hub's root, so they go first.
        mControls.reset();
        mHub.reset();
    }

    // The start-up row of channelsForceInterval() leaves the message window hidden; this shows it
    // again for the next test or row.
    void init() { MessageWin::getInstance()->setIsShow(true); }

    // Too short an interval for the switched-on channels is refused with
    // prompt 53; the current one is stored and announced again.
    void intervalLimits_data()
    {
        // The rows sit on both sides of the limits: 10ms holds up to 100 channels, 20ms up to 200,
        // and 50ms is accepted for 250. Each "from" is long enough for its channel count, as
        // startFrom() requires.
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("taken");
        QTest::newRow("100 take 10ms") << 100 << "50ms"
                                       << "10ms" << true;
        QTest::newRow("150 refuse 10ms") << 150 << "50ms"
                                         << "10ms" << false;
        QTest::newRow("150 take 20ms") << 150 << "50ms"
                                       << "20ms" << true;
        QTest::newRow("250 refuse 20ms") << 250 << "100ms"
                                         << "20ms" << false;
        QTest::newRow("250 refuse 10ms") << 250 << "100ms"
                                         << "10ms" << false;
        QTest::newRow("250 take 50ms") << 250 << "100ms"
                                       << "50ms" << true;
    }
    void intervalLimits()
    {
        QFETCH(int, channels);
        QFETCH(QString, from);
        QFETCH(QString, asked);
        QFETCH(bool, taken);
        openChannels(channels);
        startFrom(from);

        // Made after startFrom(), so the signal of the starting interval is not counted.
        QSignalSpy announced(&measure(), &MeasureControl::sigRecordInterval);
        // Must exist before the setter runs, since a refusal opens a prompt that needs an answer.
        ModalAnswerer answerer(QStringLiteral("OK"), 1000);
        measure().setRecordInterval(asked);
        const QString now = taken ? asked : from;
        QCOMPARE(measure().getRecordInterval(), now);
        // timeDiv maps seconds to the interval's text, so key() looks up the number that belongs
        // to the text: "10ms" gives 0.01.
        QCOMPARE(measure().getRecordInterDou(), timeDiv.key(now));
        QCOMPARE(config().value("recordInterval").toString(), now);
        // Exactly one signal in both cases. After a refusal it carries the old interval again.
        QCOMPARE(announced.size(), 1);
        if (taken) {
            // Gives a prompt time to appear before the test states that there was none.
            QTest::qWait(100);
            QVERIFY(!answerer.answered());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
            QCOMPARE(answerer.shownText(), QStringLiteral("Record interval cannot be set! "));
        }
    }

    // Channels switched on beyond 100 or 200 force a longer interval, with
    // prompt 54 once start-up has ended.
    void channelsForceInterval_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("started");
        // The interval changes only when the count passes a limit: 101 channels need 20ms and 201
        // need 50ms. The rows "101st at 20ms" and "100th at 10ms" stay as they are. The last row
        // forces the change without a prompt.
        QTest::newRow("101st at 10ms") << 100 << "10ms" << 101 << "20ms" << true;
        QTest::newRow("201st at 10ms") << 100 << "10ms" << 201 << "50ms" << true;
        QTest::newRow("201st at 20ms") << 200 << "20ms" << 201 << "50ms" << true;
        QTest::newRow("101st at 20ms") << 100 << "20ms" << 101 << "20ms" << true;
        QTest::newRow("100th at 10ms") << 99 << "10ms" << 100 << "10ms" << true;
        QTest::newRow("101st during start-up") << 100 << "10ms" << 101 << "20ms" << false;
    }
    void channelsForceInterval()
    {
        QFETCH(int, before);
        QFETCH(QString, from);
        QFETCH(int, channels);
        QFETCH(QString, expected);
        QFETCH(bool, started);
        // "before" and "from" must fit together, because startFrom() fails if the interval is too
        // short for the channels already on.
        openChannels(before);
        startFrom(from);
        // Before the channels change: the hub hands every channel switch on
        // to the record interval's check at once.
        MessageWin::getInstance()->setIsShow(started);
        ModalAnswerer answerer(QStringLiteral("OK"), 30000);
        openChannels(channels);

        // The switches have already run the check, so this further call must find the interval
        // settled and leave it alone.
        measure().chChange();
        QCOMPARE(measure().getRecordInterval(), expected);
        QCOMPARE(config().value("recordInterval").toString(), expected);
        // A prompt is expected only if the interval really changed and start-up is over; in the
        // other rows none may appear.
        if (expected != from && started) {
            QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
            QCOMPARE(answerer.shownText(), QStringLiteral("Record interval change！"));
        } else {
            QTest::qWait(100);
            QVERIFY(!answerer.answered());
        }
    }

    // The forecast: 60 % of the free space, at most 4 GiB over all channels,
    // 4 bytes per sample; the longest recording as [day, hour, min, sec].
    void forecast_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<QList<int>>("time");
        const qint64 GB = 1000000000;
        // 60 % of 1 GB is 600,000,000 bytes; over 10 channels and 4 bytes that is 15,000,000
        // samples each. At 10 ms they last 150,000 s, which is 1 d 17 h 40 min.
        QTest::newRow("1 GB, 10 ch, 10 ms")
            << GB << 10 << "10ms" << qulonglong(15000000) << QList<int> { 1, 17, 40, 0 };
        QTest::newRow("1 GB, 10 ch, 2 s")
            << GB << 10 << "2s" << qulonglong(15000000) << QList<int> { 347, 5, 20, 0 };
        // 60 % would be 6 GB, above the cap of 4,294,967,296 bytes. A tenth of the cap in 4-byte
        // samples is 107,374,182.4, rounded down; the time of 1,073,741.82 s also drops its
        // fraction.
        QTest::newRow("10 GB, 10 ch: capped")
            << 10 * GB << 10 << "10ms" << qulonglong(107374182) << QList<int> { 12, 10, 15, 41 };
        QTest::newRow("100 GB, 1 ch: capped at 4 GiB")
            << 100 * GB << 1 << "10ms" << qulonglong(1073741824) << QList<int> { 124, 6, 36, 58 };
        // With no channel on, the count is taken as 1, which avoids a division by zero and gives
        // the same figures as the row above.
        QTest::newRow("100 GB, no channel: as one")
            << 100 * GB << 0 << "10ms" << qulonglong(1073741824) << QList<int> { 124, 6, 36, 58 };
        QTest::newRow("1 GB, no channel")
            << GB << 0 << "1s" << qulonglong(150000000) << QList<int> { 1736, 2, 40, 0 };
        QTest::newRow("nothing free")
            << qint64(0) << 10 << "10ms" << qulonglong(0) << QList<int> { 0, 0, 0, 0 };
    }
    void forecast()
    {
        QFETCH(qint64, free);
        QFETCH(int, channels);
        QFETCH(QString, interval);
        QFETCH(qulonglong, count);
        QFETCH(QList<int>, time);
        openChannels(channels);
        // Type 1 records as long as the space allows, so getMaxRecordNum() gives the forecast
        // itself.
        measure().setRecordType(1);
        startFrom(interval);
        mFree = free;
        // Made after the channels and the interval are set, as those steps may announce a time
        // too; only the chChange() below is counted.
        QSignalSpy maxTime(&measure(), &MeasureControl::sigMaxRecordTime);
        measure().chChange();
        QCOMPARE(maxTime.size(), 1);
        QCOMPARE(measure().getMaxRecordTime(), time);
        QCOMPARE(measure().getMaxRecordNum(), count);
    }

    // A specified time gives its own sample count, rounded up, never more
    // than the forecast.
    void specifiedTime_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QList<int>>("dayHourMinSec");
        QTest::addColumn<qulonglong>("count");
        // Time divided by interval: 10 s / 0.01 s is 1000 samples. In the next row 10 s / 20 s is
        // half a sample and becomes 1.
        QTest::newRow("10 s at 10 ms") << "10ms" << QList<int> { 0, 0, 0, 10 } << qulonglong(1000);
        QTest::newRow("10 s at 20 s") << "20s" << QList<int> { 0, 0, 0, 10 } << qulonglong(1);
        // 86,400 + 3,600 + 60 + 1 = 90,061 s, one sample per second.
        QTest::newRow("1 d 1 h 1 min 1 s at 1 s")
            << "1s" << QList<int> { 1, 1, 1, 1 } << qulonglong(90061);
        // Two days at 10 ms would be 17,280,000 samples, more than the 15,000,000 that 1 GB allows
        // for 10 channels.
        QTest::newRow("beyond the forecast")
            << "10ms" << QList<int> { 2, 0, 0, 0 } << qulonglong(15000000);
        // 30,000 days are 2,592,000,000 s, more than a signed 32-bit integer holds, so this row
        // fails if the total is summed in int.
        QTest::newRow("30 000 days")
            << "10ms" << QList<int> { 30000, 0, 0, 0 } << qulonglong(15000000);
        // One day less and 5 s more is below zero in total, which must give 0 and not wrap round
        // to a huge unsigned count.
        QTest::newRow("negative total") << "10ms" << QList<int> { -1, 0, 0, 5 } << qulonglong(0);
        QTest::newRow("no time") << "10ms" << QList<int> { 0, 0, 0, 0 } << qulonglong(0);
    }
    void specifiedTime()
    {
        QFETCH(QString, interval);
        QFETCH(QList<int>, dayHourMinSec);
        QFETCH(qulonglong, count);
        openChannels(10);
        mFree = 1000000000;
        startFrom(interval);
        // Brings the forecast up to 15,000,000 before the time is entered, since that is the limit
        // the entered time is held to.
        measure().chChange();
        measure().setRecordType(0);
        // All four parts are set in each row, so nothing of the previous row's time is left in the
        // total.
        measure().setRecordTimeDay(dayHourMinSec.at(0));
        measure().setRecordTimeHour(dayHourMinSec.at(1));
        measure().setRecordTimeMin(dayHourMinSec.at(2));
        measure().setRecordTimeSec(dayHourMinSec.at(3));
        QCOMPARE(measure().getMaxRecordNum(), count);
        // Back to type 1, the forecast returns unchanged by the time entered.
        measure().setRecordType(1);
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(15000000));
    }

    // A specified time beyond the forecast stays limited to that forecast
    // when more space comes later.
    void specifiedTimeLimited()
    {
        openChannels(10);
        startFrom(QStringLiteral("10ms"));
        mFree = 1000000; // 150 s of samples
        measure().chChange();
        measure().setRecordType(0);
        measure().setRecordTimeDay(0);
        measure().setRecordTimeHour(0);
        // 5 min at 10 ms would be 30,000 samples, but 60 % of 1,000,000 bytes over 10 channels
        // holds 15,000.
        measure().setRecordTimeMin(5);
        measure().setRecordTimeSec(0);
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(15000));
        mFree = 1000000000;
        // The forecast now allows 15,000,000 samples, yet the count stays at 15,000 until a part
        // of the time is set again. The 4 min below then give their full 24,000.
        measure().chChange();
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(15000));
        // A new time is taken whole again.
        measure().setRecordTimeMin(4);
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(24000));
        measure().setRecordType(1);
    }

    // An interval text outside the list falls back to the first of the list.
    void unknownInterval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not in the list") << "7ms";
        QTest::newRow("no time") << "fast";
    }
    void unknownInterval()
    {
        QFETCH(QString, text);
        // Ten channels are few enough for 10ms; above 100 the fallback itself would be too short.
        // Starting from 1s makes the change to 10ms visible.
        openChannels(10);
        startFrom(QStringLiteral("1s"));
        measure().setRecordInterval(text);
        QCOMPARE(measure().getRecordInterval(), QStringLiteral("10ms"));
        QCOMPARE(measure().getRecordInterDou(), 0.01);

        // So does a stored one, at load.
        QJsonObject file = config();
        // Puts the bad text into the file behind the control's back, so that only the loading in
        // initArgs() can correct it. The last compare shows that the corrected interval is written
        // back as well.
        file.insert("recordInterval", text);
        QVERIFY(writeBytes(mHub->root().appDir() + QStringLiteral("/config/measure.conf"),
            QJsonDocument(file).toJson()));
        MeasureControl restarted;
        restarted.initArgs();
        QCOMPARE(restarted.getRecordInterval(), QStringLiteral("10ms"));
        QCOMPARE(restarted.getRecordInterDou(), 0.01);
        QCOMPARE(config().value("recordInterval").toString(), QStringLiteral("10ms"));
    }

    // "du -s" gives the buffer folder's KiB: the first field of its output.
    void folderSize_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<qint64>("kib");
        // The first field counts, whatever blanks or empty lines surround it. Where it is no
        // number, as in "du:", or there is no output, the size is 0.
        QTest::newRow("du's line")
            << QByteArray("printf '2048\\t%s\\n' \"$2\"") << true << qint64(2048);
        QTest::newRow("blanks around")
            << QByteArray("printf '  77\\t%s\\n\\n' \"$2\"") << true << qint64(77);
        QTest::newRow("unreadable") << QByteArray("echo 'du: cannot read'") << true << qint64(0);
        QTest::newRow("nothing printed") << QByteArray("exit 1") << true << qint64(0);
        // The stub would still print 2048 here, so a size of 0 can only come from the missing
        // folder.
        QTest::newRow("no folder")
            << QByteArray("printf '2048\\t%s\\n' \"$2\"") << false << qint64(0);
    }
    void folderSize()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, folder);
        QFETCH(qint64, kib);
        QVERIFY(mHub->stubs().addScript(QStringLiteral("du"), script));
        // Forgets the calls of earlier rows and tests, so the list below holds just those of this
        // row.
        mHub->stubs().clearCalls(QStringLiteral("du"));
        const QString path = mHub->root().appDir() + QStringLiteral("/buffer");
        if (folder)
            QVERIFY(QDir().mkpath(path));
        else
            QDir(path).removeRecursively();
        QCOMPARE(MeasureModel::getFolderSize(path), kib);
        // Without the folder, du must not be started at all.
        QCOMPARE(mHub->stubs().calls(QStringLiteral("du")),
            folder ? (QList<QStringList> { { "-s", path } }) : QList<QStringList>());
    }

    // After a run the buffer folder's size counts as free space.
    void folderSizeAfterRun()
    {
        QVERIFY(mHub->stubs().addScript(QStringLiteral("du"), "printf '2048\\t%s\\n' \"$2\""));
        BUFFER_PATH = mHub->root().appDir() + QStringLiteral("/buffer");
        QVERIFY(QDir().mkpath(BUFFER_PATH));
        openChannels(1);
        startFrom(QStringLiteral("10ms"));
        measure().setRecordType(1);
        // No free space from the source, so whatever the forecast allows comes from the buffer
        // folder alone.
        mFree = 0;
        mHub->stubs().clearCalls(QStringLiteral("du"));
        // The folder is measured at the end of a run and not at its start: du has no call after
        // true and exactly one after false.
        measure().mMeasureModel.setTestState(true);
        QVERIFY(mHub->stubs().calls(QStringLiteral("du")).isEmpty());
        measure().mMeasureModel.setTestState(false);
        QCOMPARE(mHub->stubs().calls(QStringLiteral("du")).size(), 1);
        measure().chChange();
        // 2 MiB: 60 % of it in 4-byte samples.
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(2048 * 1024 * 0.6 / 4));
        // BUFFER_PATH is global. Clearing it and ending another run takes the folder's size out of
        // the forecast again, so it does not carry over into later tests.
        BUFFER_PATH.clear();
        measure().mMeasureModel.setTestState(false);
        measure().chChange();
        QCOMPARE(measure().getMaxRecordNum(), qulonglong(0));
    }

    // Every setting is in "config/measure.conf" and comes back at the next
    // start.
    void restart()
    {
        // With no channel on, no limit can interfere with the interval, neither with 5min nor with
        // the factory 10ms at the end.
        openChannels(0);
        startFrom(QStringLiteral("5min"));
        measure().setRepetitiveRecord(true);
        measure().setRecordType(0);
        measure().setRecordTimeDay(3);
        measure().setRecordTimeHour(4);
        measure().setRecordTimeMin(5);
        measure().setRecordTimeSec(6);
        measure().setAlarmSource(true);
        const QJsonObject file = config();
        // The whole object is compared, so a missing, additional or renamed key fails as well as a
        // wrong value.
        QCOMPARE(file,
            (QJsonObject { { "recordInterval", "5min" }, { "repetitiveRecord", true },
                { "recordType", 0 }, { "recordTimeDay", 3 }, { "recordTimeHour", 4 },
                { "recordTimeMin", 5 }, { "recordTimeSec", 6 }, { "alarmSourc", true } }));

        // A second control starts from the file alone, which shows that the values were stored and
        // not just kept in the first one. 5min comes back as 300 s.
        MeasureControl restarted;
        restarted.initArgs();
        QCOMPARE(restarted.getRecordInterval(), QStringLiteral("5min"));
        QCOMPARE(restarted.getRecordInterDou(), 300.0);
        QCOMPARE(restarted.getRepetitiveRecord(), true);
        QCOMPARE(restarted.getRecordType(), 0);
        QCOMPARE(restarted.getRecordTimeDay(), 3);
        QCOMPARE(restarted.getRecordTimeHour(), 4);
        QCOMPARE(restarted.getRecordTimeMin(), 5);
        QCOMPARE(restarted.getRecordTimeSec(), 6);
        QCOMPARE(restarted.getAlarmSource(), true);

        // Factory settings, written back.
        measure().initProperty();
        QCOMPARE(config(),
            (QJsonObject { { "recordInterval", "10ms" }, { "repetitiveRecord", false },
                { "recordType", 1 }, { "recordTimeDay", 0 }, { "recordTimeHour", 0 },
                { "recordTimeMin", 0 }, { "recordTimeSec", 10 }, { "alarmSourc", false } }));
    }
};

QTEST_MAIN(TestMeasure)
#include "tst_measure.moc"
