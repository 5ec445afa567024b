#pragma once

#include "StubCommands.h"
#include "TestRoot.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ControlProtocol;

// The only way a test should build the board-link hub. The fixture first puts
// a StubCommands folder first on PATH with recording stubs of every program
// the hub and its links run (sudo, nmcli, getent, chmod, mkfs, df, openssl,
// tee, ifconfig, useradd, userdel, mount, umount, a pass-through sed) and the
// script "/opt/korvanta/touchScreen.sh" under a fresh test root; only then,
// on the first hub() call, is the hub constructed, so whatever a test prepares
// (pty links at "/dev/ttyS…", a FIFO at a driver attribute) goes in between.
// The destructor deletes the hub before the stubs and the root go away.
//
// Behind the stubs, every test executable also has the command guard
// (tests/support/guard), so a forgotten stub fails instead of running the
// real program.
class HubFixture
{
public:
    // What the openssl stub prints (for "passwd -1 -stdin").
    static const QByteArray PasswordHash;

    HubFixture();
    ~HubFixture();
    HubFixture(const HubFixture &) = delete;
    HubFixture &operator=(const HubFixture &) = delete;

    TestRoot &root() { return mRoot; }
    StubCommands &stubs() { return mStubs; }

    // The hub, constructed on the first call.
    ControlProtocol *hub();

    // Standard input of each call of sudo (or openssl), oldest first.
    QList<QByteArray> inputs(const QString &program) const;
    QList<QByteArray> sudoInputs() const { return inputs(QStringLiteral("sudo")); }

private:
    StubCommands mStubs;
    TestRoot mRoot;
    ControlProtocol *mHub = nullptr;
};
