#pragma once

#include <QUrl>

class BootPage;
class QWidget;
class ScreenControl;
class SystemSetupControl;
class UnitControl;

// The program's frame: installs the logs, creates the application, the boot
// splash, the global pool, the QML engine, the board-link hub and the
// thirteen controls, wires them together, loads `rootUrl` (the touch
// interface's root window) and runs the event loop. Returns the event loop's
// exit code, or -1 when the root document cannot be loaded.
int startKorvanta(int argc, char *argv[], const QUrl &rootUrl);

// What start-up does when the boot splash ends: shows the root window,
// finishes the splash, lets the busy window show, tells the board link that
// start-up is complete, starts a measurement when the system setting asks
// for it and lets the front-panel keys through. The splash may end more than
// once (its watchdog repeats the end); only the first call acts, `booted`
// remembers it.
void bootEnd(bool &booted, BootPage &bootPage, QWidget &placeholder, ScreenControl &screenControl,
    SystemSetupControl &systemSetupControl, UnitControl &unitControl);
