// The server link library against real peers on loopback: the library's own
// serving half as the platform, and hand-made platforms for the cases a
// well-behaved platform never shows.

#include "icekesplib.h"
#include "FreePort.h"
#include "rpctestutil.h"

#include <Ice/Ice.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The kind is a plain int because settings and reports have different enum types and share this
// one inbox type.
typedef std::pair<int, std::string> Message;

// What the plain callback functions received.
struct Inbox
{
    // Guards all the lists. The tests read serials and models directly, but only after initDevice
    // has returned, when the registration that filled them has been answered.
    std::mutex mutex;
    std::vector<Message> messages;
    std::vector<std::string> serials;
    std::vector<std::string> models;

    void add(int kind, const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(Message(kind, text));
    }
    // Returns a copy, so a comparison can take its time without holding up the thread that
    // delivers messages.
    std::vector<Message> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
        serials.clear();
        models.clear();
    }
};

Inbox gSettings; // setting requests the instrument received
Inbox gReports; // reports the platform received
Inbox gConnects; // registrations the platform received

// Echoes the request's text among fixed values, so a reply can be matched to its request and a
// field lost on the way shows up: modifySetting with "{}" must come back with value 42, text "{}"
// and detail "applied".
core::RpcResponse answer(const std::string &text)
{
    core::RpcResponse response;
    response.value = 42;
    response.text = text;
    response.firstEnum = core::RpcFirst2;
    response.secondEnum = core::RpcSecond3;
    response.detail = "applied";
    return response;
}

// The instrument's callback. Its answer travels back to the platform as the result of
// modifySetting.
core::RpcResponse deviceSetting(core::ModifyOptEnum opt, const std::string &text)
{
    gSettings.add(opt, text);
    return answer(text);
}

// Fills the three lists under one lock, so entry i of each belongs to the same registration. It
// cannot use add() while holding the lock, because std::mutex must not be locked twice by one
// thread.
core::RpcResponse platformConnect(
    const std::string &serial, const std::string &model, const Ice::Identity &ident)
{
    std::lock_guard<std::mutex> lock(gConnects.mutex);
    gConnects.serials.push_back(serial);
    gConnects.models.push_back(model);
    // Identity as "name/category", with 0 as an unused kind. An identity without a category
    // therefore ends in a slash, which roundTrip relies on.
    gConnects.messages.push_back(Message(0, ident.name + "/" + ident.category));
    return emptyRpcResponse();
}

core::RpcResponse platformReport(core::KespMsgEnum kind, const std::string &text)
{
    gReports.add(kind, text);
    return emptyRpcResponse();
}

// A platform whose "serverService" remembers the connection of every
// registration, so that a test can call the instrument directly.
class RecordingPlatform : public ServerInterface
{
public:
    // The recording servant uses the same callbacks as LibraryPlatform, so tests can check
    // gConnects and gReports in the same way with either.
    RecordingPlatform() { setSerCallbackFun(platformConnect, platformReport); }

    // Records the connection, then lets the base class do the registration with the lock released,
    // so device() stays usable meanwhile.
    core::RpcResponse connectDeviceEx(const std::string &serial, const std::string &model,
        const Ice::Identity &ident, const Ice::Current &current) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The proxy is bound to the connection that brought the registration. Calls on it go
            // back to the instrument that way, and fail once the connection is closed instead of
            // opening a new one.
            mDevices.push_back(
                core::DeviceServicePrx::uncheckedCast(current.con->createProxy(ident)));
        }
        return ServerInterface::connectDeviceEx(serial, model, ident, current);
    }
    // A negative index gives the newest device. After two registrations, device(0) is the first
    // connection and device(1) the second.
    core::DeviceServicePrx device(int i = -1)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // No registration yet gives a null proxy; an index past the end throws from at().
        if (mDevices.empty())
            return 0;
        return i < 0 ? mDevices.back() : mDevices.at(i);
    }

