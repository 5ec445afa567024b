// The PC port against a PC on 127.0.0.2 (and a second on 127.0.0.3) that
// serves the PC port of its own address: control messages both ways, the
// settings snapshot and document, and start/stop requests carried out by the
// real unit control with a simulated card.
#include "Globals.h"
#include "control/AlarmControl.h"
#include "data/DataProducer.h"
#include "model/UnitModel.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/ProcessPorts.h"
#include "rpc/UDPComm.h"
#include "view/PromptWin.h"

#include "CodecRig.h"
#include "LogCapture.h"
#include "PcPeer.h"
#include "ProducerFeed.h"

#include <Ice/Ice.h>

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

namespace {

// No test here waits for a missed heartbeat, and a row must not lose its
// link because a loaded machine (or the sanitizer build) ran it slowly.
const int kWindowMs = 60000;

// A PC whose control-message handler does not return until released: with
// its one dispatch thread held, it stops reading the connection. It holds
// at its first message, or, given `holdAt`, at the first of that text. What
// it takes in is recorded.
class HeldServer : public ServerInterfaceI
{
public:
    explicit HeldServer(std::string holdAt = std::string())
        : mHoldAt(std::move(holdAt))
    {
    }
    bool sendToServerCtrlMsg(const std::string &text, const Ice::Current &current) override
    {
        received.add(text);
        if (text.compare(0, 2, "6;") == 0)
            ++samples;
        if (!mHoldAt.empty() && text != mHoldAt)
            return true;
        std::unique_lock<std::mutex> lock(mMutex);
        ++mHeld;
        mConnection = current.con;
        mCond.wait(lock, [this] { return mReleased; });
        return true;
    }
    // The PC's end of the connection goes at once, as when the PC dies: what
    // waits unread in its buffers is lost with it.
    void dropConnection()
    {
        Ice::ConnectionPtr connection;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            connection = mConnection;
        }
        if (connection)
            connection->close(Ice::ConnectionCloseForcefully);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mCond.notify_all();
    }
    int held()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHeld;
    }

    RpcTest::Inbox received;
    // The per-sample messages (code 6) among them.
    std::atomic<int> samples { 0 };

private:
    const std::string mHoldAt;
    std::mutex mMutex;
    std::condition_variable mCond;
    bool mReleased = false;
    int mHeld = 0;
    Ice::ConnectionPtr mConnection;
};
typedef IceUtil::Handle<HeldServer> HeldServerPtr;

// A PC that lets its connection go (as a PC that crashed, or a connection
// that failed, would) when it is sent the text "9;drop"; it records what
// reaches it and can call the instrument back.
class DroppingServer : public ServerInterfaceI
{
public:
    DroppingServer() { setSerCallbackFun(pc1Data, pc1Ctrl); }
    bool sendToServerCtrlMsg(const std::string &text, const Ice::Current &current) override
    {
        if (text == "9;drop")
            current.con->close(Ice::ConnectionCloseForcefully);
        return ServerInterfaceI::sendToServerCtrlMsg(text, current);
    }
};
typedef IceUtil::Handle<DroppingServer> DroppingServerPtr;

// A PC program's serving side on 127.0.0.3's PC port with a servant of its own.
// A connection's calls are dispatched one at a time, and it is not read
// while one is under way; a second thread is left to close it meanwhile.
class PcHost
{
public:
    explicit PcHost(const Ice::ObjectPtr &servant)
        : mIc(initCommunicator())
    {
        Ice::ObjectAdapterPtr adapter
            = mIc->createObjectAdapterWithEndpoints("Pc", "tcp -h 127.0.0.3 -p " + std::to_string(PcPeer::pcPort()));
        adapter->add(servant, Ice::stringToIdentity("server"));
        adapter->activate();
    }
    ~PcHost() { mIc->destroy(); }

private:
    static Ice::CommunicatorPtr initCommunicator()
    {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.ThreadPool.Server.Size", "2");
        init.properties->setProperty("Ice.ThreadPool.Server.Serialize", "1");
        return Ice::initialize(init);
    }

    Ice::CommunicatorPtr mIc;
};

