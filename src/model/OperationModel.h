#pragma once

#include "ModelBase.h"
#include "model/UnitWalk.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>

class BufferFileOpr;
class ChannelModel;
class UnitBase;
struct ChMessage;

// One row of the numerical calculation table.
struct NumericalArgs
{
    int type = 0; // index into NUM_CALC_TYPE_LABEL; 0 "OFF"
    QString targetUnit = QStringLiteral("ALL CH");
    QString targetChName; // with a unit: the one channel the row applies to
    double threshold = 0; // types 9 to 13, base units
    int method = 0; // index into NUM_CALC_METHOD_LABEL (types 7 and 8)
};

// The calculations of a measurement run (settings file
// "config/operation.conf"): the values of the wave-math channels, computed
// for every recorded sample, and the running statistics of every channel
// with the ten-row numerical calculation table, which go to the value table
// and, at the end of a run, to the numeric-result file.
//
// The wave math is in OperationModel.cpp, the statistics and the table in
// OperationModelCalc.cpp.
//
// Threads: waveOperation, setTrigState and dataOperation run on pool threads
// of the record path, one sample at a time; instantData and numCalcData on
// the drawing task; everything else on the GUI thread. The statistics lock
// mMutex guards the table rows and the per-run statistics maps; the wave-math
// maps belong to the record task between testStart and testStop. Lock order:
// mMutex, then a unit's record lock, then the value table's row lock. No
// lock is held across a busy window.
class OperationModel : public ModelBase
{
    Q_OBJECT
public:
    static constexpr int kRows = 10;

    explicit OperationModel(QObject *parent = nullptr);
    ~OperationModel() override;

    // The registry, and through it the wave-math unit (looked up once).
    void setChannelModel(ChannelModel *model);
    void setBufferFileOpr(BufferFileOpr *buffer);
    void setRecordInterval(double seconds);
    double recordInterval() const { return mRecordInterval.load(); }
    // The buffer index of the run's first counted sample (the first sample
    // after the trigger, behind the pre-trigger samples); manualCalc reads
    // from there. 0 at every run start.
    void setFirstSampleIndex(quint64 index);

    // ---- wave math ----
    // The value of wave channel `chName` for the sample `values` (channel
    // name to value); 0 for anything missing. Record task only.
    float waveOperation(const QString &chName, QMap<QString, float> &values);
    // Trigger state of every wave channel: 1 when the first sample after the
    // trigger is written.
    void setTrigState(int state);
    // "Aggregation(<source>)" and the like for types 1 to 4, also stored in
    // the record's `formula`; empty for other types, null for a null record.
    QString getCurFurmulaLabel(ChMessage *chMessage);

    // Infix tokens (numbers, and the texts "+", "-", "*", "/", "(", ")") to
    // postfix: numbers as doubles (a text that is no number reads 0),
    // operators as texts.
    static QList<QVariant> reversePolishNotation(const QList<QVariant> &infix);
    // The value of a postfix list; an infinite intermediate result is
    // returned at once.
    static float fourOper(const QList<QVariant> &postfix);
    // left op right in double, as float; a division by exactly 0 gives
    // +infinity, an unknown operator 0.
    static float towNumFourOperation(double left, double right, const QString &op);
    float aggragationOper(const QString &chName, float value);
    float simpleAverageOper(const QString &chName, float value);
    float movingAverageOper(const QString &chName, float value);
    float integrationOper(const QString &chName, float value);
    // True for a real measurement; false for a no-data or burn-out marker of
    // the record's input type, or without a record. Over-range values count
    // as real. The caller holds the record's unit lock.
    static bool filterIllegalValue(const ChMessage *chMessage, double value);

    // ---- run start and end (GUI thread, no record task running) ----
    void testStart();
    void testStop();

    // ---- statistics and the numerical calculation table ----
    void dataOperation(const QString &chName, double value);
    // dataOperation for every channel of one sample, in key order, under
    // one statistics lock and one record lock per unit.
    void dataOperation(const QMap<QString, float> &sample);
    void thresholdCalc(const QString &chName, float value);
    // Recomputes the threshold rows from the buffer files (GUI thread).
    void manualCalc();
    void setNumCalcSwitch(bool on);
    bool getNumCalcSwitch() const { return mNumCalcSwitch.load(); }
    void stateIdAddOne();
    void stateIdSetZero();
    // Names and units, and the values in the same order, of every active
    // result of the run.
    QPair<QStringList, QStringList> saveNumCalcNameAndUnits();
    QList<double> saveNumCalcVal();
    void chChange(QMap<QString, QStringList> unitChs, QStringList units);
    QStringList getChOfUnit(const QString &unit) const;
    // Switched-on channels a four-arithmetic formula may use (no W, no P).
    QStringList getAllChName() const;
    // Moves rows whose unit or channel has gone to a valid choice.
    void updataArgsOfNum();
    QJsonArray numArgsToJsonArray(NumericalArgs *rows);
    void jsonArrayToNumArgs(const QJsonArray &array, NumericalArgs *rows);
    QJsonArray getAllNumArgs();
    void setAllNumArgs(const QJsonArray &array);
    // One row, copied under the lock.
    NumericalArgs numArgs(int row);
    // Replaces one row under the lock (the operation screen's edits).
    void setNumArgs(int row, const NumericalArgs &args);

