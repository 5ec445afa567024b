// Connections on the wireless port that are not registered units: strays,
// refused units, connections that never answer and units of no known model.
// None of them may hold the GUI thread, where the registered units' frames,
// the screens and the exit are served; a unit is either taken on or refused,
// and the unit, the slot table, the file and the screen all agree.
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "StubCommands.h"
#include "TestRoot.h"
#include "WirelessUnitSimulator.h"
#include "model/ChannelModel.h"
#include "model/UnitConnModel.h"
#include "platform/NestedWait.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Blocking reads, writes and connects on the GUI thread (the process's main
// thread here): every blocking wait of Qt's sockets, serial ports and
// commands is a ppoll() that may block, which the observer below counts,
// whoever called it and however. The test's own waits turn the event loop
// without blocking in it, so a thread that only turns its event loop counts
// none (a row of watchSeesEveryWait holds the observer to that).
std::atomic<quint64> gBlockingPolls { 0 };

} // namespace

// The C library's ppoll, with the calls of the main thread that may block
// counted on the way.
extern "C" int observedPpoll(pollfd *fds, nfds_t count, const timespec *timeout,
    const sigset_t *mask) __asm__("ppoll");
extern "C" int observedPpoll(pollfd *fds, nfds_t count, const timespec *timeout,
    const sigset_t *mask)
{
    using Ppoll = int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *);
    static const Ppoll real = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    const bool mayBlock = !timeout || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
    if (mayBlock && syscall(SYS_gettid) == getpid())
        gBlockingPolls.fetch_add(1, std::memory_order_relaxed);
    return real(fds, count, timeout, mask);
}

namespace {

const QString Model = QStringLiteral("M5180");
constexpr int TickMs = 10;

// Watches the GUI thread while it lives and counts every wait on it, of each
// kind: a wait of the platform's nested-wait helper, a timer tick or a
// registered unit's frame handled inside an event loop nested below the
// test's own level (an event loop of its own that someone ran), and a
// blocking read, write or connect. It also counts the registered unit's
// frames and the most connections the link kept unregistered. It counts
// waits, not milliseconds: a busy machine slows everything alike and
// changes none of the counts.
class Watch : public QObject
{
public:
    explicit Watch(WirelessUnitConn *link = nullptr)
        : mLink(link)
        , mLevel(QThread::currentThread()->loopLevel())
    {
        mClock.start();
        restart();
        mTimer.setInterval(TickMs);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            countNested();
            ++ticks;
            if (mLink)
                maxPending = qMax(maxPending, mLink->pendingCount());
        });
        if (link) {
            connect(link, &WirelessUnitConn::sigUnitFrame, this, [this](int unitId, QByteArray) {
                if (unitId != 5)
                    return;
                countNested();
                ++frames;
            });
        }
        mTimer.start();
    }

    void restart()
    {
        nestedLoops = 0;
        mHelperWaits = platform::guiThreadWaits();
        mBlockingPolls = gBlockingPolls.load();
        mStart = mClock.elapsed();
    }

    qint64 elapsed() const { return mClock.elapsed() - mStart; }

    quint64 helperWaits() const { return platform::guiThreadWaits() - mHelperWaits; }
    quint64 blockingWaits() const { return gBlockingPolls.load() - mBlockingPolls; }
    quint64 waits() const { return helperWaits() + quint64(nestedLoops) + blockingWaits(); }
    QByteArray describe() const
    {
        return QStringLiteral("%1 nested waits, %2 events in a loop of its own, %3 blocking "
                              "reads, writes or connects")
            .arg(helperWaits())
            .arg(nestedLoops)
            .arg(blockingWaits())
            .toUtf8();
    }

    int nestedLoops = 0;
    int ticks = 0;
    int maxPending = 0;
    int frames = 0;

private:
    void countNested()
    {
        if (QThread::currentThread()->loopLevel() > mLevel)
            ++nestedLoops;
    }

    WirelessUnitConn *mLink;
    const int mLevel; // the test's own: its waits turn events without a nested loop
    QElapsedTimer mClock;
    QTimer mTimer;
    quint64 mHelperWaits = 0;
    quint64 mBlockingPolls = 0;
    qint64 mStart = 0;
};

