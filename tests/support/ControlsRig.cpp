#include "ControlsRig.h"

#include "Globals.h"
#include "view/PromptWin.h"

#include <QThreadPool>

ControlsRig::ControlsRig(const std::function<void(TestRoot &)> &prepare,
    const std::function<void(RootControls &)> &beforeSettings)
{
    hub.stubs().add(QStringLiteral("sync"));
    if (prepare)
        prepare(hub.root());
    hub.hub();
    BUFFER_PATH = hub.root().appDir() + QStringLiteral("/buffer");
    controls.reset(new RootControls);
    controls->screen.setPollInterval(24 * 3600 * 1000);
    if (beforeSettings)
        beforeSettings(*controls);
    // Settings loaded as start-up loads them: the record interval reaches
    // the engines through the hub's fan-out.
    controls->initArgs();
}

ControlsRig::~ControlsRig()
{
    PromptWin::instance()->hide();
    controls.reset();
    QThreadPool::globalInstance()->waitForDone(10000);
}
