// The system information, NTP and terminal pages in the real root window,
// with the controls wired as start-up wires them.
#include "HubFixture.h"
#include "PageWarnings.h"
#include "QuickItems.h"
#include "RootControls.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString PageDir = QStringLiteral("qrc:/ui/SystemSetupComponent/");

} // namespace

class TestSysInfoPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageWarnings> mWarnings;
    std::unique_ptr<HubFixture> mHub;
    std::unique_ptr<RootControls> mControls;
    QQuickItem *mPage = nullptr;

    QQuickItem *open(const QString &url)
    {
        delete mPage;
        mPage = nullptr;
        QQmlComponent component(&mControls->engine, QUrl(url));
        QObject *made = component.create(qmlContext(mControls->root));
        if (!made) {
            qWarning() << component.errorString();
            return nullptr;
        }
        mPage = qobject_cast<QQuickItem *>(made);
        mPage->setParentItem(mControls->root->contentItem());
        mPage->setSize(QSizeF(mControls->root->width(), mControls->root->height()));
        return mPage;
    }

    QQuickItem *item(const QString &name) { return findItem(mControls->root->contentItem(), name); }

private slots:
    void initTestCase()
    {
        mWarnings.reset(new PageWarnings(QStringLiteral("SystemSetupComponent")));
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        mHub.reset(new HubFixture);
        mHub->root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        mHub->root().writeFile(QStringLiteral("/proc/cpuinfo"), "Serial\t\t: 00000000a1b2c3d4\n");
        mHub->root().writeFile(QStringLiteral("/proc/meminfo"), "MemTotal: 2097152 kB\n");
        mHub->root().writeFile(
            QStringLiteral("/sys/devices/platform/t836_simulate_spi/mcu_ver"), "20C\n");
        mHub->stubs().add(QStringLiteral("dpkg-query"), "'1.2.3");
        QVERIFY(mHub->hub());
        mControls.reset(new RootControls);
        QVERIFY(mControls->root);
        mControls->installEventFilters(*QCoreApplication::instance());
        mControls->message.model().setInterfaceName(QStringLiteral("nosuch9"));
        mControls->message.initArgs();
        mControls->screen.setRootVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(mControls->root));
    }

    void cleanupTestCase()
    {
        if (QQmlIncubationController *incubation = mControls->engine.incubationController())
            QTRY_COMPARE(incubation->incubatingObjectCount(), 0);
        delete mPage;
        mPage = nullptr;
        mControls.reset();
        mHub.reset();
        mWarnings.reset();
    }

    void cleanup()
    {
        const QStringList warnings = mWarnings->take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The rows show what start-up read.
    void infoRows_data()
    {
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
        QVERIFY(QMetaObject::invokeMethod(mPage, "openTab", Q_ARG(QVariant, 2)));
        QTRY_VERIFY(item(QStringLiteral("upgradeButton")));
        QQuickItem *button = item(QStringLiteral("upgradeButton"));
        mControls->root->setProperty("isbegins", true);
        QCOMPARE(button->isEnabled(), false);
        mControls->root->setProperty("isbegins", false);
        QCOMPARE(button->isEnabled(), true);

        mControls->message.setUpFirmVersion(QStringLiteral("V9.9"));
        QSignalSpy popupSignal(mControls->root, SIGNAL(sigUpgradsPopup()));
        button->forceActiveFocus();
        QTest::keyClick(mControls->root, Qt::Key_Return);
        QCOMPARE(popupSignal.count(), 1);
        QCOMPARE(mControls->message.getUpFirmVersion(), QStringLiteral("-"));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("upgradePopup"));
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void chineseTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        for (const char *text : { "Instrument Model", "Memory", "Serial Number", "MAC Address",
                 "Firm Version", "Drive Version", "MCU Version", "Upgrade" })
            QTest::newRow(text) << "SystemInfo" << text;
    }
    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(hasChinese(context, source));
    }
};

QTEST_MAIN(TestSysInfoPages)
#include "tst_sysinfo.moc"
