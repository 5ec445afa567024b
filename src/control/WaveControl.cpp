#include "WaveControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

WaveControl::WaveControl(QObject *parent)
    : QObject(parent)
{
}

void WaveControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("WaveControl"), this);
    mChannelControl = channelControl;
}

void WaveControl::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(root, SIGNAL(excuteclick()), this, SIGNAL(sigManualExecute()));
    connect(root, SIGNAL(unitcontrol(bool)), this, SLOT(initUI(bool)));
}

void WaveControl::initArgs()
{
}

void WaveControl::initUI(bool state)
{
    qInfo() << "initUI" << (state ? "true" : "false");
}
