#pragma once

#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QVariant>

class ChannelModel;

// The Wi-Fi commands of the wireless link (the first argument of execLinux).
enum WIFIORDER : int {
    WIFI_P2P0_RESCAN = 0,
    WIFI_P2P0_LIST = 1,
    WIFI_WLAN0_RESCAN = 2,
    WIFI_WLAN0_LIST = 3,
    WIFI_P2P0_HOTSPOT = 4,
    WIFI_P2P0_ALIAS = 5,
    WIFI_WLAN0_HOTSPOT = 6,
    WIFI_WLAN0_ALIAS = 7,
    WIFI_P2P0_DISCONNECT = 8,
    WIFI_P2P0_CONNECT = 9,
    WIFI_WLAN0_DISCONNECT = 10,
    WIFI_WLAN0_HWADDR = 11,
};

// The link to the wireless input units ("Remote1" to "Remote7", slot 0 to 6
// = unit identifier - 5): Wi-Fi scan and pairing, the instrument's hotspot,
// the slot table and the TCP link the registered units connect to.
//
// Present here: the members the hub calls, with the slot table's plain
// state. Scanning, pairing, the hotspot commands and the TCP link come with
// the wireless-unit work; until then no unit is ever connected, so commands
// to units report failure and nothing runs.
class WirelessUnitConn : public CommBase
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 7;
    static constexpr int UnitDataSize = 1300;

    explicit WirelessUnitConn(QObject *parent = nullptr);
    ~WirelessUnitConn() override;

    // Runs one Wi-Fi command and returns its standard output.
    QString execLinux(int order, const QVariant &arg = QVariant());
    // The unregistered units of a scan's output, each as [model, serial].
    QList<QStringList> parseWifiMsg(const QString &msg);
    // Pairs with the unit offering the access point `apName`.
    bool connWifiUnit(const QString &apName);
    // Opens the auto-registration window and returns when it closes.
    void setAutoConnModel();
    void setListConnState(bool state);

    void setHostWifiName(const QString &serial);
    QString getHostWifiName() const;
    QString getWifiMac() const;

    // A copy of the slot record (empty for a free slot).
    QJsonObject getRemoteMsg(int slot) const;
    void delRemoteUnit(int unitId);

    void setIsStop(bool stop);
    void setStartupState(bool complete);
    void setIsCopyFile(bool copying);
    void setChModel(ChannelModel *model) { mChModel = model; }

    // Sends one command frame to slot 0 to 6 (only while the unit is
    // connected) or to the pending connection (7); true when it went out.
    bool sendToTcp(int slot, CONTROL_DEV_TYPE code, const QVariant &value = QVariant());
    // Sends a ready-made frame (the hub's update frames).
    bool sendDataToTcp(int slot, const char *data, int len);
    // Copies the latest 1300-byte unit data frame of unit 5 to 11 into `dst`.
    void getTcpData(int unitId, char *dst);
    // Sends the channel settings of unit 5 to 11.
    void setChSwitchAndRange(int unitId);

signals:
    void sigAddRemote(QJsonObject unit, bool isNew);
    void sigTcpData(int unitId);
    void sigWirelessDisconn(int unitId);
    void sigZeroAdjustEnd();

private:
    ChannelModel *mChModel = nullptr;
    QJsonObject remoteMsg[SlotCount];
    mutable QMutex mSlotMutex;
    char mDataBuf[SlotCount][UnitDataSize] = {};
    QMutex mDataMutex;
    QString mWifiMac;
    QString mHostWifiName = QStringLiteral("NEDGXLJ#76662115");
    bool isStop = true;
    bool mListConnState = false;
    bool mIsCopyFile = false;
    bool mStartupComplete = false;
};
