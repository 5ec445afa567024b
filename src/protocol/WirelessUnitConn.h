#pragma once

#include "base/UnitLookup.h"
#include "platform/LogBudget.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/ReplyCutter.h"
#include "protocol/TcpClient.h"
#include "protocol/WirelessKeys.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <functional>

namespace platform {
class NestedWait;
}
class QTcpSocket;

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
// = unit identifier - 5).
//
// A new unit offers an access point "WYL<model>#<serial>". To pair, the
// instrument joins it on "p2p0", sends the pairing frame (code 48) to the
// unit (192.168.53.3, port 8089) naming its own hotspot, then runs that
// hotspot. The unit joins the hotspot and connects to the TCP server (port
// 8090); its answer to the unit-information query decides whether it is
// registered in a free slot, put back into its old slot or refused. Each
// registered unit's connection is then served by the slot's TcpClient, and
// a 2 s watchdog drops units that fall silent. The slot table is kept in
// "config/wireless.conf".
//
// Everything here runs on the GUI thread, apart from getTcpData and
// getRemoteMsg (any thread). The Wi-Fi commands after start-up, the pairing
// and the auto-registration window wait in nested event loops, so a unit
// registers while the caller is still inside them. Nothing waits for a
// unit's answer on a connection: a new connection's query is answered when
// its bytes come, and one left without an answer is given up by a timer, so
// no stray client, silent connection or refused unit can hold the GUI
// thread (registered units' frames, the screens, the exit).
class WirelessUnitConn : public CommBase
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 7;
    static constexpr int PendingSlot = 7; // sendToTcp's index of the pending connection
    // Connections not registered (waiting for their answer, or refused and
    // still open) kept at most; past it the oldest is dropped.
    static constexpr int MaxPending = 7;
    static constexpr int UnitDataSize = TcpClient::UnitDataSize;
    static constexpr int PairFrameSize = 102;
    static constexpr int HotspotNameField = 32;

    // Where every link made afterwards listens for its units (the
    // instrument: any address, port 8090). Tests put it on loopback.
    static void setDefaultServer(const QHostAddress &address, quint16 port);
    // Where every link made afterwards sends the pairing frame (the
    // instrument: 192.168.53.3, port 8089). Tests put it on loopback.
    static void setDefaultUnitAddress(const QString &address, quint16 pairPort);

    explicit WirelessUnitConn(QObject *parent = nullptr);
    ~WirelessUnitConn() override;

    // ---- Wi-Fi side ----
    // Runs one Wi-Fi command and returns its standard output ("" when it
    // printed nothing or could not run).
    QString execLinux(int order, const QVariant &arg = QVariant());
    // The unregistered units of a list command's output, each as [model, serial].
    QList<QStringList> parseWifiMsg(const QString &msg);
    // Pairs with the unit offering the access point `apName` ("WYL<model>#<serial>")
    // and starts the hotspot; true when the unit answered the pairing frame.
    bool connWifiUnit(const QString &apName);
    // The pairing exchange: the pairing frame to the unit, true when it answered.
    bool connSocket();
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
    bool getIsCopyFile() const { return mIsCopyFile; }
    // How the link finds the wireless units' modules (an empty lookup:
    // never).
    void setUnitLookup(UnitLookup units)
    {
        mUnits = units ? std::move(units) : unitLookupOf(nullptr);
    }
    void setChModel(ChannelModel *model) { setUnitLookup(unitLookupOf(model)); }

    // The pairing frame naming the hotspot `name` with `key`; empty when the
    // name does not fit its 32-byte field.
    static QByteArray pairingFrame(const QString &name, const QString &key);
    // The pairing frame as it may be logged: the key's bytes hidden.
    static QString maskedPairingHex(const QByteArray &frame);
    // A unit's access-point name as nmcli may receive it: "WYL<model>#<serial>".
    static bool isUnitApName(const QString &apName);
    // Whether a unit reporting `model` can be a wireless unit (only such a
    // unit gets a slot, a record and a unit object).
    static bool isWirelessModel(const QString &model);

    // ---- TCP side ----
    // Sends one command frame to slot 0 to 6 (only while the unit is
    // connected) or to the pending connection (7); see sendDataToTcp.
    bool sendToTcp(int slot, CONTROL_DEV_TYPE code, const QVariant &value = QVariant());
    // Sends a ready-made frame: slots 0 to 6 whenever the client holds a
    // connection (the update frames), 7 the pending connection. Nothing
    // waits for the unit: true when the frame went out. The unit-information
    // query on the pending connection must be answered within the write and
    // reply waits, or the connection is given up.
    bool sendDataToTcp(int slot, const char *data, int len);
    // Copies the latest 1300-byte unit data frame of unit 5 to 11 into `dst`.
    void getTcpData(int unitId, char *dst);
    // Sends the channel settings of unit 5 to 11.
    void setChSwitchAndRange(int unitId);
    // One watchdog miss of the slot.
    void tcpDisconn(int slot);
    void closeTCP(int slot);

    // ---- where and how long (the instrument's values by default) ----
    void setUnitAddress(const QString &address) { mUnitAddress = address; }
    void setPairPort(quint16 port) { mPairPort = port; }
    // Listens again on the new address or port.
    void setServerAddress(const QHostAddress &address);
    void setServerPort(quint16 port);
    quint16 serverPort() const;
    void setCommandTimeoutMs(int ms) { mCommandTimeoutMs = ms; }
    void setJoinRetryDelayMs(int ms) { mJoinRetryDelayMs = ms; }
    void setPairConnectWaitMs(int ms) { mPairConnectWaitMs = ms; }
    void setPairWriteWaitMs(int ms) { mPairWriteWaitMs = ms; }
    void setPairReplyWaitMs(int ms) { mPairReplyWaitMs = ms; }
    void setAutoConnWindowMs(int ms) { mAutoConnWindowMs = ms; }
    void setWatchdogMs(int ms);
    // Together, how long a new connection has to answer the unit-information
    // query: the time its write may take and the time for the answer.
    void setWriteWaitMs(int ms) { mWriteWaitMs = ms; }
    void setReplyWaitMs(int ms) { mReplyWaitMs = ms; }

    // The program ends: the port stops listening and every connection not
    // registered is closed at once, so that no unit or client on the port
    // (however many connect) keeps the GUI thread from the way out. The
    // registered units keep their connections until the link goes. Nothing
    // listens again afterwards.
    void stopServing();
    bool isServing() const { return mServer && mServer->isListening(); }

    // ---- connections not yet registered ----
    // Takes `socket` as the pending connection, whose first reply decides
    // its registration (the server does so for each new connection). With
    // MaxPending connections not registered already, the oldest is dropped.
    void acceptPending(QTcpSocket *socket);
    // How many connections are not registered and still kept.
    int pendingCount() const { return mPendingOrder.size(); }
    // Handles `bytes` received on the pending `socket`: its replies are cut
    // and the unit-information reply registers or refuses the unit. Bytes of
    // a socket that is no longer pending are ignored.
    void cutPending(QTcpSocket *socket, const QByteArray &bytes);

    // The link's share of the log: every line its units and the
    // connections on its port cause comes out of it, whatever they do.
    LogBudget &logBudget() { return mLog; }