private:
    std::mutex mMutex;
    std::vector<core::DeviceServicePrx> mDevices;
};
typedef IceUtil::Handle<RecordingPlatform> RecordingPlatformPtr;

// A platform that takes the registration and answers only when told to.
class StallingPlatform : public RecordingPlatform
{
public:
    // Skips the base class, so a stalled registration appears neither in device() nor in
    // gConnects, not even once it is released.
    core::RpcResponse connectDeviceEx(const std::string &, const std::string &,
        const Ice::Identity &, const Ice::Current &) override
    {
        std::unique_lock<std::mutex> lock(mStallMutex);
        // Counted before the wait, so a test can see that the call has arrived while it is still
        // unanswered.
        ++mStalled;
        // wait() gives up the mutex while it sleeps, which is what lets stalled() and release()
        // get in. A release that came first makes the call pass without sleeping.
        mCond.wait(lock, [this]() { return mReleased; });
        return emptyRpcResponse();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mStallMutex);
        mReleased = true;
        mCond.notify_all();
    }
    int stalled()
    {
        std::lock_guard<std::mutex> lock(mStallMutex);
        return mStalled;
    }

private:
    // Separate from the base class's mutex, which is private there.
    std::mutex mStallMutex;
    std::condition_variable mCond;
    bool mReleased = false;
    // Calls that came in, not calls waiting now: the release does not lower it.
    int mStalled = 0;
};
typedef IceUtil::Handle<StallingPlatform> StallingPlatformPtr;

// A hand-made platform: any servant under "serverService" on loopback.
class ManualPlatform
{
public:
    // Port 0 lets the system choose a free port when the adapter is made, so nothing can take the
    // port between choosing it and listening on it. The tests ask port() for the result.
    explicit ManualPlatform(const Ice::ObjectPtr &servant, int port = 0)
    {
        mIc = Ice::initialize();
        mAdapter = mIc->createObjectAdapterWithEndpoints(
            "Platform", "tcp -h 127.0.0.1 -p " + std::to_string(port));
        mAdapter->add(servant, Ice::stringToIdentity("serverService"));
        mAdapter->activate();
    }
    // Waits for calls still being served, so a stalled platform must be released before its
    // ManualPlatform goes out of scope.
    ~ManualPlatform() { mIc->destroy(); }

    // Read from the adapter's endpoints, which hold the port really bound and not the 0 that was
    // asked for. Returned as text, the form initDevice takes.
    QString port() const
    {
        Ice::IPEndpointInfoPtr info
            = Ice::IPEndpointInfoPtr::dynamicCast(mAdapter->getEndpoints().front()->getInfo());
        return QString::number(info->port);
    }
    Ice::CommunicatorPtr communicator() const { return mIc; }
    // Stops reading its connections: what the instrument sends stays unread.
    void hold() { mAdapter->hold(); }

private:
    Ice::CommunicatorPtr mIc;
    Ice::ObjectAdapterPtr mAdapter;
};

// The library's serving half, run as the platform on its own thread, on a
// free port.
class LibraryPlatform
{
public:
    // Unlike ManualPlatform it needs a port number in advance, because the library is told where
    // to listen before it starts.
    LibraryPlatform()
        : mPort(freeTcpPort())
        , mLib(new IceKespLib)
    {
        mLib->setServerPort(mPort);
        // Started in the body and not in the initialiser list, so that the port is set before
        // initServer runs on the other thread.
        mThread = std::thread([this]() {
            mLib->initServer(QStringLiteral("127.0.0.1"), platformConnect, platformReport);
        });
        // Until something listens on the port, an instrument that connects would be refused.
        mUp = RpcTest::waitForListener(mPort);
    }
    // The reset has to come before the join: the thread stays in initServer until the serving half
    // ends, so the other order would wait forever.
    ~LibraryPlatform()
    {
        // Destroying the library ends its serving half.
        mLib.reset();
        mThread.join();
    }
    bool isUp() const { return mUp; }
    QString port() const { return QString::number(mPort); }
    IceKespLib &lib() { return *mLib; }

private:
    const quint16 mPort;
    std::unique_ptr<IceKespLib> mLib;
    std::thread mThread;
    bool mUp = false;
};

