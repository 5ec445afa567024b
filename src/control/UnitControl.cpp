#include "UnitControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "control/ChannelControl.h"
#include "control/MeasureControl.h"
#include "control/RunLock.h"
#include "control/ScreenControl.h"
#include "control/SystemSetupControl.h"
#include "control/WaveControl.h"
#include "data/DataProducer.h"
#include "platform/NestedWait.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/ProcessPorts.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/WavePaintedItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

UnitControl::UnitControl(QObject *parent)
    : QObject(parent)
    , mUnitModel(parent)
    , mUnitConnModel(nullptr)
{
    mUnitModel.setRunLinks(processPorts());
}

UnitControl::~UnitControl()
{
    // The engine's tasks read the producer: it goes after them. The pages
    // and peers that its stop would tell may be gone already.
    // The program stops a run when its event loop ends (aboutToQuit); a
    // run still going here only has its tasks ended, with no peer told.
    QObject::disconnect(&mUnitModel, nullptr, nullptr, nullptr);
    mUnitModel.setTriggerModel(nullptr);
    mUnitModel.setOperationModel(nullptr);
    mUnitModel.setAlarmModel(nullptr);
    mUnitModel.setSaveModel(nullptr);
    if (mIsMeasuring)
        mUnitModel.stopTest();
    mUnitMonitorModel.monitorStop();
    // The engine outlives the producer here: it must not reach it any more.
    mUnitModel.setDataProducer(nullptr);
    delete mDataProducer;
}

void UnitControl::init(QQmlApplicationEngine &engine, ScreenControl *screenControl,
    ChannelControl *channelControl, TriggerControl *triggerControl, SaveControl *saveControl,
    WaveControl *waveControl, MeasureControl *measureControl, AlarmControl *alarmControl,
    OperationControl *operationControl, SystemSetupControl *systemSetupControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("UnitControl"), this);
    mScreenControl = screenControl;
    mChannelControl = channelControl;
    mTriggerControl = triggerControl;
    mSaveControl = saveControl;
    mWaveControl = waveControl;
    mMeasureControl = measureControl;
    mAlarmControl = alarmControl;
    mOperationControl = operationControl;
    mSystemSetupControl = systemSetupControl;
    if (mChannelControl)
        mUnitConnModel.setChannelModel(&mChannelControl->mChannelModel);
    mUnitModel.setUnitConnModel(&mUnitConnModel);
    mUnitMonitorModel.setUnitConnModel(&mUnitConnModel);
}

void UnitControl::initArgs()
{
    qInfo() << "initArgs";
    setAllUnitData(mUnitConnModel.initDirect());
}

void UnitControl::setAllUnitData(const QJsonArray &data)
{
    mAllUnitData = data;
    emit sigAllUnitData();
}

void UnitControl::setOnlyUnitData(const QJsonObject &row)
{
    mOnlyUnitData = row;
    emit sigOnlyUnitData();
}

void UnitControl::setAllListData(const QJsonArray &list)
{
    if (mAllListData == list)
        return;
    mAllListData = list;
    emit sigAllListData();
}

void UnitControl::setAddRemote(const QString &text)
{
    mAddRemote = text;
    qInfo() << "setAddRemote" << text;
    // Wireless models carry a hyphen themselves ("ZP-TC417"): the scan
    // entry the text was made from knows where the serial begins; failing
    // that, the serial follows the last hyphen.
    const int cut = text.lastIndexOf(QLatin1Char('-'));
    if (cut < 0)
        return;
    QString model = text.left(cut);
    QString serial = text.mid(cut + 1);
    for (const QJsonValue &v : qAsConst(mAllListData)) {
        const QJsonObject entry = v.toObject();
        const QString m = entry.value(QStringLiteral("model")).toString();
        const QString s = entry.value(QStringLiteral("serial")).toString();
        if (m + QLatin1Char('-') + s == text) {
            model = m;
            serial = s;
            break;
        }
    }
    mUnitConnModel.addRemote(model, serial);
    emit sigAddRemote();
}

void UnitControl::setAllDeleteData(const QStringList &names)
{
    if (mAllDeleteData == names)
        return;
    mAllDeleteData = names;
    qInfo() << "setAllDeleteData" << names;
    emit sigAllDeleteData();
}

