// The alarm settings the evaluation uses: kept in "config/alarm.conf",
// passed to the model, the refused switch flipping back, and the list and
// number states mirrored for the main screen.
#include "GlobalConst.h"
#include "control/AlarmControl.h"
#include "control/ChannelControl.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include "FileWrites.h"
#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "TestUnits.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <limits>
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

    // With ALM1 needing 2 hits, a level alarm of U1-1 sounds on the second
    // sample over its level, not on the first.
    void checkAlm1NeedsTwoHits(AlarmControl &control, TestUnits &units)
    {
        levelAlarmOn(units.ch("U1-1"));
        TestUnits::setOpen({ "U1-1" });
        control.setAlarmSwitch(true);
        control.mAlarmModel.testStart();
        QMap<QString, float> sample { { "U1-1", 6 } };
        control.mAlarmModel.alarmCondition(0, &sample);
        QVERIFY(!control.mAlarmModel.alarmStates().at(0));
        control.mAlarmModel.alarmCondition(1, &sample);
        QVERIFY(control.mAlarmModel.alarmStates().at(0));
        control.mAlarmModel.testStop();
        TestUnits::setOpen({});
    }

private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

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
        checkAlm1NeedsTwoHits(*control, units);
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

    // The unit list leads with the alarm numbers and hides the pulse unit;
    // choosing the numbers keeps the channel list, choosing the pulse unit
    // reports its logic channels.
    void unitChoice()
    {
        mChannel->mChannelModel.onUnitConnChange(1, 0, true);
        auto control = wired();
        QCOMPARE(control->getAllUnitName(), (QStringList { "Alarm1~8", "Unit1" }));
        QSignalSpy units(control.get(), &AlarmControl::sigAllUnitName);
        mChannel->mChannelModel.onUnitConnChange(2, 2, true);
        QCOMPARE(units.count(), 1);
        QCOMPARE(control->getAllUnitName(), (QStringList { "Alarm1~8", "Unit1", "Unit2" }));

        control->setUnitName("Unit2");
        QCOMPARE(control->getAllChName().size(), 15);
        QSignalSpy name(control.get(), &AlarmControl::sigUnitName);
        control->setUnitName("Alarm1~8");
        QCOMPARE(name.count(), 1);
        QCOMPARE(control->getAllChName().size(), 15);

        QSharedPointer<UnitBase> pulse = mChannel->mChannelModel.modualMessage(0);
        {
            UnitWriteLocker lock(pulse.data());
            pulse->channelMessage("P8")->inputType = code(InputType::Logic);
        }
        QSignalSpy logic(control.get(), &AlarmControl::sigPulseLogic);
        control->setUnitName("Pulse");
        QCOMPARE(logic.count(), 1);
        QCOMPARE(logic.first().at(0).value<QList<bool>>(),
            (QList<bool> { false, false, false, false, false, false, false, true }));
        control->setSetupChName("Logic");
        QCOMPARE(control->getAlarmArgs().value("array").toArray().size(), 8);
    }

    // A level edited on the setting page applies to the channel's alarms
    // and lands in its section of the unit's file; a level that is no
    // number is refused.
    void alarmLevelLandsInUnitFile()
    {
        mChannel->mChannelModel.onUnitConnChange(1, 0, true);
        auto control = wired();
        control->setUnitName("Unit1");
        control->setSetupChName("U1-2");
        QJsonObject args = control->getAlarmArgs();
        QVERIFY(args.contains("alarm3Level"));
        args.insert("alarm3Type", 1);
        args.insert("alarm3Level", 3.5);
        QSignalSpy changed(control.get(), &AlarmControl::sigAlarmArgs);
        control->setAlarmArgs(args);
        control->setAlarmArgs(args);
        QCOMPARE(changed.count(), 1);
        QSharedPointer<UnitBase> unit = mChannel->mChannelModel.modualMessage(1);
        QCOMPARE(unit->channelMessage("U1-2")->alarms[2].type, 1);
        QFile file(f->root().appDir() + "/config/Unit1.conf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject section
            = QJsonDocument::fromJson(file.readAll()).object().value("U1-2_ALAEM_ARGS").toObject();
        QCOMPARE(section.value("alarm3Level").toDouble(), 3.5);
        QCOMPARE(section.value("alarm3Type").toInt(), 1);

        args.insert("alarm3Level", std::numeric_limits<double>::quiet_NaN());
        control->setAlarmArgs(args);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(unit->alarmSetupData("U1-2").value("alarm3Level").toDouble(), 3.5);

        // "Copy to" two channels: one write of the file, one signal. U1-6
        // measures up to 1 V: the levels copied outside that are brought to
        // its limits, in the record and the file, and told once.
        mChannel->mChannelModel.listValChange(
            "Unit1", "U1-6", "range", RANGE_VOLTAGE1_LABEL.indexOf("1V"), true);
        FileWrites writes(f->root().appDir() + "/config", "Unit1.conf");
        QSignalSpy copied(control.get(), &AlarmControl::sigCopyData);
        QSignalSpy told(mChannel.get(), &ChannelControl::sigLevelsToLimits);
        control->setCopyData(
            QJsonObject { { "sourceCh", "U1-2" }, { "copyTo", QJsonArray { "U1-5", "U1-6" } } });
        QCOMPARE(writes.take(), 1);
        QCOMPARE(copied.count(), 1);
        QCOMPARE(unit->channelMessage("U1-5")->alarms[2].level, 3.5);
        QCOMPARE(unit->channelMessage("U1-5")->alarms[2].type, 1);
        QCOMPARE(unit->channelMessage("U1-6")->alarms[2].level, 1.5);
        QCOMPARE(unit->channelMessage("U1-6")->alarms[2].type, 1);
        QCOMPARE(unit->channelMessage("U1-6")->trigger->upperLimit, 1.5);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("U1-6"));
        QVERIFY(told.at(0).at(1).toStringList().contains("alarm3Level"));
        QCOMPARE(told.at(0).at(5).toBool(), true);
        const QJsonObject copy = QJsonDocument::fromJson(readBytes(f->root().appDir() + "/config/Unit1.conf"))
                                     .object()
                                     .value("U1-6_ALAEM_ARGS")
                                     .toObject();
        QCOMPARE(copy.value("alarm3Level").toDouble(), 1.5);
    }

    // Factory settings: the numbers show the default colours at once, while
    // the model keeps counting with the filters it had.
    void factoryColoursKeepFilters()
    {
        TestUnits units;
        auto control = wired();
        control->mAlarmModel.setUnitLookup(units.lookup());
        QVERIFY(QMetaObject::invokeMethod(mRoot.get(), "changealms", Q_ARG(int, 0),
            Q_ARG(QString, "filter"), Q_ARG(QVariant, 1)));
        // A colour that is no colour is refused.
        QVERIFY(QMetaObject::invokeMethod(mRoot.get(), "changealms", Q_ARG(int, 0),
            Q_ARG(QString, "color"), Q_ARG(QVariant, "not-a-colour")));
        QVERIFY(!control->getAlarm1To8().at(0).toObject().contains("color"));
        const QJsonArray inFile = stored().value("alarm1To8").toArray();
        control->setAlarmHold(true);
        QSignalSpy numbers(control.get(), &AlarmControl::sigAlarm1To8);
        control->initProperty();
        QCOMPARE(numbers.count(), 0);
        QVERIFY(!control->getAlarmHold());
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(control->getAlarm1To8().at(i).toObject().value("color").toString(),
                colordef.at(i));
            QCOMPARE(control->getAlarm1To8().at(i).toObject().value("filter").toInt(), 0);
        }
        QCOMPARE(stored().value("alarm1To8").toArray(), inFile);

        checkAlm1NeedsTwoHits(*control, units);
    }

    // Logic texts of the pulse unit's page: a good one changes the unit
    // object (not its file); texts with missing, non-numeric or
    // out-of-range fields change nothing.
    void logicTexts_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("applied");
        QTest::newRow("good") << "ALMIndex-3-2" << "ALMIndex-3-P4-2" << true;
        QTest::newRow("too few fields") << "1" << "9-1-2" << false;
        QTest::newRow("no numbers") << "a-b" << "ALMIndex-a-P4-b" << false;
        QTest::newRow("alarm number 9") << "9-9-2" << "ALMIndex-9-P4-2" << false;
        QTest::newRow("alarm number -1") << "x--1-2" << "ALMIndex--1-P4-2" << false;
        QTest::newRow("byte 256") << "ALMIndex-3-256" << "ALMIndex-3-P4-256" << false;
        QTest::newRow("no such channel") << "" << "ALMIndex-3-P9-2" << false;
    }
    void logicTexts()
    {
        QFETCH(QString, condition);
        QFETCH(QString, pattern);
        QFETCH(bool, applied);
        auto control = wired();
        QSharedPointer<UnitBase> pulse = mChannel->mChannelModel.modualMessage(0);
        {
            UnitWriteLocker lock(pulse.data());
            pulse->channelMessage("P4")->inputType = code(InputType::Logic);
        }
        control->setUnitName("Pulse");
        const QByteArray file = readBytes(f->root().appDir() + "/config/pulse.conf");
        const auto before = pulse->mAlarmLogicCond;
        control->setLogicCondition(condition);
        control->setLogicPattern(pattern);
        QCOMPARE(control->getLogicPattern(), pattern);
        QCOMPARE(int(pulse->mAlarmLogicCond[3]), applied ? 2 : int(before[3]));
        QCOMPARE(int(pulse->channelMessage("P4")->alarms[3].logic), applied ? 2 : 0);
        if (!applied)
            QVERIFY(pulse->mAlarmLogicCond == before);
        QCOMPARE(readBytes(f->root().appDir() + "/config/pulse.conf"), file);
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
