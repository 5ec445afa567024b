/*
 * Builds the touch interface in separate steps that the caller runs in order. Context properties
 * and peers are set before the root document loads, because its bindings look them up by name; the
 * root window exists only after that load and is then handed to the controls. wire() runs this
 * sequence in one call but leaves out the event filters, the persisted settings and the codecs.
 * Controls are passed around as addresses of members, so this object must outlive their use.
 */
#include "AppControls.h"

#include "model/FileTableModel.h"
#include "model/TableValueModel.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/DataPack.h"
#include "rpc/DataUnpack.h"
#include "rpc/KespPack.h"
#include "rpc/KespPort.h"
#include "rpc/KespUnpack.h"
#include "rpc/ProcessPorts.h"
#include "view/PDFItem.h"
#include "view/QIconImage.h"
#include "view/ViewPrompts.h"
#include "view/WavePaintedItem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtQml>

AppControls::AppControls()
{
    // The models and links ask for prompts and busy windows through the
    // seam; the touch interface shows them.
    Prompts::install(ViewPrompts::instance());
    // The GNSS positions go to the server port.
    ControlProtocol::getInstance()->setPortLinks(processPorts());
}

AppControls::~AppControls()
{
    // The interface goes before the controls it binds to.
    qDeleteAll(engine.rootObjects());
}

void AppControls::registerQmlTypes()
{
    // Once per process: the program and the test wiring both ask.
    static bool registered = false;
    // The QML type registry is process-wide, so a second AppControls needs no registration of its
    // own.
    if (registered)
        return;
    registered = true;
    qmlRegisterType<QIconImage>("QIconImage", 1, 0, "QIconImage");
    qmlRegisterType<WavePaintedItem>("WaveItem", 1, 0, "WaveItem");
    qmlRegisterType<PDFItem>("PDFItem", 1, 0, "PDFItem");
}

void AppControls::setContextModels()
{
    // The engine does not take ownership of an object set as a context property.
    engine.rootContext()->setContextProperty(
        QStringLiteral("TableValueModel"), TableValueModel::getInstance());
    engine.rootContext()->setContextProperty(
        QStringLiteral("FileTableModel"), FileTableModel::getInstance());
}

void AppControls::installEventFilters(QCoreApplication &app)
{
    app.installEventFilter(&setup);
    // An event this filter consumes never reaches setup's, as Qt stops at the first filter that
    // returns true.
    app.installEventFilter(&screen);
}

void AppControls::init()
{
    // Peers may not be initialised yet: screen gets &wave eight calls before wave.init() runs.
    screen.init(engine, &wave, &setup, &trigger);
    unit.init(engine, &screen, &channel, &trigger, &save, &wave, &measure, &alarm, &operation,
        &setup);
    measure.init(engine);
    channel.init(engine, &screen);
    trigger.init(engine, &channel);
    save.init(engine, &measure, &file, &channel);
    alarm.init(engine, &channel);
    operation.init(engine, &channel);
    wave.init(engine, &channel);
    // The cast result is dereferenced, so a QGuiApplication must exist before init() is called.
    setup.init(*qobject_cast<QGuiApplication *>(QCoreApplication::instance()), engine, &message);
    file.init(engine, &setup);
    message.init(engine, &unit, &file);
    // The terminal's settings are kept in the system settings file.
    external.init(engine, &setup.model());
}

QQuickWindow *AppControls::load(const QUrl &url)
{
    engine.load(url);
    // value(0) gives null on an empty list, and the cast gives null when the root object is not a
    // window.
    root = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    return root;
}

void AppControls::setRootObject(QObject *rootObject, WavePaintedItem *waveItem)
{
    screen.setRootObject(rootObject, waveItem);
    unit.setRootObject(rootObject);
    measure.setRootObject(rootObject);
    channel.setRootObject(rootObject);
    trigger.setRootObject(rootObject);
    save.setRootObject(rootObject);
    alarm.setRootObject(rootObject);
    operation.setRootObject(rootObject);
    wave.setRootObject(rootObject);
    setup.setRootObject(rootObject);
    file.setRootObject(rootObject);
    message.setRootObject(rootObject);
    external.setRootObject(rootObject);
}

void AppControls::initArgs()
{
    // Not the creation order: unit and channel load last, after the other controls.
    screen.initArgs();
    measure.initArgs();
    trigger.initArgs();
    file.initArgs();
    save.initArgs();
    alarm.initArgs();
    operation.initArgs();
    wave.initArgs();
    message.initArgs();
    setup.initArgs();
    external.initArgs();
    unit.initArgs();
    channel.initArgs();
}

void AppControls::handToCodecs()
{
    CommPort *pcPort = CommPort::getIntance();
    pcPort->getPack()->init(&screen, &unit, &measure, &channel, &trigger, &save, &alarm,
        &operation, &wave, &setup);
    pcPort->getUnpack()->init(&screen, &unit, &measure, &channel, &trigger, &save, &alarm,
        &operation, &wave, &setup);
    KespPort *serverPort = KespPort::getInstance();
    // Only this packer also gets message; the other three codecs take the same ten controls.
    serverPort->getPack()->init(&screen, &unit, &measure, &channel, &trigger, &save, &alarm,
        &operation, &wave, &setup, &message);
    serverPort->getUnpack()->init(&screen, &unit, &measure, &channel, &trigger, &save, &alarm,
        &operation, &wave, &setup);
}

QQuickWindow *AppControls::wire(const QUrl &url, WavePaintedItem *waveItem)
{
    // The window holds the waveform item ("waveObj").
    registerQmlTypes();
    setContextModels();
    init();
    // After a failed load no control is given a root.
    if (!load(url))
        return nullptr;
    WavePaintedItem *item = findWaveItem(root);
    setRootObject(root, item ? item : waveItem);
    return root;
}

WavePaintedItem *AppControls::findWaveItem(QObject *rootObject)
{
    // The match is on objectName, not the QML id, and rootObject itself is not searched.
    return rootObject ? rootObject->findChild<WavePaintedItem *>(QStringLiteral("waveObj"))
                      : nullptr;
}
