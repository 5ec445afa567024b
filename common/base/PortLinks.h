#pragma once

#include <KESP.h>

#include <QVariant>

#include <functional>

// What models and links reach on the PC port and the server port, handed
// down by whoever owns them: the controls give their models, and start-up
// the hub, the process's ports (processPorts()); tests hand in their own.
// An empty member reaches no port: nothing is sent, the would-send gates
// are closed.
//
// For a measurement run each per-sample message (the sample to the PC, the
// pre-trigger samples, the sample with its index to the server) is built
// only while the port would send it now: a run with both links down builds
// nothing per sample. Control and state messages always go to the ports,
// which decide.
//
// The senders and gates are called from the record task's threads as well
// as from the GUI thread; the copy flag from the GUI thread and from file
// tasks.
struct PortLinks
{
    std::function<bool(int code, const QVariant &value)> sendToPc;
    std::function<void(core::KespMsgEnum message, const QVariant &value)> sendToServer;
    std::function<bool()> pcWouldSend;
    std::function<bool()> serverWouldSend;
    // A long operation (a file paste, a manual save) is under way: the PC
    // port keeps its link without heartbeats and keeps the server from
    // selecting the instrument meanwhile.
    std::function<void(bool copying)> setCopyFile;
    // The server link switched on or off (with the 4G/GNSS module).
    std::function<void(bool on)> setServerSwitch;
};
