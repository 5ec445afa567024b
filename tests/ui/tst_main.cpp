// The main screen in the real root window with the controls wired as the
// program wires them: the one waveform item and its life, the title bar's
// gauges under the power word, the monitor button, the menu and the touch
// test. A screenshot is left in the build folder for a person.
#include "PageRig.h"

#include "view/WavePaintedItem.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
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
    std::unique_ptr<PageRig> mRig;
};

QTEST_MAIN(TestMain)
#include "tst_main.moc"
