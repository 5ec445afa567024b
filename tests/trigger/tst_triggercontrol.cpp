// The trigger settings the evaluation uses: kept in "config/trigger.conf",
// passed to the model, and the run state and pre-trigger maximum relayed.
#include "control/ChannelControl.h"
#include "control/TriggerControl.h"

#include "../alarm/TestUnits.h"
#include "HubFixture.h"
#include "protocol/ControlProtocol.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {
QJsonObject fileObject(const TestRoot &root)
{
    QFile file(root.appDir() + "/config/trigger.conf");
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
} // namespace

class TestTriggerControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;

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
};

QTEST_MAIN(TestTriggerControl)
#include "tst_triggercontrol.moc"
