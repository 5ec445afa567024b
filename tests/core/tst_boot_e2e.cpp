// The whole program from start to exit: the real executable, started as the
// instrument starts it, against a simulated card in the first card slot,
// watched from outside through the X server it draws on (Xvfb), the
// front-panel attribute (a FIFO) and its log.
#include "ProgramOnCard.h"
#include "XWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

using e2e::RunOff;
using e2e::RunOn;

class TestBootEndToEnd : public QObject
{
    Q_OBJECT
    // Saves what the display shows now in the run folder, for a person.
    QImage grabScreen(const QString &name)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen || !QDir().mkpath(QStringLiteral(KORVANTA_RUN_DIR)))
            return QImage();
        const QImage shot = screen->grabWindow(0).toImage();
        const QString file = QStringLiteral(KORVANTA_RUN_DIR "/") + name;
        if (shot.save(file))
            qInfo("screenshot: %s", qPrintable(file));
        return shot;
    }

private slots:
    void startsRunsAndQuits()
    {
        XWindows x;
        QVERIFY2(x.isOpen(), "needs an X server (the test runs under Xvfb)");

        e2e::ProgramOnCard run;
        run.start();
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = run.program.processId();

        // Watch until the root window is up and the splash has gone.
        bool wordSeen = false;
        bool rootShown = false;
        bool splashSeen = false;
        unsigned long rootId = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const QList<XWindows::Window> windows = x.windowsOf(pid);
            // The program's output is taken in after the windows were listed
            // (the process reads its pipe in the event loop): whatever the
            // program logged before showing a window listed here is read.
            QCoreApplication::processEvents();
            run.panel.read();
            run.out += run.program.readAll();
            QList<XWindows::Window> viewable;
            for (const XWindows::Window &w : windows) {
                if (w.viewable)
                    viewable.append(w);
            }
            bool splashUp = false;
            const XWindows::Window *rootWin = nullptr;
            for (const XWindows::Window &w : qAsConst(viewable)) {
                if (w.type == QLatin1String("SPLASH"))
                    splashUp = true;
                else if (w.type == QLatin1String("NORMAL") && w.size == QSize(1280, 800))
                    rootWin = &w;
            }
            splashSeen = splashSeen || splashUp;

            if (!rootShown && !rootWin) {
                // Until the root window shows, the splash is all there is:
                // no prompt, no busy window, nothing else.
                for (const XWindows::Window &w : qAsConst(viewable))
                    QVERIFY2(w.type == QLatin1String("SPLASH"),
                        qPrintable(QStringLiteral("a %1 window %2x%3 showed during start-up")
                                       .arg(w.type)
                                       .arg(w.size.width())
                                       .arg(w.size.height())));
            }
            if (!wordSeen && run.words.contains(RunOn)) {
                wordSeen = true;
                // The run indicator went on while the splash was still up,
                // before the root window (which only the event loop shows
                // once the splash ends).
                QVERIFY2(!rootWin, "the root window was up before the run indicator");
                // And before the event loop had shown the splash's progress:
                // its ring (centred at 640, 586 on a 1280 x 800 display) has
                // not yet turned green at three o'clock, i.e. below 25 %.
                const QImage splash = grabScreen(QStringLiteral("boot-splash.png"));
                QVERIFY(!splash.isNull());
                QVERIFY2(splash.pixelColor(666, 586) != QColor(159, 201, 48),
                    "the boot progress ran before the run indicator went on");
            }
            if (rootWin && !rootShown) {
                rootShown = true;
                rootId = rootWin->id;
                QVERIFY(wordSeen);
                QVERIFY(splashSeen);
                // Shown by the splash's end, which was logged before.
                QVERIFY2(run.out.contains("boot end"), run.out.right(2000).constData());
            }
            if (rootShown && !splashUp)
                break;
            if (run.program.state() == QProcess::NotRunning)
                break;
            QTest::qSleep(20);
        }
        QVERIFY2(rootShown, run.out.right(3000).constData());
        QCOMPARE(run.program.state(), QProcess::Running);

        // The card got its unit object, the way every unit gets one.
        QVERIFY2(run.out.contains("onUnitConnChange 1 0 true"), run.out.right(3000).constData());
        QFile channels(run.root.appDir() + QStringLiteral("/config/channel.conf"));
        QVERIFY(channels.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(channels.readAll()).object();
        QCOMPARE(stored.value(QStringLiteral("Unit1")).toInt(-1), 0);

        // The main screen as a person sees it: the whole display, which the
        // root window covers.
        QTest::qWait(500);
        QCOMPARE(grabScreen(QStringLiteral("main-screen.png")).size(), QSize(1280, 800));

        // Closing the window ends the event loop; the program then switches
        // the run indicator off and returns the loop's exit code.
        QVERIFY(x.requestClose(rootId));
        run.checkEndsCleanly();
        if (QTest::currentTestFailed())
            return;

        QList<QByteArray> runWords;
        for (const QByteArray &w : e2e::panelWords(run.words)) {
            if (w == RunOn || w == RunOff)
                runWords.append(w);
        }
        QCOMPARE(runWords, (QList<QByteArray> { RunOn, RunOff }));
        QCOMPARE(e2e::panelWords(run.words).constLast(), RunOff);

        // The interface loaded without a script error.
        static const QRegularExpression qmlError(
            QStringLiteral("ReferenceError|TypeError|Cannot assign|Binding loop detected"));
        const QStringList errors = QString::fromUtf8(run.out).split(QLatin1Char('\n')).filter(qmlError);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestBootEndToEnd)
#include "tst_boot_e2e.moc"
