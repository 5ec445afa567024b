// The PC link library against real peers on loopback: the library's own
// serving half as the PC program, and hand-made peers for the cases a
// well-behaved PC never shows.

#include "iceconnlib.h"
#include "FreePort.h"
#include "rpctestutil.h"

#include <Ice/Ice.h>

#include <QTcpServer>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The PC's port: a free one, so that two suites side by side do not meet.
const quint16 kPcPort = freeTcpPort();

// What the plain callback functions received, per side.
RpcTest::Inbox gInstData, gInstCtrl, gPcData, gPcCtrl;

// One callback per side and per kind of text, each with its own inbox, so a text that arrives on
// the wrong side or through the wrong callback fails the comparison.
void instData(std::string text)
{
    gInstData.add(text);
}
void instCtrl(std::string text)
{
    gInstCtrl.add(text);
}
void pcData(std::string text)
{
    gPcData.add(text);
}
void pcCtrl(std::string text)
{
    gPcCtrl.add(text);
}

// A control callback that lets the PC go from inside the PC's own call.
IceConnLib *gDropFromCallback = nullptr;
// Records first and disconnects second, so the text is in gInstCtrl even if the connection goes
// before the call is answered. gDropFromCallback must point at a live library before that library
// connects.
void dropCtrl(std::string text)
{
    gInstCtrl.add(text);
    gDropFromCallback->disConnClient();
}

// The inboxes are shared by the whole run. Without this a data row would still find the texts of
// the row before it, and the exact comparisons would fail.
void clearInboxes()
{
    gInstData.clear();
    gInstCtrl.clear();
    gPcData.clear();
    gPcCtrl.clear();
}

// The library's serving half, run as the PC program on its own thread.
class LibraryPc
{
public:
    // Returns only after the wait for the listener, so a test that finds isUp() true can connect
    // straight away.
    LibraryPc()
        : mThread([this]() {
            mLib.setPort(kPcPort);
            mLib.initServer(QStringLiteral("127.0.0.1"), pcData, pcCtrl); })
    {
        mUp = RpcTest::waitForListener(kPcPort);
    }
    // shutdown() has to come first: the thread stays in initServer while the library serves, and
    // join() waits for that thread.
    ~LibraryPc()
    {
        mLib.shutdown();
        mThread.join();
    }
    bool isUp() const { return mUp; }
    IceConnLib &lib() { return mLib; }

private:
    // Must stay declared before mThread: members are built in declaration order, and the thread
    // uses mLib as soon as it starts.
    IceConnLib mLib;
    std::thread mThread;
    bool mUp = false;
};

// A PC whose "server" object records every initiateCallback with the
// connection that carried it, so a test can call the instrument directly.
class RecordingServer : public ServerInterfaceI
{
public:
    RecordingServer() { setSerCallbackFun(pcData, pcCtrl); }

    // Keeps the identity and the matching proxy at the same index, so registration i can be looked
    // up in either list.
    void initiateCallback(const Ice::Identity &ident, const Ice::Current &current) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mIdents.push_back(ident);
            // A proxy made by the connection is tied to it: calls travel back to the instrument
            // over that connection, and fail once it is closed instead of opening another. The
            // tests recognise a closed link by that failure. The unchecked cast makes no remote
            // call from inside this dispatch.
            mCallbacks.push_back(InterfaceModule::ClientInterfacePrx::uncheckedCast(
                current.con->createProxy(ident)));
        }
        // Called with the lock released, so idents() and callback() are not held up while the base
        // class does its own part of the registration.
        ServerInterfaceI::initiateCallback(ident, current);
    }
    // Returns a copy, which the test can walk through while further registrations come in on Ice's
    // threads.
    std::vector<Ice::Identity> idents()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mIdents;
    }
    // A negative index means the newest registration. After two of them, callback(0) is the first
    // link, while callback(1) and callback() are both the second.
    InterfaceModule::ClientInterfacePrx callback(int i = -1)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A null proxy stands for "nobody registered yet"; an index past the end throws from at()
        // instead.
        if (mCallbacks.empty())
            return 0;
        return i < 0 ? mCallbacks.back() : mCallbacks.at(i);
    }

