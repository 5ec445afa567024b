#include "rpc/UDPComm.h"

#include <QDebug>

UDPComm::UDPComm(QObject *parent)
    : QObject(parent)
{
}

void UDPComm::setSystemUpgradeState(bool upgrading)
{
    const bool previous = mSystemUpgrade.exchange(upgrading);
    qInfo() << "Upgrade state：" << previous << "->" << upgrading;
}
