#include "UnitControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "ModelBase.h"
#include "control/AlarmControl.h"
#include "control/ChannelControl.h"
#include "control/MeasureControl.h"
#include "control/OperationControl.h"
#include "control/SaveControl.h"
#include "control/ScreenControl.h"
#include "control/SystemSetupControl.h"
#include "control/TriggerControl.h"
#include "control/WaveControl.h"
#include "data/DataProducer.h"
#include "model/TableValueModel.h"
#include "platform/NestedWait.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/WavePaintedItem.h"

#include <QDebug>
#include <QMetaType>
#include <QQmlApplicationEngine>
#include <QQmlContext>

UnitControl::UnitControl(QObject *parent)
    : QObject(parent)
    , mUnitModel(parent)
    , mUnitConnModel(nullptr)
{
}

UnitControl::~UnitControl()
{
    // The engine's tasks read the producer: it goes after them. The pages
    // and peers that its stop would tell may be gone already.
    QObject::disconnect(&mUnitModel, nullptr, nullptr, nullptr);
    if (mIsMeasuring)
        mUnitModel.stopTest();
    mUnitMonitorModel.monitorStop();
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

void UnitControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // One buffer store for the recording, the calculations and saving.
    if (mTriggerControl)
        mUnitModel.setTriggerModel(&mTriggerControl->mTriggerModel);
    if (mOperationControl) {
        mUnitModel.setOperationModel(&mOperationControl->mOperationModel);
        mOperationControl->mOperationModel.setBufferFileOpr(mUnitModel.bufferFileOpr());
    }
    if (mAlarmControl)
        mUnitModel.setAlarmModel(&mAlarmControl->mAlarmModel);
    // The save engine is reached through the save control's accessor, which
    // that control does not offer yet: runs record without automatic saving.

    ChannelModel *registry = mChannelControl ? &mChannelControl->mChannelModel : nullptr;
    if (!mDataProducer)
        mDataProducer = new DataProducer(registry);
    mUnitModel.setChModel(registry);
    mUnitMonitorModel.setChModel(registry);
    mUnitModel.setDataProducer(mDataProducer);
    mUnitMonitorModel.setDataProducer(mDataProducer);
    mUnitConnModel.setDataProducer(mDataProducer);

    qRegisterMetaType<QMap<QString, QList<double>>>("QMap<QString, QList<double>>");

    // Run control.
    if (mScreenControl) {
        connect(mScreenControl, &ScreenControl::sigKeyStartOrStop, this,
            &UnitControl::onPressedKeys);
        connect(mScreenControl, &ScreenControl::sigMonitorState, this,
            &UnitControl::onMonitorMode);
        connect(&mUnitModel, &UnitModel::sigTestStart, mScreenControl,
            &ScreenControl::onTestStart);
    }
    connect(&mUnitModel, &UnitModel::sigTrigStop, this, &UnitControl::onPressedKeys);
    connect(&mUnitModel, &UnitModel::sigTestStart, this,
        [this](bool s) {
            if (s) {
                TableValueModel::getInstance()->clearData();
                if (mScreenControl)
                    mScreenControl->setInstantTime(QStringLiteral("0d 00:00:00.000"));
            }
            if (mTriggerControl)
                emit mTriggerControl->sigTestState(s);
            if (mOperationControl)
                emit mOperationControl->sigTestState(s);
            if (mScreenControl && mScreenControl->getWaveItem())
                emit mScreenControl->getWaveItem()->sigResetGraph(s);
        },
        Qt::DirectConnection);
    CommPort *pc = CommPort::getIntance();
    connect(pc, &CommPort::sigPcTestState, this, [this] {
        CommPort *port = CommPort::getIntance();
        if (mIsMonitor) {
            qInfo() << "sigPcTestState 1";
            port->sendToServerCtrlMsg(3, QStringLiteral("Monitor"));
        } else if (port->getPcTestState() != mIsMeasuring) {
            qInfo() << "sigPcTestState 2";
            onPressedKeys();
            port->sendToServerCtrlMsg(
                4, mIsMeasuring ? QStringLiteral("true") : QStringLiteral("false"));
        } else {
            qInfo() << "sigPcTestState 3";
            port->sendToServerCtrlMsg(3, QStringLiteral("Testing"));
        }
    });
    // The server asks for a state, not a toggle: a "start" must not stop a
    // run started at the panel.
    connect(KespPort::getInstance(), &KespPort::sigTestState, this, [this](bool start) {
        if (mIsMonitor || start == mIsMeasuring) {
            qInfo() << "server start/stop request" << start << "ignored";
            return;
        }
        onPressedKeys();
    });

    connect(root, SIGNAL(handleunit(int, QString)), this, SLOT(onExecBtn(int, QString)));
    connect(root, SIGNAL(updateValChange(QString, QString)), &mUnitConnModel,
        SLOT(onUpdateValChange(QString, QString)));
    connect(root, SIGNAL(unitcontrol(bool)), this, SLOT(initUI(bool)));

    // Unit objects follow the unit table.
    if (registry) {
        connect(this, &UnitControl::sigUnitConnChange, registry, &ChannelModel::onUnitConnChange);
        // The stored wireless units get their unit object and row at start.
        connect(registry, &ChannelModel::sigAddRemote, &mUnitConnModel,
            &UnitConnModel::onAddRemote);
        connect(registry, &ChannelModel::sigSwitchChName, this,
            [this](const QString &, bool) { rebuildOpenUnits(); });
    }
    connect(
        &mUnitConnModel, &UnitConnModel::sigUnitConnChange, this, &UnitControl::sigUnitConnChange);
    rebuildOpenUnits();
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
    // Wireless models carry a hyphen themselves ("ZP-TC417"): the serial
    // follows the last one.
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

void UnitControl::onPressedKeys()
{
    toggle(sender() == &mUnitModel);
}

void UnitControl::toggle(bool fromEngine)
{
    if (mIsMonitor)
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
    hub->setChSwitchAndRange();
    hub->setSampleInterval();
    mUnitModel.setStopRepeatRecord(false);
    mStopRepeat = false;
    if (mWaveControl)
        mWaveControl->model().JudgeTimeDiv();
    mUnitModel.resetData();
    CommPort::getIntance()->setIsCopyFile(false);
    MessageWin::getInstance(MSG_SETTING)->closeWin();
}

void UnitControl::stopRun()
{
    qInfo() << "采集结束";
    ControlProtocol *hub = ControlProtocol::getInstance();
    MessageWin::getInstance(MSG_STOPPING_MEASUREMENT)->showWin();
    hub->driverControl(ORDER_MEASURE_LED, false);
    emit sigTestStateToUI(false);
    mUnitModel.setStopRepeatRecord(true);
    mStopRepeat = true;
    mUnitModel.stopTest();
    if (mChannelControl)
        mChannelControl->setTestState(false);
    if (mScreenControl)
        mScreenControl->setTestState(false);
    platform::waitEvents(mStopSettleMs);
    qInfo() << "采集结束, 弹框关闭前";
    MessageWin::getInstance(MSG_STOPPING_MEASUREMENT)->closeWin();
}

void UnitControl::onMonitorMode()
{
}

void UnitControl::monitorModeStart()
{
}

void UnitControl::monitorModeStop()
{
}

void UnitControl::onExecBtn(int state, QString unitText)
{
    qInfo() << "onExecBtn" << state << unitText;
}

void UnitControl::initUI(bool state)
{
    qInfo() << "initUI" << (state ? "true" : "false");
}