private:
    std::mutex mMutex;
    std::vector<Ice::Identity> mIdents;
    std::vector<InterfaceModule::ClientInterfacePrx> mCallbacks;
};
// A counted handle: adapter and test share the servant, so its records stay readable for as long
// as the test holds it.
typedef IceUtil::Handle<RecordingServer> RecordingServerPtr;

// A PC that lets its connection go when it is sent "drop".
class DroppingServer : public RecordingServer
{
public:
    // The text still goes to the base class after the close, so "drop" itself shows up in gPcCtrl
    // although its answer can no longer travel back.
    bool sendToServerCtrlMsg(const std::string &text, const Ice::Current &current) override
    {
        if (text == "drop")
            current.con->close(Ice::ConnectionCloseForcefully);
        return RecordingServer::sendToServerCtrlMsg(text, current);
    }
};
typedef IceUtil::Handle<DroppingServer> DroppingServerPtr;

// A hand-made PC: any servant under "server" on the loopback PC port.
class ManualPc
{
public:
    // The identity "server" is the name the instrument asks for. The port is fixed for the run, so
    // just one PC can listen at a time.
    explicit ManualPc(const Ice::ObjectPtr &servant)
    {
        mIc = Ice::initialize();
        mAdapter = mIc->createObjectAdapterWithEndpoints("Pc", "tcp -h 127.0.0.1 -p " + std::to_string(kPcPort));
        mAdapter->add(servant, Ice::stringToIdentity("server"));
        mAdapter->activate();
    }
    // Closes the listener and the connections, which frees kPcPort for the next test. It also
    // waits for calls still being served, so a stalled servant has to be released before this
    // runs.
    ~ManualPc() { mIc->destroy(); }
    Ice::CommunicatorPtr communicator() const { return mIc; }

private:
    Ice::CommunicatorPtr mIc;
    Ice::ObjectAdapterPtr mAdapter;
};

// A PC that takes initiateCallback and answers only when told to.
class StallingServer : public ServerInterfaceI
{
public:
    // Does not pass the call on to the base class, so the registration is never carried out, not
    // even after the release.
    void initiateCallback(const Ice::Identity &, const Ice::Current &) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers spurious wakeups as well as a release that came before the call; in
        // the second case there is no wait at all.
        mCond.wait(lock, [this]() { return mReleased; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mCond.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    // Never set back to false, so one release lets through the waiting call and later ones.
    bool mReleased = false;
};
typedef IceUtil::Handle<StallingServer> StallingServerPtr;

// Builds the argument bytes for ice_invoke, which bypasses the generated proxy methods and so can
// send calls they would not.
std::vector<Ice::Byte> stringParams(const Ice::CommunicatorPtr &ic, const std::string &text)
{
    Ice::OutputStream out(ic);
    // ice_invoke takes its parameters as one encapsulation, so the string has to be written
    // between the start and the end.
    out.startEncapsulation();
    out.write(text);
    out.endEncapsulation();
    std::vector<Ice::Byte> bytes;
    out.finished(bytes);
    return bytes;
}

} // namespace

class TestIceConnLib : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before every data row.
    void init() { clearInboxes(); }

    void roundTrip_data();
    void roundTrip();
    void callbackIdentityIsFresh();
    void emptyAddressUsesDefaultPort();
    void sendWithoutLinkFails();
    void disconnectClosesConnection();
    void reconnectReplacesLink();
    void disconnectFromCallback();
    void cyclesLeaveNoThreadsOrSockets();
    void wrongTypeRefused();
    void unansweredPcIsBounded_data();
    void unansweredPcIsBounded();
    void nullCallbacksAnswerFalse();
    void contractRefusals_data();
    void contractRefusals();
    void lostLinkToldOnce_data();
    void lostLinkToldOnce();
};

