#pragma once

#include "model/SystemSetupModel.h"
#include "model/SystemSetupNTPModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FileFtpModel;
class QEvent;
class QGuiApplication;
class QQmlApplicationEngine;
class QTimer;
class SystemMessage;

// The system setup screen (context property "SystemSetupControl"): the
// general settings ("Comm Setting"), the communication pages (TCP/IP, Wi-Fi,
// FTP server, FTP client, NTP), the key test and the screen test. Its model
// keeps "config/system.conf" and does what the settings mean for the device.
//
// Installed as an application-wide event filter: every touch, mouse or key
// input restarts the display auto-off period (keys the main screen's filter
// takes through restartAutoOff).
class SystemSetupControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QList<bool> initSetting READ getInitSetting WRITE setInitSetting NOTIFY sigInitSetting)
    Q_PROPERTY(QList<int> dateTime READ getDateTime WRITE setDateTime NOTIFY sigDateTime)
    Q_PROPERTY(int selfTest READ getSelfTest WRITE setSelfTest NOTIFY sigSelfTest)
    Q_PROPERTY(
        bool autoStartMeas READ getAutoStartMeas WRITE setAutoStartMeas NOTIFY sigAutoStartMeas)
    Q_PROPERTY(bool lcdTurnOff READ getLCDTurnOff WRITE setLCDTurnOff NOTIFY sigLCDTurnOff)
    Q_PROPERTY(bool lcdAutoOff READ getLCDAutoOff WRITE setLCDAutoOff NOTIFY sigLCDAutoOff)
    Q_PROPERTY(int autoOffTime READ getAutoOffTime WRITE setAutoOffTime NOTIFY sigAutoOffTime)
    Q_PROPERTY(int brightness READ getBrightness WRITE setBrightness NOTIFY sigBrightness)
    Q_PROPERTY(int language READ getLanguage WRITE setLanguage NOTIFY sigLanguage)
    Q_PROPERTY(int waveBgColor READ getWaveBgColor WRITE setWaveBgColor NOTIFY sigWaveBgColor)
    Q_PROPERTY(
        bool operationError READ getOperationError WRITE setOperationError NOTIFY sigOperationError)
    Q_PROPERTY(int powerFilter READ getPowerFilter WRITE setPowerFilter NOTIFY sigPowerFilter)
    Q_PROPERTY(bool gpsSwitch READ getGpsSwitch WRITE setGpsSwitch NOTIFY sigGpsSwitch)
    Q_PROPERTY(bool wifiFunction READ getWifiFunction WRITE setWifiFunction NOTIFY sigWifiFunction)
    Q_PROPERTY(QString ssid READ getSsid WRITE setSsid NOTIFY sigSsid)
    Q_PROPERTY(QString macAddress READ getMacAddress WRITE setMacAddress NOTIFY sigMacAddress)
    Q_PROPERTY(bool tcpDHCP READ getTcpDHCP WRITE setTcpDHCP NOTIFY sigTcpDHCP)
    Q_PROPERTY(QStringList tcpIp READ getTcpIp WRITE setTcpIp NOTIFY sigTcpIp)
    Q_PROPERTY(QStringList tcpSubMask READ getTcpSubMask WRITE setTcpSubMask NOTIFY sigTcpSubMask)
    Q_PROPERTY(QStringList tcpGateway READ getTcpGateway WRITE setTcpGateway NOTIFY sigTcpGateway)
    Q_PROPERTY(QStringList tcpDNS1 READ getTcpDNS1 WRITE setTcpDNS1 NOTIFY sigTcpDNS1)
    Q_PROPERTY(QStringList tcpDNS2 READ getTcpDNS2 WRITE setTcpDNS2 NOTIFY sigTcpDNS2)
    Q_PROPERTY(QString ftpSerLoginName READ getFtpSerLoginName WRITE setFtpSerLoginName NOTIFY
            sigFtpSerLoginName)
    Q_PROPERTY(QString ftpSerPassword READ getFtpSerPassword WRITE setFtpSerPassword NOTIFY
            sigFtpSerPassword)
    Q_PROPERTY(
        int ftpSerTimeOut READ getFtpSerTimeOut WRITE setFtpSerTimeOut NOTIFY sigFtpSerTimeOut)
    Q_PROPERTY(
        QString ftpCliServer READ getFtpCliServer WRITE setFtpCliServer NOTIFY sigFtpCliServer)
    Q_PROPERTY(QString ftpCliLoginName READ getFtpCliLoginName WRITE setFtpCliLoginName NOTIFY
            sigFtpCliLoginName)
    Q_PROPERTY(QString ftpCliPassword READ getFtpCliPassword WRITE setFtpCliPassword NOTIFY
            sigFtpCliPassword)
    Q_PROPERTY(
        bool ftpCliPassive READ getFtpCliPassive WRITE setFtpCliPassive NOTIFY sigFtpCliPassive)
    Q_PROPERTY(
        int ftpCliTimeOut READ getFtpCliTimeOut WRITE setFtpCliTimeOut NOTIFY sigFtpCliTimeOut)
    Q_PROPERTY(bool ftpCliConnState READ getFtpCliConnState WRITE setFtpCliConnState NOTIFY
            sigFtpCliConnState)
    Q_PROPERTY(bool ntp READ getNtp WRITE setNtp NOTIFY sigNtp)
    Q_PROPERTY(int syncTiming READ getSyncTiming WRITE setSyncTiming NOTIFY sigSyncTiming)
    Q_PROPERTY(bool syncBefStart READ getSyncBefStart WRITE setSyncBefStart NOTIFY sigSyncBefStart)
    Q_PROPERTY(QString serAddress READ getSerAddress WRITE setSerAddress NOTIFY sigSerAddress)
    // How the last clock synchronisation ended, as the status bar shows it.
    Q_PROPERTY(QString ntpSyncResult READ getNtpSyncResult NOTIFY sigNtpSyncResult)
    Q_PROPERTY(bool keyWave READ getKeyWave WRITE setKeyWave NOTIFY sigKeyWave)
    Q_PROPERTY(bool keySet READ getKeySet WRITE setKeySet NOTIFY sigKeySet)
    Q_PROPERTY(bool keyFile READ getKeyFile WRITE setKeyFile NOTIFY sigKeyFile)
    Q_PROPERTY(bool keyPower READ getKeyPower WRITE setKeyPower NOTIFY sigKeyPower)
    Q_PROPERTY(bool keyUnitSub READ getKeyUnitSub WRITE setKeyUnitSub NOTIFY sigKeyUnitSub)
    Q_PROPERTY(bool keyUnitAdd READ getKeyUnitAdd WRITE setKeyUnitAdd NOTIFY sigKeyUnitAdd)
    Q_PROPERTY(bool keyChSub READ getKeyChSub WRITE setKeyChSub NOTIFY sigKeyChSub)
    Q_PROPERTY(bool keyChAdd READ getKeyChAdd WRITE setKeyChAdd NOTIFY sigKeyChAdd)
    Q_PROPERTY(bool keyUpShift READ getKeyUpShift WRITE setKeyUpShift NOTIFY sigKeyUpShift)
    Q_PROPERTY(bool keyDownShift READ getKeyDownShift WRITE setKeyDownShift NOTIFY sigKeyDownShift)
    Q_PROPERTY(bool keyLeftShift READ getKeyLeftShift WRITE setKeyLeftShift NOTIFY sigKeyLeftShift)
    Q_PROPERTY(
        bool keyRightShift READ getKeyRightShift WRITE setKeyRightShift NOTIFY sigKeyRightShift)
    Q_PROPERTY(
        bool keyEnterShift READ getKeyEnterShift WRITE setKeyEnterShift NOTIFY sigKeyEnterShift)
    Q_PROPERTY(bool keyEsc READ getKeyEsc WRITE setKeyEsc NOTIFY sigKeyEsc)
    Q_PROPERTY(bool keySelect READ getKeySelect WRITE setKeySelect NOTIFY sigKeySelect)
    Q_PROPERTY(bool keyMonitor READ getKeyMonitor WRITE setKeyMonitor NOTIFY sigKeyMonitor)
    Q_PROPERTY(bool keyQuick READ getKeyQuick WRITE setKeyQuick NOTIFY sigKeyQuick)
    Q_PROPERTY(bool keyLeft READ getKeyLeft WRITE setKeyLeft NOTIFY sigKeyLeft)
    Q_PROPERTY(bool keyLeftLeft READ getKeyLeftLeft WRITE setKeyLeftLeft NOTIFY sigKeyLeftLeft)
    Q_PROPERTY(bool keyRight READ getKeyRight WRITE setKeyRight NOTIFY sigKeyRight)
    Q_PROPERTY(
        bool keyRightRight READ getKeyRightRight WRITE setKeyRightRight NOTIFY sigKeyRightRight)
    Q_PROPERTY(bool keySave READ getKeySave WRITE setKeySave NOTIFY sigKeySave)
    Q_PROPERTY(bool keyStart READ getKeyStart WRITE setKeyStart NOTIFY sigKeyStart)
    Q_PROPERTY(bool keyStop READ getKeyStop WRITE setKeyStop NOTIFY sigKeyStop)
    Q_PROPERTY(
        bool keyStartOrStop READ getKeyStartOrStop WRITE setKeyStartOrStop NOTIFY sigKeyStartOrStop)
