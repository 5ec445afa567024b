// The PC discovery against PCs on 127.0.0.2 and 127.0.0.3: the four requests,
// who is answered when, the silences, bounded datagrams and the heartbeat
// watchdog, with the real controls behind the port.
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"

#include "CodecRig.h"
#include "LogCapture.h"
#include "PcPeer.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

const QString kSearchReply = QStringLiteral("K57409EM-SEARCH;%1;KMX7351;SN-0042");
// Wide enough that a heartbeat every third of it holds on a busy machine.
const int kWindowMs = 1000;

} // namespace

class TestUdpComm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void bindsPortAndRebinds();
    void sendDataNeedsAnAddress_data();
    void sendDataNeedsAnAddress();
    void connectAndHeartbeatWindows();
    void busyKeepsLinkWithoutHeartbeats();
    void heartbeatsAloneKeepTheLink();
    void repeatedConnectKeepsOneWatchdog();
    void failedConnectStartsNoWatchdog();
    void selectionDropsEverythingPending();
    void searchFloodLogsWithinBudget();
    void upgradeSilencesEverything();

private:
    void connectPc(PcPeer &pc);
    bool waitDisconnected(int ms = 10000);

    CodecRig mRig;
    UDPComm *mUdp = nullptr;
    quint16 mPort = 0;
};

void TestUdpComm::initTestCase()
{
    CommPort *port = CommPort::getIntance();
    mUdp = port->getUDPComm();
    port->getLink()->setConnectTimeout(1000);
    port->getLink()->setPort(PcPeer::pcPort());
    port->getLink()->setCallTimeout(2000);
    // Another test's instrument may hold 5026: this one answers on a port of
    // its own.
    mUdp->setLocalPort(0);
    mPort = mUdp->localPort();
    QVERIFY(mPort != 0);
    mUdp->setHeartbeatWindowMs(kWindowMs);
    mUdp->setClock([] { return QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)); });

    // The discovery answers from the program's first moments: a PC that
    // connects before the controls have loaded is refused, not handed a
    // snapshot of controls that are not there.
    {
        PcPeer early(0);
        QVERIFY(early.startServer());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings not loaded yet"));
        early.send("K57409PC-ICE", mPort);
        QCOMPARE(early.reply(), QStringLiteral("K57409EM-ICE;0"));
        QVERIFY(!mUdp->connState());
    }
    QVERIFY(mRig.start(false));
    // After the system information has set its own at start-up.
    port->setModelAndSerial(QStringLiteral("KMX7351"), QStringLiteral("SN-0042"));
}

void TestUdpComm::init()
{
    mUdp->setConnState(0);
    mUdp->stopWatchdog();
    mUdp->setIsCopyFile(false);
    mUdp->setTestState(false);
    ControlProtocol::getInstance()->setWireConnState(false);
    KespPort::getInstance()->setIsSelected(false);
}

void TestUdpComm::cleanup()
{
    mUdp->setConnState(0);
    QTRY_VERIFY_WITH_TIMEOUT(!mUdp->isWatchdogRunning(), 10000);
    // The watchdog's last report reaches the GUI thread queued.
    QCoreApplication::processEvents();
}

void TestUdpComm::connectPc(PcPeer &pc)
{
    QVERIFY(pc.startServer());
    pc.send("K57409PC-ICE", mPort);
    QCOMPARE(pc.reply(), QStringLiteral("K57409EM-ICE;1"));
    QVERIFY(mUdp->connState());
}

bool TestUdpComm::waitDisconnected(int ms)
{
    return QTest::qWaitFor([this] { return !mUdp->connState() && !mUdp->isWatchdogRunning(); }, ms);
}

