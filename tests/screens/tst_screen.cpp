// The main screen's state with the controls wired as start-up wires them:
// the battery tables, the one-second poll of the main board's power word
// (batteries, supply, lock switch, low-battery prompt and power-off), the
// SD card's free space, the formula list and the values that other threads
// hand to the interface.
#include "HubFixture.h"
#include "KespPlatform.h"
#include "LogCapture.h"
#include "RootControls.h"

#include "model/ScreenModel.h"
#include "view/PromptWin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

const QString PowerMode = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");
const QString PowerOff = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_off");
const QString FrontPanel
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");

// Raw levels that the discharge table (on battery) and the charge table
// (external power) turn into the percentage named.
int dischargeLevel(int percent)
{
    static const QMap<int, int> levels { { 0, 600 }, { 10, 670 }, { 20, 685 }, { 30, 700 },
        { 40, 715 }, { 50, 730 }, { 60, 745 }, { 70, 760 }, { 80, 780 }, { 90, 790 },
        { 100, 900 } };
    return levels.value(percent);
}
int chargeLevel(int percent)
{
    static const QMap<int, int> levels { { 0, 700 }, { 10, 750 }, { 20, 760 }, { 30, 770 },
        { 40, 780 }, { 50, 790 }, { 60, 795 }, { 70, 805 }, { 80, 815 }, { 90, 825 },
        { 100, 900 } };
    return levels.value(percent);
}

// A power word: levels, battery states, power source and lock switch.
quint32 word(int level1, int level2, bool onBattery, int lock = 2, int state1 = 0, int state2 = 0)
{
    return quint32(level1) | quint32(state1) << 10 | (onBattery ? 1u << 12 : 0u)
        | quint32(lock) << 18 | quint32(level2) << 20 | quint32(state2) << 30;
}
quint32 onBattery(int percent1, int percent2, int lock = 2)
{
    return word(dischargeLevel(percent1), dischargeLevel(percent2), true, lock);
}
quint32 external(int percent1, int percent2, int lock = 2, bool supply = false)
{
    return word(chargeLevel(percent1), chargeLevel(percent2), false, lock, supply ? 1 : 0,
        supply ? 1 : 0);
}

// The controls on a fresh test root whose power word the test rewrites
// between polls. "power_off" is a FIFO whose read end the rig holds, and the
// sync stub writes "sync" into it: what comes out of it is what was done, in
// order.
struct Rig
{
    HubFixture hub;
    int fifo = -1;
    std::unique_ptr<RootControls> controls;

    explicit Rig(quint32 first = external(50, 50))
    {
        setWord(first);
        const QString fifoPath = hub.root().path(PowerOff);
        makeFifo(fifoPath);
        fifo = ::open(QFile::encodeName(fifoPath).constData(), O_RDONLY | O_NONBLOCK);
        hub.stubs().addScript(QStringLiteral("sync"),
            "printf 'sync\\n' > '" + QFile::encodeName(fifoPath) + "'");
        hub.root().writeFile(FrontPanel, QByteArray());
        hub.hub();
        controls.reset(new RootControls);
        // The tests poll by hand; the timer is let run in its own test only.
        screen().setPollInterval(24 * 3600 * 1000);
    }
    ~Rig()
    {
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
        if (fifo >= 0)
            ::close(fifo);
    }

    ScreenControl &screen() { return controls->screen; }
    // Rewritten in place: the hub keeps the attribute open.
    void setWord(quint32 value)
    {
        hub.root().writeFile(PowerMode, QByteArray::number(value, 16) + '\n');
    }
    void setText(const QByteArray &text) { hub.root().writeFile(PowerMode, text); }
    void poll(quint32 value)
    {
        setWord(value);
        screen().fileChange();
    }
    QByteArray takeFifo()
    {
        QByteArray out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fifo, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        return out;
    }
    // The last word written to the front panel.
    QByteArray frontPanel() { return hub.root().readFile(FrontPanel); }
    QList<QStringList> touchCalls() { return hub.stubs().calls(QStringLiteral("touchScreen.sh")); }
};

// The prompt shown since the last call ("" for none); it is closed.
QString takePrompt()
{
    PromptWin *prompt = PromptWin::instance();
    if (!prompt->isVisible())
        return QString();
    const QString text = prompt->findChild<QTextEdit *>()->toPlainText();
    prompt->hide();
    return text;
}

