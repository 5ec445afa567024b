// The server port against a platform on 127.0.0.1 built from the link
// library's serving half: registration and its retries, the heartbeat rule,
// the "KESP.ini" checks, the reports and the platform's requests, carried
// out by the real controls wired as start-up wires them.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "model/UnitModel.h"
#include "protocol/ControlProtocol.h"
#include "rpc/KespPack.h"
#include "rpc/KespPort.h"
#include "rpc/ProcessPorts.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include "CardSimulator.h"
#include "HubFixture.h"
#include "FreePort.h"
#include "KespPlatform.h"
#include "ProducerFeed.h"
#include "RootControls.h"
#include "rpctestutil.h"

#include <Ice/Ice.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

QElapsedTimer &gClock = kespPlatformClock();

// Log lines with the time they were written, from any thread.
class TimedLog
{
public:
    struct Line
    {
        qint64 ms;
        QtMsgType type;
        QString text;
    };

    TimedLog()
    {
        sSelf = this;
        mPrevious = qInstallMessageHandler(handler);
    }
    ~TimedLog()
    {
        qInstallMessageHandler(mPrevious);
        sSelf = nullptr;
    }
    // Times of the lines that contain `text`.
    QList<qint64> times(const QString &text) const
    {
        QMutexLocker lock(&mMutex);
        QList<qint64> found;
        for (const Line &line : mLines)
            if (line.text.contains(text))
                found << line.ms;
        return found;
    }
    QStringList lines(const QString &text, QtMsgType type = QtInfoMsg) const
    {
        QMutexLocker lock(&mMutex);
        QStringList found;
        for (const Line &line : mLines)
            if (line.type == type && line.text.contains(text))
                found << line.text;
        return found;
    }
    void clear()
    {
        QMutexLocker lock(&mMutex);
        mLines.clear();
    }
    // Blocks the calling thread, its events and all, until `count` lines
    // that contain `text` have been written, or `ms` have passed.
    bool waitForLines(const QString &text, int count, int ms)
    {
        QDeadlineTimer deadline(ms);
        QMutexLocker lock(&mMutex);
        for (;;) {
            int found = 0;
            for (const Line &line : mLines)
                found += line.text.contains(text) ? 1 : 0;
            if (found >= count)
                return true;
            if (!mWritten.wait(&mMutex, deadline))
                return false;
        }
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        if (TimedLog *self = sSelf) {
            QMutexLocker lock(&self->mMutex);
            self->mLines.append({ gClock.elapsed(), type, msg });
            self->mWritten.wakeAll();
        }
        if (sSelf && sSelf->mPrevious)
            sSelf->mPrevious(type, context, msg);
    }

    static TimedLog *sSelf;
    mutable QMutex mMutex;
    QWaitCondition mWritten;
    QList<Line> mLines;
    QtMessageHandler mPrevious = nullptr;
};
TimedLog *TimedLog::sSelf = nullptr;

KespPort *port()
{
    return KespPort::getInstance();
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList found;
    for (const QList<QVariant> &args : spy)
        found << args.at(0).toString();
    return found;
}

} // namespace