// Instrument state: "connected" makes PC 0 (from its first socket) the
// connected PC. Sender: 0 or 1 for the two PCs, 2 for PC 0's second socket.
void TestUdpComm::requests_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("registering");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sender");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reply"); // empty: none

    const QByteArray search("K57409PC-SEARCH"), state("K57409PC-STATE"),
        beat("K57409PC-HEARTBEAT");
    const QString search0 = kSearchReply.arg(QStringLiteral("127.0.0.2"));
    const QString search1 = kSearchReply.arg(QStringLiteral("127.0.0.3"));
    const QString none;

    QTest::newRow("search") << false << false << false << false << 0 << search << search0;
    QTest::newRow("search while connected, second PC")
        << true << false << false << false << 1 << search << search1;
    QTest::newRow("search while busy") << false << true << false << false << 0 << search << search0;
    QTest::newRow("search with line feed")
        << false << false << false << false << 0 << search + '\n' << none;
    QTest::newRow("search, 100 bytes")
        << false << false << false << false << 0 << search + QByteArray(85, 'x') << none;
    QTest::newRow("search, 64 KiB")
        << false << false << false << false << 0 << search + QByteArray(65000, 'x') << none;
    QTest::newRow("search lower case")
        << false << false << false << false << 0 << search.toLower() << none;
    QTest::newRow("state idle") << false << false << false << false << 0 << state
                                << QStringLiteral("K57409EM-STATE;0");
    QTest::newRow("state running") << false << false << false << true << 1 << state
                                   << QStringLiteral("K57409EM-STATE;1");
    QTest::newRow("state busy") << false << true << false << false << 0 << state << none;
    QTest::newRow("state registering") << false << false << true << false << 0 << state << none;
    QTest::newRow("state from connected PC") << true << false << false << false << 0 << state
                                             << QStringLiteral("K57409EM-STATE;0");
    QTest::newRow("state from other host") << true << false << false << false << 1 << state << none;
    QTest::newRow("state from other port") << true << false << false << false << 2 << state << none;
    QTest::newRow("heartbeat not connected") << false << false << false << false << 0 << beat << none;
    QTest::newRow("heartbeat connected") << true << false << false << false << 0 << beat
                                         << QStringLiteral("K57409EM-HEARTBEAT;25.03.05 14:07:09");
    QTest::newRow("heartbeat from other host") << true << false << false << false << 1 << beat << none;
}

void TestUdpComm::requests()
{
    QFETCH(bool, connected);
    QFETCH(bool, busy);
    QFETCH(bool, registering);
    QFETCH(bool, running);
    QFETCH(int, sender);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reply);

    PcPeer pc0(0), pc1(1);
    PcPeer pc0b(0);
    if (connected) {
        // An accepted state query makes PC 0 the stored PC.
        pc0.send("K57409PC-STATE", mPort);
        QCOMPARE(pc0.reply(), QStringLiteral("K57409EM-STATE;0"));
        mUdp->setConnState(1);
    }
    mUdp->setIsCopyFile(busy);
    ControlProtocol::getInstance()->setWireConnState(registering);
    mUdp->setTestState(running);

    PcPeer *from = sender == 0 ? &pc0 : sender == 1 ? &pc1 : &pc0b;
    mUdp->setHeartbeatNum(0);
    from->send(payload, mPort);
    if (reply.isEmpty()) {
        QCOMPARE(from->replies(300), QStringList());
        // The responder still answers what follows.
        from->send("K57409PC-SEARCH", mPort);
        QCOMPARE(from->reply(), kSearchReply.arg(from->address()));
    } else {
        QCOMPARE(from->reply(), reply);
    }
    // Only an answered heartbeat counts.
    QCOMPARE(mUdp->getHeartbeatNum(), payload == "K57409PC-HEARTBEAT" && !reply.isEmpty() ? 1 : 0);
    // A rejected request never changes the stored PC.
    if (connected) {
        QCOMPARE(mUdp->getPcAddress(), pc0.address());
        QCOMPARE(mUdp->getPcPort(), pc0.port());
    }
}

void TestUdpComm::bindsPortAndRebinds()
{
    UDPComm fresh;
    QCOMPARE(fresh.getLocalPort(), quint16(UDPComm::DefaultPort));
    QCOMPARE(fresh.getConnState(), -1);
    QVERIFY(!fresh.connState());
    fresh.setLocalPort(0);
    const quint16 port = fresh.localPort();
    QVERIFY(port != 0 && port != mPort);
    fresh.setModelAndSerial(QStringLiteral("M"), QStringLiteral("S"));
    PcPeer pc(1);
    pc.send("K57409PC-SEARCH", port);
    QCOMPARE(pc.reply(), QStringLiteral("K57409EM-SEARCH;127.0.0.3;M;S"));
    QTest::ignoreMessage(QtInfoMsg, "~UDPComm");
}

void TestUdpComm::sendDataNeedsAnAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("empty text") << QString() << QStringLiteral("127.0.0.2") << -1;
    QTest::newRow("no address") << QStringLiteral("x") << QString() << -1;
    QTest::newRow("port 0") << QStringLiteral("x") << QStringLiteral("127.0.0.2") << 0;
}

void TestUdpComm::sendDataNeedsAnAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    PcPeer pc(0);
    QTest::ignoreMessage(QtWarningMsg, "sendData");
    mUdp->sendData(text, QHostAddress(address), port < 0 ? pc.port() : quint16(port));
    QCOMPARE(pc.replies(200), QStringList());
}

