// The unit control hub with the real controls and the real root window: runs
// started and stopped through the one toggle from the key, the PC and the
// server, monitor mode, the requests held while a sequence runs, and the
// stop on the way out.
#include "GlobalConst.h"
#include "Globals.h"
#include "CardSimulator.h"
#include "ControlsRig.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "ProducerFeed.h"
#include "RootControls.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/UnitModel.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "protocol/ControlProtocol.h"
#include "control/MeasureControl.h"
#include "control/ScreenControl.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QTextEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

struct Rig : ControlsRig
{
    // `prepare` writes what the instrument finds at start; the disk has
    // room for any run.
    explicit Rig(const std::function<void(TestRoot &)> &prepare = {})
        : ControlsRig(prepare, [](RootControls &controls) {
            controls.measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        })
    {
        unit().setStopSettleMs(50);
    }
    ~Rig()
    {
        // As the program's end does, before the rig goes.
        unit().stopWithoutPrompt();
    }
    ChannelModel &registry() { return controls->channel.mChannelModel; }

    // A pulse channel counting what comes, switched on.
    void openPulse(const QString &name)
    {
        feed::openPulse(registry(), name);
        QVERIFY(gChOpens.contains(name));
    }

    // The card of slot 1 as its own report adds it to the unit table.
    void addCard()
    {
        unit().mUnitConnModel.addDirect(QJsonObject { { "no", "Unit1" }, { "model", "M4180" },
            { "ch", "30" }, { "name", "Tank" }, { "serial", "5550123" }, { "version", "1.0" },
            { "state", true } });
        QVERIFY(registry().modualMessage(1));
    }

    // A started run: the engine announced it.
    void start()
    {
        QSignalSpy engine(&unit().unitModel(), &UnitModel::sigTestStart);
        emit controls->screen.sigKeyStartOrStop();
        QVERIFY(unit().isMeasuring());
        QVERIFY(!engine.isEmpty() && engine.last().at(0).toBool());
    }

    // Values for a channel as its unit would deliver them.
    void push(const QString &name, int count)
    {
        QList<float> values;
        for (int i = 0; i < count; ++i)
            values.append(float(i % 100));
        feed::push(*unit().dataProducer(), name, values);
    }

    // A front-panel key as the key device sends it (Control held), through
    // the screen's filter with its gates.
    void panelKey(int key)
    {
        ScreenControl &screen = controls->screen;
        screen.setBootPage(true);
        for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, key, Qt::ControlModifier);
            screen.eventFilter(controls->root, &event);
        }
    }

    // A repetitive series of records of 1 s at 100 ms (11 samples each).
    void repetitiveSeconds(int seconds)
    {
        MeasureControl &measure = controls->measure;
        measure.setRecordInterval(QStringLiteral("100ms"));
        measure.setRecordType(0);
        measure.setRecordTimeSec(seconds);
        measure.setRepetitiveRecord(true);
        QCOMPARE(unit().unitModel().bufferFileOpr()->getMaxDataNum(), quint64(10 * seconds));
    }

    void enterMonitor()
    {
        controls->screen.setMonitorState(true);
        QVERIFY(unit().isMonitor());
    }

    QString rowUpdateVal(int index)
    {
        return unit().mUnitConnModel.getUnitList().at(index).toObject().value("updateVal").toString();
    }
};