void UnitControl::rebuildOpenUnits()
{
    QStringList units = ModelBase::openChToUnitAndCh().keys();
    ModelBase::unitSort(units);
    mOpenUnits = units;
}

bool UnitControl::checkBurnout(QString &msg)
{
    if (!mChannelControl)
        return true;
    const QMap<QString, QStringList> open = ModelBase::openChToUnitAndCh();
    QStringList uList;
    QStringList rList;
    for (const QString &name : qAsConst(mOpenUnits)) {
        if (name == QLatin1String("Pulse"))
            continue;
        const QSharedPointer<UnitBase> unit
            = mChannelControl->mChannelModel.modualMessage(ModelBase::unitNameToId(name));
        if (!unit) {
            qWarning() << "error: unitBase is null!!!";
            return false;
        }
        bool rejected = false;
        {
            UnitReadLocker lock(unit.data());
            rejected = unit->isHaveTcType() && unit->mBurnOut && unit->mSampleInterval < 0.05
                && open.value(name).size() > 15;
        }
        if (!rejected)
            continue;
        if (name.startsWith(QLatin1Char('U')))
            uList << name.right(1);
        else if (name.startsWith(QLatin1Char('R')))
            rList << name.right(1);
    }
    if (uList.isEmpty() && rList.isEmpty())
        return true;
    if (!uList.isEmpty())
        msg += QLatin1Char('U') + uList.join(QLatin1Char('/')) + QLatin1Char('/');
    if (!rList.isEmpty())
        msg += QLatin1Char('R') + rList.join(QLatin1Char('/')) + QLatin1Char('/');
    msg.chop(1);
    msg += QStringLiteral(", ");
    return false;
}

// --- Sequences and held requests -------------------------------------------

UnitControl::Sequence::Sequence(UnitControl &hub)
    : mHub(hub)
{
    ++mHub.mSequence;
}

UnitControl::Sequence::~Sequence()
{
    if (--mHub.mSequence == 0)
        mHub.releaseHeld();
}

bool UnitControl::hold(Held kind, bool start)
{
    if (mSequence == 0)
        return false;
    qInfo() << "request held until the running sequence ends" << int(kind) << start;
    mHeld.append({ kind, start });
    return true;
}

void UnitControl::releaseHeld()
{
    // A held request may run a sequence of its own, whose end comes back
    // here: the outermost call works the list off.
    if (mReleasing)
        return;
    mReleasing = true;
    while (mSequence == 0 && !mHeld.isEmpty()) {
        const HeldRequest request = mHeld.takeFirst();
        switch (request.kind) {
        case Held::Key:
            toggle(false);
            break;
        case Held::Engine:
            toggle(true);
            break;
        case Held::Pc:
            pcRequest();
            break;
        case Held::Server:
            serverRequest(request.start);
            break;
        case Held::Monitor:
            monitorToggle();
            break;
        case Held::StopNoPrompt:
            stopWithoutPrompt();
            break;
        case Held::Quit:
            quitNow();
            break;
        }
    }
    mReleasing = false;
}

// --- Runs -------------------------------------------------------------------

void UnitControl::onPressedKeys()
{
    const bool fromEngine = sender() == &mUnitModel;
    // The engine refuses a start from inside resetData: that stop runs at
    // once, nested in the start, so the start ends idle.
    if (fromEngine && mInResetData) {
        toggle(true);
        return;
    }
    if (hold(fromEngine ? Held::Engine : Held::Key))
        return;
    toggle(fromEngine);
}

void UnitControl::toggle(bool fromEngine)
{
    if (mIsMonitor)
        return;
    // The engine only ever ends its own run: a stop of it that comes when
    // no run is active (the run was stopped meanwhile) does nothing.
    if (fromEngine && !mIsMeasuring)
        return;
    QString msg;
    if (!checkBurnout(msg)) {
        PromptWin::instance(msg, PROMPT_UPDATE_INTERVAL_MIN, true, false)->show();
        return;
    }
    bool state = !mIsMeasuring;
    // During a repetitive run only the engine's own end restarts; any other
    // source means stop.
    if (mMeasureControl && mMeasureControl->getRepetitiveRecord() && !mStopRepeat && !fromEngine)
        state = false;
    mIsMeasuring = state;
    KespPort::getInstance()->setTestState(state);
    CommPort::getIntance()->setTestState(state);
    if (state)
        startRun();
    else
        stopRun();
}

