// The drawing task and the range read-back on a real run: the period
// table, the pacing of the record task, the read-back's step and cut, the
// refusal in monitor mode, browsing, the pre-trigger flush, the return from
// monitor mode and the last pass after a stop.

#include "QueuedSpy.h"
#include "RunRig.h"
#include "platform/RunClock.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace {

double lastX(const QueuedSpy &spy)
{
    return spy.isEmpty() ? -1 : spy.last().at(0).toDouble();
}

// The right edge of the last range handed out.
double lastRangeEnd(const QueuedSpy &spy)
{
    if (spy.isEmpty())
        return -1;
    const QList<double> x = spy.last().at(0).value<QList<double>>();
    return x.isEmpty() ? -1 : x.last();
}

// The monotonic clock, moved on at once by the test: waits last on the wall
// what they last on the instrument.
class SkippingClock : public platform::RunClock
{
public:
    qint64 nowUs() const override { return mWall->nowUs() + mSkippedUs.load(); }
    void skipMs(qint64 ms)
    {
        mSkippedUs.fetch_add(1000 * ms);
        wakeAll();
    }

private:
    const std::shared_ptr<platform::RunClock> mWall = platform::monotonicClock();
    std::atomic<qint64> mSkippedUs { 0 };
};

} // namespace

class TestDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        qRegisterMetaType<QMap<QString, QList<double>>>("QMap<QString,QList<double>>");
        qRegisterMetaType<QList<double>>("QList<double>");
    }

    void periodTable_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("interval");
        QTest::addColumn<qint64>("periodMs");
        QTest::addColumn<quint64>("samples");
        QTest::addColumn<bool>("paced");
        QTest::newRow("30 ch at 10 ms") << 30 << 0.01 << qint64(1000) << quint64(100) << false;
        QTest::newRow("30 ch at 500 ms") << 30 << 0.5 << qint64(1000) << quint64(2) << false;
        QTest::newRow("30 ch at 1 s") << 30 << 1.0 << qint64(1000) << quint64(1) << true;
        QTest::newRow("5 ch at 5 s") << 5 << 5.0 << qint64(5000) << quint64(1) << true;
        QTest::newRow("60 ch at 2 s") << 60 << 2.0 << qint64(2000) << quint64(1) << true;
        QTest::newRow("61 ch at 1 s") << 61 << 1.0 << qint64(2000) << quint64(2) << false;
        QTest::newRow("61 ch at 100 ms") << 61 << 0.1 << qint64(2000) << quint64(20) << false;
        QTest::newRow("61 ch at 20 ms") << 61 << 0.02 << qint64(2000) << quint64(100) << false;
        QTest::newRow("368 ch at 1 hour") << 368 << 3600.0 << qint64(3600000) << quint64(1) << true;
    }
    void periodTable()
    {
        QFETCH(int, channels);
        QFETCH(double, interval);
        QFETCH(qint64, periodMs);
        QFETCH(quint64, samples);
        QFETCH(bool, paced);
        const UnitModel::DrawPeriod d = UnitModel::drawPeriod(channels, interval);
        QCOMPARE(d.periodMs, periodMs);
        QCOMPARE(d.samples, samples);
        QCOMPARE(d.paced, paced);
    }

    // At 10 ms the record task runs up to R = 100 samples ahead of the last
    // drawn index and no further, even with later samples delivered and
    // their moments come (a unit that came late with its backlog); each
    // period admits the next R samples and as many more as the record lags
    // behind the clock. The values come as a unit measures them: each once
    // its moment has come.
    void rightIndexPaces()
    {
        RunRig rig;
        rig.build(0.01);
        // The periods go by the run's clock, moved here a period at a time.
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(10000);
        QueuedSpy xs(rig.engine.get(), &UnitModel::sigCurXVal);
        QueuedSpy times(rig.engine.get(), &UnitModel::sigInstantTime);
        rig.start();
        // The unit's first values come 1.5 s late, within its late window:
        // the recording, and the drawing's periods, begin then.
        clock->advanceMs(1500);
        rig.push("P1", ramp(0, 151));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(101), 30000);
        // Held at the limit until the first period.
        QTest::qWait(100);
        QCOMPARE(rig.engine->getCurRecordNum(), quint64(101));
        QVERIFY(xs.isEmpty());
        clock->advanceMs(1000);
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= 1, 30000);
        QCOMPARE(lastX(xs), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(times.count() >= 1, 30000);
        QCOMPARE(times.first().at(0).toString(), QString("0d 00:00:01.000"));
        // The next R samples and the 150 the record lags behind the clock
        // (at sample 250 now).
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getRightIndex(), quint64(350), 30000);
        rig.push("P1", ramp(151, 100));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(251), 30000);
        // Caught up with the clock: the next sample waits for its moment.
        QTest::qWait(100);
        QCOMPARE(rig.engine->getCurRecordNum(), quint64(251));
        clock->advanceMs(1000);
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= 2, 30000);
        QCOMPARE(xs.at(1).at(0).toDouble(), 2.5);
        rig.stop();
    }

    // The read-back: about 500 points per screen (every 40th sample at
    // 20 s/div and 10 ms), cut at the newest drawn sample, refused in
    // monitor mode; the return from monitor mode re-reads the last range.
    void readBack()
    {
        RunRig rig;
        rig.build(0.01);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(100000);
        rig.engine->setDrawPeriodDivisor(10);
        // 40 s of values at the run clock's pace, a second at a time.
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start();
        rig.push("P1", ramp(0, 1));
        for (int next = 1; next < 4001; next += 100) {
            clock->advanceMs(1000);
            rig.push("P1", ramp(next, 100));
            QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(next + 100), 30000);
        }
        QueuedSpy ranges(rig.engine.get(), &UnitModel::sigAppointRangeData);
        rig.stop();
        // The drawing task's last pass.
        QTRY_COMPARE_WITH_TIMEOUT(lastRangeEnd(ranges), 40.0, 30000);
        QCOMPARE(rig.engine->currentX(), 40.0);
        ranges.clear();

        rig.engine->setTimeDivChange(20);
        rig.engine->onGetWaveData(0, 1000); // beyond the newest sample
        QCOMPARE(ranges.count(), 1);
        const QList<double> x = ranges.at(0).at(0).value<QList<double>>();
        const QList<double> y
            = ranges.at(0).at(1).value<QMap<QString, QList<double>>>().value("P1");
        QCOMPARE(x.size(), 101);
        QCOMPARE(y.size(), 101);
        for (int k = 0; k < x.size(); ++k) {
            QCOMPARE(x.at(k), 40 * k * 0.01);
            QCOMPARE(y.at(k), double(40 * k));
        }

        rig.engine->setTimeDivChange(0.1); // one second on screen
        rig.engine->onGetWaveData(4.0, 8.0);
        QCOMPARE(rig.engine->xData().size(), 401);
        QCOMPARE(rig.engine->yData().value("P1").first(), 400.0);

        rig.engine->mIsMonitor.store(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("onGetWaveData.*mIsMonitor"));
        rig.engine->onGetWaveData(0, 10.0);
        QCOMPARE(ranges.count(), 2);

        // Back from monitor mode: the last range (4 s to 8 s) again.
        QueuedSpy xs(rig.engine.get(), &UnitModel::sigCurXVal);
        rig.engine->endMonitor();
        rig.engine->mIsMonitor.store(false);
        QCOMPARE(xs.count(), 1);
        QCOMPARE(lastX(xs), 40.0);
        QCOMPARE(ranges.count(), 3);
        const QList<double> again = ranges.at(2).at(0).value<QList<double>>();
        QCOMPARE(again.size(), 401);
        QCOMPARE(again.first(), 4.0);
        QCOMPARE(again.last(), 8.0);
    }

    // Nothing asked yet: the return from monitor mode does nothing, and a
    // read-back before anything was drawn leaves the data as they were.
    void nothingDrawnYet()
    {
        UnitModel engine;
        QueuedSpy ranges(&engine, &UnitModel::sigAppointRangeData);
        QueuedSpy xs(&engine, &UnitModel::sigCurXVal);
        engine.endMonitor();
        QCOMPARE(ranges.count(), 0);
        QCOMPARE(xs.count(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getWaveData.*xRight < 0"));
        engine.getWaveData(0, 5);
        QVERIFY(engine.xData().isEmpty());
    }

    // While the user browses, the live range is not re-read, but the
    // current time and the alarm list still follow every period.
    void browsing()
    {
        RunRig rig;
        rig.build(0.01);
        rig.openPulse("P1");
        rig.alarm->setAlarmSwitch(true);
        rig.engine->onSetFileSize(100000);
        rig.engine->setDrawPeriodDivisor(10);
        QueuedSpy ranges(rig.engine.get(), &UnitModel::sigAppointRangeData);
        QueuedSpy xs(rig.engine.get(), &UnitModel::sigCurXVal);
        QueuedSpy alarms(rig.alarm.get(), &AlarmModel::sigAlarmMsg);
        rig.start();
        rig.push("P1", ramp(0, 3000));
        QTRY_VERIFY_WITH_TIMEOUT(ranges.count() >= 2, 30000);
        rig.engine->onBrowseState(true);
        // A pass under way when browsing began has ended once the next
        // one has started.
        const int atBrowse = xs.count();
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= atBrowse + 2, 30000);
        const int rangesBefore = ranges.count();
        const int xsBefore = xs.count();
        const int alarmsBefore = alarms.count();
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= xsBefore + 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(alarms.count() >= alarmsBefore + 3, 30000);
        QCOMPARE(ranges.count(), rangesBefore);
        rig.engine->onBrowseState(false);
        QTRY_VERIFY_WITH_TIMEOUT(ranges.count() > rangesBefore, 30000);
        rig.stop();
    }

    // The pre-trigger samples are drawn in the first pass after the
    // trigger: up to the pre-trigger count, not the first period's limit.
    void preTriggerFlushDraws()
    {
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        rig.unreachableStart("P1");
        rig.engine->onSetFileSize(1000);
        rig.engine->setTrigSwitch(true);
        rig.trigger->setTrigSwitch(true);
        rig.engine->setPreTrigTime(2);
        rig.engine->setTimeDivChange(1); // 10 s on screen
        QueuedSpy xs(rig.engine.get(), &UnitModel::sigCurXVal);
        QueuedSpy ranges(rig.engine.get(), &UnitModel::sigAppointRangeData);
        // Each value comes once its moment has come.
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start();
        clock->advanceMs(2400);
        rig.push("P1", ramp(0, 25));
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.pcTexts(9).contains("Waiting trigger"), 30000);
        // Every sample delivered is taken before the trigger.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->tasksIdle(), 30000);
        rig.engine->onManualTrig();
        clock->advanceMs(100);
        rig.push("P1", ramp(25, 1));
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= 1, 30000);
        // The pre-trigger samples (0-19) at least, the trigger sample (20)
        // too when it was written in time; never only the first period's
        // ten.
        const double x = xs.first().at(0).toDouble();
        QVERIFY2(qFuzzyCompare(x, 1.9) || qFuzzyCompare(x, 2.0), qPrintable(QString::number(x)));
        QTRY_VERIFY_WITH_TIMEOUT(ranges.count() >= 1, 30000);
        const QList<double> y
            = ranges.first().at(1).value<QMap<QString, QList<double>>>().value("P1");
        QCOMPARE(y.size(), qRound(x * 10) + 1);
        QCOMPARE(y.first(), 5.0);
        QCOMPARE(y.last(), 5.0 + x * 10);
        rig.stop();
    }

    // A stop wakes both tasks out of their waits at once (here an
    // interval-paced period of 60 s); the drawing task's last pass draws the
    // last written sample, and the next start can follow.
    void stopEndsTasks()
    {
        RunRig rig;
        rig.build(60.0);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(1000);
        QueuedSpy xs(rig.engine.get(), &UnitModel::sigCurXVal);
        QueuedSpy ranges(rig.engine.get(), &UnitModel::sigAppointRangeData);
        // The waits go by the wall; the minute to sample 1 passes at once.
        auto clock = std::make_shared<SkippingClock>();
        rig.producer->setClock(clock);
        rig.start();
        rig.push("P1", ramp(7, 1));
        clock->skipMs(60000);
        rig.push("P1", ramp(8, 1));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(2), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(xs.count() >= 1, 30000); // sample 0, drawn at once
        QElapsedTimer stopping;
        stopping.start();
        rig.stop();
        // Woken, not waiting out the period.
        QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(lastX(xs), 60.0, 30000);
        // The range of the last pass follows its position.
        auto lastY = [&ranges] {
            return ranges.isEmpty()
                ? QList<double>()
                : ranges.last().at(1).value<QMap<QString, QList<double>>>().value("P1");
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lastY().isEmpty() && lastY().last() == 8.0, 30000);

        rig.start();
        QCOMPARE(rig.log.pcTexts(11).count("STA"), 2);
        rig.stop();
    }

    // Destroying the engine mid-run ends its tasks before its members go.
    void destroyWhileRunning()
    {
        RunRig rig;
        rig.build(0.01);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(100000);
        rig.start();
        rig.push("P1", ramp(0, 500));
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->getCurRecordNum() > 50, 30000);
        rig.engine.reset();
        rig.push("P1", ramp(0, 10));
    }
};

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