    NumericalArgs mNumArgs[kRows];

    // Guards the look-ups in the record task's value map.
    static QMutex waveOperationMutex;

public slots:
    void numCalcData();
    void instantData();

signals:
    void sigAllUnitName(QStringList allUnitName);
    void sigNumArgsInit();

private:
    struct WaveSettings;
    // The accumulator-clearing decision shared by types 1, 2 and 4; true
    // when the accumulator restarts with this sample.
    bool resetDue(const QString &chName, const WaveSettings &s);
    float accumulate(const QString &chName, const WaveSettings &s, float value);
    // The channel's reset settings with the accumulation of `formulaType`.
    float accumulateAs(const QString &chName, int formulaType, float value);
    float fourOperation(const WaveSettings &s, const QMap<QString, float> &values);
    float movingAverage(const QString &chName, const QString &source, int points, float value);
    bool readWaveSettings(const QString &chName, WaveSettings &s) const;

    QSharedPointer<UnitBase> unitOf(const QString &chName) const;
    // `valid`: the channel's legal samples so far.
    void thresholdCalcOn(ChMessage *rec, const QString &chName, float value, int valid);
    struct ChannelStats;
    void statisticsOn(ChMessage *rec, const QString &chName, double x, ChannelStats &stats);
    void updataArgsOfNumLocked();
    static int checkedType(int type);
    // The unit text and divisor a channel's values are shown with.
    static void displayUnit(UnitBase *unit, const QString &chName, const ChMessage *rec,
        QString &units, double &divisor);
    // Result of table row r for a record, with its unit kind:
    // 0 the display unit, 1 "s", 2 "%", 3 none. False when the row writes
    // nothing (off, or an aggregation or integration with a bad method).
    static bool rowResult(
        const NumericalArgs &row, int r, const ChMessage *rec, double &value, int &unitKind);

    // Every active result of the run in saving order (rows, then the run's
    // channels), under the statistics lock.
    using ResultVisitor = std::function<void(const NumericalArgs &row, const QString &chName,
        UnitBase *unit, const ChMessage *rec, double value, int unitKind)>;
    void walkResults(const ResultVisitor &visit);

    ChannelModel *mChannelModel = nullptr;
    BufferFileOpr *mBufferFileOpr = nullptr;
    QSharedPointer<UnitBase> mWaveUnit;
    std::atomic<double> mRecordInterval { 0.01 };
    std::atomic<qint64> mRecordIntervalMs { 10 };
    std::atomic<quint64> mFirstSampleIndex { 0 };
    std::atomic<bool> mNumCalcSwitch { false };

    QMap<QString, QStringList> mUnitChs;
    QStringList mAllUnitName { QStringLiteral("ALL CH") };

    // Statistics of the run, by channel (under mMutex).
    struct ChannelStats
    {
        bool haveValid = false;
        double sum = 0; // of the legal samples; from 0 after a run's end
        int valid = 0;
        int invalid = 0;
        UnitSlot slot; // set by the per-sample pass
    };
    QMap<QString, ChannelStats> mStats;
    UnitEpochs mEpochs; // of the per-sample walks (under mMutex)
    UnitLookup mUnits;
    QStringList mRunChs;

    // Wave math of the run, by wave channel (record task). The clocks count
    // recorded time in whole milliseconds.
    QMap<QString, qint64> mRefClock;
    QMap<QString, qint64> mResetClock;
    QMap<QString, float> mAggregation;
    QMap<QString, float> mAvgSum;
    QMap<QString, int> mAvgWraps;
    QMap<QString, int> mAvgCount;
    int mAvgWrapUnit = 30000;
    QMap<QString, QQueue<float>> mMovingWindow;
    QMap<QString, float> mIntegration;
    QMap<QString, int> mTrigState;

    mutable QMutex mMutex;
};