// Builds arguments for ice_invoke by hand, because the generated proxies take the enum type and
// are no use for numbers outside it.
std::vector<Ice::Byte> enumStringParams(
    const Ice::CommunicatorPtr &ic, int value, int maxValue, const std::string &text)
{
    Ice::OutputStream out(ic);
    out.startEncapsulation();
    // maxValue only affects how wide the number is written; the value is not checked against the
    // receiver's enum. That is how 15 can be sent as a setting although the highest valid one is
    // 14.
    out.writeEnum(value, maxValue);
    out.write(text);
    out.endEncapsulation();
    std::vector<Ice::Byte> bytes;
    out.finished(bytes);
    return bytes;
}

bool sameResponse(const core::RpcResponse &a, const core::RpcResponse &b)
{
    return a == b;
}

} // namespace

class TestIceKespLib : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, as the inboxes are shared by the whole
    // run.
    void init()
    {
        gSettings.clear();
        gReports.clear();
        gConnects.clear();
    }

    void roundTrip_data();
    void roundTrip();
    void serverHalf();
    void otherOperationsAnswerEmpty();
    void emptyAddressUsesDefaultPort();
    void failedConnectSendsNothing_data();
    void failedConnectSendsNothing();
    void wrongTypeRefused();
    void secondInitDeviceReplacesConnection();
    void cyclesLeaveNoThreadsOrSockets();
    void contractRefusals_data();
    void contractRefusals();
    void outOfRangeReportNotSent();
    void unansweredRegistrationFails();
    void closeDeviceEndsAttempt_data();
    void closeDeviceEndsAttempt();
};

void TestIceKespLib::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("json") << QByteArray("{\"KespCurData\":{\"U1-1\":1.5}}");
    QTest::newRow("non-ascii")
        << QStringLiteral("{\"KespMeasureStateMsg\":\"触发 °C ÄÖü\"}").toUtf8();
}

// Follows one connection through its whole use: registration, a report to the platform, and
// settings back to the instrument. The "empty" row expects one message with an empty text, which
// is not the same as no message.
void TestIceKespLib::roundTrip()
{
    QFETCH(QByteArray, text);
    const std::string s = text.toStdString();

    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    // Not plain ASCII on purpose: a conversion other than UTF-8 would change the bytes compared
    // below.
    const QString serial = QStringLiteral("SN-序列-01");
    QVERIFY(lib.initDevice(
        serial, QStringLiteral("T836"), QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));

    // Registration: serial number and model code as UTF-8, a fresh identity.
    QCOMPARE(gConnects.serials, std::vector<std::string> { serial.toUtf8().toStdString() });
    QCOMPARE(gConnects.models, std::vector<std::string> { "T836" });
    const QString ident = QString::fromStdString(gConnects.all().front().second);
    // The slash at the end shows that the category is empty. With it cut off, the rest has to
    // parse as a UUID.
    QVERIFY(ident.endsWith('/'));
    QVERIFY(!QUuid::fromString(ident.chopped(1)).isNull());

    // Instrument to platform.
    QVERIFY(sameResponse(lib.serverReport(core::KespCurData, s), emptyRpcResponse()));
    QTRY_COMPARE_WITH_TIMEOUT(gReports.all(), std::vector<Message> { Message(core::KespCurData, s) }, 30000);

    // Platform to instrument, back over the connection the instrument opened.
    core::DeviceServicePrx device = platform->device();
    QVERIFY(device);
    // The instrument's answer has to come back complete, with the fixed values from answer() and
    // the row's own text.
    QVERIFY(sameResponse(device->modifySetting(core::T836ConfigSetting, s), answer(s)));
    QCOMPARE(gSettings.all(), std::vector<Message> { Message(core::T836ConfigSetting, s) });
    // The instrument answers this operation itself, whatever the number: the count of settings
    // stays at one, so the callback was not involved.
    QVERIFY(sameResponse(device->getDeviceSubSetting(12345), emptyRpcResponse()));
    QVERIFY(sameResponse(device->getDeviceSubSetting(-1), emptyRpcResponse()));
    QCOMPARE(int(gSettings.all().size()), 1);
}

