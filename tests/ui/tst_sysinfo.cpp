// The system information, NTP and terminal pages in the real root window,
// with the controls wired as start-up wires them.
#include "HubFixture.h"
#include "PageTest.h"
#include "WarningRecorder.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include "model/UnitConnModel.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Ends in a slash so that the tests can append a bare file name, as in PageDir + "SystemInfo.qml".
const QString PageDir = QStringLiteral("qrc:/ui/SystemSetupComponent/");

} // namespace

// Runs the pages against one rig that initTestCase() builds and every test then shares through
// mControls. A test opens its page, acts on it by key, touch or property, and compares what the
// page shows with what the controls hold. Because the controls outlive a single test, values such
// as isbegins, the sync timing and the terminal properties are put back after use;
// terminalChoices() relies on this, since each of its rows first requires all properties to be 0.
class TestSysInfoPages : public PageTest
{
    Q_OBJECT

    QQuickItem *item(const QString &name) { return findItem(mControls->root->contentItem(), name); }

private slots:
    void initTestCase()
    {
        // mHub is used right after this, so the rig has to be made first. The planted files and
        // the stub command must then be in place before startRig(), because infoRows() expects
        // values taken from them at start-up.
        makeRig(QStringLiteral("SystemSetupComponent"));
        mHub->root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        // Written in lower case with tabs before the colon; infoRows() expects the bare number in
        // upper case, 00000000A1B2C3D4.
        mHub->root().writeFile(QStringLiteral("/proc/cpuinfo"), "Serial\t\t: 00000000a1b2c3d4\n");
        // 2097152 kB / 1024 / 1024 = 2, which the memory row shows as "2GB".
        mHub->root().writeFile(QStringLiteral("/proc/meminfo"), "MemTotal: 2097152 kB\n");
        // Expected on the page as "V2.12": the 2 is kept and 0C, read as hexadecimal, gives 12.
        mHub->root().writeFile(
            QStringLiteral("/sys/devices/platform/t836_simulate_spi/mcu_ver"), "20C\n");
        // The output starts with a stray quote that must not reach the page: the firmware row
        // expects "V1.2.3".
        mHub->stubs().add(QStringLiteral("dpkg-query"), "'1.2.3");
        QVERIFY(startRig());
        mControls->installEventFilters(*QCoreApplication::instance());
        // With this interface name the MAC address row is expected to read "-", whatever network
        // devices the test machine has. It is set before initArgs() runs.
        mControls->message.model().setInterfaceName(QStringLiteral("nosuch9"));
        mControls->message.initArgs();
        QVERIFY(mRig->show());
    }