void TestIceConnLib::roundTrip_data()
{
    // Carried as bytes, so that each row states exactly what goes over the wire, UTF-8 included.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("json") << QByteArray("{\"recondInterval\":100}");
    QTest::newRow("control") << QByteArray("3;1");
    QTest::newRow("non-ascii") << QStringLiteral("通道 U1-1 温度 25.5°C ÄÖü").toUtf8();
}

// Sends the same text all four ways: data and control, there and back. Each inbox must then hold
// exactly one entry. For the "empty" row that is a list with one empty string, not an empty list,
// so an empty text that got lost would be noticed.
void TestIceConnLib::roundTrip()
{
    QFETCH(QByteArray, text);
    const std::string s = text.toStdString();

    LibraryPc pc;
    QVERIFY(pc.isUp());
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));

    // Instrument to PC.
    QVERIFY(lib.sendStrToServer(s));
    QVERIFY(lib.sendStrToServerCtrlMsg(s));
    // Waits for the text, since a send that answered true does not prove that the PC's callback
    // has run yet.
    QTRY_COMPARE_WITH_TIMEOUT(gPcData.all(), std::vector<std::string> { s }, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(gPcCtrl.all(), std::vector<std::string> { s }, 30000);

    // PC to instrument, back over the connection the instrument opened.
    QVERIFY(pc.lib().sendStrToClient(s));
    QVERIFY(pc.lib().sendStrToClientCtrlMsg(s));
    QTRY_COMPARE_WITH_TIMEOUT(gInstData.all(), std::vector<std::string> { s }, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(gInstCtrl.all(), std::vector<std::string> { s }, 30000);

    // The PC lets go of the instrument: nothing more goes its way.
    pc.lib().connClose();
    QVERIFY(!pc.lib().sendStrToClient(s));
}

void TestIceConnLib::callbackIdentityIsFresh()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    // The second call makes a second registration on the same library object, so the two names can
    // be compared.
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));

    const std::vector<Ice::Identity> idents = server->idents();
    QCOMPARE(int(idents.size()), 2);
    for (const Ice::Identity &ident : idents) {
        // The identity must be a bare UUID: no category, and a name that parses, because
        // fromString gives a null UUID for other text.
        QVERIFY(ident.category.empty());
        QVERIFY(!QUuid::fromString(QString::fromStdString(ident.name)).isNull());
    }
    QVERIFY(idents[0].name != idents[1].name);
}

void TestIceConnLib::emptyAddressUsesDefaultPort()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    // A null address has to lead to the loopback PC on the port given to setPort. The control
    // message after it shows that the link really carries traffic.
    QVERIFY(lib.initClient(QString(), instData, instCtrl));
    QCOMPARE(int(server->idents().size()), 1);
    QVERIFY(lib.sendStrToServerCtrlMsg("1;0"));
    QTRY_COMPARE_WITH_TIMEOUT(gPcCtrl.all(), std::vector<std::string> { "1;0" }, 30000);
}

