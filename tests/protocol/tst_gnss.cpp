// The modem's GNSS receiver port: a simulated modem on the far end of a pty
// pair linked at the test root's "/dev/ttyACM0" sees the AT commands, and the
// position it answers reaches the server port's report.
#include "protocol/ControlProtocol.h"
#include "protocol/SerialGps.h"
#include "rpc/ProcessPorts.h"

#include "GnssModem.h"
#include "HubFixture.h"
#include "KespPlatform.h"
#include "LogCapture.h"
#include "PtyPair.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QByteArray kPosition = GnssModem::Position;

const QStringList kStartCommands = {
    "AT+CGNSSPWR=0",
    "AT+CGNSSPWR=1",
    "AT+CGPSHOT",
    "AT+CGNSSPORTSWITCH=0,1",
    "AT+CGNSSTST=1",
    "AT+DIALMODE=0",
    "AT+CGNSSINFO=0",
    "AT+CGPSINFO=0",
};

// The message log while the test runs.
std::unique_ptr<LogCapture> gLog;

// The position text of each KespGPS report that reached the platform, once
// every report sent so far has arrived.
QStringList positions(KespPlatformLink &platform)
{
    QStringList out;
    for (const QString &text : platform.settledTexts(core::KespGPS))
        out << QJsonDocument::fromJson(text.toUtf8())
                   .object()
                   .value(QStringLiteral("KespGPS"))
                   .toString();
    return out;
}

} // namespace