public:
    explicit SystemSetupControl(QObject *parent = nullptr);
    ~SystemSetupControl() override;

    void init(QGuiApplication &app, QQmlApplicationEngine &engine, SystemMessage *message);
    void setRootObject(QObject *root);
    void initArgs();
    void loadArgs();
    // Factory values of everything but the language, the network, the Wi-Fi
    // link and the date.
    void initProperty();
    void saveArgs() { }

    bool eventFilter(QObject *watched, QEvent *event) override;
    // A person worked the instrument: the display's auto-off period starts
    // again. The main screen's key filter calls it for the keys it takes,
    // which never reach this control's filter.
    void restartAutoOff();

    // Key-test mode: the main screen's key handling marks the pressed panel
    // keys instead of acting on them.
    bool getKeyTestMode() const { return mKeyTestMode; }

    // A run or monitor mode started (true) or ended (false). Meanwhile the
    // initialisation is refused: it would switch the run's channels off,
    // change its record interval and clear its waveform data. So is the
    // mains filter, which the units were set up with.
    void setTestState(bool running) { mTestState = running; }
    // Tells the user why the initialisation cannot run now (prompt 44); the
    // page calls it when its locked button is touched.
    Q_INVOKABLE void promptInitLock() const;
    // The same for the page's other locked settings (prompt 52).
    Q_INVOKABLE void promptRunLock() const;

    // The FTP client that the file manager shares with the network-drive page.
    FileFtpModel *getFileFtpModel() { return mModel.ftpModel(); }
    SystemSetupModel &model() { return mModel; }
    SystemSetupNTPModel &ntpModel() { return mNtpModel; }
    // Milliseconds to the next scheduled synchronisation, in local time.
    quint64 ntpTimer();
    // Arms the NTP schedule for the settings in force, or stops it when
    // they ask for none. "Apply" ends with it; initArgs calls it so that a
    // stored schedule runs from start-up, without a file write and without
    // a blocking look-up of the server (the synchronisation looks it up
    // when the timer fires).
    void startNtpSchedule();
    const QTimer *ntpScheduleTimer() const { return mNtpTimer; }
    // The local time the schedule counts from.
    void setNowClock(std::function<QDateTime()> clock) { mNow = std::move(clock); }

    // Accepted ranges of the "Comm Setting" inputs.
    static constexpr int MinBrightness = 1;
    static constexpr int MaxBrightness = 10;
    static constexpr int MinAutoOffTime = 1;
    static constexpr int MaxAutoOffTime = 24 * 60;

    // The address lists of the TCP/IP page: four decimal octets 0-255.
    static bool isValidOctets(const QStringList &octets);
    // "192.168.1.1" from the four octets.
    static QString dottedText(const QStringList &octets);
    // 8 times the number of leading mask octets that are not "0".
    static int maskPrefix(const QStringList &mask);

    QList<bool> getInitSetting() const { return mInitSetting; }
    QList<int> getDateTime() const { return mDateTime; }
    int getSelfTest() const { return mSelfTest; }
    bool getAutoStartMeas() const { return mAutoStartMeas; }
    bool getLCDTurnOff() const { return mLCDTurnOff; }
    bool getLCDAutoOff() const { return mLCDAutoOff; }
    int getAutoOffTime() const { return mAutoOffTime; }
    int getBrightness() const { return mBrightness; }
    int getLanguage() const { return mLanguage; }
    int getWaveBgColor() const { return mWaveBgColor; }
    bool getOperationError() const { return mOperationError; }
    int getPowerFilter() const { return mPowerFilter; }
    bool getGpsSwitch() const { return mGpsSwitch; }
    bool getWifiFunction() const { return mWifiFunction; }
    QString getSsid() const { return mSsid; }
    QString getMacAddress() const { return mMacAddress; }
    bool getTcpDHCP() const { return mTcpDHCP; }
    QStringList getTcpIp() const { return mTcpIp; }
    QStringList getTcpSubMask() const { return mTcpSubMask; }
    QStringList getTcpGateway() const { return mTcpGateway; }
    QStringList getTcpDNS1() const { return mTcpDNS1; }
    QStringList getTcpDNS2() const { return mTcpDNS2; }
    QString getFtpSerLoginName() const { return mFtpSerLoginName; }
    QString getFtpSerPassword() const { return mFtpSerPassword; }
    int getFtpSerTimeOut() const { return mFtpSerTimeOut; }
    QString getFtpCliServer() const { return mFtpCliServer; }
    QString getFtpCliLoginName() const { return mFtpCliLoginName; }
    QString getFtpCliPassword() const { return mFtpCliPassword; }
    bool getFtpCliPassive() const { return mFtpCliPassive; }
    int getFtpCliTimeOut() const { return mFtpCliTimeOut; }
    bool getFtpCliConnState() const { return mFtpCliConnState; }
    bool getNtp() const { return mNtp; }
    QString getNtpSyncResult() const { return mNtpSyncResult; }
    int getSyncTiming() const { return mSyncTiming; }
    bool getSyncBefStart() const { return mSyncBefStart; }
    QString getSerAddress() const { return mSerAddress; }
    bool getKeyWave() const { return mKeyWave; }
    bool getKeySet() const { return mKeySet; }
    bool getKeyFile() const { return mKeyFile; }
    bool getKeyPower() const { return mKeyPower; }
    bool getKeyUnitSub() const { return mKeyUnitSub; }
    bool getKeyUnitAdd() const { return mKeyUnitAdd; }
    bool getKeyChSub() const { return mKeyChSub; }
    bool getKeyChAdd() const { return mKeyChAdd; }
    bool getKeyUpShift() const { return mKeyUpShift; }
    bool getKeyDownShift() const { return mKeyDownShift; }
    bool getKeyLeftShift() const { return mKeyLeftShift; }
    bool getKeyRightShift() const { return mKeyRightShift; }
    bool getKeyEnterShift() const { return mKeyEnterShift; }
    bool getKeyEsc() const { return mKeyEsc; }
    bool getKeySelect() const { return mKeySelect; }
    bool getKeyMonitor() const { return mKeyMonitor; }
    bool getKeyQuick() const { return mKeyQuick; }
    bool getKeyLeft() const { return mKeyLeft; }
    bool getKeyLeftLeft() const { return mKeyLeftLeft; }
    bool getKeyRight() const { return mKeyRight; }
    bool getKeyRightRight() const { return mKeyRightRight; }
    bool getKeySave() const { return mKeySave; }
    bool getKeyStart() const { return mKeyStart; }
    bool getKeyStop() const { return mKeyStop; }
    bool getKeyStartOrStop() const { return mKeyStartOrStop; }

    void setInitSetting(const QList<bool> &value);
    void setDateTime(const QList<int> &value);
    void setSelfTest(int value);
    void setAutoStartMeas(bool value);
    void setLCDTurnOff(bool value);
    void setLCDAutoOff(bool value);
    void setAutoOffTime(int value);
    void setBrightness(int value);
    void setLanguage(int value);
    void setWaveBgColor(int value);
    void setOperationError(bool value);
    void setPowerFilter(int value);
    void setGpsSwitch(bool value);
    void setWifiFunction(bool value);
    void setSsid(const QString &value);
    void setMacAddress(const QString &value);
    void setTcpDHCP(bool value);
    void setTcpIp(const QStringList &value);
    void setTcpSubMask(const QStringList &value);
    void setTcpGateway(const QStringList &value);
    void setTcpDNS1(const QStringList &value);
    void setTcpDNS2(const QStringList &value);
    void setFtpSerLoginName(const QString &value);
    void setFtpSerPassword(const QString &value);
    void setFtpSerTimeOut(int value);
    void setFtpCliServer(const QString &value);
    void setFtpCliLoginName(const QString &value);
    void setFtpCliPassword(const QString &value);
    void setFtpCliPassive(bool value);
    void setFtpCliTimeOut(int value);
    void setFtpCliConnState(bool value);
    void setNtp(bool value);
    void setSyncTiming(int value);
    void setSyncBefStart(bool value);
    void setSerAddress(const QString &value);
    void setKeyWave(bool value);
    void setKeySet(bool value);
    void setKeyFile(bool value);
    void setKeyPower(bool value);
    void setKeyUnitSub(bool value);
    void setKeyUnitAdd(bool value);
    void setKeyChSub(bool value);
    void setKeyChAdd(bool value);
    void setKeyUpShift(bool value);
    void setKeyDownShift(bool value);
    void setKeyLeftShift(bool value);
    void setKeyRightShift(bool value);
    void setKeyEnterShift(bool value);
    void setKeyEsc(bool value);
    void setKeySelect(bool value);
    void setKeyMonitor(bool value);
    void setKeyQuick(bool value);
    void setKeyLeft(bool value);
    void setKeyLeftLeft(bool value);
    void setKeyRight(bool value);
    void setKeyRightRight(bool value);
    void setKeySave(bool value);
    void setKeyStart(bool value);
    void setKeyStop(bool value);
    void setKeyStartOrStop(bool value);

    // Reads (true) the five address lists from the file into the pages, or
    // writes (false) the pages' lists to the file.
    void getOrSetIpMsg(bool get);
    void initTcpIp();
    void initWifi();

