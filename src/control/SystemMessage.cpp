#include "SystemMessage.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

SystemMessage::SystemMessage(QObject *parent)
    : QObject(parent)
{
}

void SystemMessage::init(
    QQmlApplicationEngine &engine, UnitControl *unitControl, FileControl *fileControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SystemMessage"), this);
    mUnitControl = unitControl;
    mFileControl = fileControl;
}

void SystemMessage::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(root, SIGNAL(sigUpgrade()), this, SLOT(onUpgradeClicked()));
    connect(root, SIGNAL(sigUpgradsPopup()), this, SLOT(onUpgradePopup()));
}

void SystemMessage::initArgs()
{
}

void SystemMessage::onUpgradeClicked()
{
}

void SystemMessage::onUpgradePopup()
{
}