// Goes through the states without a link: never connected, disconnected twice over, refused by an
// unused port, and disconnected after a working link.
void TestIceConnLib::sendWithoutLinkFails()
{
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(!lib.sendStrToServer("x"));
    QVERIFY(!lib.sendStrToServerCtrlMsg("x"));
    // Letting go without a link, and doing so repeatedly, must do no harm.
    lib.disConnClient();
    lib.disConnClient();
    QVERIFY(!lib.sendStrToServer("x"));
    // No PC listening: no link, and the sends still refuse.
    QVERIFY(!lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    QVERIFY(!lib.sendStrToServer("x"));

    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    lib.disConnClient();
    QVERIFY(!lib.sendStrToServer("after"));
    QVERIFY(!lib.sendStrToServerCtrlMsg("after"));
    lib.disConnClient();
    // Something that must not arrive can only be checked after giving it time to arrive.
    QTest::qWait(100);
    QVERIFY(gPcData.all().empty());
    QVERIFY(gPcCtrl.all().empty());
}

void TestIceConnLib::disconnectClosesConnection()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));

    InterfaceModule::ClientInterfacePrx instrument = server->callback();
    QVERIFY(instrument);
    QVERIFY(instrument->sendToClientCtrlMsg("1-1"));
    // Compared without waiting: the call is two-way, so by the time its answer is back the
    // callback is expected to have recorded the text.
    QCOMPARE(gInstCtrl.all(), std::vector<std::string> { "1-1" });

    lib.disConnClient();
    // The PC that was let go can no longer reach the instrument.
    QVERIFY_EXCEPTION_THROWN(instrument->sendToClientCtrlMsg("1-0"), Ice::LocalException);
    QVERIFY_EXCEPTION_THROWN(instrument->ice_ping(), Ice::LocalException);
    // Still the one earlier entry: "1-0" was not merely left unanswered, it never reached the
    // callback.
    QCOMPARE(gInstCtrl.all(), std::vector<std::string> { "1-1" });
}

void TestIceConnLib::reconnectReplacesLink()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));

    // The first connection is gone with its callback object; the second
    // carries both directions.
    QVERIFY_EXCEPTION_THROWN(server->callback(0)->ice_ping(), Ice::LocalException);
    // Goes through the second registration's own connection, so it passes only if the newer link
    // kept its callback object when the older one was taken down.
    QVERIFY(server->callback(1)->sendToClientStr("{}"));
    QCOMPARE(gInstData.all(), std::vector<std::string> { "{}" });
    QVERIFY(lib.sendStrToServer("snapshot"));
    QTRY_COMPARE_WITH_TIMEOUT(gPcData.all(), std::vector<std::string> { "snapshot" }, 30000);
}

void TestIceConnLib::disconnectFromCallback()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    // Taken with the PC already running but before the library has a link, so the final comparison
    // covers all the threads the link brought with it.
    const int threads = RpcTest::threadCount();
    IceConnLib lib;
    lib.setPort(kPcPort);
    // Set before initClient, because dropCtrl can run as soon as the link is up.
    gDropFromCallback = &lib;
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, dropCtrl));

    // The callback runs on the link's own thread, which the link's run time
    // cannot wait for while it is torn down: it must neither hang nor crash.
    try {
        // Both outcomes are accepted: the answer gets out before the connection closes, or the
        // call fails locally. What counts is the state checked below.
        server->callback()->sendToClientCtrlMsg("0-0");
    } catch (const Ice::LocalException &) {
        // The connection went while the call was answered.
    }
    QCOMPARE(gInstCtrl.all(), std::vector<std::string> { "0-0" });
    QVERIFY(!lib.sendStrToServer("x"));
    // Has to be polled: the thread that ran the callback cannot have ended before the callback
    // returned, so the link's last threads go a little later.
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::threadCount(), threads, 30000);
    gDropFromCallback = nullptr;
}

void TestIceConnLib::cyclesLeaveNoThreadsOrSockets()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    // Counted with the PC's listener already open, so that the listener is part of the baseline.
    const int sockets = RpcTest::socketCount();
    IceConnLib lib;
    lib.setPort(kPcPort);
    // One cycle first, so that what the run time creates once is counted.
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    lib.disConnClient();
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::socketCount(), sockets, 30000);
    // The thread baseline is taken after the first cycle, unlike the socket baseline, because the
    // run time may keep threads it has once made.
    const int threads = RpcTest::threadCount();

    for (int i = 0; i < 10; ++i) {
        QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
        QVERIFY(lib.sendStrToServerCtrlMsg(std::to_string(i)));
        lib.disConnClient();
    }
    // One warm-up cycle and ten in the loop, each with a registration of its own.
    QCOMPARE(int(server->idents().size()), 11);
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::threadCount(), threads, 30000);
    // The PC's side of each connection closes once it has seen the close.
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::socketCount(), sockets, 30000);
}