QString promptText()
{
    QStringList texts;
    for (QTextEdit *edit : PromptWin::instance()->findChildren<QTextEdit *>())
        texts << edit->toPlainText();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class TestHub : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        // As the program sizes it: a run holds eight pool threads for good
        // (card readers, trigger reader, clock, record and drawing tasks),
        // and the hub's channel look-ups need a free one.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        // Every rig, run start and stop opens the busy window, whose 500 ms
        // for its painting made up most of this test's time: here nobody
        // looks at it, and its loop still turns once for what a case puts
        // into it.
        MessageWin::getInstance()->setPaintWaitMs(10);
    }

    // Key, key: a run starts (the pages told first, the engine's start
    // announced) and stops; the links' running flags follow.
    void keyStartsAndStops()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        QCOMPARE(rig.unit().openUnits(), QStringList { QStringLiteral("Pulse") });
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);
        QSignalSpy engine(&rig.unit().unitModel(), &UnitModel::sigTestStart);

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 1);
        QCOMPARE(ui.at(0).at(0).toBool(), true);
        QCOMPARE(engine.count(), 1);
        QCOMPARE(engine.at(0).at(0).toBool(), true);
        QVERIFY(KespPort::getInstance()->getTestState());
        QVERIFY(CommPort::getIntance()->getTestState());
        QVERIFY(rig.controls->screen.getInstantTime().startsWith(QStringLiteral("0d ")));

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 2);
        QCOMPARE(ui.at(1).at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(engine.count() >= 2, 30000);
        QCOMPARE(engine.last().at(0).toBool(), false);
        QVERIFY(!KespPort::getInstance()->getTestState());
        QVERIFY(!CommPort::getIntance()->getTestState());
    }

    // A run ended by its stop trigger: the recording engine's stop comes back
    // through the one toggle, the hub ends idle as after a key, and the run
    // holds the samples up to the one that met the stop condition.
    void stopTriggerEndsRun()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        TriggerControl &trigger = rig.controls->trigger;
        trigger.setUnitName(QStringLiteral("Pulse"));
        trigger.setSetupChName(QStringLiteral("P1"));
        QJsonObject condition = trigger.getSetupData();
        condition.insert(QStringLiteral("stopSwitch"), true);
        condition.insert(QStringLiteral("stopType"), 0);
        condition.insert(QStringLiteral("stopSlop"), 0);
        condition.insert(QStringLiteral("stopLevel"), 50.5);
        trigger.setSetupData(condition);
        // Stop conditions only: the run records from its first sample.
        trigger.setTrigTiming(1);
        trigger.setTrigSwitch(true);
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);
        QSignalSpy engine(&rig.unit().unitModel(), &UnitModel::sigTestStart);

        rig.start();
        // 0 to 99: the rise from 50 to 51 passes the level.
        rig.push(QStringLiteral("P1"), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().isMeasuring(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().inSequence(), 30000);
        QCOMPARE(ui.size(), 2);
        QCOMPARE(ui.last().at(0).toBool(), false);
        QCOMPARE(engine.size(), 2);
        QCOMPARE(engine.last().at(0).toBool(), false);
        QCOMPARE(rig.controls->screen.getTrigState(), QStringLiteral("Stop"));
        QVERIFY(!KespPort::getInstance()->getTestState());
        QVERIFY(!CommPort::getIntance()->getTestState());

        UnitModel &model = rig.unit().unitModel();
        QCOMPARE(model.getCurRecordNum(), quint64(52));
        QCOMPARE(rig.controls->save.getSaveModel()->getDataNum(), qint64(52));
        for (quint64 i = 0; i < 52; ++i)
            QCOMPARE(model.bufferFileOpr()->getData(QStringLiteral("P1"), i), float(i));

        // Nothing is left running: the next key starts a new run.
        rig.start();
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
    }

    // An engine's end of a run that comes when the run was stopped already
    // (the stop and the record's end met each other) does nothing: no new
    // run starts and the stopped run's buffer stays.
    void engineEndAfterStop_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("stop") << false;
        QTest::newRow("repeat") << true;
    }
    void engineEndAfterStop()
    {
        QFETCH(bool, repeat);
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        UnitModel &model = rig.unit().unitModel();
        model.setRepeatRecord(repeat);
        rig.start();
        rig.push(QStringLiteral("P1"), 10);
        QTRY_VERIFY_WITH_TIMEOUT(model.getCurRecordNum() >= 5, 30000);
        emit rig.controls->screen.sigKeyStartOrStop();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().inSequence(), 30000);
        QVERIFY(!rig.unit().isMeasuring());
        const quint64 recorded = model.getCurRecordNum();

        QSignalSpy engine(&model, &UnitModel::sigTestStart);
        if (repeat)
            emit model.sigRepeatRecord();
        else
            emit model.sigTrigStop();
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().inSequence(), 30000);
        QVERIFY(!rig.unit().isMeasuring());
        QVERIFY(engine.isEmpty());
        QCOMPARE(model.getCurRecordNum(), recorded);
        QCOMPARE(model.bufferFileOpr()->getData(QStringLiteral("P1"), 3), 3.0f);
    }

    // A start with no switched-on channel is refused by the engine, whose
    // stop comes back through the toggle at once: the hub ends idle.
    void refusedStartEndsIdle()
    {
        Rig rig;
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 2);
        QCOMPARE(ui.last().at(0).toBool(), false);
        QVERIFY(!rig.unit().inSequence());
    }

    // A thermocouple card with burn-out detection, 20 channels on and a
    // 10 ms update interval cannot keep up: prompt 60 names it, nothing
    // starts.
    void burnoutRefusesStart()
    {
        Rig rig;
        rig.addCard();
        const QSharedPointer<UnitBase> card = rig.registry().modualMessage(1);
        {
            UnitWriteLocker lock(card.data());
            for (int n = 1; n <= 20; ++n)
                card->channelMessage(QStringLiteral("U1-%1").arg(n))->inputType
                    = code(InputType::Tc);
            card->mBurnOut = true;
            card->mSampleInterval = 0.01;
        }
        for (int n = 1; n <= 20; ++n)
            rig.registry().setChSwitch(QStringLiteral("U1-%1").arg(n), true);
        QCOMPARE(rig.unit().openUnits(), QStringList { QStringLiteral("Unit1") });
        QSignalSpy ui(&rig.unit(), &UnitControl::sigTestStateToUI);

        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(PromptWin::instance()->isVisible());
        QVERIFY2(promptText().startsWith(QStringLiteral("U1, ")), qPrintable(promptText()));
        QVERIFY(!rig.unit().isMeasuring());
        QCOMPARE(ui.count(), 0);
    }

    // Monitor mode: the key does nothing, a PC start gets "Monitor"; leaving
    // gives back the record interval, time per division, numeric display
    // type and each unit's update interval.
    void monitorModeRestores()
    {
        Rig rig;
        rig.addCard();
        rig.openPulse(QStringLiteral("P1"));
        rig.controls->measure.setRecordInterval(QStringLiteral("1s"));
        rig.controls->wave.setTimeDiv(QStringLiteral("5s"));
        rig.controls->wave.setNumDisplayType(1);
        rig.unit().mUnitConnModel.onUpdateValChange(QStringLiteral("Unit1"), QStringLiteral("1s"));
        QCOMPARE(rig.rowUpdateVal(0), QStringLiteral("1s"));

        rig.enterMonitor();
        QCOMPARE(rig.controls->measure.getRecordInterval(), QStringLiteral("100ms"));
        QCOMPARE(rig.controls->wave.getTimeDiv(), QStringLiteral("1s"));
        QCOMPARE(rig.controls->wave.getNumDisplayType(), 0);
        QCOMPARE(rig.rowUpdateVal(0), QStringLiteral("100ms"));
        QVERIFY(rig.unit().monitorModel().isMonitoring());

        LogCapture logs;
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
        CommPort::getIntance()->setPcTestState(true);
        QVERIFY(logs.contains(QStringLiteral("sigPcTestState 1")));
        QVERIFY(!rig.unit().isMeasuring());

        rig.controls->screen.setMonitorState(false);
        QVERIFY(!rig.unit().isMonitor());
        QVERIFY(!rig.unit().monitorModel().isMonitoring());
        QCOMPARE(rig.controls->measure.getRecordInterval(), QStringLiteral("1s"));
        QCOMPARE(rig.controls->wave.getTimeDiv(), QStringLiteral("5s"));
        QCOMPARE(rig.controls->wave.getNumDisplayType(), 1);
        QCOMPARE(rig.rowUpdateVal(0), QStringLiteral("1s"));
    }

    void monitorNeedsAChannel()
    {
        Rig rig;
        rig.controls->screen.setMonitorState(true);
        QVERIFY(!rig.unit().isMonitor());
    }

    // PC requests: start while measuring answers "Testing"; stop stops.
    void pcRequests()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        LogCapture logs;
        CommPort::getIntance()->setPcTestState(true);
        QVERIFY(logs.contains(QStringLiteral("sigPcTestState 2")));
        QVERIFY(rig.unit().isMeasuring());
        CommPort::getIntance()->setPcTestState(true);
        QVERIFY(logs.contains(QStringLiteral("sigPcTestState 3")));
        QVERIFY(rig.unit().isMeasuring());
        CommPort::getIntance()->setPcTestState(false);
        QCOMPARE(logs.count(QStringLiteral("sigPcTestState 2")), 2);
        QVERIFY(!rig.unit().isMeasuring());
    }

    // During a repetitive run a key means stop, and the stop ends the
    // repetitions.
    void keyEndsRepetitiveRun()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        rig.controls->measure.setRepetitiveRecord(true);
        rig.start();
        QSignalSpy engine(&rig.unit().unitModel(), &UnitModel::sigTestStart);
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(!rig.unit().isMeasuring());
        QTest::qWait(500);
        for (const QList<QVariant> &call : qAsConst(engine))
            QCOMPARE(call.at(0).toBool(), false);
        QVERIFY(!rig.unit().isMeasuring());
    }

    // A stop pressed just before a record's end: the record ends at the
    // key with what was delivered before it, and the end met while the stop
    // goes on starts no other record (it used to, and the stop then ended
    // that one, leaving empty buffers).
    void stopJustBeforeRecordEnd()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        rig.repetitiveSeconds(1);
        UnitModel &model = rig.unit().unitModel();
        model.setRepeatPauseMs(50);
        QSignalSpy engine(&model, &UnitModel::sigTestStart);
        rig.start();
        rig.push(QStringLiteral("P1"), 8);
        QTRY_VERIFY_WITH_TIMEOUT(model.getCurRecordNum() >= 8, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(model.getRightIndex() >= 10, 30000);
        // The rest of the record comes while the stop shows its window.
        QTimer::singleShot(0, &rig.unit(), [&] {
            QList<float> rest;
            for (int i = 8; i < 20; ++i)
                rest.append(float(i));
            feed::push(*rig.unit().dataProducer(), QStringLiteral("P1"), rest);
        });
        rig.panelKey(Qt::Key_L);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().inSequence(), 30000);
        QVERIFY(!rig.unit().isMeasuring());
        QTest::qWait(300);
        QCOMPARE(engine.count(), 2);
        QCOMPARE(engine.last().at(0).toBool(), false);
        QCOMPARE(model.getCurRecordNum(), quint64(8));
        for (quint64 i = 0; i < 8; ++i)
            QCOMPARE(model.bufferFileOpr()->getData(QStringLiteral("P1"), i), float(i));
        QCOMPARE(rig.controls->screen.getTrigState(), QStringLiteral("Stop"));
    }

    // A repetitive series runs through its pause between two records: the
    // status bar does not read "Stop", the Stop key ends the series there
    // (one stop, one set of files: the record was stopped already), and the
    // Start key does nothing.
    void keysInThePauseBetweenRecords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("seriesGoesOn");
        QTest::newRow("stop") << int(Qt::Key_L) << false;
        QTest::newRow("start") << int(Qt::Key_M) << true;
    }
    void keysInThePauseBetweenRecords()
    {
        QFETCH(int, key);
        QFETCH(bool, seriesGoesOn);
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        rig.repetitiveSeconds(1);
        UnitModel &model = rig.unit().unitModel();
        model.setRepeatPauseMs(3000);
        QSignalSpy engine(&model, &UnitModel::sigTestStart);
        QStringList inPause;
        bool pressed = false;
        // The pause runs inside the engine's own wait: the key comes there.
        const QMetaObject::Connection watch
            = connect(&model, &UnitModel::sigTestStart, &rig.unit(), [&](bool on) {
                  if (on || pressed || !rig.unit().isMeasuring())
                      return;
                  pressed = true;
                  QTimer::singleShot(100, &rig.unit(), [&, key] {
                      inPause << rig.controls->screen.getTrigState();
                      rig.panelKey(key);
                      inPause << (rig.unit().isMeasuring() ? "measuring" : "idle");
                  });
              });
        // The rig's own stop at the end must not reach this case's locals.
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        rig.start();
        rig.push(QStringLiteral("P1"), 11);
        QTRY_VERIFY_WITH_TIMEOUT(inPause.size() == 2, 30000);
        QVERIFY2(inPause.first() != QLatin1String("Stop"), qPrintable(inPause.first()));
        QCOMPARE(inPause.last(), seriesGoesOn ? QStringLiteral("measuring") : QStringLiteral("idle"));
        if (seriesGoesOn) {
            // The next record starts after the pause.
            QTRY_VERIFY_WITH_TIMEOUT(engine.count() >= 3, 30000);
            QCOMPARE(engine.at(2).at(0).toBool(), true);
            QVERIFY(rig.unit().isMeasuring());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.unit().inSequence(), 30000);
        QTest::qWait(300);
        // Started, stopped at the record's end, and nothing after.
        QCOMPARE(engine.count(), 2);
        QCOMPARE(model.getCurRecordNum(), quint64(11));
        QCOMPARE(rig.controls->screen.getTrigState(), QStringLiteral("Stop"));
    }

    // A request arriving while the start sequence runs is held and handled
    // once it has ended: the run the sequence started is the one it stops.
    void requestDuringStartIsHeld_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("pc stop") << QStringLiteral("pc");
        QTest::newRow("second key") << QStringLiteral("key");
    }
    void requestDuringStartIsHeld()
    {
        QFETCH(QString, request);
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        QSignalSpy engine(&rig.unit().unitModel(), &UnitModel::sigTestStart);
        LogCapture logs;
        // Delivered by the start's own event processing (its busy window).
        QTimer::singleShot(0, &rig.unit(), [&] {
            QVERIFY(rig.unit().inSequence());
            if (request == QLatin1String("pc"))
                CommPort::getIntance()->setPcTestState(false);
            else
                emit rig.controls->screen.sigKeyStartOrStop();
        });
        emit rig.controls->screen.sigKeyStartOrStop();
        QVERIFY(logs.contains(QStringLiteral("request held")));
        QVERIFY(!rig.unit().isMeasuring());
        QVERIFY(!rig.unit().inSequence());
        QTRY_VERIFY_WITH_TIMEOUT(engine.count() >= 2, 30000);
        QCOMPARE(engine.first().at(0).toBool(), true);
        QCOMPARE(engine.last().at(0).toBool(), false);
        QTest::qWait(300);
        QCOMPARE(engine.last().at(0).toBool(), false);
    }

    // The server asks for a state: start only when idle, stop only when
    // measuring, nothing in monitor mode.
    void serverRequests_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("after");
        QTest::newRow("start idle") << "idle" << true << "measuring";
        QTest::newRow("stop idle") << "idle" << false << "idle";
        QTest::newRow("start measuring") << "measuring" << true << "measuring";
        QTest::newRow("stop measuring") << "measuring" << false << "idle";
        QTest::newRow("start monitor") << "monitor" << true << "monitor";
        QTest::newRow("stop monitor") << "monitor" << false << "monitor";
    }
    void serverRequests()
    {
        QFETCH(QString, before);
        QFETCH(bool, start);
        QFETCH(QString, after);
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        if (before == QLatin1String("measuring"))
            rig.start();
        else if (before == QLatin1String("monitor"))
            rig.enterMonitor();
        emit KespPort::getInstance()->sigTestState(start);
        const QString state = rig.unit().isMeasuring() ? QStringLiteral("measuring")
            : rig.unit().isMonitor()                   ? QStringLiteral("monitor")
                                                       : QStringLiteral("idle");
        QCOMPARE(state, after);
    }

    // The program's end stops a run with automatic saving on: the saved
    // file is closed and ends on a whole row.
    void quitDuringRunClosesTheSave()
    {
        Rig rig;
        rig.openPulse(QStringLiteral("P1"));
        const QString local = rig.hub.root().path(QStringLiteral("/LOCAL/data"));
        QVERIFY(QDir().mkpath(local));
        rig.hub.root().writeFile(
            QStringLiteral("/proc/self/mounts"), "/dev/mmcblk0p8 /LOCAL ext4 rw 0 0\n");
        rig.controls->save.getSaveModel()->setFreeSpaceFunction(
            [](const platform::Volume &) { return qint64(1) << 30; });
        rig.controls->save.setAutoSavePath(QStringLiteral("LOCAL/data"));
        rig.controls->save.setAutoFileSaveType(1);
        rig.controls->save.setAutoIsSave(true);
        rig.start();
        // The pulse unit delivers while the program ends.
        QTimer feed;
        connect(&feed, &QTimer::timeout, [&] { rig.push(QStringLiteral("P1"), 3); });
        feed.start(20);
        QTest::qWait(1500);

        QTimer::singleShot(0, &rig.unit(), [&] { rig.unit().requestQuit(); });
        // A second request while it ends changes nothing.
        QTimer::singleShot(0, &rig.unit(), [&] { rig.unit().requestQuit(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!rig.unit().isMeasuring());

        QStringList files;
        QDirIterator it(local, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        QCOMPARE(files.size(), 1);
        QFile saved(files.first());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.endsWith('\n'), text.right(200).constData());
        const QList<QByteArray> lines = text.trimmed().split('\n');
        QVERIFY(lines.size() > 2);
        // Every data row has the same number of fields as the one before.
        QCOMPARE(lines.last().count(','), lines.at(lines.size() - 2).count(','));
    }

    // The program's end during a run whose cards have stopped answering:
    // they are still told to stop, and no answer is waited for. Their reply
    // wait is made longer than a test may last, so an exit that waited for
    // one would never come.
    void quitWaitsForNoAnswer()
    {
        std::unique_ptr<CardSimulator> cards[2];
        Rig rig([&](TestRoot &root) {
            for (int slot = 0; slot < 2; ++slot) {
                cards[slot].reset(new CardSimulator(root.rootDir(), slot));
                cards[slot]->setHeartbeatMs(100);
                QVERIFY(cards[slot]->start());
            }
        });
        QVERIFY(rig.watchCards(30000));
        QVERIFY(rig.openVoltageChannels({ "U1-1", "U2-1" }, 10));
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(cards[0]->isMeasuring() && cards[1]->isMeasuring(), 30000);
        for (auto &card : cards) {
            card->setSilent(true);
            card->clearCommands();
        }
        rig.hub.hub()->serialComm().setReplyWaitMs(3600 * 1000);
        rig.hub.hub()->pulseConn().setReplyWaitMs(3600 * 1000);

        QTimer::singleShot(0, &rig.unit(), [&] { rig.unit().requestQuit(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!rig.unit().isMeasuring());
        for (auto &card : cards) {
            bool stopped = false;
            for (const QByteArray &frame : card->commands())
                stopped = stopped || quint8(frame.at(1)) == CTRL_TEST_SWITCH;
            QVERIFY2(stopped, "the card was not told to stop");
        }
    }

    // The unit page's actions: a scan with the Wi-Fi function off empties
    // the list and says why; a delete asks first and blanks the row only on OK.
    void unitTableActions()
    {
        const QJsonObject remote { { "no", "Remote3" }, { "model", "M5180" }, { "ch", "30" },
            { "name", "Tank" }, { "serial", "42" }, { "version", "1.2" }, { "state", true } };
        Rig rig([&](TestRoot &root) {
            QDir().mkpath(root.appDir() + QStringLiteral("/config"));
            QFile f(root.appDir() + QStringLiteral("/config/wireless.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject { { "Remote3", remote } }).toJson());
        });
        UnitControl &u = rig.unit();
        QTRY_COMPARE_WITH_TIMEOUT(u.getAllDeleteData(), QStringList { "Remote3" }, 10000);

        rig.controls->setup.setWifiFunction(false);
        u.setAllListData(QJsonArray { QJsonObject { { "model", "M5180" }, { "serial", "7" } } });
        {
            // The user is told why nothing is listed.
            ModalAnswerer wifiOff(QString(), 10000);
            u.onExecBtn(0);
            QTRY_VERIFY_WITH_TIMEOUT(wifiOff.answered(), 10000);
        }
        QCOMPARE(u.getAllListData(), QJsonArray());

        {
            // No name: nothing is asked.
            ModalAnswerer none(QString(), 300);
            u.onExecBtn(2);
            QTest::qWait(400);
            QVERIFY(!none.answered());
        }
        {
            ModalAnswerer cancel(QString::fromUtf8("取消"), 10000);
            u.onExecBtn(2, QStringLiteral("Remote3"));
            QVERIFY(cancel.answered());
            QCOMPARE(u.getAllDeleteData(), QStringList { "Remote3" });
        }
        ModalAnswerer ok(QString(), 10000);
        QSignalSpy all(&u, &UnitControl::sigAllUnitData);
        u.onExecBtn(2, QStringLiteral("Remote3"));
        QVERIFY(ok.answered());
        QCOMPARE(u.getAllDeleteData(), QStringList());
        QCOMPARE(u.getOnlyUnitData().value("model").toString(), QStringLiteral("-"));
        QCOMPARE(u.getAllUnitData().at(6).toObject().value("model").toString(),
            QStringLiteral("-"));
        QCOMPARE(all.count(), 0); // the table is renewed without a notice
    }

    void cursorTexts()
    {
        Rig rig;
        emit rig.controls->waveItem()->sigVerticalCursorXVal(8.03, 1.5);
        QCOMPARE(rig.controls->wave.getATime(), QStringLiteral("A 0d 00:00:08.030"));
        QCOMPARE(rig.controls->wave.getBTime(), QStringLiteral("B 0d 00:00:01.500"));
    }

    void propertyNotifications()
    {
        Rig rig;
        UnitControl &u = rig.unit();
        QSignalSpy all(&u, &UnitControl::sigAllUnitData);
        u.setAllUnitData(u.getAllUnitData());
        QCOMPARE(all.count(), 1); // always emits

        QSignalSpy del(&u, &UnitControl::sigAllDeleteData);
        u.setAllDeleteData({ QStringLiteral("Remote1") });
        u.setAllDeleteData({ QStringLiteral("Remote1") });
        QCOMPARE(del.count(), 1); // an equal list changes nothing

        QSignalSpy add(&u, &UnitControl::sigAddRemote);
        u.setAddRemote(QStringLiteral("TC417"));
        QCOMPARE(add.count(), 0); // no hyphen: no registration
        QCOMPARE(u.getAddRemote(), QStringLiteral("TC417"));
    }
};

QTEST_MAIN(TestHub)
#include "tst_hub.moc"