public slots:
    // The pages' actions, each one root signal (see setRootObject).
    void onInitSetting();
    void onTcpBing();
    void onFtpSerEnter();
    void onFtpClientConn();
    void onFtpClientDisConn();
    void onWifiApply();
    void onNTPSyncNow();
    void onNTPApply();
    void onSelfTest(bool state);
    void onOpenTcpIp();
    // Root "systemsetupcontrol(bool)".
    void initUI(bool state);

signals:
    void sigInitSetting();
    void sigDateTime();
    void sigSelfTest();
    void sigAutoStartMeas();
    void sigLCDTurnOff();
    void sigLCDAutoOff();
    void sigAutoOffTime();
    void sigBrightness();
    void sigLanguage();
    void sigWaveBgColor();
    void sigOperationError();
    void sigPowerFilter();
    void sigGpsSwitch();
    void sigWifiFunction();
    void sigSsid();
    void sigMacAddress();
    void sigTcpDHCP();
    void sigTcpIp();
    void sigTcpSubMask();
    void sigTcpGateway();
    void sigTcpDNS1();
    void sigTcpDNS2();
    void sigFtpSerLoginName();
    void sigFtpSerPassword();
    void sigFtpSerTimeOut();
    void sigFtpCliServer();
    void sigFtpCliLoginName();
    void sigFtpCliPassword();
    void sigFtpCliPassive();
    void sigFtpCliTimeOut();
    void sigFtpCliConnState();
    void sigNtp();
    void sigNtpSyncResult();
    void sigSyncTiming();
    void sigSyncBefStart();
    void sigSerAddress();
    void sigKeyWave();
    void sigKeySet();
    void sigKeyFile();
    void sigKeyPower();
    void sigKeyUnitSub();
    void sigKeyUnitAdd();
    void sigKeyChSub();
    void sigKeyChAdd();
    void sigKeyUpShift();
    void sigKeyDownShift();
    void sigKeyLeftShift();
    void sigKeyRightShift();
    void sigKeyEnterShift();
    void sigKeyEsc();
    void sigKeySelect();
    void sigKeyMonitor();
    void sigKeyQuick();
    void sigKeyLeft();
    void sigKeyLeftLeft();
    void sigKeyRight();
    void sigKeyRightRight();
    void sigKeySave();
    void sigKeyStart();
    void sigKeyStop();
    void sigKeyStartOrStop();
    void sigInitSetParamenters();
    void sigInitWaveformData();
    void sigInitWirelessUnit();
    // Relay of the file manager's SD-card report to the main screen.
    void sigSDMsg(bool state, QString total, double percentage, QString dev);

