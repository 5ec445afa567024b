#include "TriggerControl.h"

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
    connect(root, SIGNAL(sigManualTrig()), this, SIGNAL(sigManualTrig()));
    connect(root, SIGNAL(triggercontrol(bool)), this, SLOT(initUI(bool)));
}

void TriggerControl::initArgs()
{
}

void TriggerControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
