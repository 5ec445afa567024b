#include "ChannelControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

ChannelControl::ChannelControl(QObject *parent)
    : QObject(parent)
    , mChannelModel(nullptr)
{
}

void ChannelControl::init(QQmlApplicationEngine &engine, ScreenControl *screenControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("ChannelControl"), this);
    mScreenControl = screenControl;
}

void ChannelControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mScreenControl) {
        qInfo() << "setRootObject"
                << "mScreenControl is null";
        return;
    }
    connect(root, SIGNAL(channelcontrol(bool)), this, SLOT(initUI(bool)));
    connect(root, SIGNAL(contchange(QString, QString, QString, QVariant)), &mChannelModel,
        SLOT(listValChange(QString, QString, QString, QVariant)));
    connect(root, SIGNAL(subunittype(QString, int)), this, SLOT(initSubModualUI(QString, int)));
    connect(root, SIGNAL(zero()), this, SLOT(onZeroAdjust()));
}

void ChannelControl::initArgs()
{
}

void ChannelControl::initUI(bool)
{
}

void ChannelControl::initSubModualUI(QString, int)
{
}

void ChannelControl::onZeroAdjust()
{
}
