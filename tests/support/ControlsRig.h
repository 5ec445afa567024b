#pragma once

#include "HubFixture.h"
#include "RootControls.h"

#include <functional>
#include <memory>

// The thirteen controls and the root window as start-up builds them, over a
// hub fixture with a stub "sync", the buffer files in the application
// folder and the screen control's poll put off, so that no poll comes in the
// middle of a case. It goes as the program goes: prompts hidden, controls
// gone, background work done.
struct ControlsRig
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;

    // `prepare` writes what the instrument finds at start; `beforeSettings`
    // sets the controls up before they load their settings.
    explicit ControlsRig(const std::function<void(TestRoot &)> &prepare = {},
        const std::function<void(RootControls &)> &beforeSettings = {});
    ~ControlsRig();
    ControlsRig(const ControlsRig &) = delete;
    ControlsRig &operator=(const ControlsRig &) = delete;

    UnitControl &unit() { return controls->unit; }
    // For runs whose cards come and go: a card is lost 3 to 6 s after its
    // last heartbeat and asked who it is soon after it sends them again; a
    // stop settles for 50 ms. False when the cards of slots 1 and 2 have not
    // registered within `ms`.
    bool watchCards(int ms);
    // A beforeSettings step: the save engine sees 1 GiB free on every disk.
    static void plentyOfSpace(RootControls &controls);
    // Sets the live units' channels `names` to voltage on `range` volts and
    // switches them on; false when one of them has no channel record.
    bool openVoltageChannels(const QStringList &names, double range);
};
