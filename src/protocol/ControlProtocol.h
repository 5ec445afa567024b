#pragma once

#include "base/UnitLookup.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/PulseSerialConn.h"
#include "protocol/SerialComm.h"
#include "protocol/SpiComm.h"
#include "protocol/WirelessUnitConn.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class QFile;
class UnitBase;

// The shell commands (execLinux) and front-panel words (driverControl) of
// the board link.
enum ORDER : int {
    ORDER_BACKLIGHT = 0, // display brightness (integer)
    ORDER_TOUCH_SCREEN = 1, // touch screen on/off script (integer)
    ORDER_ETH0_ADDRESS = 2, // wired network queries
    ORDER_ETH0_GATEWAY = 3,
    ORDER_ETH0_DNS = 4,
    ORDER_GROUP_QUERY = 5, // members of a group (group name)
    ORDER_CHMOD = 6, // open up a written folder (path)
    ORDER_FORMAT_VFAT = 7, // format a disk (device)
    ORDER_DISK_FREE = 8, // free space of a disk (path)
    ORDER_POWER_OFF = 9,
    ORDER_BUZZER = 10, // front-panel words from here to 17 (on/off)
    ORDER_POWER_MODE = 11, // read the power and battery word
    ORDER_EXT_TRIG_MODE = 12, // external trigger 2 mode (integer)
    ORDER_ALARM_OUTPUT = 13,
    ORDER_SUPPLY_LED = 14,
    ORDER_MEASURE_LED = 15,
    ORDER_SAVE_LED = 16,
    ORDER_RUN_LED = 17,
    ORDER_USER_ADD = 18, // FTP account: user name, password
    ORDER_USER_DEL = 19, // FTP account: user name
    ORDER_GPS_POWER = 20, // modem power (1 on, 0 off)
    ORDER_ETH0_STATE = 21,
};

// The one object through which the program reaches the hardware: it owns
// the card-slot serial and SPI links, the pulse-unit link and the wireless
// link, routes every unit command by unit identifier (0 pulse, 1-4 card
// slot 0-3, 5-11 wireless slot 0-6, anything else nowhere), runs the shell
// commands and writes the front-panel words, and re-emits the links'
// notifications so that the rest of the program connects to it alone.
//
// One instance per process, made by the first getInstance() (start-up, on
// the GUI thread, before any other thread exists) and deleted by destory().
class ControlProtocol : public CommBase
{
    Q_OBJECT
public:
    static ControlProtocol *getInstance();
    static void destory();

    // Serialises the storing of a pulse data block with the copies taken by
    // getPulseData().
    static QMutex *pulseDataMutex();

    // How the hub and its pulse and wireless links reach the live units
    // (an empty lookup: none). GUI thread.
    void setUnitLookup(UnitLookup units);
    void setChModel(ChannelModel *model) { setUnitLookup(unitLookupOf(model)); }
    void setAllUnitName(const QStringList &unitNames);

    // ---- unit settings and start/stop, routed by unit identifier ----
    // Placeholder rows of the four card slots for the unit table.
    QJsonArray initDirect() const;
    // Asks the four card slots for their unit information.
    void getUnitMsg();
    // Each of the three below sends to every unit of the run in turn, as
    // its per-unit form does to one (a unit that comes back during a run is
    // set up the same way).
    void setChSwitchAndRange();
    void setChSwitchAndRange(int unitId);
    void setSampleInterval();
    void setSampleInterval(int unitId);
    // flag 1 starts, 0 stops data sending; `interval` (s) is the pulse
    // unit's.
    void setTestSwitch(quint8 flag, double interval);
    void setTestSwitch(int unitId, quint8 flag, double interval);
    void zeroAdjust(int unitId);

    // ---- the modem's GNSS receiver (pool tasks; each returns at once) ----
    void initGpsSerial();
    // true: query the position and report it to the server platform.
    void sendToGps(bool on);
    // What the GNSS reports reach on the server port. GUI thread.
    void setPortLinks(const PortLinks &links);
    void closeGpsSerial();

    // The per-unit steps of the two settings operations above.
    // Channel switches, range gears, burn-out and (15-channel cards) wiring
    // methods of one card to slot unitId - 1.
    void sendCardSettings(int unitId, const UnitBase *unit);
    // The 1-based position of the unit's interval label (or, for "Auto", of
    // its interval's time text) in its list of intervals; 0 when not there.
    static int sampleIntervalIndex(const UnitBase *unit);

