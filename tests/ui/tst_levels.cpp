// The levels of the trigger and alarm pages in the real root window, with
// the thirteen controls wired as start-up wires them and a card in slot 1
// whose file a first start left on the 10 V range with the factory levels
// of the 100 V range: every level is inside its channel's range from the
// start, without a word to the user; a level typed on a page opened before
// the channel's range changed on the channel page is checked against the
// range the channel has now, and an entry outside it, or a window whose
// upper edge falls below its lower one, is refused with the prompt saying
// why; nothing of it is stored. Levels a user's change moves are told once,
// and the touch that ends the notice reaches nothing beneath it.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "board/M4180Module.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "PageTest.h"
#include "QuickTouch.h"
#include "RootControls.h"
#include "UnitFile.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

class TestLevels : public PageTest
{
    Q_OBJECT

    const QString mChannel = QStringLiteral("U1-1");

    QJsonObject section(const QString &key)
    {
        return QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/Unit1.conf")))
            .object()
            .value(mChannel + key)
            .toObject();
    }
    ChMessage *record()
    {
        return mControls->channel.mChannelModel.modualMessage(1)->channelMessage(mChannel);
    }
    QQuickItem *waitItem(const QString &name)
    {
        QQuickItem *item = nullptr;
        (void)QTest::qWaitFor([&] { return (item = findItem(mPage, name)) != nullptr; }, 30000);
        return item;
    }
    ChMessage *record(const QString &chName)
    {
        return mControls->channel.mChannelModel.modualMessage(1)->channelMessage(chName);
    }
    QObject *popup(const QString &name) { return mControls->root->findChild<QObject *>(name); }
    bool shown(const QString &name) { return popup(name)->property("visible").toBool(); }
    QString promptText()
    {
        auto *label = popup(QStringLiteral("checkErrorPopup"))
                          ->property("contentItem")
                          .value<QObject *>();
        return label ? label->property("txt").toString() : QString();
    }
    // A prompt closed as a touch beside it closes it.
    void closePrompts()
    {
        for (const char *name : { "checkErrorPopup", "limitPopup" }) {
            QObject *p = popup(QLatin1String(name));
            if (p->property("visible").toBool())
                QMetaObject::invokeMethod(p, "close");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("checkErrorPopup")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("limitPopup")), 30000);
    }
    bool enterIn(const QString &field, const QString &value)
    {
        return enter(waitItem(field), value);
    }

    // The page of `screen` ("Trigger" or "Alarm") on Unit1's tab, with the
    // channel chosen again there: the page holds the channel's settings as
    // they are at this moment.
    bool openOnChannel(const QString &screen)
    {
        if (!endNotice())
            return false;
        mPage = mRig->open(QStringLiteral("qrc:/ui/%1Component/%1.qml").arg(screen));
        if (!mPage || !touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))))
            return false;
        return touch(mControls->root, waitItem(QStringLiteral("channel_U1-2")))
            && touch(mControls->root, waitItem(QStringLiteral("channel_") + mChannel));
    }
    // The channel's range chosen on the channel screen's "Individual" page.
    bool rangeByTouch(const QString &label)
    {
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        if (!mPage || !waitItem(QStringLiteral("individualPage")) || !endNotice())
            return false;
        mControls->channel.setUnitName(QStringLiteral("Unit1"));
        mControls->channel.setChName(mChannel);
        if (!choose(mControls->root, waitItem(QStringLiteral("rangeBox")),
                RANGE_VOLTAGE1_LABEL.indexOf(label)))
            return false;
        return QTest::qWaitFor(
            [&] { return record()->voltage->range == RANGE_VOLTAGE1.value(label); }, 30000);
    }
    // The level field of a page and the key it is stored under.
    static QString levelField(const QString &screen)
    {
        return screen == QLatin1String("Trigger") ? QStringLiteral("startLevelInput")
                                                  : QStringLiteral("levelInput_0");
    }
    static QString levelKey(const QString &screen)
    {
        return screen == QLatin1String("Trigger") ? QStringLiteral("startLevel")
                                                  : QStringLiteral("alarm1Level");
    }
    QString sectionKey(const QString &screen)
    {
        return screen == QLatin1String("Trigger") ? QStringLiteral("_TRIG_ARGS")
                                                  : QStringLiteral("_ALAEM_ARGS");
    }
    double storedLevel(const QString &screen)
    {
        return screen == QLatin1String("Trigger") ? record()->trigger->startLevel
                                                  : record()->alarms[0].level;
    }
    void picture(const QString &name)
    {
        QTest::qWait(100);
        const QImage shot
            = QGuiApplication::primaryScreen()->grabWindow(mControls->root->winId()).toImage();
        QVERIFY(shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/") + name));
    }

    // Whether every trigger and alarm level of the channel lies within
    // lower to upper, in its record and in the unit's file.
    QString outside(const QString &chName, double lower, double upper)
    {
        const ChMessage *ch = record(chName);
        QStringList out;
        auto check = [&](const QString &key, double value) {
            if (value < lower - 1e-9 || value > upper + 1e-9)
                out << QStringLiteral("%1 %2 = %3").arg(chName, key).arg(value);
        };
        const TriggerArg &t = *ch->trigger;
        for (const auto &level : { qMakePair(QStringLiteral("startLevel"), t.startLevel),
                 qMakePair(QStringLiteral("startUpper"), t.startUpper),
                 qMakePair(QStringLiteral("startLower"), t.startLower),
                 qMakePair(QStringLiteral("stopLevel"), t.stopLevel),
                 qMakePair(QStringLiteral("stopUpper"), t.stopUpper),
                 qMakePair(QStringLiteral("stopLower"), t.stopLower) })
            check(level.first, level.second);
        for (int n = 0; n < 8; ++n) {
            check(QStringLiteral("alarm%1Level").arg(n + 1), ch->alarms[size_t(n)].level);
            check(QStringLiteral("alarm%1Upper").arg(n + 1), ch->alarms[size_t(n)].upper);
            check(QStringLiteral("alarm%1Lower").arg(n + 1), ch->alarms[size_t(n)].lower);
        }
        const QJsonObject file = QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/Unit1.conf")))
                                     .object();
        for (const char *section : { "_TRIG_ARGS", "_ALAEM_ARGS" }) {
            const QJsonObject keys = file.value(chName + QLatin1String(section)).toObject();
            for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
                if (it.key().endsWith(QLatin1String("Level"))
                    || it.key().endsWith(QLatin1String("Upper"))
                    || it.key().endsWith(QLatin1String("Lower"))
                    || it.key().endsWith(QLatin1String("Limit")))
                    check(QStringLiteral("file ") + it.key(), it.value().toDouble());
            }
        }
        return out.join(QStringLiteral(", "));
    }