void TestIceKespLib::serverHalf()
{
    LibraryPlatform platform;
    QVERIFY(platform.isUp());
    // No device yet.
    QVERIFY(!platform.lib().deviceModifySetting(core::T836IsSelect, "{\"T836IsSelect\":true}"));

    // Declared after the platform and therefore destroyed before it: the instrument lets go while
    // the platform is still serving.
    IceKespLib lib;
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), platform.port(), deviceSetting));
    QCOMPARE(gConnects.models, std::vector<std::string> { "T836" });

    lib.serverReport(core::KespHearbeat, std::string());
    QTRY_COMPARE_WITH_TIMEOUT(
        gReports.all(), std::vector<Message> { Message(core::KespHearbeat, std::string()) }, 30000);

    // The same call that failed above now succeeds, because the registration gave the serving half
    // a device to call.
    QVERIFY(platform.lib().deviceModifySetting(core::T836IsSelect, "{\"T836IsSelect\":true}"));
    QCOMPARE(gSettings.all(),
        std::vector<Message> { Message(core::T836IsSelect, "{\"T836IsSelect\":true}") });
}

void TestIceKespLib::otherOperationsAnswerEmpty()
{
    // The operations of devices and user clients that the instrument never
    // calls: the serving half answers each with the empty response.
    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    // checkedCast asks the object for its type and gives null if it is not the platform's service,
    // so the QVERIFY after it covers that too.
    core::ServerServicePrx server
        = core::ServerServicePrx::checkedCast(peer.communicator()->stringToProxy(
            "serverService:tcp -h 127.0.0.1 -p " + peer.port().toStdString()));
    QVERIFY(server);
    const std::string text = QStringLiteral("用户 ü").toUtf8().toStdString();
    QVERIFY(sameResponse(server->deviceHeartbeat(), emptyRpcResponse()));
    QVERIFY(sameResponse(server->getDeviceAutoSyncStatus(), emptyRpcResponse()));
    QVERIFY(sameResponse(server->connectUser(7, text, "", 0), emptyRpcResponse()));
    QVERIFY(sameResponse(server->userOptDev(core::OptDevRelease, "", text), emptyRpcResponse()));
    QVERIFY(sameResponse(server->userHeartbeat(), emptyRpcResponse()));
    QVERIFY(sameResponse(server->closeUserClient(), emptyRpcResponse()));
    // The empty answers come from the servant alone; none of these operations may reach the
    // connect or report callback.
    QVERIFY(gConnects.all().empty() && gReports.all().empty());
}

void TestIceKespLib::emptyAddressUsesDefaultPort()
{
    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    // Points the default port at this test's platform, since the system chose the port and it
    // differs from run to run.
    lib.setDefaultDevicePort(peer.port().toInt());
    // Without an address the port argument is not used.
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"), QString(),
        QStringLiteral("1"), deviceSetting));
    QCOMPARE(int(gConnects.all().size()), 1);
}

void TestIceKespLib::failedConnectSendsNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");

    // A port nobody listens on: taken and given back.
    QTcpServer probe;
    // Port 0 asks the system for a free port. Closing the probe then leaves a port that refuses
    // connections, which the last two rows use.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString freePort = QString::number(probe.serverPort());
    probe.close();

    QTest::newRow("empty port") << "127.0.0.1"
                                << "";
    QTest::newRow("nobody listening") << "127.0.0.1" << freePort;
    // The text after the address makes it no valid address; initDevice has to answer false for it
    // just as for an unreachable one.
    QTest::newRow("bad address text") << "127.0.0.1 -x" << freePort;
}

