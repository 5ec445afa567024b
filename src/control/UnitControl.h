#pragma once

#include "model/UnitConnModel.h"
#include "model/UnitModel.h"
#include "model/UnitMonitorModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class AlarmControl;
class ChannelControl;
class DataProducer;
class MeasureControl;
class OperationControl;
class QQmlApplicationEngine;
class SaveModel;
class WavePaintedItem;
class SaveControl;
class ScreenControl;
class SystemSetupControl;
class TriggerControl;
class WaveControl;

// The hub of the measurement screen (context property "UnitControl"): the
// unit table, and the one place where runs start and stop and where monitor
// mode is switched.
class UnitControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray allUnitData READ getAllUnitData WRITE setAllUnitData NOTIFY sigAllUnitData)
    Q_PROPERTY(
        QJsonObject onlyUnitData READ getOnlyUnitData WRITE setOnlyUnitData NOTIFY sigOnlyUnitData)
    Q_PROPERTY(QJsonArray allListData READ getAllListData WRITE setAllListData NOTIFY sigAllListData)
    Q_PROPERTY(QString addRemote READ getAddRemote WRITE setAddRemote NOTIFY sigAddRemote)
    Q_PROPERTY(QStringList allDeleteData READ getAllDeleteData WRITE setAllDeleteData NOTIFY
            sigAllDeleteData)
public:
    explicit UnitControl(QObject *parent = nullptr);
    ~UnitControl() override;

    void init(QQmlApplicationEngine &engine, ScreenControl *screenControl,
        ChannelControl *channelControl, TriggerControl *triggerControl, SaveControl *saveControl,
        WaveControl *waveControl, MeasureControl *measureControl, AlarmControl *alarmControl,
        OperationControl *operationControl, SystemSetupControl *systemSetupControl);
    void setRootObject(QObject *root);
    void initArgs();

    QJsonArray getAllUnitData() const { return mAllUnitData; }
    void setAllUnitData(const QJsonArray &data);
    QJsonObject getOnlyUnitData() const { return mOnlyUnitData; }
    void setOnlyUnitData(const QJsonObject &row);
    QJsonArray getAllListData() const { return mAllListData; }
    void setAllListData(const QJsonArray &list);
    QString getAddRemote() const { return mAddRemote; }
    void setAddRemote(const QString &text);
    QStringList getAllDeleteData() const { return mAllDeleteData; }
    void setAllDeleteData(const QStringList &names);

    // False (msg extended with the rejected units, "U1/3/R2, ") when a unit
    // measures thermocouples with burn-out detection, more than 15 channels
    // and an update interval below 50 ms.
    bool checkBurnout(QString &msg);
    void monitorModeStart();
    void monitorModeStop();

    // Ends a running measurement or monitor mode without any prompt (power
    // off, program end). Held like a request while a sequence runs.
    void stopWithoutPrompt();
    // A request to end the program (SIGINT, SIGTERM): a run ends at the
    // request's moment, and is stopped while the units' readers still take
    // what was delivered before it; then the event loop is told to quit,
    // once the start, stop or monitor sequence in progress has ended. The
    // stop on the way out shows no window and waits for nothing but the
    // record; the wireless port stops taking connections at once. Further
    // requests change nothing.
    void requestQuit();

    // How long a stop lets queued work settle before its busy window
    // closes (500 ms).
    void setStopSettleMs(int ms) { mStopSettleMs = ms; }

    bool isMeasuring() const { return mIsMeasuring; }
    bool isMonitor() const { return mIsMonitor; }
    // Tells the user that the unit table's settings cannot change now
    // (prompt 52); the Unit page calls it when a locked setting is touched.
    Q_INVOKABLE void promptRunLock() const;
    // True while a start, stop or monitor sequence runs.
    bool inSequence() const { return mSequence > 0; }
    UnitModel &unitModel() { return mUnitModel; }
    UnitMonitorModel &monitorModel() { return mUnitMonitorModel; }
    QStringList openUnits() const { return mOpenUnits; }
    DataProducer *dataProducer() const { return mDataProducer; }