    // The rows show what start-up read.
    void infoRows_data()
    {
        // Suffix of the row's object name: "memory" stands for the item "info_memory".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("model") << "instrumentModel"
                               << "KMX7351";
        QTest::newRow("memory") << "memory"
                                << "2GB";
        QTest::newRow("serial") << "serialNumber"
                                << "00000000A1B2C3D4";
        QTest::newRow("mac") << "macAddress"
                             << "-";
        QTest::newRow("firm") << "firmVersion"
                              << "V1.2.3";
        QTest::newRow("drive") << "driveVersion"
                               << "-";
        QTest::newRow("mcu") << "mcuVersion"
                             << "V2.12";
    }
    void infoRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QVERIFY(open(PageDir + QStringLiteral("SystemInfo.qml")));
        QQuickItem *row = item(QStringLiteral("info_") + name);
        QVERIFY(row);
        QCOMPARE(row->property("controltext").toString(), shown);
        QCOMPARE(row->property("controlreadOnly").toBool(), true);
    }

    // "Upgrade" is off during a run; otherwise it opens the popup and the
    // popup's fields start over.
    void upgradeButton()
    {
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        // The tab index is read from the page itself, so the test holds if the tabs are reordered.
        // It is passed as a QVariant, the type an untyped QML function parameter has in the
        // meta-object call.
        QVERIFY(QMetaObject::invokeMethod(
            mPage, "openTab", Q_ARG(QVariant, mPage->property("systemInfoIndex"))));
        // The tab's content may appear some time after openTab() returns, so the lookup is
        // repeated until the button exists.
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("upgradeButton")), 30000);
        QQuickItem *button = item(QStringLiteral("upgradeButton"));
        // Only the window's flag is set, no run is started; the button's state has to follow it in
        // both directions at once, without a wait.
        mControls->root->setProperty("isbegins", true);
        QCOMPARE(button->isEnabled(), false);
        mControls->root->setProperty("isbegins", false);
        QCOMPARE(button->isEnabled(), true);

        // A value other than "-", so that the comparison after the key press proves that the field
        // was reset and not merely never filled.
        mControls->message.setUpFirmVersion(QStringLiteral("V9.9"));
        // A spy counts only what is emitted after its creation, so it has to exist before the key
        // press.
        QSignalSpy popupSignal(mControls->root, SIGNAL(sigUpgradsPopup()));
        // The key event is sent to the window, which passes it to the item with active focus;
        // without this line the button would not get it.
        button->forceActiveFocus();
        QTest::keyClick(mControls->root, Qt::Key_Return);
        QCOMPARE(popupSignal.count(), 1);
        QCOMPARE(mControls->message.getUpFirmVersion(), QStringLiteral("-"));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("upgradePopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QMetaObject::invokeMethod(popup, "close");
        // Waits on "visible" because "opened" already turns false when closing begins, while
        // "visible" stays true until an exit transition has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
    }

    // The upgrade popup shows what is installed in each connected unit
    // before a package is chosen ("-" only for an empty slot), and its own
    // button closes it, leaving the page.
    void upgradePopupVersionsAndClose()
    {
        // The unit table as start-up makes it, then a card and a wireless unit.
        mControls->unit.initArgs();
        UnitConnModel &units = mControls->unit.mUnitConnModel;
        units.addDirect(QJsonObject { { "no", "Unit1" }, { "model", "M4180" }, { "ch", "30" },
            { "name", "CARD" }, { "serial", "1" }, { "version", "1.01" }, { "state", true } });
        // The version carries a suffix after a slash; the popup is expected to drop it and show
        // "V2.00".
        units.onAddRemote(QJsonObject { { "no", "Remote2" }, { "model", "M5180" },
                              { "ch", "30" }, { "name", "R" }, { "serial", "2" },
                              { "version", "2.00/b7" }, { "state", true } },
            true);
        QVERIFY(open(PageDir + QStringLiteral("SystemSetup.qml")));
        QVERIFY(QMetaObject::invokeMethod(
            mPage, "openTab", Q_ARG(QVariant, mPage->property("systemInfoIndex"))));
        QQuickItem *button = nullptr;
        // The assignment inside the condition is deliberate: each retry stores the lookup's
        // result, and the wait ends once it is not null.
        QTRY_VERIFY_WITH_TIMEOUT(button = item(QStringLiteral("upgradeButton")), 30000);
        QVERIFY(touch(mControls->root, button));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("upgradePopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);

        // A popup's content is shown in the window's overlay and not inside the page item, so the
        // cells are searched from the popup's own content item.
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        // One entry per slot, in the order of upgradeUnit0 to upgradeUnit10. Unit1 fills index 0
        // and Remote2 fills index 5; the other nine slots are empty and read "-".
        const QStringList shown { "V1.01", "-", "-", "-", "-", "V2.00", "-", "-", "-", "-", "-" };
        for (int i = 0; i < shown.size(); ++i) {
            QQuickItem *cell = findItem(content, QStringLiteral("upgradeUnit%1").arg(i));
            QVERIFY(cell);
            QCOMPARE(cell->property("text").toString(), shown.at(i));
        }

        QQuickItem *close = findItem(content, QStringLiteral("upgradeClose"));
        QVERIFY2(close, "the upgrade popup has no close button");
        QVERIFY(close->isVisible());
        QVERIFY(touch(mControls->root, close));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
        QVERIFY(item(QStringLiteral("systemSetupPage")));
    }

    // Each page loads in the root window without a warning.
    void pageLoads_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *page :
            { "SystemInfo", "NtpSetting", "External", "ExternalInput", "ExternalAlarm" })
            QTest::newRow(page) << QString::fromLatin1(page);
    }
    void pageLoads()
    {
        QFETCH(QString, page);
        QVERIFY(open(PageDir + page + QStringLiteral(".qml")));
        // Lets the event loop run briefly, so that work the page has deferred, and a warning it
        // may raise, still falls within this row.
        QTest::qWait(50);
    }

    // The NTP page writes the schedule choice; its buttons raise the root
    // signals.
    void ntpPage()
    {
        QVERIFY(open(PageDir + QStringLiteral("NtpSetting.qml")));
        QVERIFY(choose(mControls->root, item(QStringLiteral("syncTimingBox")), 2));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->setup.getSyncTiming(), 2, 30000);
        QSignalSpy syncNow(mControls->root, SIGNAL(sigSyncNow()));
        QVERIFY(touch(mControls->root, item(QStringLiteral("syncNowButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(syncNow.count(), 1, 30000);
        // Puts the schedule back to 0, as the controls stay in use for the tests that follow.
        mControls->setup.setSyncTiming(0);
    }

    // Every terminal property starts at 0; a choice on a page writes it and
    // emits its signal once.
    void terminalChoices_data()
    {
        QTest::addColumn<QString>("page");
        // Used twice: as the object name of the control on the page and as the name of the
        // property in SystemExternal that it writes.
        QTest::addColumn<QString>("name");
        // Matched as text at run time, so the spelling must equal the declared signal's exactly.
        QTest::addColumn<QString>("signal");
        // Entry to choose in a box; -1 marks a switch, which is touched instead and should then
        // read 1.
        QTest::addColumn<int>("index");
        QTest::newRow("alarm 3 High") << "ExternalAlarm"
                                      << "alarm3Output"
                                      << "sigAlarm3Output()" << 1;
        QTest::newRow("input 2 Start/Stop") << "ExternalInput"
                                            << "extInput2"
                                            << "sigExtInpurt2()" << 2;
        QTest::newRow("input 1 start switch") << "ExternalInput"
                                              << "extInput1Start"
                                              << "sigExtInpurt1Start()" << -1;
        QTest::newRow("trigger output switch") << "ExternalInput"
                                               << "extOuputTrigger"
                                               << "sigExtOutputTrigger()" << -1;
    }
    void terminalChoices()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QFETCH(QString, signal);
        QFETCH(int, index);
        SystemExternal &external = mControls->external;
        const QMetaObject *meta = external.metaObject();
        // Starting at propertyOffset() leaves out inherited properties such as objectName. The
        // check runs before each row, so it also fails if an earlier row left a value behind.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            QCOMPARE(meta->property(i).read(&external).toInt(), 0);
        // Keeps the loop above from passing on an empty list; adding or removing a property means
        // changing this number.
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 24);
        QVERIFY(open(PageDir + page + QStringLiteral(".qml")));
        QQuickItem *control = item(name);
        QVERIFY(control);
        // Builds at run time what the SIGNAL() macro makes from a literal: the code digit followed
        // by the signature, giving "2sigAlarm3Output()" for the first row.
        QSignalSpy spy(&external, qPrintable(QByteArray::number(QSIGNAL_CODE) + signal.toLatin1()));
        if (index >= 0)
            QVERIFY(choose(mControls->root, control, index));
        else
            QVERIFY(touch(mControls->root, control));
        const int expected = index >= 0 ? index : 1;
        QTRY_COMPARE_WITH_TIMEOUT(external.property(qPrintable(name)).toInt(), expected, 30000);
        QCOMPARE(spy.count(), 1);
        // The same value again emits nothing.
        external.setProperty(qPrintable(name), expected);
        QCOMPARE(spy.count(), 1);
        // Restores the 0 that the next row requires, and shows that going back to 0 is a change
        // too: the count rises from 1 to 2.
        external.setProperty(qPrintable(name), 0);
        QCOMPARE(spy.count(), 2);
    }

    // The trigger input's start and stop follow the trigger timing.
    void triggerTiming_data()
    {
        QTest::addColumn<int>("timing");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("stop");
        QTest::newRow("Start") << 0 << true << false;
        QTest::newRow("Stop") << 1 << false << true;
        QTest::newRow("Start & Stop") << 2 << true << true;
    }
    void triggerTiming()
    {
        QFETCH(int, timing);
        QFETCH(bool, start);
        QFETCH(bool, stop);
        QVERIFY(open(PageDir + QStringLiteral("ExternalInput.qml")));
        // Set while the page is already open, so the two items have to follow a change and not
        // just be right on loading.
        mControls->trigger.setProperty("trigTiming", timing);
        QCOMPARE(mControls->trigger.property("trigTiming").toInt(), timing);
        // isVisible() is the effective state, so this also fails if a parent of the item is
        // hidden.
        QCOMPARE(item(QStringLiteral("extInput3TriStart"))->isVisible(), start);
        QCOMPARE(item(QStringLiteral("extInput3TriStop"))->isVisible(), stop);
    }

    // Each row pairs a translation context with a source text, which also names the row. A text
    // has to be given exactly as the source has it, so "%1" stays unfilled.
    void chineseTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        for (const char *text : { "Instrument Model", "Memory", "Serial Number", "MAC Address",
                 "Firm Version", "Drive Version", "MCU Version", "Upgrade" })
            QTest::newRow(text) << "SystemInfo" << text;
        for (const char *text : { "NTP", "Sync timing", "Server Address", "Sync Now", "Apply" })
            QTest::newRow(text) << "NtpSetting" << text;
        // The entries of the choice boxes are looked up under the box's own context, not under
        // that of the page that shows them.
        for (const char *text :
            { "OFF", "Every Hour", "Every Day", "Low", "High", "Start", "Stop", "Start/Stop" })
            QTest::newRow(text) << "MyComobox" << text;
        QTest::newRow("Voltage Input 1") << "External"
                                         << "Voltage Input 1";
        QTest::newRow("Alarm Output %1") << "ExternalAlarm"
                                         << "Alarm Output %1";
        for (const char *text :
            { "External Input %1", "External Input 3", "Trigger Input", "Trigger Output" })
            QTest::newRow(text) << "ExternalInput" << text;
    }
    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        // Asks for the translation directly, so no page needs to be open.
        QVERIFY(hasChinese(context, source));
    }
};

// Supplies main() with the application object that initTestCase() reaches through
// QCoreApplication::instance().
QTEST_MAIN(TestSysInfoPages)
#include "tst_sysinfo.moc"
