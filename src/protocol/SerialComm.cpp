#include "protocol/SerialComm.h"

#include "platform/Paths.h"
#include "protocol/ProtocolConst.h"

#include <QDebug>

namespace {
QString hexBytes(const char *data, int len)
{
    QString text;
    for (int i = 0; i < len; ++i)
        text += QStringLiteral("%1 ").arg(quint8(data[i]), 2, 16, QLatin1Char('0'));
    return text;
}
} // namespace

SerialComm::SerialComm(QObject *parent)
    : CommBase(parent)
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        mRecvBuf[slot] = ReplyCutter(QStringLiteral("Unit%1").arg(slot + 1));
        const bool opened = initSerial(slot);
        qInfo() << "serial" << slot << mSerialPort[slot].portName() << (opened ? "true" : "false");
    }
}

SerialComm::~SerialComm()
{
    for (QSerialPort &port : mSerialPort) {
        if (port.isOpen())
            port.close();
    }
}

bool SerialComm::initSerial(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return false;
    QSerialPort &port = mSerialPort[slot];
    port.setPortName(platform::path(QStringLiteral("/dev/") + SERIAL_NAME.at(slot)));
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    port.setParity(QSerialPort::NoParity);
    port.setFlowControl(QSerialPort::NoFlowControl);
    connect(
        &port, &QSerialPort::readyRead, this, [this, slot] { readyRead(slot); },
        Qt::UniqueConnection);
    return port.open(QIODevice::ReadWrite);
}

void SerialComm::sendToSerial(int slot, CONTROL_DEV_TYPE code, const QVariant &value)
{
    switch (code) {
    case CTRL_UNIT_INFO:
    case CTRL_SAMPLE_INTERVAL:
    case CTRL_CH_SWITCH:
    case CTRL_RANGE_GEAR:
    case CTRL_TEST_SWITCH:
    case CTRL_BURNOUT:
    case CTRL_ZERO_ADJUST:
    case CTRL_SET_MODEL_SERIAL:
    case CTRL_WIRING_METHOD:
        break;
    default:
        return; // not a command of the card slots
    }
    const QByteArray frame = ControlFrame::command(code, value);
    if (!frame.isEmpty())
        sendDataToSerial(slot, frame.constData(), frame.size());
}

void SerialComm::sendDataToSerial(int slot, const char *data, int len)
{
    if (!data || len <= 0 || slot < 0 || slot >= SlotCount)
        return;
    qInfo().noquote() << "serial" << slot << hexBytes(data, len);
    QSerialPort &port = mSerialPort[slot];
    if (!port.isOpen()) {
        qInfo() << "mSerialPort is not open! serialIndex:" << slot;
        return;
    }
    port.write(data, len);
    port.waitForBytesWritten(mWriteWaitMs);
    // The reply normally arrives within this wait and is handled inside it.
    port.waitForReadyRead(mReplyWaitMs);
}

void SerialComm::readyRead(int slot)
{
    ReplyCutter &cutter = mRecvBuf[slot];
    cutter.append(mSerialPort[slot].readAll());
    QByteArray frame;
    while (cutter.takeFrame(&frame))
        readyProcess(slot, frame.constData(), frame.size());
}

void SerialComm::readyProcess(int, const char *, int)
{
    // The replies' meaning (unit information, heartbeat, version, zero
    // adjustment, update steps) is handled with the card-slot work.
}