// One recorded sample of 100 channels; U1-1 carries its number.
QJsonObject sampleOf(int index)
{
    QJsonObject sample;
    sample.insert(QStringLiteral("U1-1"), index);
    for (int i = 2; i <= 100; ++i)
        sample.insert(QStringLiteral("U1-%1").arg(i), 1.25 * i);
    return sample;
}

CommPort *port()
{
    return CommPort::getIntance();
}

UDPComm *udp()
{
    return CommPort::getIntance()->getUDPComm();
}

} // namespace

class TestCommPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void controlMessagesOut_data();
    void controlMessagesOut();
    void controlMessagesIn_data();
    void controlMessagesIn();
    void closeLetsAnotherPcIn();
    void startAndStopRequests();
    void connectDuringRun_data();
    void connectDuringRun();
    void settingsDocumentAnswered();
    void settingsTakenEntryByEntry();
    void preTriggeredRunReachesPc();
    void heldPcDoesNotHoldSender();
    void stalledPcLosesOnlyOldestSamples();
    void stallOutlastingLinkCountsAllMissed_data();
    void stallOutlastingLinkCountsAllMissed();
    void lostPcConnectionIsTold_data();
    void lostPcConnectionIsTold();

private:
    void push(const QString &name, int first, int count);
    void connectPc(PcPeer &pc);
    // Keeps the link up while the test waits.
    void beat(PcPeer &pc);
    UnitControl &unit() { return mRig.controls->unit; }
    void openPulse(bool on);

    CodecRig mRig;
    quint16 mPort = 0;
    std::unique_ptr<PcPeer> mPc;
};

void TestCommPort::initTestCase()
{
    QThreadPool::globalInstance()->setMaxThreadCount(24);
    CommPort::getIntance()->getLink()->setPort(PcPeer::pcPort());
    mRig.hub.stubs().add(QStringLiteral("sync"));
    QVERIFY(mRig.start(true));
    BUFFER_PATH = mRig.hub.root().appDir() + QStringLiteral("/buffer");
    mRig.controls->screen.setPollInterval(24 * 3600 * 1000);
    mRig.controls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
    unit().setStopSettleMs(50);
    port()->getLink()->setConnectTimeout(1000);
    port()->getLink()->setCallTimeout(2000);
    udp()->setLocalPort(0);
    mPort = udp()->localPort();
    udp()->setHeartbeatWindowMs(kWindowMs);
    mPc.reset(new PcPeer(0));
    QVERIFY(mPc->startServer());
}

void TestCommPort::cleanupTestCase()
{
    udp()->setConnState(0);
    udp()->stopWatchdog();
    mPc.reset();
}

void TestCommPort::init()
{
    mPc->drain();
    mPc->data().clear();
    mPc->ctrl().clear();
}

void TestCommPort::cleanup()
{
    port()->setIsCopyFile(false);
    udp()->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);
    QCoreApplication::processEvents();
    if (unit().isMonitor())
        mRig.controls->screen.setMonitorState(false);
    if (unit().isMeasuring())
        unit().onPressedKeys();
    QTRY_VERIFY_WITH_TIMEOUT(!unit().isMeasuring(), 30000);
    PromptWin::instance()->hide();
    openPulse(false);
}

void TestCommPort::openPulse(bool on)
{
    ChannelModel &registry = mRig.registry();
    const QString pulse = QStringLiteral("P1");
    if (on)
        feed::openPulse(registry, pulse);
    else
        registry.setChSwitch(pulse, false);
}

void TestCommPort::connectPc(PcPeer &pc)
{
    pc.send("K57409PC-ICE", mPort);
    QCOMPARE(pc.reply(), QStringLiteral("K57409EM-ICE;1"));
    QVERIFY(udp()->connState());
}

void TestCommPort::beat(PcPeer &pc)
{
    pc.send("K57409PC-HEARTBEAT", mPort);
    QVERIFY(pc.reply().startsWith(QStringLiteral("K57409EM-HEARTBEAT;")));
}

