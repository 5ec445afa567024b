#include "protocol/PulseSerialConn.h"

#include "platform/Paths.h"
#include "protocol/ProtocolConst.h"

#include <QDebug>

PulseSerialConn::PulseSerialConn(QObject *parent)
    : CommBase(parent)
{
    const bool opened = initSerial();
    qInfo() << "PulseSerialConn" << mSerialPort.portName() << (opened ? "true" : "false");
}

PulseSerialConn::~PulseSerialConn()
{
    if (mSerialPort.isOpen())
        mSerialPort.close();
}

bool PulseSerialConn::initSerial()
{
    mSerialPort.setPortName(platform::path(QStringLiteral("/dev/") + SERIAL_NAME_P));
    mSerialPort.setBaudRate(500000);
    mSerialPort.setDataBits(QSerialPort::Data8);
    mSerialPort.setStopBits(QSerialPort::OneStop);
    mSerialPort.setParity(QSerialPort::NoParity);
    mSerialPort.setFlowControl(QSerialPort::NoFlowControl);
    return mSerialPort.open(QIODevice::ReadWrite);
}

void PulseSerialConn::sendToSerial(quint8, double)
{
    // The configuration and acknowledgement frames come with the pulse-unit work.
}

void PulseSerialConn::sendDataToSerial(const char *data, int len)
{
    if (!data || len <= 0 || !mSerialPort.isOpen())
        return;
    mSerialPort.write(data, len);
    mSerialPort.waitForBytesWritten(mWriteWaitMs);
    const bool acknowledgement = len > 1 && quint8(data[1]) == 2;
    if (!acknowledgement)
        mSerialPort.waitForReadyRead(mReplyWaitMs);
}
