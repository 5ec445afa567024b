// The hub's wiring: the connections that tie the controls and models
// together, made once when the root window arrives, and the fan-outs through
// which the record interval, the time per division, channel switches and the
// run state reach everything that follows them.
#include "UnitControl.h"

#include "GlobalConst.h"
#include "ModelBase.h"
#include "control/AlarmControl.h"
#include "control/ChannelControl.h"
#include "control/FileControl.h"
#include "control/MeasureControl.h"
#include "control/OperationControl.h"
#include "control/SaveControl.h"
#include "control/ScreenControl.h"
#include "control/SystemSetupControl.h"
#include "control/TriggerControl.h"
#include "control/WaveControl.h"
#include "data/DataProducer.h"
#include "model/TableValueModel.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "view/WavePaintedItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaType>

// Null until a screen control exists, and again whenever that control holds no item. The lambdas
// below therefore ask for the item each time they fire instead of capturing the pointer, and test
// the answer before using it.
WavePaintedItem *UnitControl::waveItem() const
{
    return mScreenControl ? mScreenControl->getWaveItem() : nullptr;
}

SaveModel *UnitControl::saveModel() const
{
    return mSaveControl ? mSaveControl->getSaveModel() : nullptr;
}

// The order of the steps matters: the engine is given its models, then its buffer store is handed
// on, then the producer is set, and only then are signals connected. The connections are made
// without Qt::UniqueConnection, so a second call would make each slot run twice per signal.
void UnitControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // One buffer store for the recording, the calculations and saving.
    if (mTriggerControl)
        mUnitModel.setTriggerModel(&mTriggerControl->mTriggerModel);
    if (mOperationControl)
        mUnitModel.setOperationModel(&mOperationControl->mOperationModel);
    if (mAlarmControl)
        mUnitModel.setAlarmModel(&mAlarmControl->mAlarmModel);
    if (SaveModel *save = saveModel())
        mUnitModel.setSaveModel(save);
    // The store is asked of mUnitModel and passed on, so the calculations and the saving work on
    // the one the recording uses. A control that is absent simply gets none.
    if (mOperationControl)
        mOperationControl->mOperationModel.setBufferFileOpr(mUnitModel.bufferFileOpr());
    if (SaveModel *save = saveModel())
        save->setBufferFileOpr(mUnitModel.bufferFileOpr());

    // Power off and the program's end stop a run or monitor mode while
    // every control and the board link still exist, so its files are
    // completed and the run light goes off. Connected before the producer
    // exists, whose readers the end of the event loop stops: the run ends
    // first, with what the units delivered before it.
    if (mScreenControl)
        connect(mScreenControl, &ScreenControl::sigStopBeforePowerOff, this,
            &UnitControl::stopWithoutPrompt);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &UnitControl::stopWithoutPrompt);

    // Null without a channel control. The null is passed on as it is to the producer and both
    // engines, and connectChannelsAndUnits tests it before connecting anything to it.
    ChannelModel *registry = mChannelControl ? &mChannelControl->mChannelModel : nullptr;
    // The producer takes the registry in its constructor, so the registry is worked out first. An
    // existing producer is kept. The recording, the monitor and the unit connections below all
    // share this single object.
    if (!mDataProducer)
        mDataProducer = new DataProducer(registry);
    mUnitModel.setChModel(registry);
    mUnitMonitorModel.setChModel(registry);
    mUnitModel.setDataProducer(mDataProducer);
    mUnitMonitorModel.setDataProducer(mDataProducer);
    mUnitConnModel.setDataProducer(mDataProducer);

    // The range signals are queued from the drawing tasks.
    qRegisterMetaType<QMap<QString, QList<double>>>("QMap<QString, QList<double>>");

    // Qt calls the slots of one signal in the order they were connected, as long as they run
    // directly. Moving these calls, or lines inside them, can change who hears a signal first.
    connectRunControl();
    connectStatusAndTriggers();
    connectIntervalAndWave();
    connectChannelsAndUnits(registry);
    connectSaving();

    // These signals are matched by text at run time, because a plain QObject pointer declares none
    // of them to the compiler. A changed name or argument list still builds and shows up only as a
    // warning when the program runs.
    if (root) {
        connect(root, SIGNAL(handleunit(int, QString)), this, SLOT(onExecBtn(int, QString)));
        connect(root, SIGNAL(updateValChange(QString, QString)), this,
            SLOT(onUpdateValChange(QString, QString)));
        connect(root, SIGNAL(unitcontrol(bool)), this, SLOT(initUI(bool)));
    }

    // Last, so that signals raised from here on find their receivers connected.
    rebuildOpenUnits();
}

