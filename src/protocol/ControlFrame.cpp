/*
 * Assembles outgoing command and update frames in one byte layout. command() first makes a payload
 * from the value as its code demands and then wraps it, while update() writes a ready payload
 * straight into the frame. Both call appendCrc() last, because it covers what the frame holds at
 * that moment, and both answer a code they do not know with an empty array.
 */
#include "protocol/ControlFrame.h"

#include "protocol/CommBase.h"

namespace {

// Shifts make the order independent of the processor's: 0x1234 gives 0x12, then 0x34.
void appendBigEndian16(QByteArray &frame, quint16 value)
{
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
}

// The first `size` bytes of `bytes`, zero-filled when it is shorter.
QByteArray fixedField(const QByteArray &bytes, int size)
{
    QByteArray field = bytes.left(size);
    field.append(QByteArray(size - field.size(), '\0'));
    return field;
}

} // namespace

void ControlFrame::appendCrc(QByteArray &frame)
{
    // The checksum is worked out before its bytes are appended, so it does not cover itself.
    appendBigEndian16(frame, CommBase::crc16Ccitt(frame.constData(), quint32(frame.size())));
}

QByteArray ControlFrame::command(int code, const QVariant &value)
{
    QByteArray payload;
    switch (code) {
    case CTRL_UNIT_INFO:
    case CTRL_HEARTBEAT:
    case CTRL_UPDATE_CHECK:
    case CTRL_ZERO_ADJUST:
    case CTRL_WIRELESS_UPGRADE:
        // The value is ignored and the length field is 0.
        break;
    case CTRL_SAMPLE_INTERVAL:
    case CTRL_TEST_SWITCH:
    case CTRL_BURNOUT:
    case CTRL_REGISTER:
        // Only the low byte travels: 257 is sent as 1.
        payload.append(char(value.toUInt() & 0xFF));
        break;
    case CTRL_CH_SWITCH: {
        // The upper half goes first: 0x00007FFF gives the bytes 00 00 7F FF.
        const quint32 mask = value.toUInt();
        appendBigEndian16(payload, quint16(mask >> 16));
        appendBigEndian16(payload, quint16(mask & 0xFFFF));
        break;
    }
    case CTRL_RANGE_GEAR:
        payload = fixedField(value.toByteArray(), RangeGearSize);
        break;
    case CTRL_WIRING_METHOD:
        payload = fixedField(value.toByteArray(), WiringMethodSize);
        break;
    case CTRL_SET_MODEL_SERIAL: {
        // "M1;S7" gives the parts "M1" and "S7"; text after a second ";" is ignored.
        const QStringList parts = value.toString().split(QLatin1Char(';'));
        if (parts.size() < 2)
            return QByteArray();
        // Serial number first, then the model; a longer text is cut to its field.
        payload = fixedField(parts.at(1).toUtf8(), ModelSerialField)
            + fixedField(parts.at(0).toUtf8(), ModelSerialField);
        break;
    }
    default:
        return QByteArray();
    }

    QByteArray frame;
    // Six bytes surround the payload: start byte, code, two of length, two of checksum.
    frame.reserve(payload.size() + 6);
    frame.append(char(0x5A));
    frame.append(char(code));
    appendBigEndian16(frame, quint16(payload.size()));
    frame.append(payload);
    appendCrc(frame);
    return frame;
}

QByteArray ControlFrame::update(int code, const QByteArray &data)
{
    QByteArray frame;
    frame.append(char(0x5A));
    frame.append(char(code));
    switch (code) {
    case CTRL_UPDATE_CHECK:
    case CTRL_UPDATE_VERIFY:
        appendBigEndian16(frame, 0);
        break;
    case CTRL_UPDATE_INFO:
    case CTRL_UPDATE_PACK:
        // Refused rather than cut: a size of 65536 would be written as length 0.
        if (data.size() > 0xFFFF)
            return QByteArray();
        appendBigEndian16(frame, quint16(data.size()));
        frame.append(data);
        break;
    default:
        return QByteArray();
    }
    appendCrc(frame);
    return frame;
}
