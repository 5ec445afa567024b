// The trigger, alarm and operation screens in the real root window, with the
// thirteen controls wired as start-up wires them and a card in slot 1: every
// page of the three screens loads without a warning, and on each screen one
// setting made with touches and the keyboard lands in its file. The settings
// a run takes at its start, on whichever page, stay while it is active.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "view/PromptWin.h"

#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "ProducerFeed.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

class TestSettingsScreens : public PageTest
{
    Q_OBJECT

    QJsonObject config(const QString &file)
    {
        return QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/") + file))
            .object();
    }

    QSharedPointer<UnitBase> unit(quint16 id)
    {
        return mControls->channel.mChannelModel.modualMessage(id);
    }

    // A popup or other object of the root window by object name.
    QObject *windowObject(const QString &name)
    {
        return mControls->root->findChild<QObject *>(name);
    }

    QQuickItem *inPopup(QObject *popup, const QString &name)
    {
        return findItem(popup->property("contentItem").value<QQuickItem *>(), name);
    }

    // Touches a text field and types a value on the keyboard.
    bool enter(QQuickItem *field, const QString &value)
    {
        if (!touch(mControls->root, field))
            return false;
        if (!QTest::qWaitFor([this] { return mControls->root->property("showkeyboard").toBool(); }))
            return false;
        QStringList keys { QStringLiteral("Clear") };
        for (const QChar c : value)
            keys << QString(c);
        keys << QStringLiteral("Enter");
        return type(keys);
    }

    QQuickItem *waitItem(QQuickItem *parent, const QString &name)
    {
        QQuickItem *item = nullptr;
        (void)QTest::qWaitFor([&] { return (item = findItem(parent, name)) != nullptr; }, 30000);
        return item;
    }