// Brings the sources that can start or stop a run to the hub: the keys, the engine's own trigger
// stop, the PC link and the server. The same place sends the resulting run state back to the
// screen and to onTestStart.
void UnitControl::connectRunControl()
{
    if (mScreenControl) {
        connect(mScreenControl, &ScreenControl::sigKeyStartOrStop, this,
            &UnitControl::onPressedKeys);
        connect(mScreenControl, &ScreenControl::sigMonitorState, this,
            &UnitControl::onMonitorMode);
        // A repetitive series runs until it is stopped, its pauses included:
        // the keys and the status bar see it running while the engine rests
        // between two records (the hub's stop tells them it ended).
        connect(&mUnitModel, &UnitModel::sigTestStart, mScreenControl,
            [this](bool s) { mScreenControl->onTestStart(s || mIsMeasuring); });
    }
    // A stop by trigger enters through the same slot as the start/stop key, so both follow one
    // path through the hub.
    connect(&mUnitModel, &UnitModel::sigTrigStop, this, &UnitControl::onPressedKeys);
    // Direct, so onTestStart has finished before the engine's emit returns: on a start the units
    // are set up and the value table is empty before the engine goes on. A queued call would clear
    // the table at some later moment, possibly with new values already in it.
    connect(&mUnitModel, &UnitModel::sigTestStart, this, &UnitControl::onTestStart,
        Qt::DirectConnection);
    // The request is acted on here only when hold() returns false. The PC's signal carries no
    // state, so nothing but its origin is passed to hold().
    connect(CommPort::getIntance(), &CommPort::sigPcTestState, this, [this] {
        if (!hold(Held::Pc))
            pcRequest();
    });
    // Unlike the PC's signal this one says whether to start or stop, so the flag goes to hold() as
    // well as to serverRequest().
    connect(KespPort::getInstance(), &KespPort::sigTestState, this, [this](bool start) {
        if (!hold(Held::Server, start))
            serverRequest(start);
    });
}

void UnitControl::connectStatusAndTriggers()
{
    if (mScreenControl) {
        connect(&mUnitModel, &UnitModel::sigInstantTime, this,
            [this](const QString &text) { mScreenControl->setInstantTime(text); });
        // The monitor writes the same time field as the recording engine above, so the screen
        // shows whichever reported last.
        connect(&mUnitMonitorModel, &UnitMonitorModel::sigInstantTime, this,
            [this](const QString &text) { mScreenControl->setInstantTime(text); });
        connect(&mUnitModel, &UnitModel::sigTrigTime, this,
            [this](const QString &text) { mScreenControl->setTrigTime(text); });
        // Runs on the record task's thread when the state changes there.
        connect(
            &mUnitModel, &UnitModel::sigTrigState, this,
            [this](const QString &text) {
                // "Stop" comes from the engine's stop on the GUI thread; in
                // a series' pause the series still runs.
                if (mIsMeasuring && text == QLatin1String("Stop"))
                    return;
                // Reached by every text except a "Stop" during a series. As the connection is
                // direct, this call runs on the emitting thread, so code added here must not count
                // on being on the GUI thread.
                mScreenControl->setTrigState(text);
            },
            Qt::DirectConnection);
        if (mAlarmControl)
            connect(mScreenControl, &ScreenControl::sigAlarmDisplay, this, [this] {
                // The signal carries no value, so the current setting is read when it fires.
                // mAlarmControl was tested only while connecting and is used unchecked here, so it
                // has to stay alive as long as the connection does. The same holds for the other
                // lambdas whose control is tested outside them.
                mAlarmControl->mAlarmModel.setAlarmMsgOfSour(mScreenControl->getAlarmDisplay());
            });
    }

    if (mTriggerControl) {
        connect(mTriggerControl, &TriggerControl::sigTrigSwitch, this, [this] {
            // Read once, so the engine and the graph are given the same state.
            const bool on = mTriggerControl->getTrigSwitch();
            mUnitModel.setTrigSwitch(on);
            if (WavePaintedItem *item = waveItem())
                emit item->sigTrigSwitch(on);
        });
        // One pre-trigger value goes to three places: the engine, the trigger point drawn in the
        // graph and the save model. A new user of the value belongs in this lambda, or it will
        // keep the old one.
        connect(mTriggerControl, &TriggerControl::sigPreTrigTime, this, [this](int n) {
            mUnitModel.setPreTrigTime(n);
            if (WavePaintedItem *item = waveItem())
                emit item->sigTrigPoint(n);
            if (SaveModel *save = saveModel())
                save->setPreTrigPoint(n);
        });
        connect(mTriggerControl, &TriggerControl::sigManualTrig, &mUnitModel,
            &UnitModel::onManualTrig);
        connect(mTriggerControl, &TriggerControl::sigTrigTiming, this,
            [this] { mUnitModel.setTrigTiming(mTriggerControl->getTrigTiming()); });
    }
    // Outside the test for a trigger control, so a manual trigger from the server reaches the
    // engine even without one. It ends in the same slot as the local manual trigger.
    connect(KespPort::getInstance(), &KespPort::sigManualTrigger, &mUnitModel,
        &UnitModel::onManualTrig);
}