// The platform runs throughout, so the attempts fail because of the row's address or port and not
// for want of a peer.
void TestIceKespLib::failedConnectSendsNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, port);

    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    // Watches for the disconnect signal. An attempt that never got a connection has none to lose,
    // so the count must stay at 0.
    QSignalSpy disconnected(&lib, &IceKespLib::disConnected);

    // Before any connect.
    QVERIFY(sameResponse(lib.serverReport(core::KespGPS, "{}"), emptyRpcResponse()));
    QVERIFY(!lib.initDevice(
        QStringLiteral("SN1"), QStringLiteral("T836"), address, port, deviceSetting));
    QVERIFY(sameResponse(lib.serverReport(core::KespGPS, "{}"), emptyRpcResponse()));
    QCOMPARE(disconnected.count(), 0);

    // The same library connects once the address is right.
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    lib.serverReport(core::KespBattery, "{\"KespBattery\":80}");
    // Exactly one report: the two KespGPS reports made without a connection were dropped and not
    // kept for the later one.
    QTRY_COMPARE_WITH_TIMEOUT(gReports.all(),
        std::vector<Message> { Message(core::KespBattery, "{\"KespBattery\":80}") }, 30000);
}

void TestIceKespLib::wrongTypeRefused()
{
    // Something answers as "serverService", but it is not the platform's object.
    ManualPlatform peer(new DeviceInterface);
    IceKespLib lib;
    QSignalSpy disconnected(&lib, &IceKespLib::disConnected);
    QVERIFY(!lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    QVERIFY(sameResponse(lib.serverReport(core::KespGPS, "{}"), emptyRpcResponse()));
    QCOMPARE(disconnected.count(), 0);
}

void TestIceKespLib::secondInitDeviceReplacesConnection()
{
    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    // No close in between: the library itself has to end the first connection when it makes the
    // second.
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));

    const std::vector<Message> connects = gConnects.all();
    QCOMPARE(int(connects.size()), 2);
    // A fresh identity for each registration, even with the same serial number, model and address.
    QVERIFY(connects[0].second != connects[1].second);

    // The platform has seen the first connection close; the second carries
    // both directions.
    QVERIFY_EXCEPTION_THROWN(platform->device(0)->ice_ping(), Ice::LocalException);
    QVERIFY(sameResponse(platform->device(1)->modifySetting(core::T836Hearbeat, ""), answer("")));
    lib.serverReport(core::KespHearbeat, std::string());
    QTRY_COMPARE_WITH_TIMEOUT(
        gReports.all(), std::vector<Message> { Message(core::KespHearbeat, std::string()) }, 30000);
}

void TestIceKespLib::cyclesLeaveNoThreadsOrSockets()
{
    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    // Both baselines are taken with the platform already running, so its own threads and listener
    // are not counted against the library.
    const int threadsBefore = RpcTest::threadCount();
    const int socketsBefore = RpcTest::socketCount();

    auto lib = std::make_unique<IceKespLib>();
    QVERIFY(lib->initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    // Taken with one link up, so the loop is measured against the steady state and not against
    // having no library at all.
    const int threads = RpcTest::threadCount();
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::socketCount(), socketsBefore + 2, 30000); // both ends of the link
    // Reconnects without closing. If old links were kept, the eleven connections would show as 22
    // extra sockets instead of 2.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(lib->initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
            QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    }
    QCOMPARE(int(gConnects.all().size()), 11);
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::socketCount(), socketsBefore + 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::threadCount(), threads, 30000);

    // The library takes its run time with it.
    lib.reset();
    // Back to the values from before the library existed, not merely to those of one link.
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::socketCount(), socketsBefore, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(RpcTest::threadCount(), threadsBefore, 30000);
}