    // ---- acquisition reads (pool threads) ----
    int spiIntRedReg(int slot, char *buf);
    int spiReadReg(int slot, int offset, char *buf, int size);
    int spiIntExtRedReg(int input, char *buf);
    void getTcpData(int unitId, char *dst);
    // Wakes every reader task blocked in the three reads above; they return
    // -1 until resumeSpiReads(). The reader tasks are stopped this way
    // before the program ends.
    void stopSpiReads();
    void resumeSpiReads();
    // A copy of the latest 1024-byte pulse data block, taken under the lock
    // that the pulse link holds while it stores a block.
    QByteArray getPulseData();

    // ---- wireless units and Wi-Fi ----
    bool connWirelessUnit(const QString &apName);
    QJsonObject getWirelessUnitMsg(int slot) const;
    QJsonArray listRemote();
    void delRemoteUnit(int unitId);
    void setAutoConnModel();
    void setHostWifiName(const QString &serial);
    QString getHostWifiName() const;
    void setWifiState(bool on);
    QString getWifiMac() const;
    void setListConnState(bool state);
    void setIsCopyFile(bool copying);
    void setStartupState(bool complete);
    void updataESP32(int slot);

    // The card-slot links themselves (their waits and periods, for tests).
    SerialComm &serialComm() { return mSerialComm; }
    SpiComm &spiComm() { return mSpiComm; }
    // The pulse and wireless links (their addresses, waits and periods, for tests).
    PulseSerialConn &pulseConn() { return mPulseConn; }
    WirelessUnitConn &wirelessConn() { return mWirelessConn; }

    void setWireConnState(bool state) { mWireConnState = state; }
    bool getWireConnState() const { return mWireConnState; }

    // ---- shell commands and front-panel words ----
    // The standard output of the order's command; "" for the word orders.
    QString execLinux(
        int order, const QVariant &arg1 = QVariant(), const QVariant &arg2 = QVariant());
    // Writes the order's on or off word; ORDER_POWER_MODE reads the power
    // word. "" for every other order.
    QString driverControl(int order, const QVariant &on = QVariant());
    // Runs a constant command line through the shell; true when it exits 0.
    bool execSystem(const QString &command);

    // The front-panel word of a word order, empty for any other order.
    static QByteArray frontPanelWord(int order, bool on);
    // FTP account names the system accepts.
    static bool isValidUserName(const QString &name);

    // How long a shell order may run before it is killed (30 s).
    void setCommandTimeoutMs(int ms) { mCommandTimeoutMs = ms; }

public slots:
    // Builds and sends one firmware-update frame: index -1 the pulse unit,
    // 0-3 card slot, 4-10 wireless slot index - 4.
    void sendUpdateMsg(quint8 order, const QByteArray &data, int index);

signals:
    void sigAddDirect(QJsonObject unit);
    void sigAddRemote(QJsonObject unit, bool isNew);
    void sigTcpData(int unitId);
    void sigUnitFrame(int unitId, QByteArray frame);
    void sigPulseData();
    // Unit `unitId`'s start command goes out now (emitted just before it is
    // sent): where that unit's count begins.
    void sigStartSent(int unitId);
    void sigUpdateReply(int index);
    void sigVersionReply(QString version, int index);
    void sigZeroAdjustEnd();
    void sigWirelessDisconn(int unitId);
    void sigUnitState(int unitId, bool connected);

private:
    ControlProtocol();
    ~ControlProtocol() override;

    QSharedPointer<UnitBase> unitOf(int unitId) const;
    QString runOrder(const QString &program, const QStringList &args,
        const QByteArray &input = QByteArray()) const;
    QString runShellLine(const QString &line) const;
    static bool writeAttribute(const QString &absolute, const QByteArray &text);

    UnitLookup mUnits = unitLookupOf(nullptr);
    SerialComm mSerialComm;
    SpiComm mSpiComm;
    PulseSerialConn mPulseConn;
    WirelessUnitConn mWirelessConn;
    QStringList mUnitNames;
    QFile *mFrontPanelFile = nullptr;
    QFile *mPowerModeFile = nullptr;
    std::atomic<bool> mWireConnState { false };
    int mCommandTimeoutMs = 30000;
};
