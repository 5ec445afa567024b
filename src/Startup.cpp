#include "Startup.h"

#include "Globals.h"
#include "MessageLog.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTextCodec>
#include <QThreadPool>

namespace {
constexpr int kPoolThreads = 24;
constexpr uint kPoolStackSize = 0xA00000; // 10 MiB: the record path's tasks nest deeply
} // namespace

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

    // wiring: the placeholder widget
    // wiring: the boot splash
    // wiring: the mouse-pointer watcher

    BUFFER_PATH = platform::appDir() + QStringLiteral("/buffer");
    qInfo() << "BUFFER_PATH" << BUFFER_PATH;
    QDir().mkpath(BUFFER_PATH);

    QThreadPool::globalInstance()->setMaxThreadCount(kPoolThreads);
    QThreadPool::globalInstance()->setStackSize(kPoolStackSize);

    // wiring: the busy window stays hidden

    QQmlApplicationEngine engine;
    // wiring: register the QML types
    // wiring: the value-table and file-table models as root-context properties
    // wiring: the board-link hub
    // wiring: the thirteen controls
    // wiring: the two application event filters
    // wiring: init of every control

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

    if (auto *root = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
        root->setClearBeforeRendering(false);
    // wiring: find the waveform item below the root window

    // wiring: the busy window stays hidden once more
    // wiring: setRootObject of every control
    // wiring: initArgs of every control
    // wiring: the controls are handed to the PC and server codecs
    // wiring: the channel screen forgets its stored selection
    // wiring: the boot progress starts
    // wiring: the boot-end handler is connected
    // wiring: the front-panel run indicator is switched on

    const int exitCode = QApplication::exec();

    // wiring: the run indicator is switched off and the board-link hub deleted
    return exitCode;
}
