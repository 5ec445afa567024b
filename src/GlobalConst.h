#pragma once

// The instrument's vocabulary tables. They are built before main() runs and
// never change, so every thread reads them without locks. Every translation
// unit holds its own copy (internal linkage), as the tables are small.
//
// A "_LABEL" list gives the order in which choices are offered on screen; the
// map of the same name gives each label's value (maps iterate in key order,
// not display order); a "_DEC" map gives the decimals shown for a range.

#include <QMap>
#include <QString>
#include <QStringList>

// Marker at the start of every ".qvd" data file.
static const QString QRV_FILE_MARK = QStringLiteral("T836QRV;");

static const QMap<QString, quint16> INPUT_TYPE = {
    {"Voltage", 0}, {"Tc", 1}, {"RTD", 2}, {"Humidity", 3},
    {"Resistance", 4}, {"Count", 5}, {"RevSpd", 6}, {"Logic", 7},
};

// The input-type codes of INPUT_TYPE by name. The numbers are stored in
// unit settings files and sent to peers: never renumber them.
enum class InputType : quint16 {
    Voltage = 0,
    Tc = 1,
    Rtd = 2,
    Humidity = 3,
    Resistance = 4,
    Count = 5,
    RevSpd = 6,
    Logic = 7,
};

// Channel records keep the code as a plain number (it is read from files and
// frames as one); these compare it with a named type.
constexpr quint16 code(InputType type)
{
    return static_cast<quint16>(type);
}
constexpr bool operator==(int value, InputType type)
{
    return value == static_cast<int>(type);
}
constexpr bool operator!=(int value, InputType type)
{
    return value != static_cast<int>(type);
}
constexpr bool operator==(InputType type, int value)
{
    return value == static_cast<int>(type);
}
constexpr bool operator!=(InputType type, int value)
{
    return value != static_cast<int>(type);
}

// The base unit of each input type.
static const QMap<quint16, QString> INPUT_TYPE_UNIT = {
    {code(InputType::Voltage), "V"},
    {code(InputType::Tc), "°C"},
    {code(InputType::Rtd), "°C"},
    {code(InputType::Humidity), "%rh"},
    {code(InputType::Resistance), "Ω"},
    {code(InputType::Count), "c"},
    {code(InputType::RevSpd), "r/s"},
    {code(InputType::Logic), ""}, // a logic level has no unit
};

// Column of each field in the channel table; also the field names of every
// channel change.
static const QMap<QString, int> LIST_FIELD = {
    {"chName", 0}, {"switch", 1}, {"color", 2}, {"input", 3}, {"type", 4},
    {"range", 5}, {"burnOut", 6}, {"rjc", 7}, {"wiringMethod", 8},
    {"displayType", 9}, {"zoom", 10}, {"zeroPosition", 11}, {"upper", 12},
    {"lower", 13}, {"function", 14}, {"input1", 15}, {"input2", 16},
    {"input3", 17}, {"filter", 18}, {"timing", 19}, {"reset", 20}, {"unit", 21},
};

// The LIST_FIELD columns by name (the same numbers: peers send them).
enum class ListField : int {
    ChName = 0,
    Switch = 1,
    Color = 2,
    Input = 3,
    Type = 4,
    Range = 5,
    BurnOut = 6,
    Rjc = 7,
    WiringMethod = 8,
    DisplayType = 9,
    Zoom = 10,
    ZeroPosition = 11,
    Upper = 12,
    Lower = 13,
    Function = 14,
    Input1 = 15,
    Input2 = 16,
    Input3 = 17,
    Filter = 18,
    Timing = 19,
    Reset = 20,
    Unit = 21,
};

