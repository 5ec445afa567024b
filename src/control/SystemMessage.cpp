/*
 * Fills the system information and the System Upgrade popup's texts that QML reads as properties.
 * init publishes the object, setRootObject connects the popup's signals, and initArgs pulls the
 * values from the model through the setters. Each setter logs, stores and notifies; those with an
 * equality check stay silent when nothing changed. The upgrade fields start afresh from
 * initDebVersion, both at start-up and whenever the popup opens.
 */
#include "SystemMessage.h"

#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

SystemMessage::SystemMessage(QObject *parent)
    : QObject(parent)
{
}

SystemMessage::~SystemMessage()
{
    saveArgs();
}

void SystemMessage::init(
    QQmlApplicationEngine &engine, UnitControl *unitControl, FileControl *fileControl)
{
    // Has to happen before the QML that uses this name is loaded, or its first bindings find
    // nothing. The context does not take ownership of the object.
    engine.rootContext()->setContextProperty(QStringLiteral("SystemMessage"), this);
    mUnitControl = unitControl;
    mFileControl = fileControl;
}

void SystemMessage::setRootObject(QObject *root)
{
    mRootObject = root;
    // These connections are matched by text at run time: renaming a signal in QML still compiles,
    // but the slot is then no longer called.
    connect(root, SIGNAL(sigUpgrade()), this, SLOT(onUpgradeClicked()));
    connect(root, SIGNAL(sigUpgradsPopup()), this, SLOT(onUpgradePopup()));
}

void SystemMessage::initArgs()
{
    initProperty();
    loadArgs();
}

void SystemMessage::initProperty()
{
    setInstrumentModel(QStringLiteral("KMX7351"));
    setSerialNumber(mModel.getSerialNumber());
    setMemory(mModel.getTotalMemoryGB());
    setMacAddress(mModel.getMacAddress());
    setFirmVersion(mModel.getFirmVersion());
    setDriveVersion(mModel.getDriveVersion());
    setMcuVersion(mModel.getMcuVersion());
    initDebVersion();
    // Comes after the setters because it passes on the members, and setSerialNumber has trimmed
    // the serial number by then.
    CommPort::getIntance()->setModelAndSerial(mInstrumentModel, mSerialNumber);
}

void SystemMessage::loadArgs()
{
}

void SystemMessage::saveArgs()
{
}

void SystemMessage::initDebVersion()
{
    const QString none = QStringLiteral("-");
    // An empty path does not start onUpFilePath. Clearing it also lets the same package be chosen
    // twice: with the old path still held, setUpFilePath would return at its equality check.
    setUpFilePath(QString());
    setUpFirmVersion(none);
    setUpMcuVersion(none);
    QStringList units;
    QStringList wireless;
    // The result can be ignored, since a failure still fills both lists with "-".
    installedUnitVersions(units, wireless);
    setUpUnitVersion(units);
    setUpWirelessVersion(wireless);
}

void SystemMessage::setInstrumentModel(const QString &value)
{
    if (mInstrumentModel == value)
        return;
    qInfo() << "setInstrumentModel" << value;
    mInstrumentModel = value;
    emit sigInstrumentModel();
}

void SystemMessage::setMemory(const QString &value)
{
    if (mMemory == value)
        return;
    qInfo() << "setMemory" << value;
    mMemory = value;
    emit sigMemory();
}

void SystemMessage::setSerialNumber(const QString &value)
{
    // Always passed on: the hotspot name is built from it even when unchanged.
    qInfo() << "setSerialNumber" << value;
    mSerialNumber = value.trimmed();
    ControlProtocol::getInstance()->setHostWifiName(mSerialNumber);
    emit sigSerialNumber();
}

void SystemMessage::setMacAddress(const QString &value)
{
    if (mMacAddress == value)
        return;
    qInfo() << "setMacAddress" << value;
    mMacAddress = value;
    emit sigMacAddress();
}

void SystemMessage::setFirmVersion(const QString &value)
{
    if (mFirmVersion == value)
        return;
    qInfo() << "setFirmVersion" << value;
    mFirmVersion = value;
    emit sigFirmVersion();
}

void SystemMessage::setDriveVersion(const QString &value)
{
    if (mDriveVersion == value)
        return;
    qInfo() << "setDriveVersion" << value;
    mDriveVersion = value;
    emit sigDriveVersion();
}

void SystemMessage::setMcuVersion(const QString &value)
{
    if (mMcuVersion == value)
        return;
    qInfo() << "setMcuVersion" << value;
    mMcuVersion = value;
    emit sigMcuVersion();
}

void SystemMessage::setUpFilePath(const QString &value)
{
    if (mUpFilePath == value)
        return;
    qInfo() << "setUpFilePath" << value;
    mUpFilePath = value;
    emit sigUpFilePath();
    // Runs last because onUpFilePath takes no argument and works from the path stored above.
    if (!mUpFilePath.isEmpty())
        onUpFilePath();
}

void SystemMessage::setUpFirmVersion(const QString &value)
{
    if (mUpFirmVersion == value)
        return;
    qInfo() << "setUpFirmVersion" << value;
    mUpFirmVersion = value;
    emit sigUpFirmVersion();
}

void SystemMessage::setUpMcuVersion(const QString &value)
{
    if (mUpMcuVersion == value)
        return;
    qInfo() << "setUpMcuVersion" << value;
    mUpMcuVersion = value;
    emit sigUpMcuVersion();
}

void SystemMessage::setUpUnitVersion(const QStringList &value)
{
    qInfo() << "setUpUnitVersion" << value;
    mUpUnitVersion = value;
    emit sigUpUnitVersion();
}

void SystemMessage::setUpWirelessVersion(const QStringList &value)
{
    qInfo() << "setUpWirelessVersion" << value;
    mUpWirelessVersion = value;
    emit sigUpWirelessVersion();
}

void SystemMessage::onUpgradePopup()
{
    initDebVersion();
}
