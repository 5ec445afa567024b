#include "protocol/SerialComm.h"

#include "protocol/PortRecovery.h"

#include "base/ServiceSettings.h"
#include "platform/Paths.h"
#include "protocol/ProtocolConst.h"
#include "protocol/SerialGps.h"

#include <QDebug>
#include <QtConcurrent>

namespace {

constexpr int HeartbeatCheckMs = 10000;
constexpr int UnitInfoRetryMs = 5000;
constexpr int TextField = 10; // the unit-information and version text fields
constexpr int UnitInfoFields = 5;

QString hexBytes(const char *data, int len)
{
    QString text;
    for (int i = 0; i < len; ++i)
        text += QStringLiteral("%1 ").arg(quint8(data[i]), 2, 16, QLatin1Char('0'));
    return text;
}

quint16 bigEndian16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

// The text of a field of `size` bytes, ending at its first zero byte.
QString fieldText(const char *p, int size)
{
    int n = 0;
    while (n < size && p[n] != '\0')
        ++n;
    return QString::fromUtf8(p, n);
}

} // namespace

SerialComm::SerialComm(QObject *parent)
    : CommBase(parent)
{
    for (std::atomic<int> &state : mHeartbeat)
        state.store(0);
    for (int slot = 0; slot < SlotCount; ++slot) {
        mRecvBuf[slot] = ReplyCutter(QStringLiteral("Unit%1").arg(slot + 1));
        mRecvBuf[slot].setLineTiming(LineBytesPerSecond, mReplyMarginMs);
        connect(&mSerialPort[slot], &QSerialPort::readyRead, this, [this, slot] { readyRead(slot); });
        mRecovery[slot] = new PortRecovery(&mSerialPort[slot], QStringLiteral("Unit%1").arg(slot + 1),
            [this, slot] { return openPort(slot); }, this);
        // The card behind a closed port is gone: the next one there must
        // tell who it is again.
        connect(mRecovery[slot], &PortRecovery::sigClosed, this, [this, slot] {
            mRecvBuf[slot].clear();
            mUnitKnown[slot] = false;
        });
        const bool opened = initSerial(slot);
        qInfo() << "serial" << slot << SERIAL_NAME.at(slot) << (opened ? "true" : "false");
    }

    connect(&mHeartbeatTimer, &QTimer::timeout, this, &SerialComm::checkHeartbeats);
    mHeartbeatTimer.start(HeartbeatCheckMs);
    connect(&mUnitInfoRetry, &QTimer::timeout, this, &SerialComm::askUnknownUnits);
    mUnitInfoRetry.start(UnitInfoRetryMs);

    connect(ServiceSettings::getInstance(), &ServiceSettings::sigWirelessChange, this,
        &SerialComm::onWirelessChange);
}

SerialComm::~SerialComm()
{
    // The receiver is powered down by command and its port closed.
    QtConcurrent::run(gpsSerialClose);
    mHeartbeatTimer.stop();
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
    return openPort(slot);
}

bool SerialComm::openPort(int slot)
{
    return mSerialPort[slot].open(QIODevice::ReadWrite);
}

void SerialComm::setPortBackoffMs(int firstMs, int maxMs)
{
    for (PortRecovery *recovery : mRecovery)
        recovery->setBackoffMs(firstMs, maxMs);
}

void SerialComm::setUnitInfoRetryMs(int ms)
{
    mUnitInfoRetry.start(ms);
}

void SerialComm::askUnknownUnits()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (mHeartbeat[slot].load() == 0 || mUnitKnown[slot] || !mSerialPort[slot].isOpen())
            continue;
        // A damaged or missed reply at start-up must not lose the card
        // until the program restarts.
        if (!mUnitInfoAsked[slot]) {
            mUnitInfoAsked[slot] = true;
            qWarning().noquote() << QStringLiteral("Unit%1 sends heartbeats but is not "
                                                   "registered: asking for its unit information again")
                                        .arg(slot + 1);
        }
        sendToSerial(slot, CTRL_UNIT_INFO, 0);
    }
}

void SerialComm::setHeartbeatCheckMs(int ms)
{
    mHeartbeatTimer.start(ms);
}

