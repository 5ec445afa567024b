#pragma once

#include "ArgsSetting.h"
#include "ChMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>

class UnitBase;

// ---- Threads and channel records ----------------------------------------
// A unit's channel records (every ChMessage of its table, with sub-records)
// and its public members are read by pool tasks (conversion, triggers,
// alarms, calculations, recording) while the GUI thread (channel screens,
// PC and server links, registry) changes them. One read-write lock per unit
// keeps them apart, for every caller:
// - settings change only on the GUI thread, under UnitWriteLocker. UnitBase
//   and the unit modules take it in each operation that changes anything;
//   code that writes record fields or members directly wraps the change in it.
// - a pool task reads under UnitReadLocker, briefly: it copies what it needs
//   and lets go; it never waits for another lock or calls a GUI-thread
//   operation while holding it.
// - the run-state fields that pool tasks write (stateId, statistics,
//   accumulators, calculation slots) are written under UnitWriteLocker and
//   read from any other thread under UnitReadLocker.
// - the GUI thread reads settings without the lock: it is their only writer.
// The lock is recursive and a read lock asked for by the thread that holds
// the write lock passes through, so operations may nest. Never ask for the
// write lock while holding only the read lock: that deadlocks.
// The records live as long as their unit object; whoever hands the unit to a
// pool task keeps the unit alive until the task is done.
class UnitReadLocker
{
public:
    explicit UnitReadLocker(const UnitBase *unit);
    ~UnitReadLocker();
    UnitReadLocker(const UnitReadLocker &) = delete;
    UnitReadLocker &operator=(const UnitReadLocker &) = delete;

private:
    const UnitBase *mUnit = nullptr;
};

class UnitWriteLocker
{
public:
    explicit UnitWriteLocker(const UnitBase *unit);
    ~UnitWriteLocker();
    UnitWriteLocker(const UnitWriteLocker &) = delete;
    UnitWriteLocker &operator=(const UnitWriteLocker &) = delete;

private:
    const UnitBase *mUnit = nullptr;
};

// Base of every unit object: the general unit settings, the channel table and
// the unit settings file with the sections "GENERAL_ARGS", "%1_CH_ARGS",
// "%1_TRIG_ARGS" and "%1_ALAEM_ARGS" (the last spelt so on purpose: it is the
// stored key). Operations that build or store a section change only `json`;
// the caller writes the file.
class UnitBase : public ArgsSetting
{
    Q_OBJECT
    Q_PROPERTY(int trigCondType READ getTrigCondType WRITE setTrigCondType)
public:
    explicit UnitBase(QObject *parent = nullptr);
    ~UnitBase() override;

    // ---- per module ----
    virtual void initChArgs() = 0;
    virtual QStringList getSampleIntervalList(bool all) const;
    // One object per channel: its channel settings with its trigger and alarm
    // keys added. Rounds the stored slope-alarm times (see allAlarmArgs).
    virtual QJsonArray saveArgs();
    virtual QJsonObject saveArgs(const QString &chName) const = 0;
    // Applies an array built by saveArgs(); elements that name no channel of
    // this unit are skipped. Each channel's levels then follow its range
    // (levelsToLimits). Nothing is written to the file.
    virtual void loadArgs(const QJsonArray &array);
    virtual void loadArgs(const QString &chName, const QJsonObject &obj) = 0;
    virtual QStringList inputArgs() const;
    virtual QJsonArray allInputArgs() const;
    virtual QJsonObject rowInputArgs(const QString &chName) const;
    virtual QJsonArray allDisplayArgs() const;
    virtual QJsonObject rowDisplayArgs(const QString &chName) const;
    virtual int channelNum() const = 0;
    virtual QString currentFilterData() const;
    virtual void setRangeGear(const QString &chName);
    virtual void waveCopyData(const QString &source, const QString &target);
    virtual QJsonObject waveConfigArgs(const QString &chName) const;
    virtual void setWaveConfigArgs(const QString &chName, const QJsonObject &obj);
    virtual QJsonObject fourOperArgs(const QString &chName) const;

    // ---- the unit file ----
    // Names the file (relative to the application directory) and reads it.
    void setFilePath(const QString &path);
    // Applies every stored section of the file to the channels and the unit.
    // Levels or limits that do not fit a channel's range (a file another
    // range left behind) are brought to it quietly, and the file rewritten.
    void loadAllArgs();
    // Whether the file was read, holds settings and names no channel this
    // unit lacks (a file another kind of unit in the slot left behind does).
    bool fileFitsChannels() const;
    QJsonObject saveGeneralArgs() const;
    // Applies the general keys that are present; a value the unit does not
    // offer is refused (logged) and the unit keeps its own.
    void loadGeneralArgs(const QJsonObject &obj);

    QString sampleIntervalLabel() const;
    void setRecordInterval(double seconds);
    int getTrigCondType() const;
    void setTrigCondType(int type);

    // ---- channels ----
    QStringList channelName() const;
    // Null when the unit has no channel of that name.
    ChMessage *channelMessage(const QString &chName) const;
    // The display record of the channel's record of `inputType` (-1: its
    // current type); null for an unknown channel, type or missing record.
    DisplayArg *getDisplayOfInput(const QString &chName, int inputType = -1) const;
    // The same for a record at hand; the caller holds the unit's lock.
    static const DisplayArg *currentDisplay(const ChMessage &ch);
    void setDisplayOfInput(int inputType, const QString &chName, quint8 displayType,
                           double zoom, double zeroPos, double upper, double lower,
                           int decimals, const QString &units);
    QString chRangeLabel(const QString &chName) const;
    void copyChData(const QString &source, const QString &target);

