#include "protocol/WirelessUnitConn.h"

#include <QMutexLocker>

#include <cstring>

WirelessUnitConn::WirelessUnitConn(QObject *parent)
    : CommBase(parent)
{
}

WirelessUnitConn::~WirelessUnitConn() = default;

QString WirelessUnitConn::execLinux(int, const QVariant &)
{
    return QString(); // the Wi-Fi commands come with the wireless-unit work
}

QList<QStringList> WirelessUnitConn::parseWifiMsg(const QString &)
{
    return {};
}

bool WirelessUnitConn::connWifiUnit(const QString &)
{
    return false;
}

void WirelessUnitConn::setAutoConnModel()
{
}

void WirelessUnitConn::setListConnState(bool state)
{
    mListConnState = state;
}

void WirelessUnitConn::setHostWifiName(const QString &serial)
{
    mHostWifiName = QStringLiteral("ZAVERUV#%2").arg(serial.trimmed());
}

QString WirelessUnitConn::getHostWifiName() const
{
    return mHostWifiName;
}

QString WirelessUnitConn::getWifiMac() const
{
    return mWifiMac;
}

QJsonObject WirelessUnitConn::getRemoteMsg(int slot) const
{
    if (slot < 0 || slot >= SlotCount)
        return QJsonObject();
    QMutexLocker lock(&mSlotMutex);
    return remoteMsg[slot];
}

void WirelessUnitConn::delRemoteUnit(int)
{
}

void WirelessUnitConn::setIsStop(bool stop)
{
    isStop = stop;
}

void WirelessUnitConn::setStartupState(bool complete)
{
    mStartupComplete = complete;
}

void WirelessUnitConn::setIsCopyFile(bool copying)
{
    mIsCopyFile = copying;
}

bool WirelessUnitConn::sendToTcp(int, CONTROL_DEV_TYPE, const QVariant &)
{
    return false; // no unit is connected before the TCP link exists
}

bool WirelessUnitConn::sendDataToTcp(int, const char *, int)
{
    return false;
}

void WirelessUnitConn::getTcpData(int unitId, char *dst)
{
    const int slot = unitId - 5;
    if (!dst || slot < 0 || slot >= SlotCount)
        return;
    QMutexLocker lock(&mDataMutex);
    std::memcpy(dst, mDataBuf[slot], UnitDataSize);
}

void WirelessUnitConn::setChSwitchAndRange(int)
{
}
