#pragma once

// A TCP port that nothing on this machine listens on now, on any address:
// for a peer that has to be stopped and started again on the same port, or
// whose port must be known before it listens. Two suites side by side each
// get their own.
//
// It is drawn below the kernel's ephemeral range: a port the kernel hands
// out is the next one it hands to an outgoing connection too, and on a
// machine busy with loopback traffic such a connection took the port before
// the peer it was meant for could listen on it.

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

inline quint16 freeTcpPort()
{
    quint16 ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const quint16 low = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toUShort();
        if (low > 12000)
            ephemeralLow = low;
    }
    const quint16 first = 10000;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 port = quint16(first + QRandomGenerator::global()->bounded(ephemeralLow - first));
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}