void TestUdpComm::connectAndHeartbeatWindows()
{
    PcPeer pc(0), other(1);
    QSignalSpy links(CommPort::getIntance(), &CommPort::sigPcConnState);
    pc.data().clear();
    connectPc(pc);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).at(0).toBool(), true);
    QVERIFY(!KespPort::getInstance()->getIsAllowedSelected());
    // The snapshot goes out with the connection (the PC's side takes it in
    // on a thread of its own, maybe after the reply was read).
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 1, 30000);
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(pc.data().all().at(0))).isObject());
    QVERIFY(mUdp->isWatchdogRunning());

    // Another PC cannot connect or send heartbeats meanwhile.
    other.send("K57409PC-ICE", mPort);
    QCOMPARE(other.replies(200), QStringList());

    // Heartbeats well inside every window keep the link for several windows.
    for (int i = 0; i < 8; ++i) {
        pc.send("K57409PC-HEARTBEAT", mPort);
        QVERIFY(pc.reply().startsWith(QStringLiteral("K57409EM-HEARTBEAT;")));
        QTest::qWait(kWindowMs / 3);
    }
    QVERIFY(mUdp->connState());

    // Then silence: dropped, but never before a whole window has passed
    // since the last heartbeat (a busy machine only makes it later).
    QElapsedTimer quiet;
    quiet.start();
    QTest::ignoreMessage(QtWarningMsg, "Heartbeat disconnected");
    QVERIFY(waitDisconnected());
    QVERIFY(quiet.elapsed() >= kWindowMs / 2);
    // Relayed to the GUI thread.
    QTRY_COMPARE_WITH_TIMEOUT(links.last().at(0).toBool(), false, 10000);
    QVERIFY(KespPort::getInstance()->getIsAllowedSelected());
    // Not connected any more: heartbeats go unanswered, another PC may come.
    pc.send("K57409PC-HEARTBEAT", mPort);
    QCOMPARE(pc.replies(200), QStringList());
    other.send("K57409PC-STATE", mPort);
    QCOMPARE(other.reply(), QStringLiteral("K57409EM-STATE;0"));
    QCOMPARE(mUdp->getPcAddress(), other.address());
}

void TestUdpComm::busyKeepsLinkWithoutHeartbeats()
{
    PcPeer pc(0);
    connectPc(pc);
    CommPort::getIntance()->setIsCopyFile(true);
    QVERIFY(!KespPort::getInstance()->getIsAllowedSelected());
    QTest::qWait(4 * kWindowMs);
    QVERIFY(mUdp->connState());
    pc.send("K57409PC-STATE", mPort);
    QCOMPARE(pc.replies(200), QStringList());
    CommPort::getIntance()->setIsCopyFile(false);
    // Cleared, the server may select again, even while the PC is connected.
    QVERIFY(KespPort::getInstance()->getIsAllowedSelected());
    QTest::ignoreMessage(QtWarningMsg, "Heartbeat disconnected");
    QVERIFY(waitDisconnected());
}

// A PC that sends one document and then only its discovery heartbeats (its
// remote-call side sends nothing of its own) keeps its link across many of the connection's idle periods (60 s on the
// instrument, 1 s here), and its next call comes through on that link.
void TestUdpComm::heartbeatsAloneKeepTheLink()
{
    CommPort *port = CommPort::getIntance();
    IceConnLib *link = port->getLink();
    const int keepAlive = link->getKeepAliveSeconds();
    link->setKeepAliveSeconds(1);
    // A window no busy machine misses with a heartbeat every 250 ms.
    mUdp->setHeartbeatWindowMs(3000);
    const auto restore = qScopeGuard([this, link, keepAlive] {
        link->setKeepAliveSeconds(keepAlive);
        mUdp->setHeartbeatWindowMs(kWindowMs);
    });
    PcPeer pc(0);
    pc.data().clear();
    pc.ctrl().clear();
    QSignalSpy links(port, &CommPort::sigPcConnState);
    QVERIFY(pc.startServer(false));
    connectPc(pc);
    const unsigned number = link->linkNumber();
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 1, 10000);

    QElapsedTimer heartbeating;
    heartbeating.start();
    while (heartbeating.elapsed() < 5000) {
        pc.send("K57409PC-HEARTBEAT", mPort);
        QVERIFY(pc.reply().startsWith(QStringLiteral("K57409EM-HEARTBEAT;")));
        QTest::qWait(250);
    }
    QVERIFY(mUdp->connState());
    QCOMPARE(links.size(), 1);
    QCOMPARE(link->linkNumber(), number);
    // Both ways over the same connection: the PC asks for the settings
    // again, the instrument reports.
    QVERIFY(pc.server()->sendStrToClientCtrlMsg("2-"));
    QTRY_COMPARE_WITH_TIMEOUT(pc.data().size(), 2, 10000);
    QVERIFY(port->sendToServerCtrlMsg(9, QStringLiteral("Stop")));
    QTRY_VERIFY_WITH_TIMEOUT(pc.ctrl().list().contains(QStringLiteral("9;Stop")), 10000);
}

