// The main screen in the real root window with the controls wired as the
// program wires them: the one waveform item and its life, the display
// choices, the title bar's gauges under the power word and its fields, the
// key lock, monitor mode, full screen and its ways out, the help manual, the
// menu and the touch test. A screenshot is left in the build folder for a
// person.
#include "HelpManual.h"
#include "ModalAnswerer.h"
#include "PageRig.h"
#include "QuickTouch.h"

#include "model/TableValueModel.h"
#include "view/PDFItem.h"
#include "view/WavePaintedItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString PowerMode = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");

// The item `name` in the visual tree below `top` (delegates of repeaters
// and loaded pages included); null when there is none.
QQuickItem *below(QQuickItem *top, const QString &name)
{
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = below(child, name))
            return found;
    }
    return nullptr;
}
QQuickItem *item(QQuickWindow *window, const char *name)
{
    return below(window->contentItem(), QLatin1String(name));
}

void click(QQuickWindow *window, QQuickItem *target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

const int kGenerous = 30000;

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The text items below `top` that a view shows (its cells), with their texts.
QList<QQuickItem *> textsBelow(QQuickItem *top)
{
    QList<QQuickItem *> texts;
    for (QQuickItem *child : top->childItems()) {
        if (child->inherits("QQuickText") && child->isVisible())
            texts << child;
        texts << textsBelow(child);
    }
    return texts;
}

// A drag by a finger from `from` by `dy` pixels, in small steps.
void drag(QQuickWindow *window, QPoint from, int dy)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 20;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, from + QPoint(0, dy * i / steps), 16);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy), 16);
}

// The help manual's item in the visual tree below `top`.
PDFItem *pdfBelow(QQuickItem *top)
{
    for (QQuickItem *child : top->childItems()) {
        if (auto *pdf = qobject_cast<PDFItem *>(child))
            return pdf;
        if (PDFItem *found = pdfBelow(child))
            return found;
    }
    return nullptr;
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3
        && qAbs(a.blue() - b.blue()) <= 3;
}

void sendKey(ScreenControl &screen, QObject *target, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    screen.eventFilter(target, &event);
}

} // namespace