class TestGnss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { gLog = std::make_unique<LogCapture>(); }
    void cleanupTestCase() { gLog.reset(); }
    void init() { gLog->clear(); }

    void cleanup()
    {
        // The port is file-level state: every case starts with it closed,
        // once the hub's own tasks are done.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        gpsSerialClose();
    }

    // Opening through the hub sends the start commands in order, once, even
    // when several opens start at the same moment; the port then answers
    // position queries and closes with the receiver powered down.
    void startQueryAndClose()
    {
        HubFixture fixture;
        KespPlatformLink platform(fixture.root());
        PtyPair pty;
        QVERIFY(pty.start(fixture.root().path("/dev/ttyACM0"), fixture.root().base() + "/modem"));
        GnssModem modem(pty.linkB());
        QVERIFY(modem.isOpen());
        ControlProtocol *hub = fixture.hub();
        hub->setPortLinks(processPorts());

        for (int i = 0; i < 8; ++i)
            hub->initGpsSerial();
        QTRY_COMPARE_WITH_TIMEOUT(modem.commands().size(), kStartCommands.size(), 30000);
        QCOMPARE(modem.commands(), kStartCommands);

        // Open already: nothing more is sent.
        hub->initGpsSerial();
        QTest::qWait(200);
        QCOMPARE(modem.commands().size(), kStartCommands.size());

        // The first query also reads the "OK"s of the start commands; they
        // go with the line ends.
        for (int tries = 0; positions(platform).isEmpty() && tries < 20; ++tries) {
            hub->sendToGps(true);
            QTRY_VERIFY_WITH_TIMEOUT(modem.commands().count("AT+CGPSINFO") > tries, 30000);
            QTest::qWait(300);
        }
        QVERIFY(!positions(platform).isEmpty());
        const QString first = positions(platform).first();
        QVERIFY2(first.startsWith(QString::fromLatin1(kPosition)), qPrintable(first));
        QVERIFY(!first.contains(QLatin1String("OK")));
        QVERIFY(!first.contains(QLatin1Char('\r')) && !first.contains(QLatin1Char('\n')));

        const int before = modem.commands().size();
        hub->sendToGps(false);
        QTest::qWait(200);
        QCOMPARE(modem.commands().size(), before);

        hub->closeGpsSerial();
        QTRY_COMPARE_WITH_TIMEOUT(modem.commands().value(before), QStringLiteral("AT+CGNSSPWR=0"), 30000);
        // Closed: a query reads nothing and reports nothing.
        const int reported = positions(platform).size();
        QCOMPARE(readSerialData(), QString());
        gpsReportPosition(processPorts());
        QCOMPARE(positions(platform).size(), reported);
    }

    // Only an answer carrying the position counts; the receiver's own
    // report or an error is not sent on.
    void answersJudgedByText_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("position");

        QTest::newRow("position") << QByteArray("\r\n" + kPosition + "\r\n\r\nOK\r\n") << true
                                  << QString::fromLatin1(kPosition);
        QTest::newRow("no fix yet") << QByteArray("\r\n+CGPSINFO: ,,,,,,,,\r\n\r\nOK\r\n") << true
                                    << QStringLiteral("+CGPSINFO: ,,,,,,,,");
        QTest::newRow("GNSS report mixed in")
            << QByteArray("\r\n+CGNSSINFO: 2,09,05,00,3113.330650,N\r\n" + kPosition + "\r\nOK\r\n")
            << false << QString();
        QTest::newRow("error") << QByteArray("\r\nERROR\r\n") << false << QString();
        QTest::newRow("nothing") << QByteArray() << false << QString();
    }

    void answersJudgedByText()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, reported);
        QFETCH(QString, position);

        TestRoot root;
        KespPlatformLink platform(root);
        PtyPair pty;
        QVERIFY(pty.start(root.path("/dev/ttyACM0"), root.base() + "/modem"));
        GnssModem modem(pty.linkB());
        QVERIFY(modem.isOpen());
        modem.setAnswer(answer);
        gpsSerialInit();
        QTRY_COMPARE_WITH_TIMEOUT(modem.commands().size(), kStartCommands.size(), 30000);

        // The first query reads the start commands' "OK"s as well. A query
        // whose answer comes after the read's 0.1 s reports nothing and the
        // answer waits for the next one, so the modem is asked a few times.
        const int queries = reported ? 10 : 3;
        for (int tries = 0; tries < queries; ++tries) {
            gpsReportPosition(processPorts());
            if (reported && !positions(platform).isEmpty())
                break;
        }
        if (reported) {
            QCOMPARE(positions(platform).size(), 1);
            QVERIFY2(positions(platform).first().startsWith(position), qPrintable(positions(platform).first()));
            QVERIFY(!positions(platform).first().contains(QLatin1String("OK")));
        } else {
            QTest::qWait(200);
            QCOMPARE(modem.commands().count("AT+CGPSINFO"), queries);
            QVERIFY(positions(platform).isEmpty());
        }
    }

    // A port that hangs up under a query is closed and said once; the next
    // report reopens it when the modem is back, and reports again.
    void hangUpClosesAndReopens()
    {
        TestRoot root;
        KespPlatformLink platform(root);
        auto pty = std::make_unique<PtyPair>();
        QVERIFY(pty->start(root.path("/dev/ttyACM0"), root.base() + "/modem"));
        auto modem = std::make_unique<GnssModem>(pty->linkB());
        QVERIFY(modem->isOpen());
        gpsSerialInit();
        QTRY_COMPARE_WITH_TIMEOUT(modem->commands().size(), kStartCommands.size(), 30000);

        LogCapture log;
        modem.reset();
        pty->stop();
        QCOMPARE(readSerialData(), QString());
        QCOMPARE(readSerialData(), QString());
        gpsReportPosition(processPorts()); // the modem is not back: quietly nothing
        QCOMPARE(log.count(QStringLiteral("gps port failed")), 1);
        QCOMPARE(log.count(QStringLiteral("gps open fail")), 0);

        pty = std::make_unique<PtyPair>();
        QVERIFY(pty->start(root.path("/dev/ttyACM0"), root.base() + "/modem"));
        modem = std::make_unique<GnssModem>(pty->linkB());
        QVERIFY(modem->isOpen());
        for (int tries = 0; positions(platform).isEmpty() && tries < 20; ++tries) {
            gpsReportPosition(processPorts());
            QTest::qWait(100);
        }
        QVERIFY(!positions(platform).isEmpty());
        QCOMPARE(modem->commands().mid(0, kStartCommands.size()), kStartCommands);
        QCOMPARE(log.count(QStringLiteral("gps port open again")), 1);
    }

    // A port that is not there is tried again on the next open; a query
    // before the port is open reports nothing.
    void openFailsThenRetries()
    {
        TestRoot root;
        KespPlatformLink platform(root);
        root.makeDir("/dev");
        gpsSerialInit();
        QCOMPARE(readSerialData(), QString());
        gpsReportPosition(processPorts());
        QVERIFY(positions(platform).isEmpty());

        PtyPair pty;
        QVERIFY(pty.start(root.path("/dev/ttyACM0"), root.base() + "/modem"));
        GnssModem modem(pty.linkB());
        QVERIFY(modem.isOpen());
        gpsSerialInit();
        QTRY_COMPARE_WITH_TIMEOUT(modem.commands().size(), kStartCommands.size(), 30000);
    }

    // The busy flag: of operations that start at the same moment only one
    // runs, the others return without waiting.
    void concurrentQueries()
    {
        TestRoot root;
        PtyPair pty;
        QVERIFY(pty.start(root.path("/dev/ttyACM0"), root.base() + "/modem"));
        GnssModem modem(pty.linkB());
        QVERIFY(modem.isOpen());
        modem.setAnswer(QByteArray());
        gpsSerialInit();
        QTRY_COMPARE_WITH_TIMEOUT(modem.commands().size(), kStartCommands.size(), 30000);
        // Read the start commands' answers away.
        bool drained = false;
        for (int tries = 0; !drained && tries < 20; ++tries)
            drained = !readSerialData().isEmpty();
        QVERIFY(drained);
        const int before = modem.commands().count("AT+CGPSINFO");

        // Each query holds the port for its 0.1 s read (the modem does not
        // answer); the others find it busy.
        constexpr int Threads = 6;
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&ready] {
                ++ready;
                while (ready.load() < Threads)
                    std::this_thread::yield();
                readSerialData();
            });
        }
        for (std::thread &t : threads)
            t.join();
        QTest::qWait(200);
        const int queries = modem.commands().count("AT+CGPSINFO") - before;
        QVERIFY2(queries >= 1 && queries <= 2, qPrintable(QString::number(queries)));
    }

    // The hub closes the port when it goes.
    void hubClosesPortAtShutdown()
    {
        PtyPair pty;
        std::unique_ptr<GnssModem> modem;
        {
            HubFixture fixture;
            QVERIFY(pty.start(fixture.root().path("/dev/ttyACM0"), fixture.root().base() + "/modem"));
            modem.reset(new GnssModem(pty.linkB()));
            QVERIFY(modem->isOpen());
            fixture.hub()->initGpsSerial();
            QTRY_COMPARE_WITH_TIMEOUT(modem->commands().size(), kStartCommands.size(), 30000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(modem->commands().value(kStartCommands.size()), QStringLiteral("AT+CGNSSPWR=0"), 30000);
    }
};

QTEST_MAIN(TestGnss)
#include "tst_gnss.moc"
