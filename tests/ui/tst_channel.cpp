// The channel screen in the real root window, with the thirteen controls
// wired as start-up wires them and a card in slot 1: a person opens the
// screen, changes settings with touches and the unit's file shows them; with
// a second card and a run active the switches and input settings are locked.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "view/DialogSupport.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "ProducerFeed.h"
#include "QuickTouch.h"
#include "RootControls.h"
#include "WarningRecorder.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

class TestChannelScreen : public PageTest
{
    Q_OBJECT

    QJsonObject config(const QString &file)
    {
        QFile f(mHub->root().appDir() + QStringLiteral("/config/") + file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }

    QSharedPointer<UnitBase> unit(quint16 id)
    {
        return mControls->channel.mChannelModel.modualMessage(id);
    }

    double voltageRange(quint16 id, const QString &ch) { return unit(id)->channelMessage(ch)->voltage->range; }
    double storedRange(const QString &file, const QString &ch)
    {
        return config(file).value(ch + "_CH_ARGS").toObject().value("inputVoltage_range").toDouble();
    }

    // Whether `attempt` is answered with the prompt that a run is active.
    bool refusedWhileRunning(const std::function<void()> &attempt)
    {
        ModalAnswerer answer(QStringLiteral("OK"), 30000);
        attempt();
        return QTest::qWaitFor([&] { return answer.answered(); }, 30000)
            && answer.shownText() == QStringLiteral("Measuring, unable to operate！");
    }

    // As the program sizes it (a run holds pool threads for good), with
    // the buffer files in the application folder and room on every disk.
    void readyToRun()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        mControls->unit.setStopSettleMs(50);
        BUFFER_PATH = mHub->root().appDir() + QStringLiteral("/buffer");
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
        mControls->measure.initArgs();
    }

private slots:
    void initTestCase()
    {
        makeRig(QStringLiteral("ChannelComponent"));
        QVERIFY(!interfaceFontFamily().isEmpty());

        QVERIFY(startRig());
        // A 30-channel card in slot 1, as the unit control reports it.
        mControls->channel.mChannelModel.onUnitConnChange(1, 0, true);
        mControls->channel.initArgs();
        QVERIFY(mRig->show());
    }

