#include "UnitControl.h"

#include "control/ChannelControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

UnitControl::UnitControl(QObject *parent)
    : QObject(parent)
    , mUnitConnModel(nullptr)
{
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
}

void UnitControl::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(root, SIGNAL(handleunit(int, QString)), this, SLOT(onExecBtn(int, QString)));
    connect(root, SIGNAL(updateValChange(QString, QString)), &mUnitConnModel,
        SLOT(onUpdateValChange(QString, QString)));
    connect(root, SIGNAL(unitcontrol(bool)), this, SLOT(initUI(bool)));

    // Unit objects follow the unit table.
    if (mChannelControl) {
        connect(this, &UnitControl::sigUnitConnChange, &mChannelControl->mChannelModel,
            &ChannelModel::onUnitConnChange);
        // The stored wireless units get their unit object and row at start.
        connect(&mChannelControl->mChannelModel, &ChannelModel::sigAddRemote, &mUnitConnModel,
            &UnitConnModel::onAddRemote);
    }
    connect(
        &mUnitConnModel, &UnitConnModel::sigUnitConnChange, this, &UnitControl::sigUnitConnChange);
}

void UnitControl::initArgs()
{
    qInfo() << "initArgs";
    mUnitConnModel.initDirect();
}

void UnitControl::onPressedKeys()
{
}

void UnitControl::onExecBtn(int, QString)
{
}

void UnitControl::initUI(bool state)
{
    qInfo() << "initUI" << (state ? "true" : "false");
}