public slots:
    // The one start/stop toggle of a measurement run.
    void onPressedKeys();
    // The monitor-mode toggle (the main screen's monitor state).
    void onMonitorMode();
    // Unit-table actions of the Unit page (root "handleunit(int, QString)").
    // A deletion is refused while a run or monitor mode is active: the unit
    // takes part in it.
    void onExecBtn(int state, QString unitText = QString());
    // A unit's update interval chosen on the Unit page (root
    // "updateValChange(QString, QString)"). While a run or monitor mode is
    // active the units sample at the interval they were started with: the
    // choice is refused with prompt 52 and the row is sent again, so that
    // the page shows the interval in use.
    void onUpdateValChange(QString unitName, QString val);
    // Root "unitcontrol(bool)".
    void initUI(bool state);

signals:
    void sigTimeDivChange(double timeDiv);
    // A unit connected or went: the channel registry follows.
    void sigUnitConnChange(ushort unitId, ushort boardType, bool connState);
    // A run or monitor mode started (true) or ended (false): the main
    // screen's pages follow.
    void sigTestStateToUI(bool state);
    void sigAllUnitData();
    void sigOnlyUnitData();
    void sigAllListData();
    void sigAddRemote();
    void sigAllDeleteData();

private:
    // A request that came while a sequence ran; handled once it has ended,
    // against the state then.
    enum class Held { Key, Engine, Pc, Server, Monitor, StopNoPrompt, Quit };
    struct HeldRequest
    {
        Held kind;
        bool start;
    };
    // Counts the start, stop and monitor sequences in progress; the last
    // one to end hands the held requests over.
    class Sequence
    {
    public:
        explicit Sequence(UnitControl &hub);
        ~Sequence();
        Sequence(const Sequence &) = delete;
        Sequence &operator=(const Sequence &) = delete;

    private:
        UnitControl &mHub;
    };

    // The toggle itself; `fromEngine` when the recording engine asked.
    void toggle(bool fromEngine);
    void startRun();
    // Sends every unit of the run its channel switches, ranges and sample
    // interval; at each start of the engine, repetitions included.
    void setUpRunUnits();
    void stopRun();
    // Stops a run or monitor mode, then ends the event loop.
    void quitNow();
    void monitorToggle();
    void monitorOn();
    void monitorOff();
    void pcRequest();
    void serverRequest(bool start);
    // True (and the request kept) while a sequence runs.
    bool hold(Held kind, bool start = false);
    void releaseHeld();
    void rebuildOpenUnits();
    // True, logged and with the prompt, while a run or monitor mode is
    // active.
    bool refusedDuringRun(const QString &what) const;

    // Wiring (UnitControlWiring.cpp).
    void connectRunControl();
    void connectStatusAndTriggers();
    void connectIntervalAndWave();
    void connectChannelsAndUnits(ChannelModel *registry);
    void connectSaving();
    void onRecordInterval();
    void onTimeDiv();
    void onSwitchChName(const QString &ch, bool on);
    void onTestStart(bool s);
    void onInitWirelessUnit();
    void onInitSetParamenters();
    void onCursorXVal(double a, double b);
    void onChPanelClose();
    void onDeletedRow(const QJsonObject &row);
    // A unit registered: one that takes part in the running acquisition
    // (a card put back) is set up and started as the start did.
    void onUnitRegistered(ushort unitId, ushort boardType, bool connState);
    WavePaintedItem *waveItem() const;
    SaveModel *saveModel() const;

    UnitModel mUnitModel;

public:
    // The unit table; the settings appliers call it directly.
    UnitConnModel mUnitConnModel;

private:
    UnitMonitorModel mUnitMonitorModel;
    ScreenControl *mScreenControl = nullptr;
    ChannelControl *mChannelControl = nullptr;
    TriggerControl *mTriggerControl = nullptr;
    SaveControl *mSaveControl = nullptr;
    WaveControl *mWaveControl = nullptr;
    MeasureControl *mMeasureControl = nullptr;
    AlarmControl *mAlarmControl = nullptr;
    OperationControl *mOperationControl = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    QObject *mRootObject = nullptr;
    bool mIsMonitor = false;
    bool mIsMeasuring = false;
    DataProducer *mDataProducer = nullptr;
    QJsonArray mAllUnitData;
    QJsonObject mOnlyUnitData;
    QJsonArray mAllListData;
    QString mAddRemote;
    QStringList mAllDeleteData;
    QStringList mOpenUnits;
    int mStopSettleMs = 500;
    int mSequence = 0;
    bool mInResetData = false;
    bool mReleasing = false;
    bool mQuitRequested = false;
    QList<HeldRequest> mHeld;
    // Mirrors the engine's stop-repetition flag (set by a stop, cleared by a
    // start).
    bool mStopRepeat = true;
};
