#pragma once

#include <QByteArray>
#include <QVariant>

// Command codes of the frames between the instrument and the card and
// wireless units (the second byte of every command and reply frame).
enum CONTROL_DEV_TYPE : int {
    CTRL_UNIT_INFO = 16, // ask for the unit information
    CTRL_HEARTBEAT = 18, // heartbeat (the wireless link echoes it)
    CTRL_SAMPLE_INTERVAL = 32, // 1-based position of the interval label
    CTRL_CH_SWITCH = 33, // channel switch mask, 32 bits
    CTRL_RANGE_GEAR = 35, // 30 pairs of input kind and range index
    CTRL_TEST_SWITCH = 36, // 1 start sending data, 0 stop
    CTRL_BURNOUT = 37, // thermocouple burn-out detection on or off
    CTRL_UPDATE_CHECK = 39, // ask for the firmware version
    CTRL_ZERO_ADJUST = 40, // start the zero adjustment
    CTRL_SET_MODEL_SERIAL = 43, // store model and serial number
    CTRL_WIRING_METHOD = 44, // RTD wiring of channels 1 to 15
    CTRL_WIFI_PAIR = 48, // pairing frame (own builder, wireless link)
    CTRL_UNIT_DATA = 64, // a unit data frame (reply only)
    CTRL_REGISTER = 65, // registration verdict: 1 accepted, 2 refused
    CTRL_UPDATE_INFO = 112, // firmware update header
    CTRL_UPDATE_PACK = 113, // one 512-byte pack of the firmware image
    CTRL_UPDATE_VERIFY = 114, // end of the image
    CTRL_WIRELESS_UPGRADE = 129 // a wireless unit prepares for an update
};

// Builds the frames the instrument sends to card and wireless units:
// 0x5A, the code, the payload length N (16 bits, high byte first), N payload
// bytes and the board-link CRC-16 over everything before it, high byte first.
class ControlFrame
{
public:
    // Sizes of the fixed payloads.
    static constexpr int RangeGearSize = 60;
    static constexpr int WiringMethodSize = 15;
    static constexpr int ModelSerialField = 10;

    // The command frame of `code` with its payload taken from `value`:
    // codes 16, 18, 39, 40, 129 carry none; 32, 36, 37, 65 the low byte of
    // the value; 33 the value as 32 bits; 35 and 44 the first 60 or 15 bytes
    // of the value's byte array (zero-filled when it is shorter); 43 the text
    // "model;serial" as the serial number in bytes 0-9 and the model in
    // bytes 10-19, each cut to 10 bytes and zero-filled. Empty for every other
    // code and for a code-43 text without ";".
    static QByteArray command(int code, const QVariant &value = QVariant());

    // A firmware-update frame: codes 39 and 114 with no payload, 112 and 113
    // with `data` as payload. Empty for any other code, and for a payload that
    // does not fit the 16-bit length.
    static QByteArray update(int code, const QByteArray &data);

    // Appends the CRC-16 of `frame`, high byte first.
    static void appendCrc(QByteArray &frame);
};
