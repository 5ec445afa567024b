/*
 * Turns channel records into the flat keys of a settings object and back, in matching write and
 * read functions that build their key names the same way. Each function handles the fields special
 * to its input type itself and leaves range and display to shared helpers, which obey the `keys`
 * mask. Most fields are taken as read, but a range, a pulse count or an input type that does not
 * fit is refused with a warning and the record keeps its value. No lock is taken here: the caller
 * guards the record while it is read or changed.
 */
#include "ChannelJson.h"

#include "GlobalConst.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace ChannelJson {
namespace {

// Reader and writer both name their keys through this, so they cannot drift apart. For a record
// with a range, the type word must also be a name in INPUT_TYPE, where offeredRanges() looks it
// up.
QString key(const char *type, const char *field)
{
    return QStringLiteral("input%1_%2").arg(QLatin1String(type), QLatin1String(field));
}

// Upper and lower of the scale: "_upper"/"_lower", or "_upperLimit"/"_lowerLimit".
struct ScaleNames
{
    const char *upper;
    const char *lower;
};
const ScaleNames plainNames{"upper", "lower"};
const ScaleNames limitNames{"upperLimit", "lowerLimit"};

// Groups missing from the mask add no key, so a file format without decimals, for example, stays
// without them.
void writeDisplay(QJsonObject &obj, const char *type, const DisplayArg &d, int keys,
                  const ScaleNames &names = plainNames)
{
    if (keys & Scale) {
        obj.insert(key(type, "displayType"), int(d.displayType));
        obj.insert(key(type, "zoom"), d.zoom);
        obj.insert(key(type, "zeroPos"), d.zeroPos);
        obj.insert(key(type, names.upper), d.upper);
        obj.insert(key(type, names.lower), d.lower);
    }
    if (keys & Decimals)
        obj.insert(key(type, "decimalsPlace"), d.decimalsPlace);
    if (keys & Units)
        obj.insert(key(type, "units"), d.units);
}

// A group outside the mask leaves its fields as they are, while a missing key inside a chosen
// group overwrites the field: with Scale chosen and no zoom key, zoom becomes 0 and not the
// record's initial 1.0.
void readDisplay(const QJsonObject &obj, const char *type, DisplayArg &d, int keys,
                 const ScaleNames &names = plainNames)
{
    if (keys & Scale) {
        // The cast keeps the low eight bits, so 256 would read as 0.
        d.displayType = quint8(obj.value(key(type, "displayType")).toInt());
        d.zoom = obj.value(key(type, "zoom")).toDouble();
        d.zeroPos = obj.value(key(type, "zeroPos")).toDouble();
        d.upper = obj.value(key(type, names.upper)).toDouble();
        d.lower = obj.value(key(type, names.lower)).toDouble();
    }
    if (keys & Decimals)
        d.decimalsPlace = obj.value(key(type, "decimalsPlace")).toInt();
    if (keys & Units)
        d.units = obj.value(key(type, "units")).toString();
}

void writeRange(QJsonObject &obj, const char *type, double range, int keys)
{
    if (keys & Range)
        obj.insert(key(type, "range"), range);
}

// The measuring ranges the units offer for the record of the input type
// named `type`.
QList<double> offeredRanges(const char *type)
{
    // A type name the table lacks gives an empty list, and readRange() then refuses each number it
    // reads.
    const auto it = INPUT_TYPE.constFind(QLatin1String(type));
    return it == INPUT_TYPE.constEnd() ? QList<double>()
                                       : rangeTableOf(InputType(it.value())).ranges.values();
}

void readRange(const QJsonObject &obj, const char *type, double &range, int keys)
{
    if (!(keys & Range))
        return;
    const QJsonValue value = obj.value(key(type, "range"));
    // A missing key reads as 0, as it always has (a marker can be computed
    // from it); a value that is no number matches no range.
    if (value.isUndefined()) {
        // Stored without a look at the offered ranges. For a voltage record 0 is the "1-5V" range.
        range = 0;
        return;
    }
    // NaN equals nothing, not even itself, so a text or a boolean can never be found in the list
    // below and ends in the warning.
    const double read = value.toDouble(std::nan(""));
    // Only a range the unit offers reaches the conversion: a damaged file's
    // 1e300 would otherwise be cast to an integer there.
    if (offeredRanges(type).contains(read)) {
        // The comparison is exact: where 100 is offered, 100.5 is refused and not rounded to it.
        range = read;
        return;
    }
    qWarning().noquote() << "Channel settings:" << key(type, "range") << value.toVariant().toString()
                         << "is not a range this unit offers; kept" << range;
}

// Records made of a range and a display only.
template <typename Record>
void writeRangeAndDisplay(QJsonObject &obj, const char *type, const Record &arg, int keys)
{
    writeRange(obj, type, arg.range, keys);
    writeDisplay(obj, type, arg.display, keys);
}

template <typename Record>
void readRangeAndDisplay(const QJsonObject &obj, const char *type, Record &arg, int keys)
{
    readRange(obj, type, arg.range, keys);
    readDisplay(obj, type, arg.display, keys);
}

// A missing key, a wrong type and a number with a fraction all read as 0: 2.5 gives 0, not 2.
int intOf(const QJsonObject &obj, const char *type, const char *field)
{
    return obj.value(key(type, field)).toInt();
}

bool boolOf(const QJsonObject &obj, const char *type, const char *field)
{
    return obj.value(key(type, field)).toBool();
}

// Longest value text in a log line.
constexpr int kLoggedValueChars = 200;

} // namespace