QJsonObject entry(int n)
{
    return QJsonObject { { QStringLiteral("k%1").arg(n), QStringLiteral("CH%1+1").arg(n) } };
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    void percentageTables_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("charge");
        QTest::addColumn<int>("discharge");
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("662") << 662 << 0 << 0;
        QTest::newRow("663") << 663 << 0 << 10;
        QTest::newRow("677") << 677 << 0 << 10;
        QTest::newRow("678") << 678 << 0 << 20;
        QTest::newRow("744") << 744 << 0 << 60;
        QTest::newRow("745") << 745 << 10 << 60;
        QTest::newRow("754") << 754 << 10 << 60;
        QTest::newRow("755") << 755 << 20 << 60;
        QTest::newRow("756") << 756 << 20 << 70;
        QTest::newRow("786") << 786 << 50 << 80;
        QTest::newRow("787") << 787 << 50 << 90;
        QTest::newRow("801") << 801 << 60 << 90;
        QTest::newRow("802") << 802 << 70 << 100;
        QTest::newRow("820") << 820 << 80 << 100;
        QTest::newRow("830") << 830 << 90 << 100;
        QTest::newRow("831") << 831 << 100 << 100;
        QTest::newRow("1023") << 1023 << 100 << 100;
    }
    void percentageTables()
    {
        QFETCH(int, level);
        QFETCH(int, charge);
        QFETCH(int, discharge);
        QCOMPARE(ScreenModel::getPercentageCharge(level), charge);
        QCOMPARE(ScreenModel::getPercentageDischarge(level), discharge);
    }

    // Each row is a run of polls: the word of each poll and what the title
    // bar shows after it.
    void batteryPolls_data()
    {
        QTest::addColumn<QList<quint32>>("words");
        QTest::addColumn<QList<int>>("shown1");
        QTest::addColumn<QList<bool>>("flag");
        QTest::addColumn<QList<bool>>("supply");

        // The first poll is already a full one: 20 % is no rise of more
        // than 10 over the initial 10 %, so 10 % shows.
        QTest::newRow("start on battery at 20 %")
            << QList<quint32> { onBattery(20, 20), onBattery(20, 20), onBattery(30, 30) }
            << QList<int> { 10, 10, 30 } << QList<bool> { true, true, true } << QList<bool> {};
        QTest::newRow("start on battery at 40 %")
            << QList<quint32> { onBattery(40, 40) } << QList<int> { 40 } << QList<bool> { true }
            << QList<bool> {};
        // Two counting polls show the table as it is and keep the flags;
        // from the third one the rise filter holds 80 at 70.
        QTest::newRow("unplugging")
            << QList<quint32> { external(60, 60, 2, true), onBattery(70, 70),
                   onBattery(70, 70), onBattery(80, 80), onBattery(60, 60) }
            << QList<int> { 60, 70, 70, 70, 60 } << QList<bool> { false, false, false, true, true }
            << QList<bool> { true, false };
        QTest::newRow("plugging in")
            << QList<quint32> { onBattery(60, 60), external(90, 90, 2, true) }
            << QList<int> { 60, 90 } << QList<bool> { true, false }
            << QList<bool> { true };
        // Both batteries must report state 1 for the supply indicator.
        QTest::newRow("one battery not charging")
            << QList<quint32> { word(chargeLevel(50), chargeLevel(50), false, 2, 1, 0) }
            << QList<int> { 50 } << QList<bool> { false } << QList<bool> {};
    }
    void batteryPolls()
    {
        QFETCH(QList<quint32>, words);
        QFETCH(QList<int>, shown1);
        QFETCH(QList<bool>, flag);
        QFETCH(QList<bool>, supply);
        Rig rig;
        KespPlatformLink platform(rig.hub.root());
        for (int i = 0; i < words.size(); ++i) {
            rig.poll(words.at(i));
            QCOMPARE(rig.screen().getBatteryVal1(), shown1.at(i));
            QCOMPARE(rig.screen().getBatteryVal2(), shown1.at(i));
            QCOMPARE(rig.screen().getIsBattery1(), flag.at(i));
            QCOMPARE(rig.screen().getIsBattery2(), flag.at(i));
        }
        // The supply indicator is written and reported on each change only.
        QList<bool> reported;
        for (const QString &text : platform.settledTexts(core::KespPowerSupplyMode))
            reported << text.contains(QStringLiteral("true"));
        QCOMPARE(reported, supply);
        if (!supply.isEmpty())
            QCOMPARE(rig.frontPanel(),
                supply.last() ? QByteArray("0x05000001") : QByteArray("0x05000000"));
        QCOMPARE(rig.takeFifo(), QByteArray());
    }

    void lowBatteryPromptOncePerArming()
    {
        Rig rig(onBattery(60, 60));
        rig.screen().setBootPage(true);
        rig.poll(onBattery(60, 60));
        QCOMPARE(takePrompt(), QString());
        rig.poll(onBattery(20, 20));
        QCOMPARE(takePrompt(), QStringLiteral("Low battery, please connect to the power supply!"));
        rig.poll(onBattery(20, 20));
        // External power neither arms nor shows it.
        rig.poll(external(20, 20));
        rig.poll(onBattery(20, 20));
        rig.poll(onBattery(20, 20));
        rig.poll(onBattery(20, 20));
        QCOMPARE(takePrompt(), QString());
        // A full poll above 20 % arms it again.
        rig.poll(onBattery(50, 50));
        rig.poll(onBattery(20, 20));
        QVERIFY(!takePrompt().isEmpty());
        QCOMPARE(rig.takeFifo(), QByteArray());
    }

    void lowBatteryPromptWaitsForStartup()
    {
        Rig rig(onBattery(20, 20));
        rig.poll(onBattery(20, 20));
        QCOMPARE(takePrompt(), QString());
        rig.screen().setBootPage(true);
        rig.poll(onBattery(20, 20));
        QVERIFY(!takePrompt().isEmpty());
    }

    // The run is asked to stop before anything else, then the disks are
    // synced, then the power word goes out.
    void powerOffAtTenPercent_data()
    {
        QTest::addColumn<quint32>("power");
        QTest::newRow("both at 0 %") << onBattery(0, 0);
        // One battery missing: the other alone at 11-20 % is shown as 10 %.
        QTest::newRow("one battery at level 0") << word(0, dischargeLevel(20), true);
    }
    void powerOffAtTenPercent()
    {
        QFETCH(quint32, power);
        Rig rig(power);
        QByteArray seenAtStop = "nothing";
        int syncsAtStop = -1;
        connect(&rig.screen(), &ScreenControl::sigStopBeforePowerOff, this, [&] {
            seenAtStop = rig.takeFifo();
            syncsAtStop = rig.hub.stubs().calls(QStringLiteral("sync")).size();
        });
        LogCapture log;
        rig.poll(power);
        QCOMPARE(syncsAtStop, 0);
        QCOMPARE(seenAtStop, QByteArray());
        QCOMPARE(rig.takeFifo(), QByteArray("sync\n0x01\n"));
        QVERIFY(log.contains(QStringLiteral("低电量关机")));
    }

    void powerOffBoundary()
    {
        Rig rig(onBattery(10, 10));
        rig.poll(onBattery(10, 10));
        QCOMPARE(rig.takeFifo(), QByteArray());
        rig.poll(onBattery(10, 0));
        QCOMPARE(rig.takeFifo(), QByteArray("sync\n0x01\n"));
    }

    void lockSwitch_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<QStringList>>("touch");
        QTest::addColumn<QList<bool>>("isLock");
        QTest::addColumn<QList<bool>>("keyLock");
        QTest::newRow("2 1 2") << QList<int> { 2, 1, 2 }
                               << QList<QStringList> { { "0" }, { "1" } }
                               << QList<bool> { false, true, false }
                               << QList<bool> { false, false, false };
        QTest::newRow("2 0") << QList<int> { 2, 0 } << QList<QStringList> { { "0" } }
                             << QList<bool> { false, true } << QList<bool> { false, true };
        QTest::newRow("start 2") << QList<int> { 2 } << QList<QStringList> {}
                                 << QList<bool> { false } << QList<bool> { false };
        QTest::newRow("start 3") << QList<int> { 3 } << QList<QStringList> { { "1" } }
                                 << QList<bool> { false } << QList<bool> { false };
        QTest::newRow("start 0") << QList<int> { 0 } << QList<QStringList> { { "0" } }
                                 << QList<bool> { true } << QList<bool> { true };
        QTest::newRow("start 1") << QList<int> { 1 } << QList<QStringList> { { "0" } }
                                 << QList<bool> { true } << QList<bool> { false };
    }
    void lockSwitch()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<QStringList>, touch);
        QFETCH(QList<bool>, isLock);
        QFETCH(QList<bool>, keyLock);
        Rig rig;
        for (int i = 0; i < positions.size(); ++i) {
            rig.poll(external(50, 50, positions.at(i)));
            QCOMPARE(rig.screen().getIsLock(), isLock.at(i));
            QCOMPARE(rig.screen().getKeyLock(), keyLock.at(i));
        }
        QCOMPARE(rig.touchCalls(), touch);
    }

    // A word that cannot be read changes nothing: no shutdown, no lock,
    // no 0 %; it is logged once, not every second.
    void unreadableWordChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("zz?\n");
    }
    void unreadableWordChangesNothing()
    {
        QFETCH(QByteArray, text);
        Rig rig;
        rig.screen().setBootPage(true);
        rig.poll(onBattery(40, 40));
        LogCapture log;
        rig.setText(text);
        rig.screen().fileChange();
        rig.screen().fileChange();
        QCOMPARE(rig.screen().getBatteryVal1(), 40);
        QCOMPARE(rig.screen().getIsBattery1(), true);
        QCOMPARE(rig.screen().getIsLock(), false);
        QCOMPARE(rig.screen().getKeyLock(), false);
        QCOMPARE(rig.touchCalls(), QList<QStringList>());
        QCOMPARE(rig.takeFifo(), QByteArray());
        QCOMPARE(takePrompt(), QString());
        QCOMPARE(log.count(QStringLiteral("power word unreadable")), 1);
    }

    // The poll runs on its own timer; the SD card's free space comes from
    // df for the device the file manager reported.
    void sdFreeSpaceOnTimer()
    {
        Rig rig;
        emit rig.controls->setup.sigSDMsg(
            true, QStringLiteral("7.5G"), 3, QStringLiteral("/dev/mmcblk1p1"));
        QCOMPARE(rig.screen().getSDState(), true);
        QCOMPARE(rig.screen().getSDVal(), QStringLiteral("7.5G"));
        rig.screen().setPollInterval(20);
        QTRY_COMPARE_WITH_TIMEOUT(rig.screen().getSDVal(), QStringLiteral("6.3G"), 10000);
        QCOMPARE(rig.screen().getSDPercentage(), 16.0);
        const QList<QStringList> df = rig.hub.stubs().calls(QStringLiteral("df"));
        QVERIFY(!df.isEmpty());
        QCOMPARE(df.first(), (QStringList { "-h", "/dev/mmcblk1p1" }));
    }

    void formulaList()
    {
        Rig rig;
        ScreenControl &screen = rig.screen();
        QSignalSpy added(&screen, &ScreenControl::sigKeySaveData);
        for (int i = 1; i <= 30; ++i)
            screen.setKeySaveData(entry(i));
        screen.setKeySaveData(entry(5));
        QCOMPARE(screen.getKeyAllSaveData().size(), 30);
        QCOMPARE(added.count(), 31);
        screen.setKeySaveData(entry(31));
        QJsonArray list = screen.getKeyAllSaveData();
        QCOMPARE(list.size(), 30);
        QCOMPARE(list.first().toObject(), entry(2));
        QCOMPARE(list.last().toObject(), entry(31));

        QSignalSpy removed(&screen, &ScreenControl::sigDelKeySaveData);
        screen.setDelKeySaveData(QStringLiteral("k7"));
        screen.setDelKeySaveData(QStringLiteral("none"));
        QCOMPARE(removed.count(), 2);
        list = screen.getKeyAllSaveData();
        QCOMPARE(list.size(), 29);
        QVERIFY(!list.contains(entry(7)));

        // The file holds the list, and the next start reads it back.
        const QJsonObject stored = QJsonDocument::fromJson(
            readBytes(rig.hub.root().appDir() + QStringLiteral("/config/screen.conf")))
                                       .object();
        QCOMPARE(stored.value(QStringLiteral("keyAllSaveData")).toArray(), list);
        ScreenControl again;
        again.initArgs();
        QCOMPARE(again.getKeyAllSaveData(), list);
    }

    // The record task sets the run state on its own thread: the interface
    // gets every value on the GUI thread, the last one last. The clock fills
    // the date and the time.
    void valuesFromOtherThreads()
    {
        Rig rig;
        ScreenControl &screen = rig.screen();
        QStringList shown;
        connect(&screen, &ScreenControl::sigTrigState, this, [&] {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            shown << screen.getTrigState();
        });
        QtConcurrent::run([&screen] {
            for (const char *state : { "Waiting trigger", "Pre-Trigger", "Measuring..." })
                screen.setTrigState(QLatin1String(state));
        }).waitForFinished();
        QCOMPARE(screen.getTrigState(), QStringLiteral("Measuring..."));
        screen.setTrigState(QStringLiteral("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, 10000);
        QCOMPARE(shown.last(), QStringLiteral("Stop"));

        QTRY_VERIFY_WITH_TIMEOUT(!screen.getCurTime().isEmpty(), 10000);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d$"))
                    .match(screen.getCurDate())
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(screen.getCurTime())
                    .hasMatch());
    }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