void TestCommPort::controlMessagesOut_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sent"); // empty: nothing

    const QJsonObject sample { { QStringLiteral("U1-1"), 1.5 }, { QStringLiteral("U1-2"), -2 } };
    QTest::newRow("4 true") << true << 4 << QVariant(true) << "4;true";
    QTest::newRow("3 Monitor") << true << 3 << QVariant("Monitor") << "3;Monitor";
    QTest::newRow("10 empty") << true << 10 << QVariant(QString()) << "10;";
    QTest::newRow("9 text") << true << 9 << QVariant("Measuring...") << "9;Measuring...";
    QTest::newRow("11 STA") << true << 11 << QVariant("STA") << "11;STA";
    QTest::newRow("6 sample") << true << 6 << QVariant(sample) << "6;{\"U1-1\":1.5,\"U1-2\":-2}";
    QTest::newRow("7 sample") << true << 7 << QVariant(sample) << "7;{\"U1-1\":1.5,\"U1-2\":-2}";
    QTest::newRow("5 unused") << true << 5 << QVariant("x") << "";
    QTest::newRow("12 unknown") << true << 12 << QVariant("x") << "";
    QTest::newRow("0 is the PC's") << true << 0 << QVariant("x") << "";
    QTest::newRow("4, not connected") << false << 4 << QVariant(true) << "";
    QTest::newRow("6, not connected") << false << 6 << QVariant(sample) << "";
}

void TestCommPort::controlMessagesOut()
{
    QFETCH(bool, connected);
    QFETCH(int, code);
    QFETCH(QVariant, value);
    QFETCH(QString, sent);
    if (connected)
        connectPc(*mPc);
    // The run builds its per-sample messages exactly when they would go out.
    QCOMPARE(processPorts().pcWouldSend(), connected);
    QVERIFY(port()->sendToServerCtrlMsg(code, value));
    if (sent.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(mPc->ctrl().list(), QStringList());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { sent }, 30000);
    }
}

// What a control message of the PC does: "snapshot" (sent again), "closed"
// (the link is dropped), "Testing" (a stop request while idle), "none".
void TestCommPort::controlMessagesIn_data()
{
    QTest::addColumn<QByteArray>("msg");
    QTest::addColumn<QString>("effect");
    QTest::newRow("2-") << QByteArray("2-") << "snapshot";
    QTest::newRow("2-x-y") << QByteArray("2-x-y") << "snapshot";
    QTest::newRow("2") << QByteArray("2") << "none";
    QTest::newRow("5-1") << QByteArray("5-1") << "none";
    QTest::newRow("0-") << QByteArray("0-") << "closed";
    QTest::newRow("x-1") << QByteArray("x-1") << "closed";
    QTest::newRow("-") << QByteArray("-") << "closed";
    QTest::newRow("1-") << QByteArray("1-") << "Testing";
    QTest::newRow("1-TRUE") << QByteArray("1-TRUE") << "Testing";
}

void TestCommPort::controlMessagesIn()
{
    QFETCH(QByteArray, msg);
    QFETCH(QString, effect);
    connectPc(*mPc);
    QTRY_COMPARE_WITH_TIMEOUT(mPc->data().size(), 1, 30000);
    QSignalSpy links(port(), &CommPort::sigPcConnState);
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg(msg.toStdString()));
    if (effect == QLatin1String("closed")) {
        QTRY_VERIFY_WITH_TIMEOUT(!udp()->connState() && !udp()->isWatchdogRunning(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(links.size(), 1, 30000);
        QCOMPARE(links.at(0).at(0).toBool(), false);
        QVERIFY(processPorts().pcWouldSend() == false);
        return;
    }
    if (effect == QLatin1String("snapshot")) {
        QTRY_COMPARE_WITH_TIMEOUT(mPc->data().size(), 2, 30000);
        QCOMPARE(mPc->data().all().at(1), mPc->data().all().at(0));
    } else if (effect == QLatin1String("Testing")) {
        QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { "3;Testing" }, 30000);
        QVERIFY(!port()->getPcTestState());
        QVERIFY(!unit().isMeasuring());
    } else {
        QTest::qWait(300);
        QCOMPARE(mPc->data().size(), 1);
        QCOMPARE(mPc->ctrl().list(), QStringList());
    }
    QVERIFY(udp()->connState());
    QVERIFY(links.isEmpty());
}

