// The trigger settings the evaluation uses: kept in "config/trigger.conf",
// passed to the model, and the run state and pre-trigger maximum relayed.
#include "control/ChannelControl.h"
#include "control/TriggerControl.h"

#include "../alarm/TestUnits.h"
#include "FileWrites.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "WiredControl.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <memory>

namespace {
QJsonObject fileObject(const TestRoot &root, const QString &name = "trigger.conf")
{
    QFile file(root.appDir() + "/config/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// What the control connects to, as the root window declares it.
const char *RootQml = "import QtQml 2.12\n"
                      "QtObject {\n"
                      "    signal sigManualTrig()\n"
                      "    signal triggercontrol(bool state)\n"
                      "}\n";

const char *EdgeAttribute = "/sys/devices/platform/t836_gpio/tri2_mod";

// The driver's edge attribute as a FIFO: what the control writes to it.
class EdgeDriver
{
public:
    explicit EdgeDriver(const TestRoot &root)
    {
        const QString attribute = root.path(EdgeAttribute);
        if (makeFifo(attribute))
            mFd = ::open(QFile::encodeName(attribute).constData(), O_RDONLY | O_NONBLOCK);
    }
    ~EdgeDriver()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool isOpen() const { return mFd >= 0; }
    // What was written since the last call.
    QByteArray saw() const
    {
        char buf[256];
        const ssize_t n = ::read(mFd, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }

private:
    int mFd = -1;
};

void writeTriggerConf(const TestRoot &root, const QByteArray &json)
{
    QDir().mkpath(root.appDir() + "/config");
    QFile conf(root.appDir() + "/config/trigger.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(json);
}
} // namespace

class TestTriggerControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;

    // A control wired as start-up wires it, on a registry with a card in
    // slot 1 (the pulse unit is always there).
    struct Wired : WiredControl<TriggerControl>
    {
        Wired()
            : WiredControl(RootQml)
        {
        }
        QSharedPointer<UnitBase> unit(quint16 id) { return channel.mChannelModel.modualMessage(id); }
    };

private slots:
    // The channel registry reaches the hub when it is made.
    void init()
    {
        f.reset(new HubFixture);
        QVERIFY(f->hub());
    }
    // The hub goes only after the external trigger reader has returned
    // from it: its model is gone (reader told to stop), the hub's reads are
    // woken, the pool runs dry.
    void cleanup()
    {
        f->hub()->stopSpiReads();
        QThreadPool::globalInstance()->waitForDone();
        f.reset();
    }

    void settingsAreKeptAndPassedOn()
    {
        QQmlApplicationEngine engine;
        QQmlComponent component(&engine);
        component.setData(RootQml, QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY(root);
        ChannelControl channel;
        {
            TriggerControl control;
            control.init(engine, &channel);
            control.setRootObject(root.get());
            control.initArgs();
            QSignalSpy timing(&control, &TriggerControl::sigTrigTiming);
            control.setTrigSwitch(true);
            control.setTrigTiming(2);
            control.setTrigTiming(2);
            control.setStartConditon(1);
            control.setStopConditon(1);
            control.setExtTrigSwitch(true);
            QCOMPARE(timing.count(), 1);
            QVERIFY(control.mTriggerModel.getTrigSwitch());
            QCOMPARE(control.mTriggerModel.getTrigTiming(), 2);
        }
        const QJsonObject stored = fileObject(f->root());
        QCOMPARE(stored.value("trigSwitch").toBool(), true);
        QCOMPARE(stored.value("trigTiming").toInt(), 2);
        QCOMPARE(stored.value("startConditon").toInt(), 1);
        QCOMPARE(stored.value("stopConditon").toInt(), 1);
        QCOMPARE(stored.value("extTrigSwitch").toBool(), true);

        // A new control loads them and hands them to its model.
        TriggerControl again;
        again.init(engine, &channel);
        again.setRootObject(root.get());
        again.initArgs();
        QVERIFY(again.getTrigSwitch());
        QCOMPARE(again.getTrigTiming(), 2);
        QVERIFY(again.getExtTrigSwitch());
        QCOMPARE(again.mTriggerModel.getTrigTiming(), 2);
    }

    void runStateAndPreTrigger()
    {
        QQmlApplicationEngine engine;
        QQmlComponent component(&engine);
        component.setData(RootQml, QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY(root);
        ChannelControl channel;
        TriggerControl control;
        control.setRootObject(root.get()); // without a channel control: nothing wired
        QSignalSpy max(&control, &TriggerControl::sigPreTrigMaxTime);
        control.mTriggerModel.setRecordInterval(1);
        QCOMPARE(max.count(), 0);

        TriggerControl wired;
        wired.init(engine, &channel);
        wired.setRootObject(root.get());
        QSignalSpy wiredMax(&wired, &TriggerControl::sigPreTrigMaxTime);
        wired.mTriggerModel.setRecordInterval(0.01);
        QCOMPARE(wiredMax.count(), 1);
        QCOMPARE(wired.getPreTrigMaxTime(), (QList<int> { 0, 0, 16, 40 }));

        // The run start reaches the model: with nothing in use and the
        // external switch on, the model waits for the input.
        wired.setExtTrigSwitch(true);
        TestUnits::setOpen({});
        emit wired.sigTestState(true);
        QCOMPARE(wired.mTriggerModel.startTrigCondition({}), 0);
        wired.mTriggerModel.setExtTrig();
        QCOMPARE(wired.mTriggerModel.startTrigCondition({}), 1);
        emit wired.sigTestState(false);
        emit wired.sigTestState(true);
        QCOMPARE(wired.mTriggerModel.startTrigCondition({}), 0);
        emit wired.sigTestState(false);

        QSignalSpy manual(&wired, &TriggerControl::sigManualTrig);
        QVERIFY(QMetaObject::invokeMethod(root.get(), "sigManualTrig"));
        QCOMPARE(manual.count(), 1);
    }

    // The pre-trigger total goes out before the part's key is written, and
    // is held to 0 ... INT_MAX whatever the parts are.
    void preTriggerTotal_data()
    {
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<int>("seconds");
        QTest::newRow("1 h, then 5 min") << QList<int> { 0, 1, 5, 0 } << 3900;
        QTest::newRow("every part") << QList<int> { 1, 2, 3, 4 } << 93784;
        QTest::newRow("30000 days") << QList<int> { 30000, 0, 0, 7 }
                                    << std::numeric_limits<int>::max();
        QTest::newRow("parts at their limit")
            << QList<int> { std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                   std::numeric_limits<int>::max(), std::numeric_limits<int>::max() }
            << std::numeric_limits<int>::max();
        QTest::newRow("negative total") << QList<int> { 0, -2, 5, 0 } << 0;
        QTest::newRow("most negative")
            << QList<int> { std::numeric_limits<int>::min(), 0, 0, 0 } << 0;
    }
    void preTriggerTotal()
    {
        QFETCH(QList<int>, parts);
        QFETCH(int, seconds);
        Wired w;
        TriggerControl &c = w.control;
        QList<int> fileWhenEmitted;
        connect(&c, &TriggerControl::sigPreTrigTime, &c, [&] {
            fileWhenEmitted << fileObject(f->root()).value("preTrigMin").toInt(-1);
        });
        QSignalSpy total(&c, &TriggerControl::sigPreTrigTime);
        c.setPreTrigDay(parts.at(0));
        c.setPreTrigHour(parts.at(1));
        c.setPreTrigSec(parts.at(3));
        c.setPreTrigMin(parts.at(2));
        QVERIFY(!total.isEmpty());
        QCOMPARE(total.last().at(0).toInt(), seconds);
        // The minutes' key did not hold the new value yet when the total
        // went out.
        if (parts.at(2) != 0)
            QVERIFY(fileWhenEmitted.last() != parts.at(2));
        const QJsonObject stored = fileObject(f->root());
        QCOMPARE(stored.value("preTrigMin").toInt(), parts.at(2));
        QCOMPARE(stored.value("preTrigDay").toInt(), parts.at(0));
        // An unchanged part sends nothing.
        const int sent = total.count();
        c.setPreTrigMin(parts.at(2));
        QCOMPARE(total.count(), sent);
    }

    // The stored edge reaches the driver at the first load, even the edge
    // the control starts with; an unchanged edge is not sent again; the
    // factory reset leaves it alone.
    void externalEdge()
    {
        const EdgeDriver driver(f->root());
        QVERIFY(driver.isOpen());
        const auto driverSaw = [&driver] { return driver.saw(); };
        writeTriggerConf(f->root(), "{\"extTrigSlope\": 0, \"extTrigSwitch\": 1}");

        Wired w;
        TriggerControl &c = w.control;
        QCOMPARE(driverSaw(), QByteArray("0\n"));
        QVERIFY(c.getExtTrigSwitch());
        QSignalSpy edge(&c, &TriggerControl::sigExtTrigSlope);
        c.setExtTrigSlope(1);
        c.setExtTrigSlope(1);
        QCOMPARE(driverSaw(), QByteArray("1\n"));
        QCOMPARE(edge.count(), 1);
        QCOMPARE(fileObject(f->root()).value("extTrigSlope").toInt(), 1);

        c.setTrigSwitch(true);
        c.setPreTrigSec(9);
        c.initProperty();
        QVERIFY(!c.getTrigSwitch());
        QVERIFY(!c.getExtTrigSwitch());
        QCOMPARE(c.getPreTrigSec(), 0);
        QCOMPARE(c.getExtTrigSlope(), 1);
        QCOMPARE(driverSaw(), QByteArray());
        QCOMPARE(fileObject(f->root()).value("extTrigSlope").toInt(), 1);
    }

    // A stored value that no page offers (a remote peer could once store
    // any) is refused and logged, and the default taken: the driver gets an
    // edge it knows.
    void storedValuesNoPageOffers()
    {
        const EdgeDriver driver(f->root());
        QVERIFY(driver.isOpen());
        writeTriggerConf(f->root(), R"({"extTrigSlope": -1, "preTrigHour": -5, "trigTiming": 9,
                                        "startConditon": 1, "preTrigMin": 3})");
        LogCapture log;
        Wired w;
        TriggerControl &c = w.control;
        QCOMPARE(driver.saw(), QByteArray("0\n"));
        QCOMPARE(c.getExtTrigSlope(), 0);
        QCOMPARE(c.getPreTrigHour(), 0);
        QCOMPARE(c.getTrigTiming(), 0);
        QCOMPARE(c.getStartConditon(), 1);
        QCOMPARE(c.getPreTrigMin(), 3);
        QCOMPARE(log.count("refused, default taken: extTrigSlope = -1"), 1);
        QCOMPARE(log.count("refused, default taken: preTrigHour = -5"), 1);
        QCOMPARE(log.count("refused, default taken: trigTiming = 9"), 1);
        QCOMPARE(fileObject(f->root()).value("extTrigSlope").toInt(), 0);
    }

    // The unit list hides the pulse unit; choosing it reports its logic
    // channels; "Logic" as the setup channel shows its logic settings.
    void pulseUnitLogic()
    {
        Wired w;
        TriggerControl &c = w.control;
        QCOMPARE(c.getAllUnitName(), QStringList { "Unit1" });
        QSharedPointer<UnitBase> pulse = w.unit(0);
        QVERIFY(pulse);
        {
            UnitWriteLocker lock(pulse.data());
            pulse->channelMessage("P2")->inputType = code(InputType::Logic);
            pulse->channelMessage("P7")->inputType = code(InputType::Logic);
            pulse->mLogicStartCond = 2;
        }
        QSignalSpy logic(&c, &TriggerControl::sigPulseLogic);
        c.setUnitName("Pulse");
        QCOMPARE(logic.count(), 1);
        const QList<bool> flags = logic.first().at(0).value<QList<bool>>();
        QCOMPARE(flags, (QList<bool> { false, true, false, false, false, false, true, false }));
        QCOMPARE(c.getAllChName().size(), 8);

        c.setSetupChName("Logic");
        const QJsonObject data = c.getSetupData();
        QCOMPARE(data.value("logicStart").toInt(), 2);
        QCOMPARE(data.value("startList").toArray().size(), 8);
        QCOMPARE(data.value("startList").toArray().at(0).toInt(), -1);

        // A logic byte and condition edited on the page change the unit
        // object only.
        const QByteArray before = readBytes(f->root().appDir() + "/config/pulse.conf");
        c.setLogicStartCond("P2-2");
        c.setLogicStopCond("P7-1");
        c.setLogicStop(1);
        QCOMPARE(int(pulse->channelMessage("P2")->trigger->logicStart), 2);
        QCOMPARE(int(pulse->channelMessage("P7")->trigger->logicStop), 1);
        QCOMPARE(pulse->mLogicStopCond, 1);
        QCOMPARE(readBytes(f->root().appDir() + "/config/pulse.conf"), before);
        // Texts that name nothing or carry no byte change nothing.
        for (const char *text : { "P9-1", "P2-x", "P2", "P2-300", "" })
            c.setLogicStartCond(text);
        QCOMPARE(int(pulse->channelMessage("P2")->trigger->logicStart), 2);
    }

    // A level edited on the setting page is in the unit's file and comes
    // back with a new registry; a level that is no number is refused.
    void levelLandsInUnitFile()
    {
        {
            Wired w;
            TriggerControl &c = w.control;
            c.setUnitName("Unit1");
            QCOMPARE(c.getAllChName().size(), 30);
            c.setSetupChName("U1-3");
            QJsonObject data = c.getSetupData();
            QVERIFY(data.contains("startLevel"));
            data.insert("startSwitch", true);
            data.insert("startLevel", 2.5);
            QSignalSpy changed(&c, &TriggerControl::sigSetupData);
            c.setSetupData(data);
            QCOMPARE(changed.count(), 1);
            const QJsonObject section
                = fileObject(f->root(), "Unit1.conf").value("U1-3_TRIG_ARGS").toObject();
            QCOMPARE(section.value("startLevel").toDouble(), 2.5);
            QCOMPARE(section.value("startSwitch").toBool(), true);

            QJsonObject hostile = data;
            hostile.insert("startLevel", std::numeric_limits<double>::quiet_NaN());
            c.setSetupData(hostile);
            hostile.insert("startLevel", std::numeric_limits<double>::infinity());
            c.setSetupData(hostile);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(c.getSetupData().value("startLevel").toDouble(), 2.5);
            QCOMPARE(w.unit(1)->setupData("U1-3").value("startLevel").toDouble(), 2.5);
        }
        Wired again;
        const QJsonObject data = again.unit(1)->setupData("U1-3");
        QCOMPARE(data.value("startLevel").toDouble(), 2.5);
        QCOMPARE(data.value("startSwitch").toBool(), true);
    }

    // "Copy to" with two channels: both take the source's conditions, the
    // unit's file is written once, no signal.
    void copyWritesOnce()
    {
        Wired w;
        TriggerControl &c = w.control;
        c.setUnitName("Unit1");
        c.setSetupChName("U1-1");
        QJsonObject data = c.getSetupData();
        data.insert("stopSwitch", true);
        data.insert("stopLevel", -1.25);
        c.setSetupData(data);

        FileWrites writes(f->root().appDir() + "/config", "Unit1.conf");
        QVERIFY(writes.isValid());
        QSignalSpy copied(&c, &TriggerControl::sigCopyData);
        c.setCopyData(QJsonObject { { "sourceCh", "U1-1" },
            { "copyTo", QJsonArray { "U1-4", "U1-9" } } });
        QCOMPARE(writes.take(), 1);
        QCOMPARE(copied.count(), 0);
        const QJsonObject file = fileObject(f->root(), "Unit1.conf");
        for (const char *ch : { "U1-4_TRIG_ARGS", "U1-9_TRIG_ARGS" }) {
            QCOMPARE(file.value(ch).toObject().value("stopLevel").toDouble(), -1.25);
            QCOMPARE(file.value(ch).toObject().value("stopSwitch").toBool(), true);
        }
        QCOMPARE(file.value("U1-5_TRIG_ARGS").toObject().value("stopSwitch").toBool(), false);
    }
};

QTEST_MAIN(TestTriggerControl)
#include "tst_triggercontrol.moc"