void TestIceConnLib::wrongTypeRefused()
{
    // Something answers as "server", but it is not the PC's server object.
    ManualPc pc(new ClientInterfaceI);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(!lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    // A refused peer must not leave a half-made link behind that a send could use.
    QVERIFY(!lib.sendStrToServer("x"));
    QVERIFY(!lib.sendStrToServerCtrlMsg("x"));
}

void TestIceConnLib::unansweredPcIsBounded_data()
{
    QTest::addColumn<bool>("speaksIce");
    // Without Ice the TCP connection opens but the protocol's validation message never comes; with
    // Ice the connection is good and the registration call hangs. The two rows stop at different
    // stages, hence both timeouts in the test.
    QTest::newRow("accepts, never validates") << false;
    QTest::newRow("never answers initiateCallback") << true;
}

void TestIceConnLib::unansweredPcIsBounded()
{
    QFETCH(bool, speaksIce);
    IceConnLib lib;
    lib.setPort(kPcPort);
    // In milliseconds, and short, so that a row ends quickly; without bounds initClient could wait
    // for as long as the peer stays silent.
    lib.setConnectTimeout(300);
    lib.setCallTimeout(300);

    if (speaksIce) {
        StallingServerPtr server = new StallingServer;
        ManualPc pc(server);
        QVERIFY(!lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
        // Has to happen before pc goes out of scope, since its destructor waits for the stalled
        // call.
        server->release();
    } else {
        QTcpServer silent;
        // Listening is enough: the system completes the TCP handshake by itself, and nothing here
        // ever reads or writes.
        QVERIFY(silent.listen(QHostAddress::LocalHost, kPcPort));
        QVERIFY(!lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
        QVERIFY(!lib.sendStrToServer("x"));
    }
}

void TestIceConnLib::nullCallbacksAnswerFalse()
{
    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), nullptr, nullptr));
    // False is an ordinary answer, not an exception: the call arrived, the link is intact, and
    // there was nobody to hand the text to.
    QVERIFY(!server->callback()->sendToClientStr("{}"));
    QVERIFY(!server->callback()->sendToClientCtrlMsg("1-1"));
}

void TestIceConnLib::contractRefusals_data()
{
    QTest::addColumn<bool>("toInstrument");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("idempotent");
    QTest::addColumn<bool>("notExist");

    // The two directions are declared differently: calls to the instrument are normal, calls to
    // the PC idempotent. Each mode row therefore sends the opposite of what its operation expects.
    QTest::newRow("idempotent sendToClientStr") << true << "sendToClientStr" << true << false;
    QTest::newRow("idempotent sendToClientCtrlMsg")
        << true << "sendToClientCtrlMsg" << true << false;
    QTest::newRow("normal sendToServerStr") << false << "sendToServerStr" << false << false;
    QTest::newRow("normal sendToServerCtrlMsg") << false << "sendToServerCtrlMsg" << false << false;
    // Each side is also asked for an operation that belongs to the other side, which is a
    // different refusal from a wrong mode.
    QTest::newRow("undeclared on instrument") << true << "sendToServerStr" << false << true;
    QTest::newRow("undeclared on PC") << false << "sendToClientStr" << false << true;
}

