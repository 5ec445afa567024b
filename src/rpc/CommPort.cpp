#include "rpc/CommPort.h"

#include <QCoreApplication>

CommPort::CommPort()
    : QObject(nullptr)
{
}

CommPort *CommPort::getIntance()
{
    // Made once, whichever thread asks first; it lives on the GUI thread.
    static CommPort *const port = [] {
        CommPort *made = new CommPort;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return port;
}