void UnitControl::startRun()
{
    Sequence sequence(*this);
    qInfo() << "采集开始";
    ControlProtocol *hub = ControlProtocol::getInstance();
    MessageWin::getInstance(MSG_SETTING)->showWin();
    hub->driverControl(ORDER_MEASURE_LED, true);
    hub->setAllUnitName(mOpenUnits);
    CommPort::getIntance()->setIsCopyFile(true);
    emit sigTestStateToUI(true);
    if (mScreenControl)
        mScreenControl->setTestState(true);
    if (mChannelControl)
        mChannelControl->setTestState(true);
    mUnitModel.bufferFileOpr()->rmBufferDir();
    // The units are set up by the engine's start itself (setUpRunUnits).
    mUnitModel.setStopRepeatRecord(false);
    mStopRepeat = false;
    if (mWaveControl)
        mWaveControl->model().JudgeTimeDiv();
    mInResetData = true;
    mUnitModel.resetData();
    mInResetData = false;
    CommPort::getIntance()->setIsCopyFile(false);
    MessageWin::getInstance(MSG_SETTING)->closeWin();
}

void UnitControl::setUpRunUnits()
{
    // Every start of the engine, each repetition's too, comes here before
    // the units are told to start: a card that came in between two
    // repetitions samples its own channels, ranges and interval as well.
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setChSwitchAndRange();
    hub->setSampleInterval();
}

void UnitControl::stopRun()
{
    Sequence sequence(*this);
    // The stop's moment is the request's: before any window or wait, the
    // series ends (a repetition's end met meanwhile starts nothing) and the
    // record ends here, not after what follows.
    mUnitModel.setStopRepeatRecord(true);
    mStopRepeat = true;
    mUnitModel.markStop();
    qInfo() << "采集结束";
    ControlProtocol *hub = ControlProtocol::getInstance();
    // The program ends: nobody is left to read a window, and the settle
    // time would only hold the exit up.
    const bool quitting = mQuitRequested;
    if (!quitting)
        MessageWin::getInstance(MSG_STOPPING_MEASUREMENT)->showWin();
    hub->driverControl(ORDER_MEASURE_LED, false);
    emit sigTestStateToUI(false);
    mUnitModel.stopTest();
    // A series stopped in its pause was told stopped by no engine stop:
    // the status bar and the keys learn it here.
    if (mScreenControl) {
        mScreenControl->onTestStart(false);
        mScreenControl->setTrigState(QStringLiteral("Stop"));
    }
    if (mChannelControl)
        mChannelControl->setTestState(false);
    if (mScreenControl)
        mScreenControl->setTestState(false);
    if (!quitting)
        platform::waitEvents(mStopSettleMs);
    qInfo() << "采集结束, 弹框关闭前";
    if (!quitting)
        MessageWin::getInstance(MSG_STOPPING_MEASUREMENT)->closeWin();
}

void UnitControl::stopWithoutPrompt()
{
    if (hold(Held::StopNoPrompt))
        return;
    if (mIsMeasuring) {
        qInfo() << "stop without prompt: measurement";
        mIsMeasuring = false;
        KespPort::getInstance()->setTestState(false);
        CommPort::getIntance()->setTestState(false);
        stopRun();
    } else if (mIsMonitor) {
        qInfo() << "stop without prompt: monitor";
        monitorOff();
    }
}

void UnitControl::requestQuit()
{
    // A second signal while the program ends changes nothing.
    if (mQuitRequested)
        return;
    mQuitRequested = true;
    // The units are still told to stop, but nobody is left to use their
    // answers: a pulled or hung card, or a silent pulse unit, would hold the
    // exit for each command's reply wait, for every stop sent on the way out.
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->serialComm().setReplyWaitMs(0);
    hub->pulseConn().setReplyWaitMs(0);
    // Nothing new is taken on the wireless port: a flood of connections
    // there would keep the GUI thread busy with them instead of ending.
    hub->wirelessConn().stopServing();
    // The run ends at the signal, while the readers still take what the
    // units delivered before it: the end of the event loop stops them.
    if (mIsMeasuring)
        mUnitModel.markStop();
    if (hold(Held::StopNoPrompt))
        hold(Held::Quit);
    else
        quitNow();
}

