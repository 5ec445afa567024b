#include "Startup.h"

#include "AppControls.h"
#include "ExitSteps.h"
#include "Globals.h"
#include "MessageLog.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "protocol/ControlProtocol.h"
#include "view/BootPage.h"
#include "view/MessageWin.h"
#include "view/MouseWatchar.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSysInfo>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

namespace {
constexpr int kPoolThreads = 24;
constexpr uint kPoolStackSize = 0xA00000; // 10 MiB: the record path's tasks nest deeply
} // namespace

void bootEnd(bool &booted, BootPage &bootPage, QWidget &placeholder, ScreenControl &screenControl,
    SystemSetupControl &systemSetupControl, UnitControl &unitControl)
{
    if (booted)
        return;
    booted = true;
    qInfo() << "boot end";
    screenControl.setRootVisible(true);
    bootPage.finish(&placeholder);
    MessageWin::getInstance()->setIsShow(true);
    QCoreApplication::processEvents();
    QThread::msleep(500);
    ControlProtocol::getInstance()->setStartupState(true);
    if (systemSetupControl.getAutoStartMeas())
        unitControl.onPressedKeys();
    screenControl.setBootPage(true);
}

int startKorvanta(int argc, char *argv[], const QUrl &rootUrl)
{
    // What the end waits for, step by step, in the log: it must stay short
    // whatever the links and the machine do. The last step is told once the
    // interface, the controls and the application have gone.
    QElapsedTimer ending;
    const auto tellEnd = qScopeGuard([&ending] {
        if (ending.isValid())
            qInfo() << "exit: done" << ending.elapsed() << "ms";
    });
    // Every wait from the quit request on shares one deadline.
    ExitSteps exitSteps;
    installSignalHandlers();
    platform::installQuitSignalHandlers();
    QCoreApplication::setApplicationName(QStringLiteral("korvanta"));
    qInstallMessageHandler(myMessageOutput);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString logFolder = QSysInfo::productType() == QLatin1String("ubuntu")
        ? platform::path(QStringLiteral("/opt/korvanta/logs"))
        : QStringLiteral("./logs");
    QDir().mkpath(logFolder);

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);

    QApplication app(argc, argv);
    QQuickWindow::setDefaultAlphaBuffer(true);
    gElapsedTimer.start();

    // Never shown: the splash's finish waits for it before closing.
    QWidget placeholder;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    BootPage bootPage(screen.right() - screen.left() + 1, screen.bottom() - screen.top() + 1);
    bootPage.show();
    MouseWatchar mouseWatchar;
    mouseWatchar.onDirectoryChanged(QString());

    BUFFER_PATH = platform::appDir() + QStringLiteral("/buffer");
    qInfo() << "BUFFER_PATH" << BUFFER_PATH;
    QDir().mkpath(BUFFER_PATH);

    QThreadPool::globalInstance()->setMaxThreadCount(kPoolThreads);
    QThreadPool::globalInstance()->setStackSize(kPoolStackSize);

    // Nothing may pop up over the splash: the busy window and the prompts
    // stay hidden until start-up has finished.
    MessageWin::getInstance()->setIsShow(false);

    AppControls::registerQmlTypes();
    ControlProtocol *hub = ControlProtocol::getInstance();

    AppControls controls;
    controls.setContextModels();
    controls.installEventFilters(app);
    controls.init();

    QObject::connect(
        &controls.engine, &QQmlApplicationEngine::objectCreated, &app,
        [rootUrl](QObject *object, const QUrl &url) {
            if (!object && url == rootUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    QQuickWindow *root = controls.load(rootUrl);
    if (!root)
        return -1;
    root->setClearBeforeRendering(false);

    MessageWin::getInstance(MSG_SETTING)->setIsShow(false);

    controls.setRootObject(root, AppControls::findWaveItem(root));
    controls.initArgs();
    controls.handToCodecs();

    controls.channel.clearLoadName();
    bootPage.startBoot();
    bool booted = false;
    QObject::connect(
        &bootPage, &BootPage::sigEnd, &bootPage,
        [&] {
            bootEnd(booted, bootPage, placeholder, controls.screen, controls.setup, controls.unit);
        },
        Qt::DirectConnection);
    // SIGINT and SIGTERM quit like a window close; the hub lets a start,
    // stop or monitor sequence finish first, and stops a run on the way out.
    platform::watchQuitSignals(&controls.unit, [&controls, &exitSteps] {
        exitSteps.start();
        controls.unit.requestQuit();
    });
    hub->driverControl(ORDER_RUN_LED, true);

    const int exitCode = QApplication::exec();

    // The record of a run is written by now: whatever is left of the
    // deadline is all the rest gets.
    ending.start();
    exitSteps.armHardEnd(exitCode);
    hub->driverControl(ORDER_RUN_LED, false);
    // The links' endless tasks hold pool threads for as long as a link
    // lasts or is being tried: they are ended before anything waits for the
    // pool, as the clock and the readers are when the event loop quits.
    const bool linksStopped = exitSteps.stopLinkTasks();
    qInfo() << "exit: links stopped" << linksStopped << ending.elapsed() << "ms";
    // No card-slot reader may still be inside the hub when it goes: wake
    // them out of their device reads and let every pool task end first.
    hub->stopSpiReads();
    if (exitSteps.waitForPool(*QThreadPool::globalInstance())) {
        qInfo() << "exit: pool done";
        ControlProtocol::destory();
    } else {
        // A task still inside the hub keeps it; the hard end ends them both.
        qWarning() << "exit: pool tasks still running at the deadline";
    }
    qInfo() << "exit: tasks ended" << ending.elapsed() << "ms";
    return exitCode;
}