void UnitControl::connectIntervalAndWave()
{
    if (mMeasureControl) {
        connect(mMeasureControl, &MeasureControl::sigRecordInterval, this,
            &UnitControl::onRecordInterval);
        // Goes straight from the measure model to the engine; the hub keeps no copy of the number.
        connect(&mMeasureControl->mMeasureModel, &MeasureModel::sigRecordNum, &mUnitModel,
            &UnitModel::onSetFileSize);
        connect(mMeasureControl, &MeasureControl::sigRepetitiveRecord, this,
            [this] { mUnitModel.setRepeatRecord(mMeasureControl->getRepetitiveRecord()); });
    }

    // Fetched once for the fixed connections of this method. If the screen control has no item
    // yet, they are skipped and nothing here makes them later, so the item must exist by the time
    // the root window arrives.
    WavePaintedItem *item = waveItem();
    if (item)
        connect(item, &WavePaintedItem::sigVerticalCursorXVal, this, &UnitControl::onCursorXVal);
    if (mWaveControl) {
        connect(mWaveControl, &WaveControl::sigTimeDiv, this, &UnitControl::onTimeDiv);
        connect(mWaveControl, &WaveControl::sigCursorSwitch, this, [this] {
            if (SaveModel *save = saveModel())
                save->setCursorSwitch(mWaveControl->getCursorSwitch());
        });
        connect(mWaveControl, &WaveControl::sigCursorType, this, [this] {
            if (SaveModel *save = saveModel())
                save->setCursorType(mWaveControl->getCursorType());
        });
    }
    if (mSystemSetupControl)
        connect(mSystemSetupControl, &SystemSetupControl::sigInitWaveformData, this, [this] {
            // The graph is reset with the same signal and value that a run's start uses, and the
            // save model's data count returns to 0 with it.
            if (WavePaintedItem *wave = waveItem())
                emit wave->sigResetGraph(true);
            if (SaveModel *save = saveModel())
                save->setDataNum(0);
        });
    if (item) {
        // The item asks for a stretch of data here, and the answer comes back through
        // sigAppointRangeData below. That signal is connected to a signal of the item, so whatever
        // listens to the item receives it.
        connect(item, &WavePaintedItem::sigGetAppointRangeData, &mUnitModel,
            &UnitModel::onGetWaveData);
        connect(item, &WavePaintedItem::sigBrowseState, &mUnitModel, &UnitModel::onBrowseState);
        connect(&mUnitModel, &UnitModel::sigAppointRangeData, item,
            &WavePaintedItem::sigAppointRangeData);
        connect(&mUnitModel, &UnitModel::sigCurXVal, item, &WavePaintedItem::sigCurXVal);
        // The item follows the hub's signal, not the wave control's, because onTimeDiv first turns
        // the label into seconds and updates both engines.
        connect(this, &UnitControl::sigTimeDivChange, item, &WavePaintedItem::sigTimeDivChange);
        // The monitor feeds the same two item signals as the recording engine, so the drawing side
        // needs no separate path for monitor mode.
        connect(&mUnitMonitorModel, &UnitMonitorModel::sigCurXVal, item,
            &WavePaintedItem::sigCurXVal);
        connect(&mUnitMonitorModel, &UnitMonitorModel::sigAppointRangeData, item,
            &WavePaintedItem::sigAppointRangeData);
    }

    // Calculations.
    if (mWaveControl && mOperationControl)
        connect(mWaveControl, &WaveControl::sigManualExecute, this, [this] {
            mOperationControl->mOperationModel.manualCalc();
            mOperationControl->mOperationModel.numCalcData();
        });
    if (mOperationControl && mScreenControl)
        connect(mOperationControl, &OperationControl::sigUnitsChange, mScreenControl,
            &ScreenControl::onScaleName);
    // Direct, so the table has been rebuilt by the time the emit in the channel control returns.
    if (mChannelControl)
        connect(mChannelControl, &ChannelControl::sigChPanelClose, this,
            &UnitControl::onChPanelClose, Qt::DirectConnection);
}