private slots:
    // The NTP schedule: one synchronisation, then the next one armed.
    void onNtpTimeout();
    // Every synchronisation's end, told again even when the text is the same.
    void onNtpSyncResult(int result, QDateTime time);

private:
    // The stored address list `key`, or `fallback` when it is missing or not
    // four octets (logged).
    QStringList storedOctets(const QString &key, const QStringList &fallback) const;
    // The pages' lists become the applied static address.
    void takeStaticFromLists();

    SystemMessage *mSystemMessage = nullptr;
    QObject *mRootObject = nullptr;
    SystemSetupModel mModel;
    SystemSetupNTPModel mNtpModel;
    QTimer *mNtpTimer = nullptr;
    std::function<QDateTime()> mNow;
    bool mKeyTestMode = false;
    bool mTestState = false;

    QString mStaticIp = QStringLiteral("192.168.1.1");
    int mStaticPrefix = 24;
    QString mStaticGateway = QStringLiteral("192.168.1.1");
    QString mStaticDns1 = QStringLiteral("0.0.0.0");
    QString mStaticDns2 = QStringLiteral("0.0.0.0");

    QList<bool> mInitSetting;
    QList<int> mDateTime;
    int mSelfTest = 0;
    bool mAutoStartMeas = false;
    bool mLCDTurnOff = false;
    bool mLCDAutoOff = false;
    int mAutoOffTime = 0;
    int mBrightness = 0;
    int mLanguage = -1; // so that the first load always applies
    int mWaveBgColor = 0;
    bool mOperationError = false;
    int mPowerFilter = 0;
    bool mGpsSwitch = false;
    bool mWifiFunction = false;
    QString mSsid;
    QString mMacAddress;
    bool mTcpDHCP = false;
    QStringList mTcpIp;
    QStringList mTcpSubMask;
    QStringList mTcpGateway;
    QStringList mTcpDNS1;
    QStringList mTcpDNS2;
    QString mFtpSerLoginName;
    QString mFtpSerPassword;
    int mFtpSerTimeOut = 0;
    QString mFtpCliServer;
    QString mFtpCliLoginName;
    QString mFtpCliPassword;
    bool mFtpCliPassive = false;
    int mFtpCliTimeOut = 0;
    bool mFtpCliConnState = false;
    bool mNtp = false;
    QString mNtpSyncResult;
    int mSyncTiming = 0;
    bool mSyncBefStart = false;
    QString mSerAddress;
    bool mKeyWave = false;
    bool mKeySet = false;
    bool mKeyFile = false;
    bool mKeyPower = false;
    bool mKeyUnitSub = false;
    bool mKeyUnitAdd = false;
    bool mKeyChSub = false;
    bool mKeyChAdd = false;
    bool mKeyUpShift = false;
    bool mKeyDownShift = false;
    bool mKeyLeftShift = false;
    bool mKeyRightShift = false;
    bool mKeyEnterShift = false;
    bool mKeyEsc = false;
    bool mKeySelect = false;
    bool mKeyMonitor = false;
    bool mKeyQuick = false;
    bool mKeyLeft = false;
    bool mKeyLeftLeft = false;
    bool mKeyRight = false;
    bool mKeyRightRight = false;
    bool mKeySave = false;
    bool mKeyStart = false;
    bool mKeyStop = false;
    bool mKeyStartOrStop = false;
};
