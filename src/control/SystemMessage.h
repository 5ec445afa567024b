#pragma once

#include "model/SystemMessageModel.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

class FileControl;
class QQmlApplicationEngine;
class UnitControl;

// System information and the upgrades (context property "SystemMessage").
// The information is read once at start-up; nothing is stored.
class SystemMessage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString instrumentModel READ getInstrumentModel WRITE setInstrumentModel NOTIFY
            sigInstrumentModel)
    Q_PROPERTY(QString memory READ getMemory WRITE setMemory NOTIFY sigMemory)
    Q_PROPERTY(
        QString serialNumber READ getSerialNumber WRITE setSerialNumber NOTIFY sigSerialNumber)
    Q_PROPERTY(QString macAddress READ getMacAddress WRITE setMacAddress NOTIFY sigMacAddress)
    Q_PROPERTY(QString firmVersion READ getFirmVersion WRITE setFirmVersion NOTIFY sigFirmVersion)
    Q_PROPERTY(
        QString driveVersion READ getDriveVersion WRITE setDriveVersion NOTIFY sigDriveVersion)
    Q_PROPERTY(QString mcuVersion READ getMcuVersion WRITE setMcuVersion NOTIFY sigMcuVersion)
    Q_PROPERTY(QString upFilePath READ getUpFilePath WRITE setUpFilePath NOTIFY sigUpFilePath)
    Q_PROPERTY(
        QString upFirmVersion READ getUpFirmVersion WRITE setUpFirmVersion NOTIFY sigUpFirmVersion)
    Q_PROPERTY(
        QString upMcuVersion READ getUpMcuVersion WRITE setUpMcuVersion NOTIFY sigUpMcuVersion)
    Q_PROPERTY(QStringList upUnitVersion READ getUpUnitVersion WRITE setUpUnitVersion NOTIFY
            sigUpUnitVersion)
    Q_PROPERTY(QStringList upWirelessVersion READ getUpWirelessVersion WRITE setUpWirelessVersion
            NOTIFY sigUpWirelessVersion)
public:
    explicit SystemMessage(QObject *parent = nullptr);
    ~SystemMessage() override;

    void init(QQmlApplicationEngine &engine, UnitControl *unitControl, FileControl *fileControl);
    void setRootObject(QObject *root);
    void initArgs();
    void initProperty();
    void loadArgs();
    void saveArgs();
    // Resets the upgrade fields of the System Upgrade popup.
    void initDebVersion();

    SystemMessageModel &model() { return mModel; }

    QString getInstrumentModel() const { return mInstrumentModel; }
    QString getMemory() const { return mMemory; }
    QString getSerialNumber() const { return mSerialNumber; }
    QString getMacAddress() const { return mMacAddress; }
    QString getFirmVersion() const { return mFirmVersion; }
    QString getDriveVersion() const { return mDriveVersion; }
    QString getMcuVersion() const { return mMcuVersion; }
    QString getUpFilePath() const { return mUpFilePath; }
    QString getUpFirmVersion() const { return mUpFirmVersion; }
    QString getUpMcuVersion() const { return mUpMcuVersion; }
    QStringList getUpUnitVersion() const { return mUpUnitVersion; }
    QStringList getUpWirelessVersion() const { return mUpWirelessVersion; }

    void setInstrumentModel(const QString &value);
    void setMemory(const QString &value);
    void setSerialNumber(const QString &value);
    void setMacAddress(const QString &value);
    void setFirmVersion(const QString &value);
    void setDriveVersion(const QString &value);
    void setMcuVersion(const QString &value);
    void setUpFilePath(const QString &value);
    void setUpFirmVersion(const QString &value);
    void setUpMcuVersion(const QString &value);
    void setUpUnitVersion(const QStringList &value);
    void setUpWirelessVersion(const QStringList &value);

signals:
    void sigInstrumentModel();
    void sigMemory();
    void sigSerialNumber();
    void sigMacAddress();
    void sigFirmVersion();
    void sigDriveVersion();
    void sigMcuVersion();
    void sigUpFilePath();
    void sigUpFirmVersion();
    void sigUpMcuVersion();
    void sigUpUnitVersion();
    void sigUpWirelessVersion();
    void sigUpdateDebug(QString info);
    void sigUpdateInsert(QString info);
    void sigDebInstallFail();
    void sigUpgradeComplete();
    void sigUpdateMsg(uchar order, QByteArray data, int index = -1);

public slots:
    void onUpdateDebug(QString info);
    void onUpdateInsert(QString info);
    void onDebInstallFail();
    void onUpgradeComplete();
    // The System Upgrade popup's "Upgrade" (root "sigUpgrade()").
    void onUpgradeClicked();
    void onUpdateReply(int index);
    void onVersionReply(QString ver, int index);
    // The System Upgrade popup opens (root "sigUpgradsPopup()").
    void onUpgradePopup();

private:
    UnitControl *mUnitControl = nullptr;
    FileControl *mFileControl = nullptr;
    QObject *mRootObject = nullptr;
    SystemMessageModel mModel;

    QString mInstrumentModel;
    QString mMemory;
    QString mSerialNumber;
    QString mMacAddress;
    QString mFirmVersion;
    QString mDriveVersion;
    QString mMcuVersion;
    QString mUpFilePath;
    QString mUpFirmVersion;
    QString mUpMcuVersion;
    QStringList mUpUnitVersion;
    QStringList mUpWirelessVersion;

    bool mUpdateReply = false;
    bool mNeedSend = false;
    bool mIsMainMcu = false;
    int mRetryCount = 10;
    int mTimeout = 500;
};