// Measuring ranges: full scale in the range's own unit.
static const QStringList RANGE_VOLTAGE1_LABEL = {
    "10mV", "20mV", "100mV", "200mV", "1V", "2V", "10V", "20V", "100V", "1-5V",
};
static const QMap<QString, double> RANGE_VOLTAGE1 = {
    {"10mV", 0.01}, {"20mV", 0.02}, {"100mV", 0.1}, {"200mV", 0.2}, {"1V", 1},
    {"2V", 2}, {"10V", 10}, {"20V", 20}, {"100V", 100}, {"1-5V", 0},
};
// "50mV" has no entry: its lookup gives the map's default, 0.
static const QMap<QString, int> RANGE_VOLTAGE_DEC = {
    {"1mV", 3}, {"2mV", 3}, {"5mV", 3}, {"10mV", 2}, {"20mV", 2},
    {"100mV", 1}, {"200mV", 1}, {"1V", 3}, {"2V", 3}, {"10V", 2},
    {"20V", 2}, {"100V", 1}, {"1-5V", 2},
};
static const QStringList RANGE_TC_AND_RTD_LABEL = {"100°C", "500°C", "2000°C"};
static const QMap<QString, double> RANGE_TC_AND_RTD = {
    {"100°C", 100}, {"500°C", 500}, {"2000°C", 2000},
};
static const QMap<QString, int> RANGE_TC_AND_RTD_DEC = {
    {"100°C", 1}, {"500°C", 1}, {"2000°C", 0},
};
static const QMap<QString, double> RANGE_HUMIDITY = {{"100%rh", 100}};
static const QMap<QString, int> RANGE_HUMIDITY_DEC = {{"100%rh", 1}};
static const QStringList RANGE_RES_LABEL = {"10Ω", "20Ω", "100Ω", "200Ω"};
static const QMap<QString, double> RANGE_RES = {
    {"10Ω", 10}, {"20Ω", 20}, {"100Ω", 100}, {"200Ω", 200},
};
static const QMap<QString, int> RANGE_RES_DEC = {
    {"10Ω", 2}, {"20Ω", 2}, {"100Ω", 1}, {"200Ω", 1},
};
static const QMap<QString, double> RANGE_COUNT = {{"1000Mc", 1e9}};
static const QMap<QString, int> RANGE_COUNT_DEC = {{"1000Mc", 0}};
static const QStringList RANGE_REV_SPD_LABEL = {"r/s", "r/min"};
static const QMap<QString, double> RANGE_REV_SPD = {{"r/s", 5000}, {"r/min", 300000}};
static const QMap<QString, int> RANGE_REV_SPD_DEC = {{"r/s", 0}, {"r/min", 0}};

// The measuring ranges of an input type and the order the screens offer them
// in (logic has none).
struct RangeTable
{
    QMap<QString, double> ranges;
    QStringList labels;
};
[[maybe_unused]] static RangeTable rangeTableOf(InputType type)
{
    switch (type) {
    case InputType::Voltage:
        return { RANGE_VOLTAGE1, RANGE_VOLTAGE1_LABEL };
    case InputType::Tc:
    case InputType::Rtd:
        return { RANGE_TC_AND_RTD, RANGE_TC_AND_RTD_LABEL };
    case InputType::Humidity:
        return { RANGE_HUMIDITY, RANGE_HUMIDITY.keys() };
    case InputType::Resistance:
        return { RANGE_RES, RANGE_RES_LABEL };
    case InputType::Count:
        return { RANGE_COUNT, RANGE_COUNT.keys() };
    case InputType::RevSpd:
        return { RANGE_REV_SPD, RANGE_REV_SPD_LABEL };
    default:
        return {};
    }
}

// Sensor types offered.
static const QStringList TYPE_TC_LABEL = {"K", "J", "E", "T"};
static const QStringList TYPE_RTD_LABEL = {"Pt100", "JPt100", "Pt1000"};

// Pulse inputs and display zoom.
static const QStringList COUNT_METHOD_LABEL = {"Addition", "Instant"};
static const QMap<QString, int> COUNT_METHOD = {{"Addition", 0}, {"Instant", 1}};
static const QStringList SLOPE_LABEL = {"↑", "↓"}; // rising, falling edge
static const QMap<QString, int> SLOPE = {{"↑", 0}, {"↓", 1}};
static const QStringList THRESHOLD_LABEL = {"1V", "4V"};
static const QMap<QString, int> THRESHOLD = {{"1V", 0}, {"4V", 1}};
static const QStringList TIMING_LABEL = {"Start", "Trigger"};
static const QMap<QString, int> TIMING = {{"Start", 0}, {"Trigger", 1}};
static const QStringList ZOOM_MULTIPLE_LABEL = {
    "x1/2", "x1", "x2", "x5", "x10", "x20", "x50", "x100",
};
static const QMap<QString, double> ZOOM_MULTIPLE = {
    {"x1/2", 0.5}, {"x1", 1}, {"x2", 2}, {"x5", 5},
    {"x10", 10}, {"x20", 20}, {"x50", 50}, {"x100", 100},
};

// Alarm filter index to the number of consecutive samples (0: no filtering).
static const QMap<int, int> ALARM_FILTER = {
    {0, 0}, {1, 2}, {2, 5}, {3, 10}, {4, 20},
    {5, 50}, {6, 100}, {7, 200}, {8, 500}, {9, 1000},
};

