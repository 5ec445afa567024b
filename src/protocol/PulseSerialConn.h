#pragma once

#include "protocol/CommBase.h"

#include <QSerialPort>

class ChannelModel;

// The link to the 8-channel pulse unit on its own serial port ("ttyS1",
// 500000 8N1): configuration, data and acknowledgement frames, and the
// pulse unit's firmware-update frames.
//
// Present here: the port and frame writing, which the hub's update frames
// use, and the members the hub calls. The configuration and data frames come
// with the pulse-unit work.
class PulseSerialConn : public CommBase
{
    Q_OBJECT
public:
    static constexpr int PulseDataSize = 1024;

    explicit PulseSerialConn(QObject *parent = nullptr);
    ~PulseSerialConn() override;

    bool initSerial();

    // type 1: configuration frame with the record interval in seconds
    // (0 stops the unit); type 2: acknowledgement frame.
    void sendToSerial(quint8 type, double interval);
    // Writes a frame, waits for it to be written and, unless it is an
    // acknowledgement, for the unit's answer.
    void sendDataToSerial(const char *data, int len);

    // The latest accepted data frame; read only under the hub's pulse lock.
    const char *getPulseData() const { return mPulseData; }

    void setIsStop(bool stop) { isStop = stop; }
    void setChModel(ChannelModel *model) { mChModel = model; }

    void setWriteWaitMs(int ms) { mWriteWaitMs = ms; }
    void setReplyWaitMs(int ms) { mReplyWaitMs = ms; }

signals:
    void sigPulseData();

private:
    ChannelModel *mChModel = nullptr;
    QSerialPort mSerialPort;
    QByteArray mRecvBuf;
    bool isStop = true;
    char mPulseData[PulseDataSize] = {};
    int mWriteWaitMs = 500;
    int mReplyWaitMs = 500;
};