// The most lines a link's budget lets through in `ms` milliseconds: its
// seconds start at its first line, so a span touches at most two more.
int budgetFor(qint64 ms)
{
    return LogBudget::DefaultLinesPerSecond * int(ms / 1000 + 2);
}

// A link on loopback under a fresh test root, with stub Wi-Fi commands and
// short answer time-outs.
struct Fixture
{
    StubCommands stubs;
    TestRoot root;
    std::unique_ptr<WirelessUnitConn> link;

    Fixture()
    {
        stubs.addScript(QStringLiteral("sudo"), "exit 0");
        stubs.add(QStringLiteral("nmcli"));
        stubs.add(QStringLiteral("ifconfig"));
        link.reset(new WirelessUnitConn);
        link->setStartupState(true);
        link->setWriteWaitMs(100);
        link->setReplyWaitMs(400);
    }

    // Lets `sim` register during an auto-registration window.
    bool registerInWindow(WirelessUnitSimulator &sim)
    {
        QSignalSpy added(link.get(), &WirelessUnitConn::sigAddRemote);
        link->setAutoConnWindowMs(10000);
        const quint16 port = link->serverPort();
        QTimer::singleShot(0, link.get(), [&sim, port] { sim.connectTo(port); });
        link->setAutoConnModel();
        return added.size() == 1 && !added.first().at(0).toJsonObject().isEmpty();
    }
};

// Random bytes, 0xA5 among them wherever chance puts it, with `replies`
// unit-information replies of a unit nobody registered set in at even
// steps; each behind enough zero bytes to end any reply the chance bytes
// before it began, so that it is cut whole.
QByteArray strayBytes(int size, int replies, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    const QByteArray reply
        = QByteArray(2100, '\0') + WirelessUnitSimulator::infoReply(Model, "30", "S", "77", "V0");
    for (int i = 1; i <= replies; ++i)
        bytes.replace(i * (size / (replies + 1)), reply.size(), reply);
    return bytes;
}

// The answer a refused unit gets: code 65 with the value 2.
const QByteArray RefusalHex("5a 41 00 01 02 60 e8");

// The hub's wireless link with the unit table and the channel registry, as
// the unit page has them; stub Wi-Fi commands that join any access point.
struct TableRig
{
    HubFixture hub;
    ChannelModel registry;
    UnitConnModel table;

    TableRig()
    {
        hub.stubs().addScript("sudo", "exec \"$@\"");
        hub.stubs().addScript("nmcli",
            "case \"$*\" in\n"
            "  'dev wifi connect '*) echo \"Device 'p2p0' successfully activated.\" ;;\n"
            "esac\n"
            "exit 0");
        hub.stubs().add("ifconfig");
        hub.hub();
        table.setChannelModel(&registry);
        QObject::connect(&table, &UnitConnModel::sigUnitConnChange, &registry,
            &ChannelModel::onUnitConnChange);
        link().setStartupState(true);
        link().setJoinRetryDelayMs(20);
        link().setPairReplyWaitMs(2000);
        table.initDirect();
    }

    WirelessUnitConn &link() { return hub.hub()->wirelessConn(); }
};