    // What a run needs in this rig: pool threads as the program sizes them
    // (a run holds some for good), a short settle time at the stop, a
    // buffer folder with room, and a channel that delivers without a unit
    // table (the pulse unit's P1), switched off again when the guard that
    // this returns goes.
    auto makeRunnable()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        mControls->unit.setStopSettleMs(50);
        BUFFER_PATH = mHub->root().appDir() + QStringLiteral("/buffer");
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        feed::openPulse(mControls->channel.mChannelModel, QStringLiteral("P1"));
        return qScopeGuard([this] {
            mControls->channel.mChannelModel.setChSwitch(QStringLiteral("P1"), false);
        });
    }

    // Whether `attempt` is answered with prompt 52, in the language the
    // instrument is set to; in monitor mode it names monitor mode.
    static bool refusedWhileRunning(const std::function<void()> &attempt, bool monitor = false)
    {
        const QString refusal = QCoreApplication::translate("PromptWin",
            monitor ? "Monitoring, unable to operate！" : "Measuring, unable to operate！")
                                    .trimmed();
        ModalAnswerer answer(QString(), 30000);
        attempt();
        if (!QTest::qWaitFor([&] { return answer.answered(); }, 30000))
            return false;
        if (answer.shownText() != refusal)
            qWarning().noquote() << "prompt 52 read" << answer.shownText();
        return answer.shownText() == refusal;
    }

    // One setting that a run takes when it starts: the page that shows it,
    // the control a person touches, the change a stale page or the
    // control's other callers make, whether the setting (in memory, in its
    // file and where it acts) is at the value `restore` puts back, and the
    // change going through after the stop.
    struct RunSetting
    {
        QString page;
        QString control;
        std::function<void()> change;
        std::function<bool()> kept;
        std::function<bool()> changed;
        std::function<void()> restore;
    };

    // A save setting under the property name that is also its key: the
    // control on the Save page, the change from `from` to `to`, kept while
    // it holds `from` in memory and in its file (where a missing key holds
    // the factory value `from`); `prepare` makes the control usable.
    RunSetting saveSetting(const char *control, const char *key, const QVariant &from,
        const QVariant &to, const std::function<void()> &prepare = {})
    {
        SaveControl &save = mControls->save;
        const auto inFile = [this, key](const QVariant &missing) {
            const QJsonValue value = config(QStringLiteral("save.conf")).value(QLatin1String(key));
            return value.isUndefined() ? missing : value.toVariant();
        };
        return {QStringLiteral("qrc:/ui/SaveComponent/Save.qml"), control,
            [&save, key, to] { save.setProperty(key, to); },
            [&save, key, from, inFile] { return save.property(key) == from && inFile(from) == from; },
            [key, to, inFile] { return inFile(QVariant()) == to; },
            [&save, key, from, prepare] {
                if (prepare)
                    prepare();
                save.setProperty(key, from);
            }};
    }

    // `context` holds what the row watches for as long as the row runs.
    RunSetting runSetting(const QString &name, QObject *context)
    {
        SaveControl &save = mControls->save;
        TriggerControl &trigger = mControls->trigger;
        SystemSetupControl &setup = mControls->setup;
        const QString savePage = QStringLiteral("qrc:/ui/SaveComponent/Save.qml");
        const QString triggerPage = QStringLiteral("qrc:/ui/TriggerComponent/Trigger.qml");
        const auto stored = [this](const QString &file, const char *key) {
            return config(file).value(QLatin1String(key));
        };
        if (name == QLatin1String("auto save"))
            return {savePage, "autoWaveSwitch", [&save] { save.setAutoIsSave(true); },
                [&save, stored] {
                    return !save.getAutoIsSave() && !stored("save.conf", "autoIsSave").toBool()
                        && !save.getSaveModel()->isAutoSaving();
                },
                [&save, stored] { return save.getAutoIsSave() && stored("save.conf", "autoIsSave").toBool(); },
                [&save] { save.setAutoIsSave(false); }};
        if (name == QLatin1String("auto-save format"))
            return {savePage, "autoAscii", [&save] { save.setAutoFileSaveType(1); },
                [&save, stored] {
                    return save.getAutoFileSaveType() == 0
                        && stored("save.conf", "autoFileSaveType").toInt() == 0;
                },
                [&save, stored] { return stored("save.conf", "autoFileSaveType").toInt() == 1; },
                [&save] { save.setAutoFileSaveType(0); }};
        if (name == QLatin1String("auto-save folder"))
            return {savePage, "autoSelect",
                [&save] { save.setAutoSavePath(QStringLiteral("LOCAL/data")); },
                [&save, stored] {
                    return save.getAutoSavePath().isEmpty()
                        && stored("save.conf", "autoSavePath").toString().isEmpty();
                },
                [stored] { return stored("save.conf", "autoSavePath").toString() == "LOCAL/data"; },
                [&save] { save.setAutoSavePath(QString()); }};
        // The rest of the auto save's settings that its start takes: whether
        // and how much it thins the samples, whether and when it divides
        // its file, and how it names it.
        if (name == QLatin1String("decimation"))
            return saveSetting("autoDecimationSwitch", "autoDecimation", false, true);
        if (name == QLatin1String("decimation factor"))
            return saveSetting("autoFactorInput", "autoDecimationFactor", 2, 5);
        if (name == QLatin1String("file division"))
            return saveSetting("autoDivideSwitch", "autoIsDivide", false, true);
        // The divide time shows only with division on.
        if (name == QLatin1String("divide time"))
            return saveSetting("autoDivideMin", "autoDivideMin", 10, 30,
                [&save] { save.setAutoIsDivide(true); });
        if (name == QLatin1String("naming rule"))
            return saveSetting("autoNameNumbering", "autoFileNameType", 0, 1);
        if (name == QLatin1String("custom name"))
            return saveSetting("autoNameInput", "autoCustomName", "file", "run");
        if (name == QLatin1String("trigger switch"))
            return {triggerPage, "trigSwitch", [&trigger] { trigger.setTrigSwitch(true); },
                [this, &trigger, stored] {
                    return !trigger.getTrigSwitch() && !stored("trigger.conf", "trigSwitch").toBool()
                        && !mControls->unit.unitModel().getTrigSwitch();
                },
                [&trigger, stored] { return stored("trigger.conf", "trigSwitch").toBool(); },
                [&trigger] { trigger.setTrigSwitch(false); }};
        if (name == QLatin1String("pre-trigger time"))
            return {triggerPage, "preTrigSecInput", [&trigger] { trigger.setPreTrigSec(7); },
                [&trigger, stored] {
                    return trigger.getPreTrigSec() == 0 && stored("trigger.conf", "preTrigSec").toInt() == 0;
                },
                [stored] { return stored("trigger.conf", "preTrigSec").toInt() == 7; },
                [&trigger] { trigger.setPreTrigSec(0); }};
        if (name == QLatin1String("mains filter"))
            return {QStringLiteral("qrc:/ui/SystemSetupComponent/CommSetting.qml"), "powerFilterBox",
                [&setup] { setup.setPowerFilter(1); },
                [this, &setup, stored] {
                    return setup.getPowerFilter() == 0 && stored("system.conf", "powerFilter").toInt() == 0
                        && unit(1)->mFilterFrequency == 50;
                },
                [stored] { return stored("system.conf", "powerFilter").toInt() == 1; },
                [&setup] { setup.setPowerFilter(0); }};
        // The zero adjustment: nothing went to the card when the unit was not
        // even asked for.
        ChannelControl &channel = mControls->channel;
        auto asked = std::make_shared<int>(0);
        QObject::connect(&channel, &ChannelControl::sigQueryUnitState, context,
            [asked](int, bool &) { ++*asked; }, Qt::DirectConnection);
        return {QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"), "zeroButton",
            [this] { QVERIFY(QMetaObject::invokeMethod(mControls->root, "zero")); },
            [asked] { return *asked == 0; },
            [asked] { return *asked == 1; }, [] { PromptWin::instance()->hide(); }};
    }

