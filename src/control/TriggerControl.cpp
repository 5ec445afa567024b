#include "TriggerControl.h"

#include "control/ChannelControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

TriggerControl::TriggerControl(QObject *parent)
    : QObject(parent)
{
}

void TriggerControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("TriggerControl"), this);
    mChannelControl = channelControl;
}

void TriggerControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mChannelControl) {
        qInfo() << "setRootObject"
                << "mChannelControl is null";
        return;
    }
    mTriggerModel.setChannelModel(&mChannelControl->mChannelModel);
    connect(this, &TriggerControl::sigTestState, this, [this](bool state) {
        if (state)
            mTriggerModel.testStart();
        else
            mTriggerModel.testStop();
    });
    connect(
        &mTriggerModel, &TriggerModel::sigPreTrigMaxTime, this, &TriggerControl::setPreTrigMaxTime);
    connect(root, SIGNAL(sigManualTrig()), this, SIGNAL(sigManualTrig()));
    connect(root, SIGNAL(triggercontrol(bool)), this, SLOT(initUI(bool)));
}

void TriggerControl::initArgs()
{
    loadArgs();
}

void TriggerControl::loadArgs()
{
    QVariant v = mTriggerModel.getLevel1(QStringLiteral("trigSwitch"));
    setTrigSwitch(v.isValid() ? v.toBool() : false);
    v = mTriggerModel.getLevel1(QStringLiteral("trigTiming"));
    setTrigTiming(v.isValid() ? v.toInt() : 0);
    v = mTriggerModel.getLevel1(QStringLiteral("startConditon"));
    setStartConditon(v.isValid() ? v.toInt() : 0);
    v = mTriggerModel.getLevel1(QStringLiteral("stopConditon"));
    setStopConditon(v.isValid() ? v.toInt() : 0);
    v = mTriggerModel.getLevel1(QStringLiteral("extTrigSwitch"));
    setExtTrigSwitch(v.isValid() ? v.toInt() != 0 : false);
}

void TriggerControl::setTrigSwitch(bool on)
{
    if (on == mTrigSwitch)
        return;
    mTrigSwitch = on;
    mTriggerModel.setTrigSwitch(on);
    mTriggerModel.setLevel1(QStringLiteral("trigSwitch"), on, true);
    emit sigTrigSwitch();
}

void TriggerControl::setTrigTiming(int timing)
{
    if (timing == mTrigTiming)
        return;
    mTrigTiming = timing;
    if (!mChannelControl) {
        qInfo() << "setTrigTiming"
                << "mChannelControl is null";
        return;
    }
    mTriggerModel.setTrigTiming(timing);
    mTriggerModel.setLevel1(QStringLiteral("trigTiming"), timing, true);
    emit sigTrigTiming();
}

void TriggerControl::setStartConditon(int condition)
{
    if (condition == mStartConditon)
        return;
    mStartConditon = condition;
    mTriggerModel.setStartConditon(condition);
    mTriggerModel.setLevel1(QStringLiteral("startConditon"), condition, true);
    emit sigStartConditon();
}

void TriggerControl::setStopConditon(int condition)
{
    if (condition == mStopConditon)
        return;
    mStopConditon = condition;
    mTriggerModel.setStopConditon(condition);
    mTriggerModel.setLevel1(QStringLiteral("stopConditon"), condition, true);
    emit sigStopConditon();
}

void TriggerControl::setExtTrigSwitch(bool on)
{
    if (on == mExtTrigSwitch)
        return;
    mExtTrigSwitch = on;
    mTriggerModel.setExtTrigSwitch(on);
    mTriggerModel.setLevel1(QStringLiteral("extTrigSwitch"), on, true);
    emit sigExtTrigSwitch();
}

void TriggerControl::setPreTrigMaxTime(QList<int> time)
{
    if (time == mPreTrigMaxTime)
        return;
    mPreTrigMaxTime = time;
    qInfo() << "setPreTrigMaxTime" << time;
    emit sigPreTrigMaxTime();
}

void TriggerControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