class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        mRig.reset(new PageRig(QStringLiteral("MainComponent")));
        mRig->hub().root().writeFile(PowerMode, "0\n");
        QVERIFY(mRig->start());
        // The instrument's own screen size.
        controls().screen.setKeyFullScreen(false);
        QVERIFY(mRig->show());
        controls().screen.setPollInterval(24 * 3600 * 1000);
    }
    void cleanup()
    {
        const QStringList warnings = mRig->takeWarnings();
        mRig.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Exactly one waveform item exists, inside the page area, and it is the
    // one the screen control holds: also after the alarm list was shown.
    void oneLiveWaveItem()
    {
        QQuickWindow *window = controls().root;
        const QList<WavePaintedItem *> items = window->findChildren<WavePaintedItem *>();
        QCOMPARE(items.size(), 1);
        WavePaintedItem *wave = items.first();
        QCOMPARE(controls().screen.getWaveItem(), wave);
        QQuickItem *area = item(window, "mainScreenArea");
        QVERIFY(area);
        QVERIFY(area->isAncestorOf(wave));
        QPointer<WavePaintedItem> alive(wave);

        QQuickItem *page = item(window, "mainPage");
        page->setProperty("displayIndex", 3);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "alarmLabel1"), 10000);
        QVERIFY(alive);
        QVERIFY(!wave->isVisible());
        page->setProperty("displayIndex", 0);
        QVERIFY(alive);
        QTRY_VERIFY_WITH_TIMEOUT(wave->isVisible(), 10000);
        QCOMPARE(window->findChildren<WavePaintedItem *>().size(), 1);
        QCOMPARE(AppControls::findWaveItem(window), wave);
    }

    void gaugesFollowThePowerWord()
    {
        QQuickWindow *window = controls().root;
        // Battery 1 at 60 %, battery 2 at 90 %, external power.
        mRig->hub().root().writeFile(PowerMode, QByteArray::number(795 | 825 << 20, 16) + '\n');
        controls().screen.fileChange();
        QQuickItem *gauge1 = item(window, "battery1");
        QQuickItem *gauge2 = item(window, "battery2");
        QVERIFY(gauge1 && gauge2);
        QCOMPARE(gauge1->property("value").toInt(), 60);
        QCOMPARE(gauge2->property("value").toInt(), 90);
        QQuickItem *fill1 = below(gauge1, QStringLiteral("fill"));
        QQuickItem *fill2 = below(gauge2, QStringLiteral("fill"));
        QVERIFY(fill2->width() > fill1->width());
        QCOMPARE(fill1->property("color").value<QColor>(), QColor("#f5a623"));
        QVERIFY(item(window, "plugIcon")->isVisible());

        // On battery: the discharge table and the other colour.
        mRig->hub().root().writeFile(
            PowerMode, QByteArray::number(730 | 1 << 12 | 730 << 20, 16) + '\n');
        // Two polls count the change; the third shows it.
        for (int i = 0; i < 3; ++i)
            controls().screen.fileChange();
        QCOMPARE(gauge1->property("value").toInt(), 50);
        QCOMPARE(fill1->property("color").value<QColor>(), QColor("#9fc930"));
        QVERIFY(!item(window, "plugIcon")->isVisible());
    }

    void monitorButton()
    {
        QQuickWindow *window = controls().root;
        QSignalSpy monitor(&controls().screen, &ScreenControl::sigMonitorState);
        click(window, item(window, "monitorButton"));
        QTRY_COMPARE_WITH_TIMEOUT(controls().screen.getMonitorState(), true, 10000);
        // During a run the screen says why instead.
        controls().screen.setMonitorState(false);
        window->setProperty("isbegins", true);
        click(window, item(window, "monitorButton"));
        QTRY_COMPARE_WITH_TIMEOUT(window->property("monitorPopup").toBool(), true, 10000);
        QCOMPARE(controls().screen.getMonitorState(), false);
        QTRY_COMPARE_WITH_TIMEOUT(controls().screen.getUiPrompt(), true, 10000);
    }

    // During a run the title bar's interval is the run's: it looks disabled
    // and a touch on it says why (prompt 52) instead of opening its list;
    // the other fields of the title bar still open theirs.
    void titleIntervalSaysWhy()
    {
        QQuickWindow *window = controls().root;
        QQuickItem *interval = item(window, "titleInterval");
        QQuickItem *timeDiv = item(window, "titleTimeDiv");
        QVERIFY(interval && timeDiv);
        window->setProperty("isbegins", true);
        QVERIFY(!interval->isEnabled());
        {
            ModalAnswerer answer(QStringLiteral("OK"), kGenerous);
            click(window, interval);
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), kGenerous);
            QCOMPARE(answer.shownText(), QStringLiteral("Measuring, unable to operate！"));
        }
        QVERIFY(!interval->property("popup").value<QObject *>()->property("visible").toBool());
        click(window, timeDiv);
        QTRY_VERIFY_WITH_TIMEOUT(
            timeDiv->property("popup").value<QObject *>()->property("visible").toBool(), kGenerous);
    }

    // A menu entry whose page is part of the build opens it and tells its
    // control; one whose page is not opens nothing.
    void menuOpensExistingPages()
    {
        QQuickWindow *window = controls().root;
        QSignalSpy measure(window, SIGNAL(measurecontrol(bool)));
        click(window, item(window, "menuMeasure"));
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "measurePage"), 10000);
        QCOMPARE(measure.count(), 1);
        QCOMPARE(measure.first().first().toBool(), true);

        QQuickItem *middle = item(window, "mainMiddle");
        QVERIFY(QMetaObject::invokeMethod(middle, "openArea", Q_ARG(QVariant, 5)));
        // The panel's Esc closes the page.
        emit controls().screen.sigKeyEscape();
        QTRY_VERIFY_WITH_TIMEOUT(!item(window, "measurePage"), 10000);
        QCOMPARE(measure.last().first().toBool(), false);
    }

    // The menu's highlight follows the page shown: the entry of the page
    // open, and none once it closed, however it closed.
    void menuHighlightFollowsThePage_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::newRow("panel Esc") << "escape";
        QTest::newRow("its entry again") << "entry";
    }
    void menuHighlightFollowsThePage()
    {
        QFETCH(QString, closedBy);
        QQuickWindow *window = controls().root;
        QQuickItem *measure = item(window, "menuMeasure");
        QQuickItem *channel = item(window, "menuChannel");
        auto highlighted = [](QQuickItem *entry) { return entry->property("keyDown").toBool(); };
        click(window, measure);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "measurePage"), kGenerous);
        QVERIFY(highlighted(measure));
        // The panel's menu key moves on to the next page: its entry alone.
        emit controls().screen.sigMenuBarCycle();
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "channelPage"), kGenerous);
        QVERIFY(highlighted(channel));
        QVERIFY(!highlighted(measure));

        if (closedBy == QLatin1String("escape"))
            emit controls().screen.sigKeyEscape();
        else
            click(window, channel);
        QTRY_VERIFY_WITH_TIMEOUT(!item(window, "channelPage"), kGenerous);
        QVERIFY(!highlighted(channel));
        QVERIFY(!highlighted(measure));
    }

    // The panel's Esc during the key test is a key under test: it is marked,
    // and it ends the key test alone; the next Esc leaves the system setup.
    void escapeInTheKeyTest()
    {
        QQuickWindow *window = controls().root;
        ScreenControl &screen = controls().screen;
        SystemSetupControl &setup = controls().setup;
        screen.setBootPage(true);
        QQuickItem *entry = item(window, "menuSystemSetting");
        click(window, entry);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "systemSetupPage"), kGenerous);
        QPointer<QQuickItem> page = item(window, "systemSetupPage");
        QVERIFY(QMetaObject::invokeMethod(page, "openKeyTest"));
        QPointer<QObject> keyTest = page->findChild<QObject *>(QStringLiteral("keyTestPopup"));
        QVERIFY(keyTest);
        QTRY_VERIFY_WITH_TIMEOUT(keyTest->property("opened").toBool(), kGenerous);
        QVERIFY(setup.getKeyTestMode());

        sendKey(screen, window, QEvent::KeyPress, Qt::Key_Escape);
        sendKey(screen, window, QEvent::KeyRelease, Qt::Key_Escape);
        QVERIFY(setup.getKeyEsc());
        QTRY_VERIFY_WITH_TIMEOUT(!keyTest || !keyTest->property("visible").toBool(), kGenerous);
        QVERIFY(!setup.getKeyTestMode());
        QTest::qWait(100);
        QVERIFY2(page, "the system setup closed with the key test");
        QCOMPARE(item(window, "systemSetupPage"), page.data());
        QVERIFY(entry->property("keyDown").toBool());

        sendKey(screen, window, QEvent::KeyPress, Qt::Key_Escape);
        sendKey(screen, window, QEvent::KeyRelease, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!item(window, "systemSetupPage"), kGenerous);
        QVERIFY(!entry->property("keyDown").toBool());
    }

    // One Esc, pressed and released as a keyboard or the panel (with Ctrl
    // held) sends it through the application, closes one level: the popup
    // over a page, and the page stays until the next Esc.
    void escapeClosesOneLevel_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<int>("mods");
        const struct
        {
            const char *name;
            const char *menu;
            const char *page;
            const char *popup;
        } popups[] = {
            { "key test", "menuSystemSetting", "systemSetupPage", "keyTestPopup" },
            { "trigger copy to", "menuTrigger", "triggerPage", "copyPopup" },
            { "unit registration", "menuUnit", "unitPage", "registrationPopup" },
        };
        for (const auto &row : popups) {
            QTest::newRow(qPrintable(QStringLiteral("%1, keyboard").arg(row.name)))
                << row.menu << row.page << row.popup << int(Qt::NoModifier);
            QTest::newRow(qPrintable(QStringLiteral("%1, panel").arg(row.name)))
                << row.menu << row.page << row.popup << int(Qt::ControlModifier);
        }
    }
    void escapeClosesOneLevel()
    {
        QFETCH(QString, menu);
        QFETCH(QString, pageName);
        QFETCH(QString, popup);
        QFETCH(int, mods);
        QQuickWindow *window = controls().root;
        controls().installEventFilters(*QCoreApplication::instance());
        controls().screen.setBootPage(true);
        QQuickItem *entry = item(window, qPrintable(menu));
        click(window, entry);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, qPrintable(pageName)), kGenerous);
        QPointer<QQuickItem> page = item(window, qPrintable(pageName));
        QPointer<QObject> opened;
        if (popup == QLatin1String("keyTestPopup")) {
            QVERIFY(QMetaObject::invokeMethod(page, "openKeyTest"));
            opened = page->findChild<QObject *>(popup);
        } else if (popup == QLatin1String("copyPopup")) {
            // The pulse unit's page is there without a card.
            QVERIFY(QMetaObject::invokeMethod(page, "openTab", Q_ARG(QVariant, "Pulse")));
            QTRY_VERIFY_WITH_TIMEOUT(opened = page->findChild<QObject *>(popup), kGenerous);
            QVERIFY(QMetaObject::invokeMethod(opened, "open"));
        } else {
            opened = page->property("registration").value<QObject *>();
            QVERIFY(opened);
            QVERIFY(QMetaObject::invokeMethod(opened, "open"));
        }
        QVERIFY(opened);
        QTRY_VERIFY_WITH_TIMEOUT(opened->property("opened").toBool(), kGenerous);

        QTest::keyPress(window, Qt::Key_Escape, Qt::KeyboardModifiers(mods));
        QTest::keyRelease(window, Qt::Key_Escape, Qt::KeyboardModifiers(mods));
        QTRY_VERIFY_WITH_TIMEOUT(!opened || !opened->property("visible").toBool(), kGenerous);
        QTest::qWait(100);
        QVERIFY2(page, "the page closed with its popup");
        QCOMPARE(item(window, qPrintable(pageName)), page.data());
        QVERIFY(entry->property("keyDown").toBool());
        QVERIFY(!controls().setup.getKeyTestMode());

        QTest::keyPress(window, Qt::Key_Escape, Qt::KeyboardModifiers(mods));
        QTest::keyRelease(window, Qt::Key_Escape, Qt::KeyboardModifiers(mods));
        QTRY_VERIFY_WITH_TIMEOUT(!item(window, qPrintable(pageName)), kGenerous);
        QVERIFY(!entry->property("keyDown").toBool());
    }

    // The messages without buttons close at a touch on the message itself
    // (as at a touch beside it).
    void tapClosesMessage_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<QString>("popup");
        QTest::newRow("monitor mode during a run") << QByteArray("monitorPopup") << "monitorPopup";
        QTest::newRow("verification failed") << QByteArray("showcheckerror") << "checkErrorPopup";
        QTest::newRow("empty value") << QByteArray("showisempty") << "emptyPopup";
        QTest::newRow("limits out of order") << QByteArray("showpup") << "limitPopup";
    }
    void tapClosesMessage()
    {
        QFETCH(QByteArray, flag);
        QFETCH(QString, popup);
        QQuickWindow *window = controls().root;
        QObject *message = item(window, "mainScreenArea")->findChild<QObject *>(popup);
        QVERIFY(message);
        window->setProperty(flag, true);
        QTRY_VERIFY_WITH_TIMEOUT(message->property("opened").toBool(), kGenerous);
        QVERIFY(controls().screen.getUiPrompt());
        click(window, message->property("contentItem").value<QQuickItem *>());
        QTRY_VERIFY_WITH_TIMEOUT(!message->property("visible").toBool(), kGenerous);
        QCOMPARE(window->property(flag).toBool(), false);
        QVERIFY(!controls().screen.getUiPrompt());
    }

    // Esc in the folder chooser opened from the save settings goes back to
    // them, as the chooser's own "Return" does.
    void escapeInFolderChooser()
    {
        QQuickWindow *window = controls().root;
        controls().installEventFilters(*QCoreApplication::instance());
        controls().screen.setBootPage(true);
        QQuickItem *middle = item(window, "mainMiddle");
        QVariant save;
        QVERIFY(QMetaObject::invokeMethod(
            middle, "areaIndex", Q_RETURN_ARG(QVariant, save), Q_ARG(QVariant, "Save")));
        QVERIFY(QMetaObject::invokeMethod(middle, "openArea", Q_ARG(QVariant, save)));
        QQuickItem *select = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(select = item(window, "autoSelect"), kGenerous);
        click(window, select);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "filePage"), kGenerous);
        QCOMPARE(window->property("operatorFileObj").toString(), QStringLiteral("AutoSave"));

        QTest::keyPress(window, Qt::Key_Escape, Qt::ControlModifier);
        QTest::keyRelease(window, Qt::Key_Escape, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "savePage"), kGenerous);
        QCOMPARE(middle->property("openIndex").toInt(), save.toInt());
        QVERIFY(!item(window, "filePage"));
        QCOMPARE(window->property("operatorFileObj").toString(), QString());
    }

    // Esc in the package chooser opened from the upgrade popup goes back one
    // level at a time, as in the save settings' chooser: the chooser (the
    // popup shows again), then the popup, then the system setup page.
    void escapeInUpgradeChooser()
    {
        QQuickWindow *window = controls().root;
        controls().installEventFilters(*QCoreApplication::instance());
        controls().screen.setBootPage(true);
        const auto escape = [window] {
            QTest::keyPress(window, Qt::Key_Escape, Qt::ControlModifier);
            QTest::keyRelease(window, Qt::Key_Escape, Qt::ControlModifier);
        };
        click(window, item(window, "menuSystemSetting"));
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "systemSetupPage"), kGenerous);
        QPointer<QQuickItem> page = item(window, "systemSetupPage");
        QVERIFY(QMetaObject::invokeMethod(
            page, "openTab", Q_ARG(QVariant, page->property("systemInfoIndex"))));
        QQuickItem *upgrade = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(upgrade = item(window, "upgradeButton"), kGenerous);
        click(window, upgrade);
        QPointer<QObject> popup = page->findChild<QObject *>(QStringLiteral("upgradePopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kGenerous);
        QQuickItem *select = popup->findChild<QQuickItem *>(QStringLiteral("upgradeSelect"));
        QVERIFY(select);
        click(window, select);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "filePage"), kGenerous);
        QCOMPARE(window->property("operatorFileObj").toString(), QStringLiteral("Systemupgrade"));

        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!page || (popup && popup->property("opened").toBool()), kGenerous);
        QVERIFY2(page, "Esc in the chooser closed the system setup page");
        QVERIFY(!item(window, "filePage"));
        QCOMPARE(window->property("operatorFileObj").toString(), QString());

        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), kGenerous);
        QTest::qWait(100);
        QVERIFY2(page, "Esc on the upgrade popup closed the system setup page");

        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!page, kGenerous);
    }

    // English texts shown whole where they show: the system setup's tabs and
    // rows, the first tab of the alarm and trigger screens, and the kinds of
    // alarm in the alarm list in the alarm page's words.
    void englishTexts_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("text");
        QTest::newRow("general tab") << "System Setting" << "General Setting";
        QTest::newRow("operation error") << "System Setting" << "Operation Error Prevention";
        QTest::newRow("power filter") << "System Setting" << "50 Hz";
        QTest::newRow("alarm basic tab") << "Alarm" << "Basic Setting";
        QTest::newRow("trigger basic tab") << "Trigger" << "Basic Setting";
        QTest::newRow("window alarm") << "" << "Window";
        QTest::newRow("level alarm") << "" << "Level";
    }
    void englishTexts()
    {
        QFETCH(QString, area);
        QFETCH(QString, text);
        QQuickWindow *window = controls().root;
        if (area.isEmpty()) {
            QJsonArray log;
            for (const char *kind : { "window", "level" })
                log.append(QJsonObject { { "id", log.size() + 1 }, { "alarm", "ALM1" },
                    { "chName", "U1-1" }, { "error", kind },
                    { "startTime", "2026-01-01 10:00:00" }, { "stopTime", "" } });
            controls().alarm.setAlarmMessage(log);
            item(window, "mainPage")->setProperty("displayIndex", 3);
        } else {
            QQuickItem *middle = item(window, "mainMiddle");
            QVariant index;
            QVERIFY(QMetaObject::invokeMethod(
                middle, "areaIndex", Q_RETURN_ARG(QVariant, index), Q_ARG(QVariant, area)));
            QVERIFY(QMetaObject::invokeMethod(middle, "openArea", Q_ARG(QVariant, index)));
        }
        QQuickItem *shown = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QQuickItem *label : textsBelow(window->contentItem())) {
                    if (label->property("text").toString() == text)
                        shown = label;
                }
                return shown != nullptr;
            }(),
            kGenerous);
        QVERIFY2(!shown->property("truncated").toBool(), qPrintable(text));
        if (text != QLatin1String("Basic Setting"))
            return;
        // A tab follows its text: the instrument's screen draws it wider
        // than this one does.
        QFont wider = shown->property("font").value<QFont>();
        wider.setPointSizeF(wider.pointSizeF() * 1.5);
        shown->setProperty("font", wider);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->property("truncated").toBool(), kGenerous);
    }

    // On the instrument's screen each switch of the setup pages sits level
    // with its caption, and the last one of the general settings (KESP) is
    // inside the page, reachable by scrolling it to its end. Pictures of the
    // pages are left in the build folder for a person.
    void setupSwitchesBesideTheirCaptions_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("commsTab"); // -1: not a communication page
        QTest::addColumn<QString>("name");
        QTest::newRow("General Setting, Auto Start MEAS") << 0 << -1 << "autoStartSwitch";
        QTest::newRow("General Setting, KESP") << 0 << -1 << "kespSwitch";
        QTest::newRow("TCP/IP, DHCP") << 1 << 0 << "dhcpSwitch";
        QTest::newRow("Wi-Fi, Wifi Function") << 1 << 1 << "wifiFunctionSwitch";
        QTest::newRow("Network Drive, Passive") << 1 << 3 << "ftpCliPassive";
        QTest::newRow("NTP, NTP") << 1 << 4 << "ntpSwitch";
    }
    void setupSwitchesBesideTheirCaptions()
    {
        QFETCH(int, tab);
        QFETCH(int, commsTab);
        QFETCH(QString, name);
        QQuickWindow *window = controls().root;
        click(window, item(window, "menuSystemSetting"));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(page = item(window, "systemSetupPage"), kGenerous);
        QVERIFY(QMetaObject::invokeMethod(page, "openTab", Q_ARG(QVariant, tab)));
        if (commsTab >= 0) {
            QQuickItem *comms = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(comms = item(window, "communicationPage"), kGenerous);
            comms->setProperty("currentIndex", commsTab);
        }
        QQuickItem *control = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(control = item(window, qPrintable(name)), kGenerous);
        // Scrolled to its end, as a finger would to reach the last row.
        for (QQuickItem *up = control; up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) {
                up->setProperty("contentY",
                    qMax(0.0, up->property("contentHeight").toReal() - up->height()));
                break;
            }
        }
        auto *picture = control->property("indicator").value<QQuickItem *>();
        QVERIFY(picture);
        // The caption tile is the first item of the switch's setup row.
        QQuickItem *row = control->parentItem()->parentItem();
        QVERIFY(row && !row->childItems().isEmpty());
        QQuickItem *caption = row->childItems().first();
        const QRectF shown = sceneRect(picture);
        QVERIFY2(qAbs(shown.center().y() - sceneRect(caption).center().y()) <= 2,
            qPrintable(QStringLiteral("switch centre %1, caption centre %2")
                           .arg(shown.center().y())
                           .arg(sceneRect(caption).center().y())));
        // Not cut off: inside the page area and inside every clipping item
        // it lies in.
        QRectF visible = sceneRect(item(window, "pageLoader"));
        for (QQuickItem *up = control->parentItem(); up; up = up->parentItem()) {
            if (up->clip())
                visible &= sceneRect(up);
        }
        QVERIFY2(visible.contains(shown),
            qPrintable(QStringLiteral("switch at %1..%2, visible %3..%4")
                           .arg(shown.top())
                           .arg(shown.bottom())
                           .arg(visible.top())
                           .arg(visible.bottom())));
        QTest::qWait(50);
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        QVERIFY(shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/ui-setup-%1.png").arg(name)));
    }

    // The title bar's display list names the alarm page as the menu does.
    void displayListNamesTheAlarmPage()
    {
        QQuickWindow *window = controls().root;
        const QStringList names = item(window, "mainTitle")->property("displayNames").toStringList();
        QCOMPARE(names.size(), 4);
        QCOMPARE(names.at(3), item(window, "menuAlarm")->property("text").toString());
    }

    // The file page chosen from the upgrade settings leads back to them;
    // the page that asks is closed on the way.
    void filePageLeadsBack()
    {
        QQuickWindow *window = controls().root;
        window->setProperty("operatorFileObj", "Systemupgrade");
        QSignalSpy file(window, SIGNAL(filecontrol(bool)));
        QQuickItem *middle = item(window, "mainMiddle");
        const int fileArea = 9;
        const int setupArea = 8;
        QVERIFY(QMetaObject::invokeMethod(middle, "openArea", Q_ARG(QVariant, fileArea)));
        QCOMPARE(middle->property("openIndex").toInt(), fileArea);
        auto *page = item(window, "pageLoader")->property("item").value<QObject *>();
        QVERIFY(page);
        QVERIFY(QMetaObject::invokeMethod(page, "leaveRequested",
            Q_ARG(QString, QStringLiteral("qrc:/ui/SystemSetupComponent/SystemSetup.qml"))));
        QTRY_COMPARE_WITH_TIMEOUT(middle->property("openIndex").toInt(), setupArea, 10000);
        QCOMPARE(file.count(), 2);
        QCOMPARE(file.last().first().toBool(), false);
        window->setProperty("operatorFileObj", QString());
    }

    // The title bar's display choice, made as a person makes it: the plot
    // alone over the page, the value table alone over the page, or both side
    // by side; the cells of the table show their whole values.
    void displayLayouts_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("wave");
        QTest::addColumn<bool>("table");
        QTest::newRow("Wave") << 0 << true << false;
        QTest::newRow("Value") << 1 << false << true;
        QTest::newRow("Wave+Value") << 2 << true << true;
    }
    void displayLayouts()
    {
        QFETCH(int, choice);
        QFETCH(bool, wave);
        QFETCH(bool, table);
        QQuickWindow *window = controls().root;
        ChannelModel &registry = controls().channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        for (int n = 1; n <= 3; ++n)
            registry.setChSwitch(QStringLiteral("U1-%1").arg(n), true);
        TableValueModel *values = TableValueModel::getInstance();
        values->clearData();
        // Long values: a statistic of a millivolt channel, an exponent.
        for (int row = 0; row < 3; ++row) {
            values->changeVal(row, 1, -1234.5678, 1, QStringLiteral("mV"));
            values->changeVal(row, 2, 123456.7, 1, QStringLiteral("mV"));
            values->changeVal(row, 3, -0.00123456, 1, QStringLiteral("mV"));
            values->changeVal(row, 4, -1234.5678, 1, QStringLiteral("mV"));
            values->changeVal(row, 5, 2469.1356, 1, QStringLiteral("mV"));
        }
        values->updateCurData();

        QVERIFY(choose(window, findItem(window, "titleDisplay"), choice));
        QQuickItem *page = findItem(window, "waveValuePage");
        QTRY_COMPARE_WITH_TIMEOUT(page->property("displayIndex").toInt(), choice, kGenerous);
        WavePaintedItem *plot = controls().waveItem();
        QQuickItem *valueTable = findItem(page, "valueTable");
        QCOMPARE(plot->isVisible(), wave);
        QCOMPARE(valueTable->isVisible(), table);
        if (wave && !table)
            QCOMPARE(plot->width(), page->width());
        if (table && !wave)
            QCOMPARE(valueTable->width(), page->width());
        if (wave && table) {
            QVERIFY(plot->width() > page->width() / 2);
            QVERIFY(sceneRect(plot).right() <= sceneRect(valueTable).left() + 0.5);
        }
        if (!table)
            return;
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(row = findItem(page, "valueRow0"), kGenerous);
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(row, "cell_ave")->property("text").toString(), QStringLiteral("-1234.6mV"),
            kGenerous);
        // Every column of the statistics in view, no value cut.
        QVERIFY(valueTable->property("contentWidth").toReal() <= valueTable->width() + 0.5);
        const QList<QQuickItem *> cells = textsBelow(row);
        QCOMPARE(cells.size(), 6);
        for (QQuickItem *cell : cells)
            QVERIFY2(!cell->property("truncated").toBool(),
                qPrintable(cell->property("text").toString()));
    }

    // The title bar's fields show each of their choices whole ("1min", not
    // "1…").
    void titleFieldsReadable_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("Interval") << "titleInterval";
        QTest::newRow("Time/div") << "titleTimeDiv";
        QTest::newRow("Display") << "titleDisplay";
    }
    void titleFieldsReadable()
    {
        QFETCH(QString, box);
        controls().measure.initArgs();
        controls().wave.setRecordInterval(0.01);
        controls().wave.initArgs();
        QQuickItem *field = findItem(controls().root, box);
        QVERIFY(field);
        auto *text = field->property("contentItem").value<QQuickItem *>();
        const int count = field->property("count").toInt();
        QVERIFY(count >= 4);
        for (int i = 0; i < count; ++i) {
            QVERIFY(QQmlProperty::write(field, "currentIndex", i));
            QVERIFY(!text->property("text").toString().isEmpty());
            QVERIFY2(!text->property("truncated").toBool(),
                qPrintable(text->property("text").toString()));
        }
    }

    // The full-screen display is asked for through the screen control; a
    // finger leaves it by the button that stays on it, the panel by Esc.
    void fullScreenWaysOut()
    {
        QQuickWindow *window = controls().root;
        QSignalSpy full(&controls().screen, &ScreenControl::sigFullScreen);
        QVERIFY(touch(window, findItem(window, "fullScreenButton")));
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isFullScreen").toBool(), kGenerous);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), true);
        QVERIFY(!findItem(window, "mainBottom")->isVisible());
        QVERIFY(!findItem(window, "mainTitle")->isVisible());
        QQuickItem *exit = findItem(window, "exitFullScreen");
        QVERIFY(exit && exit->isVisible());
        QVERIFY(touch(window, exit));
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("isFullScreen").toBool(), kGenerous);
        QCOMPARE(full.last().first().toBool(), false);
        QVERIFY(!exit->isVisible());
        QVERIFY(findItem(window, "mainBottom")->isVisible());

        // A double click on the waveform, then the panel's Esc.
        emit controls().waveItem()->sigDoubleClick();
        QTRY_VERIFY_WITH_TIMEOUT(window->property("isFullScreen").toBool(), kGenerous);
        emit controls().screen.sigKeyEscape();
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("isFullScreen").toBool(), kGenerous);
        QCOMPARE(full.count(), 4);
    }

    // The key lock of an Esc held down shows the lock picture until the next
    // long press; the touch lock of the lock switch shows it too.
    void keyLockShows()
    {
        QQuickWindow *window = controls().root;
        ScreenControl &screen = controls().screen;
        QQuickItem *lock = findItem(window, "lockIcon");
        QVERIFY(lock && !lock->isVisible());
        screen.setBootPage(true);
        screen.setEscHoldMs(20);
        for (bool locked : { true, false }) {
            sendKey(screen, window, QEvent::KeyPress, Qt::Key_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(screen.getKeyLock(), locked, kGenerous);
            sendKey(screen, window, QEvent::KeyRelease, Qt::Key_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(lock->isVisible(), locked, kGenerous);
        }
        // Lock switch in the touch-lock position.
        mRig->hub().root().writeFile(PowerMode, QByteArray::number(1 << 18, 16) + '\n');
        screen.fileChange();
        QVERIFY(screen.getIsLock());
        QVERIFY(!screen.getKeyLock());
        QVERIFY(lock->isVisible());
    }

    // Monitor mode shows in the status bar while the instrument runs it.
    void monitorStateShows()
    {
        QQuickWindow *window = controls().root;
        ChannelModel &registry = controls().channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        registry.setChSwitch(QStringLiteral("U1-1"), true);
        QQuickItem *state = findItem(window, "trigState");
        QCOMPARE(state->property("text").toString(), QStringLiteral("Stop"));
        QVERIFY(touch(window, findItem(window, "monitorButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            state->property("text").toString(), QStringLiteral("Monitoring"), kGenerous);
        QVERIFY(touch(window, findItem(window, "monitorButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            state->property("text").toString(), QStringLiteral("Stop"), kGenerous);
    }

    // The heads of the ten numeric results over the page, in the
    // interface's language (0 Chinese, 1 English).
    void calcHeadsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("计算1") << QString::fromUtf8("计算10");
        QTest::newRow("English") << 1 << "Calc1" << "Calc10";
    }
    void calcHeadsInTheInterfaceLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, first);
        QFETCH(QString, last);
        controls().setup.setLanguage(language);
        controls().wave.setNumDisplayType(2);
        QQuickWindow *window = controls().root;
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "Calc10"), kGenerous);
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(window, "Calc1")->property("text").toString(), first, kGenerous);
        QCOMPARE(findItem(window, "Calc10")->property("text").toString(), last);
        controls().setup.setLanguage(1);
    }

    // Help opens the manual of the interface's language (0 Chinese,
    // 1 English).
    void helpInTheInterfaceLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("isCH");
        QTest::addColumn<int>("pages");
        QTest::newRow("Chinese") << 0 << 1 << 3;
        QTest::newRow("English") << 1 << 0 << 5;
    }
    void helpInTheInterfaceLanguage()
    {
        QFETCH(int, language);
        QFETCH(int, isCH);
        QFETCH(int, pages);
        PDFItem *pdf = openHelp(language);
        QVERIFY(pdf);
        QCOMPARE(pdf->getIsCH(), isCH);
        QCOMPARE(pdf->getPageCount(), pages);
    }

    // The help page scrolls through the whole height of an A4 page and
    // turns to the next page when pulled past its end, showing its top.
    void helpScrollsWholePageAndTurns()
    {
        QQuickWindow *window = controls().root;
        PDFItem *pdf = openHelp(1);
        QVERIFY(pdf);
        // The flickable the page sits in.
        QQuickItem *view = pdf->parentItem() ? pdf->parentItem()->parentItem() : nullptr;
        QVERIFY(view && view->inherits("QQuickFlickable"));
        QCOMPARE(int(pdf->height()), int(kA4Points.height() * 1.5));
        const qreal end = view->property("contentHeight").toReal() - view->height();
        QVERIFY(end > 0);

        // At the end of its scrolling the page's bottom band shows at the
        // bottom of the view.
        view->setProperty("contentY", end);
        QCOMPARE(pdf->getCurrentPage(), 0);
        const QRectF shown = sceneRect(view);
        const QPoint nearBottom = shown.bottomLeft().toPoint() + QPoint(int(shown.width() / 2), -20);
        QImage grab;
        QTRY_VERIFY_WITH_TIMEOUT(
            (grab = window->screen()->grabWindow(window->winId()).toImage(),
                near(grab.pixelColor(nearBottom), manualBandColour(0, 0))),
            kGenerous);
        QCOMPARE(pdf->getCurrentPage(), 0);

        // Pulled on past the end: the next page, from its top.
        drag(window, shown.center().toPoint(), -300);
        QTRY_COMPARE_WITH_TIMEOUT(pdf->getCurrentPage(), 1, kGenerous);
        QTRY_COMPARE_WITH_TIMEOUT(view->property("contentY").toReal(), 0.0, kGenerous);
        QSettings ini(mRig->hub().root().path(QStringLiteral("/opt/korvanta/config.ini")),
            QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("PDF/CurrentPage")).toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(window, "helpPageNumber")->property("text").toString(), QStringLiteral("2 / 5"),
            kGenerous);
    }

    void touchCheck()
    {
        QQuickWindow *window = controls().root;
        QSignalSpy selfTest(window, SIGNAL(selfTest(bool)));
        window->setProperty("istouchcheck", true);
        QTRY_VERIFY_WITH_TIMEOUT(item(window, "touchCheck"), 10000);
        QQuickItem *check = item(window, "touchCheck");
        QCOMPARE(check->property("color").value<QColor>(), QColor("black"));
        click(window, check);
        QCOMPARE(check->property("color").value<QColor>(), QColor("green"));
        click(window, check);
        QCOMPARE(check->property("color").value<QColor>(), QColor("blue"));
        QCOMPARE(check->property("taps").toInt(), 2);
        click(window, check);
        QTRY_VERIFY_WITH_TIMEOUT(!item(window, "touchCheck"), 10000);
        QCOMPARE(selfTest.count(), 1);
    }

    void screenshot()
    {
        QQuickWindow *window = controls().root;
        // The instrument's own screen size.
        controls().screen.setKeyFullScreen(false);
        controls().measure.initArgs();
        controls().wave.initArgs();
        controls().screen.initArgs();
        controls().screen.setSDState(true);
        controls().screen.setSDVal(QStringLiteral("6.3G"));
        controls().screen.setSDPercentage(16);
        controls().screen.setWifiState(true);
        QTest::qWait(300);
        const QImage image = window->screen()->grabWindow(window->winId()).toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QStringLiteral(KORVANTA_BUILD_DIR "/ui-main.png")));
    }

private:
    RootControls &controls() { return mRig->controls(); }

    // Both manuals in the application folder (Chinese 3 pages, English 5,
    // A4 with a band along each page's bottom), the interface in
    // `language`, and the help opened from the status bar.
    PDFItem *openHelp(int language)
    {
        const QString app = mRig->hub().root().appDir();
        writeManual(app + QStringLiteral("/helpCH.pdf"), QVector<QSize>(3, kA4Points), 1, 60);
        writeManual(app + QStringLiteral("/helpEN.pdf"), QVector<QSize>(5, kA4Points), 0, 60);
        controls().setup.setLanguage(language);
        QQuickWindow *window = controls().root;
        if (!touch(window, findItem(window, "helpButton")))
            return nullptr;
        PDFItem *manual = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (manual = pdfBelow(window->contentItem())) != nullptr; }, kGenerous);
        return manual;
    }
    std::unique_ptr<PageRig> mRig;
};

QTEST_MAIN(TestMain)
#include "tst_main.moc"
