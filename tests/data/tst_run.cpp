// Measurement runs on the real models: what a start refuses, what a run
// records and sends, the pre-trigger samples, repetition, count totals and a
// unit that falls silent.

#include "E2eSettings.h"
#include "QueuedSpy.h"
#include "RunRig.h"
#include "platform/RunClock.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

namespace {

QString shownPrompt()
{
    PromptWin *win = PromptWin::instance();
    if (!win->isVisible())
        return QString();
    return win->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
}

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
    }
    void cleanup() { PromptWin::instance()->hide(); }

    // Each refused start says why (or nothing) and asks the hub to stop;
    // no run starts.
    void refusedStart_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("prompt"); // a part of the prompt's text; empty: none
        QTest::newRow("only wave-math channels") << "wave" << "not open";
        QTest::newRow("no unit and no pulse channel") << "unit" << "module exception";
        QTest::newRow("buffer folder not writable") << "buffer" << "";
        QTest::newRow("record number 0") << "length" << "";
        QTest::newRow("record interval 0") << "interval" << "";
    }
    void refusedStart()
    {
        QFETCH(QString, setup);
        QFETCH(QString, prompt);
        RunRig rig;
        rig.build(0.1);
        rig.engine->onSetFileSize(100);
        if (setup == "wave") {
            rig.registry->setChSwitch("W1", true);
        } else if (setup == "unit") {
            // The registry knows the card, the unit table has it as gone.
            rig.registry->onUnitConnChange(1, 0, true);
            rig.registry->setChSwitch("U1-1", true);
        } else {
            rig.openPulse("P1");
        }
        if (setup == "buffer") {
            const QString file = rig.fixture.root().appDir() + "/plain";
            QVERIFY(writeBytes(file, "x"));
            BUFFER_PATH = file + "/buffer";
        } else if (setup == "length") {
            rig.engine->onSetFileSize(0);
        } else if (setup == "interval") {
            rig.setInterval(0);
        }
        QueuedSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        QueuedSpy starts(rig.engine.get(), &UnitModel::sigTestStart);
        if (setup == "length" || setup == "interval")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("resetData.*refused"));
        if (setup == "buffer")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("open file in fileMap error"));
        rig.start();
        QCOMPARE(stops.count(), 1);
        QCOMPARE(starts.count(), 0);
        QVERIFY(rig.log.pcTexts(11).isEmpty());
        if (prompt.isEmpty())
            QCOMPARE(shownPrompt(), QString());
        else
            QVERIFY2(shownPrompt().contains(prompt, Qt::CaseInsensitive), qPrintable(shownPrompt()));
        // Nothing is recorded afterwards either.
        QTest::qWait(200);
        QCOMPARE(rig.engine->getCurRecordNum(), quint64(0));
    }

    // Trigger off: the first sample is index 0 and the trigger moment; a
    // record number of 10 writes indexes 0 to 10 and asks for the stop.
    void recordsUntilLength()
    {
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(10);
        QueuedSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        QueuedSpy trigTimes(rig.engine.get(), &UnitModel::sigTrigTime);
        rig.start();
        QCOMPARE(rig.log.pcTexts(11), QStringList { "STA" });
        rig.push("P1", ramp(100, 15));
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 30000);
        QTest::qWait(200); // nothing beyond the length
        QCOMPARE(rig.engine->getCurRecordNum(), quint64(11));
        rig.stop();

        for (int i = 0; i <= 10; ++i)
            QCOMPARE(rig.stored("P1", quint64(i)), float(100 + i));
        const QList<LinkMsg> samples = rig.log.pc(6);
        QCOMPARE(samples.size(), 11);
        QCOMPARE(samples.first().value.toJsonObject().value("P1").toDouble(), 100.0);
        const QList<LinkMsg> indexed = rig.log.server(core::KespCurData);
        QCOMPARE(indexed.size(), 11);
        for (int i = 0; i <= 10; ++i)
            QCOMPARE(indexed.at(i).value.toJsonObject().value("dataIndex").toString(),
                QString::number(i));
        QCOMPARE(rig.log.pcTexts(9), (QStringList { "Measuring...", "Measuring...", "Stop" }));
        QCOMPARE(rig.log.pcTexts(11), (QStringList { "STA", "STP" }));
        const QStringList moment = rig.log.pcTexts(8);
        QCOMPARE(moment.size(), 1);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(moment.first())
                    .hasMatch());
        QCOMPARE(rig.log.server(core::KespTrigTime).size(), 1);
        // "" at the start, then the moment.
        QCOMPARE(trigTimes.count(), 2);
        QCOMPARE(trigTimes.at(1).at(0).toString(), moment.first());
    }

    // 2 s before the trigger at 100 ms: the 20 newest samples go to indexes
    // 0-19 and to the PC as code 7 before the first recorded sample; a
    // manual trigger before the ring is full does nothing.
    void preTrigger()
    {
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        rig.unreachableStart("P1");
        rig.engine->onSetFileSize(1000);
        rig.engine->setTrigSwitch(true);
        rig.trigger->setTrigSwitch(true);
        rig.engine->setPreTrigTime(2);
        // Each value comes once its moment has come.
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.start();
        QCOMPARE(rig.log.pcTexts(9), QStringList { "Pre-Trigger" });

        rig.engine->onManualTrig();
        clock->advanceMs(900);
        rig.push("P1", ramp(0, 10));
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->tasksIdle(), 30000);
        rig.engine->onManualTrig(); // 10 of 20: still ignored
        clock->advanceMs(1500);
        rig.push("P1", ramp(10, 15));
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.log.pcTexts(9), (QStringList { "Pre-Trigger", "Waiting trigger" }), 30000);
        // Every sample delivered is taken before the trigger.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->tasksIdle(), 30000);
        QTest::qWait(300);
        QVERIFY(rig.log.pc(6).isEmpty());

        rig.engine->onManualTrig();
        clock->advanceMs(500);
        rig.push("P1", ramp(25, 5));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(25), 30000);
        rig.stop();

        // Samples 0-24 came before the trigger; the ring kept 5 to 24.
        for (int i = 0; i < 25; ++i)
            QCOMPARE(rig.stored("P1", quint64(i)), float(5 + i));
        const QList<LinkMsg> all = rig.log.all();
        QList<int> order;
        for (const LinkMsg &m : all)
            if (!m.server && (m.code == 6 || m.code == 7))
                order << m.code;
        QCOMPARE(order.mid(0, 20), QList<int>() << QVector<int>(20, 7).toList());
        QCOMPARE(order.value(20), 6);
        QCOMPARE(rig.log.pc(7).first().value.toJsonObject().value("P1").toDouble(), 5.0);
        const QList<LinkMsg> indexed = rig.log.server(core::KespCurData);
        QVERIFY(!indexed.isEmpty());
        QCOMPARE(indexed.first().value.toJsonObject().value("dataIndex").toString(), QString("20"));
        QCOMPARE(indexed.first().value.toJsonObject().value("P1").toDouble(), 25.0);
    }

    // The trigger timing and the conditions are read sample by sample, so
    // they stay free during a run: a stop level that the timing leaves out
    // ends nothing, and once the timing takes the stop conditions the next
    // crossing ends the run.
    void stopConditionsTakenDuringRun()
    {
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        {
            const QSharedPointer<UnitBase> pulse = rig.registry->modualMessage(0);
            UnitWriteLocker lock(pulse.data());
            TriggerArg *t = pulse->channelMessage("P1")->trigger.get();
            t->stopSwitch = true;
            t->stopType = 0;
            t->stopSlop = 0;
            t->stopLevel = 50;
        }
        rig.engine->onSetFileSize(1000);
        rig.engine->setTrigSwitch(true);
        rig.trigger->setTrigSwitch(true);
        QueuedSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        rig.start();
        rig.push("P1", ramp(0, 100));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->getCurRecordNum(), quint64(100), 30000);
        QTest::qWait(200);
        QCOMPARE(stops.count(), 0);

        rig.engine->setTrigTiming(2);
        rig.trigger->setTrigTiming(2);
        rig.push("P1", ramp(0, 100));
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 30000);
        QVERIFY(rig.engine->getCurRecordNum() < 200);
        rig.stop();
    }

    // The pre-trigger samples widen a short record for the run; the stop
    // gives the record its length back, also when the timing went to
    // "Stop" meanwhile (the timing is free during a run).
    void preTriggerLengthBack_data()
    {
        QTest::addColumn<int>("timingDuringRun");
        QTest::newRow("timing kept") << 0;
        QTest::newRow("timing set to Stop during the run") << 1;
    }
    void preTriggerLengthBack()
    {
        QFETCH(int, timingDuringRun);
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        rig.unreachableStart("P1");
        rig.engine->onSetFileSize(10);
        rig.engine->setTrigSwitch(true);
        rig.trigger->setTrigSwitch(true);
        rig.engine->setPreTrigTime(2);
        rig.start();
        QCOMPARE(rig.engine->bufferFileOpr()->getMaxDataNum(), quint64(20));
        rig.engine->setTrigTiming(timingDuringRun);
        rig.trigger->setTrigTiming(timingDuringRun);
        rig.stop();
        QCOMPARE(rig.engine->bufferFileOpr()->getMaxDataNum(), quint64(10));
        rig.engine->setTrigTiming(0);
    }

    // With repetition the next run starts at least 1000 ms after the stop,
    // without "STP" between; a user's stop in the pause ends it.
    void repetition_data()
    {
        QTest::addColumn<bool>("userStop");
        QTest::newRow("repeats") << false;
        QTest::newRow("user stop in the pause") << true;
    }
    void repetition()
    {
        QFETCH(bool, userStop);
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1");
        rig.engine->onSetFileSize(3);
        rig.engine->setRepeatRecord(true);
        // The pulse unit's values, as long as a run takes them.
        QTimer feeder;
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            QQueue<data_type> *queue = nullptr;
            {
                QMutexLocker lock(&rig.producer->mQueueMapMutex);
                queue = rig.producer->mChQueues.value("P1");
            }
            if (!queue || !rig.producer->mIsRunning.load())
                return;
            rig.producer->setMutex("P1", true);
            const int queued = queue->size();
            rig.producer->setMutex("P1", false);
            if (queued < 50)
                rig.push("P1", { 1.0f });
        });
        feeder.start(10);
        QueuedSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        if (userStop) {
            QObject::connect(rig.engine.get(), &UnitModel::sigTrigState, [&](const QString &s) {
                if (s == "Stop")
                    QTimer::singleShot(200, [&] { rig.engine->setStopRepeatRecord(true); });
            });
        }
        rig.start();
        if (userStop) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.log.pcTexts(9).contains("Stop"), 30000);
            QTest::qWait(1500);
            QCOMPARE(rig.log.pcTexts(11), QStringList { "STA" });
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.log.pcTexts(11).count("STA") >= 3, 60000);
            rig.engine->setRepeatRecord(false);
            rig.stop();
            QCOMPARE(rig.log.pcTexts(11).count("STP"), 1);
            QCOMPARE(rig.log.pcTexts(11).last(), QString("STP"));
            // Each start at least 1000 ms after the stop before it.
            qint64 stoppedAt = -1;
            int repeatsSeen = 0;
            for (const LinkMsg &m : rig.log.all()) {
                if (!m.server && m.code == 9 && m.value.toString() == "Stop")
                    stoppedAt = m.ms;
                if (!m.server && m.code == 11 && m.value.toString() == "STA" && stoppedAt >= 0) {
                    QVERIFY2(m.ms - stoppedAt >= 1000, qPrintable(QString::number(m.ms - stoppedAt)));
                    ++repeatsSeen;
                }
            }
            QVERIFY(repeatsSeen >= 2);
        }
        QCOMPARE(stops.count(), 0);
        feeder.stop();
    }

    // Count channels in "Addition": totals from the start of the run,
    // restarted at the trigger with timing "Trigger", wrapped or held at
    // 1e9, and exact where a float sum would stop counting.
    void countTotals_data()
    {
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<int>("timing");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QList<float>>("before"); // pushed before a manual trigger
        QTest::addColumn<QList<float>>("after");
        QTest::addColumn<QList<float>>("recorded");
        using L = QList<float>;
        QTest::newRow("from the start") << false << 0 << false << L() << L { 1, 2, 3 } << L { 1, 3, 6 };
        QTest::newRow("timing start, trigger later")
            << true << 0 << false << L { 4, 4 } << L { 1, 2 } << L { 9, 11 };
        QTest::newRow("timing trigger restarts")
            << true << 1 << false << L { 4, 4 } << L { 1, 2 } << L { 0, 2 };
        QTest::newRow("wraps by 1e9") << false << 0 << true << L() << L { 999999936, 100 }
                                      << L { 999999936, 100 - 64 };
        QTest::newRow("holds at 1e9") << false << 0 << false << L() << L { 999999936, 100, 5 }
                                      << L { 999999936, 1e9, 1e9 };
        QTest::newRow("past 2^24") << false << 0 << false << L() << L { 16777216, 1, 1 }
                                   << L { 16777216, 16777216, 16777218 };
    }
    void countTotals()
    {
        QFETCH(bool, trigger);
        QFETCH(int, timing);
        QFETCH(bool, reset);
        QFETCH(QList<float>, before);
        QFETCH(QList<float>, after);
        QFETCH(QList<float>, recorded);
        RunRig rig;
        rig.build(0.1);
        rig.openPulse("P1", 0, timing, reset);
        rig.engine->onSetFileSize(1000);
        if (trigger) {
            rig.unreachableStart("P1");
            rig.engine->setTrigSwitch(true);
            rig.trigger->setTrigSwitch(true);
        }
        rig.start();
        if (!before.isEmpty()) {
            rig.push("P1", before);
            QTRY_VERIFY_WITH_TIMEOUT(rig.log.pcTexts(9).contains("Waiting trigger"), 30000);
            QTest::qWait(300); // every value before the trigger is taken
            rig.engine->onManualTrig();
        }
        rig.push("P1", after);
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.engine->getCurRecordNum(), quint64(recorded.size()), 30000);
        rig.stop();
        for (int i = 0; i < recorded.size(); ++i)
            QCOMPARE(rig.stored("P1", quint64(i)), recorded.at(i));
    }

    // A count whose unit has nothing for a sample records no data there, not
    // its total again (a value never measured then), and its total goes on
    // from what the unit counted.
    void countWithoutValue()
    {
        RunRig rig;
        rig.addCard(0);
        rig.build(0.1);
        rig.producer->setLateWindowMs(300);
        rig.openCardChannels(1, { "U1-1" }, 0.1, "100ms");
        rig.openPulse("P1", 0);
        rig.engine->onSetFileSize(100000);
        rig.start();
        rig.push("P1", { 1, 2 });
        // The pulse unit sends nothing more: the card's samples go on.
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->getCurRecordNum() >= 20, 30000);
        rig.stop();
        const quint64 end = rig.engine->getCurRecordNum();
        float noData = 0;
        {
            const QSharedPointer<UnitBase> pulse = rig.registry->modualMessage(0);
            UnitReadLocker lock(pulse.data());
            noData = DataConversion().noData(pulse->channelMessage("P1"));
        }
        QCOMPARE(rig.stored("P1", 0), 1.0f);
        QCOMPARE(rig.stored("P1", 1), 3.0f);
        for (quint64 i = 2; i < end; ++i)
            QCOMPARE(rig.stored("P1", i), noData);
    }

    // A card that falls silent holds the run up no longer than its silence
    // time, well before the hub reports it gone: from then on its channel
    // records the no-data value while the other card's channel goes on.
    void silentCard()
    {
        RunRig rig;
        CardSimulator *quiet = rig.addCard(0);
        CardSimulator *other = rig.addCard(1);
        quiet->setHeartbeatMs(100);
        other->setHeartbeatMs(100);
        rig.build(0.1);
        // Lost 3 to 6 s after its last heartbeat, silent after 1 s.
        rig.fixture.hub()->serialComm().setHeartbeatCheckMs(3000);
        rig.openCardChannels(1, { "U1-1" }, 0.1, "100ms");
        rig.openCardChannels(2, { "U2-1" }, 0.1, "100ms");
        QTRY_COMPARE_WITH_TIMEOUT(quiet->channelMask(), 1u, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(other->channelMask(), 1u, 30000);
        rig.engine->onSetFileSize(100000);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->getCurRecordNum() >= 10, 30000);

        quiet->setSilent(true);
        const quint64 silenced = rig.engine->getCurRecordNum();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.table->getUnitConnState(1), 30000);
        const quint64 gone = rig.engine->getCurRecordNum();
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->getCurRecordNum() >= gone + 15, 30000);
        rig.stop();
        const quint64 end = rig.engine->getCurRecordNum();

        const float noData = float(DataConversion::kVoltNoDataFactor * 10);
        for (quint64 i = 0; i + 2 < silenced; ++i)
            QVERIFY(rig.stored("U1-1", i) != noData);
        for (quint64 i = qMin(silenced + 15, gone + 2); i < end; ++i) {
            QCOMPARE(rig.stored("U1-1", i), noData);
            QVERIFY(rig.stored("U2-1", i) != noData);
        }
        // The other card's samples go on changing after the silence.
        QVERIFY(rig.stored("U2-1", end - 1) != rig.stored("U2-1", gone));
    }

    // A card whose frames come late, past its late window, and then all at
    // once goes on where it stopped: the samples recorded without it hold
    // no data, and each of its later values stands beside the other card's
    // value of the same moment (nothing shifted, nothing twice). On the
    // run's clock driven by the test: frame n of both cards carries their
    // sample n and comes (n + 1) × 100 ms after the start, the held ones
    // together 1 s late, whatever the machine's load.
    void lateCardGoesOnInPlace()
    {
        RunRig rig;
        rig.build(0.1);
        auto clock = std::make_shared<platform::DrivenClock>();
        rig.producer->setClock(clock);
        rig.producer->setLateWindowMs(300);
        rig.producer->setSilenceMs(100);
        rig.table->initDirect();
        for (int id : { 1, 2 }) {
            rig.registry->onUnitConnChange(quint16(id), 0, true);
            emit rig.fixture.hub()->sigUnitState(id, true);
        }
        rig.openCardChannels(1, { "U1-1" }, 0.1, "100ms");
        rig.openCardChannels(2, { "U2-1" }, 0.1, "100ms");
        // The simulator only builds the frames here; the test hands them
        // over, stamped as the slots' readers stamp them.
        CardSimulator frames(rig.fixture.root().rootDir(), 0);
        frames.setChannelMask(1);
        frames.setSampleInterval(0.1);
        frames.setRawWordFunction(e2e::rampWords());
        rig.engine->onSetFileSize(100000);
        rig.start();
        QVERIFY(rig.producer->mIsRunning.load());

        // The record path does what a moment asks before the next one.
        auto settle = [&] {
            rig.producer->waitForConversions();
            QTRY_VERIFY_WITH_TIMEOUT(rig.engine->tasksIdle(), 30000);
        };
        // Frames 20-29 of the second card are held and come with frame 30.
        constexpr quint32 kHeldFrom = 20;
        constexpr quint32 kHeldTo = 29;
        constexpr quint32 kFrames = 50;
        QList<QByteArray> held;
        for (quint32 n = 0; n < kFrames; ++n) {
            // Every 50 ms the clock moves and the record path settles.
            clock->setUs(qint64(n) * 100000 + 50000);
            settle();
            const qint64 due = qint64(n + 1) * 100000;
            clock->setUs(due);
            settle();
            const QByteArray frame = frames.buildFrame(n);
            rig.producer->enqueueFrame(1, frame, due);
            if (n >= kHeldFrom && n <= kHeldTo) {
                held << frame;
            } else {
                for (const QByteArray &late : qAsConst(held))
                    rig.producer->enqueueFrame(2, late, due);
                held.clear();
                rig.producer->enqueueFrame(2, frame, due);
            }
            settle();
            QCoreApplication::processEvents();
            if (QTest::currentTestFailed())
                return;
        }
        rig.stop();

        const quint64 end = rig.engine->getCurRecordNum();
        QVERIFY2(end + 2 >= kFrames, qPrintable(QString("%1 samples recorded").arg(end)));
        const float noData = float(DataConversion::kVoltNoDataFactor * 10);
        int missing = 0;
        quint64 lastMissing = 0;
        qint64 previous = -1;
        for (quint64 i = 0; i < end; ++i) {
            const float late = rig.stored("U2-1", i);
            if (late == noData) {
                // Only while its frames were held past the late window.
                QVERIFY2(i >= kHeldFrom && i <= kHeldTo + 1,
                    qPrintable(QString("U2-1[%1] holds no data").arg(i)));
                ++missing;
                lastMissing = i;
                continue;
            }
            const qint64 sample = e2e::rampIndexOf(1, late);
            QVERIFY2(sample >= previous && (sample > previous || i == 1),
                qPrintable(
                    QString("U2-1[%1] is sample %2 after %3").arg(i).arg(sample).arg(previous)));
            previous = sample;
            const float other = rig.stored("U1-1", i);
            QVERIFY2(other != noData, qPrintable(QString("U1-1[%1] holds no data").arg(i)));
            QVERIFY2(late == other, qPrintable(QString("index %1").arg(i)));
        }
        QVERIFY(missing > 0);
        QVERIFY2(lastMissing + 10 < end, qPrintable(QString::number(lastMissing)));
    }
};

QTEST_MAIN(TestRun)
#include "tst_run.moc"
