/*
 * Runs the serial link to the pulse unit in both directions. Outgoing channel settings become a
 * configuration frame plus a word written to a driver file. Incoming bytes go through the frame
 * cutter to readyProcess(), which checks a data frame, stores it under the shared mutex, signals
 * it and acknowledges it. While isStop is set, a data frame is answered with a configuration of
 * interval 0 instead. Sending blocks the calling thread for the write and, except for
 * acknowledgements, for the reply.
 */
#include "protocol/PulseSerialConn.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "protocol/ProtocolConst.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <cmath>
#include <cstring>

namespace {

const QString PulseArgPath
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/extern_gpio_ctrl");

constexpr quint8 CodeConfig = 1;
constexpr quint8 CodeData = 2;

void putLittle16(char *p, quint16 value)
{
    p[0] = char(value & 0xFF);
    p[1] = char(value >> 8);
}

void putLittle32(char *p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

quint16 little16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

} // namespace

PulseSerialConn::PulseSerialConn(QObject *parent)
    : CommBase(parent)
    , mRecovery(&mSerialPort, QStringLiteral("Pulse"), [this] { return mSerialPort.open(QIODevice::ReadWrite); })
{
    connect(&mSerialPort, &QSerialPort::readyRead, this, &PulseSerialConn::readyRead);
    // The start of a frame cut off by the hang-up would otherwise be joined to the first bytes
    // received after the reopening.
    connect(&mRecovery, &PortRecovery::sigClosed, this, [this] { mRecvBuf.clear(); });
    // A failed open is only logged; sendDataToSerial() drops whatever it is given while the port
    // is closed.
    const bool opened = initSerial();
    qInfo() << "PulseSerialConn" << mSerialPort.portName() << (opened ? "true" : "false");
}

PulseSerialConn::~PulseSerialConn()
{
    if (mSerialPort.isOpen())
        mSerialPort.close();
}

void PulseSerialConn::setPortBackoffMs(int firstMs, int maxMs)
{
    mRecovery.setBackoffMs(firstMs, maxMs);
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

// ---- frames to the unit -----------------------------------------------------------

quint32 PulseSerialConn::intervalField(double interval)
{
    const double ms = interval * 1000.0;
    // Negated so that a NaN interval also ends here as 0; a plain "ms <= 0" would let it through
    // to the integer conversion.
    if (!(ms > 0))
        return 0;
    // Longer intervals are sent as 1000 ms, which also keeps infinity away from the conversion
    // below.
    if (ms >= 1000.0)
        return 1000;
    // Truncated, but a product such as 0.29 × 1000 = 289.99999999999997
    // still counts as the 290 ms it stands for.
    return quint32(std::floor(ms + 1e-6));
}

// Bytes 0-5 hold the sync byte, code, length and checksum, bytes 6-9 the interval in ms, and three
// bytes per channel follow. The threshold and filter bits are not part of the frame: they are
// handed back through `word`, which may be null.
QByteArray PulseSerialConn::configFrame(
    double interval, const UnitBase *unit, const QMap<QString, bool> &channels, quint32 *word)
{
    QByteArray frame(ConfigFrameSize, '\0');
    char *p = frame.data();
    p[0] = char(0x5A);
    p[1] = char(CodeConfig);
    putLittle16(p + 2, ConfigFrameSize);
    putLittle32(p + 6, intervalField(interval));

    quint32 bits = 0;
    for (int n = 1; n <= 8; ++n) {
        const QString name = QStringLiteral("P%1").arg(n);
        // P1 takes bytes 10-12 and P8 bytes 31-33: the on/off flag, the logic-input flag and the
        // slope. Without a unit or a channel message only the on/off flag is filled in and the
        // other two stay 0.
        char *triple = p + 10 + (n - 1) * 3;
        triple[0] = channels.value(name, false) ? 1 : 0;
        const ChMessage *ch = unit ? unit->channelMessage(name) : nullptr;
        if (!ch)
            continue;
        quint8 threshold = 0;
        bool filter = false;
        switch (InputType(ch->inputType)) {
        case InputType::RevSpd:
            if (ch->revSpd) {
                triple[2] = char(ch->revSpd->slope);
                threshold = ch->revSpd->threshold;
                filter = ch->revSpd->filter;
            }
            break;
        case InputType::Logic:
            triple[1] = 1;
            if (ch->logic) {
                threshold = ch->logic->threshold;
                filter = ch->logic->filter;
            }
            break;
        case InputType::Count:
            if (ch->count) {
                triple[2] = char(ch->count->slope);
                threshold = ch->count->threshold;
                filter = ch->count->filter;
            }
            break;
        default:
            break;
        }
        // Thresholds use bits 8-15 and filters bits 16-23, for P1 to P8. P3 with threshold 1 and
        // its filter on sets bits 10 and 18, giving 0x00040400. The bits are set whether or not
        // the channel is switched on.
        if (threshold == 1)
            bits |= 1u << (n + 7);
        if (filter)
            bits |= 1u << (n + 15);
    }

    // The checksum spans the 26 bytes from byte 8 to the end of the frame and
    // eight zero bytes after it: the span the unit's firmware has always
    // been sent, computed without reading past the frame.
    QByteArray span = frame.mid(8);
    span.append(QByteArray(8, '\0'));
    putLittle16(p + 4, crc16Ccitt(span.constData(), quint32(span.size())));
    if (word)
        *word = bits;
    return frame;
}

QByteArray PulseSerialConn::ackFrame()
{
    QByteArray frame(AckFrameSize, '\0');
    char *p = frame.data();
    p[0] = char(0x5A);
    p[1] = char(CodeData);
    putLittle16(p + 2, AckFrameSize);
    p[4] = 1;
    // Covers bytes 0-11, so those must be final before this line.
    putLittle16(p + 12, crc16Ccitt(p, 12));
    return frame;
}

// Type 1 sends the configuration, type 2 the data acknowledgement; any other type sends nothing.
// An interval of 0 is what readyProcess() uses to stop the unit.
void PulseSerialConn::sendToSerial(quint8 type, double interval)
{
    if (type == 1) {
        // Held for the whole build.
        const QSharedPointer<UnitBase> unit = mUnits(0);
        quint32 word = 0;
        const QByteArray frame = configFrame(interval, unit.data(), gChannels, &word);
        // The driver gets its word before the unit gets the matching frame. A failed write is only
        // logged, and the frame still goes out.
        setPulseArg(word);
        sendDataToSerial(frame.constData(), frame.size());
    } else if (type == 2) {
        const QByteArray frame = ackFrame();
        sendDataToSerial(frame.constData(), frame.size());
    }
}

void PulseSerialConn::setPulseArg(quint32 word)
{
    const QString hex = QStringLiteral("0x%1").arg(word, 8, 16, QLatin1Char('0'));
    qInfo() << "setPulseArg" << hex << QStringLiteral("%1").arg(word, 32, 2, QLatin1Char('0'));
    // The driver takes the word as text, as "echo" would write it.
    QFile file(platform::path(PulseArgPath));
    const QByteArray text = hex.toLatin1() + '\n';
    // QFile buffers the text, so without the flush a refusal by the driver would surface only when
    // the file closes, where nobody checks it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        qWarning() << "setPulseArg: cannot write" << PulseArgPath;
}

void PulseSerialConn::sendDataToSerial(const char *data, int len)
{
    if (!data || len <= 0 || !mSerialPort.isOpen())
        return;
    // Each accepted data block is acknowledged from inside readyRead(), so these frames skip both
    // the log and the wait for a reply.
    const bool acknowledgement = len > 1 && quint8(data[1]) == CodeData;
    if (!acknowledgement) {
        qDebug() << "sendDataToSerial"
                 << "Pulse" << (len > 1 ? quint8(data[1]) : 0) << QByteArray(data, len).toHex(' ');
    }
    mSerialPort.write(data, len);
    mSerialPort.waitForBytesWritten(mWriteWaitMs);
    // The unit's answer is handled inside the wait (readyRead).
    if (!acknowledgement)
        mSerialPort.waitForReadyRead(mReplyWaitMs);
}

// ---- frames from the unit -----------------------------------------------------------

void PulseSerialConn::readyRead()
{
    // Handling a frame can send and wait, and bytes that arrive meanwhile do not raise readyRead
    // again while this slot is running. The loop therefore asks the port itself and leaves only
    // when no whole frame and no unread byte remains.
    for (;;) {
        if (mSerialPort.bytesAvailable() > 0)
            mRecvBuf.append(mSerialPort.readAll());
        QByteArray frame;
        if (!mRecvBuf.takeFrame(&frame)) {
            // Nothing whole yet: more may have come while frames were handled.
            if (mSerialPort.bytesAvailable() > 0)
                continue;
            return;
        }
        // The cutter lets through frames as short as 6 bytes. In readyProcess() the payload length
        // of a data frame shorter than its header would wrap to a huge unsigned number, and the
        // checksum would read far past the frame.
        if (quint8(frame.at(1)) == CodeData && frame.size() < DataHeaderSize) {
            qWarning() << "pulse: data frame of" << frame.size() << "bytes dropped";
            continue;
        }
        readyProcess(frame);
    }
}

void PulseSerialConn::readyProcess(const QByteArray &frame)
{
    const int length = frame.size();
    const char *p = frame.constData();
    switch (quint8(p[1])) {
    case CodeData: {
        if (isStop) {
            // The unit sends while no run wants its data: stop it again and
            // forget whatever else it sent.
            qInfo() << "脉冲数据 isStop";
            sendToSerial(1, 0);
            mRecvBuf.clear();
            return;
        }
        // The checksum covers only the payload behind the header and is compared with bytes 4-5.
        // On a mismatch the block is neither stored, signalled nor acknowledged.
        const quint16 crc = crc16Ccitt(p + DataHeaderSize, quint32(length - DataHeaderSize));
        const quint16 received = little16(p + 4);
        if (crc != received) {
            qWarning() << "+++++++++++++pulse===========crc=" << crc << received;
            qWarning() << "+++++++++++pulse++++++++data+" << frame.toHex(' ');
            return;
        }
        {
            QMutexLocker lock(ControlProtocol::pulseDataMutex());
            // The header is stored along with the payload. A frame shorter than the block replaces
            // only its beginning; the bytes behind it keep their earlier contents.
            std::memcpy(mPulseData, p, size_t(qMin(length, int(PulseDataSize))));
        }
        // Emitted after the lock is released, because a directly connected slot may take the same
        // mutex to copy the block.
        emit sigPulseData();
        sendToSerial(2, 0);
        return;
    }
    case 112:
    case 113:
    case 114:
        // The three update replies are reported alike, without looking at their payload; -1 is the
        // pulse unit's index, as in sendUpdateMsg().
        emit sigUpdateReply(-1);
        return;
    default:
        return; // the configuration echo (1) and unknown codes
    }
}
