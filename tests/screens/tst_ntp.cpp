// The NTP client against a small responder on loopback, with the controls
// wired as start-up wires them and sudo a recording stub. Runs under
// TZ=America/Anchorage, whose offset in 1970 differs from today's.
#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include "view/PromptWin.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QQuickItem>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// What goes into the request's transmit field.
const qint64 ClockMs = 0x0102030405060708LL;
// 2024-01-01 00:00:00 UTC in seconds since 1900, and half a second.
const quint32 NewYearSeconds = 3913056000u;
const quint32 Half = 0x80000000u;

const QList<QStringList> NewYearCommands { { "timedatectl", "set-time", "2023-12-31 15:00:00" },
    { "hwclock", "--systohc" } };

QByteArray stamp(quint32 seconds, quint32 fraction)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(seconds, bytes.data());
    qToBigEndian(fraction, bytes.data() + 4);
    return bytes;
}

// A server's answer to `request`: leap 0, version 3, mode 4, stratum 2, the
// request's transmit field as originate and `transmit` as transmit time.
QByteArray answer(const QByteArray &request, const QByteArray &transmit)
{
    QByteArray reply(48, '\0');
    reply[0] = char(0x1C);
    reply[1] = char(2);
    reply.replace(24, 8, request.mid(40, 8));
    reply.replace(40, 8, transmit);
    return reply;
}

struct Ntp
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;
    QUdpSocket server;
    QList<QNetworkDatagram> requests;

    // `stored` joins the settings file that start-up finds; the schedule
    // counts from `now` (today's clock when invalid).
    explicit Ntp(const QJsonObject &stored = QJsonObject(), const QTime &now = QTime())
    {
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        // English, so the prompt's text reads as written.
        QJsonObject settings = stored;
        settings.insert(QStringLiteral("language"), 1);
        writeBytes(hub.root().appDir() + QStringLiteral("/config/system.conf"),
            QJsonDocument(settings).toJson());
        hub.hub();
        controls.reset(new RootControls);
        server.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QUdpSocket::readyRead, [this] {
            while (server.hasPendingDatagrams())
                requests << server.receiveDatagram();
        });
        setup().ntpModel().setPort(server.localPort());
        setup().ntpModel().setClock([] { return ClockMs; });
        if (now.isValid())
            setNow(now);
        setup().initArgs();
        setup().setSerAddress(QStringLiteral("127.0.0.1"));
        setup().setNtp(true);
        hub.stubs().clearCalls(QStringLiteral("sudo"));
    }
    ~Ntp()
    {
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    SystemSetupControl &setup() { return controls->setup; }
    void setNow(const QTime &now)
    {
        setup().setNowClock([now] { return QDateTime(QDate(2024, 3, 5), now, Qt::LocalTime); });
    }
    bool raise(const char *signal) { return QMetaObject::invokeMethod(controls->root, signal); }
    QList<QStringList> sudo() { return hub.stubs().calls(QStringLiteral("sudo")); }
    // Waits for the request and answers it with `replies`.
    bool reply(const QList<QByteArray> &replies)
    {
        if (!QTest::qWaitFor([this] { return !requests.isEmpty(); }, 10000))
            return false;
        const QNetworkDatagram request = requests.first();
        for (const QByteArray &r : replies)
            server.writeDatagram(r, request.senderAddress(), quint16(request.senderPort()));
        return true;
    }
    QJsonObject stored()
    {
        return QJsonDocument::fromJson(
            readBytes(hub.root().appDir() + QStringLiteral("/config/system.conf")))
            .object();
    }
};

} // namespace

class TestNtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        QCOMPARE(qgetenv("TZ"), QByteArray("America/Anchorage"));
    }

    // "Sync Now" sends the 48-byte request; the answer sets the clock to the
    // server's time in local time, to the second.
    void syncNow()
    {
        Ntp n;
        QVERIFY(n.raise("sigSyncNow"));
        QVERIFY(QTest::qWaitFor([&] { return !n.requests.isEmpty(); }, 10000));
        QByteArray expected(48, '\0');
        expected[0] = char(0x1B);
        expected[2] = char(4);
        expected[3] = char(0xFA);
        qToLittleEndian(ClockMs, expected.data() + 40);
        QCOMPARE(n.requests.first().data(), expected);
        QVERIFY(n.reply({ answer(n.requests.first().data(), stamp(NewYearSeconds, Half)) }));
        QTRY_COMPARE_WITH_TIMEOUT(n.sudo(), NewYearCommands, 30000);
    }

    // Replies that do not answer our request, or carry no usable time,
    // change nothing; only the first good reply counts.
    void rejectedReplies_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("second");
        // field: -1 none, -2 cut to 47 bytes, -3 zero transmit, -4 wrong
        // originate, else the byte index to set.
        QTest::newRow("client mode 3") << 0 << 0x1B << false;
        QTest::newRow("stratum 0") << 1 << 0 << false;
        QTest::newRow("stratum 16") << 1 << 16 << false;
        QTest::newRow("leap 3") << 0 << 0xDC << false;
        QTest::newRow("zero transmit time") << -3 << 0 << false;
        QTest::newRow("wrong originate") << -4 << 0 << false;
        QTest::newRow("47 bytes") << -2 << 0 << false;
        QTest::newRow("second reply") << -1 << 0 << true;
    }
    void rejectedReplies()
    {
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(bool, second);
        Ntp n;
        QVERIFY(n.raise("sigSyncNow"));
        QVERIFY(QTest::qWaitFor([&] { return !n.requests.isEmpty(); }, 10000));
        const QByteArray request = n.requests.first().data();
        QByteArray bad = answer(request, stamp(NewYearSeconds + 3600, 0));
        if (field >= 0)
            bad[field] = char(value);
        else if (field == -2)
            bad.chop(1);
        else if (field == -3)
            bad.replace(40, 8, QByteArray(8, '\0'));
        else if (field == -4)
            bad[31] = char(bad[31] ^ 1);
        QList<QByteArray> replies;
        if (second)
            replies << answer(request, stamp(NewYearSeconds, Half));
        replies << bad;
        QVERIFY(n.reply(replies));
        if (second)
            QTRY_COMPARE_WITH_TIMEOUT(n.sudo(), NewYearCommands, 30000);
        QTest::qWait(300);
        QCOMPARE(n.sudo(), second ? NewYearCommands : QList<QStringList>());
    }

    void syncNowOff()
    {
        Ntp n;
        n.setup().setNtp(false);
        QVERIFY(n.raise("sigSyncNow"));
        QTest::qWait(300);
        QVERIFY(n.requests.isEmpty());
    }

    // How a synchronisation ended shows in the status bar of the main
    // screen, also when it did not set the clock.
    void syncResultShows_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("clock set") << "answer" << "NTP: clock set 2023-12-31 15:00:00";
        QTest::newRow("no reply") << "silence" << "NTP: no reply";
        QTest::newRow("clock commands fail") << "sudo fails" << "NTP: clock not set";
        QTest::newRow("switched off") << "off" << "NTP is off";
    }
    void syncResultShows()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        Ntp n;
        QQuickItem *shown = findItem(n.controls->root, QStringLiteral("ntpResult"));
        QVERIFY(shown);
        QVERIFY(!shown->isVisible());
        n.setup().ntpModel().setReplyTimeout(300);
        if (outcome == QLatin1String("off"))
            n.setup().setNtp(false);
        if (outcome == QLatin1String("sudo fails"))
            QVERIFY(n.hub.stubs().add(QStringLiteral("sudo"), QByteArray(), 1));
        QVERIFY(n.raise("sigSyncNow"));
        if (outcome == QLatin1String("answer") || outcome == QLatin1String("sudo fails")) {
            QVERIFY(QTest::qWaitFor([&] { return !n.requests.isEmpty(); }, 10000));
            QVERIFY(n.reply({ answer(n.requests.first().data(), stamp(NewYearSeconds, Half)) }));
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), text, 30000);
        QVERIFY(shown->isVisible());
    }

    // "Apply" arms the schedule for the next full hour or midnight.
    void applySchedule_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("timing");
        QTest::addColumn<int>("interval");
        QTest::newRow("hourly 10:20:30") << QTime(10, 20, 30) << 1 << 2370000;
        QTest::newRow("hourly 23:40:00") << QTime(23, 40) << 1 << 1200000;
        QTest::newRow("daily 08:00:00") << QTime(8, 0) << 2 << 57600000;
        QTest::newRow("off") << QTime(8, 0) << 0 << -1;
    }
    void applySchedule()
    {
        QFETCH(QTime, now);
        QFETCH(int, timing);
        QFETCH(int, interval);
        Ntp n;
        n.setNow(now);
        n.setup().setSyncTiming(timing);
        QVERIFY(n.raise("sigApplys"));
        const QTimer *timer = n.setup().ntpScheduleTimer();
        QCOMPARE(timer->isActive(), interval >= 0);
        if (interval >= 0)
            QCOMPARE(timer->interval(), interval);
        const QJsonObject stored = n.stored();
        QCOMPARE(stored.value("ntp").toBool(), true);
        QCOMPARE(stored.value("syncTiming").toInt(), timing);
        QCOMPARE(stored.value("serAddress").toString(), QStringLiteral("127.0.0.1"));
        // Apply does not synchronise by itself.
        QTest::qWait(200);
        QVERIFY(n.requests.isEmpty());
    }

    // A name that does not resolve: prompt 29, settings still written, the
    // schedule left alone.
    void applyUnresolvable()
    {
        Ntp n;
        n.setup().setSerAddress(QStringLiteral("no-such-host.invalid"));
        n.setup().setSyncTiming(1);
        ModalAnswerer answerer;
        QVERIFY(n.raise("sigApplys"));
        QVERIFY(!answerer.answered());
        QCOMPARE(n.stored().value("serAddress").toString(), QStringLiteral("no-such-host.invalid"));
        QCOMPARE(n.stored().value("syncTiming").toInt(), 1);
        QVERIFY(n.stored().contains("syncBefTiming"));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QVERIFY2(answerer.shownText().contains("The NTP server address is invalid."),
            qPrintable(answerer.shownText()));
        QVERIFY(!n.setup().ntpScheduleTimer()->isActive());
    }

    // Each expiry synchronises and re-arms for the next full hour.
    void timeoutSyncs()
    {
        Ntp n;
        n.setNow(QTime(10, 20, 30));
        n.setup().setSyncTiming(1);
        QVERIFY(n.raise("sigApplys"));
        QTimer *timer = const_cast<QTimer *>(n.setup().ntpScheduleTimer());
        n.setNow(QTime(11, 0, 0));
        timer->stop();
        timer->setInterval(1);
        timer->start();
        QVERIFY(n.reply({ QByteArray() }));
        QTRY_VERIFY_WITH_TIMEOUT(timer->isActive() && timer->interval() == 3600000, 30000);
    }

    // A schedule stored by an earlier run is in force from start-up, as
    // "Apply" would start it; the server name is only looked up when the
    // timer fires, so no prompt comes at start-up even for a bad one.
    void scheduleAtStart_data()
    {
        QTest::addColumn<bool>("ntp");
        QTest::addColumn<int>("timing");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("interval"); // -1: not started
        const QString loopback = QStringLiteral("127.0.0.1");
        QTest::newRow("every hour") << true << 1 << loopback << 1000;
        QTest::newRow("every day") << true << 2 << loopback << 1000;
        QTest::newRow("unresolvable name") << true << 1 << "no-such-host.invalid" << 1000;
        QTest::newRow("timing off") << true << 0 << loopback << -1;
        QTest::newRow("ntp off") << false << 1 << loopback << -1;
        QTest::newRow("no server") << true << 1 << QString() << -1;
    }
    void scheduleAtStart()
    {
        QFETCH(bool, ntp);
        QFETCH(int, timing);
        QFETCH(QString, address);
        QFETCH(int, interval);
        // One second before the full hour and before midnight.
        Ntp n({ { "ntp", ntp }, { "syncTiming", timing }, { "serAddress", address } },
            QTime(23, 59, 59));
        const QTimer *timer = n.setup().ntpScheduleTimer();
        QCOMPARE(timer->isActive(), interval >= 0);
        if (interval < 0)
            return;
        QCOMPARE(timer->interval(), interval);
        QVERIFY(!PromptWin::instance()->isVisible());
        if (address != QLatin1String("127.0.0.1"))
            return;

        // Expiry synchronises with the responder and re-arms for the next
        // hour or midnight.
        n.setNow(QTime(0, 0, 0));
        QVERIFY(QTest::qWaitFor([&] { return !n.requests.isEmpty(); }, 30000));
        QVERIFY(n.reply({ answer(n.requests.first().data(), stamp(NewYearSeconds, Half)) }));
        QTRY_COMPARE_WITH_TIMEOUT(n.sudo(), NewYearCommands, 30000);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), timing == 1 ? 3600000 : 86400000);
    }
};

QTEST_MAIN(TestNtp)
#include "tst_ntp.moc"