int SerialComm::heartbeatState(int slot) const
{
    return slot >= 0 && slot < SlotCount ? mHeartbeat[slot].load() : 0;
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

void SerialComm::setReplyMarginMs(int ms)
{
    mReplyMarginMs = ms;
    for (ReplyCutter &cutter : mRecvBuf)
        cutter.setLineTiming(LineBytesPerSecond, ms);
}

void SerialComm::readyRead(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    ReplyCutter &cutter = mRecvBuf[slot];
    cutter.append(mSerialPort[slot].readAll());
    // The cutter takes each frame off the buffer before it is handled, so a
    // send from a handler (whose reply wait reads this port again) cannot
    // see the same frame twice.
    QByteArray frame;
    while (cutter.takeFrame(&frame))
        readyProcess(slot, frame.constData(), frame.size());
}

void SerialComm::readyProcess(int slot, const char *frame, int len)
{
    if (slot < 0 || slot >= SlotCount || !frame || len < ReplyCutter::HeaderSize)
        return;
    const int code = quint8(frame[1]);
    // Reply layout: payload length in bytes 3-4, payload from byte 5.
    const int payloadLen = qMin(int(bigEndian16(frame + 3)), qMax(len - 7, 0));
    const char *payload = frame + 5;

    switch (code) {
    case CTRL_UNIT_INFO: {
        static const char *const keys[UnitInfoFields]
            = { "model", "ch", "name", "serial", "version" };
        const int readable = qMin(payloadLen, UnitInfoFields * TextField);
        QJsonObject unit { { QStringLiteral("no"), QStringLiteral("Unit%1").arg(slot + 1) } };
        for (int i = 0; i < UnitInfoFields; ++i) {
            const int start = i * TextField;
            const int size = qBound(0, readable - start, TextField);
            unit.insert(QLatin1String(keys[i]), fieldText(payload + start, size));
        }
        unit.insert(QStringLiteral("state"), true);
        qInfo() << "unit information" << unit;
        mUnitKnown[slot] = true;
        mUnitInfoAsked[slot] = false;
        emit sigAddDirect(unit);
        break;
    }
    case CTRL_HEARTBEAT:
        if (mHeartbeat[slot].load() == 0)
            emit sigUnitState(slot + 1, true);
        mHeartbeat[slot].store(2);
        return; // heartbeats are not logged
    case CTRL_UPDATE_CHECK:
        // The version field is 10 bytes; a longer text is cut there.
        emit sigVersionReply(fieldText(payload, qMin(payloadLen, TextField)), slot);
        break;
    case CTRL_ZERO_ADJUST:
        emit sigZeroAdjustEnd();
        break;
    case CTRL_UPDATE_INFO:
    case CTRL_UPDATE_PACK:
    case CTRL_UPDATE_VERIFY:
        emit sigUpdateReply(slot);
        break;
    case CTRL_SAMPLE_INTERVAL:
    case CTRL_CH_SWITCH:
    case CTRL_RANGE_GEAR:
    case CTRL_TEST_SWITCH:
        break; // acknowledgements: the log line below is all
    default:
        return; // not a reply of interest, not logged
    }
    // What the port had buffered, the handled frame at its front.
    const QByteArray rest = mRecvBuf[slot].buffer();
    qInfo().noquote() << hexBytes(frame, len) + hexBytes(rest.constData(), rest.size());
}

void SerialComm::checkHeartbeats()
{
    for (int unitId = 1; unitId <= SlotCount; ++unitId) {
        std::atomic<int> &state = mHeartbeat[unitId - 1];
        switch (state.load()) {
        case 1:
            state.store(0);
            mUnitKnown[unitId - 1] = false;
            emit sigUnitState(unitId, false);
            qInfo().noquote() << QStringLiteral("Unit%1断开").arg(unitId);
            break;
        case 2:
            state.store(1);
            break;
        default:
            break;
        }
    }
}

void SerialComm::onWirelessChange(
    const QString &unitName, const QString &model, const QString &serial)
{
    // "Remote%1" belongs to the wireless link, which listens to the same signal.
    if (!unitName.startsWith(QLatin1Char('U')))
        return;
    const QStringList parts = unitName.split(QStringLiteral("Unit"), QString::KeepEmptyParts);
    if (parts.size() < 2)
        return;
    const int slot = parts.at(1).toInt() - 1;
    sendToSerial(slot, CTRL_SET_MODEL_SERIAL, QStringLiteral("%1;%2").arg(model, serial));
}

void SerialComm::initGpsSerial()
{
    QtConcurrent::run(gpsSerialInit);
}

void SerialComm::sendToGps(bool on)
{
    if (on)
        QtConcurrent::run([links = mLinks] { gpsReportPosition(links); });
}

void SerialComm::closeGpsSerial()
{
    QtConcurrent::run(gpsSerialClose);
}
