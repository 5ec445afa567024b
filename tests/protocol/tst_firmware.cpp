// The unit firmware transfer on a pool task, as after an installation: the
// images of the update folder, the unit table of the real controls, the
// messages taken on the GUI thread by scripted targets that acknowledge (or
// not) as a test says; tiny reply periods from config.ini.
#include "HubFixture.h"
#include "CardSimulator.h"
#include "LogCapture.h"
#include "PulseUnitSimulator.h"
#include "RootControls.h"

#include "platform/NestedWait.h"
#include "protocol/CommBase.h"
#include "protocol/ControlProtocol.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Message
{
    int order;
    QByteArray data;
    int index;
};

QByteArray imageFile(const QByteArray &model, const QByteArray &version, const QByteArray &image)
{
    QByteArray head = model.leftJustified(8, '\0', true) + version.leftJustified(4, ' ', true);
    return head + image;
}

QByteArray ramp(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

quint32 be32(const QByteArray &bytes, int at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// The targets: every message the board link would send lands here, on the
// GUI thread, and the policy says how the target answers.
class Targets : public QObject
{
public:
    // Answer to one message: the number of acknowledgements and from which
    // index (the message's own by default).
    struct Answer
    {
        int acks = 1;
        int from = 0x7fff;
    };
    std::function<Answer(const Message &, int sameSent)> policy
        = [](const Message &, int) { return Answer(); };
    QList<Message> sent;
    QString version = QStringLiteral("1.05");

    void take(uchar order, QByteArray data, int index)
    {
        const Message message { order, data, index };
        int same = 0;
        for (const Message &m : sent)
            same += (m.order == order && m.data == data && m.index == index);
        sent << message;
        const Answer answer = policy(message, same);
        const int from = answer.from == 0x7fff ? index : answer.from;
        for (int i = 0; i < answer.acks; ++i) {
            if (order == 39)
                emit ControlProtocol::getInstance()->sigVersionReply(version, from);
            else
                emit ControlProtocol::getInstance()->sigUpdateReply(from);
        }
    }
    QList<int> orders(int index) const
    {
        QList<int> list;
        for (const Message &m : sent)
            if (m.index == index)
                list << m.order;
        return list;
    }
    QList<int> indexes() const
    {
        QList<int> list;
        for (const Message &m : sent)
            if (list.isEmpty() || list.last() != m.index)
                list << m.index;
        return list;
    }
    int count(int order, int index, quint32 pack = 0) const
    {
        int n = 0;
        for (const Message &m : sent)
            n += m.order == order && m.index == index && (!pack || be32(m.data, 0) == pack);
        return n;
    }
};

struct Rig
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;
    SystemMessage *message = nullptr;
    Targets targets;
    QStringList lines;
    // Runs on the GUI thread as a progress mark arrives.
    std::function<void()> onInsert;

    // `simulated`: the frames go to the board link and the simulated units
    // that `beforeHub` started; otherwise to the scripted targets.
    explicit Rig(const QByteArray &ini = "[Update]\nRetryCount=1\nTimeout=20\nVersionWait=0\n",
        const std::function<void(TestRoot &)> &beforeHub = {})
    {
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        hub.root().makeDir(QStringLiteral("/etc"));
        hub.root().makeDir(QStringLiteral("/opt/korvanta/update"));
        hub.root().writeFile(QStringLiteral("/opt/korvanta/config.ini"), ini);
        hub.stubs().add(QStringLiteral("dpkg-query"), "'1.0.0");
        if (beforeHub)
            beforeHub(hub.root());
        hub.hub();
        controls.reset(new RootControls);
        message = &controls->message;
        controls->unit.initArgs();
        message->initArgs();
        message->setWirelessPrepareMs(10);
        if (!beforeHub) {
            message->setFrameSender([this](quint8 order, const QByteArray &data, int index) {
                targets.take(order, data, index);
            });
        }
        message->connectUpgradeSignals();
        // The log as the progress window shows it: a line, or text added
        // to the last line.
        QObject::connect(message, &SystemMessage::sigUpdateDebug, &targets,
            [this](const QString &line) { lines << line; });
        QObject::connect(message, &SystemMessage::sigUpdateInsert, &targets,
            [this](const QString &text) {
                if (lines.isEmpty())
                    lines << QString();
                lines.last() += text;
                if (onInsert)
                    onInsert();
            });
    }
    ~Rig()
    {
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
    }
    void addCard(int slot, const QString &model)
    {
        controls->unit.mUnitConnModel.addDirect(QJsonObject { { "no", QStringLiteral("Unit%1").arg(slot) },
            { "model", model }, { "ch", "30" }, { "name", "CARD" }, { "serial", "1" },
            { "version", "1.00" }, { "state", true } });
    }
    void addRemote(int number, const QString &model, bool connected)
    {
        controls->unit.mUnitConnModel.onAddRemote(
            QJsonObject { { "no", QStringLiteral("Remote%1").arg(number) }, { "model", model },
                { "ch", "30" }, { "name", "R" }, { "serial", "2" }, { "version", "2.00/x" },
                { "state", connected } },
            true);
    }
    bool putImage(const QString &name, const QByteArray &bytes)
    {
        return hub.root().writeFile(QStringLiteral("/opt/korvanta/update/") + name, bytes);
    }
    // The transfer on a pool task; the GUI thread keeps serving it.
    bool run(int ms = 60000)
    {
        QFuture<void> done = QtConcurrent::run(QThreadPool::globalInstance(),
            [this] { message->updateMainAndSub(); });
        QElapsedTimer clock;
        clock.start();
        while (!done.isFinished() && clock.elapsed() < ms)
            platform::waitEvents(20);
        // The queued log signals still on their way.
        platform::waitEvents(50);
        return done.isFinished();
    }
};

} // namespace

