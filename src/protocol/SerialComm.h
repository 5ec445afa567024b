#pragma once

#include "base/PortLinks.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/ReplyCutter.h"

#include <QJsonObject>
#include <QSerialPort>
#include <QTimer>
#include <QVariant>

#include <atomic>

// The command link to the cards in the four card slots, one serial port per
// slot (slot 0 to 3 = "Unit1" to "Unit4"). Sends the command frames, cuts
// the cards' replies out of each port's byte stream, turns them into
// signals, and watches each card's heartbeat to report when a card comes or
// goes. Measurement data do not travel here (see SpiComm).
//
// Lives on the GUI thread; so do the sends, which block for the write and
// for the card's reply (handled inside that wait).
class PortRecovery;

class SerialComm : public CommBase
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;

    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    // Names, configures (115200 8N1, no flow control) and opens the slot's
    // port; true when it opened. A port that fails to open at start stays
    // closed; one that hangs up later is closed and reopened with a growing
    // pause, so a new card on that slot is found.
    bool initSerial(int slot);

    // Builds the command frame of `code` (16, 32, 33, 35, 36, 37, 40, 43, 44)
    // and sends it; any other code sends nothing.
    void sendToSerial(int slot, CONTROL_DEV_TYPE code, const QVariant &value = QVariant());
    // Writes raw bytes to a card port, waits for them to be written and then
    // for the card's reply, which is handled inside that wait.
    void sendDataToSerial(int slot, const char *data, int len);

    void readyRead(int slot);
    void readyProcess(int slot, const char *frame, int len);

    // Heartbeat state of a slot: 0 no card, 2 a heartbeat since the last
    // check, 1 one check passed without one.
    int heartbeatState(int slot) const;
    // The periodic heartbeat check over units 1 to 4: a card without a
    // heartbeat for a whole period is reported lost.
    void checkHeartbeats();

    // The waits of a send (500 ms each on the instrument).
    void setWriteWaitMs(int ms) { mWriteWaitMs = ms; }
    void setReplyWaitMs(int ms) { mReplyWaitMs = ms; }
    // Beyond its line time, how long a started reply may take before its
    // header counts as a false sync.
    void setReplyMarginMs(int ms);
    // The period of the heartbeat check (10000 ms); restarts the check.
    void setHeartbeatCheckMs(int ms);
    // The pauses between attempts to reopen a port that hung up.
    void setPortBackoffMs(int firstMs, int maxMs);
    // How often a slot that sends heartbeats without a registered unit is
    // asked for its unit information again.
    void setUnitInfoRetryMs(int ms);

    // The modem's GNSS receiver: each starts its work as a task of the
    // global thread pool and returns at once. sendToGps(true) queries the
    // position and reports it to the server platform through the links
    // (none until the owner hands them in); false does nothing.
    void setPortLinks(const PortLinks &links) { mLinks = links; }
    void initGpsSerial();
    void sendToGps(bool on);
    void closeGpsSerial();

signals:
    void sigAddDirect(QJsonObject unit);
    void sigUnitState(int unitId, bool connected);
    void sigZeroAdjustEnd();
    // Re-emitted unchanged by the hub as its own signals of the same name.
    void sigVersionReply(QString version, int index);
    void sigUpdateReply(int index);

private:
    bool openPort(int slot);
    void askUnknownUnits();
    // The service window's model and serial number for "Unit%1".
    void onWirelessChange(const QString &unitName, const QString &model, const QString &serial);

    QSerialPort mSerialPort[SlotCount];
    ReplyCutter mRecvBuf[SlotCount];
    std::atomic<int> mHeartbeat[SlotCount];
    QTimer mHeartbeatTimer;
    QTimer mUnitInfoRetry;
    PortLinks mLinks;
    PortRecovery *mRecovery[SlotCount] = {};
    // A unit-information reply came since the card's heartbeats began.
    bool mUnitKnown[SlotCount] = {};
    // The repeated request was logged for the current card.
    bool mUnitInfoAsked[SlotCount] = {};
    int mWriteWaitMs = 500;
    int mReplyWaitMs = 500;
    // 115200 baud, 8N1: ten bits on the line per byte.
    static constexpr int LineBytesPerSecond = 115200 / 10;
    // Generous: a real reply is never dropped for the latency of a busy
    // system, and a torn one still frees the heartbeats behind it within
    // about a second.
    int mReplyMarginMs = 1000;
};