void UnitControl::connectChannelsAndUnits(ChannelModel *registry)
{
    if (registry)
        connect(this, &UnitControl::sigUnitConnChange, registry, &ChannelModel::onUnitConnChange);
    // Relayed through the hub's own signal, to which the registry was connected just above. On one
    // thread the registry has therefore handled the report before the queued onUnitRegistered
    // runs.
    connect(
        &mUnitConnModel, &UnitConnModel::sigUnitConnChange, this, &UnitControl::sigUnitConnChange);
    // Queued: the registry has taken the report, and the port that brought
    // it is out of its reply wait, before the unit is sent anything.
    connect(&mUnitConnModel, &UnitConnModel::sigUnitConnChange, this,
        &UnitControl::onUnitRegistered, Qt::QueuedConnection);
    if (registry) {
        // The hub's slot is connected before the unit model's, so mOpenUnits is already up to date
        // when onChSwitchChange runs on the same thread.
        connect(registry, &ChannelModel::sigSwitchChName, this, &UnitControl::onSwitchChName);
        connect(registry, &ChannelModel::sigSwitchChName, &mUnitConnModel,
            &UnitConnModel::onChSwitchChange);
        connect(registry, &ChannelModel::sigBurnOutChange, &mUnitConnModel,
            &UnitConnModel::onBurnOutChange);
        // The stored wireless units get their unit object and row at start.
        connect(registry, &ChannelModel::sigAddRemote, &mUnitConnModel,
            &UnitConnModel::onAddRemote);
        connect(registry, &ChannelModel::sigUnitSampleLabel, &mUnitConnModel,
            &UnitConnModel::onUpdateInit);
    }
    if (mChannelControl) {
        // The answer travels back through the bool reference, so the call has to be direct.
        // Emitter and hub must share a thread, since a queued call could not fill in the caller's
        // variable.
        connect(mChannelControl, &ChannelControl::sigQueryUnitState, this,
            [this](int id, bool &connected) { connected = mUnitConnModel.getUnitConnState(id); });
        if (mAlarmControl)
            connect(mChannelControl, &ChannelControl::sigJudgeAlarmSwitch,
                &mAlarmControl->mAlarmModel, &AlarmModel::onJudgeAlarmSwitch);
    }
    connect(&mUnitConnModel, &UnitConnModel::sigUnitList, this,
        [this] { mAllUnitData = mUnitConnModel.getUnitList(); });
    // One row changed: it is published alone, then the full list is fetched again so that
    // mAllUnitData does not fall behind the row.
    connect(&mUnitConnModel, &UnitConnModel::sigOnlyUnit, this, [this](const QJsonObject &row) {
        setOnlyUnitData(row);
        mAllUnitData = mUnitConnModel.getUnitList();
    });
    connect(&mUnitConnModel, &UnitConnModel::sigDeleteList, this,
        [this] { setAllDeleteData(mUnitConnModel.getDeleteList()); });
    connect(&mUnitConnModel, &UnitConnModel::sigRegisterSuccess, this,
        [this] { setAllListData(mUnitConnModel.listRemote()); });
    connect(&mUnitConnModel, &UnitConnModel::sigWirelessStateChange, this, [this] {
        if (mScreenControl)
            mScreenControl->setWifiState(mUnitConnModel.getWirelessState());
    });
    if (mSystemSetupControl) {
        connect(mSystemSetupControl, &SystemSetupControl::sigPowerFilter, this,
            [this] { mUnitConnModel.setPowerFilter(mSystemSetupControl->getPowerFilter()); });
        connect(mSystemSetupControl, &SystemSetupControl::sigInitSetParamenters, this,
            &UnitControl::onInitSetParamenters);
        connect(mSystemSetupControl, &SystemSetupControl::sigInitWirelessUnit, this,
            &UnitControl::onInitWirelessUnit);
        // The hub's run state is passed on to the setup control, which therefore needs no link to
        // the engine.
        connect(this, &UnitControl::sigTestStateToUI, mSystemSetupControl,
            &SystemSetupControl::setTestState);
    }
}