private slots:
    void initTestCase()
    {
        // Every screen area's folder names "Component".
        makeRig(QStringLiteral("Component"));
        QVERIFY(startRig());
        ChannelModel &registry = mControls->channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        mControls->initArgs();
        registry.setChSwitch(QStringLiteral("U1-1"), true);
        registry.setChSwitch(QStringLiteral("U1-2"), true);
        // P3 is a logic channel, so the pulse unit's pages offer "Logic".
        {
            QSharedPointer<UnitBase> pulse = unit(0);
            UnitWriteLocker lock(pulse.data());
            pulse->channelMessage(QStringLiteral("P3"))->inputType = code(InputType::Logic);
        }
        QVERIFY(mRig->show());
    }

    // Basic settings, a unit's channel with both conditions, a start level
    // typed in, "Copy to" and the pulse unit's logic page.
    void triggerScreen()
    {
        TriggerControl &trigger = mControls->trigger;
        mPage = mRig->open(QStringLiteral("qrc:/ui/TriggerComponent/Trigger.qml"));
        QVERIFY(mPage);
        QVERIFY(waitItem(mPage, "triggerBasic"));
        QVERIFY(touch(mControls->root, findItem(mPage, "trigSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(trigger.getTrigSwitch(), 30000);
        QVERIFY(choose(mControls->root, findItem(mPage, "timingBox"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(trigger.getTrigTiming(), 2, 30000);
        QCOMPARE(config("trigger.conf").value("trigTiming").toInt(), 2);
        QVERIFY(enter(findItem(mPage, "preTrigMinInput"), "5"));
        QTRY_COMPARE_WITH_TIMEOUT(trigger.getPreTrigMin(), 5, 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit1")));
        QVERIFY(waitItem(mPage, "triggerSetting"));
        QCOMPARE(trigger.getSetupChName(), QStringLiteral("U1-1"));
        QVERIFY(waitItem(mPage, "stopLevelInput"));
        QVERIFY(enter(findItem(mPage, "startLevelInput"), "2.5"));
        QTRY_COMPARE_WITH_TIMEOUT(
            config("Unit1.conf").value("U1-1_TRIG_ARGS").toObject().value("startLevel").toDouble(),
            2.5, 30000);
        QCOMPARE(trigger.getSetupData().value("startLevel").toDouble(), 2.5);

        QVERIFY(touch(mControls->root, findItem(mPage, "copyButton")));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("copyPopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QCOMPARE(popup->property("source").toString(), QStringLiteral("U1-1"));
        QVERIFY(touch(mControls->root, findItem(mPage, "target_U1-3")));
        QVERIFY(touch(mControls->root, findItem(mPage, "applyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            config("Unit1.conf").value("U1-3_TRIG_ARGS").toObject().value("startLevel").toDouble(),
            2.5, 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Pulse")));
        QVERIFY(waitItem(mPage, "channel_Logic"));
        QVERIFY(touch(mControls->root, findItem(mPage, "channel_Logic")));
        QVERIFY(waitItem(mPage, "triggerLogic"));
        QVERIFY(waitItem(mPage, "logicStart_P3"));
        QVERIFY(choose(mControls->root, findItem(mPage, "logicStart_P3"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(unit(0)->channelMessage(QStringLiteral("P3"))->trigger->logicStart), 2, 30000);
    }

    // The alarm numbers, a level alarm set on a channel with its level
    // typed in, "Copy to" and the logic alarms of the pulse unit.
    void alarmScreen()
    {
        AlarmControl &alarm = mControls->alarm;
        mPage = mRig->open(QStringLiteral("qrc:/ui/AlarmComponent/Alarm.qml"));
        QVERIFY(mPage);
        QVERIFY(waitItem(mPage, "alarmBasic"));
        QVERIFY(touch(mControls->root, findItem(mPage, "alarmHold")));
        QTRY_VERIFY_WITH_TIMEOUT(alarm.getAlarmHold(), 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Alarm1~8")));
        QVERIFY(waitItem(mPage, "alarmNumbers"));
        QVERIFY(choose(mControls->root, findItem(mPage, "filterBox_2"), 4));
        QTRY_COMPARE_WITH_TIMEOUT(config("alarm.conf")
                                      .value("alarm1To8")
                                      .toArray()
                                      .at(2)
                                      .toObject()
                                      .value("filter")
                                      .toInt(),
            4, 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit1")));
        QVERIFY(waitItem(mPage, "alarmSetting"));
        QCOMPARE(alarm.getSetupChName(), QStringLiteral("U1-1"));
        QVERIFY(choose(mControls->root, findItem(mPage, "typeBox_0"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(alarm.getAlarmArgs().value("alarm1Type").toInt(), 1, 30000);
        QVERIFY(enter(findItem(mPage, "levelInput_0"), "3.5"));
        QTRY_COMPARE_WITH_TIMEOUT(config("Unit1.conf")
                                      .value("U1-1_ALAEM_ARGS")
                                      .toObject()
                                      .value("alarm1Level")
                                      .toDouble(),
            3.5, 30000);
        QCOMPARE(unit(1)->channelMessage(QStringLiteral("U1-1"))->alarms[0].type, 1);

        QVERIFY(touch(mControls->root, findItem(mPage, "copyButton")));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("copyPopup"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "target_U1-7")));
        QVERIFY(touch(mControls->root, findItem(mPage, "applyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(config("Unit1.conf")
                                      .value("U1-7_ALAEM_ARGS")
                                      .toObject()
                                      .value("alarm1Level")
                                      .toDouble(),
            3.5, 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Pulse")));
        QVERIFY(waitItem(mPage, "channel_Logic"));
        QVERIFY(touch(mControls->root, findItem(mPage, "channel_Logic")));
        QVERIFY(waitItem(mPage, "alarmLogic"));
        QVERIFY(waitItem(mPage, "logicCond_1"));
        QVERIFY(choose(mControls->root, findItem(mPage, "logicCond_1"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(int(unit(0)->mAlarmLogicCond[1]), 2, 30000);
    }

    // A row of the numerical table filled in one visit, as a person does
    // it: each choice shows at once and opens the row's next column.
    void numericalRowInOneVisit()
    {
        OperationControl &operation = mControls->operation;
        QQuickWindow *window = mControls->root;
        mPage = mRig->open(QStringLiteral("qrc:/ui/OperationComponent/Operation.qml"));
        QVERIFY(mPage);
        QVERIFY(waitItem(mPage, "numericalPage"));
        QQuickItem *row = waitItem(mPage, "numRow_4");
        QVERIFY(row);
        QQuickItem *type = findItem(row, "type");
        QQuickItem *unitBox = findItem(row, "targetUnit");
        QQuickItem *chBox = findItem(row, "targetChName");
        QQuickItem *threshold = findItem(row, "threshold");
        QVERIFY(type && unitBox && chBox && threshold);
        QVERIFY(!unitBox->isEnabled());
        const auto storedRow = [this] {
            return config("operation.conf").value("numCalcTable").toArray().at(3).toObject();
        };

        // "Usage Ratio": a threshold type, for every channel so far.
        QVERIFY(choose(window, type, 9));
        QTRY_COMPARE_WITH_TIMEOUT(storedRow().value("type").toInt(), 9, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(type->property("currentIndex").toInt(), 9, 30000);
        QVERIFY(unitBox->isEnabled());
        QCOMPARE(unitBox->property("currentIndex").toInt(), 0);
        QVERIFY(!chBox->isEnabled());
        QVERIFY(!threshold->property("controlreadOnly").toBool());

        // A unit: the row offers its channels and takes the first.
        const int unit1 = operation.getAllUnitName().indexOf(QStringLiteral("Unit1"));
        QVERIFY(unit1 > 0);
        QVERIFY(choose(window, unitBox, unit1));
        QTRY_COMPARE_WITH_TIMEOUT(storedRow().value("targetUnit").toInt(), unit1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(unitBox->property("currentIndex").toInt(), unit1, 30000);
        QVERIFY(chBox->isEnabled());
        QCOMPARE(chBox->property("count").toInt(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(
            chBox->property("displayText").toString(), QStringLiteral("U1-1"), 30000);
        QCOMPARE(type->property("currentIndex").toInt(), 9);

        QVERIFY(choose(window, chBox, 1));
        QTRY_COMPARE_WITH_TIMEOUT(storedRow().value("targetChName").toInt(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            chBox->property("displayText").toString(), QStringLiteral("U1-2"), 30000);
        QVERIFY(enter(threshold, "2.5"));
        QTRY_COMPARE_WITH_TIMEOUT(storedRow().value("threshold").toDouble(), 2.5, 30000);
        QCOMPARE(chBox->property("displayText").toString(), QStringLiteral("U1-2"));
        QCOMPARE(unitBox->property("currentIndex").toInt(), unit1);

        // Back to every channel closes the channel column; off closes the row.
        QVERIFY(choose(window, unitBox, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!chBox->isEnabled(), 30000);
        QVERIFY(choose(window, type, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!unitBox->isEnabled(), 30000);
        QCOMPARE(type->property("currentIndex").toInt(), 0);
        QCOMPARE(storedRow().value("type").toInt(), 0);
    }

    // A table row's type, then a four-arithmetic formula made on the
    // arithmetic keyboard from a saved formula, an aggregation set up, the
    // display page and "Copy to".
    void operationScreen()
    {
        OperationControl &operation = mControls->operation;
        mPage = mRig->open(QStringLiteral("qrc:/ui/OperationComponent/Operation.qml"));
        QVERIFY(mPage);
        QVERIFY(waitItem(mPage, "numericalPage"));
        QQuickItem *row = waitItem(mPage, "numRow_1");
        QVERIFY(row);
        QVERIFY(choose(mControls->root, findItem(row, "type"), 3));
        QTRY_COMPARE_WITH_TIMEOUT(config("operation.conf")
                                      .value("numCalcTable")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("type")
                                      .toInt(),
            3, 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Waveform")));
        QVERIFY(waitItem(mPage, "formulaPage"));
        QTRY_COMPARE_WITH_TIMEOUT(operation.getWaveCalcFormula().size(), 30, 30000);
        QQuickItem *w1 = waitItem(mPage, "formulaRow_W1");
        QVERIFY(w1);
        QVERIFY(touch(mControls->root, findItem(w1, "formulaArea")));
        QObject *fourMath = windowObject("fourMath");
        QVERIFY(fourMath);
        QTRY_VERIFY_WITH_TIMEOUT(fourMath->property("opened").toBool(), 30000);
        QCOMPARE(operation.getChNameOfFourOper(), QStringLiteral("W1"));
        QCOMPARE(operation.getConfigFourOperArgs().value("allChName").toArray(),
            (QJsonArray { "U1-1", "U1-2" }));

        // U1-1 in the first term, saved; then U1-2, and the saved one taken
        // back from "Formula Save".
        QVERIFY(choose(mControls->root, inPopup(fourMath, "ch1"), 1));
        QVERIFY(choose(mControls->root, inPopup(fourMath, "op4"), 3));
        QVERIFY(touch(mControls->root, inPopup(fourMath, "saveButton")));
        QObject *save = windowObject("savePopup");
        QTRY_VERIFY_WITH_TIMEOUT(save->property("opened").toBool(), 30000);
        QVERIFY(touch(mControls->root, inPopup(save, "addButton")));
        QTRY_COMPARE_WITH_TIMEOUT(fourMath->property("savedFormulas").toList().size(), 1, 30000);
        QVERIFY(touch(mControls->root, inPopup(save, "addButton")));
        QCOMPARE(fourMath->property("savedFormulas").toList().size(), 1);
        // The list is the screen settings' one, kept across restarts.
        QCOMPARE(mControls->screen.getKeyAllSaveData().size(), 1);
        save->setProperty("visible", false);
        QVERIFY(choose(mControls->root, inPopup(fourMath, "ch1"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(
            mControls->root->property("fourkeyArray").toList().value(1).toString(),
            QStringLiteral("U1-2"), 30000);
        QVERIFY(touch(mControls->root, inPopup(fourMath, "saveButton")));
        QTRY_VERIFY_WITH_TIMEOUT(save->property("opened").toBool(), 30000);
        QQuickItem *saved = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((saved = inPopup(save, "saved_0")) != nullptr, 30000);
        QVERIFY(touch(mControls->root, saved));
        QTRY_VERIFY_WITH_TIMEOUT(!save->property("visible").toBool(), 30000);
        QVERIFY(touch(mControls->root, inPopup(fourMath, "okButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!fourMath->property("visible").toBool(), 30000);
        const QJsonObject w1Args = config("WaveMath.conf").value("W1_CH_ARGS").toObject();
        QCOMPARE(w1Args.value("fourOperFormula").toString(),
            QStringLiteral("[(1*U1-1)+(1*)+(1*)+(1*)]/0"));
        QCOMPARE(w1Args.value("fourOperList").toArray().at(1).toString(), QStringLiteral("U1-1"));
        QCOMPARE(w1Args.value("fourOperList").toArray().at(11).toString(), QStringLiteral("/"));

        // W2 becomes an aggregation of the first channel offered.
        QQuickItem *w2 = waitItem(mPage, "formulaRow_W2");
        QVERIFY(choose(mControls->root, findItem(w2, "formulaType"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(
            config("WaveMath.conf").value("W2_CH_ARGS").toObject().value("formulaType").toInt(), 1,
            30000);
        // The rows are made anew after the change.
        QTRY_COMPARE_WITH_TIMEOUT(
            operation.getWaveCalcFormula().at(1).toObject().value("formulaType").toInt(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (w2 = findItem(mPage, "formulaRow_W2")) && w2->property("type").toInt() == 1, 30000);
        QVERIFY(touch(mControls->root, findItem(w2, "formulaArea")));
        QObject *simple = mPage->findChild<QObject *>(QStringLiteral("simplePopup"));
        QTRY_VERIFY_WITH_TIMEOUT(simple->property("opened").toBool(), 30000);
        // The title in the language the instrument is set to.
        const QString title = inPopup(simple, "simpleTitle")->property("text").toString();
        QVERIFY2(title == QStringLiteral("Aggregation Setup")
                || title == QString::fromUtf8("\xE7\xB4\xAF\xE8\xAE\xA1 \xE8\xAE\xBE\xE7\xBD\xAE"),
            qPrintable(title));
        QVERIFY(touch(mControls->root, inPopup(simple, "applyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            config("WaveMath.conf").value("W2_CH_ARGS").toObject().value("formula").toString(),
            QStringLiteral("Aggregation(U1-1)"), 30000);
        QCOMPARE(
            config("WaveMath.conf").value("W2_CH_ARGS").toObject().value("targetChName").toString(),
            QStringLiteral("U1-1"));

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Display")));
        QVERIFY(waitItem(mPage, "displayRow_W1"));
        QTRY_COMPARE_WITH_TIMEOUT(operation.getWaveCalcDisplay().size(), 30, 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "copyButton")));
        QObject *copy = mPage->findChild<QObject *>(QStringLiteral("copyPopup"));
        QTRY_VERIFY_WITH_TIMEOUT(copy->property("opened").toBool(), 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "target_W5")));
        QVERIFY(touch(mControls->root, findItem(mPage, "applyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(config("WaveMath.conf")
                                      .value("W5_CH_ARGS")
                                      .toObject()
                                      .value("fourOperList")
                                      .toArray()
                                      .at(1)
                                      .toString(),
            QStringLiteral("U1-1"), 30000);
    }

    // While a run is active a wave channel's switch and what it computes
    // stay as the run started: they look disabled on the formula page, a
    // touch says why (prompt 52) and opens no editor, and the control
    // refuses the root signal, the setup and a copy the same way. Colour
    // and the numerical table stay free; after the stop all is free again.
    void operationLockedDuringRun()
    {
        OperationControl &operation = mControls->operation;
        UnitControl &hub = mControls->unit;
        QQuickWindow *window = mControls->root;
        auto closePulse = makeRunnable();
        mPage = mRig->open(QStringLiteral("qrc:/ui/OperationComponent/Operation.qml"));
        QVERIFY(waitItem(mPage, "numericalPage"));
        QVERIFY(touch(window, findItem(mPage, "tab_Waveform")));
        QVERIFY(waitItem(mPage, "formulaRow_W3"));
        const QJsonObject w3 = unit(12)->saveArgs(QStringLiteral("W3"));
        QCOMPARE(w3.value("formulaType").toInt(), 0);

        emit mControls->screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isbegins").toBool(), 30000);
        // The start sequence and its busy window have ended.
        QTRY_VERIFY_WITH_TIMEOUT(!hub.inSequence(), 30000);
        QQuickItem *row = findItem(mPage, "formulaRow_W3");
        for (const char *locked : {"switch", "formulaType", "formula"})
            QVERIFY2(!findItem(row, locked)->isEnabled(), locked);
        QVERIFY(findItem(row, "color")->isEnabled());
        QVERIFY(!findItem(mPage, "copyButton")->isEnabled());

        const auto refused = [](const std::function<void()> &attempt) { return refusedWhileRunning(attempt); };
        const auto change = [window](const char *label, const QVariant &value) {
            QVERIFY(QMetaObject::invokeMethod(window, "waveformchange", Q_ARG(QString, "W3"),
                Q_ARG(QString, label), Q_ARG(QVariant, value)));
        };
        QVERIFY(refused([&] { QVERIFY(touch(window, findItem(row, "formula"))); }));
        QVERIFY(!windowObject("fourMath")->property("visible").toBool());
        QVERIFY(refused([&] { QVERIFY(touch(window, findItem(row, "formulaType"))); }));
        QVERIFY(refused([&] { change("Formula Type", 2); }));
        QVERIFY(refused([&] { change("Switch", true); }));
        QVERIFY(refused([&] { change("Formula", "[(2*U1-1)+(1*)+(1*)+(1*)]/0"); }));
        QVERIFY(refused([&] {
            operation.setCopyData(QJsonObject { { "sourceCh", "W2" }, { "copyTo", QJsonArray { "W3" } } });
        }));
        QVERIFY(refused([&] {
            operation.setChNameOfFormula(QStringLiteral("W3"));
            QJsonObject args = operation.getConfigFormulaArgs();
            args.insert("numberPoint", 77);
            operation.setConfigFormulaArgs(args);
        }));
        QCOMPARE(unit(12)->saveArgs(QStringLiteral("W3")), w3);
        QCOMPARE(config("WaveMath.conf").value("W3_CH_ARGS").toObject().value("formulaType").toInt(), 0);
        QVERIFY(!gChannels.value(QStringLiteral("W3")));
        // Colour and the numerical table stay free.
        PromptWin::instance()->hide();
        change("Color", "#00ff00");
        QCOMPARE(unit(12)->channelMessage(QStringLiteral("W3"))->color, QColor("#00ff00"));
        QVERIFY(QMetaObject::invokeMethod(window, "numericalchange", Q_ARG(QVariant, 2),
            Q_ARG(QVariant, "type"), Q_ARG(QVariant, 4)));
        QCOMPARE(operation.mOperationModel.numArgs(1).type, 4);
        QVERIFY(!PromptWin::instance()->isVisible());

        emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "formulaRow_W3"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(findItem(mPage, "formulaRow_W3"), "formulaType")->isEnabled(), 30000);
        change("Formula Type", 2);
        QCOMPARE(unit(12)->saveArgs(QStringLiteral("W3")).value("formulaType").toInt(), 2);
        mControls->channel.mChannelModel.setChSwitch(QStringLiteral("P1"), false);
    }

    // What a run takes when it starts stays while it, or monitor mode, is
    // active: whether it saves, the format and folder of its file, whether
    // it waits for a trigger and how much it keeps from before it, and the
    // mains filter the units were set up with; the zero adjustment would
    // shift its values. Each shows disabled, a touch on it says why (prompt
    // 52), the change its control's other callers make is refused the same
    // way, and nothing is stored. After the stop the change goes through.
    void lockedWhileRunning_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("monitor");
        for (const char *setting : {"auto save", "auto-save format", "auto-save folder",
                 "decimation", "decimation factor", "file division", "divide time", "naming rule",
                 "custom name", "trigger switch", "pre-trigger time", "mains filter",
                 "zero adjustment"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, run").arg(setting))) << setting << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, monitor mode").arg(setting)))
                << setting << true;
        }
    }
    void lockedWhileRunning()
    {
        QFETCH(QString, setting);
        QFETCH(bool, monitor);
        UnitControl &hub = mControls->unit;
        ScreenControl &screen = mControls->screen;
        QQuickWindow *window = mControls->root;
        auto closePulse = makeRunnable();
        QObject row;
        const RunSetting lock = runSetting(setting, &row);
        QVERIFY(open(lock.page));
        if (setting == QLatin1String("zero adjustment")) {
            QVERIFY(touch(window, waitItem(mPage, "tab_Unit1")));
            QVERIFY(touch(window, waitItem(mPage, "inputTab")));
        }
        QQuickItem *control = waitItem(mPage, lock.control);
        QVERIFY(control);
        // From where an earlier case left it, to the value it is checked at.
        lock.restore();
        QVERIFY(lock.kept());
        QVERIFY(control->isEnabled());
        auto restore = qScopeGuard(lock.restore);

        if (monitor)
            screen.setMonitorState(true);
        else
            emit screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&] {
            if (monitor)
                screen.setMonitorState(false);
            else
                hub.stopWithoutPrompt();
        });
        QVERIFY(monitor ? hub.isMonitor() : hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isbegins").toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!hub.inSequence(), 30000);
        QVERIFY(!control->isEnabled());
        QVERIFY(refusedWhileRunning([&] { QVERIFY(touch(window, control)); }, monitor));
        QVERIFY(refusedWhileRunning(lock.change, monitor));
        QVERIFY(lock.kept());

        stop.dismiss();
        if (monitor)
            screen.setMonitorState(false);
        else
            emit screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring() && !hub.isMonitor());
        QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), 30000);
        PromptWin::instance()->hide();
        {
            ModalAnswerer any(QString(), 3000);
            lock.change();
        }
        QVERIFY(lock.changed());
    }

    // The panel's Stop key (Ctrl+L) is not held up by a prompt: pressed and
    // released while prompt 52 answers a touch during a run, it closes the
    // prompt and stops the run.
    void stopKeyUnderPrompt()
    {
        UnitControl &hub = mControls->unit;
        ScreenControl &screen = mControls->screen;
        QQuickWindow *window = mControls->root;
        auto closePulse = makeRunnable();
        QVERIFY(open(QStringLiteral("qrc:/ui/SaveComponent/Save.qml")));
        QQuickItem *control = waitItem(mPage, "autoWaveSwitch");
        QVERIFY(control);
        mControls->installEventFilters(*QCoreApplication::instance());
        screen.setBootPage(true);
        auto filters = qScopeGuard([this] {
            mControls->screen.setBootPage(false);
            QCoreApplication::instance()->removeEventFilter(&mControls->screen);
            QCoreApplication::instance()->removeEventFilter(&mControls->setup);
        });
        emit screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isbegins").toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!hub.inSequence(), 30000);

        PromptWin *prompt = PromptWin::instance();
        QString shown;
        bool closedByKey = false;
        QTimer keys;
        keys.setInterval(20);
        connect(&keys, &QTimer::timeout, prompt, [&] {
            if (!prompt->isVisible())
                return;
            keys.stop();
            shown = prompt->findChild<QTextEdit *>()->toPlainText();
            QTest::keyPress(prompt, Qt::Key_L, Qt::ControlModifier);
            QTest::keyRelease(prompt, Qt::Key_L, Qt::ControlModifier);
            closedByKey = !prompt->isVisible();
            // Left open, the prompt would hold this test in its loop.
            if (!closedByKey)
                prompt->reject();
        });
        keys.start();
        QVERIFY(touch(window, control));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        QCOMPARE(shown.trimmed(),
            QCoreApplication::translate("PromptWin", "Measuring, unable to operate！").trimmed());
        QVERIFY(closedByKey);
        QTRY_VERIFY_WITH_TIMEOUT(!hub.isMeasuring(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("isbegins").toBool(), 30000);
        QVERIFY(!prompt->isVisible());
        QVERIFY(!mControls->save.getAutoIsSave());
    }

    // The front-panel unit keys step through a screen's tabs.
    void unitKeys()
    {
        mPage = mRig->open(QStringLiteral("qrc:/ui/AlarmComponent/Alarm.qml"));
        QVERIFY(waitItem(mPage, "alarmBasic"));
        emit mControls->screen.sigUnitAdd();
        QVERIFY(waitItem(mPage, "alarmNumbers"));
        emit mControls->screen.sigUnitAdd();
        QVERIFY(waitItem(mPage, "alarmUnits"));
        QCOMPARE(mControls->alarm.getUnitName(), QStringLiteral("Unit1"));
        emit mControls->screen.sigUnitSub();
        QVERIFY(waitItem(mPage, "alarmNumbers"));
        mPage = mRig->open(QStringLiteral("qrc:/ui/TriggerComponent/Trigger.qml"));
        QVERIFY(waitItem(mPage, "triggerBasic"));
        emit mControls->screen.sigUnitAdd();
        QVERIFY(waitItem(mPage, "triggerUnitItem"));
        mPage = mRig->open(QStringLiteral("qrc:/ui/OperationComponent/Operation.qml"));
        QVERIFY(waitItem(mPage, "numericalPage"));
        emit mControls->screen.sigUnitAdd();
        QVERIFY(waitItem(mPage, "waveformPage"));
    }

    // Every text of the pages has its Chinese form, under the page's name.
    void chineseTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        const QStringList pages { "TriggerComponent/Trigger", "TriggerComponent/BasicSetting",
            "TriggerComponent/Copy", "TriggerComponent/Logic", "TriggerComponent/Setting",
            "TriggerComponent/SettingStart", "TriggerComponent/SettingStop",
            "TriggerComponent/UnitItem", "AlarmComponent/Alarm", "AlarmComponent/Alarms",
            "AlarmComponent/BasicSetting", "AlarmComponent/Copy", "AlarmComponent/Logic",
            "AlarmComponent/Setting", "AlarmComponent/Units", "OperationComponent/Operation",
            "OperationComponent/Numerical", "OperationComponent/Waveform",
            "OperationComponent/Formula", "OperationComponent/Display", "OperationComponent/Simple",
            "OperationComponent/Copy", "Component/MyFourMath", "Component/CopyPopup",
            "Component/ChannelSettingPage", "MainComponent/Warning" };
        const QRegularExpression text(QStringLiteral("qsTr\\(\"([^\"]+)\"\\)"));
        for (const QString &page : pages) {
            QFile file(QStringLiteral(":/ui/") + page + QStringLiteral(".qml"));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
            const QString context = page.section(QLatin1Char('/'), 1);
            auto it = text.globalMatch(QString::fromUtf8(file.readAll()));
            while (it.hasNext()) {
                const QString source = it.next().captured(1);
                QTest::newRow(qPrintable(page + ": " + source)) << context << source;
            }
        }
    }
    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(hasChinese(context, source));
    }
};

QTEST_MAIN(TestSettingsScreens)
#include "tst_settings.moc"