QString valueText(const QJsonValue &value)
{
    // A JSON document takes an array or an object at its top, not a bare value. So the value is
    // wrapped in an array and the two brackets are cut off again: 7 becomes "[7]", and the middle
    // 3 - 2 = 1 byte is "7".
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Cut after the conversion from UTF-8, so the cut cannot split the bytes of one encoded
    // character.
    return text.size() > kLoggedValueChars ? text.left(kLoggedValueChars) + QStringLiteral("...")
                                           : text;
}

void writeVoltage(QJsonObject &obj, const VoltageArg &arg, int keys)
{
    writeRangeAndDisplay(obj, "Voltage", arg, keys);
}

void readVoltage(const QJsonObject &obj, VoltageArg &arg, int keys)
{
    readRangeAndDisplay(obj, "Voltage", arg, keys);
}

// The thermocouple type and the junction setting belong to no key group and are written whatever
// `keys` says.
void writeTc(QJsonObject &obj, const TcArg &arg, int keys)
{
    writeRange(obj, "Tc", arg.range, keys);
    obj.insert(key("Tc", "type"), arg.type);
    obj.insert(key("Tc", "rjc"), int(arg.rjc));
    writeDisplay(obj, "Tc", arg.display, keys);
}

void readTc(const QJsonObject &obj, TcArg &arg, int keys)
{
    readRange(obj, "Tc", arg.range, keys);
    // A missing key leaves an empty type here, not the "K" a new record starts with.
    arg.type = obj.value(key("Tc", "type")).toString();
    arg.rjc = quint8(intOf(obj, "Tc", "rjc"));
    readDisplay(obj, "Tc", arg.display, keys);
}

void writeRtd(QJsonObject &obj, const RTDArg &arg, int keys)
{
    writeRange(obj, "RTD", arg.range, keys);
    obj.insert(key("RTD", "type"), arg.type);
    obj.insert(key("RTD", "wiringMethod"), int(arg.wiringMethod));
    // The mask lets only the scale through: AllKeys is 0xF, and 0xF & 0x2 leaves 0x2.
    writeDisplay(obj, "RTD", arg.display, keys & Scale);
}

void readRtd(const QJsonObject &obj, RTDArg &arg, int keys)
{
    readRange(obj, "RTD", arg.range, keys);
    arg.type = obj.value(key("RTD", "type")).toString();
    arg.wiringMethod = quint8(intOf(obj, "RTD", "wiringMethod"));
    // With the same mask as the writer, the decimals and units in the record survive the reading;
    // without it, their missing keys would set them to 0 and an empty text.
    readDisplay(obj, "RTD", arg.display, keys & Scale);
}

void writeHumidity(QJsonObject &obj, const HumidityArg &arg, int keys)
{
    writeRangeAndDisplay(obj, "Humidity", arg, keys);
}

void readHumidity(const QJsonObject &obj, HumidityArg &arg, int keys)
{
    readRangeAndDisplay(obj, "Humidity", arg, keys);
}

void writeCount(QJsonObject &obj, const CountArg &arg, int keys)
{
    writeRange(obj, "Count", arg.range, keys);
    obj.insert(key("Count", "countMethod"), int(arg.countMethod));
    obj.insert(key("Count", "slope"), int(arg.slope));
    obj.insert(key("Count", "threshold"), int(arg.threshold));
    obj.insert(key("Count", "filter"), arg.filter);
    obj.insert(key("Count", "timing"), int(arg.timing));
    obj.insert(key("Count", "reset"), arg.reset);
    writeDisplay(obj, "Count", arg.display, keys, limitNames);
}

