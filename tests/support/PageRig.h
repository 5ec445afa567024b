#pragma once

#include "HubFixture.h"
#include "RootControls.h"
#include "WarningRecorder.h"

#include <QString>
#include <QStringList>

#include <memory>

class QQuickItem;
class QQuickWindow;

// The real root window with the thirteen controls wired as the program wires
// them, for the tests of one screen area's pages: the warnings that name the
// area (its QML folder) are recorded for the test to check after each case,
// and the window is let finish its views before it goes.
class PageRig
{
public:
    // Records the area's warnings and builds the hub fixture; the test
    // prepares the fixture's root before start().
    explicit PageRig(const QString &area);
    ~PageRig();
    PageRig(const PageRig &) = delete;
    PageRig &operator=(const PageRig &) = delete;

    HubFixture &hub() { return *mHub; }
    // Builds the hub, the controls and the root window; false when the
    // window did not load.
    bool start();
    RootControls &controls() { return *mControls; }
    // Shows the window's content and waits until the window is exposed.
    bool show();
    // The page at `url` made in the root window's context, over the whole
    // window; it replaces the page opened before. Null when it cannot be
    // made (the error is logged).
    QQuickItem *open(const QString &url);
    QQuickItem *page() const { return mPage; }
    // The warnings recorded since the last call.
    QStringList takeWarnings();

private:
    std::unique_ptr<WarningRecorder> mWarnings;
    std::unique_ptr<HubFixture> mHub;
    std::unique_ptr<RootControls> mControls;
    QQuickItem *mPage = nullptr;
};