void TestIceConnLib::contractRefusals()
{
    QFETCH(bool, toInstrument);
    QFETCH(QString, operation);
    QFETCH(bool, idempotent);
    QFETCH(bool, notExist);

    RecordingServerPtr server = new RecordingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));

    // The instrument is reachable only through the proxy of its registration, as it connected out;
    // the PC is addressed by its endpoint.
    Ice::ObjectPrx target = toInstrument
        ? Ice::ObjectPrx(server->callback())
        : pc.communicator()->stringToProxy("server:tcp -h 127.0.0.1 -p " + std::to_string(kPcPort));
    const std::vector<Ice::Byte> params = stringParams(pc.communicator(), "x");
    std::vector<Ice::Byte> result;
    const Ice::OperationMode mode = idempotent ? Ice::Idempotent : Ice::Normal;
    bool refused = false;
    try {
        // Returning normally leaves refused at false, so a call that goes through fails the test.
        target->ice_invoke(operation.toStdString(), mode, params, result);
    } catch (const Ice::OperationNotExistException &) {
        // Each handler also checks the row's expectation, so a refusal of the wrong kind does not
        // count.
        refused = notExist;
    } catch (const Ice::UnknownLocalException &e) {
        // The receiving side's marshalling error about the mode.
        refused = !notExist && QByteArray(e.unknown.c_str()).contains("MarshalException");
    }
    QVERIFY(refused);
    // A refusal has to come before the callbacks: no inbox on either side may hold the "x".
    QVERIFY(gInstData.all().empty() && gInstCtrl.all().empty());
    QVERIFY(gPcData.all().empty() && gPcCtrl.all().empty());
}

// Only a link whose connection goes by itself is told lost, once; it then
// sends nothing, and opens no fresh connection to the PC either.
void TestIceConnLib::lostLinkToldOnce_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the PC lets go") << "drop";
    QTest::newRow("the instrument lets go") << "disconnect";
    QTest::newRow("a new link replaces it") << "reconnect";
}

void TestIceConnLib::lostLinkToldOnce()
{
    QFETCH(QString, end);
    DroppingServerPtr server = new DroppingServer;
    ManualPc pc(server);
    IceConnLib lib;
    lib.setPort(kPcPort);
    RpcTest::Inbox lost; // the numbers of the links told lost
    // Receives the number of the lost link, so the test can tell which link was meant and not only
    // that one went.
    lib.setLinkLostCallback([&lost](unsigned link) { lost.add(std::to_string(link)); });
    QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
    const unsigned first = lib.linkNumber();
    QVERIFY(first != 0);

    if (end == QLatin1String("drop")) {
        // The send counts as done even though the PC closes the connection while handling it.
        QVERIFY(lib.sendStrToServerCtrlMsg("drop"));
        QTRY_COMPARE_WITH_TIMEOUT(lost.all(), std::vector<std::string> { std::to_string(first) }, 30000);
        QVERIFY(!lib.sendStrToServerCtrlMsg("after"));
        QVERIFY(!lib.sendStrToServer("after"));
        // A lost link keeps its number; an explicit disconnect, further down, sets it to 0.
        QCOMPARE(lib.linkNumber(), first);
        // Leaves time for a second notice or a new registration, either of which would be wrong.
        // One identity on the PC's side means that the failed sends did not reconnect.
        QTest::qWait(300);
        QCOMPARE(int(server->idents().size()), 1);
        QCOMPARE(gPcCtrl.all(), std::vector<std::string> { "drop" });
        return;
    }
    if (end == QLatin1String("disconnect")) {
        lib.disConnClient();
        QCOMPARE(lib.linkNumber(), 0u);
    } else {
        QVERIFY(lib.initClient(QStringLiteral("127.0.0.1"), instData, instCtrl));
        // A replacement gets a number of its own, so a late notice about the old link could not be
        // mistaken for one about the new.
        QVERIFY(lib.linkNumber() != first);
        QVERIFY(lib.sendStrToServerCtrlMsg("on the new link"));
        QTRY_COMPARE_WITH_TIMEOUT(
            gPcCtrl.all(), std::vector<std::string> { "on the new link" }, 30000);
    }
    // In these rows the instrument ended the old link itself, so even after a pause no loss may
    // have been told.
    QTest::qWait(300);
    QVERIFY(lost.all().empty());
}

QTEST_GUILESS_MAIN(TestIceConnLib)
#include "tst_iceconnlib.moc"
