#include "Startup.h"

#include "Globals.h"
#include "MessageLog.h"
#include "control/AlarmControl.h"
#include "control/ChannelControl.h"
#include "control/FileControl.h"
#include "control/MeasureControl.h"
#include "control/OperationControl.h"
#include "control/SaveControl.h"
#include "control/ScreenControl.h"
#include "control/SystemExternal.h"
#include "control/SystemMessage.h"
#include "control/SystemSetupControl.h"
#include "control/TriggerControl.h"
#include "control/UnitControl.h"
#include "control/WaveControl.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/DataPack.h"
#include "rpc/DataUnpack.h"
#include "rpc/KespPack.h"
#include "rpc/KespPort.h"
#include "rpc/KespUnpack.h"
#include "view/BootPage.h"
#include "view/MessageWin.h"
#include "view/MouseWatchar.h"
#include "view/PDFItem.h"
#include "view/QIconImage.h"
#include "view/WavePaintedItem.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSysInfo>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

namespace {
constexpr int kPoolThreads = 24;
constexpr uint kPoolStackSize = 0xA00000; // 10 MiB: the record path's tasks nest deeply

void closeSingleton()
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    // No card-slot reader may still be inside the hub when it goes: wake
    // them out of their device reads and let every pool task end first.
    hub->stopSpiReads();
    QThreadPool::globalInstance()->waitForDone();
    ControlProtocol::destory();
}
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
    installSignalHandlers();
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

    QQmlApplicationEngine engine;
    qmlRegisterType<QIconImage>("QIconImage", 1, 0, "QIconImage");
    qmlRegisterType<WavePaintedItem>("WaveItem", 1, 0, "WaveItem");
    qmlRegisterType<PDFItem>("PDFItem", 1, 0, "PDFItem");
    // wiring: the value-table and file-table models as root-context properties
    ControlProtocol *hub = ControlProtocol::getInstance();

    ScreenControl screenControl;
    UnitControl unitControl;
    MeasureControl measureControl;
    ChannelControl channelControl;
    TriggerControl triggerControl;
    SaveControl saveControl;
    AlarmControl alarmControl;
    OperationControl operationControl;
    WaveControl waveControl;
    SystemSetupControl systemSetupControl;
    FileControl fileControl;
    SystemMessage systemMessage;
    SystemExternal systemExternal;

    // The filter installed last is asked first: the screen control sees
    // every event before the system setup's.
    app.installEventFilter(&systemSetupControl);
    app.installEventFilter(&screenControl);

    screenControl.init(engine, &waveControl, &systemSetupControl, &triggerControl);
    unitControl.init(engine, &screenControl, &channelControl, &triggerControl, &saveControl,
        &waveControl, &measureControl, &alarmControl, &operationControl, &systemSetupControl);
    measureControl.init(engine);
    channelControl.init(engine, &screenControl);
    triggerControl.init(engine, &channelControl);
    saveControl.init(engine, &measureControl, &fileControl, &channelControl);
    alarmControl.init(engine, &channelControl);
    operationControl.init(engine, &channelControl);
    waveControl.init(engine, &channelControl);
    systemSetupControl.init(app, engine, &systemMessage);
    fileControl.init(engine, &systemSetupControl);
    systemMessage.init(engine, &unitControl, &fileControl);
    systemExternal.init(engine);

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [rootUrl](QObject *object, const QUrl &url) {
            if (!object && url == rootUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(rootUrl);
    if (engine.rootObjects().isEmpty())
        return -1;

    QObject *root = engine.rootObjects().first();
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        window->setClearBeforeRendering(false);
    auto *waveItem = root->findChild<WavePaintedItem *>(QStringLiteral("waveObj"));

    MessageWin::getInstance(MSG_SETTING)->setIsShow(false);

    screenControl.setRootObject(root, waveItem);
    unitControl.setRootObject(root);
    measureControl.setRootObject(root);
    channelControl.setRootObject(root);
    triggerControl.setRootObject(root);
    saveControl.setRootObject(root);
    alarmControl.setRootObject(root);
    operationControl.setRootObject(root);
    waveControl.setRootObject(root);
    systemSetupControl.setRootObject(root);
    fileControl.setRootObject(root);
    systemMessage.setRootObject(root);
    systemExternal.setRootObject(root);

    screenControl.initArgs();
    measureControl.initArgs();
    triggerControl.initArgs();
    fileControl.initArgs();
    saveControl.initArgs();
    alarmControl.initArgs();
    operationControl.initArgs();
    waveControl.initArgs();
    systemMessage.initArgs();
    systemSetupControl.initArgs();
    systemExternal.initArgs();
    unitControl.initArgs();
    channelControl.initArgs();

    CommPort *pcPort = CommPort::getIntance();
    pcPort->getPack()->init(&screenControl, &unitControl, &measureControl, &channelControl,
                            &triggerControl, &saveControl, &alarmControl, &operationControl,
                            &waveControl, &systemSetupControl);
    pcPort->getUnpack()->init(&screenControl, &unitControl, &measureControl, &channelControl,
                              &triggerControl, &saveControl, &alarmControl, &operationControl,
                              &waveControl, &systemSetupControl);
    KespPort *serverPort = KespPort::getInstance();
    serverPort->getPack()->init(&screenControl, &unitControl, &measureControl, &channelControl,
                                &triggerControl, &saveControl, &alarmControl, &operationControl,
                                &waveControl, &systemSetupControl, &systemMessage);
    serverPort->getUnpack()->init(&screenControl, &unitControl, &measureControl, &channelControl,
                                  &triggerControl, &saveControl, &alarmControl, &operationControl,
                                  &waveControl, &systemSetupControl);

    channelControl.clearLoadName();
    bootPage.startBoot();
    bool booted = false;
    QObject::connect(
        &bootPage, &BootPage::sigEnd, &bootPage,
        [&] {
            bootEnd(booted, bootPage, placeholder, screenControl, systemSetupControl, unitControl);
        },
        Qt::DirectConnection);
    hub->driverControl(ORDER_RUN_LED, true);

    const int exitCode = QApplication::exec();

    hub->driverControl(ORDER_RUN_LED, false);
    closeSingleton();
    // The interface goes before the controls it binds to, so that no binding
    // is evaluated against a control that is already gone.
    qDeleteAll(engine.rootObjects());
    return exitCode;
}