void UnitControl::quitNow()
{
    stopWithoutPrompt();
    qInfo() << "quit";
    QCoreApplication::quit();
}

void UnitControl::pcRequest()
{
    CommPort *port = CommPort::getIntance();
    if (mIsMonitor) {
        qInfo() << "sigPcTestState 1";
        port->sendToServerCtrlMsg(3, QStringLiteral("Monitor"));
    } else if (port->getPcTestState() != mIsMeasuring) {
        qInfo() << "sigPcTestState 2";
        toggle(false);
        port->sendToServerCtrlMsg(4, mIsMeasuring);
    } else {
        qInfo() << "sigPcTestState 3";
        port->sendToServerCtrlMsg(3, QStringLiteral("Testing"));
    }
}

void UnitControl::serverRequest(bool start)
{
    // The server asks for a state, not a toggle: a "start" must not stop a
    // run started at the panel.
    if (mIsMonitor || start == mIsMeasuring) {
        qInfo() << "server start/stop request" << start << "ignored";
        return;
    }
    toggle(false);
}

// --- Monitor mode -------------------------------------------------------------

void UnitControl::onMonitorMode()
{
    if (hold(Held::Monitor))
        return;
    monitorToggle();
}

void UnitControl::monitorToggle()
{
    if (mIsMeasuring || gChOpens.isEmpty() || !mScreenControl)
        return;
    const bool on = mScreenControl->getMonitorState();
    // Against the state now: a request held during a sequence may ask for
    // what is already in force.
    if (on == mIsMonitor)
        return;
    if (on)
        monitorOn();
    else
        monitorOff();
}

void UnitControl::monitorOn()
{
    Sequence sequence(*this);
    emit sigTestStateToUI(true);
    mUnitModel.mIsMonitor.store(true);
    ControlProtocol::getInstance()->setAllUnitName(mOpenUnits);
    monitorModeStart();
}

void UnitControl::monitorOff()
{
    Sequence sequence(*this);
    emit sigTestStateToUI(false);
    monitorModeStop();
    mUnitModel.endMonitor();
    mUnitModel.mIsMonitor.store(false);
}

void UnitControl::monitorModeStart()
{
    mIsMonitor = true;
    if (mScreenControl)
        mScreenControl->setTestState(true);
    if (mChannelControl)
        mChannelControl->setTestState(true);
    MessageWin::getInstance(MSG_SETTING)->showWin();

    if (mMeasureControl)
        mUnitMonitorModel.mSavedRecordInterval = mMeasureControl->getRecordInterval();
    if (mWaveControl) {
        mUnitMonitorModel.mSavedTimeDiv = mWaveControl->getTimeDiv();
        mUnitMonitorModel.mSavedNumDisplayType = mWaveControl->getNumDisplayType();
    }
    mUnitMonitorModel.mSavedUpdateVal.clear();
    const QJsonArray rows = mUnitConnModel.getUnitList();
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("model")).toString() == QLatin1String("-"))
            continue;
        const QString name = row.value(QStringLiteral("no")).toString();
        mUnitMonitorModel.mSavedUpdateVal.insert(
            name, row.value(QStringLiteral("updateVal")).toString());
        mUnitConnModel.onUpdateValChange(name, QStringLiteral("100ms"));
    }
    // Each announces its change, so the interval and time-per-division
    // fan-outs run at once.
    if (mMeasureControl)
        mMeasureControl->setRecordInterval(QStringLiteral("100ms"));
    if (mWaveControl) {
        mWaveControl->setTimeDiv(QStringLiteral("1s"));
        mWaveControl->setNumDisplayType(0);
    }
    if (WavePaintedItem *item = waveItem())
        emit item->sigMonitorModel(true);
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setChSwitchAndRange();
    hub->setSampleInterval();
    mUnitMonitorModel.monitorStart();
    MessageWin::getInstance(MSG_SETTING)->closeWin();
}

