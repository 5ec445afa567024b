#pragma once

#include <KESP.h>

#include <QVariant>

#include <functional>

// How a measurement run reaches the PC link and the server link. Each
// per-sample message (the sample to the PC, the pre-trigger samples, the
// sample with its index to the server) is built only while the port would
// send it now: a run with both links down builds nothing per sample.
// Control and state messages always go to the ports, which decide.
//
// All four members are called from the record task's threads as well as
// from the GUI thread.
struct RunLinks
{
    std::function<bool(int code, const QVariant &value)> sendToPc;
    std::function<void(core::KespMsgEnum message, const QVariant &value)> sendToServer;
    std::function<bool()> pcWouldSend;
    std::function<bool()> serverWouldSend;

    // The process-wide ports (CommPort, KespPort); the server's answer is
    // the gate of KespPort::sendToKesp.
    static RunLinks ports();
};