    // ---- trigger and alarm settings in JSON (levels in display units) ----
    void allTrigArgs(const QString &chName, QJsonObject &obj) const;
    QJsonObject setupData(const QString &chName) const;
    void setSetupData(const QString &chName, const QJsonObject &obj);
    void copySetupData(const QString &source, const QString &target);
    // Also rounds each stored slope-alarm time to the record interval.
    void allAlarmArgs(const QString &chName, QJsonObject &obj);
    QJsonObject alarmSetupData(const QString &chName);
    void setAlarmSetupData(const QString &chName, const QJsonObject &obj);
    void alarmCopyData(const QString &source, const QString &target);

    // A trigger or alarm level moved onto the channel's limits: its key in
    // the trigger or alarm object ("startUpper", "alarm3Level"), and its
    // value before and after, base units.
    struct LimitedLevel
    {
        QString key;
        double before = 0;
        double after = 0;
    };
    // The range of the channel's current input type, when the channel has
    // the settings record of that type and the type has a range.
    static bool currentRange(const ChMessage &ch, double *range);
    // The levels the channel's current range and input type allow, base
    // units: 1.5 times the range either way, from 0 to the range for
    // humidity, counts and speeds, 1 to 5 on the "1-5V" range. False for a
    // channel without a range (logic inputs, wave-math results): it keeps
    // the limits it has.
    static bool rangeLimits(const ChMessage &ch, double *upper, double *lower);
    // The one rule for a channel's levels: its limits become those of its
    // range and input type, and every trigger and alarm level and window
    // edge outside them moves to the nearer limit (logged); the others keep
    // their values. Every path that sets a range, an input type or levels
    // from elsewhere (loading, a range or type change, a copy) ends here.
    // Returns what moved; nothing is stored.
    QVector<LimitedLevel> levelsToLimits(const QString &chName);

    // ---- pulse unit logic (P1 to P8) ----
    QJsonObject logicSetupData() const;
    QList<bool> pulseLogicState() const;
    QJsonArray alarmLogicSetupData() const;

    bool isHaveTcType() const;

    qint32 mOpenChCount = 0;
    double mSampleInterval = 0;
    QString mSampleIntervalLabel;
    qint32 mFilterFrequency = 50;
    bool mBurnOut = false;
    qint32 mLogicStartCond = 0;
    qint32 mLogicStopCond = 0;
    std::array<quint8, 8> mAlarmLogicCond{};
    quint32 mChSwitchMask = 0;
    // 30 pairs: channel n's kind byte at 2n-2, its range byte at 2n-1.
    std::array<quint8, 60> mRangeGear{};
    std::array<quint8, 15> mWiringMethod{};
    double mRecordInterval = 0.01;
    quint8 mBoardType = 0;
    QMap<QString, ChMessage *> mChMessages; // owned
    QStringList mChNames;
    QStringList mInputList; // the input types offered, in screen order

protected:
    // Enters a new channel (taking ownership of its record) at the end.
    void addChannel(const QString &chName, ChMessage *record);
    // The keys every channel row starts with: "chName", "switch" (only when
    // gChannels knows the channel) and "color" (index among the defaults).
    QJsonObject rowHead(const QString &chName) const;
    // rowHead, then the name of the channel's input type under `typeKey` and
    // the unit's input types (`inputs`) under `typeKey` + "Array".
    QJsonObject rowHead(const QString &chName, const QString &typeKey,
                        const QStringList &inputs) const;
    // The display part of a channel row: "displayType", then either the zoom
    // and zero position or the scale ends with `unitText`.
    static void addDisplayRow(QJsonObject &row, const DisplayArg &display,
                              const QString &unitText);
    // Factory trigger and alarm settings: nothing switched on, the windows
    // from `lower` to `upper`, the accepted levels from lowerLimit to upperLimit.
    static void resetTriggerAndAlarms(ChMessage &ch, double upper, double lower,
                                      double upperLimit, double lowerLimit);
    // Stores the channel's three sections in `json` (not written).
    void storeChannelSections(const QString &chName);
    // Stores the channel's "%1_CH_ARGS" section alone; writes the file when asked.
    void storeChannelArgs(const QString &chName, bool write);
    // Factory general settings common to every module: the sample interval
    // and its label, no logic conditions, burn-out off when asked. The mains
    // frequency and the logic alarm conditions keep their values.
    void restoreGeneralDefaults(double sampleInterval, bool resetBurnOut);
    // Stores "GENERAL_ARGS" and writes the file (when the unit has one).
    void storeGeneralArgs();
    // Whether a stored or sent sample interval (seconds, or its label) is one
    // the unit has; a unit without a list of its own (pulse, wave math) takes
    // any of the shared table.
    bool offersSampleInterval(const QJsonValue &seconds) const;
    bool offersSampleIntervalLabel(const QJsonValue &label) const;

private:
    friend class UnitReadLocker;
    friend class UnitWriteLocker;
    // The PC and server appliers store channel and general sections as the
    // channel screens do.
    friend class SettingsApply;

    struct LevelUnits
    {
        double factor = 1;
        QString units;
        int decimals = 0;
    };
    LevelUnits levelUnits(const QString &chName, const ChMessage &ch) const;
    // Writes the eight alarms' keys; `time` already rounded.
    void writeAlarmKeys(const ChMessage &ch, const LevelUnits &u, QJsonObject &obj) const;
    static void writeLimitKeys(const ChMessage &ch, const LevelUnits &u, QJsonObject &obj);

    std::atomic<int> mTrigCondType{0};

    mutable QReadWriteLock mRecordLock{QReadWriteLock::Recursive};
    mutable std::atomic<Qt::HANDLE> mRecordWriter{nullptr};
    mutable int mRecordWriteDepth = 0; // touched only by the writer
};
