#pragma once

#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/ReplyCutter.h"

#include <QJsonObject>
#include <QSerialPort>
#include <QVariant>

// The command link to the cards in the four card slots, one serial port per
// slot (slot 0 to 3 = "Unit1" to "Unit4"). Sends the command frames and
// cuts the cards' replies out of each port's byte stream.
//
// Present here: the ports, frame sending and reply cutting, which the hub
// needs. Reply handling, the heartbeat watch and the service window's
// model/serial change come with the card-slot work.
class SerialComm : public CommBase
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;

    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    // Names, configures (115200 8N1, no flow control) and opens the slot's
    // port; true when it opened.
    bool initSerial(int slot);

    // Builds the command frame of `code` (16, 32, 33, 35, 36, 37, 40, 43, 44)
    // and sends it; any other code sends nothing.
    void sendToSerial(int slot, CONTROL_DEV_TYPE code, const QVariant &value = QVariant());
    // Writes raw bytes to a card port, waits for them to be written and then
    // for the card's reply, which is handled inside that wait.
    void sendDataToSerial(int slot, const char *data, int len);

    void readyRead(int slot);
    void readyProcess(int slot, const char *frame, int len);

    // The waits of a send (500 ms each on the instrument).
    void setWriteWaitMs(int ms) { mWriteWaitMs = ms; }
    void setReplyWaitMs(int ms) { mReplyWaitMs = ms; }

signals:
    void sigAddDirect(QJsonObject unit);
    void sigUnitState(int unitId, bool connected);
    void sigZeroAdjustEnd();

private:
    QSerialPort mSerialPort[SlotCount];
    ReplyCutter mRecvBuf[SlotCount];
    int mWriteWaitMs = 500;
    int mReplyWaitMs = 500;
};
