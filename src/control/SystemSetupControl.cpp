#include "SystemSetupControl.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

SystemSetupControl::SystemSetupControl(QObject *parent)
    : QObject(parent)
{
}

void SystemSetupControl::init(
    QGuiApplication &, QQmlApplicationEngine &engine, SystemMessage *message)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SystemSetupControl"), this);
    mSystemMessage = message;
}

void SystemSetupControl::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(root, SIGNAL(sigSysInitSet()), this, SLOT(onInitSetting()));
    connect(root, SIGNAL(sigTcpip()), this, SLOT(onTcpBing()));
    connect(root, SIGNAL(sigEntry()), this, SLOT(onFtpSerEnter()));
    connect(root, SIGNAL(sigConnect()), this, SLOT(onFtpClientConn()));
    connect(root, SIGNAL(sigDisconnect()), this, SLOT(onFtpClientDisConn()));
    connect(root, SIGNAL(sigApply()), this, SLOT(onWifiApply()));
    connect(root, SIGNAL(sigSyncNow()), this, SLOT(onNTPSyncNow()));
    connect(root, SIGNAL(sigApplys()), this, SLOT(onNTPApply()));
    connect(root, SIGNAL(selfTest(bool)), this, SLOT(onSelfTest(bool)));
    connect(root, SIGNAL(systemsetupcontrol(bool)), this, SLOT(initUI(bool)));
    connect(root, SIGNAL(sigOpenTcpIp()), this, SLOT(onOpenTcpIp()));
}

void SystemSetupControl::initArgs()
{
}

void SystemSetupControl::onInitSetting()
{
}
void SystemSetupControl::onTcpBing()
{
}
void SystemSetupControl::onFtpSerEnter()
{
}
void SystemSetupControl::onFtpClientConn()
{
}
void SystemSetupControl::onFtpClientDisConn()
{
}
void SystemSetupControl::onWifiApply()
{
}
void SystemSetupControl::onNTPSyncNow()
{
}
void SystemSetupControl::onNTPApply()
{
}
void SystemSetupControl::onSelfTest(bool)
{
}
void SystemSetupControl::onOpenTcpIp()
{
}
void SystemSetupControl::initUI(bool)
{
}
