/*
 * Turns raw input words into the values a run stores, replacing readings outside a channel's
 * limits with marker values that usually scale with the range. One dataConversion overload scales
 * a signed word and applies the voltage, thermocouple, RTD or humidity rules; the other turns
 * pulse reports into counts, logic levels or speeds. Pulse results depend on counters and windows
 * kept per channel between calls, so each report must be passed once and in order. Call
 * setRecordInterval before initPulseChannel, which sizes the windows from the interval, and both
 * before the first pulse value. A pulse result of -1 means that the report was only collected and
 * no value is due yet.
 */
#include "DataConversion.h"

#include "GlobalConst.h"
#include "ThermoTables.h"
#include "base/UnitBase.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {

// EMF (mV) at or above which a thermocouple input counts as open: for the
// 100 °C range, the 500 °C range and every other range.
struct BurnOutLimits
{
    double range100;
    double range500;
    double other;
};

// Returns false for a type without thresholds and leaves *limits unset, so the caller must not
// read it then; tcValue skips its open-input test in that case.
bool burnOutLimits(const QString &type, BurnOutLimits *limits)
{
    if (type.size() != 1)
        return false;
    switch (type.at(0).unicode()) {
    case 'K':
        *limits = { 4.5, 23.0, 65.0 };
        return true;
    case 'J':
        *limits = { 6.2, 30.0, 81.0 };
        return true;
    case 'E':
        *limits = { 7.5, 41.0, 81.0 };
        return true;
    case 'T':
        *limits = { 5.0, 23.0, 23.0 };
        return true;
    case 'N':
        *limits = { 5.584, 24.686, 50.699 };
        return true;
    case 'R':
        *limits = { 0.917, 4.687, 25.028 };
        return true;
    case 'S':
        *limits = { 0.916, 4.665, 24.967 };
        return true;
    case 'B':
        *limits = { 1.223, 6.156, 24.877 };
        return true;
    default:
        return false;
    }
}

// Measuring limits (°C) of a thermocouple type; R, S and B have none and
// count as (0, 0).
void tcLimits(const QString &type, double *minimum, double *maximum)
{
    *minimum = 0.0;
    *maximum = 0.0;
    if (type.size() != 1)
        return;
    switch (type.at(0).unicode()) {
    case 'K':
        *minimum = -200;
        *maximum = 1350;
        break;
    case 'J':
        *minimum = -200;
        *maximum = 1200;
        break;
    case 'E':
        *minimum = -200;
        *maximum = 1000;
        break;
    case 'T':
        *minimum = -200;
        *maximum = 400;
        break;
    case 'N':
        *minimum = -200;
        *maximum = 1300;
        break;
    default:
        break;
    }
}