QJsonObject readConfig(TestRoot &root, const QString &file)
{
    QFile f(root.appDir() + QStringLiteral("/config/") + file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

} // namespace

class TestWirelessPending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every link here listens on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        WirelessUnitConn::setDefaultUnitAddress(QStringLiteral("127.0.0.1"), 8089);
        Prompts::install(ViewPrompts::instance());
    }

    // The watch sees each kind of wait the GUI thread can sit in: the
    // nested-wait helper, an event loop of its own, and the blocking reads,
    // writes and connects of sockets, serial ports and commands. A thread
    // that only turns its event loop waits in none of them.
    void watchSeesEveryWait_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("nothing but the event loop") << "none";
        QTest::newRow("nested-wait helper") << "helper";
        QTest::newRow("event loop of its own") << "loop";
        QTest::newRow("socket: blocking connect") << "socket connect";
        QTest::newRow("socket: blocking read") << "socket read";
        QTest::newRow("socket: blocking write") << "socket write";
        QTest::newRow("serial port: blocking read") << "serial read";
        QTest::newRow("serial port: blocking write") << "serial write";
        QTest::newRow("command: blocking wait for its end") << "command";
    }

    void watchSeesEveryWait()
    {
        QFETCH(QString, wait);
        QTcpServer server;
        server.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        if (wait.startsWith(QLatin1String("socket")) && wait != QLatin1String("socket connect")) {
            socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 30000);
        }
        // A pty stands in for a serial line.
        int master = -1;
        QSerialPort serial;
        const auto closeMaster = qScopeGuard([&master] {
            if (master >= 0)
                ::close(master);
        });
        if (wait.startsWith(QLatin1String("serial"))) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
            serial.setPortName(QString::fromLocal8Bit(ptsname(master)));
            QVERIFY2(serial.open(QIODevice::ReadWrite), qPrintable(serial.errorString()));
        }

        Watch watch;
        QTRY_VERIFY_WITH_TIMEOUT(watch.ticks >= 3, 30000);
        QCOMPARE(watch.waits(), 0u);
        if (wait == "helper") {
            platform::NestedWait nested;
            nested.once(1);
        } else if (wait == "loop") {
            // Until the watch's next tick comes inside it.
            QEventLoop loop;
            QTimer poll;
            const int ticks = watch.ticks;
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (watch.ticks > ticks)
                    loop.quit();
            });
            poll.start(1);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        } else if (wait == "socket connect") {
            socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
            QVERIFY(socket.waitForConnected(30000));
        } else if (wait == "socket read") {
            socket.waitForReadyRead(1);
        } else if (wait == "socket write") {
            socket.write("x");
            QVERIFY(socket.waitForBytesWritten(30000));
        } else if (wait == "serial read") {
            serial.waitForReadyRead(1);
        } else if (wait == "serial write") {
            serial.write("x");
            QVERIFY(serial.waitForBytesWritten(30000));
        } else if (wait == "command") {
            QProcess command;
            command.start(QStringLiteral("true"), QStringList());
            QVERIFY(command.waitForFinished(30000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(watch.ticks >= 10, 30000);
        }
        if (wait == "none")
            QVERIFY2(watch.waits() == 0, watch.describe().constData());
        else
            QVERIFY2(watch.waits() >= 1, watch.describe().constData());
    }

    // A registered unit sends a frame every 20 ms while others hammer the
    // port. Its frames keep coming and nothing waits on the GUI thread for a
    // connection that is not registered: no nested wait, no event loop of
    // its own, no blocking read, write or connect. A refused unit's
    // repeated answers are each refused again, the link's log within its
    // budget; at most seven connections wait, the oldest go.
    void registeredUnitKeepsDelivering_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::newRow("20 refused answers in one write") << "refused";
        QTest::newRow("random bytes with 0xA5") << "random";
        QTest::newRow("100 silent connections") << "silent";
    }

    void registeredUnitKeepsDelivering()
    {
        QFETCH(QString, peer);
        Fixture f;
        WirelessUnitConn *link = f.link.get();
        WirelessUnitSimulator unit(Model, "20240001");
        QVERIFY(f.registerInWindow(unit));
        unit.setDataPeriod(20);
        const quint16 port = link->serverPort();

        WirelessUnitSimulator other(Model, "20249999");
        other.setAckRegister(false); // as a refused unit may: no word back
        std::unique_ptr<LogCapture> log;
        Watch watching(link);
        Watch *watch = &watching;
        QTRY_VERIFY_WITH_TIMEOUT(watch->frames >= 5, 30000);
        watch->restart(); // from the unit's steady pace on

        if (peer == "refused") {
            // Outside any window: refused, and it asks again and again.
            QVERIFY(other.connectTo(port));
            QVERIFY(!other.waitForCommand(CTRL_REGISTER, 30000).isEmpty());
            log.reset(new LogCapture);
            QByteArray twenty;
            for (int i = 0; i < 20; ++i)
                twenty += WirelessUnitSimulator::infoReply(Model, "30", "WU", "20249999", "V1");
            other.send(twenty);
            QTRY_COMPARE_WITH_TIMEOUT(other.commandCount(CTRL_REGISTER), 21, 30000);
        } else if (peer == "random") {
            other.setAnswerInfo(false);
            QVERIFY(other.connectTo(port));
            for (quint32 seed = 1; seed <= 3; ++seed)
                other.send(strayBytes(2 * 1024 * 1024, 10, seed));
            // Each reply set in is refused once it is read.
            QTRY_VERIFY_WITH_TIMEOUT(other.commandCount(CTRL_REGISTER) >= 30, 60000);
        } else {
            other.openSilentConnections(port, 100);
            // Each is asked, none answers: past seven the oldest are closed
            // at once, the rest when their time is up.
            QTRY_COMPARE_WITH_TIMEOUT(other.silentClosed() + other.silentFailed(), 100, 60000);
            QCOMPARE(other.silentFailed(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(link->pendingCount(), 0, 30000);
            QVERIFY2(watch->maxPending <= WirelessUnitConn::MaxPending,
                qPrintable(QString::number(watch->maxPending)));
        }
        // The unit's frames still come, and a few more after.
        const int framesNow = watch->frames;
        QTRY_VERIFY_WITH_TIMEOUT(watch->frames >= framesNow + 5, 30000);
        QVERIFY2(watch->waits() == 0, watch->describe().constData());
        if (log) {
            // Each answer refused again; the link's lines within its budget.
            const int lines = log->messages().size();
            QVERIFY2(lines <= budgetFor(watch->elapsed()), qPrintable(QString::number(lines)));
        }
        QVERIFY(link->getRemoteMsg(0).value("state").toBool());
        for (int slot = 1; slot < WirelessUnitConn::SlotCount; ++slot)
            QCOMPARE(link->getRemoteMsg(slot), QJsonObject());
        unit.setDataPeriod(0);
    }

    // A unit whose model cannot be a wireless unit (no kind of unit, a
    // card's model), in the auto-registration window or as the unit a list
    // registration expects: refused like any refused unit (told so, no
    // slot, no record in the file, no unit object), and the unit page says
    // the registration failed.
    void unitOfNoWirelessModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("list");
        QTest::newRow("no kind of unit, auto-registration window") << "X9999" << false;
        QTest::newRow("no kind of unit, list registration") << "X9999" << true;
        QTest::newRow("a card's model, auto-registration window") << "M4180" << false;
        QTest::newRow("a card's model, list registration") << "M4180" << true;
    }

    void unitOfNoWirelessModel()
    {
        QFETCH(QString, model);
        QFETCH(bool, list);
        TableRig rig;
        WirelessUnitConn &link = rig.link();

        WirelessUnitSimulator sim(model, "77");
        QSignalSpy success(&rig.table, &UnitConnModel::sigRegisterSuccess);
        ModalAnswerer answerer("OK", 30000);
        if (list) {
            link.setPairPort(sim.startPairingPeer(true));
            rig.table.addRemote(model, "77");
            QVERIFY(sim.connectTo(link.serverPort()));
        } else {
            link.setAutoConnWindowMs(1500);
            QTimer::singleShot(0, &rig.table, [&] { sim.connectTo(link.serverPort()); });
            rig.hub.hub()->setAutoConnModel();
        }
        QCOMPARE(sim.waitForCommand(CTRL_REGISTER, 30000).toHex(' '), RefusalHex);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QStringLiteral("Fail to register！"));
        QVERIFY(success.isEmpty());
        for (int slot = 0; slot < WirelessUnitConn::SlotCount; ++slot)
            QCOMPARE(link.getRemoteMsg(slot), QJsonObject());
        QCOMPARE(readConfig(rig.hub.root(), "wireless.conf"), QJsonObject());
        QVERIFY(!rig.registry.modualMessage(5));
        QCOMPARE(rig.table.getUnitList().at(4).toObject(), UnitConnModel::initListRow("Remote1"));
        QVERIFY(rig.table.getDeleteList().isEmpty());
    }

    // A refused unit that asks again and again within one auto-registration
    // window is refused each time, and the screen tells of it once; the
    // window goes on and takes the next unit that can register.
    void refusedUnitToldOncePerWindow()
    {
        TableRig rig;
        WirelessUnitConn &link = rig.link();
        link.setAutoConnWindowMs(120000); // ended by the unit that registers
        const quint16 port = link.serverPort();
        WirelessUnitSimulator refused("X9999", "77");
        WirelessUnitSimulator good(Model, "20240001");
        LogCapture log;
        constexpr int Retries = 5;
        bool retried = false;
        QTimer::singleShot(0, &rig.table, [&] {
            for (int i = 0; i < Retries; ++i) {
                if (!refused.connectTo(port)
                    || refused.waitForCommand(CTRL_REGISTER, 30000, i).toHex(' ') != RefusalHex)
                    return;
                PromptWin::instance()->hide(); // the user's OK
                refused.disconnectFromHost();
            }
            retried = true;
            good.connectTo(port);
        });
        rig.hub.hub()->setAutoConnModel();
        QVERIFY(retried);
        QCOMPARE(refused.commandCount(CTRL_REGISTER), Retries);
        QCOMPARE(log.count(QStringLiteral("注册失败")), 1);
        QCOMPARE(link.getRemoteMsg(0).value("serial").toString(), QStringLiteral("20240001"));
        PromptWin::instance()->hide();
    }

    // The program ends: the port stops listening at once and every
    // connection not registered (silent, or refused and still open) is
    // closed, while a registered unit keeps its connection; nothing makes
    // the port listen again.
    void stopServingClosesThePort()
    {
        Fixture f;
        WirelessUnitConn *link = f.link.get();
        WirelessUnitSimulator unit(Model, "20240001");
        QVERIFY(f.registerInWindow(unit));
        const quint16 port = link->serverPort();
        WirelessUnitSimulator refused("X9999", "77");
        QVERIFY(refused.connectTo(port, 30000));
        QCOMPARE(refused.waitForCommand(CTRL_REGISTER, 30000).toHex(' '), RefusalHex);
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 3; ++i) {
            silent.emplace_back(new QTcpSocket);
            silent.back()->setProxy(QNetworkProxy::NoProxy);
            silent.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(silent.back()->waitForConnected(30000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(link->pendingCount(), 4, 30000);

        link->stopServing();
        QVERIFY(!link->isServing());
        QCOMPARE(link->pendingCount(), 0);
        for (const auto &socket : silent)
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isConnected(), 30000);
        QTcpSocket late;
        late.setProxy(QNetworkProxy::NoProxy);
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(30000));
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
        link->setServerPort(port);
        QVERIFY(!link->isServing());
        QVERIFY(unit.isConnected());
        QVERIFY(link->getRemoteMsg(0).value("state").toBool());
    }

    // Connections opened and closed as fast as they go: the link writes its
    // budget's lines a second and counts the rest, which the next line it
    // writes tells. The budget's clock stands still here, so every line past
    // the budget is held back, however fast or slow the machine.
    void connectAndCloseLoopWithinBudget()
    {
        Fixture f;
        WirelessUnitConn *link = f.link.get();
        qint64 now = 0;
        link->logBudget().setClock([&now] { return now; });
        const quint16 port = link->serverPort();
        LogCapture log;
        for (int i = 0; i < 50; ++i) {
            QTcpSocket socket;
            socket.setProxy(QNetworkProxy::NoProxy);
            socket.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(socket.waitForConnected(30000));
            QVERIFY(QTest::qWaitFor([link] { return link->pendingCount() == 1; }, 30000));
            socket.abort();
            QVERIFY(QTest::qWaitFor([link] { return link->pendingCount() == 0; }, 30000));
        }
        QCOMPARE(log.messages().size(), LogBudget::DefaultLinesPerSecond);
        const int held = link->logBudget().heldBack();
        QVERIFY2(held >= 50, qPrintable(QString::number(held)));

        // The next second's first line tells of them.
        now += 1000;
        log.clear();
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!log.messages().isEmpty(), 30000);
        QVERIFY2(log.messages().first().contains(QStringLiteral("(%1 lines held back)").arg(held)),
            qPrintable(log.messages().first()));
    }
};

QTEST_MAIN(TestWirelessPending)
#include "tst_wirelesspending.moc"
