#include "AlarmControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

AlarmControl::AlarmControl(QObject *parent)
    : QObject(parent)
{
}

void AlarmControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("AlarmControl"), this);
    mChannelControl = channelControl;
}

void AlarmControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mChannelControl) {
        qInfo() << "setRootObject"
                << "mChannelControl is null";
        return;
    }
    connect(root, SIGNAL(changealms(int, QString, QVariant)), this,
        SLOT(onAlarm1To8ArgsChange(int, QString, QVariant)));
    connect(root, SIGNAL(clearalarm()), &mAlarmModel, SLOT(onClearAlarm()));
    connect(root, SIGNAL(alarmcontrol(bool)), this, SLOT(initUI(bool)));
}

void AlarmControl::initArgs()
{
}

void AlarmControl::onAlarm1To8ArgsChange(int, QString, QVariant)
{
}

void AlarmControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