class TestFirmware : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    // One image to every target that matches, in table order, each with the
    // header, the packs, the verify message and (not for the main
    // microcontroller) the version request.
    void targets_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("expectedLines");
        const QString packs = QStringLiteral("[>>>]");
        QTest::newRow("cards in slots 1 and 3")
            << QByteArray("M4180") << QList<int> { 0, 2 }
            << QStringList { "--Updating Unit1-M4180", packs, "--Unit1 Version:1.05",
                   "--Update Unit1 done", "--Updating Unit3-M4180", packs, "--Unit3 Version:1.05",
                   "--Update Unit3 done" };
        QTest::newRow("main microcontroller")
            << QByteArray("MainMCU") << QList<int> { -1 }
            << QStringList { "--Updating MainMCU", packs, "--Update MainMCU done" };
        QTest::newRow("connected wireless unit")
            << QByteArray("M5180") << QList<int> { 5 }
            << QStringList { "--Updating Remote2-M5180", packs, "--Remote2 Version:1.05",
                   "--Update Remote2 done" };
    }
    void targets()
    {
        QFETCH(QByteArray, model);
        QFETCH(QList<int>, indexes);
        QFETCH(QStringList, expectedLines);
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"));
        rig.addCard(3, QStringLiteral("M4180"));
        rig.addCard(2, QStringLiteral("M4181"));
        rig.addRemote(1, QStringLiteral("M5180"), false); // matches, not connected: skipped
        rig.addRemote(2, QStringLiteral("M5180"), true);
        const QByteArray image = ramp(1025);
        QVERIFY(rig.putImage(QStringLiteral("unit.BIN"), imageFile(model, "1.02", image)));
        QVERIFY(rig.run());

        QCOMPARE(rig.targets.indexes(), indexes);
        for (int index : indexes) {
            QList<int> orders { 112, 113, 113, 113, 114 };
            if (index != -1)
                orders << 39;
            QCOMPARE(rig.targets.orders(index), orders);
        }
        const QList<Message> &sent = rig.targets.sent;
        // Header: size, pack count, image CRC; packs numbered from 1.
        QCOMPARE(sent[0].data.size(), 10);
        QCOMPARE(be32(sent[0].data, 0), 1025u);
        QCOMPARE(be32(sent[0].data, 4), 3u);
        const quint16 crc = CommBase::crc16Ccitt(image.constData(), quint32(image.size()));
        QCOMPARE(quint16((quint8(sent[0].data[8]) << 8) | quint8(sent[0].data[9])), crc);
        QCOMPARE(sent[1].data.size(), 516);
        QCOMPARE(sent[2].data.size(), 516);
        QCOMPARE(sent[3].data.size(), 5);
        QCOMPARE(be32(sent[3].data, 0), 3u);
        QCOMPARE(sent[1].data.mid(4) + sent[2].data.mid(4) + sent[3].data.mid(4), image);
        QVERIFY(sent[4].data.isEmpty());
        QCOMPARE(rig.lines, expectedLines);
        if (indexes == QList<int> { -1 })
            QCOMPARE(rig.message->getUpMcuVersion(), QStringLiteral("-"));
        if (indexes.contains(2))
            QCOMPARE(rig.message->getUpUnitVersion(), (QStringList { "V1.05", "-", "V1.05", "-" }));
    }

    // Files that are no image are skipped with a warning; nothing is sent.
    void skipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("warning");
        QTest::newRow("12 bytes") << imageFile("M4180", "1.02", QByteArray()) << " size error:";
        QTest::newRow("above the size bound")
            << imageFile("M4180", "1.02", ramp(2049)) << " size error:";
        QTest::newRow("no model") << imageFile("", "1.02", ramp(10)) << " model version isEmpty";
        QTest::newRow("blank version")
            << imageFile("M4180", "", ramp(10)) << " model version isEmpty";
    }
    void skipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, warning);
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"));
        rig.message->setMaxImageSize(2048);
        QVERIFY(rig.putImage(QStringLiteral("a.bin"), bytes));
        // Not "*.bin", and a folder: never read.
        QVERIFY(rig.putImage(QStringLiteral("b.txt"), imageFile("M4180", "1.02", ramp(10))));
        QVERIFY(rig.hub.root().makeDir(QStringLiteral("/opt/korvanta/update/c.bin")));
        LogCapture log;
        QVERIFY(rig.run());
        QVERIFY(log.contains(warning));
        QVERIFY(rig.targets.sent.isEmpty());
        QVERIFY(rig.lines.isEmpty());
    }

    // A target that takes the header but no pack: four passes, each from
    // the header, each of five attempts, then the error and the fail line.
    void silentTarget()
    {
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"));
        QVERIFY(rig.putImage(QStringLiteral("a.bin"), imageFile("M4180", "1.02", ramp(600))));
        rig.targets.policy = [](const Message &m, int) {
            Targets::Answer answer;
            answer.acks = m.order == 112 ? 1 : 0;
            return answer;
        };
        QVERIFY(rig.run());
        QCOMPARE(rig.targets.count(112, 0), 4);
        QCOMPARE(rig.targets.count(113, 0, 1), 4 * 5);
        QCOMPARE(rig.targets.count(113, 0, 2), 0);
        QCOMPARE(rig.lines,
            (QStringList { "--Updating Unit1-M4180", "[", "retry times:1", "[", "retry times:2", "[",
                "retry times:3", "[", "retry times:4", "--send update pack error",
                "--Update Unit1 fail" }));
    }

    // Only a fresh reply from the target counts: a repeated acknowledgement
    // of the previous message that arrives after it was taken, or one from
    // another target, never passes the next pack off as delivered.
    void onlyFreshRepliesCount()
    {
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"));
        QVERIFY(rig.putImage(QStringLiteral("a.bin"), imageFile("M4180", "1.02", ramp(1500))));
        // Pack 1's mark is emitted after its reply was taken and before
        // pack 2 goes out: a repeated reply then.
        bool repeated = false;
        rig.onInsert = [&repeated] {
            if (!repeated)
                emit ControlProtocol::getInstance()->sigUpdateReply(0);
            repeated = true;
        };
        rig.targets.policy = [](const Message &m, int same) {
            Targets::Answer answer;
            if (m.order != 113)
                return answer;
            const quint32 pack = be32(m.data, 0);
            if (pack == 2 && same == 0)
                answer.acks = 0;
            else if (pack == 3 && same == 0)
                answer.from = 3; // another slot
            return answer;
        };
        QVERIFY(rig.run());
        QCOMPARE(rig.targets.count(113, 0, 1), 1);
        QCOMPARE(rig.targets.count(113, 0, 2), 2);
        QCOMPARE(rig.targets.count(113, 0, 3), 2);
        QCOMPARE(rig.lines.last(), QStringLiteral("--Update Unit1 done"));
    }

    // Packs that go through only in the fourth pass go on to verify.
    void fourthPassCompletes()
    {
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"));
        QVERIFY(rig.putImage(QStringLiteral("a.bin"), imageFile("M4180", "1.02", ramp(1000))));
        Targets *targets = &rig.targets;
        targets->policy = [targets](const Message &m, int) {
            Targets::Answer answer;
            if (m.order == 113 && be32(m.data, 0) == 2 && targets->count(112, 0) < 4)
                answer.acks = 0;
            return answer;
        };
        QVERIFY(rig.run());
        QCOMPARE(rig.targets.count(112, 0), 4);
        QCOMPARE(rig.targets.orders(0).mid(rig.targets.orders(0).size() - 2), (QList<int> { 114, 39 }));
        QCOMPARE(rig.lines,
            (QStringList { "--Updating Unit1-M4180", "[>", "retry times:1", "[>", "retry times:2",
                "[>", "retry times:3", "[>>]", "--Unit1 Version:1.05", "--Update Unit1 done" }));
    }

    // Settings out of their bounds, or no numbers, fall back to the
    // defaults: a negative wait would block the task for good.
    void badSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("retryCount");
        QTest::addColumn<int>("timeout");
        QTest::newRow("in bounds") << QByteArray("RetryCount=3\nTimeout=25\nVersionWait=0\n") << 3 << 25;
        QTest::newRow("negative") << QByteArray("RetryCount=-1\nTimeout=-5\nVersionWait=-7\n") << 10 << 500;
        QTest::newRow("zero time-out, huge count")
            << QByteArray("RetryCount=5000\nTimeout=0\nVersionWait=0\n") << 10 << 500;
        QTest::newRow("not numbers") << QByteArray("RetryCount=abc\nTimeout=1e3\nVersionWait=0\n") << 10 << 500;
    }
    void badSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, retryCount);
        QFETCH(int, timeout);
        Rig rig("[Update]\n" + ini);
        QVERIFY(rig.putImage(QStringLiteral("m.bin"), imageFile("MainMCU", "1.0", ramp(10))));
        QVERIFY(rig.run());
        QCOMPARE(rig.message->getRetryCount(), retryCount);
        QCOMPARE(rig.message->getTimeout(), timeout);
        QCOMPARE(rig.lines.last(), QStringLiteral("--Update MainMCU done"));
    }

    // A 100 KB image to the simulated card over its serial port: the card
    // takes every pack in order, its CRC check passes, its new version shows.
    void cardEndToEnd()
    {
        std::unique_ptr<CardSimulator> card;
        Rig rig("[Update]\nRetryCount=10\nTimeout=500\nVersionWait=0\n", [&card](TestRoot &root) {
            card.reset(new CardSimulator(root.rootDir(), 0));
            card->setUpdateVersion("1.07");
            QVERIFY(card->start());
        });
        // The card reports itself when the table starts.
        QTRY_COMPARE_WITH_TIMEOUT(rig.controls->unit.mUnitConnModel.getUnitList()
                                      .at(0).toObject().value("model").toString(),
            QStringLiteral("M4180"), 30000);
        const QByteArray image = ramp(100 * 1024);
        QVERIFY(rig.putImage(QStringLiteral("m4180.bin"), imageFile("M4180", "1.07", image)));
        QVERIFY(rig.run(120000));
        QVERIFY(card->updateVerified());
        QCOMPARE(card->updateImage(), image);
        QCOMPARE(rig.message->getUpUnitVersion().value(0), QStringLiteral("V1.07"));
        QCOMPARE(rig.lines,
            (QStringList { "--Updating Unit1-M4180", "[" + QString(33, QLatin1Char('>')) + "]",
                "--Unit1 Version:1.07", "--Update Unit1 done" }));
    }

    // The main microcontroller behind the pulse port acknowledges as it
    // goes; no version request follows.
    void mainMcuEndToEnd()
    {
        PulseUnitSimulator mcu;
        Rig rig("[Update]\nRetryCount=10\nTimeout=500\nVersionWait=0\n", [&mcu](TestRoot &root) {
            QVERIFY(mcu.start(root.path("/dev/ttyS1"), root.base() + "/pulse-unit"));
        });
        mcu.setAutoUpdateAck(true);
        QVERIFY(rig.putImage(QStringLiteral("main.bin"), imageFile("MainMCU", "2.0", ramp(1300))));
        QVERIFY(rig.run(120000));
        QCOMPARE(mcu.updateCodes(), (QList<int> { 112, 113, 113, 113, 114 }));
        QCOMPARE(rig.lines, (QStringList { "--Updating MainMCU", "[>>>]", "--Update MainMCU done" }));
    }

    // The transfer waits on blocking calls to the GUI thread: there it
    // refuses to start.
    void refusedOnGuiThread()
    {
        Rig rig;
        QVERIFY(rig.putImage(QStringLiteral("m.bin"), imageFile("MainMCU", "1.0", ramp(10))));
        LogCapture log;
        rig.message->updateMainAndSub();
        QVERIFY(log.contains(QStringLiteral("refused on the GUI thread")));
        QVERIFY(rig.targets.sent.isEmpty());
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