void TestCommPort::closeLetsAnotherPcIn()
{
    PcPeer second(1);
    QVERIFY(second.startServer());
    connectPc(*mPc);
    // The second PC is not heard while the first is connected.
    second.send("K57409PC-ICE", mPort);
    QCOMPARE(second.replies(300), QStringList());
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("0-bye"));
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->connState() && !udp()->isWatchdogRunning(), 30000);
    connectPc(second);
    QCOMPARE(udp()->getPcAddress(), second.address());
    QTRY_COMPARE_WITH_TIMEOUT(second.data().size(), 1, 30000);
    QVERIFY(port()->sendToServerCtrlMsg(9, QStringLiteral("Stop")));
    QTRY_COMPARE_WITH_TIMEOUT(second.ctrl().list(), QStringList { "9;Stop" }, 30000);
    QCOMPARE(mPc->ctrl().list(), QStringList());
    udp()->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);
}

// Start and stop requests answered by the unit control as the front panel's
// start/stop key would act.
void TestCommPort::startAndStopRequests()
{
    openPulse(true);
    connectPc(*mPc);
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("1-true"));
    QTRY_VERIFY2_WITH_TIMEOUT(mPc->ctrl().list().contains(QStringLiteral("4;true")),
        qPrintable(mPc->ctrl().list().join('|')), 30000);
    QVERIFY(unit().isMeasuring());
    QVERIFY(port()->getPcTestState());
    QVERIFY(mPc->ctrl().list().contains(QStringLiteral("11;STA")));
    beat(*mPc);
    mPc->ctrl().clear();
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("1-true"));
    QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { "3;Testing" }, 30000);
    beat(*mPc);
    mPc->ctrl().clear();
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("1-false"));
    QTRY_VERIFY_WITH_TIMEOUT(mPc->ctrl().list().contains(QStringLiteral("4;false")), 30000);
    QVERIFY(!unit().isMeasuring());
    QVERIFY(mPc->ctrl().list().contains(QStringLiteral("11;STP")));
    beat(*mPc);
    mPc->ctrl().clear();
    mRig.controls->screen.setMonitorState(true);
    QTRY_VERIFY_WITH_TIMEOUT(unit().isMonitor(), 30000);
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("1-"));
    QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { "3;Monitor" }, 30000);
}

void TestCommPort::connectDuringRun_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("connect stops the run") << true;
    QTest::newRow("failed connect leaves it") << false;
}

void TestCommPort::connectDuringRun()
{
    QFETCH(bool, succeeds);
    openPulse(true);
    unit().onPressedKeys();
    QVERIFY(unit().isMeasuring());
    QVERIFY(udp()->getTestState());
    PcPeer nobody(1); // nothing serves 127.0.0.3's PC port
    PcPeer &pc = succeeds ? *mPc : nobody;
    if (!succeeds)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^onStartIce 0$"));
    pc.send("K57409PC-ICE", mPort);
    const QString reply = pc.reply();
    // Read at the reply: a stop happened before it went out.
    QCOMPARE(unit().isMeasuring(), !succeeds);
    QCOMPARE(reply, QStringLiteral("K57409EM-ICE;%1").arg(succeeds ? 1 : 0));
    QCOMPARE(udp()->connState(), succeeds);
    QVERIFY(!port()->getPcTestState());
}

// A settings document of the PC is applied, then answered with code 10; the
// busy flag it set is cleared again.
void TestCommPort::settingsDocumentAnswered()
{
    connectPc(*mPc);
    // The document arrives on a link thread, which queues the apply for the
    // GUI thread; this thread waits without running its events, so the
    // apply is still to come when the wait ends.
    QSemaphore held;
    const QMetaObject::Connection c = connect(port()->getUnpack(),
        &DataUnpack::sigArgsTransmitFinished, [&held] { held.release(); });
    QVERIFY(mPc->server()->sendStrToClient("{}"));
    QVERIFY(held.tryAcquire(1, 30000));
    disconnect(c);
    QVERIFY(port()->getIsCopyFile());
    // A STATE read before the apply (loopback delivers at once, and the
    // request is read here, ahead of the queued apply) gets no answer.
    mPc->send("K57409PC-STATE", mPort);
    port()->getUDPComm()->receiveData();
    QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { "10;" }, 30000);
    QCOMPARE(mPc->replies(300), QStringList());
    QVERIFY(!port()->getIsCopyFile());
    // Cleared, the server may select again, even with the PC connected.
    QVERIFY(KespPort::getInstance()->getIsAllowedSelected());
    mPc->send("K57409PC-STATE", mPort);
    QCOMPARE(mPc->reply(), QStringLiteral("K57409EM-STATE;0"));
}

