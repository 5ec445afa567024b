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
};