// Numerical calculation: index = calculation type.
static const QStringList NUM_CALC_TYPE_LABEL = {
    "OFF", "Average", "P-P", "Maximum", "Minimum", "Time to max", "Time to min",
    "Aggregation", "Integration", "Usage Ratio", "ON Time", "OFF Time",
    "ON Count", "OFF Count",
};
static const QStringList NUM_CALC_METHOD_LABEL = {"Total", "Positive", "Negative", "ABS"};

static const QStringList ALL_RECORD_INTERVAL = {
    "10ms", "20ms", "50ms", "100ms", "200ms", "500ms", "1s", "2s", "5s", "10s",
    "20s", "30s", "1min", "2min", "5min", "10min", "20min", "30min", "1hour",
};
static const QStringList ALL_TIME_DIV = {
    "2ms", "5ms", "10ms", "20ms", "50ms", "100ms", "200ms", "500ms", "1s", "2s",
    "5s", "10s", "20s", "30s", "1min", "2min", "5min", "10min", "20min", "30min",
    "1hour", "2hour", "5hour", "10hour", "12hour", "1day",
};

// Unit factors to base units (seconds, volts, …).
static const QMap<QString, double> UNITS_CONVERSION = {
    {"ns", 1e-9}, {"us", 1e-6}, {"ms", 0.001}, {"s", 1}, {"min", 60},
    {"hour", 3600}, {"day", 86400}, {"mV", 0.001}, {"V", 1}, {"°C", 1},
    {"C", 1}, {"%rh", 1}, {"Ω", 1}, {"c", 1}, {"r/s", 1}, {"r/min", 1}, {"", 1},
};

// A duration in seconds to its text ("100ns" … "20day"); the key of each text
// is its number times its unit's factor.
static const QMap<double, QString> timeDiv = [] {
    static const char *const texts[] = {
        "100ns", "200ns", "500ns", "1us", "2us", "5us", "10us", "20us", "50us",
        "100us", "200us", "500us", "1ms", "2ms", "5ms", "10ms", "20ms", "50ms",
        "100ms", "200ms", "500ms", "1s", "2s", "3s", "4s", "5s", "6s", "8s",
        "10s", "20s", "30s", "1min", "2min", "3min", "4min", "5min", "6min",
        "7min", "8min", "9min", "10min", "12min", "15min", "20min", "30min",
        "1hour", "2hour", "3hour", "4hour", "5hour", "6hour", "7hour", "8hour",
        "9hour", "10hour", "12hour", "1day", "2day", "3day", "4day", "5day",
        "6day", "7day", "8day", "9day", "10day", "11day", "12day", "13day",
        "14day", "15day", "16day", "17day", "18day", "19day", "20day",
    };
    // Sub-second keys divide, so that 100ns is exactly the double 100e-9
    // (a multiplication by 1e-9 rounds to a neighbour of it).
    static const struct { const char *unit; double divisor; double factor; } units[] = {
        {"ns", 1e9, 1}, {"us", 1e6, 1}, {"ms", 1e3, 1}, {"s", 1, 1},
        {"min", 1, 60}, {"hour", 1, 3600}, {"day", 1, 86400},
    };
    QMap<double, QString> map;
    for (const char *text : texts) {
        const QString t = QString::fromLatin1(text);
        int digits = 0;
        while (digits < t.size() && t.at(digits).isDigit())
            ++digits;
        const QString unit = t.mid(digits);
        for (const auto &u : units) {
            if (unit == QLatin1String(u.unit)) {
                map.insert(t.left(digits).toDouble() / u.divisor * u.factor, t);
                break;
            }
        }
    }
    return map;
}();

// Default channel colours; each unit module takes an index of its own modulo 48.
static const QStringList colordef = {
    "#FFED00", "#00FF2F", "#ED95F5", "#27FFFC", "#E71F19", "#0070FF", "#ABFF93",
    "#F0E9E7", "#EA5F1B", "#E95786", "#7A2AD8", "#E6A84D", "#00A29A", "#EF9494",
    "#00A0E9", "#E3007E", "#7681BE", "#FABC9A", "#959664", "#956432", "#A8DEF1",
    "#F7ED87", "#8B483E", "#888889", "#AB539C", "#157339", "#DECCBA", "#8762C9",
    "#386B9E", "#5B9A68", "#98AFC0", "#C9A8CB", "#02E474", "#FBC02D", "#1DE9B6",
    "#954010", "#FF3D00", "#A1887F", "#F7C8C9", "#8BAAFF", "#D0E6DA", "#8D6E63",
    "#DECCBA", "#C6FF00", "#607D8B", "#F48FB1", "#8BC34A", "#E040FB",
};