public slots:
    // The service window's change of a unit's model and serial number.
    void onWirelessChange(QString unitName, QString model, QString serial);

signals:
    void sigAddRemote(QJsonObject unit, bool isNew);
    void sigTcpData(int unitId);
    // A registered unit's data frame, whole, before sigTcpData tells of it;
    // one that came of another length alone (a frame lost on the way).
    void sigUnitFrame(int unitId, QByteArray frame);
    void sigWirelessDisconn(int unitId);
    void sigZeroAdjustEnd();
    // Update replies of a wireless unit, index slot + 4 (the hub relays them).
    void sigVersionReply(QString version, int index);
    void sigUpdateReply(int index);

private:
    struct PendingConn
    {
        ReplyCutter cutter { QStringLiteral("wireless"), true };
        // When the unit-information query is given up unless bytes came
        // (mClock milliseconds); -1 while no query waits for its answer.
        qint64 answerDeadline = -1;
    };

    bool wifiCommand(int order, const QVariant &arg, QString *program, QStringList *args) const;
    void readWifiMac();
    void initTCPServer();
    void listen();
    void onNewConnection();
    void onReadyRead();
    void readyProcess(int index, const QByteArray &frame, QTcpSocket *socket);
    void registerUnit(const QByteArray &frame, QTcpSocket *socket);
    void refuseUnit(QTcpSocket *socket, const QJsonObject &record, bool report);
    // A registration window opens: each unit refused in it is reported once.
    void openWindow() { mRefusedUnits.clear(); }
    // Whether a line may be written now (see LogBudget::take).
    bool logDue(LogBudget::HeldLines *note) { return mLog.take(note); }
    void initTcpClient(QTcpSocket *socket, int slot);
    void forgetPending(QTcpSocket *socket);
    // Forgets the connection and closes it at once.
    void closePending(QTcpSocket *socket);
    void dropPending(QTcpSocket *socket);
    void answerMissing(QTcpSocket *socket);
    void armPendingTimer();
    void onPendingTimer();
    bool sendOnPending(QTcpSocket *socket, const char *data, int len);
    void onHeartBeat(int slot);
    void onClientFrame(int slot, const QByteArray &frame);
    void onWatchdog();
    bool isSlotConnected(int slot) const;

    LogBudget mLog;
    UnitLookup mUnits = unitLookupOf(nullptr);
    TcpClient mClients[SlotCount];
    QPointer<QTcpSocket> mPendingConn;
    QTcpServer *mServer = nullptr;
    QJsonObject remoteMsg[SlotCount];
    // Each connection not yet registered, by connection, and their order
    // of arrival (oldest first).
    QHash<QTcpSocket *, PendingConn> mPendingBufs;
    QList<QTcpSocket *> mPendingOrder;
    QTimer mPendingTimer; // the next answer deadline
    QTcpSocket *mPairSocket = nullptr;
    QString mWifiMac;
    std::atomic<bool> isStop { true };
    char mDataBuf[SlotCount][UnitDataSize] = {};
    bool mAutoConn = false;
    qint64 mAutoConnDeadline = 0;
    platform::NestedWait *mAutoLoop = nullptr;
    QStringList mExpectedUnit;
    // "<model>#<serial>" of the units refused in the current registration
    // window (the screen is told of each once, however often it asks).
    QSet<QString> mRefusedUnits;
    bool mListConnState = false;
    QMutex mDataMutex;
    mutable QMutex mSlotMutex;
    int mSlotState[SlotCount] = {};
    int mMissCount[SlotCount] = {};
    QString mHostWifiName = QStringLiteral("NEDGXLJ#76662115");
    QTimer mWatchdog;
    std::atomic<bool> mIsCopyFile { false };
    bool mStartupComplete = false;
    bool mPairReplied = false;
    bool mServingStopped = false;
    WirelessKeys mKeys;
    QElapsedTimer mClock;

    // The instrument's values unless a test moved the defaults (above).
    QString mUnitAddress;
    quint16 mPairPort;
    QHostAddress mServerAddress;
    quint16 mServerPort;
    int mCommandTimeoutMs = 30000;
    int mJoinRetries = 10;
    int mJoinRetryDelayMs = 1000;
    int mPairConnectWaitMs = 2000;
    int mPairWriteWaitMs = 1000;
    int mPairReplyWaitMs = 10000; // ten waits of one second
    int mAutoConnWindowMs = 30000;
    int mWriteWaitMs = 500;
    int mReplyWaitMs = 1000;
};
