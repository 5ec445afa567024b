// What start-up does when the boot splash ends, with the real splash, the
// real controls and the board-link hub of a test root.
#include "ControlsRig.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "Startup.h"
#include "control/ScreenControl.h"
#include "control/SystemSetupControl.h"
#include "control/UnitControl.h"
#include "protocol/ControlProtocol.h"
#include "view/BootPage.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QWidget>
#include <QtTest>

namespace {
// The handler's own log line, counted so that a second run of its body shows.
int bootEnds(const LogCapture &log)
{
    return log.messages().count(QStringLiteral("boot end"));
}

// Whether the root window was up each time the prompt dialog showed.
class ShowWatch : public QObject
{
public:
    ShowWatch(QWidget *watched, const ScreenControl &screen)
        : mScreen(screen)
    {
        watched->installEventFilter(this);
    }
    QList<bool> rootVisibleAtShow;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            rootVisibleAtShow.append(mScreen.getRootVisible());
        return false;
    }

private:
    const ScreenControl &mScreen;
};

QJsonObject readJson(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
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

    // A unit stored by an earlier version that can no longer register (a
    // model of no kind of unit, a card's model): start-up tells of it with
    // a prompt above the interface, a tap takes it away and the screen
    // answers taps again; the record can be deleted.
    void storedUnitThatCannotRegister_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("no kind of unit") << "X9999";
        QTest::newRow("a card's model") << "M4180";
    }

    void storedUnitThatCannotRegister()
    {
        QFETCH(QString, model);
        MessageWin::getInstance()->setIsShow(false);
        const QJsonObject stored { { "no", "Remote1" }, { "model", model }, { "ch", "30" },
            { "name", "WU" }, { "serial", "77" }, { "version", "V1" }, { "state", true } };
        ControlsRig rig([&stored](TestRoot &root) {
            QDir().mkpath(root.appDir() + QStringLiteral("/config"));
            QFile file(root.appDir() + QStringLiteral("/config/wireless.conf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject { { "Remote1", stored } }).toJson());
        });
        ShowWatch shows(PromptWin::instance(), rig.controls->screen);
        // Until the interface is up nothing may open under it.
        QVERIFY(!PromptWin::instance()->isVisible());
        QVERIFY(!QApplication::activeModalWidget());

        QWidget placeholder;
        BootPage bootPage(1280, 800);
        bootPage.show();
        bool booted = false;
        ModalAnswerer answerer(QString(), 30000); // its only button
        bootEnd(booted, bootPage, placeholder, rig.controls->screen, rig.controls->setup,
            rig.controls->unit);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        // In the interface's language.
        QCOMPARE(answerer.shownText(), QCoreApplication::translate("PromptWin", "Fail to register！"));
        QCOMPARE(shows.rootVisibleAtShow, QList<bool> { true });
        // A tap reaches the interface again.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
        QVERIFY(!QGuiApplication::modalWindow());

        // The record is offered for deletion and goes.
        UnitConnModel &table = rig.controls->unit.mUnitConnModel;
        QCOMPARE(table.getDeleteList(), QStringList { "Remote1" });
        QCOMPARE(table.deleteUnit("Remote1"), UnitConnModel::initListRow("Remote1"));
        QCOMPARE(readJson(rig.hub.root().appDir() + QStringLiteral("/config/wireless.conf"))
                     .value("Remote1")
                     .toObject(),
            QJsonObject());
        QVERIFY(!rig.controls->channel.mChannelModel.modualMessage(5));
    }
};

QTEST_MAIN(TestBootEnd)
#include "tst_bootend.moc"
