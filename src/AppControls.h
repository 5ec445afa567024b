#pragma once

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

#include <QQmlApplicationEngine>
#include <QUrl>

class QCoreApplication;
class QObject;
class QQuickWindow;
class WavePaintedItem;

// The thirteen controls of the touch interface and the QML engine that shows
// them, with every step that ties them together. The program and the
// interface tests build their controls through this one class, so a test
// always runs against the wiring the program does. Each step is a member;
// `startKorvanta` calls them in start-up order, a test calls the ones it
// needs (usually `wire`).
//
// Construct it only after the board-link hub may be built (tests: after a
// HubFixture has put the stub commands first on PATH).
class AppControls
{
public:
    // Constructs the controls in creation order: each one's constructor may
    // reach the ones made before it through the singletons. Then installs
    // the interface's prompts for the whole process.
    AppControls();
    ~AppControls();
    AppControls(const AppControls &) = delete;
    AppControls &operator=(const AppControls &) = delete;

    // The QML types the interface uses, each under a module of its own name.
    static void registerQmlTypes();
    // The list models the pages bind to by name.
    void setContextModels();
    // The screen control's filter is installed last, so it sees each event
    // before the system setup's.
    void installEventFilters(QCoreApplication &app);
    // Hands every control its peers; each sets its own context property.
    void init();
    // Loads the root document; the root window, or null when it fails.
    QQuickWindow *load(const QUrl &url);
    // Hands the root window to every control in creation order. The screen
    // control also gets the waveform item (null when the window has none).
    void setRootObject(QObject *root, WavePaintedItem *waveItem);
    // Loads every control's persisted settings, in the order the controls
    // depend on each other's.
    void initArgs();
    // Hands the controls to the PC and server codecs.
    void handToCodecs();

    // The usual test wiring: models, init, load and the root handed over.
    // `waveItem` stands in for the window's own "waveObj" when the window
    // has none. Returns the root window, null when it did not load.
    QQuickWindow *wire(const QUrl &url, WavePaintedItem *waveItem = nullptr);

    // The waveform item "waveObj" below `root`, searched recursively.
    static WavePaintedItem *findWaveItem(QObject *root);

    ScreenControl screen;
    UnitControl unit;
    MeasureControl measure;
    ChannelControl channel;
    TriggerControl trigger;
    SaveControl save;
    AlarmControl alarm;
    OperationControl operation;
    WaveControl wave;
    SystemSetupControl setup;
    FileControl file;
    SystemMessage message;
    SystemExternal external;
    // Last, so it goes first: the window's bindings must never be evaluated
    // against a control that is already gone.
    QQmlApplicationEngine engine;
    QQuickWindow *root = nullptr;
};