void UnitControl::connectSaving()
{
    // Fetched once, so a save model that appears later is not connected to the save key.
    SaveModel *save = saveModel();
    if (mScreenControl && save)
        connect(mScreenControl, &ScreenControl::sigKeySave, save, &SaveModel::onManualSave);
    if (mSaveControl && mScreenControl)
        connect(mSaveControl, &SaveControl::sigManualSaveKeySet, this,
            [this] { mScreenControl->manualSaveKeySet(mSaveControl->getManualSaveKeySet()); });
}

// --- Fan-outs -----------------------------------------------------------------

void UnitControl::onRecordInterval()
{
    if (!mMeasureControl)
        return;
    // The value as a double, read once so that every receiver below gets the same number.
    const double v = mMeasureControl->getRecordInterDou();
    if (mChannelControl)
        mChannelControl->mChannelModel.setRecordInterval(v);
    mUnitModel.setRecordInterval(v);
    mUnitMonitorModel.setRecordInterval(v);
    if (mAlarmControl)
        mAlarmControl->setRecordInterval(v);
    if (mOperationControl)
        mOperationControl->setRecordInterval(v);
    if (mScreenControl)
        mScreenControl->setRecordInterval(v);
    // This may lift the time per division: 10 s is not longer than a new interval of 10 s, so a
    // longer one is set. That emits sigTimeDiv and runs onTimeDiv from inside this call, which is
    // why both engines are given the new interval first.
    if (mWaveControl)
        mWaveControl->setRecordInterval(v);
    // The units take the setting as getRecordInterval() returns it, not the double used above. The
    // call returns the changed unit data, which replaces the hub's list.
    setAllUnitData(mUnitConnModel.recordIntervalChange(mMeasureControl->getRecordInterval()));
    if (mTriggerControl)
        mTriggerControl->mTriggerModel.setRecordInterval(v);
}

void UnitControl::onTimeDiv()
{
    if (!mWaveControl)
        return;
    // A label the table lacks counts as 0 seconds.
    const double v = timeDiv.key(mWaveControl->getTimeDiv(), 0.0);
    // Both engines hold the new division before the signal goes out, so a range the graph asks for
    // in response is worked out with the new value.
    mUnitModel.setTimeDivChange(v);
    mUnitMonitorModel.setTimeDivChange(v);
    emit sigTimeDivChange(v);
}

void UnitControl::onSwitchChName(const QString &ch, bool on)
{
    const QMap<QString, QStringList> unitChs = ModelBase::openChToUnitAndCh();
    // QMap returns its keys in text order, which puts a name ending in 10 before the same name
    // ending in 2. unitSort then applies the units' own order.
    QStringList units = unitChs.keys();
    ModelBase::unitSort(units);
    // Stored before the fan-out, because the calculations below are given mOpenUnits together with
    // the map.
    mOpenUnits = units;
    if (WavePaintedItem *item = waveItem())
        emit item->sigSwitchChName(ch, on);
    if (mOperationControl)
        mOperationControl->mOperationModel.chChange(unitChs, mOpenUnits);
    if (mMeasureControl)
        mMeasureControl->chChange();
    // WaveControl ignores both arguments and rebuilds its scale list from gChOpens, so that global
    // list must already contain the switch when this slot runs.
    if (mWaveControl)
        mWaveControl->chChange(ch, on);
}

