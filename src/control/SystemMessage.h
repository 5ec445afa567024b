#pragma once

#include "model/SystemMessageModel.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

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
    // Resets the upgrade fields of the System Upgrade popup; the units show
    // their installed versions.
    void initDebVersion();

    SystemMessageModel &model() { return mModel; }

    // ---- software package upgrade ----
    // The chosen package path with its disk name replaced by the disk's
    // mount folder.
    QString getDebAbsolutePath() const;
    // The file is a package of this program for the instrument: its name,
    // its place, its own fields and (with a keyring) its signature.
    bool isValidDeb(const QString &absolutePath);
    // Reads the chosen package's fields into the version texts.
    void onUpFilePath();
    bool setDebUnitVersion(const QMap<QString, QString> &fields);
    // The installed version of each connected unit ("V1.01"), "-" for an
    // empty slot; false (all "-") without an 11-row unit table.
    bool installedUnitVersions(QStringList &units, QStringList &wireless);
    static QString wirelessToWired(const QString &key, QChar letter);
    // A version as the popup shows it: "V" in front, unless the text brings
    // its own (units report "V1.00").
    static QString shownVersion(const QString &version);
    // Starts the installation on the global pool and returns at once.
    void performUpgradeTask(const QString &absolutePath);
    // The fields "dpkg --info" prints for the package (empty when it fails).
    QMap<QString, QString> readDebFields(const QString &absolutePath);
    // Splits "dpkg --info" output into its "Name: value" fields.
    static QMap<QString, QString> parseDebFields(const QString &output);
    // A package version as the package tool accepts it.
    static bool isDebianVersion(const QString &version);

    // ---- unit firmware upgrade (on a pool thread, never the GUI thread) ----
    void updateMainAndSub();
    void onUpgradeFile(const QFileInfo &file);
    bool getUpFileData(const QString &path, QByteArray &image, QString &model, QString &version);
    bool sendUpdateStart(const QByteArray &image, qint8 index);
    bool sendUpdateInfo(const QByteArray &image, qint8 index);
    bool sendUpdatePack(const QByteArray &image, qint8 index);
    bool sendUpdateCheck(qint8 index);
    bool sendVersionCheck(qint8 index);
    bool sendUpdateMsg(quint8 order, const QByteArray &data, qint8 index);
    bool sendUpdateMsgTry(quint8 order, const QByteArray &data, qint8 index, int periods);
    // The payloads of messages 112 and 113 (pack numbers count from 1).
    static QByteArray updateInfoPayload(const QByteArray &image);
    static QByteArray updatePackPayload(const QByteArray &image, int pack);

    // Connects the task's signals to the progress window and the frame
    // sender, each once; made when an upgrade starts.
    void connectUpgradeSignals();
    // Where the frames go (the board link unless a test says otherwise).
    using FrameSender = std::function<void(quint8 order, const QByteArray &data, int index)>;
    void setFrameSender(const FrameSender &sender) { mFrameSender = sender; }

    // Waits and bounds; the instrument's values are the defaults.
    void setWirelessPrepareMs(int ms) { mWirelessPrepareMs = ms; }
    void setMaxImageSize(qint64 bytes) { mMaxImageSize = bytes; }
    int getRetryCount() const { return mRetryCount; }
    int getTimeout() const { return mTimeout; }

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
    // An acknowledgement from the target being updated was taken.
    void sigReplyTaken();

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

private slots:
    // The package no longer passed its checks when the task was about to
    // install it.
    void onDebInvalidAtInstall();
    // On the GUI thread, for the blocked task: a reply that was waiting in
    // the event queue before this frame is not taken as its answer.
    void sendUpdateFrame(uchar order, QByteArray data, int index);

private:
    void runUpgradeTask(const QString &absolutePath);
    bool checkDebSignature(const QString &absolutePath);
    // isValidDeb, handing out the fields it read.
    bool checkDeb(const QString &absolutePath, QMap<QString, QString> *fieldsRead);
    QJsonArray unitTable();
    // An "Update" key of config.ini within [low, high], else the default.
    int updateSetting(const QString &key, int fallback, int low, int high);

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

    // Written by the reply slots on the GUI thread, read and cleared by the
    // transfer task.
    std::atomic<bool> mUpdateReply { false };
    // Only replies from the target being updated count.
    std::atomic<int> mUpdateTarget { -2 };
    bool mNeedSend = false;
    bool mIsMainMcu = false;
    int mRetryCount = 10;
    int mTimeout = 500;
    int mWirelessPrepareMs = 10000;
    qint64 mMaxImageSize = 8 * 1024 * 1024;
    // The installation failed: the completion title does not replace "Upgrade Fail!".
    bool mDebInstallFailed = false;
    FrameSender mFrameSender;
};
