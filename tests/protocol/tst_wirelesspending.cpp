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
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"
#include "view/ViewPrompts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Model = QStringLiteral("M5180");
constexpr int TickMs = 10;
// Far beyond a 10 ms tick or a 20 ms frame period on a busy machine, far
// below the second a blocked GUI thread would take per waiting connection.
constexpr qint64 StallMs = 500;

// Watches the GUI thread while it lives: the longest gap between the ticks
// of a 10 ms timer and between the registered unit's frames, and the most
// connections the link kept unregistered at a tick.
class Watch : public QObject
{
public:
    explicit Watch(WirelessUnitConn *link)
        : mLink(link)
    {
        mClock.start();
        mLastTick = mLastFrame = mClock.elapsed();
        mTimer.setInterval(TickMs);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.elapsed();
            maxTickGap = qMax(maxTickGap, now - mLastTick);
            mLastTick = now;
            maxPending = qMax(maxPending, mLink->pendingCount());
        });
        connect(link, &WirelessUnitConn::sigUnitFrame, this, [this](int unitId, QByteArray) {
            if (unitId != 5)
                return;
            const qint64 now = mClock.elapsed();
            maxFrameGap = qMax(maxFrameGap, now - mLastFrame);
            mLastFrame = now;
            ++frames;
        });
        mTimer.start();
    }

    void restart()
    {
        mLastTick = mLastFrame = mClock.elapsed();
        maxTickGap = maxFrameGap = 0;
        mStart = mClock.elapsed();
    }

    // The gaps up to now, counting the time since the last tick and frame.
    qint64 tickGap() const { return qMax(maxTickGap, mClock.elapsed() - mLastTick); }
    qint64 frameGap() const { return qMax(maxFrameGap, mClock.elapsed() - mLastFrame); }
    qint64 elapsed() const { return mClock.elapsed() - mStart; }

    qint64 maxTickGap = 0;
    qint64 maxFrameGap = 0;
    int maxPending = 0;
    int frames = 0;

private:
    WirelessUnitConn *mLink;
    QElapsedTimer mClock;
    QTimer mTimer;
    qint64 mLastTick = 0;
    qint64 mLastFrame = 0;
    qint64 mStart = 0;
};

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

    // A registered unit sends a frame every 20 ms while others hammer the
    // port. Its frames keep coming and a 10 ms timer keeps ticking: nothing
    // waits on the GUI thread for a connection that is not registered. A
    // refused unit's repeated answers are each refused again but logged at
    // most once a second; at most seven connections wait, the oldest go.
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
        QTest::qWait(300); // and a little while after
        QVERIFY2(watch->tickGap() < StallMs, qPrintable(QString::number(watch->tickGap())));
        QVERIFY2(watch->frameGap() < StallMs, qPrintable(QString::number(watch->frameGap())));
        if (log) {
            // Each answer refused again, logged at most once a second.
            const int lines = log->count(QStringLiteral("不允许注册"));
            QVERIFY2(lines <= 1 + watch->elapsed() / 1000, qPrintable(QString::number(lines)));
        }
        QVERIFY(link->getRemoteMsg(0).value("state").toBool());
        for (int slot = 1; slot < WirelessUnitConn::SlotCount; ++slot)
            QCOMPARE(link->getRemoteMsg(slot), QJsonObject());
        unit.setDataPeriod(0);
    }

    // A unit whose model names no kind of unit, in the auto-registration
    // window or as the unit a list registration expects: refused like any
    // refused unit (told so, no slot, no record in the file, no unit
    // object), and the unit page says the registration failed.
    void unitOfNoModel_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("auto-registration window") << false;
        QTest::newRow("list registration") << true;
    }

    void unitOfNoModel()
    {
        QFETCH(bool, list);
        HubFixture hub;
        hub.stubs().addScript("sudo", "exec \"$@\"");
        hub.stubs().addScript("nmcli",
            "case \"$*\" in\n"
            "  'dev wifi connect '*) echo \"Device 'p2p0' successfully activated.\" ;;\n"
            "esac\n"
            "exit 0");
        hub.stubs().add("ifconfig");
        QVERIFY(hub.hub());
        ChannelModel registry;
        UnitConnModel table;
        table.setChannelModel(&registry);
        QObject::connect(&table, &UnitConnModel::sigUnitConnChange, &registry,
            &ChannelModel::onUnitConnChange);
        WirelessUnitConn &link = hub.hub()->wirelessConn();
        link.setStartupState(true);
        link.setJoinRetryDelayMs(20);
        link.setPairReplyWaitMs(2000);
        table.initDirect();

        WirelessUnitSimulator sim("X9999", "77");
        QSignalSpy success(&table, &UnitConnModel::sigRegisterSuccess);
        ModalAnswerer answerer("OK", 30000);
        if (list) {
            link.setPairPort(sim.startPairingPeer(true));
            table.addRemote("X9999", "77");
            QVERIFY(sim.connectTo(link.serverPort()));
        } else {
            link.setAutoConnWindowMs(1500);
            QTimer::singleShot(0, &table, [&] { sim.connectTo(link.serverPort()); });
            hub.hub()->setAutoConnModel();
        }
        QCOMPARE(sim.waitForCommand(CTRL_REGISTER, 30000).toHex(' '),
            QByteArray("5a 41 00 01 02 60 e8"));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QStringLiteral("Fail to register！"));
        QVERIFY(success.isEmpty());
        for (int slot = 0; slot < WirelessUnitConn::SlotCount; ++slot)
            QCOMPARE(link.getRemoteMsg(slot), QJsonObject());
        QCOMPARE(readConfig(hub.root(), "wireless.conf"), QJsonObject());
        QVERIFY(!registry.modualMessage(5));
        QCOMPARE(table.getUnitList().at(4).toObject(), UnitConnModel::initListRow("Remote1"));
        QVERIFY(table.getDeleteList().isEmpty());
    }
};

QTEST_MAIN(TestWirelessPending)
#include "tst_wirelesspending.moc"