void TestUdpComm::repeatedConnectKeepsOneWatchdog()
{
    PcPeer pc(0);
    connectPc(pc);
    const int active = QThreadPool::globalInstance()->activeThreadCount();
    for (int i = 0; i < 4; ++i) {
        pc.send("K57409PC-ICE", mPort);
        QCOMPARE(pc.reply(), QStringLiteral("K57409EM-ICE;1"));
        pc.send("K57409PC-HEARTBEAT", mPort);
        QVERIFY(!pc.reply().isEmpty());
    }
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), active);
    for (int i = 0; i < 6; ++i) {
        pc.send("K57409PC-HEARTBEAT", mPort);
        QVERIFY(!pc.reply().isEmpty());
        QTest::qWait(kWindowMs / 3);
    }
    QVERIFY(mUdp->connState());
    // The link is the library's: the PC can still be reached over it.
    QVERIFY(CommPort::getIntance()->getLink()->sendStrToServerCtrlMsg("9;Stop"));
    QTest::ignoreMessage(QtWarningMsg, "Heartbeat disconnected");
    QVERIFY(waitDisconnected());
}

void TestUdpComm::failedConnectStartsNoWatchdog()
{
    PcPeer nobody(1); // nothing listens on 127.0.0.3's PC port
    QSignalSpy links(CommPort::getIntance(), &CommPort::sigPcConnState);
    nobody.send("K57409PC-ICE", mPort);
    QCOMPARE(nobody.reply(), QStringLiteral("K57409EM-ICE;0"));
    QCOMPARE(mUdp->getConnState(), 0);
    QVERIFY(!mUdp->isWatchdogRunning());
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).at(0).toBool(), false);
    // A failed connect still made it the stored PC; nobody is connected.
    QCOMPARE(mUdp->getPcAddress(), nobody.address());
    nobody.send("K57409PC-HEARTBEAT", mPort);
    QCOMPARE(nobody.replies(200), QStringList());
}

void TestUdpComm::selectionDropsEverythingPending()
{
    PcPeer pc(0);
    KespPort::getInstance()->setIsSelected(true);
    for (int i = 0; i < 5; ++i)
        pc.send("K57409PC-SEARCH", mPort);
    pc.send("K57409PC-STATE", mPort);
    QCOMPARE(pc.replies(300), QStringList());
    KespPort::getInstance()->setIsSelected(false);
    pc.send("K57409PC-SEARCH", mPort);
    // Exactly one answer: those sent during the selection got nothing.
    QCOMPARE(pc.reply(), kSearchReply.arg(pc.address()));
    QCOMPARE(pc.replies(200), QStringList());
}

// A flood of searches is answered in full; the port's log holds its budget's
// lines (its clock stands still here, so the rest are held back, however
// fast the machine) and the next second's first line tells of the others.
void TestUdpComm::searchFloodLogsWithinBudget()
{
    qint64 now = 0;
    mUdp->logBudget().setClock([&now] { return now; });
    PcPeer pc(0);
    LogCapture log;
    constexpr int Searches = 200;
    for (int i = 0; i < Searches; ++i) {
        pc.send("K57409PC-SEARCH", mPort);
        QCOMPARE(pc.reply(), kSearchReply.arg(pc.address()));
    }
    QCOMPARE(log.count(QStringLiteral("K57409PC-SEARCH")), LogBudget::DefaultLinesPerSecond);
    QCOMPARE(mUdp->logBudget().heldBack(), Searches - LogBudget::DefaultLinesPerSecond);

    now += 1000;
    pc.send("K57409PC-SEARCH", mPort);
    QCOMPARE(pc.reply(), kSearchReply.arg(pc.address()));
    const QStringList lines = log.messages().filter(QStringLiteral("K57409PC-SEARCH"));
    QVERIFY(lines.last().contains(
        QStringLiteral("(%1 lines held back)").arg(Searches - LogBudget::DefaultLinesPerSecond)));
    mUdp->logBudget().setClock([] { return qint64(0); }); // `now` goes out of scope
}

// Last: the upgrade state is never cleared.
void TestUdpComm::upgradeSilencesEverything()
{
    PcPeer pc(0);
    QTest::ignoreMessage(QtInfoMsg, "Upgrade state： false");
    mUdp->setSystemUpgradeState(true);
    QTest::ignoreMessage(QtInfoMsg, "----------Upgrade started true");
    pc.send("K57409PC-SEARCH", mPort);
    QCOMPARE(pc.replies(300), QStringList());
    QVERIFY(mUdp->getSystemUpgradeState());
}

QTEST_MAIN(TestUdpComm)
#include "tst_udpcomm.moc"
