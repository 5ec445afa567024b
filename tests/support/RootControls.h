#pragma once

// The thirteen controls and the real root window "qrc:/ui/main.qml", wired by
// the program's own AppControls. Build it only after a HubFixture has put the
// stub commands first on PATH: the channel control builds the board-link hub.
// The controls get the window's own waveform item "waveObj", as at start-up.

#include "AppControls.h"
#include "view/WavePaintedItem.h"

#include <QQuickWindow>

struct RootControls : AppControls
{
    RootControls() { wire(QUrl(QStringLiteral("qrc:/ui/main.qml"))); }

    // The window's waveform item, the one the screen control holds.
    WavePaintedItem *waveItem() const { return screen.getWaveItem(); }
};
