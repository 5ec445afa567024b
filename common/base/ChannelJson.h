#pragma once

// The per-input-type records in the channel settings object: one key per
// field, "input" + type word + "_" + field ("inputVoltage_range"). Every unit
// module writes and reads its records through these, choosing with `keys`
// which groups of keys its file format holds; the readers store 0, false or
// an empty text for a key the object lacks (wrong JSON types convert the JSON
// way). Fields outside the chosen groups are neither written nor read.

#include "ChMessage.h"

#include <QJsonObject>
#include <QStringList>

namespace ChannelJson {

enum Keys {
    Range = 0x1,    // "_range"
    Scale = 0x2,    // "_displayType", "_zoom", "_zeroPos" and upper/lower
    Decimals = 0x4, // "_decimalsPlace"
    Units = 0x8,    // "_units"
    AllKeys = Range | Scale | Decimals | Units,
};

void writeVoltage(QJsonObject &obj, const VoltageArg &arg, int keys = AllKeys);
void readVoltage(const QJsonObject &obj, VoltageArg &arg, int keys = AllKeys);
void writeTc(QJsonObject &obj, const TcArg &arg, int keys = AllKeys);
void readTc(const QJsonObject &obj, TcArg &arg, int keys = AllKeys);
// RTD has no decimals and no units keys.
void writeRtd(QJsonObject &obj, const RTDArg &arg, int keys = AllKeys);
void readRtd(const QJsonObject &obj, RTDArg &arg, int keys = AllKeys);
void writeHumidity(QJsonObject &obj, const HumidityArg &arg, int keys = AllKeys);
void readHumidity(const QJsonObject &obj, HumidityArg &arg, int keys = AllKeys);
// Count and rotation speed keep their display upper and lower under
// "_upperLimit" and "_lowerLimit".
void writeCount(QJsonObject &obj, const CountArg &arg, int keys = AllKeys);
void readCount(const QJsonObject &obj, CountArg &arg, int keys = AllKeys);
void writeRevSpd(QJsonObject &obj, const RevSpdArg &arg, int keys = AllKeys);
void readRevSpd(const QJsonObject &obj, RevSpdArg &arg, int keys = AllKeys);
// Logic has no range and no scale keys.
void writeLogic(QJsonObject &obj, const LogicArg &arg, int keys = AllKeys);
void readLogic(const QJsonObject &obj, LogicArg &arg, int keys = AllKeys);

// The head of a channel settings object: "chName", "color" and "inputType".
void writeHead(QJsonObject &obj, const QString &chName, const ChMessage &ch);
// Applies "color" (a missing or bad name gives an invalid colour) and
// "inputType". A type that `offered` (input type names) lacks has no record
// behind it: it is refused with a warning and the channel keeps its type.
void readHead(const QJsonObject &obj, const QString &chName, ChMessage &ch,
              const QStringList &offered);

// A value as JSON text for a log line ("7ms" in quotes, 1e+308), cut after
// a few hundred characters.
QString valueText(const QJsonValue &value);

// The colour as stored: "#" and six lower-case hexadecimal digits.
QString colorText(const QColor &color);
// Position of the colour among the 48 default colours; -1 when it is none.
int colorIndex(const QColor &color);

} // namespace ChannelJson
