#pragma once

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QString>

#include <array>
#include <atomic>

typedef float data_type;

struct ChMessage;
class UnitBase;

// Turns one raw channel word into the engineering value that the queues, the
// buffer files and the displays carry. Out-of-range, burn-out and missing
// values are not flags but marker values, fixed multiples of the channel's
// range that the value table shows as "+OVER", "-OVER", "BURNOUT" and
// "NO DATA".
//
// Threads: the acquisition's conversion tasks call the dataConversion
// overloads (one unit's frames in order, never two of one unit at once), the
// record tasks call noData. The reference tables and markers are read-only;
// the pulse channels' running state sits in per-channel maps, each with its
// own lock.
class DataConversion
{
public:
    // Marker factors: multiples of the channel's range (thermocouple, RTD,
    // voltage) or fixed values (humidity, "1-5V").
    static constexpr double kOverFactor = 3.2767; // "+OVER", Tc and RTD
    static constexpr double kUnderFactor = -3.2768; // "-OVER", Tc and RTD
    static constexpr double kNoDataFactor = 3.2765; // "NO DATA", Tc
    static constexpr double kBurnOutFactor = 3.2766; // "BURNOUT", Tc
    static constexpr double kVoltOverFactor = 1.63835;
    static constexpr double kVoltUnderFactor = -1.6384;
    static constexpr double kVoltNoDataFactor = 1.63825;
    static constexpr double kVolt15Over = 16.3835; // "1-5V" range
    static constexpr double kVolt15Under = -16.384;
    static constexpr double kVolt15NoData = 16.3825;
    static constexpr double kHumOver = 3276.7;
    static constexpr double kHumUnder = -3276.8;
    static constexpr double kHumNoData = 3276.5;

    DataConversion();
    DataConversion(const DataConversion &) = delete;
    DataConversion &operator=(const DataConversion &) = delete;

    // A card or wireless channel's raw word. `index` is the channel's position
    // in its unit's list of switched-on channels (the burn-out store's
    // index), `chNum` its number 1..30 (which reference junction applies),
    // rjc1/rjc2 the unit's reference-junction temperatures in 0.1 °C for
    // channels 1-15 and 16-30.
    data_type dataConversion(int unitId, int index, qint32 value, const QString &chName,
        UnitBase *unitBase, int chNum, int rjc1, int rjc2);
    // A pulse channel's raw value; -1 while an aggregated value (count, logic
    // or rotation speed over several samples) is not complete yet.
    data_type dataConversion(quint16 value, const QString &chName, UnitBase *unitBase);
    // The value a channel shows while its unit delivers nothing. The caller
    // holds the read lock of the channel's unit (UnitReadLocker).
    data_type noData(ChMessage *chMessage);

    void setRecordInterval(double seconds);
    int recordIntervalMs() const { return mRecordIntervalMs.load(); }

    // Start of a run: forget every pulse channel's running state ...
    void resetChannelState();
    // ... and give a switched-on pulse channel its fresh state: a rotation
    // speed channel its smoothing count and an empty window, any other its
    // count sum and count number 0.
    void initPulseChannel(const QString &chName, UnitBase *unitBase);
    // The smoothing count of a rotation-speed channel at record interval
    // `ms`: how many raw values its window sums.
    static int smoothingCount(int ms, double range, int smoothing);

    // Burn-out store: the last burn-out test word of each switched-on channel
    // of units 1..11, by the channel's position in the unit's list.
    void setBurnOutWord(int unitId, int index, qint32 raw);
    qint32 burnOutWord(int unitId, int index) const;

    // The conversions by input type, on the channel's settings.
    static float dataSwap(qint32 raw);
    static float voltageValue(float x, double range);
    static float humidityValue(float x);
    // Thermocouple from the measured value x (V) with the record's type,
    // range and reference-junction choice (0 = compensate with the unit's
    // junction temperature rjcTemp in °C).
    float tcValue(float x, const QString &type, double range, quint8 rjc, double rjcTemp,
        bool burnOut, qint32 burnOutRaw) const;
    float rtdValue(float x, const QString &type, double range) const;

    // Table look-up by temperature (byEmf false) or by EMF. Both flags start
    // set; an unknown type leaves both set. On success `upper` and `lower`
    // are the indexes of the bracketing points.
    bool queryTCTable(const QString &type, double value, bool byEmf, bool *below, bool *above,
        int *upper, int *lower) const;
    // Temperature of an EMF (byEmf true) or EMF of a temperature, or a table
    // range marker (unlimited range) when the value is outside the table.
    double getTcVal(
        const QString &type, double value, bool byEmf, double range, bool *ok = nullptr) const;
    static float tcOverLimit(const QString &type, double temperature, double range);
    float getRTDVal(const QString &type, double resistance, double range) const;
    static float rtdOverLimit(const QString &type, float temperature, double range);

    // Per-channel running state of the pulse channels (each map under its
    // own lock; a channel without an entry reads 0 or is left alone).
    int getRevSmoothNum(const QString &chName);
    void setRevSmoothNum(const QString &chName, int num);
    int sizeRevSmooth(const QString &chName);
    void clearRevSmooth(const QString &chName);
    void enqRevSmooth(const QString &chName, quint16 value);
    quint16 deqRevSmooth(const QString &chName);
    quint64 sumRevSmooth(const QString &chName, int from, int to);
    quint64 getRevSmoothCount(const QString &chName);
    void setRevSmoothCount(const QString &chName, quint64 count);
    quint32 getCountSum(const QString &chName);
    void setCountSum(const QString &chName, quint32 sum);
    quint16 getCountNum(const QString &chName);
    void setCountNum(const QString &chName, quint16 num);

private:
    float revSpdValue(const QString &chName, quint16 value, int ms, double range,
        quint16 pulseCount, quint8 smoothing);
    float countValue(const QString &chName, quint16 value, int ms);
    float logicValue(const QString &chName, quint16 value, int ms);

    QMutex mSmoothNumMutex;
    QHash<QString, int> mRevSmoothNum;
    QMutex mSmoothMutex;
    QHash<QString, QQueue<quint16>> mRevSmooth;
    QMutex mSmoothCountMutex;
    QHash<QString, quint64> mRevSmoothCount;
    QMutex mCountSumMutex;
    QHash<QString, quint32> mCountSum;
    QMutex mCountNumMutex;
    QHash<QString, quint16> mCountNum;

    // 30 words for each of the units 1..11.
    std::array<std::atomic<qint32>, 11 * 30> mBurnOut;
    std::atomic<int> mRecordIntervalMs { 10 };
};
