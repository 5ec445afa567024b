#pragma once

#include "base/UnitLookup.h"
#include "protocol/CommBase.h"
#include "protocol/PortRecovery.h"
#include "protocol/PulseFrameCutter.h"

#include <QByteArray>
#include <QMap>
#include <QSerialPort>
#include <QString>

class UnitBase;

// The link to the 8-channel pulse unit on its own serial port ("ttyS1",
// 500000 8N1). All 16-bit fields of its frames are little-endian.
//
// - configuration frame (to the unit, 34 bytes): starts the unit with the
//   record interval, or stops it with 0, and carries each channel's switch,
//   kind and slope; the channels' threshold and filter bits go to the main
//   board's attribute "extern_gpio_ctrl" at the same time;
// - data frame (from the unit, code 2): checked by its CRC, kept whole as the
//   1024-byte pulse data block and acknowledged with a 14-byte frame;
// - the pulse unit's firmware-update frames and their replies.
//
// Everything runs on the GUI thread, where the port lives; the acquisition
// copies the block through the hub under the hub's pulse lock.
class PulseSerialConn : public CommBase
{
    Q_OBJECT
public:
    static constexpr int PulseDataSize = 1024;
    static constexpr int ConfigFrameSize = 34;
    static constexpr int AckFrameSize = 14;
    static constexpr int HeaderSize = 6;
    static constexpr int DataHeaderSize = 14; // the data frame's CRC covers what follows

    explicit PulseSerialConn(QObject *parent = nullptr);
    ~PulseSerialConn() override;

    bool initSerial();

    // type 1: configuration frame with the record interval in seconds
    // (0 stops the unit), after writing the threshold and filter word;
    // type 2: acknowledgement frame; any other type: nothing.
    void sendToSerial(quint8 type, double interval);
    // Writes a frame, waits for it to be written and, unless it is an
    // acknowledgement, for the unit's answer, which is handled inside the wait.
    void sendDataToSerial(const char *data, int len);
    // Writes the threshold and filter word to the main-board driver.
    void setPulseArg(quint32 word);

    // The latest accepted data frame; read only under the hub's pulse lock.
    const char *getPulseData() const { return mPulseData; }

    void setIsStop(bool stop) { isStop = stop; }
    // How the link finds the pulse unit (an empty lookup: never).
    void setUnitLookup(UnitLookup units)
    {
        mUnits = units ? std::move(units) : unitLookupOf(nullptr);
    }
    void setChModel(ChannelModel *model) { setUnitLookup(unitLookupOf(model)); }

    void setWriteWaitMs(int ms) { mWriteWaitMs = ms; }
    void setReplyWaitMs(int ms) { mReplyWaitMs = ms; }
    // The pauses between attempts to reopen the port after a hang-up.
    void setPortBackoffMs(int firstMs, int maxMs);

    // The configuration frame for `interval` seconds with the channels of
    // `unit` (the pulse unit's module; null: switches only) and the switch
    // states of `channels` ("P1" to "P8"); `word` receives the threshold and
    // filter word.
    static QByteArray configFrame(
        double interval, const UnitBase *unit, const QMap<QString, bool> &channels, quint32 *word);
    static QByteArray ackFrame();
    // The interval field of the configuration frame: milliseconds, 0 to 1000.
    static quint32 intervalField(double interval);

public slots:
    void readyRead();

signals:
    void sigPulseData();
    // A reply to a firmware-update frame (codes 112 to 114); index -1.
    void sigUpdateReply(int index);

private:
    void readyProcess(const QByteArray &frame);

    UnitLookup mUnits = unitLookupOf(nullptr);
    QSerialPort mSerialPort;
    PulseFrameCutter mRecvBuf;
    // Declared after the port it watches.
    PortRecovery mRecovery;
    bool isStop = true;
    char mPulseData[PulseDataSize] = {};
    int mWriteWaitMs = 500;
    int mReplyWaitMs = 500;
};
