#pragma once

// The record of one channel and its sub-records: plain structures, owned by
// the unit object that creates them (UnitBase's channel table). How other
// threads may read them is settled once in UnitBase.h (the unit's record lock).

#include <QColor>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>

// How a channel is drawn and shown; ends every per-input-type record.
struct DisplayArg
{
    quint8 displayType = 0; // 0: zoom and zero position; other: lower..upper
    double zoom = 1.0;      // one of the ZOOM_MULTIPLE values
    double zeroPos = 0.5;   // height of the zero line, 0 (bottom) to 1 (top)
    double upper = 0;
    double lower = 0;
    qint32 decimalsPlace = 2;
    QString units;          // display units, e.g. "mV" or "V"
};

struct VoltageArg
{
    double range = 0; // full scale in volts, a RANGE_VOLTAGE1 value (0: "1-5V")
    DisplayArg display;
};

struct TcArg
{
    double range = 100; // full scale in °C, a RANGE_TC_AND_RTD value
    QString type = QStringLiteral("K");
    quint8 rjc = 0; // reference-junction compensation: internal or external
    DisplayArg display;
};

struct RTDArg
{
    double range = 100;
    QString type = QStringLiteral("Pt100");
    quint8 wiringMethod = 0; // "3-Wire" or "4-Wire"
    DisplayArg display;
};

struct HumidityArg
{
    double range = 100;
    DisplayArg display;
};

struct ResistanceArg
{
    double range = 0;
    DisplayArg display;
};

struct CountArg
{
    double range = 1e9;
    quint8 countMethod = 0; // 0 "Addition", 1 "Instant"
    quint8 slope = 0;       // 0 rising, 1 falling
    quint8 threshold = 0;   // 0 "1V", 1 "4V"
    bool filter = false;
    quint8 timing = 0;      // 0 "Start", 1 "Trigger"
    bool reset = false;
    DisplayArg display;
};

struct RevSpdArg
{
    double range = 5000;
    quint16 pulseCount = 1; // pulses per revolution
    quint8 smoothing = 1;
    quint8 slope = 0;
    quint8 threshold = 0;
    bool filter = false;
    DisplayArg display;
};

struct LogicArg
{
    quint8 threshold = 0;
    bool filter = false;
    DisplayArg display;
};

// Start and stop trigger settings; levels and limits in base units.
struct TriggerArg
{
    bool startSwitch = false;
    quint8 startType = 0;  // 0 level, other window
    quint8 startSlop = 0;  // 0 rising, other falling
    double startLevel = 0;
    quint8 startState = 0; // 0 inside the window, 1 outside
    double startUpper = 0;
    double startLower = 0;
    bool stopSwitch = false;
    quint8 stopType = 0;
    quint8 stopSlop = 0;
    double stopLevel = 0;
    quint8 stopState = 0;
    double stopUpper = 0;
    double stopLower = 0;
    double upperLimit = 0; // levels the setting pages accept, base units
    double lowerLimit = 0;
    quint8 logicStart = 0; // logic channels: 0 none, 1 on low, 2 on high
    quint8 logicStop = 0;
};

// One alarm number; levels in base units.
struct AlarmArg
{
    qint32 type = 0;  // 0 off, 1 level, 2 window, 3 slope
    qint32 slope = 0; // level alarm: 0 at or above, 1 below
    double level = 0;
    qint32 state = 0; // window alarm: 0 inside, 1 outside
    double upper = 0;
    double lower = 0;
    qint32 time = 1;  // slope alarm time, seconds
    quint8 logic = 0; // logic channels: 0 off, 1 on low, 2 on high
};

// One numerical-calculation number's accumulators.
struct CalcSlot
{
    double usageRatio = 0; // percent
    double onTime = 0;     // seconds
    double offTime = 0;
    double onCount = 0;
    double offCount = 0;
};

// Calculation settings of one wave-math channel, with the values a new record
// starts from (the wave-math unit's factory defaults differ in places).
struct WaveClacArgs
{
    qint32 formulaType = 0; // 0 four operations, 1 aggregation, 2 average,
                            // 3 moving average, 4 integration
    QString fourOperFormula;
    // weight, channel, operator four times, then the final constant
    QVariantList fourOperList = freshFourOperList();
    QString targetChName;
    QString formula;
    qint32 resetStart = 0;
    qint32 resetTime = 0;
    qint32 resetInterval = 60; // seconds
    qint32 referenceTime = 0;  // seconds
    qint32 numberPoint = 1;
    double upper = 0;
    double lower = 0;
    QString units;
    qint32 decimalsPlace = 4;

    // 1 × (no channel) + … four times, + 0.
    static QVariantList freshFourOperList()
    {
        QVariantList list;
        for (int i = 0; i < 4; ++i)
            list << 1 << QString() << QStringLiteral("+");
        list << 0;
        return list;
    }
};

// The record of one channel. The per-input-type records exist only for the
// input types the channel's unit offers; the others stay null.
struct ChMessage
{
    QColor color = QColor(0xFF, 0xED, 0x00);
    quint8 inputType = 0; // INPUT_TYPE code
    std::unique_ptr<VoltageArg> voltage;
    std::unique_ptr<TcArg> tc;
    std::unique_ptr<RTDArg> rtd;
    std::unique_ptr<HumidityArg> humidity;
    std::unique_ptr<ResistanceArg> resistance;
    std::unique_ptr<CountArg> count;
    std::unique_ptr<RevSpdArg> revSpd;
    std::unique_ptr<LogicArg> logic;
    std::unique_ptr<TriggerArg> trigger = std::make_unique<TriggerArg>();
    std::array<AlarmArg, 8> alarms{}; // "ALM1" to "ALM8"
    qint32 stateId = 1;               // 0 while the samples belong to the run
    double currentValue = 0;
    double average = 0;
    double peakToPeak = 0;
    double maximum = 0;
    double minimum = 0;
    double timeToMax = 0;
    double timeToMin = 0;
    std::array<double, 4> aggregation{}; // Total, Positive, Negative, ABS
    std::array<double, 4> integration{};
    std::array<CalcSlot, 10> calcSlots{};
    std::unique_ptr<WaveClacArgs> waveArgs;
};