void TestIceKespLib::contractRefusals_data()
{
    QTest::addColumn<bool>("toInstrument");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("idempotent");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QString>("refusal"); // empty: the call goes through

    // The highest setting is 14 and the highest report 15. Each limit is tested from both sides:
    // the last valid number arrives, and the next one is refused by the receiver.
    QTest::newRow("modifySetting 14 reaches the instrument")
        << true << "modifySetting" << false << 14 << 14 << "";
    QTest::newRow("modifySetting 15 refused")
        << true << "modifySetting" << false << 15 << 15 << "MarshalException";
    // Here the number is valid and the call mode is wrong: both operations are declared as normal,
    // so an idempotent call is refused.
    QTest::newRow("idempotent modifySetting")
        << true << "modifySetting" << true << 1 << 14 << "MarshalException";
    QTest::newRow("report 15 reaches the platform") << false << "report" << false << 15 << 15 << "";
    QTest::newRow("report 16 refused")
        << false << "report" << false << 16 << 16 << "MarshalException";
    QTest::newRow("idempotent report")
        << false << "report" << true << 3 << 15 << "MarshalException";
    QTest::newRow("undeclared on instrument")
        << true << "report" << false << 3 << 15 << "OperationNotExist";
    QTest::newRow("undeclared on platform")
        << false << "modifySetting" << false << 1 << 14 << "OperationNotExist";
}

void TestIceKespLib::contractRefusals()
{
    QFETCH(bool, toInstrument);
    QFETCH(QString, operation);
    QFETCH(bool, idempotent);
    QFETCH(int, value);
    QFETCH(int, maxValue);
    QFETCH(QString, refusal);

    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));

    // The instrument has no endpoint of its own to call, so it is reached through the proxy from
    // its registration; the platform is reached by its address.
    Ice::ObjectPrx target = toInstrument
        ? Ice::ObjectPrx(platform->device())
        : peer.communicator()->stringToProxy(
            "serverService:tcp -h 127.0.0.1 -p " + peer.port().toStdString());
    const std::vector<Ice::Byte> params
        = enumStringParams(peer.communicator(), value, maxValue, "x");
    std::vector<Ice::Byte> result;
    // Stays empty if the call goes through, which is also how the table writes "no refusal", so
    // one comparison covers both kinds of row.
    QString outcome;
    try {
        // False would mean an exception declared by the operation. Refusals by the receiver arrive
        // as the local exceptions caught below.
        QVERIFY(target->ice_invoke(
            operation.toStdString(), idempotent ? Ice::Idempotent : Ice::Normal, params, result));
    } catch (const Ice::OperationNotExistException &) {
        outcome = QStringLiteral("OperationNotExist");
    } catch (const Ice::UnknownLocalException &e) {
        // The receiving side's marshalling error.
        if (QByteArray(e.unknown.c_str()).contains("MarshalException"))
            outcome = QStringLiteral("MarshalException");
        else
            outcome = QString::fromStdString(e.unknown);
    }
    QCOMPARE(outcome, refusal);

    // A call that goes through must deliver its number and text once, and a refused one nothing.
    // The row with setting 14 expects (14, "x"); the row with 15 expects an empty list.
    const std::vector<Message> expected
        = refusal.isEmpty() ? std::vector<Message> { Message(value, "x") } : std::vector<Message>();
    QCOMPARE(toInstrument ? gSettings.all() : gReports.all(), expected);
}

void TestIceKespLib::outOfRangeReportNotSent()
{
    RecordingPlatformPtr platform = new RecordingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    QVERIFY(lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));

    // 16 is one past the highest report. The instrument must hold it back itself and answer as
    // usual: the cast gets it past the compiler, and the platform would refuse it.
    QVERIFY(sameResponse(
        lib.serverReport(static_cast<core::KespMsgEnum>(16), "x"), emptyRpcResponse()));
    // The link stays: the next report goes out, and it is the only one.
    lib.serverReport(core::KespEvent, "{\"KespEvent\":{\"memory\":true}}");
    QTRY_COMPARE_WITH_TIMEOUT(gReports.all(),
        std::vector<Message> { Message(core::KespEvent, "{\"KespEvent\":{\"memory\":true}}") }, 30000);
}