void UnitControl::monitorModeStop()
{
    MessageWin::getInstance(MSG_STOPPING_MONITOR)->showWin();
    mIsMonitor = false;
    mUnitMonitorModel.monitorStop();
    if (mMeasureControl)
        mMeasureControl->setRecordInterval(mUnitMonitorModel.mSavedRecordInterval);
    if (mWaveControl) {
        mWaveControl->setTimeDiv(mUnitMonitorModel.mSavedTimeDiv);
        mWaveControl->setNumDisplayType(mUnitMonitorModel.mSavedNumDisplayType);
    }
    for (auto it = mUnitMonitorModel.mSavedUpdateVal.cbegin();
         it != mUnitMonitorModel.mSavedUpdateVal.cend(); ++it)
        mUnitConnModel.onUpdateValChange(it.key(), it.value());
    if (WavePaintedItem *item = waveItem())
        emit item->sigMonitorModel(false);
    MessageWin::getInstance(MSG_STOPPING_MONITOR)->closeWin();
    if (mScreenControl)
        mScreenControl->setTestState(false);
    if (mChannelControl)
        mChannelControl->setTestState(false);
}

// --- Unit table ---------------------------------------------------------------

void UnitControl::onExecBtn(int state, QString unitText)
{
    qInfo() << "onExecBtn" << state << unitText;
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setWireConnState(true);
    const bool wifi = mSystemSetupControl && mSystemSetupControl->getWifiFunction();
    switch (state) {
    case 0:
        if (wifi) {
            MessageWin::getInstance(MSG_SCANNING)->showWin();
            setAllListData(mUnitConnModel.listRemote());
            MessageWin::getInstance(MSG_SCANNING)->closeWin();
        } else {
            // Nothing can be found with Wi-Fi off: the list is empty and
            // the user is told why.
            setAllListData(QJsonArray());
            Prompts::current().notice(PROMPT_WIFI_OFF);
        }
        break;
    case 1:
        if (wifi) {
            MessageWin::getInstance(MSG_AUTO_CONNECTING)->showWin();
            hub->setAutoConnModel();
            MessageWin::getInstance(MSG_AUTO_CONNECTING)->closeWin();
        } else {
            Prompts::current().notice(PROMPT_WIFI_OFF);
        }
        break;
    case 2:
        if (unitText.isEmpty() || refusedDuringRun(QStringLiteral("deleting ") + unitText))
            break;
        if (PromptWin::instance(PROMPT_ASK_DELETE, true, true)->exec() == 1) {
            const QJsonObject row = mUnitConnModel.deleteUnit(unitText);
            qInfo() << "deleteUnit" << unitText << row;
            if (!row.isEmpty()) {
                onDeletedRow(row);
                if (mScreenControl)
                    mScreenControl->setWifiState(mUnitConnModel.getWirelessState());
            }
        }
        break;
    default:
        break;
    }
    hub->setWireConnState(false);
}

void UnitControl::promptRunLock() const
{
    promptRunLocked();
}

bool UnitControl::refusedDuringRun(const QString &what) const
{
    if (!mIsMeasuring && !mIsMonitor)
        return false;
    refuseRunLocked(what);
    return true;
}

void UnitControl::onUpdateValChange(QString unitName, QString val)
{
    if (!refusedDuringRun(QStringLiteral("update interval %1 of %2").arg(val, unitName))) {
        mUnitConnModel.onUpdateValChange(unitName, val);
        return;
    }
    for (const QJsonValue &row : mUnitConnModel.getUnitList()) {
        if (row.toObject().value(QStringLiteral("no")).toString() == unitName) {
            setOnlyUnitData(row.toObject());
            break;
        }
    }
}

void UnitControl::onDeletedRow(const QJsonObject &row)
{
    setOnlyUnitData(row);
    // The page already has the row; the table is kept without a notice.
    mAllUnitData = mUnitConnModel.getUnitList();
    setAllDeleteData(mUnitConnModel.getDeleteList());
}

void UnitControl::onUnitRegistered(ushort unitId, ushort boardType, bool connState)
{
    Q_UNUSED(boardType)
    if (!connState || !(mIsMeasuring || mIsMonitor) || !mDataProducer
        || !mDataProducer->acquiresFrom(unitId)) {
        return;
    }
    qInfo() << "registered during the acquisition, set up and started again:"
            << ModelBase::unitIdToUnitName(unitId);
    // The per-unit steps of the start's settings, then its start command.
    ControlProtocol *hub = ControlProtocol::getInstance();
    hub->setChSwitchAndRange(unitId);
    hub->setSampleInterval(unitId);
    mDataProducer->restartUnit(unitId);
}

void UnitControl::initUI(bool state)
{
    qInfo() << "initUI" << (state ? "true" : "false");
}