// A double as an int, clamped into int's range (NaN: 0): a value from a
// damaged settings file must not turn a cast into undefined behaviour.
int wholeOf(double value)
{
    // NaN is the only value that differs from itself. It has to be caught first, as both
    // comparisons below are false for it and it would reach the cast.
    if (!(value == value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The cast drops the fraction towards zero: 109.9 becomes 109 and -109.9 becomes -109.
    return int(value);
}

// The integer range the markers and the limit checks use: at most 1000.
constexpr int kMarkerRangeCap = 1000;
int limitedRange(double range)
{
    // A range of 1300 gives 1000, so its markers are the same as those of a range of 1000. Values
    // below the cap, negative ones included, pass through.
    return qMin(wholeOf(range), kMarkerRangeCap);
}

// The measuring ranges a thermocouple or RTD can have. Anything else (only a
// damaged record can hold it) reads as over range.
bool isTemperatureRange(double range)
{
    return std::isfinite(range) && range > 0 && range <= 2000;
}

float marker(double factor, double range)
{
    // Beyond float's range the conversion itself would be undefined.
    const double value = factor * range;
    // The comparison is negated so that NaN fails it too; NaN then takes the positive limit,
    // because value < 0 is false for it.
    constexpr double largest = std::numeric_limits<float>::max();
    if (!(std::fabs(value) <= largest))
        return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return float(value);
}

} // namespace

DataConversion::DataConversion()
{
    // A stored 0 reads as 0 mV, which is below every threshold in burnOutLimits, so no input
    // counts as open before its first word arrives. Relaxed order is enough, as each word is used
    // on its own.
    for (auto &word : mBurnOut)
        word.store(0, std::memory_order_relaxed);
    // Built here so the first frame of a run does not pay for it.
    ThermoTables::instance();
}

void DataConversion::setRecordInterval(double seconds)
{
    // Kept as whole milliseconds: 0.5 s becomes 500. Windows that initPulseChannel has already
    // sized do not follow a later change, so the pulse channels must be set up again after one.
    mRecordIntervalMs.store(wholeOf(seconds * 1000));
}

float DataConversion::dataSwap(qint32 raw)
{
    // The raw word counts millionths: 4500 becomes 0.0045. Dividing as double rounds only once, on
    // the way to float, which cannot hold every 32-bit integer exactly.
    return float(double(raw) / 1000000.0);
}

float DataConversion::voltageValue(float x, double range)
{
    // Readings may exceed the range by 10 %: with range 10, 10.8 is kept and 11.5 becomes the over
    // marker. Range 0 needs a branch of its own, since a marker scaled by 0 would be 0 and look
    // like a reading.
    if (range != 0.0) {
        if (x > 1.1 * range)
            return marker(kVoltOverFactor, range);
        if (x < -1.1 * range)
            return marker(kVoltUnderFactor, range);
        return x;
    }
    // "1-5V" (range 0): fixed limits of its own.
    if (x > 5)
        return float(kVolt15Over);
    if (x < 1)
        return float(kVolt15Under);
    return x;
}

float DataConversion::humidityValue(float x)
{
    // The input is a fraction of full scale: 0.455 becomes 45.5 %. Exactly 0 and 100 are kept;
    // there is no margin as there is for voltages.
    const float h = x * 100.0f;
    if (h > 100.0f)
        return float(kHumOver);
    if (h < 0.0f)
        return float(kHumUnder);
    return h;
}

bool DataConversion::queryTCTable(const QString &type, double value, bool byEmf, bool *below,
    bool *above, int *upper, int *lower) const
{
    *below = true;
    *above = true;
    // The two flags tell the failures apart: only *above left true means past the table's end,
    // only *below means before its start, and both mean there is no table. *upper and *lower are
    // set only on success.
    const ThermoTables::Table *table = ThermoTables::instance().tcTable(type);
    if (table == nullptr) {
        qWarning() << "table_t or table_v is NULL" << type;
        return false;
    }
    const std::vector<double> &column = byEmf ? table->v : table->t;
    const int n = int(column.size());
    const int i = tableFirstAtOrAbove(column, byEmf ? table->vSorted : table->tSorted, value);
    if (i >= n) {
        *below = false;
        return false;
    }
    // Index 0 has no entry beneath it to interpolate from, so a value landing there counts as
    // below the table.
    if (i == 0) {
        *above = false;
        return false;
    }
    *below = false;
    *above = false;
    *upper = i;
    *lower = std::fabs(column[size_t(i)] - value) <= 1e-5 ? i : i - 1;
    return true;
}

double DataConversion::getTcVal(
    const QString &type, double value, bool byEmf, double range, bool *ok) const
{
    // Interpolates in either direction, EMF to temperature with byEmf and temperature to EMF
    // without. On failure the result is a marker rather than a reading, so callers must look at
    // *ok before calculating with it.
    bool below = true;
    bool above = true;
    int upper = 0;
    int lower = 0;
    const bool found = queryTCTable(type, value, byEmf, &below, &above, &upper, &lower);
    if (ok != nullptr)
        *ok = found;
    if (!found) {
        // The table's own range markers use the unlimited range.
        if (below)
            return kUnderFactor * range;
        return kOverFactor * range;
    }
    const ThermoTables::Table &table = *ThermoTables::instance().tcTable(type);
    const double upperT = table.t[size_t(upper)];
    const double upperV = table.v[size_t(upper)];
    const double dV = upperV - table.v[size_t(lower)];
    // queryTCTable sets lower equal to upper when the value matches an entry, which makes dV 0.
    // Returning the entry itself avoids dividing by it, and by the tiny step between nearly equal
    // neighbours.
    if (std::fabs(dV) <= 1e-5)
        return byEmf ? upperT : upperV;
    // Both directions use the same line, t = offset + slope * v. Between (1.0 mV, 25 °C) and (1.2
    // mV, 30 °C) the slope is 25 and the offset 0, so 1.1 mV gives 27.5 °C and 27.5 °C gives 1.1
    // mV.
    const double slope = (upperT - table.t[size_t(lower)]) / dV;
    const double offset = upperT - slope * upperV;
    return byEmf ? offset + slope * value : (value - offset) / slope;
}

float DataConversion::tcOverLimit(const QString &type, double temperature, double range)
{
    double minimum;
    double maximum;
    tcLimits(type, &minimum, &maximum);
    const int rg = limitedRange(range);
    // The marker uses the fixed cap here because rg is no use for a bad range: NaN makes it 0, and
    // a negative range would turn the marker's sign round.
    if (!isTemperatureRange(range))
        return marker(kOverFactor, kMarkerRangeCap);
    // The upper limit is 110 % of the range or, when the type's maximum is lower than that, 110 %
    // of the maximum. Type T on range 500 starts at 550; its maximum of 400 is lower, so the limit
    // becomes 440.
    int upperLimit = wholeOf(range * 1.1);
    if (maximum < upperLimit)
        upperLimit = wholeOf(maximum * 1.1);
    if (upperLimit < minimum)
        upperLimit = wholeOf(minimum * 1.1);
    const int lowerLimit = wholeOf(-range * 1.1);
    if (temperature < lowerLimit)
        return marker(kUnderFactor, rg);
    if (temperature > upperLimit)
        return marker(kOverFactor, rg);
    return float(temperature);
}

float DataConversion::tcValue(float x, const QString &type, double range, quint8 rjc,
    double rjcTemp, bool burnOut, qint32 burnOutRaw) const
{
    const int rg = limitedRange(range);
    if (!isTemperatureRange(range))
        return marker(kOverFactor, kMarkerRangeCap);
    // The EMF is a float like the value it comes from: 4.5 mV read as
    // 0.0045 V is 4.5 mV again, and meets a 4.5 mV threshold.
    float emf = x * 1000.0f;
    BurnOutLimits limits;
    // The open-input test must come before the reference junction's EMF is added, as the
    // thresholds apply to the measured EMF alone. Afterwards 4.0 mV measured plus 1.0 mV from the
    // junction would pass a 4.5 mV threshold.
    if (burnOutLimits(type, &limits)) {
        const double threshold = rg == 100 ? limits.range100
            : rg == 500                    ? limits.range500
                                           : limits.other;
        // Without burn-out detection the reading itself is tested and gives the over marker. With
        // it, only the separately stored word decides: a raw 24000 is 24 mV, which meets type K's
        // 23 mV on range 500 and gives the burn-out marker.
        if (!burnOut) {
            if (threshold <= emf)
                return marker(kOverFactor, rg);
        } else if (threshold <= dataSwap(burnOutRaw) * 1000.0f) {
            return marker(kBurnOutFactor, rg);
        }
    }

    // The junction temperature is turned into an EMF through the same table and added. If it lies
    // outside the table, getTcVal returns a marker, which must not be added to a voltage, so the
    // EMF stays as it is.
    if (rjc == 0) {
        bool ok = false;
        const double rjcEmf = getTcVal(type, rjcTemp, false, range, &ok);
        if (ok)
            emf = float(emf + rjcEmf);
    }
    bool ok = false;
    const double temperature = getTcVal(type, emf, true, range, &ok);
    // The result is already a marker here. tcOverLimit would take it for a temperature and could
    // exchange it for one scaled by the capped range.
    if (!ok)
        return float(temperature);
    return tcOverLimit(type, temperature, range);
}

float DataConversion::rtdOverLimit(const QString &type, float temperature, double range)
{
    const int rg = limitedRange(range);
    if (!isTemperatureRange(range))
        return marker(kOverFactor, kMarkerRangeCap);
    double lowerLimit = -220;
    double upperLimit = 880;
    // The range of 100 is tested first, so a JPt100 on that range gets ±110 and not 550. Only
    // range 100 changes the lower limit; the others keep -220.
    if (wholeOf(range) == 100) {
        lowerLimit = -110;
        upperLimit = 110;
    } else if (wholeOf(range) == 500 || type == QLatin1String("JPt100")) {
        upperLimit = 550;
    }
    if (temperature < lowerLimit)
        return marker(kUnderFactor, rg);
    if (temperature > upperLimit)
        return marker(kOverFactor, rg);
    return temperature;
}

float DataConversion::getRTDVal(const QString &type, double resistance, double range) const
{
    const ThermoTables::Table &table = ThermoTables::instance().TABLE_RTD;
    const int rg = limitedRange(range);
    const int n = int(table.v.size());
    const int i = tableFirstAtOrAbove(table.v, table.vSorted, resistance);
    if (i >= n)
        return marker(kOverFactor, rg);
    if (i == 0)
        return marker(kUnderFactor, rg);
    float temperature;
    if (std::fabs(table.v[size_t(i)] - resistance) <= 1e-5) {
        temperature = float(table.t[size_t(i)]);
    } else {
        const double r0 = table.v[size_t(i - 1)];
        const double t0 = table.t[size_t(i - 1)];
        // Straight line between the two neighbours: with 1000 ohm at 0 °C and 1040 ohm at 10 °C,
        // 1020 ohm gives 5 °C.
        temperature
            = float(t0 + (resistance - r0) * (table.t[size_t(i)] - t0) / (table.v[size_t(i)] - r0));
    }
    // A point of the table is checked like an interpolated value: the table
    // reaches 900 °C, beyond every range's limit.
    return rtdOverLimit(type, temperature, range);
}

float DataConversion::rtdValue(float x, const QString &type, double range) const
{
    // x is in thousands of ohms: 0.1385 is 138.5 ohm, looked up as 1385 for a 100-ohm sensor. The
    // test relies on the 100-ohm types being the first two labels; a type not in the list gives -1
    // and is scaled as well.
    float resistance = x * 1000.0f;
    // 100-ohm sensors are read on the 1000-ohm table.
    if (TYPE_RTD_LABEL.indexOf(type) <= 1)
        resistance *= 10.0f;
    return getRTDVal(type, resistance, range);
}

void DataConversion::setBurnOutWord(int unitId, int index, qint32 raw)
{
    // Units 1 to 11 have 30 words each, in one flat array: unit 2, index 5 is word 35, and the
    // last one is 329. Anything outside is ignored, as it would hit another unit's word or leave
    // the array.
    if (unitId < 1 || unitId > 11 || index < 0 || index >= 30)
        return;
    mBurnOut[size_t((unitId - 1) * 30 + index)].store(raw, std::memory_order_relaxed);
}

qint32 DataConversion::burnOutWord(int unitId, int index) const
{
    // The 0 for a place outside the array is below every threshold, so it never reads as an open
    // input.
    if (unitId < 1 || unitId > 11 || index < 0 || index >= 30)
        return 0;
    return mBurnOut[size_t((unitId - 1) * 30 + index)].load(std::memory_order_relaxed);
}

// ---- pulse channels' running state ----

int DataConversion::getRevSmoothNum(const QString &chName)
{
    QMutexLocker locker(&mSmoothNumMutex);
    return mRevSmoothNum.value(chName, 0);
}

// Each accessor of this state locks only for its own call. Sequences that read, change and write
// back, as in countValue and revSpdValue, therefore need all reports of a channel to come from one
// thread at a time.
void DataConversion::setRevSmoothNum(const QString &chName, int num)
{
    QMutexLocker locker(&mSmoothNumMutex);
    mRevSmoothNum.insert(chName, num);
}

int DataConversion::sizeRevSmooth(const QString &chName)
{
    QMutexLocker locker(&mSmoothMutex);
    const auto it = mRevSmooth.constFind(chName);
    return it == mRevSmooth.constEnd() ? 0 : it->size();
}

void DataConversion::clearRevSmooth(const QString &chName)
{
    QMutexLocker locker(&mSmoothMutex);
    const auto it = mRevSmooth.find(chName);
    if (it != mRevSmooth.end())
        it->clear();
}

// A channel without a window is ignored and none is created; only initPulseChannel does that.
void DataConversion::enqRevSmooth(const QString &chName, quint16 value)
{
    QMutexLocker locker(&mSmoothMutex);
    const auto it = mRevSmooth.find(chName);
    if (it != mRevSmooth.end())
        it->enqueue(value);
}

quint16 DataConversion::deqRevSmooth(const QString &chName)
{
    QMutexLocker locker(&mSmoothMutex);
    const auto it = mRevSmooth.find(chName);
    // An empty window gives 0, so a caller subtracting the result from its running sum leaves the
    // sum unchanged.
    if (it == mRevSmooth.end() || it->isEmpty())
        return 0;
    return it->dequeue();
}

quint64 DataConversion::sumRevSmooth(const QString &chName, int from, int to)
{
    QMutexLocker locker(&mSmoothMutex);
    const auto it = mRevSmooth.constFind(chName);
    if (it == mRevSmooth.constEnd())
        return 0;
    quint64 sum = 0;
    // The bounds are clipped to the window, so asking for more values than it holds sums those
    // present.
    const int end = qMin(to, it->size());
    for (int i = qMax(from, 0); i < end; ++i)
        sum += it->at(i);
    return sum;
}

quint64 DataConversion::getRevSmoothCount(const QString &chName)
{
    QMutexLocker locker(&mSmoothCountMutex);
    return mRevSmoothCount.value(chName, 0);
}

void DataConversion::setRevSmoothCount(const QString &chName, quint64 count)
{
    QMutexLocker locker(&mSmoothCountMutex);
    // Updates only an existing entry, just as enqRevSmooth does, so the sum and the window of an
    // unknown channel both stay empty instead of drifting apart.
    const auto it = mRevSmoothCount.find(chName);
    if (it != mRevSmoothCount.end())
        *it = count;
}

quint32 DataConversion::getCountSum(const QString &chName)
{
    QMutexLocker locker(&mCountSumMutex);
    return mCountSum.value(chName, 0);
}

void DataConversion::setCountSum(const QString &chName, quint32 sum)
{
    QMutexLocker locker(&mCountSumMutex);
    mCountSum.insert(chName, sum);
}

quint16 DataConversion::getCountNum(const QString &chName)
{
    QMutexLocker locker(&mCountNumMutex);
    return mCountNum.value(chName, 0);
}

void DataConversion::setCountNum(const QString &chName, quint16 num)
{
    QMutexLocker locker(&mCountNumMutex);
    mCountNum.insert(chName, num);
}

// The locks are taken one after another and never nested, so no lock order has to be kept. Speed
// channels need initPulseChannel again afterwards, since their windows are gone.
void DataConversion::resetChannelState()
{
    {
        QMutexLocker locker(&mSmoothNumMutex);
        mRevSmoothNum.clear();
    }
    {
        QMutexLocker locker(&mSmoothMutex);
        mRevSmooth.clear();
    }
    {
        QMutexLocker locker(&mSmoothCountMutex);
        mRevSmoothCount.clear();
    }
    {
        QMutexLocker locker(&mCountSumMutex);
        mCountSum.clear();
    }
    {
        QMutexLocker locker(&mCountNumMutex);
        mCountNum.clear();
    }
}

int DataConversion::smoothingCount(int ms, double range, int smoothing)
{
    // Range 5000 selects revolutions per second, whose window covers one second: 10 values at 100
    // ms. For r/min, smoothing 3 gives 30 values at 100 ms; at a 2 s interval it gives 3, the
    // larger of 2 and 3.
    const bool perSecond = range == 5000;
    if (ms > 999)
        return perSecond ? 1 : qMax(ms / 1000, smoothing);
    // A record interval of 0 ms is not offered; count it as 1 ms rather
    // than divide by it.
    const int interval = qMax(ms, 1);
    return perSecond ? 1000 / interval : smoothing * 1000 / interval;
}

float DataConversion::countValue(const QString &chName, quint16 value, int ms)
{
    if (ms < 2000)
        return float(value);
    // From 2 s on the pulse unit still reports every second: sum s reports
    // into one value per record interval.
    const int s = ms / 1000;
    float result = -1.0f;
    quint32 sum = getCountSum(chName) + value;
    quint16 num = getCountNum(chName);
    // The first sum comes with report s + 1, later ones every s reports. The counter is stored as
    // 1 after a sum: with s = 2 the next report is added and returns -1, and the one after it
    // returns the sum of both.
    if (num == s) {
        result = float(sum);
        sum = 0;
        num = 0;
    }
    setCountSum(chName, sum);
    setCountNum(chName, quint16(num + 1));
    return result;
}

float DataConversion::logicValue(const QString &chName, quint16 value, int ms)
{
    float result = float(value);
    // Uses the same counter as countValue but does not add up: only the report at which a value is
    // due counts, and those in between return -1.
    if (ms >= 2000) {
        const int s = ms / 1000;
        const quint16 num = getCountNum(chName);
        if (num != s) {
            result = -1.0f;
            setCountNum(chName, quint16(num + 1));
        } else {
            // Restarts at 1, not 0, so that the next value is due after s further reports.
            setCountNum(chName, 1);
        }
    }
    // Any positive report becomes 1, while 0 and the -1 for "no value yet" pass unchanged.
    return result > 0.0f ? 1.0f : result;
}

float DataConversion::revSpdValue(const QString &chName, quint16 value, int ms, double range,
    quint16 pulseCount, quint8 smoothing)
{
    const int n = getRevSmoothNum(chName);
    const int s = ms / 1000;
    const bool perMinute = range != 5000;
    // r/min: the window covers `smoothing` seconds of pulses.
    const int k = smoothing != 0 ? 60 / smoothing : 0;
    // A record never holds 0 pulses per revolution (the settings refuse
    // it); should one, no division by zero reaches the buffer files.
    const double p = qMax<quint16>(pulseCount, 1);
    double result;
    // Taken when a record interval is shorter than a second or than the window, so every report
    // gives a value. With n = 3, smoothing 3 and 2 pulses per revolution, reports of 10, 20 and 30
    // sum to 60, which is 30 revolutions in 3 s, or 600 r/min.
    if (ms < 1000 || n > s) {
        // Moving window of the last n raw values with its running sum.
        quint64 sum = getRevSmoothCount(chName);
        // Makes room for the new value and keeps the running sum equal to the window's content.
        // The lower bound of 1 matters: with n = 0 the condition would hold for an empty window
        // too and the loop would never end.
        while (sizeRevSmooth(chName) >= qMax(n, 1))
            sum -= deqRevSmooth(chName);
        enqRevSmooth(chName, value);
        sum += value;
        setRevSmoothCount(chName, sum);
        result = double(sum) / p;
        if (perMinute)
            result *= k;
    } else if (n == 1) {
        result = double(value) / p;
        // One second of pulses: revolutions per second, times 60 for r/min.
        if (perMinute)
            result *= 60.0;
    } else {
        // Each raw value covers one second: every n of them make one value,
        // the revolutions of n seconds, so r/min takes 60 / n (n is the
        // larger of the record interval's seconds and the smoothing setting,
        // so 60 / smoothing would overstate it whenever the interval is the
        // longer one).
        if (sizeRevSmooth(chName) >= n) {
            // With n = 2 and one pulse per revolution, reports of 10 and 20 return -1 and the
            // third call returns their 30 revolutions in 2 s as 900 r/min.
            result = double(sumRevSmooth(chName, 0, n)) / p;
            if (perMinute)
                result *= 60.0 / n;
            clearRevSmooth(chName);
        } else {
            result = -1.0;
        }
        // Added after the sum and the clearing, so the current report opens the next group; added
        // earlier, it would be cleared with the old one.
        enqRevSmooth(chName, value);
    }
    return float(result);
}

data_type DataConversion::dataConversion(int unitId, int index, qint32 value, const QString &chName,
    UnitBase *unitBase, int chNum, int rjc1, int rjc2)
{
    const float x = dataSwap(value);
    // Without a unit, a channel or the settings its input type needs, the scaled word is returned
    // unconverted and unchecked.
    if (unitBase == nullptr)
        return x;
    const ChMessage *ch = unitBase->channelMessage(chName);
    if (ch == nullptr)
        return x;
    // Held until the conversion returns, because the type and range are read from the channel's
    // settings while the arguments are built and used.
    UnitReadLocker lock(unitBase);
    switch (InputType(ch->inputType)) {
    case InputType::Voltage:
        return ch->voltage ? voltageValue(x, ch->voltage->range) : x;
    case InputType::Tc: {
        if (!ch->tc)
            return x;
        // The junction words are tenths of a degree: 253 is 25.3 °C. Channels up to 15 use the
        // first junction, the others the second.
        const double rjcTemp = (chNum <= 15 ? rjc1 : rjc2) / 10.0;
        return tcValue(x, ch->tc->type, ch->tc->range, ch->tc->rjc, rjcTemp, unitBase->mBurnOut,
            burnOutWord(unitId, index));
    }
    case InputType::Rtd:
        return ch->rtd ? rtdValue(x, ch->rtd->type, ch->rtd->range) : x;
    case InputType::Humidity:
        return humidityValue(x);
    default:
        return x;
    }
}

data_type DataConversion::dataConversion(quint16 value, const QString &chName, UnitBase *unitBase)
{
    if (unitBase == nullptr) {
        qWarning() << "dataConversion"
                   << "unitBase is NULL";
        return 0.0f;
    }
    const ChMessage *ch = unitBase->channelMessage(chName);
    if (ch == nullptr)
        return float(value);
    quint8 inputType;
    // These stand in when the channel has no speed settings: revolutions per second at one pulse
    // per revolution.
    double range = 5000;
    quint16 pulseCount = 1;
    quint8 smoothing = 1;
    {
        // The settings are copied and the unit's lock released before converting, so it is not
        // held while the pulse state's own mutexes are taken.
        UnitReadLocker lock(unitBase);
        inputType = ch->inputType;
        if (ch->revSpd) {
            range = ch->revSpd->range;
            pulseCount = ch->revSpd->pulseCount;
            smoothing = ch->revSpd->smoothing;
        }
    }
    const int ms = mRecordIntervalMs.load();
    switch (InputType(inputType)) {
    case InputType::Count:
        return countValue(chName, value, ms);
    case InputType::RevSpd:
        return revSpdValue(chName, value, ms, range, pulseCount, smoothing);
    case InputType::Logic:
        return logicValue(chName, value, ms);
    default:
        return float(value);
    }
}

data_type DataConversion::noData(ChMessage *chMessage)
{
    if (chMessage == nullptr) {
        qWarning() << "noData"
                   << "chMessage is NULL";
        return 0.0f;
    }
    // The markers scale as in the conversions: thermocouples by the capped range, voltages by the
    // full one. Range 0 has a fixed value, since a scaled marker would be 0. No lock is taken
    // here, so the caller must keep the settings from changing meanwhile.
    switch (InputType(chMessage->inputType)) {
    case InputType::Voltage:
        if (!chMessage->voltage)
            return 0.0f;
        if (chMessage->voltage->range == 0.0)
            return float(kVolt15NoData);
        return marker(kVoltNoDataFactor, chMessage->voltage->range);
    case InputType::Tc:
        return chMessage->tc ? marker(kNoDataFactor, limitedRange(chMessage->tc->range)) : 0.0f;
    case InputType::Humidity:
        return float(kHumNoData);
    default:
        return 0.0f;
    }
}

void DataConversion::initPulseChannel(const QString &chName, UnitBase *unitBase)
{
    if (unitBase == nullptr)
        return;
    const ChMessage *ch = unitBase->channelMessage(chName);
    if (ch == nullptr)
        return;
    bool revSpd;
    double range = 5000;
    int smoothing = 1;
    {
        UnitReadLocker lock(unitBase);
        revSpd = ch->inputType == InputType::RevSpd && ch->revSpd;
        if (revSpd) {
            range = ch->revSpd->range;
            smoothing = ch->revSpd->smoothing;
        }
    }
    // Creates the entries enqRevSmooth and setRevSmoothCount rely on. Inserting replaces what an
    // earlier run left, so the window and its sum start out empty together.
    if (revSpd) {
        const int n = smoothingCount(mRecordIntervalMs.load(), range, smoothing);
        setRevSmoothNum(chName, n);
        {
            QMutexLocker locker(&mSmoothMutex);
            QQueue<quint16> window;
            // The window never holds more than n values, so it can fill without growing its
            // storage.
            window.reserve(n + 10);
            mRevSmooth.insert(chName, window);
        }
        QMutexLocker locker(&mSmoothCountMutex);
        mRevSmoothCount.insert(chName, 0);
    } else {
        // Count and logic channels share these counters; for other input types the zeros are
        // simply not used.
        setCountSum(chName, 0);
        setCountNum(chName, 0);
    }
}