class TestKespPort : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> mHub;
    std::unique_ptr<CardSimulator> mCard;
    std::unique_ptr<RootControls> mControls;
    std::unique_ptr<TimedLog> mLog;
    std::unique_ptr<PlatformHost> mHost;
    // The platform's port, the same whenever it goes and comes back.
    const quint16 mPlatformPort = freeTcpPort();
    int mMarkers = 0;

    QByteArray platformPort() const { return QByteArray::number(mPlatformPort); }
    PlatformHost *newHost(const std::string &host = "127.0.0.1")
    {
        return new PlatformHost(host, mPlatformPort);
    }

    void writeIni(const QByteArray &ip, const QByteArray &portValue)
    {
        QVERIFY(mHub->root().writeFile(QStringLiteral("/opt/korvanta/KESP.ini"),
            "[General]\nIP=" + ip + "\nPORT=" + portValue + "\n"));
    }

    Platform &platform() { return mHost->platform(); }

    // Switched on against a platform that answers heartbeats; returns when
    // the platform has the registration.
    void connectPlatform(int heartbeatMs = 60000)
    {
        if (!mHost)
            mHost.reset(newHost());
        port()->setHeartbeatMs(heartbeatMs);
        port()->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(!platform().registrations().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
        platform().clearReports();
    }

    UnitControl &unit() { return mControls->unit; }

    // Reports are sent without waiting, in order: a marker report, once it
    // has arrived, shows that every earlier one has too.
    void drainMarker()
    {
        const QString marker = QStringLiteral("marker %1").arg(++mMarkers);
        port()->sendToKesp(core::KespBattery, marker);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Report &r : platform().reports(core::KespBattery))
                    if (r.text.contains(marker.toUtf8()))
                        return true;
                return false;
            }(),
            30000);
    }
    // The same, then all are dropped.
    void drainReports()
    {
        drainMarker();
        platform().clearReports();
    }

    // The zero-adjustment commands (code 40) the card has received.
    int zeroCommands() const
    {
        int n = 0;
        for (const QByteArray &frame : mCard->commands())
            if (frame.size() > 1 && quint8(frame.at(1)) == 40)
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        gClock.start();
        // As the program sets it: the connect task holds one thread for as
        // long as the link is switched on.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        mHub.reset(new HubFixture);
        mHub->stubs().add(QStringLiteral("sync"));
        mCard.reset(new CardSimulator(mHub->root().rootDir(), 0));
        mCard->setZeroAdjustMs(50);
        QVERIFY(mCard->start());
        QVERIFY(mHub->hub());
        BUFFER_PATH = mHub->root().appDir() + QStringLiteral("/buffer");
        mControls.reset(new RootControls);
        QVERIFY(mControls->root);
        mControls->screen.setPollInterval(24 * 3600 * 1000);
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        // Settings loaded and handed to the codecs as start-up does.
        mControls->initArgs();
        mControls->handToCodecs();
        unit().setStopSettleMs(50);
        mLog.reset(new TimedLog);
        // The tests read every line a request causes; one test floods.
        port()->logBudget().setLinesPerSecond(1000000);
    }

    void cleanupTestCase()
    {
        port()->setKespSwitch(false);
        mHost.reset();
        PromptWin::instance()->hide();
        mControls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
        // Left switched on and connected, its task in a long wait: the end of
        // the program must stop it, or this test never ends.
        writeIni("127.0.0.1", platformPort());
        mHost.reset(newHost());
        port()->setFirstWaitMs(10);
        port()->setHeartbeatMs(600000);
        port()->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
        mLog.reset();
    }

    void init()
    {
        writeIni("127.0.0.1", platformPort());
        port()->setFirstWaitMs(50);
        port()->setRetryWaitMs(50);
        port()->setHeartbeatMs(60000);
        port()->setZeroAdjustMs(30000);
        mLog->clear();
    }

    void cleanup()
    {
        port()->setKespSwitch(false);
        port()->setIsSendData(false);
        port()->setIsAllowedSelected(true);
        mHost.reset();
        QVERIFY(!port()->getConnState());
        QVERIFY(!port()->getIsSelected());
    }

    // What may go into the link's proxy text.
    void checkEndpoint_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("portText");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ipv4") << "127.0.0.1" << "10001" << true;
        QTest::newRow("ipv6") << "::1" << "1" << true;
        QTest::newRow("host") << "kesp-server.example" << "65535" << true;
        QTest::newRow("empty ip: default") << "" << "" << true;
        QTest::newRow("options in ip") << "127.0.0.1 -p 1" << "10001" << false;
        QTest::newRow("endpoint in ip") << "host:ssl" << "10001" << false;
        QTest::newRow("leading dash") << "-t" << "10001" << false;
        QTest::newRow("port too big") << "127.0.0.1" << "70000" << false;
        QTest::newRow("port zero") << "127.0.0.1" << "0" << false;
        QTest::newRow("port empty") << "127.0.0.1" << "" << false;
        QTest::newRow("port options") << "127.0.0.1" << "1 -t 1" << false;
    }

    void checkEndpoint()
    {
        QFETCH(QString, ip);
        QFETCH(QString, portText);
        QFETCH(bool, ok);
        QCOMPARE(KespPort::checkEndpoint(ip, portText).isEmpty(), ok);
    }

    // "KESP.ini" values that would put options or endpoints of their own into
    // the proxy text never reach the link: each attempt fails with the reason
    // while the platform on 127.0.0.1 hears nothing.
    void badIniValues_data()
    {
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<QByteArray>("portValue");
        // The platform's own port: an address that slipped through would reach it.
        QTest::newRow("options in IP") << QByteArray("127.0.0.1 -p 1") << platformPort();
        QTest::newRow("endpoint in IP") << QByteArray("host:ssl") << platformPort();
        QTest::newRow("PORT 70000") << QByteArray("127.0.0.1") << QByteArray("70000");
        QTest::newRow("PORT empty") << QByteArray("127.0.0.1") << QByteArray("");
    }

    void badIniValues()
    {
        QFETCH(QByteArray, ip);
        QFETCH(QByteArray, portValue);
        writeIni(ip, portValue);
        mHost.reset(newHost());
        port()->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(mLog->lines(QStringLiteral("kesp conn error")).size() >= 3, 30000);
        QVERIFY(mLog->lines(QStringLiteral("kesp conn error")).first().contains(QStringLiteral("bad ")));
        QVERIFY(platform().registrations().isEmpty());
        QVERIFY(!port()->getConnState());
        // The port is read again for every attempt, the address once per
        // task.
        if (ip == "127.0.0.1") {
            writeIni(ip, platformPort());
            QTRY_COMPARE_WITH_TIMEOUT(platform().registrations().size(), 1, 30000);
        }
    }

    // An IPv6 address reaches the link whole (its colons would otherwise
    // split the proxy text).
    void ipv6Platform()
    {
        writeIni("::1", platformPort());
        try {
            mHost.reset(newHost("::1"));
        } catch (const Ice::Exception &) {
            QSKIP("no IPv6 loopback here");
        }
        port()->setKespSwitch(true);
        QTRY_COMPARE_WITH_TIMEOUT(platform().registrations().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
    }

    // No platform: the first attempt after the first wait, then one per retry
    // wait, each a "kesp conn error"; the status text says "KESP...".
    void attemptTimes()
    {
        port()->setFirstWaitMs(300);
        port()->setRetryWaitMs(200);
        QSignalSpy status(port(), &KespPort::sigKESPStateMsg);
        const qint64 on = gClock.elapsed();
        port()->setKespSwitch(true);
        QCOMPARE(texts(status), QStringList { "KESP..." });
        QTRY_VERIFY_WITH_TIMEOUT(mLog->times(QStringLiteral("kesp conn error")).size() >= 3, 30000);
        const QList<qint64> errors = mLog->times(QStringLiteral("kesp conn error"));
        const QList<qint64> inits = mLog->times(QStringLiteral("kesp ice init"));
        QCOMPARE(inits.size(), 1);
        QVERIFY2(inits.first() - on >= 290, qPrintable(QString::number(inits.first() - on)));
        QVERIFY(errors.at(1) - errors.at(0) >= 190);
        QVERIFY(errors.at(2) - errors.at(1) >= 190);
        QCOMPARE(texts(status), QStringList { "KESP..." });
    }

    // Registered as "T836"; a platform that never answers a heartbeat gets
    // two of them and is dropped at the third tick; the next registration
    // follows one first wait later. The moments are the port's own (a
    // report reaches the platform after a delay of the link's, which
    // varies); what the port tells is taken up to the next registration
    // (a slow machine may drop that link too before the test looks).
    void heartbeatDrop()
    {
        port()->setFirstWaitMs(400);
        mHost.reset(newHost());
        platform().setAnswerHeartbeats(false);
        port()->setHeartbeatMs(300);
        QList<QPair<qint64, QString>> status;
        QList<QPair<qint64, bool>> select;
        const QMetaObject::Connection told[] = {
            connect(port(), &KespPort::sigKESPStateMsg, this,
                [&status](const QString &text) { status << qMakePair(gClock.elapsed(), text); }),
            connect(port(), &KespPort::sigSelectState, this,
                [&select](bool on) { select << qMakePair(gClock.elapsed(), on); }),
        };
        auto untold = qScopeGuard([&told] {
            for (const QMetaObject::Connection &c : told)
                disconnect(c);
        });
        const auto before = [](const QList<qint64> &times, qint64 end) {
            QList<qint64> out;
            for (qint64 t : times)
                if (t < end)
                    out << t;
            return out;
        };
        port()->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(platform().registrations().size() >= 2, 30000);
        const QList<qint64> reg = platform().registrations();
        QCOMPARE(platform().models().first(), QStringLiteral("T836"));
        const QList<qint64> beats
            = before(mLog->times(QStringLiteral("sendToKesp \"KespHearbeat\"")), reg.at(1));
        QCOMPARE(beats.size(), 2);
        QVERIFY(beats.at(0) - mLog->times(QStringLiteral("kesp conn success")).first() >= 290);
        QVERIFY(beats.at(1) - beats.at(0) >= 290);
        QVERIFY(platform().reports(core::KespHearbeat).first().text.isEmpty());
        const QList<qint64> drops = before(mLog->times(QStringLiteral("KESP Disconnected")), reg.at(1));
        QCOMPARE(drops.size(), 1);
        QVERIFY(drops.first() - beats.at(1) >= 290);
        QVERIFY(reg.at(1) - drops.first() >= 390);
        // The second link's "KESP" follows its registration.
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().first >= reg.at(1), 30000);
        QStringList texts;
        for (const auto &t : status)
            if (t.first < reg.at(1) || texts.size() == 4)
                texts << t.second;
        QCOMPARE(texts.mid(0, 5), (QStringList { "KESP...", "KESP", "", "KESP...", "KESP" }));
        QList<bool> selects;
        for (const auto &s : select)
            if (s.first < reg.at(1))
                selects << s.second;
        QCOMPARE(selects, QList<bool> { false });
    }

    // A platform that answers keeps the link; one that goes away is dropped
    // by the heartbeat rule and registered again when it returns.
    void platformGoesAndReturns()
    {
        connectPlatform(200);
        QTest::qWait(1000);
        QVERIFY(port()->getConnState());
        QCOMPARE(platform().registrations().size(), 1);
        QVERIFY(platform().reports(core::KespHearbeat).size() >= 3);

        QSignalSpy status(port(), &KespPort::sigKESPStateMsg);
        mHost.reset();
        QTRY_VERIFY_WITH_TIMEOUT(texts(status).contains(QString()), 30000);
        QVERIFY(!port()->getConnState());
        mHost.reset(newHost());
        QTRY_COMPARE_WITH_TIMEOUT(platform().registrations().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(texts(status).last(), QStringLiteral("KESP"), 30000);
    }

    // A lost link that the GUI thread hears of only once the switch has gone
    // off and on again was the ended link's: the link made since is neither
    // torn down nor waited for. Every disconnection after the switch-on
    // follows a loss of a link made after it.
    void lateLossOfEndedLink()
    {
        mHost.reset(newHost());
        platform().setAnswerHeartbeats(false);
        port()->setFirstWaitMs(10);
        port()->setHeartbeatMs(100);
        const QString lost = QStringLiteral("kesp heartbeat lost");
        const QString dropped = QStringLiteral("KESP Disconnected");
        port()->setKespSwitch(true);
        // No event is handled meanwhile: the task's word of the loss waits in
        // the queue while the switch goes off and on.
        QVERIFY(mLog->waitForLines(lost, 1, 30000));
        port()->setKespSwitch(false);
        mLog->clear();
        port()->setKespSwitch(true);
        QTRY_VERIFY_WITH_TIMEOUT(mLog->times(dropped).size() >= 2, 30000);
        QStringList told;
        for (const QString &line : mLog->lines(QString()))
            if (line.contains(lost) || line.contains(dropped))
                told << (line.contains(lost) ? "lost" : "dropped");
        QCOMPARE(told.mid(0, 4), (QStringList { "lost", "dropped", "lost", "dropped" }));
    }

    // Switching off during any of the task's waits ends it at once: the
    // status text is empty when the switch returns.
    void switchOffEndsWait_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("first") << "first";
        QTest::newRow("retry") << "retry";
        QTest::newRow("heartbeat") << "heartbeat";
    }

    void switchOffEndsWait()
    {
        QFETCH(QString, wait);
        if (wait == QLatin1String("first")) {
            port()->setFirstWaitMs(60000);
            port()->setKespSwitch(true);
            QTest::qWait(100);
        } else if (wait == QLatin1String("retry")) {
            port()->setRetryWaitMs(60000);
            port()->setKespSwitch(true);
            QTRY_VERIFY_WITH_TIMEOUT(!mLog->times(QStringLiteral("kesp conn error")).isEmpty(), 30000);
        } else {
            connectPlatform(60000);
        }
        QSignalSpy status(port(), &KespPort::sigKESPStateMsg);
        QElapsedTimer off;
        off.start();
        port()->setKespSwitch(false);
        QVERIFY2(off.elapsed() < 10000, qPrintable(QString::number(off.elapsed())));
        QCOMPARE(texts(status), QStringList { QString() });
        QVERIFY(!port()->getConnState());
        // Nothing comes back later either.
        QTest::qWait(200);
        QCOMPARE(texts(status), QStringList { QString() });
    }

    // Reports from eight pool threads and the GUI thread at once arrive
    // whole, each thread's in its order; switched off, none goes out.
    void reportsFromManyThreads()
    {
        connectPlatform();
        const int perThread = 150;
        QList<QFuture<void>> senders;
        for (int t = 0; t < 8; ++t) {
            senders << QtConcurrent::run(QThreadPool::globalInstance(), [t, perThread] {
                for (int i = 0; i < perThread; ++i) {
                    QJsonObject sample;
                    for (int ch = 1; ch <= 30; ++ch)
                        sample.insert(QStringLiteral("U1-%1").arg(ch), t * 1000 + i + ch / 100.0);
                    sample.insert(QStringLiteral("dataIndex"), QStringLiteral("%1-%2").arg(t).arg(i));
                    port()->sendToKesp(core::KespCurData, sample);
                }
            });
        }
        for (int i = 0; i < perThread; ++i)
            port()->sendToKesp(core::KespGPS, QStringLiteral("+CGPSINFO: %1,N").arg(i));
        for (QFuture<void> &f : senders)
            f.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(platform().reports().size(), 9 * perThread, 30000);

        QVector<int> next(8, 0);
        int gps = 0;
        for (const Report &r : platform().reports()) {
            QJsonParseError error;
            const QJsonObject obj = QJsonDocument::fromJson(r.text, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(r.text, QJsonDocument(obj).toJson(QJsonDocument::Compact));
            QCOMPARE(obj.size(), 1);
            if (r.kind == core::KespGPS) {
                QCOMPARE(obj.value("KespGPS").toString(), QStringLiteral("+CGPSINFO: %1,N").arg(gps++));
                continue;
            }
            QCOMPARE(r.kind, core::KespCurData);
            const QJsonObject sample = obj.value("KespCurData").toObject();
            QCOMPARE(sample.size(), 31);
            const QStringList index = sample.value("dataIndex").toString().split('-');
            const int t = index.at(0).toInt();
            QCOMPARE(index.at(1).toInt(), next[t]++);
            QCOMPARE(sample.value("U1-30").toDouble(), t * 1000 + index.at(1).toInt() + 0.3);
        }
        QCOMPARE(gps, perThread);
        // Only the small reports are logged.
        QCOMPARE(mLog->lines(QStringLiteral("sendToKesp \"KespGPS\"")).size(), perThread);
        QVERIFY(mLog->lines(QStringLiteral("KespCurData")).isEmpty());

        port()->setKespSwitch(false);
        QVERIFY(!processPorts().serverWouldSend());
        platform().clearReports();
        port()->sendToKesp(core::KespGPS, QStringLiteral("x"));
        QTest::qWait(200);
        QVERIFY(platform().reports().isEmpty());
    }

    // Send-only-while-selected blocks the data but not the heartbeat, and the
    // run's seam then builds no per-sample report.
    void sendOnlyWhileSelected()
    {
        connectPlatform(150);
        QVERIFY(processPorts().serverWouldSend());
        QVERIFY(platform().request(core::T836TransmissionWithSelect, true));
        QTRY_VERIFY_WITH_TIMEOUT(port()->getIsSendData(), 30000);
        QVERIFY(!processPorts().serverWouldSend());
        platform().clearReports();
        port()->sendToKesp(core::KespCurData, QJsonObject { { "U1-1", 1.5 } });
        QTRY_VERIFY_WITH_TIMEOUT(platform().reports(core::KespHearbeat).size() >= 2, 30000);
        QVERIFY(platform().reports(core::KespCurData).isEmpty());
        QVERIFY(port()->getConnState());

        QVERIFY(platform().request(core::T836TransmissionWithSelect, false));
        QTRY_VERIFY_WITH_TIMEOUT(processPorts().serverWouldSend(), 30000);
        port()->sendToKesp(core::KespCurData, QJsonObject { { "U1-1", 2.5 } });
        QTRY_COMPARE_WITH_TIMEOUT(platform().reports(core::KespCurData).size(), 1, 30000);
        QCOMPARE(platform().reports(core::KespCurData).first().text,
            QByteArray("{\"KespCurData\":{\"U1-1\":2.5}}"));
    }

    // The SD card's usage and presence as the platform hears of them.
    void sdUsage()
    {
        connectPlatform();
        port()->setSDState(true);
        port()->setSDPercentage(10);
        drainReports();
        struct Step
        {
            const char *op;
            double value;
            const char *expected; // the KespEvent object, or "" for none
        };
        const Step steps[] = {
            { "usage", 89.5, "" },
            { "usage", 90, "{\"memory\":true}" },
            { "usage", 95, "" },
            { "usage", -1, "" },
            { "usage", 50, "{\"memory\":false}" },
            { "usage", 95, "{\"memory\":true}" },
            { "present", 0, "{\"sdRemove\":true}" },
            { "present", 0, "" },
            { "present", 1, "{\"sdRemove\":false}" },
            { "usage", 95, "{\"memory\":true}" },
        };
        int expectedCount = 0;
        for (const Step &step : steps) {
            if (qstrcmp(step.op, "usage") == 0)
                port()->setSDPercentage(step.value);
            else
                port()->setSDState(step.value != 0);
            const QByteArray expected = step.expected;
            if (!expected.isEmpty())
                ++expectedCount;
            QTRY_COMPARE_WITH_TIMEOUT(platform().reports(core::KespEvent).size(), expectedCount, 30000);
            if (!expected.isEmpty())
                QCOMPARE(platform().reports(core::KespEvent).last().text,
                    "{\"KespEvent\":" + expected + "}");
        }
        QTest::qWait(100);
        QCOMPARE(platform().reports(core::KespEvent).size(), expectedCount);
    }

    // A selection: granted while allowed (the status bar's remote state
    // follows), refused while a PC holds the instrument, and then reported
    // only when reports are not limited to a selected instrument.
    void selection_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("onlyWhileSelected");
        QTest::addColumn<bool>("reported");
        QTest::newRow("granted") << true << false << true;
        QTest::newRow("granted, only while selected") << true << true << true;
        QTest::newRow("PC connected") << false << false << true;
        QTest::newRow("PC connected, only while selected") << false << true << false;
    }

    void selection()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, onlyWhileSelected);
        QFETCH(bool, reported);
        connectPlatform();
        port()->setIsAllowedSelected(allowed);
        port()->sendToKesp(core::KespMeasureStateMsg, QStringLiteral("Waiting trigger"));
        port()->sendToKesp(core::KespTrigTime, QStringLiteral("2026-12-14 06:00:00.125"));
        port()->setTestState(true);
        port()->setSDState(true);
        port()->setSDPercentage(95);
        drainReports();
        port()->setIsSendData(onlyWhileSelected);
        QSignalSpy select(port(), &KespPort::sigSelectState);

        QVERIFY(platform().request(core::T836IsSelect, true));
        if (reported)
            QTRY_COMPARE_WITH_TIMEOUT(platform().reports(core::KespIsSelected).size(), 1, 30000);
        else
            QTest::qWait(300);
        QCOMPARE(port()->getIsSelected(), allowed);
        QCOMPARE(select.size(), allowed ? 1 : 0);
        QCOMPARE(mControls->screen.getRemoteState(), allowed);
        if (reported) {
            const QJsonObject obj = platform().reports(core::KespIsSelected).first().object();
            if (!allowed) {
                QCOMPARE(obj, (QJsonObject { { "KespIsSelected", false } }));
            } else {
                QCOMPARE(obj.size(), 6);
                QCOMPARE(obj.value("KespIsSelected"), QJsonValue(true));
                QCOMPARE(obj.value("KespEmMeasureState"), QJsonValue(true));
                QCOMPARE(obj.value("KespConfigParams").toObject().value("measure").toObject()
                        .value("recondInterval").toString(),
                    mControls->measure.getRecordInterval());
                QCOMPARE(obj.value("KespMeasureStateMsg"), QJsonValue("Waiting trigger"));
                QCOMPARE(obj.value("KespEvent"),
                    QJsonValue(QJsonObject { { "memory", true }, { "sdRemove", false } }));
                QCOMPARE(obj.value("KespTrigTime"), QJsonValue("2026-12-14 06:00:00.125"));
            }
        } else {
            QVERIFY(platform().reports(core::KespIsSelected).isEmpty());
        }

        // A release is not answered.
        QVERIFY(platform().request(core::T836IsSelect, false));
        QTRY_COMPARE_WITH_TIMEOUT(select.size(), allowed ? 2 : 1, 30000);
        QCOMPARE(select.last().at(0).toBool(), false);
        QVERIFY(!port()->getIsSelected());
        QTest::qWait(100);
        QCOMPARE(platform().reports(core::KespIsSelected).size(), reported ? 1 : 0);
        port()->setTestState(false);
        port()->setSDState(false);
    }

    // The platform asks for a state, not a toggle; the unit control carries
    // it out through its one start/stop toggle.
    void statusExchange_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("measuringAfter");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("true while idle starts") << "idle" << true << true << true;
        QTest::newRow("true during a run does nothing") << "running" << true << true << false;
        QTest::newRow("false during a run stops") << "running" << false << false << true;
        QTest::newRow("false while idle does nothing") << "idle" << false << false << false;
        QTest::newRow("true after a refused start") << "refused" << true << true << true;
        QTest::newRow("true in monitor mode") << "monitor" << true << false << true;
        QTest::newRow("false in monitor mode") << "monitor" << false << false << false;
    }

    void statusExchange()
    {
        QFETCH(QString, before);
        QFETCH(bool, start);
        QFETCH(bool, measuringAfter);
        QFETCH(bool, signalled);
        connectPlatform();
        ChannelModel &registry = mControls->channel.mChannelModel;
        const QString pulse = QStringLiteral("P1");
        feed::openPulse(registry, pulse);

        if (before == QLatin1String("running")) {
            unit().onPressedKeys();
            QVERIFY(unit().isMeasuring());
            QVERIFY(port()->getTestState());
        } else if (before == QLatin1String("monitor")) {
            mControls->screen.setMonitorState(true);
            QVERIFY(unit().isMonitor());
        } else if (before == QLatin1String("refused")) {
            // A thermocouple card with burn-out detection, more than 15
            // channels and a short interval: the unit control refuses the
            // start with a prompt.
            registry.onUnitConnChange(1, 0, true);
            const QSharedPointer<UnitBase> card = registry.modualMessage(1);
            QVERIFY(card);
            {
                UnitWriteLocker lock(card.data());
                card->mBurnOut = true;
                card->mSampleInterval = 0.01;
                card->channelMessage(QStringLiteral("U1-1"))->inputType = code(InputType::Tc);
            }
            for (int n = 1; n <= 16; ++n)
                registry.setChSwitch(QStringLiteral("U1-%1").arg(n), true);
            QVERIFY(platform().request(core::T836StatusExchange, true));
            QTRY_VERIFY_WITH_TIMEOUT(PromptWin::instance()->isVisible(), 30000);
            PromptWin::instance()->hide();
            QVERIFY(!unit().isMeasuring());
            QVERIFY(!port()->getTestState());
            for (int n = 1; n <= 16; ++n)
                registry.setChSwitch(QStringLiteral("U1-%1").arg(n), false);
            {
                UnitWriteLocker lock(card.data());
                card->mBurnOut = false;
            }
        }

        QSignalSpy asked(port(), &KespPort::sigTestState);
        QVERIFY(platform().request(core::T836StatusExchange, start));
        if (signalled)
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
        else
            QTest::qWait(300);
        QCOMPARE(asked.size(), signalled ? 1 : 0);
        if (signalled)
            QCOMPARE(asked.first().at(0).toBool(), start);
        QCOMPARE(unit().isMeasuring(), measuringAfter);
        QCOMPARE(port()->getTestState(), measuringAfter);

        if (unit().isMonitor())
            mControls->screen.setMonitorState(false);
        QVERIFY(!unit().isMonitor());
        if (unit().isMeasuring())
            unit().onPressedKeys();
        QTRY_VERIFY_WITH_TIMEOUT(!unit().isMeasuring(), 30000);
        registry.setChSwitch(pulse, false);
        PromptWin::instance()->hide();
    }

    // A zero adjustment asked for by the platform: the card's end reports
    // true once and the time-out nothing; no end reports false at the
    // time-out. A request that is refused (no JSON, a name of no connected
    // unit, a run or monitor mode active, where the page refuses it too) is
    // answered false at once, long before the time-out, and no command goes
    // out on any link.
    void zeroAdjust_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("commands");
        const QByteArray unit1("{\"T836ZeroAdjust\":\"Unit1\"}");
        QTest::newRow("Unit1 answers") << unit1 << false << "idle" << true << 1;
        QTest::newRow("silent card") << unit1 << true << "idle" << false << 1;
        QTest::newRow("unknown name") << QByteArray("{\"T836ZeroAdjust\":\"Unit9x\"}") << false
                                      << "idle" << false << 0;
        // "Unit9" maps to the identifier of Remote5.
        QTest::newRow("Unit9") << QByteArray("{\"T836ZeroAdjust\":\"Unit9\"}") << false << "idle"
                               << false << 0;
        QTest::newRow("no name") << QByteArray("{\"T836ZeroAdjust\":\"\"}") << false << "idle"
                                 << false << 0;
        QTest::newRow("Remote1 absent") << QByteArray("{\"T836ZeroAdjust\":\"Remote1\"}") << false
                                        << "idle" << false << 0;
        QTest::newRow("an empty slot") << QByteArray("{\"T836ZeroAdjust\":\"Unit2\"}") << false
                                       << "idle" << false << 0;
        QTest::newRow("Unit1 written otherwise") << QByteArray("{\"T836ZeroAdjust\":\"Unit01\"}")
                                                 << false << "idle" << false << 0;
        QTest::newRow("during a run") << unit1 << false << "running" << false << 0;
        QTest::newRow("in monitor mode") << unit1 << false << "monitor" << false << 0;
        QTest::newRow("no JSON") << QByteArray("Unit1") << false << "idle" << false << 0;
        QTest::newRow("a number") << QByteArray("{\"T836ZeroAdjust\":1}") << false << "idle" << false
                                  << 0;
    }

    void zeroAdjust()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, silent);
        QFETCH(QString, state);
        QFETCH(bool, result);
        QFETCH(int, commands);
        const QString pulse = QStringLiteral("P1");
        port()->setTestState(state == QLatin1String("running"));
        if (state == QLatin1String("monitor")) {
            feed::openPulse(mControls->channel.mChannelModel, pulse);
            mControls->screen.setMonitorState(true);
            QVERIFY(unit().isMonitor());
        }
        auto stopped = qScopeGuard([this, pulse] {
            port()->setTestState(false);
            if (unit().isMonitor()) {
                mControls->screen.setMonitorState(false);
                mControls->channel.mChannelModel.setChSwitch(pulse, false);
            }
        });
        connectPlatform();
        // Refused at once: a refusal must not wait for the time-out.
        const bool refused = commands == 0;
        port()->setZeroAdjustMs(refused ? 600000 : 600);
        mCard->setSilent(silent);
        const int before = zeroCommands();
        const int wirelessBefore = mLog->lines(QStringLiteral("sendToTcp"), QtDebugMsg).size();

        QVERIFY(platform().request(core::T836ZeroAdjust, request));
        QTRY_COMPARE_WITH_TIMEOUT(platform().reports(core::KespZeroAdjustEnd).size(), 1, 30000);
        QCOMPARE(platform().reports(core::KespZeroAdjustEnd).first().object(),
            (QJsonObject { { "KespZeroAdjustEnd", result } }));
        QVERIFY(!port()->getKespZeroAdjust());
        QTest::qWait(900);
        QCOMPARE(platform().reports(core::KespZeroAdjustEnd).size(), 1);
        QCOMPARE(zeroCommands() - before, commands);
        // No wireless unit is connected: nothing is sent to one.
        QCOMPARE(mLog->lines(QStringLiteral("sendToTcp"), QtDebugMsg).size(), wirelessBefore);
        // A refusal says why, once.
        if (refused)
            QCOMPARE(mLog->lines(QStringLiteral("T836ZeroAdjust"), QtWarningMsg).size()
                    + mLog->lines(QStringLiteral("zero adjustment of"), QtWarningMsg).size(),
                1);
        mCard->setSilent(false);
        MessageWin::getInstance()->closeWin();
        PromptWin::instance()->hide();
    }

    // Heartbeat answers, manual trigger, unknown kinds (warned, nothing
    // else), a long request (its log line cut), and requests while switched
    // off (dropped).
    void otherRequests()
    {
        connectPlatform();
        port()->setHearbeat(5);
        QVERIFY(platform().request(core::T836Hearbeat, QByteArray("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(port()->getHearbeat(), 0, 30000);

        QSignalSpy trigger(port(), &KespPort::sigManualTrigger);
        QVERIFY(platform().request(core::T836ManualTrigger, QByteArray("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(trigger.size(), 1, 30000);

        QSignalSpy select(port(), &KespPort::sigSelectState);
        QSignalSpy asked(port(), &KespPort::sigTestState);
        for (int kind = 7; kind <= 14; ++kind)
            QVERIFY(platform().request(core::ModifyOptEnum(kind),
                QByteArray("{\"T836IsSelect\":true,\"T836StatusExchange\":true}")));
        QTRY_COMPARE_WITH_TIMEOUT(mLog->lines(QStringLiteral("kesp type error"), QtWarningMsg).size(), 8, 30000);
        QVERIFY(mLog->lines(QStringLiteral("ModifyOptEnum: 14")).size() == 1);
        QVERIFY(select.isEmpty() && asked.isEmpty() && trigger.size() == 1);
        QVERIFY(!port()->getIsSelected());

        // A request that repeats a key is refused before Qt's parser sees it
        // (logged) and read as no value: no start.
        QVERIFY(platform().request(core::T836StatusExchange,
            QByteArray("{\"T836StatusExchange\":true,\"T836StatusExchange\":true}")));
        QTRY_COMPARE_WITH_TIMEOUT(
            mLog->lines(QStringLiteral("is repeated within one object"), QtWarningMsg).size(), 1, 30000);
        QVERIFY(asked.isEmpty());

        const QByteArray huge = "{\"T836Hearbeat\":\"" + QByteArray(500000, 'x') + "\"}";
        QVERIFY(platform().request(core::T836Hearbeat, huge));
        QTRY_COMPARE_WITH_TIMEOUT(mLog->lines(QStringLiteral("ModifyOptEnum: T836Hearbeat")).size(), 2, 30000);
        QVERIFY(mLog->lines(QStringLiteral("ModifyOptEnum: T836Hearbeat")).last().size() < 300);

        port()->setKespSwitch(false);
        QVERIFY(platform().request(core::T836ManualTrigger, QByteArray("{}")));
        QTest::qWait(200);
        QCOMPARE(trigger.size(), 1);
    }

    // A flood of requests writes the link's share of the log, and the lines
    // held back are counted and told.
    void requestFloodWithinBudget()
    {
        connectPlatform();
        const int perSecond = 20;
        const int requests = 200;
        port()->logBudget().setLinesPerSecond(perSecond);
        const qint64 heldBefore = port()->logBudget().heldBackTotal();
        const int linesBefore = mLog->lines(QStringLiteral("ModifyOptEnum: T836ManualTrigger")).size();
        QSignalSpy trigger(port(), &KespPort::sigManualTrigger);
        QElapsedTimer flood;
        flood.start();
        for (int i = 0; i < requests; ++i)
            QVERIFY(platform().request(core::T836ManualTrigger, QByteArray("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(trigger.size(), requests, 60000);
        const qint64 seconds = flood.elapsed() / 1000 + 1;
        port()->logBudget().setLinesPerSecond(1000000);
        const int written
            = mLog->lines(QStringLiteral("ModifyOptEnum: T836ManualTrigger")).size() - linesBefore;
        const qint64 held = port()->logBudget().heldBackTotal() - heldBefore;
        QCOMPARE(written + held, qint64(requests));
        QVERIFY2(written <= perSecond * (seconds + 1),
            qPrintable(QStringLiteral("%1 lines in %2 s").arg(written).arg(seconds)));
        // The next line tells what was held back.
        QVERIFY(platform().request(core::T836ManualTrigger, QByteArray("{}")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !mLog->lines(QStringLiteral("lines held back)")).isEmpty(), 30000);
    }

    // A request that is refused (no JSON object, a repeated key, a NaN, its
    // member absent or of another type) is carried out on nothing: the run
    // goes on, the selection and the send flag stay, no card is zeroed, and
    // no setting changes; a settings request is answered as every one is,
    // with the snapshot (showing the settings unchanged) and the end, a zero
    // adjustment with its end, false.
    void refusedRequests_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("request");
        const int config = core::T836ConfigSetting;
        QTest::newRow("settings: a repeated key") << config
            << QByteArray(R"({"T836ConfigSetting":{"triggerControl":{"preTrigSec":1}},"T836ConfigSetting":{}})");
        QTest::newRow("settings: a NaN") << config
            << QByteArray(R"({"T836ConfigSetting":{"triggerControl":{"preTrigSec":NaN}}})");
        QTest::newRow("settings: a text") << config << QByteArray(R"({"T836ConfigSetting":"measure"})");
        QTest::newRow("settings: no JSON") << config << QByteArray("T836ConfigSetting");
        const int status = core::T836StatusExchange;
        QTest::newRow("stop: a repeated key") << status
            << QByteArray(R"({"T836StatusExchange":false,"T836StatusExchange":false})");
        QTest::newRow("stop: a text") << status << QByteArray(R"({"T836StatusExchange":"false"})");
        QTest::newRow("stop: no member") << status << QByteArray("{}");
        QTest::newRow("stop: a list") << status << QByteArray(R"([{"T836StatusExchange":false}])");
        QTest::newRow("release: a text") << int(core::T836IsSelect)
            << QByteArray(R"({"T836IsSelect":"no"})");
        QTest::newRow("release: no JSON") << int(core::T836IsSelect) << QByteArray("");
        QTest::newRow("send always: a list") << int(core::T836TransmissionWithSelect)
            << QByteArray(R"({"T836TransmissionWithSelect":[false]})");
        QTest::newRow("zero adjustment: no JSON") << int(core::T836ZeroAdjust) << QByteArray("Unit1");
        QTest::newRow("zero adjustment: a number") << int(core::T836ZeroAdjust)
            << QByteArray(R"({"T836ZeroAdjust":1})");
    }

    void refusedRequests()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, request);
        connectPlatform();
        ChannelModel &registry = mControls->channel.mChannelModel;
        feed::openPulse(registry, QStringLiteral("P1"));
        mControls->trigger.setPreTrigMaxTime({ 1, 0, 0, 0 });
        mControls->trigger.setPreTrigMin(2);
        mControls->trigger.setPreTrigSec(7);
        auto end = qScopeGuard([this, &registry] {
            if (unit().isMeasuring())
                unit().onPressedKeys();
            QTRY_VERIFY_WITH_TIMEOUT(!unit().isMeasuring(), 30000);
            registry.setChSwitch(QStringLiteral("P1"), false);
        });
        QVERIFY(platform().request(core::T836IsSelect, true));
        QVERIFY(platform().request(core::T836TransmissionWithSelect, true));
        QTRY_VERIFY_WITH_TIMEOUT(port()->getIsSelected() && port()->getIsSendData(), 30000);
        unit().onPressedKeys();
        QVERIFY(unit().isMeasuring());
        const auto settings = [this] {
            QJsonObject all = port()->getPack()->getAllArgs();
            all.remove(QStringLiteral("deviceMsg")); // the run's state, not a setting
            return all;
        };
        const QJsonObject before = settings();
        const int zeroed = zeroCommands();
        drainReports();
        QSignalSpy asked(port(), &KespPort::sigTestState);
        QSignalSpy select(port(), &KespPort::sigSelectState);

        // What the platform hears in answer to its requests. The run and
        // the link report on their own meanwhile, at a pace no test sets:
        // its data, its state texts and trigger time (a run whose pulse
        // unit stays absent goes on with no data once its late window is
        // over, and a slow machine gets there), the link's heartbeats. A
        // refused request that stopped the run anyway is caught below.
        const auto answers = [this] {
            QList<Report> out;
            for (const Report &r : platform().reports()) {
                switch (r.kind) {
                case core::KespCurData:
                case core::KespPreTrigData:
                case core::KespMeasureStateMsg:
                case core::KespTrigTime:
                case core::KespHearbeat:
                    break;
                default:
                    out << r;
                }
            }
            return out;
        };
        QVERIFY(platform().request(core::ModifyOptEnum(kind), request));
        QTRY_COMPARE_WITH_TIMEOUT(mLog->lines(QStringLiteral("request refused, nothing done"), QtWarningMsg).size(),
            1, 30000);
        if (kind == core::T836ConfigSetting) {
            QTRY_COMPARE_WITH_TIMEOUT(platform().reports(core::KespArgsSetEnd).size(), 1, 30000);
            const QList<Report> reports = answers();
            QCOMPARE(reports.size(), 2);
            QCOMPARE(reports.at(0).kind, core::KespConfigParams);
            QJsonObject reported = reports.at(0).object().value("KespConfigParams").toObject();
            reported.remove(QStringLiteral("deviceMsg"));
            QCOMPARE(reported, before);
        } else if (kind == core::T836ZeroAdjust) {
            // Answered at once, as every refused zero adjustment.
            QTRY_COMPARE_WITH_TIMEOUT(answers().size(), 1, 30000);
            QCOMPARE(answers().first().object(), (QJsonObject { { "KespZeroAdjustEnd", false } }));
        } else {
            QTest::qWait(300); // nothing follows
            QCOMPARE(answers().size(), 0);
        }
        QVERIFY(asked.isEmpty() && select.isEmpty());
        QVERIFY(unit().isMeasuring());
        QVERIFY(port()->getIsSelected());
        QVERIFY(port()->getIsSendData());
        QVERIFY(!port()->getKespZeroAdjust());
        QCOMPARE(zeroCommands(), zeroed);
        QCOMPARE(settings(), before);
        QCOMPARE(mControls->trigger.getPreTrigSec(), 7);
    }

    // Settings from the platform: applied through the measure control, then
    // the new snapshot, then the end of the apply.
    void configSetting()
    {
        connectPlatform();
        const QString before = mControls->measure.getRecordInterval();
        const QString wanted = before == QLatin1String("2s") ? QStringLiteral("1s") : QStringLiteral("2s");
        QVERIFY(platform().request(core::T836ConfigSetting,
            QJsonValue(QJsonObject { { "measure", QJsonObject { { "recondInterval", wanted } } } })));
        QTRY_VERIFY_WITH_TIMEOUT(!platform().reports(core::KespArgsSetEnd).isEmpty(), 30000);
        QCOMPARE(mControls->measure.getRecordInterval(), wanted);
        const QList<Report> reports = platform().reports();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(0).kind, core::KespConfigParams);
        const QJsonObject snapshot = reports.at(0).object().value("KespConfigParams").toObject();
        QCOMPARE(snapshot.value("measure").toObject().value("recondInterval").toString(), wanted);
        QCOMPARE(snapshot.value("deviceMsg").toObject().value("serialNumber").toString(),
            mControls->message.getSerialNumber());
        QCOMPARE(reports.at(1).kind, core::KespArgsSetEnd);
        QVERIFY(reports.at(1).text.isEmpty());
        // The settings text stays out of the log.
        QVERIFY(mLog->lines(QStringLiteral("recondInterval")).isEmpty());
    }

    // A platform that stops reading (its adapter held past the link's write
    // time-out) never makes a report wait; the heartbeat rule drops it and
    // it is registered again once it reads.
    void platformStopsReading()
    {
        connectPlatform(300);
        QSignalSpy status(port(), &KespPort::sigKESPStateMsg);
        mHost->hold();
        QJsonObject sample;
        for (int ch = 1; ch <= 100; ++ch)
            sample.insert(QStringLiteral("U%1-%2").arg(ch / 30 + 1).arg(ch % 30 + 1), ch * 1.25);
        qint64 longest = 0;
        QElapsedTimer sending;
        sending.start();
        int sent = 0;
        while (sending.elapsed() < 6000) {
            QElapsedTimer one;
            one.start();
            sample.insert(QStringLiteral("dataIndex"), QString::number(sent++));
            port()->sendToKesp(core::KespCurData, sample);
            longest = qMax(longest, one.elapsed());
            if (sent % 50 == 0)
                QTest::qWait(10);
        }
        // A report that waited for the held link would take the link's whole
        // write time-out (5 s); below that, how long one took tells only how
        // busy the machine is.
        QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
        QTRY_VERIFY_WITH_TIMEOUT(texts(status).contains(QString()), 30000);
        QVERIFY(!port()->getConnState());

        const int registered = platform().registrations().size();
        mHost->activate();
        QTRY_VERIFY_WITH_TIMEOUT(platform().registrations().size() > registered, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(texts(status).last(), QStringLiteral("KESP"), 30000);

        // The run goes on; then everything sent has either arrived or been
        // counted in the log.
        for (int i = 0; i < 20; ++i) {
            sample.insert(QStringLiteral("dataIndex"), QString::number(sent++));
            port()->sendToKesp(core::KespCurData, sample);
        }
        drainMarker();
        QList<int> arrived;
        for (const Report &r : platform().reports(core::KespCurData))
            arrived << r.object().value("KespCurData").toObject().value("dataIndex").toString().toInt();
        // In order, whichever connection carried them: what the replaced
        // connection still held reached the platform before anything of
        // the new one.
        for (int i = 1; i < arrived.size(); ++i)
            QVERIFY2(arrived.at(i) > arrived.at(i - 1),
                qPrintable(QStringLiteral("%1 after %2").arg(arrived.at(i)).arg(arrived.at(i - 1))));
        QCOMPARE(arrived.last(), sent - 1);
        const auto dropped = [this] {
            int n = 0;
            static const QRegularExpression told(QStringLiteral("^Server not reading: (\\d+) samples dropped"));
            for (const QString &line : mLog->lines(QStringLiteral("Server not reading"), QtWarningMsg))
                n += told.match(line).captured(1).toInt();
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size() + dropped(), sent, 30000);
        QVERIFY(dropped() > 0);
    }

    // A platform restarted behind the link gets no report before the
    // instrument has registered with it: the reports go only on the
    // connection that registered, and the link is made again.
    void restartedPlatformReportsOnlyAfterRegistration()
    {
        connectPlatform(200);
        mHost.reset();
        mHost.reset(newHost());
        QElapsedTimer waiting;
        waiting.start();
        while (platform().registrations().isEmpty() && waiting.elapsed() < 30000) {
            port()->sendToKesp(core::KespGPS, QStringLiteral("fix"));
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(port()->getConnState(), 30000);
        drainMarker();
        const qint64 registered = platform().registrations().first();
        for (const Report &r : platform().reports())
            QVERIFY2(r.ms >= registered, qPrintable(QString::fromUtf8(r.text)));
    }
};

QTEST_MAIN(TestKespPort)
#include "tst_kespport.moc"
