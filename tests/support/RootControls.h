#pragma once

// The thirteen controls and the real root window "qrc:/ui/main.qml", created
// and wired in start-up order, for tests of the touch interface. Build it only
// after a HubFixture has put the stub commands first on PATH: the channel
// control builds the board-link hub.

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
#include "view/WavePaintedItem.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

// The controls, created and wired in start-up order. The engine is the last
// member so that it goes first: the window's bindings must never see a
// control that is already gone.
struct RootControls
{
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
    WavePaintedItem waveItem;
    QQmlApplicationEngine engine;
    QQuickWindow *root = nullptr;

    RootControls()
    {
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
        setup.init(*qApp, engine, &message);
        file.init(engine, &setup);
        message.init(engine, &unit, &file);
        external.init(engine);

        engine.load(QUrl(QStringLiteral("qrc:/ui/main.qml")));
        root = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!root)
            return;
        screen.setRootObject(root, &waveItem);
        unit.setRootObject(root);
        measure.setRootObject(root);
        channel.setRootObject(root);
        trigger.setRootObject(root);
        save.setRootObject(root);
        alarm.setRootObject(root);
        operation.setRootObject(root);
        wave.setRootObject(root);
        setup.setRootObject(root);
        file.setRootObject(root);
        message.setRootObject(root);
        external.setRootObject(root);
    }
};