    // The main screen opens the channel screen in the root window's page
    // area; it shows the selected channel on the "Individual" page.
    void opens()
    {
        QQuickWindow *root = mControls->root;
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        QVERIFY(mPage);
        QVERIFY(QMetaObject::invokeMethod(root, "channelcontrol", Q_ARG(bool, true)));

        QCOMPARE(mControls->channel.getAllUnitName(), (QStringList { "Unit1", "Pulse" }));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "individualPage"), 30000);
        QCOMPARE(findItem(mPage, "channelBox")->property("currentText").toString(),
            QStringLiteral("U1-1"));
        QCOMPARE(findItem(mPage, "inputBox")->property("currentIndex").toInt(), 0);
        QVERIFY(findItem(mPage, "tab_Unit1"));
        QVERIFY(findItem(mPage, "tab_Pulse"));
    }

    // A range chosen on the "Individual" page is in the unit's file.
    void changesRangeByTouch()
    {
        QQuickItem *rangeBox = findItem(mPage, "rangeBox");
        QVERIFY(rangeBox);
        QVERIFY(choose(mControls->root, rangeBox, 2));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getRange(), QStringLiteral("100mV"), 30000);
        QCOMPARE(rangeBox->property("currentIndex").toInt(), 2);
        const QJsonObject stored = config("Unit1.conf").value("U1-1_CH_ARGS").toObject();
        QCOMPARE(stored.value("inputVoltage_range").toDouble(), 0.1);
        // The factory levels of 100 V were moved into the new range.
        QVERIFY(endNotice());
    }

    // Another channel chosen on the page shows its own settings.
    void choosesAnotherChannel()
    {
        QVERIFY(choose(mControls->root, findItem(mPage, "channelBox"), 3));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getChName(), QStringLiteral("U1-4"), 30000);
        QCOMPARE(findItem(mPage, "rangeBox")->property("currentText").toString(),
            mControls->channel.getRange());
        QVERIFY(choose(mControls->root, findItem(mPage, "channelBox"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getChName(), QStringLiteral("U1-1"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(findItem(mPage, "rangeBox")->property("currentIndex").toInt(), 2, 30000);
    }

    // The unit's list page: a switch touched in a row switches the channel
    // on, and the row follows.
    void listPageSwitch()
    {
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit1")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputList"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputRow_U1-2"), 30000);
        QQuickItem *row = findItem(mPage, "inputRow_U1-2");
        QQuickItem *box = findItem(row, "switch");
        QVERIFY(!box->property("checked").toBool());
        QVERIFY(touch(mControls->root, box));
        QTRY_VERIFY_WITH_TIMEOUT(gChannels.value(QStringLiteral("U1-2")), 30000);
        QVERIFY(gChOpens.contains(QStringLiteral("U1-2")));
        QCOMPARE(config("channel.conf").value("U1-2").toBool(), true);
        QVERIFY(box->property("checked").toBool());

        // A range chosen in a row.
        QVERIFY(choose(mControls->root, findItem(row, "range"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(unit(1)->channelMessage(QStringLiteral("U1-2"))->voltage->range,
            RANGE_VOLTAGE1.value(RANGE_VOLTAGE1_LABEL.at(1)), 30000);
        QCOMPARE(findItem(row, "range")->property("currentIndex").toInt(), 1);
        QVERIFY(box->property("checked").toBool());
        QVERIFY(endNotice());
        // A change in another row leaves this row's switch as it is.
        QVERIFY(choose(mControls->root, findItem(findItem(mPage, "inputRow_U1-4"), "range"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(unit(1)->channelMessage(QStringLiteral("U1-4"))->voltage->range,
            RANGE_VOLTAGE1.value(RANGE_VOLTAGE1_LABEL.at(1)), 30000);
        QVERIFY(box->property("checked").toBool());
        QVERIFY(endNotice());
    }

    // "Copy to": U1-1's settings go to the channel ticked in the popup.
    void copiesByTouch()
    {
        QVERIFY(touch(mControls->root, findItem(mPage, "copyButton")));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("copyPopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QCOMPARE(popup->property("source").toString(), QStringLiteral("U1-1"));
        QVERIFY(touch(mControls->root, findItem(mPage, "target_U1-3")));
        QCOMPARE(popup->property("targets").toStringList(), QStringList { "U1-3" });
        QVERIFY(touch(mControls->root, findItem(mPage, "applyButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
        QCOMPARE(unit(1)->channelMessage(QStringLiteral("U1-3"))->voltage->range, 0.1);
        QCOMPARE(config("Unit1.conf").value("U1-3_CH_ARGS").toObject().value("inputVoltage_range").toDouble(),
            0.1);
        // U1-2 was not ticked.
        QVERIFY(unit(1)->channelMessage(QStringLiteral("U1-2"))->voltage->range != 0.1);
        QVERIFY(endNotice());
    }

    // The display list and the pulse unit's pages load and show their rows.
    void otherPages()
    {
        QVERIFY(touch(mControls->root, findItem(mPage, "displayTab")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayRow_U1-1"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(mControls->channel.getAllDisplayData().size(), 30, 30000);

        // Another unit's tab opens on the sub-tab that is open.
        QVERIFY(touch(mControls->root, findItem(mPage, "inputTab")));
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Pulse")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "pulseRow_P1"), 30000);
        QCOMPARE(mControls->channel.getAllInputData().size(), 8);
        QVERIFY(touch(mControls->root, findItem(mPage, "displayTab")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayRow_P8"), 30000);

        // The front-panel unit keys move between the tabs of the list pages.
        emit mControls->screen.sigUnitSub();
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayRow_U1-1"), 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Individual")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "individualPage"), 30000);
        emit mControls->screen.sigChannelAdd();
        QCOMPARE(mControls->channel.getChName(), QStringLiteral("U1-2"));
    }

    // The pulse unit's input list: every column title shows whole in its
    // tile, and the count range reads as the data files name it. A picture
    // is left in the build folder for a person.
    void pulseInputTitlesAndRange()
    {
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Pulse")));
        QQuickItem *inputTab = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(inputTab = findItem(mPage, "inputTab"), 30000);
        QVERIFY(touch(mControls->root, inputTab));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "pulseRow_P1"), 30000);
        QQuickItem *header = findItem(mPage, "pulseTitles");
        QVERIFY(header);
        int titles = 0;
        for (QQuickItem *tile : header->childItems()) {
            if (tile->childItems().isEmpty())
                continue;
            QQuickItem *text = tile->childItems().first();
            const QString shown = text->property("text").toString();
            ++titles;
            QVERIFY2(text->property("contentWidth").toReal() <= tile->width()
                    && text->property("contentHeight").toReal() <= tile->height(),
                qPrintable(QStringLiteral("\"%1\" needs %2 x %3 in a tile of %4 x %5")
                               .arg(shown)
                               .arg(text->property("contentWidth").toReal())
                               .arg(text->property("contentHeight").toReal())
                               .arg(tile->width())
                               .arg(tile->height())));
        }
        QCOMPARE(titles, 10);
        QQuickItem *range = findItem(findItem(mPage, "pulseRow_P1"), "range");
        QVERIFY(range);
        QCOMPARE(range->property("displayText").toString(), QStringLiteral("1000Mc"));
        const QImage shot
            = QGuiApplication::primaryScreen()->grabWindow(mControls->root->winId()).toImage();
        QVERIFY(shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/ui-channel-pulse-input.png")));
    }

    // With two cards and a run active: the switches and the input settings
    // that the units were set up with show disabled on the "Individual"
    // page and on the list pages, a touch says why (prompt 52), and the
    // setters, the root signal of the list pages and the copy refuse the same
    // way; the registry refuses a peer's change without a prompt. Colour and
    // display scale stay free, and another channel can be looked at. After
    // the stop all is free again.
    void lockedDuringRun()
    {
        QQuickWindow *window = mControls->root;
        ChannelControl &channel = mControls->channel;
        ChannelModel &registry = channel.mChannelModel;
        UnitControl &hub = mControls->unit;
        readyToRun();
        registry.onUnitConnChange(2, 0, true);
        QVERIFY(touch(window, findItem(mPage, "tab_Unit1")));
        QVERIFY(touch(window, findItem(mPage, "tab_Individual")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "tab_Unit2"), 30000);
        channel.setUnitName(QStringLiteral("Unit1"));
        channel.setChName(QStringLiteral("U1-1"));
        channel.setRange(QStringLiteral("100V"));
        channel.setChSwitch(true);
        registry.listValChange(QStringLiteral("Unit2"), QStringLiteral("U2-1"),
            QStringLiteral("range"), RANGE_VOLTAGE1_LABEL.indexOf(QStringLiteral("2V")));
        QVERIFY(endNotice());
        feed::openPulse(registry, QStringLiteral("P1"));
        QCOMPARE(voltageRange(1, QStringLiteral("U1-1")), 100.0);

        emit mControls->screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isbegins").toBool(), 30000);

        // The "Individual" page.
        QQuickItem *rangeBox = findItem(mPage, "rangeBox");
        QVERIFY(!rangeBox->isEnabled());
        QVERIFY(!findItem(mPage, "inputBox")->isEnabled());
        QVERIFY(!findItem(mPage, "switchBox")->isEnabled());
        QVERIFY(findItem(mPage, "colorBox")->isEnabled());
        QVERIFY(findItem(mPage, "upperInput")->isEnabled());
        QTest::qWait(100);
        QVERIFY(window->screen()->grabWindow(window->winId()).toImage().save(
            QStringLiteral(KORVANTA_BUILD_DIR "/ui-channel-run.png")));
        QVERIFY(refusedWhileRunning([&] { QVERIFY(touch(window, rangeBox)); }));
        QVERIFY(!rangeBox->property("popup").value<QObject *>()->property("visible").toBool());
        QVERIFY(refusedWhileRunning([&] { channel.setRange(QStringLiteral("10V")); }));
        QVERIFY(refusedWhileRunning([&] { channel.setInputTypeIndex(QStringLiteral("Tc")); }));
        QVERIFY(refusedWhileRunning([&] { channel.setChSwitch(false); }));
        QCOMPARE(channel.getRange(), QStringLiteral("100V"));
        QCOMPARE(channel.getInputTypeIndex(), QStringLiteral("Voltage"));
        QCOMPARE(rangeBox->property("currentText").toString(), QStringLiteral("100V"));
        QCOMPARE(voltageRange(1, QStringLiteral("U1-1")), 100.0);
        QCOMPARE(storedRange(QStringLiteral("Unit1.conf"), QStringLiteral("U1-1")), 100.0);
        QVERIFY(gChannels.value(QStringLiteral("U1-1")));
        // The scale and the colour stay free.
        channel.setUpperLimit(120);
        QCOMPARE(unit(1)->getDisplayOfInput(QStringLiteral("U1-1"), -1)->upper, 120.0);
        channel.setChColor(QStringLiteral("#00FF00"));
        QCOMPARE(unit(1)->channelMessage(QStringLiteral("U1-1"))->color, QColor("#00FF00"));
        // Another channel is shown without a word.
        PromptWin::instance()->hide();
        QVERIFY(choose(window, findItem(mPage, "channelBox"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(channel.getChName(), QStringLiteral("U1-2"), 30000);
        QCOMPARE(rangeBox->property("currentText").toString(), channel.getRange());
        QTest::qWait(100);
        QVERIFY(!PromptWin::instance()->isVisible());

        // The second card's list page, on its "Input" rows (the tab opens on
        // the sub-tab the list pages were left on).
        QVERIFY(touch(window, findItem(mPage, "tab_Unit2")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputTab"), 30000);
        QVERIFY(touch(window, findItem(mPage, "inputTab")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputRow_U2-1"), 30000);
        QQuickItem *row = findItem(mPage, "inputRow_U2-1");
        QVERIFY(!findItem(row, "range")->isEnabled());
        QVERIFY(!findItem(row, "switch")->isEnabled());
        QVERIFY(findItem(row, "color")->isEnabled());
        QVERIFY(!findItem(mPage, "copyButton")->isEnabled());
        QVERIFY(refusedWhileRunning([&] { QVERIFY(touch(window, findItem(row, "range"))); }));
        QVERIFY(refusedWhileRunning([&] {
            QVERIFY(QMetaObject::invokeMethod(window, "contchange", Q_ARG(QString, "Unit2"),
                Q_ARG(QString, "U2-1"), Q_ARG(QString, "range"), Q_ARG(QVariant, 8)));
        }));
        QCOMPARE(voltageRange(2, QStringLiteral("U2-1")), 2.0);
        QCOMPARE(storedRange(QStringLiteral("Unit2.conf"), QStringLiteral("U2-1")), 2.0);
        QCOMPARE(findItem(row, "range")->property("currentText").toString(), QStringLiteral("2V"));
        QVERIFY(refusedWhileRunning([&] {
            channel.setCopyData(QJsonObject { { "sourceCh", "U2-1" },
                { "copyTo", QJsonArray { "U2-2" } } });
        }));
        QVERIFY(voltageRange(2, QStringLiteral("U2-2")) != 2.0);
        PromptWin::instance()->hide();
        QVERIFY(QMetaObject::invokeMethod(window, "contchange", Q_ARG(QString, "Unit2"),
            Q_ARG(QString, "U2-1"), Q_ARG(QString, "color"), Q_ARG(QVariant, "#FF0000")));
        QCOMPARE(unit(2)->channelMessage(QStringLiteral("U2-1"))->color, QColor("#FF0000"));
        // A peer's switch: refused, no prompt on the instrument.
        registry.listValChange(QStringLiteral("Unit2"), QStringLiteral("U2-3"),
            QStringLiteral("switch"), true, false);
        QVERIFY(!gChannels.value(QStringLiteral("U2-3")));
        QVERIFY(!PromptWin::instance()->isVisible());

        emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(findItem(row, "range")->isEnabled(), 30000);
        QVERIFY(findItem(mPage, "copyButton")->isEnabled());
        QVERIFY(touch(window, findItem(mPage, "tab_Individual")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "individualPage"), 30000);
        channel.setUnitName(QStringLiteral("Unit1"));
        channel.setChName(QStringLiteral("U1-1"));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "rangeBox")->isEnabled(), 30000);
        channel.setRange(QStringLiteral("10V"));
        QCOMPARE(voltageRange(1, QStringLiteral("U1-1")), 10.0);
        QCOMPARE(storedRange(QStringLiteral("Unit1.conf"), QStringLiteral("U1-1")), 10.0);
        channel.setChSwitch(false);
        QVERIFY(!gChannels.value(QStringLiteral("U1-1")));
        registry.setChSwitch(QStringLiteral("P1"), false);
    }

    // During a run a drag on a unit's list scrolls it as it does with no
    // run, also when it starts on a locked cell (on the "Input" rows most
    // cells are), and says nothing; only a tap on a locked cell says why.
    void dragScrollsDuringRun()
    {
        QQuickWindow *window = mControls->root;
        UnitControl &hub = mControls->unit;
        readyToRun();
        feed::openPulse(mControls->channel.mChannelModel, QStringLiteral("P1"));
        auto closePulse = qScopeGuard([this] {
            mControls->channel.mChannelModel.setChSwitch(QStringLiteral("P1"), false);
        });
        QVERIFY(touch(window, findItem(mPage, "tab_Unit1")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputTab"), 30000);
        QVERIFY(touch(window, findItem(mPage, "inputTab")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputRow_U1-2"), 30000);
        QQuickItem *list = findItem(mPage, "inputRows");
        QVERIFY(list);
        QVERIFY(list->property("contentHeight").toReal() > list->height() + 200);
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());

        emit mControls->screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isbegins").toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!hub.inSequence(), 30000);
        QQuickItem *cell = findItem(findItem(mPage, "inputRow_U1-2"), "range");
        QVERIFY(cell && !cell->isEnabled());

        // A person's finger on the locked range cell, moved up by 200 px.
        const qreal startY = list->property("contentY").toReal();
        {
            ModalAnswerer prompt(QString(), 30000);
            const QPoint from
                = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(window, from - QPoint(0, 20 * step), 20);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 200), 20);
            QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toReal() > startY + 100, 30000);
            QTest::qWait(300);
            QVERIFY2(!prompt.answered(), qPrintable(prompt.shownText()));
        }
        QVERIFY(!PromptWin::instance()->isVisible());

        // A tap on a locked cell, now in view.
        QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), 30000);
        QQuickItem *shown = nullptr;
        for (int n = 30; n >= 1 && !shown; --n) {
            QQuickItem *row = findItem(mPage, QStringLiteral("inputRow_U1-%1").arg(n));
            if (!row)
                continue;
            const QPointF at = row->mapToItem(list, QPointF(0, row->height() / 2));
            if (at.y() > 0 && at.y() < list->height())
                shown = findItem(row, "range");
        }
        QVERIFY(shown);
        QVERIFY(refusedWhileRunning([&] { QVERIFY(touch(window, shown)); }));
    }

    // Leaving the screen announces the close.
    void closes()
    {
        QSignalSpy closed(&mControls->channel, &ChannelControl::sigChPanelClose);
        QVERIFY(QMetaObject::invokeMethod(mControls->root, "channelcontrol", Q_ARG(bool, false)));
        QCOMPARE(closed.size(), 1);
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }

    // With a second card, a unit tab touched while the "Display" sub-tab is
    // open shows that unit's rows there, and an edit in them is that unit's.
    void displayTabFollowsUnit()
    {
        // The instrument's screen size: every column of the lists shows.
        mControls->screen.setKeyFullScreen(false);
        mControls->channel.mChannelModel.onUnitConnChange(2, 0, true);
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        QVERIFY(mPage);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "tab_Unit2"), 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit1")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayTab"), 30000);
        QVERIFY(touch(mControls->root, findItem(mPage, "displayTab")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayRow_U1-3"), 30000);

        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit2")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayRow_U2-3"), 30000);
        QVERIFY(findItem(mPage, "displayList"));
        QVERIFY(!findItem(mPage, "displayRow_U1-3"));
        QVERIFY(choose(mControls->root, findItem(findItem(mPage, "displayRow_U2-3"), "displayType"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(unit(2)->channelMessage(QStringLiteral("U2-3"))->voltage->display.displayType), 1,
            30000);
        QCOMPARE(config("Unit2.conf").value("U2-3_CH_ARGS").toObject().value("inputVoltage_displayType").toInt(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(findItem(mPage, "displayRow_U2-3"), "upper")->isVisible(), 30000);
        QTest::qWait(100);
        const QImage shot
            = QGuiApplication::primaryScreen()->grabWindow(mControls->root->winId()).toImage();
        QVERIFY(shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/ui-channel-display-unit2.png")));
        // Back on the input rows, another tab keeps them.
        QVERIFY(touch(mControls->root, findItem(mPage, "inputTab")));
        QVERIFY(touch(mControls->root, findItem(mPage, "tab_Unit1")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "inputRow_U1-3"), 30000);
    }

    // A scale whose upper end would not lie above its lower end is refused
    // with the prompt that says so, on the "Individual" page and in a row
    // of the display list; the scale stays as it was.
    void displayLimitsInOrder_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("individual") << false;
        QTest::newRow("display list") << true;
    }
    void displayLimitsInOrder()
    {
        QFETCH(bool, list);
        QQuickWindow *window = mControls->root;
        // Typing takes the keyboard focus of the window.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QString ch = list ? QStringLiteral("U1-5") : QStringLiteral("U1-1");
        mPage = mRig->open(QStringLiteral("qrc:/ui/ChannelComponent/Channel.qml"));
        QVERIFY(mPage);
        QQuickItem *fields = nullptr;
        if (list) {
            QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "tab_Unit1"), 30000);
            QVERIFY(touch(window, findItem(mPage, "tab_Unit1")));
            QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "displayTab"), 30000);
            QVERIFY(touch(window, findItem(mPage, "displayTab")));
            QTRY_VERIFY_WITH_TIMEOUT((fields = findItem(mPage, "displayRow_" + ch)) != nullptr, 30000);
            QVERIFY(choose(window, findItem(fields, "displayType"), 1));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((fields = findItem(mPage, "individualPage")) != nullptr, 30000);
            mControls->channel.setUnitName(QStringLiteral("Unit1"));
            mControls->channel.setChName(ch);
            QVERIFY(choose(window, findItem(fields, "displayTypeBox"), 1));
        }
        const QString upperField = list ? QStringLiteral("upper") : QStringLiteral("upperInput");
        const QString lowerField = list ? QStringLiteral("lower") : QStringLiteral("lowerInput");
        const DisplayArg &display = unit(1)->channelMessage(ch)->voltage->display;
        QTRY_COMPARE_WITH_TIMEOUT(int(display.displayType), 1, 30000);
        auto enter = [&](const QString &field, const QString &value) {
            QQuickItem *input = nullptr;
            return QTest::qWaitFor(
                       [&] {
                           input = findItem(list ? findItem(mPage, "displayRow_" + ch) : fields, field);
                           return input && input->isVisible();
                       },
                       30000)
                && PageTest::enter(input, value);
        };
        QObject *prompt = window->findChild<QObject *>(QStringLiteral("limitPopup"));
        QVERIFY(prompt);
        QVERIFY(enter(upperField, "5"));
        QTRY_COMPARE_WITH_TIMEOUT(display.upper, 5.0, 30000);
        QVERIFY(enter(lowerField, "1"));
        QTRY_COMPARE_WITH_TIMEOUT(display.lower, 1.0, 30000);

        for (const auto &entry : { qMakePair(upperField, QStringLiteral("0.5")),
                 qMakePair(lowerField, QStringLiteral("5")) }) {
            QVERIFY(enter(entry.first, entry.second));
            QTRY_VERIFY_WITH_TIMEOUT(prompt->property("visible").toBool(), 30000);
            QMetaObject::invokeMethod(prompt, "close");
            QTRY_VERIFY_WITH_TIMEOUT(!prompt->property("visible").toBool(), 30000);
            QCOMPARE(display.upper, 5.0);
            QCOMPARE(display.lower, 1.0);
        }
        const QJsonObject stored = config("Unit1.conf").value(ch + "_CH_ARGS").toObject();
        QCOMPARE(stored.value("inputVoltage_upper").toDouble(), 5.0);
        QCOMPARE(stored.value("inputVoltage_lower").toDouble(), 1.0);
    }

    // The pages' texts have their Chinese form.
    void chineseTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        for (const char *text : { "CH Select", "CH Switch", "Color" })
            QTest::newRow(text) << "Cardone" << text;
        for (const char *text : { "Range", "Burn Out", "Measurable range 5%rh to 95%rh" })
            QTest::newRow(text) << "CardOneInput" << text;
        for (const char *text : { "Zero Position", "Upper" })
            QTest::newRow(text) << "CardOneDisplay" << text;
        QTest::newRow("Zero Adjust") << "Input" << "Zero Adjust";
        QTest::newRow("Copy to") << "CardItem" << "Copy to";
        QTest::newRow("Apply") << "Copy" << "Apply";
        for (const char *text : { "Individual", "Unit1", "Remote7", "Pulse", "Voltage", "Upper/Lower" })
            QTest::newRow(text) << "ChannelComponent" << text;
    }

    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(hasChinese(context, source));
    }
};

QTEST_MAIN(TestChannelScreen)
#include "tst_channel.moc"