private slots:
    void initTestCase()
    {
        // Every screen area's folder names "Component".
        makeRig(QStringLiteral("Component"));
        // What a first start leaves: the card's channels on the 10 V range,
        // their levels and limits those of the factory's 100 V range.
        {
            M4180Module card(1);
            card.setFilePath(QStringLiteral("config/Unit1.conf"));
            for (const QString &name : card.channelName()) {
                UnitWriteLocker lock(&card);
                ChMessage *ch = card.channelMessage(name);
                ch->voltage->range = 10.0;
                ch->voltage->display.decimalsPlace = RANGE_VOLTAGE_DEC.value(QStringLiteral("10V"));
                ch->voltage->display.units = QStringLiteral("V");
            }
            writeUnitFile(card);
            QVERIFY(writeBytes(mHub->root().appDir() + QStringLiteral("/config/channel.conf"),
                R"({"Unit1": 0, "U1-1": true})"));
        }
        QVERIFY(startRig());
        mFirstStartLog.reset(new LogCapture);
        mFirstStartTold.reset(
            new QSignalSpy(&mControls->channel, &ChannelControl::sigLevelsToLimits));
        mControls->channel.mChannelModel.onUnitConnChange(1, 0, true);
        mControls->initArgs();
        // The prompts read in English, language 1.
        mControls->setup.setLanguage(1);
        // The instrument's screen size.
        mControls->screen.setKeyFullScreen(false);
        QVERIFY(mRig->show());
        // Typing takes the keyboard focus of the window.
        mControls->root->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(mControls->root));
        // The alarm page takes a level for a level alarm.
        mPage = mRig->open(QStringLiteral("qrc:/ui/AlarmComponent/Alarm.qml"));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))));
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("typeBox_0")), 1));
        QTRY_COMPARE_WITH_TIMEOUT(record()->alarms[0].type, 1, 30000);
    }
    void cleanup()
    {
        closePrompts();
        PageTest::cleanup();
    }

    // The first start brought every channel's levels and limits inside its
    // 10 V range, in the records and the file, and logged it; nobody changed
    // anything, so nothing is told, neither then nor when a channel is only
    // chosen on the channel page.
    void firstStartInsideRange()
    {
        QCOMPARE(mFirstStartTold->count(), 0);
        QVERIFY(!noticeShown());
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        QVERIFY(waitItem(QStringLiteral("individualPage")));
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("channelBox")), 5));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getChName(), QStringLiteral("U1-6"), 30000);
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("channelBox")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getChName(), mChannel, 30000);
        QCOMPARE(mFirstStartTold->count(), 0);
        QVERIFY(!noticeShown());
        mFirstStartTold.reset();

        for (int n = 1; n <= 30; ++n) {
            const QString chName = QStringLiteral("U1-%1").arg(n);
            QCOMPARE(record(chName)->trigger->upperLimit, 15.0);
            QCOMPARE(record(chName)->trigger->lowerLimit, -15.0);
            QCOMPARE(outside(chName, -15, 15), QString());
        }
        QVERIFY(mFirstStartLog->contains(QStringLiteral("U1-30")));
        QVERIFY(mFirstStartLog->contains(QStringLiteral("set to its limits")));
        mFirstStartLog.reset();
    }

    // On the pages, the first start's channels offer and take only levels
    // of their range: a level outside it is refused, and a window alarm
    // proposes the edges of the range.
    void pagesHoldTheRange()
    {
        QVERIFY(openOnChannel(QStringLiteral("Trigger")));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("channel_U1-2"))));
        QTRY_COMPARE_WITH_TIMEOUT(
            mControls->trigger.getSetupChName(), QStringLiteral("U1-2"), 30000);
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("startTypeBox")), 0));
        QVERIFY(enterIn(QStringLiteral("startLevelInput"), QStringLiteral("-50")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("checkErrorPopup")), 30000);
        QCOMPARE(promptText(), QString::fromUtf8("Verification failed！\nAllowed: -15V to 15V"));
        QCOMPARE(record(QStringLiteral("U1-2"))->trigger->startLevel, 0.0);
        closePrompts();

        mPage = mRig->open(QStringLiteral("qrc:/ui/AlarmComponent/Alarm.qml"));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("channel_U1-6"))));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->alarm.getSetupChName(), QStringLiteral("U1-6"), 30000);
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("typeBox_0")), 2));
        QTRY_COMPARE_WITH_TIMEOUT(record(QStringLiteral("U1-6"))->alarms[0].type, 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            waitItem(QStringLiteral("levelInput_0"))->property("controltext").toString(),
            QStringLiteral("15V"), 30000);
        QCOMPARE(waitItem(QStringLiteral("lowerInput_0"))->property("controltext").toString(),
            QStringLiteral("-15V"));
    }

    // Trigger settings copied to a channel of a smaller range take its
    // limits, not the source's; the levels outside them are moved onto them
    // and the copy says so once.
    void copyToSmallerRange()
    {
        const QString target = QStringLiteral("U1-3");
        mControls->channel.mChannelModel.listValChange(QStringLiteral("Unit1"), target,
            QStringLiteral("range"), RANGE_VOLTAGE1_LABEL.indexOf(QStringLiteral("1V")), true);
        QCOMPARE(record(target)->trigger->upperLimit, 1.5);
        QTRY_VERIFY_WITH_TIMEOUT(noticeShown(), 30000);
        QVERIFY(rangeByTouch(QStringLiteral("10V")));
        {
            UnitWriteLocker lock(mControls->channel.mChannelModel.modualMessage(1).data());
            TriggerArg &t = *record()->trigger;
            t.startLevel = 5;
            t.stopLevel = -1;
            t.startUpper = t.stopUpper = 1;
            t.startLower = t.stopLower = -1;
        }
        mControls->root->setProperty("noticeText", QString());
        QSignalSpy told(&mControls->channel, &ChannelControl::sigLevelsToLimits);
        QVERIFY(openOnChannel(QStringLiteral("Trigger")));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("copyButton"))));
        QObject *copy = mPage->findChild<QObject *>(QStringLiteral("copyPopup"));
        QVERIFY(copy);
        QTRY_VERIFY_WITH_TIMEOUT(copy->property("opened").toBool(), 30000);
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("target_") + target)));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("applyButton"))));

        QTRY_VERIFY_WITH_TIMEOUT(noticeShown(), 30000);
        QCOMPARE(mControls->root->property("noticeText").toString(),
            QStringLiteral("U1-3: copied levels outside its range were set to its limits "
                           "(-1.5V to 1.5V).\nStart: level"));
        QCOMPARE(told.count(), 1);
        const TriggerArg &t = *record(target)->trigger;
        QCOMPARE(t.upperLimit, 1.5);
        QCOMPARE(t.lowerLimit, -1.5);
        QCOMPARE(t.startLevel, 1.5);
        QCOMPARE(t.stopLevel, -1.0);
        QCOMPARE(outside(target, -1.5, 1.5), QString());
        mControls->root->setProperty("noticeText", QString());
    }

    // The touch that ends the notice reaches nothing beneath it: the colour
    // list does not open and the switch does not turn; the next touch acts.
    void noticeTouchEndsOnlyIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("colour list") << "colorBox";
        QTest::newRow("switch") << "switchBox";
    }
    void noticeTouchEndsOnlyIt()
    {
        QFETCH(QString, item);
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        QVERIFY(waitItem(QStringLiteral("individualPage")));
        mControls->channel.setUnitName(QStringLiteral("Unit1"));
        mControls->channel.setChName(mChannel);
        QQuickItem *beneath = waitItem(item);
        QVERIFY(beneath);
        const bool colour = item == QLatin1String("colorBox");
        auto listOpen = [beneath] {
            const QObject *list = beneath->property("popup").value<QObject *>();
            return list && list->property("visible").toBool();
        };
        const bool on = gChannels.value(mChannel);
        mControls->root->setProperty("noticeText", QStringLiteral("U1-1: levels moved"));
        QTRY_VERIFY_WITH_TIMEOUT(noticeShown(), 30000);

        QVERIFY(touch(mControls->root, beneath));
        QTRY_VERIFY_WITH_TIMEOUT(!noticeShown(), 30000);
        // Nothing that would happen does: a short wait suffices.
        QTest::qWait(300);
        QVERIFY(!listOpen());
        QCOMPARE(gChannels.value(mChannel), on);
        QCOMPARE(beneath->property("checked").toBool(), colour ? false : on);

        QVERIFY(touch(mControls->root, beneath));
        if (colour) {
            QTRY_VERIFY_WITH_TIMEOUT(listOpen(), 30000);
            QMetaObject::invokeMethod(beneath->property("popup").value<QObject *>(), "close");
            QTRY_VERIFY_WITH_TIMEOUT(!listOpen(), 30000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(gChannels.value(mChannel), !on, 30000);
            mControls->channel.mChannelModel.setChSwitch(mChannel, on);
        }
    }

    // The page was opened in one range; the range changed on the channel
    // screen; the level typed afterwards is held to the new range, in its
    // units and decimals, and the new limits stay in the unit's file.
    void levelFollowsRange_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("typed");
        // The level stored in the file (in the units shown) and in volts;
        // refused entries leave the level there was.
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("shownLevel");
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("lowerLimit");
        for (const char *name : { "Trigger", "Alarm" }) {
            const QString screen = QLatin1String(name);
            const QByteArray s = screen.toLatin1();
            QTest::newRow(s + " 10V to 100V")
                << screen << "10V" << "100V" << "-50.123" << true << -50.1 << -50.1 << -150.0;
            QTest::newRow(s + " 100V to 10V")
                << screen << "100V" << "10V" << "-50" << false << 0.0 << 0.0 << -15.0;
            QTest::newRow(s + " 10V to 100mV")
                << screen << "10V" << "100mV" << "-50" << true << -50.0 << -0.05 << -150.0;
        }
    }
    void levelFollowsRange()
    {
        QFETCH(QString, screen);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, shownLevel);
        QFETCH(double, volts);
        QFETCH(double, lowerLimit);
        // The level starts at 0 in the range the page opens in.
        QVERIFY(rangeByTouch(from));
        {
            UnitWriteLocker lock(mControls->channel.mChannelModel.modualMessage(1).data());
            record()->trigger->startLevel = 0;
            record()->alarms[0].level = 0;
        }
        QVERIFY(openOnChannel(screen));
        QVERIFY(rangeByTouch(to));
        QVERIFY(endNotice());

        mPage = mRig->open(QStringLiteral("qrc:/ui/%1Component/%1.qml").arg(screen));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))));
        QVERIFY(enterIn(levelField(screen), typed));
        if (taken) {
            QTRY_COMPARE_WITH_TIMEOUT(
                section(sectionKey(screen)).value(levelKey(screen)).toDouble(), shownLevel, 30000);
            QVERIFY(qAbs(storedLevel(screen) - volts) < 1e-9);
            QVERIFY(!shown(QStringLiteral("checkErrorPopup")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("checkErrorPopup")), 30000);
            QCOMPARE(promptText(),
                QString::fromUtf8("Verification failed！\nAllowed: -15V to 15V"));
            QCOMPARE(storedLevel(screen), 0.0);
            picture(QStringLiteral("ui-levels-refused.png"));
        }
        // The limits of the range in force, not the page's old ones.
        QCOMPARE(section(sectionKey(screen)).value("lowerLimit").toDouble(), lowerLimit);
        QCOMPARE(record()->trigger->lowerLimit, to == QLatin1String("100mV") ? -0.15 : lowerLimit);
    }

    // A window whose upper edge would fall below its lower one is refused
    // with the prompt that says so; the window stays as it was.
    void windowInOrder_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("typeBox");
        QTest::addColumn<int>("windowType");
        QTest::addColumn<QString>("upperField");
        QTest::addColumn<QString>("lowerField");
        QTest::newRow("trigger") << "Trigger" << "startTypeBox" << 1 << "startUpperInput"
                                 << "startLowerInput";
        QTest::newRow("alarm") << "Alarm" << "typeBox_0" << 2 << "levelInput_0"
                               << "lowerInput_0";
    }
    void windowInOrder()
    {
        QFETCH(QString, screen);
        QFETCH(QString, typeBox);
        QFETCH(int, windowType);
        QFETCH(QString, upperField);
        QFETCH(QString, lowerField);
        QVERIFY(rangeByTouch(QStringLiteral("10V")));
        QVERIFY(openOnChannel(screen));
        QVERIFY(choose(mControls->root, waitItem(typeBox), windowType));
        const bool trigger = screen == QLatin1String("Trigger");
        auto upper = [&] { return trigger ? record()->trigger->startUpper : record()->alarms[0].upper; };
        auto lower = [&] { return trigger ? record()->trigger->startLower : record()->alarms[0].lower; };
        QVERIFY(enterIn(upperField, QStringLiteral("5")));
        QTRY_COMPARE_WITH_TIMEOUT(upper(), 5.0, 30000);
        QVERIFY(enterIn(lowerField, QStringLiteral("1")));
        QTRY_COMPARE_WITH_TIMEOUT(lower(), 1.0, 30000);

        QVERIFY(enterIn(upperField, QStringLiteral("0.5")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("limitPopup")), 30000);
        closePrompts();
        QVERIFY(enterIn(lowerField, QStringLiteral("6")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("limitPopup")), 30000);
        QCOMPARE(upper(), 5.0);
        QCOMPARE(lower(), 1.0);
        // Both edges on one value close the window to it: allowed.
        closePrompts();
        QVERIFY(enterIn(lowerField, QStringLiteral("5")));
        QTRY_COMPARE_WITH_TIMEOUT(lower(), 5.0, 30000);
        QVERIFY(!shown(QStringLiteral("limitPopup")));
    }

    // A range lowered on the channel page brings the levels it leaves
    // outside onto its limits and says so once, naming the channel and
    // those levels; the levels inside keep their values, and the pages show
    // what is stored. The notice takes no touch: the next one acts.
    void rangeLoweredTellsOnce()
    {
        QVERIFY(rangeByTouch(QStringLiteral("100V")));
        mControls->root->setProperty("noticeText", QString());
        {
            UnitWriteLocker lock(mControls->channel.mChannelModel.modualMessage(1).data());
            TriggerArg &t = *record()->trigger;
            t.startType = 0; // a level condition: its level field shows
            t.startLevel = -50;
            t.stopLevel = 12;
            t.startUpper = t.startLower = t.stopUpper = t.stopLower = 0;
            for (AlarmArg &a : record()->alarms)
                a.level = a.upper = a.lower = 0;
            record()->alarms[0].level = 20;
            record()->alarms[1].upper = 100;
            record()->alarms[2].upper = 100;
        }
        QSignalSpy told(&mControls->channel, &ChannelControl::sigLevelsToLimits);
        QVERIFY(rangeByTouch(QStringLiteral("10V")));
        QQuickItem *notice = findItem(mControls->root->contentItem(), QStringLiteral("notice"));
        QVERIFY(notice);
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 30000);
        QCOMPARE(mControls->root->property("noticeText").toString(),
            QStringLiteral("U1-1: levels outside its new range were set to its limits (-15V to 15V).\n"
                           "Start: level; ALM1: level; ALM2-ALM3: upper"));
        QCOMPARE(told.count(), 1);
        QCOMPARE(record()->trigger->startLevel, -15.0);
        QCOMPARE(record()->trigger->stopLevel, 12.0);
        QCOMPARE(record()->alarms[0].level, 15.0);
        QCOMPARE(record()->alarms[2].upper, 15.0);
        QCOMPARE(section(QStringLiteral("_TRIG_ARGS")).value("startLevel").toDouble(), -15.0);
        QCOMPARE(section(QStringLiteral("_ALAEM_ARGS")).value("alarm2Upper").toDouble(), 15.0);
        picture(QStringLiteral("ui-levels-limited.png"));

        // A touch ends the notice; the trigger page then shows the level
        // stored.
        mPage = mRig->open(QStringLiteral("qrc:/ui/TriggerComponent/Trigger.qml"));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))));
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 30000);
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("tab_Unit1"))));
        QTRY_COMPARE_WITH_TIMEOUT(
            mPage->property("currentTab").toString(), QStringLiteral("Unit1"), 30000);
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("channel_U1-2"))));
        QVERIFY(touch(mControls->root, waitItem(QStringLiteral("channel_") + mChannel)));
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(mPage, QStringLiteral("startLevelInput"))->property("controltext").toString(),
            QStringLiteral("-15V"), 30000);
        QCOMPARE(told.count(), 1);
    }

    // The range allowed reads in the interface's language (0, Chinese).
    void promptInChinese()
    {
        QVERIFY(rangeByTouch(QStringLiteral("10V")));
        QVERIFY(openOnChannel(QStringLiteral("Trigger")));
        QVERIFY(choose(mControls->root, waitItem(QStringLiteral("startTypeBox")), 0));
        mControls->setup.setLanguage(0);
        const bool typed = enterIn(QStringLiteral("startLevelInput"), QStringLiteral("99"));
        const bool prompted = QTest::qWaitFor([this] { return shown("checkErrorPopup"); }, 30000);
        const QString text = promptText();
        mControls->setup.setLanguage(1);
        QVERIFY(typed);
        QVERIFY(prompted);
        QCOMPARE(text, QString::fromUtf8("校验失败！\n允许范围：-15V 至 15V"));
    }

private:
    std::unique_ptr<LogCapture> mFirstStartLog;
    std::unique_ptr<QSignalSpy> mFirstStartTold;
};

QTEST_MAIN(TestLevels)
#include "tst_levels.moc"
