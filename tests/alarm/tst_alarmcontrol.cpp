// The alarm settings the evaluation uses: kept in "config/alarm.conf",
// passed to the model, the refused switch flipping back, and the list and
// number states mirrored for the main screen.
#include "control/AlarmControl.h"
#include "control/ChannelControl.h"
#include "view/PromptWin.h"

#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "TestUnits.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {
// What the control connects to, as the root window declares it.
const char *RootQml = "import QtQml 2.12\n"
                      "QtObject {\n"
                      "    signal changealms(int index, string parameter, var price)\n"
                      "    signal clearalarm()\n"
                      "    signal alarmcontrol(bool state)\n"
                      "}\n";
} // namespace

class TestAlarmControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    std::unique_ptr<QObject> mRoot;
    std::unique_ptr<ChannelControl> mChannel;

    QJsonObject stored() const
    {
        QFile file(f->root().appDir() + "/config/alarm.conf");
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // A control wired as start-up wires it.
    std::unique_ptr<AlarmControl> wired()
    {
        auto control = std::make_unique<AlarmControl>();
        control->init(*mEngine, mChannel.get());
        control->setRootObject(mRoot.get());
        control->initArgs();
        return control;
    }

private slots:
    void init()
    {
        f.reset(new HubFixture);
        QVERIFY(f->hub()); // the channel registry reaches it when made
        mEngine.reset(new QQmlApplicationEngine);
        QQmlComponent component(mEngine.get());
        component.setData(RootQml, QUrl());
        mRoot.reset(component.create());
        QVERIFY(mRoot);
        mChannel.reset(new ChannelControl);
    }
    void cleanup()
    {
        mChannel.reset();
        mRoot.reset();
        mEngine.reset();
        f.reset();
    }

    void settingsAreKeptAndLoaded()
    {
        {
            auto control = wired();
            QSignalSpy cond(control.get(), &AlarmControl::sigAlarmCond);
            control->setAlarmHold(true);
            control->setAlarmBuzzer(true);
            control->setAlarmHistory(0);
            // A remote peer's short list counts the missing numbers as OR.
            control->setAlarmCond({ 1, 0, 1 });
            control->setAlarmCond({ 1, 0, 1, 0, 0, 0, 0, 0 });
            QCOMPARE(cond.count(), 1);
            QCOMPARE(control->getAlarmCond(), (QList<int> { 1, 0, 1, 0, 0, 0, 0, 0 }));
        }
        const QJsonObject file = stored();
        QCOMPARE(file.value("alarmHold").toBool(), true);
        QCOMPARE(file.value("alarmBuzzer").toBool(), true);
        QCOMPARE(file.value("alarmHistory").toInt(), 0);
        QCOMPARE(file.value("alarmCond").toArray(), (QJsonArray { 1, 0, 1, 0, 0, 0, 0, 0 }));

        auto again = wired();
        QVERIFY(again->getAlarmHold());
        QVERIFY(again->getAlarmBuzzer());
        QCOMPARE(again->getAlarmHistory(), 0);
        QCOMPARE(again->getAlarmCond(), (QList<int> { 1, 0, 1, 0, 0, 0, 0, 0 }));
        // A missing "alarm1To8" shows eight numbers with filter index 0.
        QCOMPARE(again->getAlarm1To8().size(), 8);
        QCOMPARE(again->getAlarm1To8().at(7).toObject().value("filter").toInt(), 0);
    }

    // Too many channels for the interval: the switch flips back to off and
    // stays off in the file, and the user is told the minimum.
    void refusedSwitchFlipsBack()
    {
        auto control = wired();
        QStringList names;
        for (int i = 1; i <= 90; ++i)
            names << QStringLiteral("U1-%1").arg(i);
        TestUnits::setOpen(names);
        control->setRecordInterval(0.02);
        ModalAnswerer answer(QString(), 3000);
        control->setAlarmSwitch(true);
        QVERIFY(!control->getAlarmSwitch());
        QVERIFY(!control->mAlarmModel.getAlarmSwitch());
        QCOMPARE(stored().value("alarmSwitch").toBool(true), false);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        QCOMPARE(PromptWin::instance()->findChild<QTextEdit *>("textEdit")->toPlainText(),
            QStringLiteral("The interval must be ≥ 50ms."));

        // Allowed at 50 ms; a later 20 ms turns it off again.
        control->setRecordInterval(0.05);
        control->setAlarmSwitch(true);
        QVERIFY(control->getAlarmSwitch());
        QCOMPARE(stored().value("alarmSwitch").toBool(), true);
        ModalAnswerer off(QString(), 3000);
        control->setRecordInterval(0.02);
        QVERIFY(!control->getAlarmSwitch());
        QCOMPARE(stored().value("alarmSwitch").toBool(true), false);
        QTRY_VERIFY_WITH_TIMEOUT(off.answered(), 30000);
        TestUnits::setOpen({});
    }

    // The page's filter choice of alarm number 3: index 4 is 20 hits.
    void filterOfANumber()
    {
        TestUnits units;
        auto control = wired();
        control->mAlarmModel.setUnitLookup(units.lookup());
        QVERIFY(QMetaObject::invokeMethod(mRoot.get(), "changealms", Q_ARG(int, 2),
            Q_ARG(QString, "filter"), Q_ARG(QVariant, 4)));
        QCOMPARE(control->getAlarm1To8().at(2).toObject().value("filter").toInt(), 4);
        QCOMPARE(stored().value("alarm1To8").toArray().at(2).toObject().value("filter").toInt(), 4);
        QVERIFY(QMetaObject::invokeMethod(mRoot.get(), "changealms", Q_ARG(int, 2),
            Q_ARG(QString, "color"), Q_ARG(QVariant, "#00FF2F")));
        QCOMPARE(control->getAlarm1To8().at(2).toObject().value("color").toString(),
            QStringLiteral("#00FF2F"));

        AlarmArg &a = units.ch("U1-1")->alarms[2];
        a.type = 1;
        a.level = 5;
        TestUnits::setOpen({ "U1-1" });
        control->setAlarmSwitch(true);
        control->mAlarmModel.testStart();
        QMap<QString, float> sample { { "U1-1", 6 } };
        QList<bool> third;
        for (quint64 i = 0; i < 20; ++i) {
            control->mAlarmModel.alarmCondition(i, &sample);
            third << control->mAlarmModel.alarmStates().at(2);
        }
        QCOMPARE(third.indexOf(true), 19);
        // "Alarm Clear" on the main screen reaches the model; the states
        // come back to the control.
        QSignalSpy states(control.get(), &AlarmControl::sigAlarmState);
        QVERIFY(QMetaObject::invokeMethod(mRoot.get(), "clearalarm"));
        QCOMPARE(states.count(), 1);
        QCOMPARE(control->getAlarmState(), QVector<bool>(8, false).toList());
        control->mAlarmModel.testStop();
        TestUnits::setOpen({});
    }

    // A remote peer's "alarm1To8" reaches the model at once; the file keeps
    // the page's array until the page changes it.
    void remoteAlarm1To8()
    {
        TestUnits units;
        auto control = wired();
        control->mAlarmModel.setUnitLookup(units.lookup());
        QJsonArray remote;
        for (int i = 0; i < 8; ++i)
            remote.append(QJsonObject { { "color", "#FFED00" }, { "filter", i == 0 ? 1 : 0 } });
        control->setAlarm1To8(remote);
        QCOMPARE(control->getAlarm1To8(), remote);
        QVERIFY(!stored().contains("alarm1To8"));

        // ALM1 now needs 2 hits.
        levelAlarmOn(units.ch("U1-1"));
        TestUnits::setOpen({ "U1-1" });
        control->setAlarmSwitch(true);
        control->mAlarmModel.testStart();
        QMap<QString, float> sample { { "U1-1", 6 } };
        control->mAlarmModel.alarmCondition(0, &sample);
        QVERIFY(!control->mAlarmModel.alarmStates().at(0));
        control->mAlarmModel.alarmCondition(1, &sample);
        QVERIFY(control->mAlarmModel.alarmStates().at(0));
        control->mAlarmModel.testStop();
        TestUnits::setOpen({});
    }

    // The list rows and number states the main screen binds.
    void listMirrors()
    {
        auto control = wired();
        QSignalSpy message(control.get(), &AlarmControl::sigAlarmMessage);
        QSignalSpy state(control.get(), &AlarmControl::sigAlarmState);
        control->mAlarmModel.setAlarmSwitch(true);
        control->mAlarmModel.log().startRun();
        AlarmMessage m;
        m.id = 1;
        m.alarm = "ALM1";
        m.chName = "U1-1";
        control->mAlarmModel.dataToDB(m);
        control->mAlarmModel.alarmMessageData();
        QCOMPARE(message.count(), 1);
        QCOMPARE(state.count(), 1);
        QCOMPARE(control->getAlarmMessage().size(), 1);
        // The same rows again: no change signal; the states always notify.
        control->mAlarmModel.alarmMessageData();
        QCOMPARE(message.count(), 1);
        QCOMPARE(state.count(), 2);
        control->mAlarmModel.log().endRun();
    }

private:
    static void levelAlarmOn(ChMessage *ch)
    {
        ch->alarms[0].type = 1;
        ch->alarms[0].level = 5;
    }
};

QTEST_MAIN(TestAlarmControl)
#include "tst_alarmcontrol.moc"