// A document whose tables hold entries no page offers and values of the
// wrong type: everything else is applied before the PC is told so (code
// 10), and the snapshot it asks for then shows what was taken and what
// was kept; each refusal is logged with its key and value.
void TestCommPort::settingsTakenEntryByEntry()
{
    connectPc(*mPc);
    QTRY_COMPARE_WITH_TIMEOUT(mPc->data().size(), 1, 30000);
    AlarmControl &alarm = mRig.controls->alarm;
    alarm.setAlarmCond({ 0, 0, 0, 0, 0, 0, 0, 0 });
    const QJsonArray numbersBefore = alarm.getAlarm1To8();
    const QString colourBefore
        = mRig.unit(1)->saveArgs(QStringLiteral("U1-1")).value("color").toString();
    QJsonArray numbers = numbersBefore;
    const auto with = [](const QJsonValue &entry, const char *key, const QJsonValue &v) {
        QJsonObject o = entry.toObject();
        o.insert(QLatin1String(key), v);
        return o;
    };
    numbers[0] = with(numbers[0], "filter", 3);
    numbers[1] = with(numbers[1], "filter", 99);
    numbers[2] = with(numbers[2], "color", 123);
    const QJsonObject doc {
        { "alarm",
            QJsonObject { { "alarm1To8", numbers },
                { "alarmCond", QJsonArray { 1, QJsonArray { 1 }, 1, 0, 0, 0, 0, 1 } } } },
        { "unitChData",
            QJsonObject { { "Unit1",
                QJsonArray { QJsonObject { { "chName", "U1-1" }, { "color", 5 } } } } } }
    };
    LogCapture log;
    QVERIFY(mPc->server()->sendStrToClient(
        QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(mPc->ctrl().list(), QStringList { "10;" }, 30000);
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("2-"));
    QTRY_COMPARE_WITH_TIMEOUT(mPc->data().size(), 2, 30000);

    const QJsonObject snapshot
        = QJsonDocument::fromJson(QByteArray::fromStdString(mPc->data().all().at(1))).object();
    const QJsonObject alarms = snapshot.value("alarmControl").toObject();
    QJsonArray expected = numbersBefore;
    expected[0] = with(expected[0], "filter", 3);
    QCOMPARE(alarms.value("alarm1To8").toArray(), expected);
    QCOMPARE(alarms.value("alarmCond").toArray(), (QJsonArray { 1, 0, 1, 0, 0, 0, 0, 1 }));
    const QJsonArray unit1 = snapshot.value("unitChData").toObject().value("Unit1").toArray();
    QVERIFY(!unit1.isEmpty());
    QCOMPARE(unit1.at(0).toObject().value("chName"), QJsonValue("U1-1"));
    QCOMPARE(unit1.at(0).toObject().value("color"), QJsonValue(colourBefore));
    for (const char *line : { "alarm/alarm1To8[1]/filter = 99", "alarm/alarm1To8[2]/color = 123",
             "alarm/alarmCond[1] = [1]", "unitChData/Unit1/U1-1/color = 5" })
        QVERIFY2(log.count(QLatin1String(line)) == 1, line);
}

// Values for a channel as its unit would deliver them.
void TestCommPort::push(const QString &name, int first, int count)
{
    feed::push(*unit().dataProducer(), name, feed::ramp(first, count));
}

// A run with a 2 s pre-trigger at 100 ms reaches the PC in order: the start,
// the 20 buffered samples as code 7 before the first code 6, then code 6 per
// sample and the stop. After the PC's close the run sends it nothing.
void TestCommPort::preTriggeredRunReachesPc()
{
    openPulse(true);
    {
        const QSharedPointer<UnitBase> pulse = mRig.registry().modualMessage(0);
        UnitWriteLocker lock(pulse.data());
        ChMessage *ch = pulse->channelMessage(QStringLiteral("P1"));
        // A start condition that never holds: only the manual trigger fires.
        ch->trigger->startSwitch = true;
        ch->trigger->startType = 0;
        ch->trigger->startSlop = 0;
        ch->trigger->startLevel = 1e9;
    }
    mRig.controls->measure.setRecordInterval(QStringLiteral("100ms"));
    mRig.controls->trigger.setTrigSwitch(true);
    mRig.controls->trigger.setPreTrigSec(2);
    connectPc(*mPc);
    mPc->ctrl().clear();

    unit().onPressedKeys();
    QVERIFY(unit().isMeasuring());
    push(QStringLiteral("P1"), 0, 25);
    QTRY_VERIFY_WITH_TIMEOUT(
        mPc->ctrl().list().contains(QStringLiteral("9;Waiting trigger")), 30000);
    unit().unitModel().onManualTrig();
    push(QStringLiteral("P1"), 25, 5);
    QTRY_VERIFY_WITH_TIMEOUT(mPc->ctrl().list().filter(QRegularExpression("^6;")).size() >= 5, 30000);
    unit().onPressedKeys();
    QTRY_VERIFY_WITH_TIMEOUT(!unit().isMeasuring(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mPc->ctrl().list().contains(QStringLiteral("11;STP")), 30000);

    const QStringList all = mPc->ctrl().list();
    const int firstSample = all.indexOf(QRegularExpression("[67];.*"));
    QVERIFY(all.indexOf(QStringLiteral("11;STA")) >= 0);
    QVERIFY(all.indexOf(QStringLiteral("11;STA")) < firstSample);
    QCOMPARE(all.last(), QStringLiteral("11;STP"));
    QStringList samples;
    for (const QString &m : all)
        if (m.startsWith(QLatin1String("6;")) || m.startsWith(QLatin1String("7;")))
            samples << m.left(1);
    QCOMPARE(samples.mid(0, 20), QStringList() << QVector<QString>(20, "7").toList());
    QCOMPARE(samples.value(20), QStringLiteral("6"));
    QVERIFY(samples.mid(20).count(QStringLiteral("7")) == 0);
    QCOMPARE(all.filter(QRegularExpression("^7;")).size(), 20);

    // The PC closes: the seam answers false and a new run sends nothing.
    QVERIFY(mPc->server()->sendStrToClientCtrlMsg("0-"));
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->connState() && !udp()->isWatchdogRunning(), 30000);
    QVERIFY(!processPorts().pcWouldSend());
    mPc->ctrl().clear();
    mRig.controls->trigger.setTrigSwitch(false);
    unit().onPressedKeys();
    QVERIFY(unit().isMeasuring());
    push(QStringLiteral("P1"), 0, 5);
    QTest::qWait(700);
    QCOMPARE(mPc->ctrl().list(), QStringList());
}

// Per-sample messages to a PC that has stopped reading keep returning at
// once: the call is queued, never awaited.
void TestCommPort::heldPcDoesNotHoldSender()
{
    HeldServerPtr servant = new HeldServer;
    PcHost host(servant);
    PcPeer pc(1);
    connectPc(pc);

    const QJsonObject sample = sampleOf(1);
    QVERIFY(port()->sendToServerCtrlMsg(6, sample));
    QTRY_COMPARE_WITH_TIMEOUT(servant->held(), 1, 30000);
    // More than the sockets' buffers take, sent from a task as the record
    // path sends them. A call that waited for the PC would wait for as long
    // as it holds, which is until the sends have ended: they must end while
    // it still holds, however slowly the machine runs them.
    std::atomic<int> sent { 0 };
    QFuture<void> sending = QtConcurrent::run([&sent, sample] {
        for (int i = 0; i < 4000; ++i) {
            CommPort::getIntance()->sendToServerCtrlMsg(6, sample);
            ++sent;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(sending.isFinished(), 120000);
    QCOMPARE(sent.load(), 4000);
    QCOMPARE(servant->held(), 1);
    servant->release();
    udp()->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);
}

// A PC whose callback blocks during a 100-channel run: what waits for it is
// bounded, so the oldest samples are dropped (and counted once the stall
// ends), never the other messages; once it reads again, it gets everything
// that was kept, in order.
void TestCommPort::stalledPcLosesOnlyOldestSamples()
{
    // The PC's discovery heartbeats are not what this is about: however
    // long the sending and the catching up take, the link stays.
    udp()->setHeartbeatWindowMs(24 * 3600 * 1000);
    auto window = qScopeGuard([] { udp()->setHeartbeatWindowMs(kWindowMs); });
    HeldServerPtr servant = new HeldServer;
    PcHost host(servant);
    PcPeer pc(1);
    connectPc(pc);
    LogCapture log;

    QVERIFY(port()->sendToServerCtrlMsg(9, QStringLiteral("Waiting trigger")));
    QTRY_COMPARE_WITH_TIMEOUT(servant->held(), 1, 30000);
    QStringList controls { "9;Waiting trigger" };
    const auto control = [&](int code, const QString &value) {
        QVERIFY(port()->sendToServerCtrlMsg(code, value));
        controls << QStringLiteral("%1;%2").arg(code).arg(value);
    };
    control(11, QStringLiteral("STA"));
    // Samples until the sockets' buffers and the queue's bound are full,
    // then as many again as the bound holds: whatever the buffers take, the
    // oldest samples must go. A smaller bound keeps this short.
    IceConnLib &link = *port()->getLink();
    link.setSendQueueLimit(1 << 20);
    auto bound = qScopeGuard([&link] { link.setSendQueueLimit(SendQueue::DefaultLimitBytes); });
    int samples = 0;
    const auto send = [&] {
        port()->sendToServerCtrlMsg(6, sampleOf(samples));
        if (samples % 2000 == 1999)
            control(9, QStringLiteral("mark %1").arg(samples));
        ++samples;
    };
    while (link.queuedBytes() + 4096 < link.sendQueueLimit() && samples < 200000)
        send();
    for (const int full = samples; samples < full + 1000;)
        send();
    control(11, QStringLiteral("STP"));
    // What waits for the PC is held to its bound.
    QVERIFY(link.queuedBytes() > 0);
    QVERIFY(link.queuedBytes() <= link.sendQueueLimit());
    servant->release();
    QTRY_VERIFY_WITH_TIMEOUT(servant->received.list().contains(QStringLiteral("11;STP")), 120000);
    QCOMPARE(link.queuedBytes(), std::size_t(0));

    QStringList others;
    QList<int> numbers;
    for (const QString &text : servant->received.list()) {
        if (!text.startsWith(QLatin1String("6;"))) {
            others << text;
            continue;
        }
        const QJsonObject sample = QJsonDocument::fromJson(text.mid(2).toUtf8()).object();
        QCOMPARE(sample.size(), 100);
        numbers << sample.value(QStringLiteral("U1-1")).toInt();
    }
    QCOMPARE(others, controls);
    QVERIFY2(!numbers.isEmpty() && numbers.size() < samples, qPrintable(QString::number(numbers.size())));
    for (int i = 1; i < numbers.size(); ++i)
        QVERIFY2(numbers.at(i) > numbers.at(i - 1), qPrintable(QString::number(i)));
    QCOMPARE(numbers.last(), samples - 1);
    // Told once, with the count, when the stall ended.
    const QStringList told = log.messages().filter(QStringLiteral("samples dropped"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QString::number(samples - numbers.size())), qPrintable(told.first()));
    QVERIFY(udp()->connState());

    udp()->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);
}

void TestCommPort::stallOutlastingLinkCountsAllMissed_data()
{
    QTest::addColumn<bool>("connectionLost");
    // The PC's connection goes while the run goes on.
    QTest::newRow("connection lost") << true;
    // The instrument lets the link go, as on a missed heartbeat.
    QTest::newRow("link dropped") << false;
}

// A PC that reads for a while, then stops reading and never reads on that
// link again: the one line logged when the link ends counts every sample
// the PC did not get, whether dropped from the bounded queue, left in it,
// stuck in the connection's buffers, or sent after the link was lost.
void TestCommPort::stallOutlastingLinkCountsAllMissed()
{
    QFETCH(bool, connectionLost);
    HeldServerPtr servant = new HeldServer("9;hold");
    PcHost host(servant);
    // Whatever the outcome, the PC is let go before its host.
    const std::shared_ptr<void> letGo(nullptr, [servant](void *) {
        servant->dropConnection();
        servant->release();
    });
    PcPeer pc(1);
    // No heartbeat comes while samples are sent: however slowly they go on
    // a loaded machine, only the test ends the link.
    udp()->setHeartbeatWindowMs(600000);
    const std::shared_ptr<void> window(
        nullptr, [](void *) { udp()->setHeartbeatWindowMs(kWindowMs); });
    connectPc(pc);
    LogCapture log;

    int sent = 0;
    const auto sample = [&sent] { return port()->sendToServerCtrlMsg(6, sampleOf(sent++)); };
    for (int i = 0; i < 200; ++i)
        QVERIFY(sample());
    QTRY_COMPARE_WITH_TIMEOUT(servant->samples.load(), 200, 30000);
    QVERIFY(port()->sendToServerCtrlMsg(9, QStringLiteral("hold")));
    QTRY_COMPARE_WITH_TIMEOUT(servant->held(), 1, 30000);
    // Far more than the socket buffers and the queue hold. No events are
    // run from here until the link has ended: the link stays up for the
    // port meanwhile, and every sample goes to the link.
    for (int i = 0; i < 20000; ++i)
        sample();
    if (connectionLost) {
        servant->dropConnection();
        // The run goes on until the instrument has seen the loss, and for
        // a while after.
        QDeadlineTimer deadline(60000);
        int refused = 0;
        while (refused < 300) {
            QVERIFY(!deadline.hasExpired());
            if (!sample())
                ++refused;
            QThread::msleep(1);
        }
    } else {
        udp()->setConnState(0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->connState() && !udp()->isWatchdogRunning(), 30000);
    // The PC never reads on this link again.
    servant->dropConnection();
    servant->release();

    const int got = servant->samples.load();
    QVERIFY2(got >= 200 && got < sent, qPrintable(QString::number(got)));
    const QStringList told = log.messages().filter(QStringLiteral("samples dropped"));
    QCOMPARE(told, QStringList { QStringLiteral("PC not reading: %1 samples dropped").arg(sent - got) });
}

void TestCommPort::lostPcConnectionIsTold_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle") << false;
    // A long operation keeps a quiet link up, not a lost one.
    QTest::newRow("busy") << true;
}

// A PC connection that goes while the PC still sends its heartbeats is a
// lost link: logged, reported down, and nothing more goes to the PC until
// its next connect request, which gives it back the control.
void TestCommPort::lostPcConnectionIsTold()
{
    QFETCH(bool, busy);
    DroppingServerPtr servant = new DroppingServer;
    PcHost host(servant);
    PcPeer pc(1);
    pc.data().clear();
    pc.ctrl().clear();
    connectPc(pc);
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 1, 30000); // the snapshot
    QSignalSpy links(port(), &CommPort::sigPcConnState);
    LogCapture log;
    port()->setIsCopyFile(busy);

    QVERIFY(port()->sendToServerCtrlMsg(9, QStringLiteral("drop")));
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->connState(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(links.size(), 1, 30000);
    QCOMPARE(links.at(0).at(0).toBool(), false);
    QVERIFY(log.contains(QStringLiteral("PC link lost")));
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);

    // The PC takes in its "drop" after it has let the connection go: the
    // instrument may see the loss first.
    QTRY_VERIFY_WITH_TIMEOUT(pc.ctrl().list().contains(QStringLiteral("9;drop")), 30000);
    pc.ctrl().clear();
    port()->sendToServerCtrlMsg(9, QStringLiteral("after"));
    QTest::qWait(500);
    QCOMPARE(pc.ctrl().list(), QStringList());
    QCOMPARE(links.size(), 1);
    port()->setIsCopyFile(false);

    // The next connect request brings the control back. The snapshot the
    // connect sends is awaited before the PC asks for another.
    pc.data().clear();
    connectPc(pc);
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 1, 30000);
    pc.data().clear();
    QVERIFY(servant->sendToClientCtrlMsg("2-"));
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 1, 30000);
    QVERIFY(port()->sendToServerCtrlMsg(9, QStringLiteral("Stop")));
    QTRY_VERIFY_WITH_TIMEOUT(pc.ctrl().list().contains(QStringLiteral("9;Stop")), 30000);

    udp()->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!udp()->isWatchdogRunning(), 30000);
}

QTEST_MAIN(TestCommPort)
#include "tst_commport.moc"