void UnitControl::onTestStart(bool s)
{
    // Only a start prepares anything, and it does so before the receivers below are told. A stop
    // leaves the table and the time as they were, so the last values stay readable.
    if (s) {
        setUpRunUnits();
        TableValueModel::getInstance()->clearData();
        if (mScreenControl)
            mScreenControl->setInstantTime(QStringLiteral("0d 00:00:00.000"));
    }
    // Emitted as the controls' own signals, so that whatever is connected to a control learns the
    // run state without knowing the hub.
    if (mSaveControl)
        emit mSaveControl->sigTestState(s);
    if (mTriggerControl)
        emit mTriggerControl->sigTestState(s);
    if (mOperationControl)
        emit mOperationControl->sigTestState(s);
    if (WavePaintedItem *item = waveItem())
        emit item->sigResetGraph(s);
    if (mSaveControl && mSaveControl->getFileControl())
        mSaveControl->getFileControl()->setMeasureState(s);
    if (mMeasureControl)
        mMeasureControl->mMeasureModel.setTestState(s);
}

void UnitControl::onInitWirelessUnit()
{
    // The names are held in a local list because deleteUnit changes the units the model works from
    // while the loop is running.
    const QStringList names = mUnitConnModel.getDeleteList();
    for (const QString &name : names) {
        const QJsonObject row = mUnitConnModel.deleteUnit(name);
        // An empty row means there is no deleted unit to report.
        if (!row.isEmpty())
            onDeletedRow(row);
    }
}

void UnitControl::onInitSetParamenters()
{
    if (mChannelControl)
        mChannelControl->initProperty();
    if (mScreenControl)
        mScreenControl->initProperty();
    if (mMeasureControl)
        mMeasureControl->initProperty();
    if (mTriggerControl)
        mTriggerControl->initProperty();
    if (mSaveControl)
        mSaveControl->initProperty();
    if (mAlarmControl)
        mAlarmControl->initProperty();
    if (mOperationControl)
        mOperationControl->initProperty();
    // After the measure settings, because the default division of 10 s is judged against the
    // interval in force. With an interval of 10 s or more, WaveControl replaces it with a longer
    // one.
    if (mWaveControl)
        mWaveControl->initProperty();
    setAllUnitData(mUnitConnModel.initParameter());
}

void UnitControl::onCursorXVal(double a, double b)
{
    // The save model gets the positions unrounded, in seconds; only the texts below are rounded.
    if (SaveModel *save = saveModel())
        save->onCursorVal(a, b);
    if (!mWaveControl)
        return;
    // Rounded to the millisecond as the run's own time is: 8.03 s is
    // 8029.999… ms in binary and must read 8.030.
    mWaveControl->setATime(QStringLiteral("A ") + ModelBase::formatTime(ModelBase::wholeMs(a)));
    mWaveControl->setBTime(QStringLiteral("B ") + ModelBase::formatTime(ModelBase::wholeMs(b)));
}

// Rebuilds the value table after the channel page closes: empty it, fill in the instant values,
// run the numerical calculations, then publish. updateCurData comes last so that it sees the
// results of both steps. Without an operation control the table is still emptied and published.
void UnitControl::onChPanelClose()
{
    TableValueModel *table = TableValueModel::getInstance();
    table->clearData();
    // The numbered traces show in the log how far this sequence got, as each step finishes before
    // the next begins.
    qInfo() << "sigChPanelClose 111 end";
    if (mOperationControl)
        mOperationControl->mOperationModel.instantData();
    qInfo() << "sigChPanelClose 222 end";
    if (mOperationControl)
        mOperationControl->mOperationModel.numCalcData();
    qInfo() << "sigChPanelClose 333 end";
    table->updateCurData();
    qInfo() << "sigChPanelClose 444 end";
}