void TestIceKespLib::unansweredRegistrationFails()
{
    StallingPlatformPtr platform = new StallingPlatform;
    ManualPlatform peer(platform);
    IceKespLib lib;
    // In milliseconds. It bounds the registration call, which this platform takes in but does not
    // answer.
    lib.setCallTimeout(300);
    // Without a bound this would wait for as long as the platform stalls.
    QVERIFY(!lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    // Before peer goes out of scope, because its destructor waits for the stalled call to finish.
    platform->release();
}

void TestIceKespLib::closeDeviceEndsAttempt_data()
{
    QTest::addColumn<bool>("reading");
    // The two rows hold the attempt at different stages: waiting for an answer from the platform,
    // or still waiting for the connection itself to be set up.
    QTest::newRow("registration unanswered") << true;
    QTest::newRow("connection never taken in") << false;
}

// The program's end cuts a registration attempt short, whatever the
// platform is doing, and nothing connects after it.
void TestIceKespLib::closeDeviceEndsAttempt()
{
    QFETCH(bool, reading);
    StallingPlatformPtr platform = new StallingPlatform;
    ManualPlatform peer(platform);
    // Has to come before the attempt starts, or the platform could already have accepted the
    // connection.
    if (!reading)
        peer.hold();
    IceKespLib lib;
    // Without the close, the attempt would wait this long.
    lib.setCallTimeout(600000);
    const int sockets = RpcTest::socketCount();
    std::mutex mutex;
    std::condition_variable done;
    // -1 while the attempt runs, then 0 for failed or 1 for connected. Shared with the thread and
    // guarded by mutex.
    int result = -1;
    // initDevice blocks, so it needs a thread of its own for closeDevice to be called from this
    // one meanwhile.
    std::thread attempt([&] {
        const bool ok = lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
            QStringLiteral("127.0.0.1"), peer.port(), deviceSetting);
        std::lock_guard<std::mutex> lock(mutex);
        result = ok ? 1 : 0;
        done.notify_all();
    });
    // Closes only once the attempt is known to be under way. A close that came earlier would test
    // a refused start instead of an interrupted wait.
    if (reading)
        QTRY_COMPARE_WITH_TIMEOUT(platform->stalled(), 1, 30000);
    else
        // Held, it does not even take the connection in: the instrument's
        // end is all there is.
        QTRY_VERIFY_WITH_TIMEOUT(RpcTest::socketCount() > sockets, 30000);

    QElapsedTimer clock;
    clock.start();
    lib.closeDevice();
    {
        // Meant to be at once; generous for a loaded machine, and far below
        // the attempt's own bound.
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers an attempt that ended before this line: result is then no
        // longer -1 and there is no wait.
        done.wait_for(lock, std::chrono::seconds(20), [&] { return result >= 0; });
    }
    // Copied before the release below, so an attempt that ends only because the platform answered
    // still counts as -1, not yet ended.
    const int outcome = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return result;
    }();
    // Frees the call that is still waiting inside the platform, so that peer can be destroyed at
    // the end.
    platform->release();
    // The thread refers to locals of this function, so it must have ended before they go.
    attempt.join();
    // Checked only after the join, since a failing QCOMPARE returns from the function at once.
    QCOMPARE(outcome, 0);
    qInfo("attempt ended %lld ms after the close", clock.elapsed());

    // The close is final for this library object. In the first row the platform has been released
    // and would now answer a registration, so the false result comes from the earlier close.
    QVERIFY(!lib.initDevice(QStringLiteral("SN1"), QStringLiteral("T836"),
        QStringLiteral("127.0.0.1"), peer.port(), deviceSetting));
    QVERIFY(sameResponse(lib.serverReport(core::KespGPS, "{}"), emptyRpcResponse()));
}

QTEST_GUILESS_MAIN(TestIceKespLib)
#include "tst_icekesplib.moc"
