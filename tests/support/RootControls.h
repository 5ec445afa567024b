#pragma once

// The thirteen controls and the real root window "qrc:/ui/main.qml", wired by
// the program's own AppControls. Build it only after a HubFixture has put the
// stub commands first on PATH: the channel control builds the board-link hub.

#include "AppControls.h"
#include "view/WavePaintedItem.h"

#include <QQuickWindow>

// Holds the waveform item that stands in while the root window has none of
// its own; a base of its own so that it outlives the controls that point at
// it.
struct StandInWaveItem
{
    WavePaintedItem waveItem;
};

struct RootControls : StandInWaveItem, AppControls
{
    RootControls() { wire(QUrl(QStringLiteral("qrc:/ui/main.qml")), &waveItem); }
};
