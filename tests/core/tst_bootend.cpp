// What start-up does when the boot splash ends, with the real splash, the
// real controls and the board-link hub of a test root.
#include "HubFixture.h"
#include "LogCapture.h"
#include "Startup.h"
#include "control/ScreenControl.h"
#include "control/SystemSetupControl.h"
#include "control/UnitControl.h"
#include "protocol/ControlProtocol.h"
#include "view/BootPage.h"
#include "view/MessageWin.h"

#include <QThreadPool>
#include <QWidget>
#include <QtTest>

namespace {
// The handler's own log line, counted so that a second run of its body shows.
int bootEnds(const LogCapture &log)
{
    return log.messages().count(QStringLiteral("boot end"));
}
} // namespace

class TestBootEnd : public QObject
{
    Q_OBJECT
private slots:

    // The first end shows the interface and opens the way for the busy
    // window; the splash's later ends (a step still queued, the watchdog)
    // change nothing.
    void endsOnce()
    {
        HubFixture fixture;
        QVERIFY(fixture.hub());
        QWidget placeholder;
        BootPage bootPage(1280, 800);
        bootPage.setWatchdogInterval(50);
        ScreenControl screenControl;
        SystemSetupControl systemSetupControl;
        UnitControl unitControl;
        MessageWin::getInstance()->setIsShow(false);
        bootPage.show();

        bool booted = false;
        connect(
            &bootPage, &BootPage::sigEnd, &bootPage,
            [&] {
                bootEnd(
                    booted, bootPage, placeholder, screenControl, systemSetupControl, unitControl);
            },
            Qt::DirectConnection);
        QSignalSpy rootVisible(&screenControl, &ScreenControl::sigRootVisible);
        LogCapture log;

        // Until the end nothing is shown and nothing may pop up.
        QVERIFY(!screenControl.getRootVisible());
        QVERIFY(!MessageWin::getInstance()->getIsShow());

        // A last step still queued is delivered inside the handler (it lets
        // pending events run once) and ends the splash a second time there.
        QMetaObject::invokeMethod(
            &bootPage, "setPercentage", Qt::QueuedConnection, Q_ARG(int, 100));
        bootPage.setPercentage(100);
        QVERIFY(booted);
        QCOMPARE(bootEnds(log), 1);
        QVERIFY(screenControl.getRootVisible());
        QCOMPARE(rootVisible.count(), 1);
        QVERIFY(MessageWin::getInstance()->getIsShow());
        // The splash has finished (its placeholder is never shown, so the
        // finish gives up waiting for it and closes the splash).
        QVERIFY(!bootPage.isVisible());

        // Any later end leaves everything as it finds it.
        screenControl.setRootVisible(false);
        MessageWin::getInstance()->setIsShow(false);
        emit bootPage.sigEnd();
        bootPage.setPercentage(100);
        QTest::qWait(200); // the watchdog's turn
        QCOMPARE(bootEnds(log), 1);
        QVERIFY(!screenControl.getRootVisible());
        QVERIFY(!MessageWin::getInstance()->getIsShow());

        MessageWin::getInstance()->setIsShow(true);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    }
};

QTEST_MAIN(TestBootEnd)
#include "tst_bootend.moc"