void readCount(const QJsonObject &obj, CountArg &arg, int keys)
{
    readRange(obj, "Count", arg.range, keys);
    arg.countMethod = quint8(intOf(obj, "Count", "countMethod"));
    arg.slope = quint8(intOf(obj, "Count", "slope"));
    arg.threshold = quint8(intOf(obj, "Count", "threshold"));
    arg.filter = boolOf(obj, "Count", "filter");
    arg.timing = quint8(intOf(obj, "Count", "timing"));
    arg.reset = boolOf(obj, "Count", "reset");
    // The names must be those writeCount() uses: with the plain ones both limits would be missing
    // and read as 0.
    readDisplay(obj, "Count", arg.display, keys, limitNames);
}

void writeRevSpd(QJsonObject &obj, const RevSpdArg &arg, int keys)
{
    writeRange(obj, "RevSpd", arg.range, keys);
    obj.insert(key("RevSpd", "pulseCount"), int(arg.pulseCount));
    obj.insert(key("RevSpd", "smoothing"), int(arg.smoothing));
    obj.insert(key("RevSpd", "slope"), int(arg.slope));
    obj.insert(key("RevSpd", "threshold"), int(arg.threshold));
    obj.insert(key("RevSpd", "filter"), arg.filter);
    writeDisplay(obj, "RevSpd", arg.display, keys, limitNames);
}

void readRevSpd(const QJsonObject &obj, RevSpdArg &arg, int keys)
{
    readRange(obj, "RevSpd", arg.range, keys);
    // A revolution has at least one pulse: 0 would divide the speed by zero.
    const int pulses = intOf(obj, "RevSpd", "pulseCount");
    // The upper bound is that of the 16-bit field: 65536 would wrap to 0, the value refused at the
    // lower end. A missing key reads as 0 and is refused as well.
    if (pulses >= 1 && pulses <= 65535)
        arg.pulseCount = quint16(pulses);
    else
        qWarning("Channel settings: %d pulses per revolution refused; kept %d", pulses,
            int(arg.pulseCount));
    arg.smoothing = quint8(intOf(obj, "RevSpd", "smoothing"));
    arg.slope = quint8(intOf(obj, "RevSpd", "slope"));
    arg.threshold = quint8(intOf(obj, "RevSpd", "threshold"));
    arg.filter = boolOf(obj, "RevSpd", "filter");
    readDisplay(obj, "RevSpd", arg.display, keys, limitNames);
}

void writeLogic(QJsonObject &obj, const LogicArg &arg, int keys)
{
    obj.insert(key("Logic", "threshold"), int(arg.threshold));
    obj.insert(key("Logic", "filter"), arg.filter);
    writeDisplay(obj, "Logic", arg.display, keys & (Decimals | Units));
}

void readLogic(const QJsonObject &obj, LogicArg &arg, int keys)
{
    arg.threshold = quint8(intOf(obj, "Logic", "threshold"));
    arg.filter = boolOf(obj, "Logic", "filter");
    readDisplay(obj, "Logic", arg.display, keys & (Decimals | Units));
}

void writeHead(QJsonObject &obj, const QString &chName, const ChMessage &ch)
{
    obj.insert(QStringLiteral("chName"), chName);
    obj.insert(QStringLiteral("color"), colorText(ch.color));
    obj.insert(QStringLiteral("inputType"), int(ch.inputType));
}

void readHead(const QJsonObject &obj, const QString &chName, ChMessage &ch,
              const QStringList &offered)
{
    ch.color.setNamedColor(obj.value(QStringLiteral("color")).toString());
    const int type = obj.value(QStringLiteral("inputType")).toInt();
    // Codes beyond the table must not wrap onto a known type.
    if (type >= 0 && type <= 0xFFFF && offered.contains(INPUT_TYPE.key(quint16(type)))) {
        ch.inputType = quint8(type);
        return;
    }
    qWarning("Channel %s: input type %d is not offered by this unit; kept %d",
             qPrintable(chName), type, int(ch.inputType));
}

QString colorText(const QColor &color)
{
    // The name of an invalid colour is "#000000", so a colour that readHead() could not read is
    // stored as black.
    return color.name();
}

int colorIndex(const QColor &color)
{
    // name() gives lower-case digits and the search is case-sensitive, so only table entries in
    // upper case can match.
    return colordef.indexOf(color.name().toUpper());
}

} // namespace ChannelJson
