#pragma once

// A TCP port that nothing on this machine listens on now, on any address:
// for a peer that has to be stopped and started again on the same port, or
// whose port must be known before it listens. Two suites side by side each
// get their own.

#include <QHostAddress>
#include <QTcpServer>

inline quint16 freeTcpPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}
