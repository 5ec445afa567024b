#pragma once

#include <QObject>

#include <atomic>

// The PC discovery responder. While a software upgrade runs it neither reads
// nor answers discovery datagrams, so no PC connects to an instrument that is
// replacing its own program.
class UDPComm : public QObject
{
    Q_OBJECT
public:
    explicit UDPComm(QObject *parent = nullptr);

    // Nothing sets it back to false: the upgrade ends with a restart.
    void setSystemUpgradeState(bool upgrading);
    bool getSystemUpgradeState() const { return mSystemUpgrade.load(); }

private:
    std::atomic<bool> mSystemUpgrade { false };
};
