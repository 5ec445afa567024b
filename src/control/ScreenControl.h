#pragma once

#include "model/ScreenModel.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWaitCondition>

#include <initializer_list>

class ChannelModel;
class QEvent;
class QKeyEvent;
class QPushButton;
class QQmlApplicationEngine;
class SystemSetupControl;
class TriggerControl;
class WaveControl;
class WavePaintedItem;

// The control of the main screen (context property "ScreenControl"): the
// title bar (clock, batteries, SD card, lock, Wi-Fi, remote and server-link
// indicators), the status bar (run state, start and elapsed time) and the
// page frame. It polls the main board's power word once a second and runs
// the clock on a pool thread.
//
// Installed as an application-wide event filter, it also turns the front
// panel's key events (every panel key arrives with Ctrl held) into the
// program's key actions, with the key lock, the power key's hold time and the
// keyboard of the prompt dialog.
class ScreenControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString trigTime READ getTrigTime WRITE setTrigTime NOTIFY sigTrigTime)
    Q_PROPERTY(QString trigState READ getTrigState WRITE setTrigState NOTIFY sigTrigState)
    Q_PROPERTY(QString instantTime READ getInstantTime WRITE setInstantTime NOTIFY sigInstantTime)
    Q_PROPERTY(int alarmDisplay READ getAlarmDisplay WRITE setAlarmDisplay NOTIFY sigAlarmDisplay)
    Q_PROPERTY(bool monitorState READ getMonitorState WRITE setMonitorState NOTIFY sigMonitorState)
    Q_PROPERTY(QJsonArray keyAllSaveData READ getKeyAllSaveData WRITE setKeyAllSaveData NOTIFY
            sigKeyAllSaveData)
    Q_PROPERTY(
        QJsonObject keySaveData READ getKeySaveData WRITE setKeySaveData NOTIFY sigKeySaveData)
    Q_PROPERTY(QString delKeySaveData READ getDelKeySaveData WRITE setDelKeySaveData NOTIFY
            sigDelKeySaveData)
    Q_PROPERTY(bool sdState READ getSDState WRITE setSDState NOTIFY sigSDState)
    Q_PROPERTY(QString sdVal READ getSDVal WRITE setSDVal NOTIFY sigSDVal)
    Q_PROPERTY(
        double sdPercentage READ getSDPercentage WRITE setSDPercentage NOTIFY sigSDPercentage)
    Q_PROPERTY(bool isBattery1 READ getIsBattery1 WRITE setIsBattery1 NOTIFY sigIsBattery1)
    Q_PROPERTY(bool isBattery2 READ getIsBattery2 WRITE setIsBattery2 NOTIFY sigIsBattery2)
    Q_PROPERTY(int batteryVal1 READ getBatteryVal1 WRITE setBatteryVal1 NOTIFY sigBatteryVal1)
    Q_PROPERTY(int batteryVal2 READ getBatteryVal2 WRITE setBatteryVal2 NOTIFY sigBatteryVal2)
    Q_PROPERTY(bool isLock READ getIsLock WRITE setIsLock NOTIFY sigIsLock)
    // The front-panel keys are locked (lock switch or Esc long press); the
    // title bar shows the lock picture for it as for the touch lock.
    Q_PROPERTY(bool keyLock READ getKeyLock NOTIFY sigKeyLock)
    Q_PROPERTY(bool wifiState READ getWifiState WRITE setWifiState NOTIFY sigWifiState)
    Q_PROPERTY(bool remoteState READ getRemoteState WRITE setRemoteState NOTIFY sigRemoteState)
    Q_PROPERTY(bool rootVisible READ getRootVisible WRITE setRootVisible NOTIFY sigRootVisible)
    Q_PROPERTY(bool keySelect READ getKeySelect WRITE setKeySelect NOTIFY sigKeySelect)
    Q_PROPERTY(
        bool keyFullScreen READ getKeyFullScreen WRITE setKeyFullScreen NOTIFY sigKeyFullScreen)
    Q_PROPERTY(QString curDate READ getCurDate WRITE setCurDate NOTIFY sigCurDate)
    Q_PROPERTY(QString curTime READ getCurTime WRITE setCurTime NOTIFY sigCurTime)
    Q_PROPERTY(bool uiPrompt READ getUiPrompt WRITE setUiPrompt NOTIFY sigUiPrompt)
    Q_PROPERTY(
        QString kepsStateMsg READ getKespStateMsg WRITE setKespStateMsg NOTIFY sigKespStateMsg)
public:
    explicit ScreenControl(QObject *parent = nullptr);
    ~ScreenControl() override;

    void init(QQmlApplicationEngine &engine, WaveControl *wave, SystemSetupControl *setup,
        TriggerControl *trigger);
    void setRootObject(QObject *root, WavePaintedItem *waveItem);
    void initArgs();
    // Factory state of the screen.
    void initProperty();

    // Start-up has finished: from now on the front-panel keys are handled
    // and the low-battery prompt may show.
    void setBootPage(bool finished);
    // A run or monitor mode is active.
    void setTestState(bool state);
    // Save key mode: 1 "Quick Save", 0 "Select & Save".
    void manualSaveKeySet(int mode);
    void setRecordInterval(double seconds);
    // Hands the channel registry to the waveform plot.
    void setChModel(ChannelModel *model);
    // The peers the channel screen reaches through this control.
    WavePaintedItem *getWaveItem() const { return mWaveItem; }
    WaveControl *getWaveControl() const { return mWaveControl; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Periods and hold times; the instrument's values by default.
    void setPollInterval(int ms);
    int getPollInterval() const { return mPollTimer.interval(); }
    void setEscHoldMs(int ms) { mEscHoldMs = ms; }
    void setPowerHoldMs(int ms) { mPowerTimer.setInterval(ms); }
    // The front-panel keys are locked (hardware lock switch or Esc long press).
    bool getKeyLock() const { return mKeyLock; }

    // The main screen's full-screen display on or off: every page that
    // offers it asks here, and the root window follows sigFullScreen.
    Q_INVOKABLE void setFullScreen(bool state);
    // The panel's Esc over a page: the popup open under `scope` that shows
    // on top is closed; false when none is open. The panel's Esc comes with
    // Ctrl held, which a popup's own closing on Esc does not answer.
    Q_INVOKABLE bool closeOpenPopup(QObject *scope) const;

    QString getTrigTime() const { return mTrigTime; }
    // Any thread: the run's record task sets it and the server packer reads it.
    QString getTrigState() const;
    QString getInstantTime() const { return mInstantTime; }
    int getAlarmDisplay() const { return mAlarmDisplay; }
    bool getMonitorState() const { return mMonitorState; }
    QJsonArray getKeyAllSaveData() const { return mKeyAllSaveData; }
    QJsonObject getKeySaveData() const { return mKeySaveData; }
    QString getDelKeySaveData() const { return mDelKeySaveData; }
    bool getSDState() const { return mSDState; }
    QString getSDVal() const { return mSDVal; }
    double getSDPercentage() const { return mSDPercentage; }
    bool getIsBattery1() const { return mIsBattery1; }
    bool getIsBattery2() const { return mIsBattery2; }
    int getBatteryVal1() const { return mBatteryVal1; }
    int getBatteryVal2() const { return mBatteryVal2; }
    bool getIsLock() const { return mIsLock; }
    bool getWifiState() const { return mWifiState; }
    bool getRemoteState() const { return mRemoteState; }
    bool getRootVisible() const { return mRootVisible; }
    bool getKeySelect() const { return mKeySelect; }
    bool getKeyFullScreen() const { return mKeyFullScreen; }
    QString getCurDate() const { return mCurDate; }
    QString getCurTime() const { return mCurTime; }
    bool getUiPrompt() const { return mUiPrompt; }
    QString getKespStateMsg() const { return mKespStateMsg; }

    void setTrigTime(const QString &value);
    // Any thread: the value reaches the interface on the GUI thread, in the
    // order of the calls.
    void setTrigState(const QString &value);
    void setInstantTime(const QString &value);
    void setAlarmDisplay(int value);
    void setMonitorState(bool value);
    void setKeyAllSaveData(const QJsonArray &value);
    // Adds one entry to the formula list.
    void setKeySaveData(const QJsonObject &value);
    // Removes the first entry of the formula list that has the key `name`.
    void setDelKeySaveData(const QString &name);
    void setSDState(bool value);
    void setSDVal(const QString &value);
    void setSDPercentage(double value);
    void setIsBattery1(bool value);
    void setIsBattery2(bool value);
    void setBatteryVal1(int value);
    void setBatteryVal2(int value);
    void setIsLock(bool value);
    void setWifiState(bool value);
    void setRemoteState(bool state);
    void setRootVisible(bool visible);
    void setKeySelect(bool value);
    void setKeyFullScreen(bool fullScreen);
    void setCurDate(const QString &value);
    void setCurTime(const QString &value);
    void setUiPrompt(bool value);
    void setKespStateMsg(const QString &value);

public slots:
    // The one-second poll of the power word and of the SD card.
    void fileChange();
    // A measurement run is in progress.
    void onTestStart(bool state);
    void onScaleName();
    // Root "sigPopup(QString)": "deb" asks for a package (prompt 32),
    // "disk" for a removable disk (prompt 62).
    void onPopup(QString val);

signals:
    void sigTrigTime();
    void sigTrigState();
    void sigInstantTime();
    void sigAlarmDisplay();
    void sigMonitorState();
    void sigKeyAllSaveData();
    void sigKeySaveData();
    void sigDelKeySaveData();
    void sigSDState();
    void sigSDVal();
    void sigSDPercentage();
    void sigIsBattery1();
    void sigIsBattery2();
    void sigBatteryVal1();
    void sigBatteryVal2();
    void sigIsLock();
    void sigKeyLock();
    void sigWifiState();
    void sigRemoteState();
    void sigRootVisible();
    void sigKeySelect();
    void sigKeyFullScreen();
    void sigCurDate();
    void sigCurTime();
    void sigUiPrompt();
    void sigKespStateMsg();

    // The root window re-emits it as "fullchange(bool)".
    void sigFullScreen(bool state);
    // A double click on the waveform.
    void sigDoubleClick();
    // The waveform moves by `step` (the move keys while `keySelect` is on).
    void sigMoveWave(int step);
    // Just before the instrument switches itself off: a run or monitor mode
    // must be stopped now, without prompts, so its files are complete.
    void sigStopBeforePowerOff();
    // The Stop key closes the message without buttons on the main screen.
    void sigCloseMessage();

    // Front-panel keys.
    void sigKeyStartOrStop();
    void sigKeySave();
    void sigKeyOpenSave();
    void sigKeyFile();
    void sigMenuBarCycle();
    void sigKeyEscape();
    void sigMonitorBtn();
    void sigShowWaveValue();
    void sigSetUpWizard();
    // The next or previous unit or channel on the open page.
    void sigUnitAdd();
    void sigUnitSub();
    void sigChannelAdd();
    void sigChannelSub();

private slots:
    // Takes the values the clock task and the record task handed over.
    void takeQueued();

private:
    enum class Queued { TrigState, CurDate, CurTime };
    struct SignalKey
    {
        int key;
        const char *log;
        void (SystemSetupControl::*keyTest)(bool);
        void (ScreenControl::*signal)();
    };
    static const SignalKey kSignalKeys[];
    struct MoveKey
    {
        int key;
        const char *log;
        void (SystemSetupControl::*keyTest)(bool);
        int step;
    };
    static const MoveKey kMoveKeys[];

    void queueValues(std::initializer_list<QPair<Queued, QString>> values);
    void clockTask();
    // Stops the run, flushes the file systems and switches the instrument off.
    void powerOff();
    void setKeyLock(bool locked);
    void onSDMsg(bool state, QString val, double percentage, QString device);

    // The key filter.
    bool keyPress(QKeyEvent *key);
    bool keyRelease(QKeyEvent *key);
    bool keyTable(QKeyEvent *key);
    void startOrStop();
    bool moveBy(int step);
    void escPress();
    void escRelease();
    // Ctrl+L while a run is in progress: the Stop key, taken under every
    // window the run shows.
    bool stopKey(const QKeyEvent *key) const;
    // The Stop key comes while a caller waits at the prompt for its answer.
    bool answersPrompt(bool stop) const;
    // The Stop of a run: the prompt and the message the run shows close,
    // then the run stops (asking first where the settings say so).
    void stopUnderWindows();
    void onPromptAnswered();
    // Tells the prompt dialog whether monitor mode is on.
    void showMonitoringInPrompts() const;
    void onEscExpired();
    void powerKeyPress();
    void onPowerExpired();
    bool promptVisible() const;
    bool busyWindowVisible() const;
    void promptKeyPress(QKeyEvent *key);
    void promptKeyRelease(QKeyEvent *key);
    QPushButton *promptActingButton() const;
    // Shows the numbered prompt modally with the key filter held busy;
    // true for OK.
    bool execPrompt(int code, bool ok, bool cancel);

    ScreenModel mModel;
    WavePaintedItem *mWaveItem = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    WaveControl *mWaveControl = nullptr;
    QObject *mRootObject = nullptr;

    QTimer mPollTimer;
    int mLastBattery1 = 10;
    int mLastBattery2 = 10;
    int mBatteryPollCount = 3;
    bool mSupplyOn = false;
    bool mLowBatteryArmed = true;
    int mLockSwitch = 2;
    bool mKeyLock = false;
    QString mSdPath;
    bool mBootPage = false;
    bool mTestState = false;
    bool mTestStart = false;
    int mManualSaveKey = 1;
    int mCurSelectCursor = 0;
    // Power words that could not be read, for a log line now and then.
    int mPowerReadFailures = 0;

    // The clock task and its wakeable wait.
    QFuture<void> mClock;
    QMutex mClockMutex;
    QWaitCondition mClockWake;
    bool mClockStop = false;

    // Values handed to the GUI thread, oldest first.
    mutable QMutex mQueueMutex;
    QVector<QPair<Queued, QString>> mQueue;
    QString mLatestTrigState;

    // The key filter's state.
    bool mKeyBusy = false;
    bool mPromptKeySeen = false;
    QTimer *mEscTimer = nullptr;
    int mEscHoldMs = 3000;
    bool mEscHeld = false;
    // The press of the Esc key now down came to this filter. A press that
    // did not was taken before (a popup that closes on Esc closed with it).
    bool mEscPressSeen = false;
    // The last Esc press was held long enough to toggle the key lock.
    bool mEscLongPress = false;
    bool mPowerKeyHeld = false;
    QTimer mPowerTimer;
    // A Stop answered the prompt a caller waits for; it acts once the
    // caller has the answer.
    bool mStopWhenAnswered = false;

    QString mTrigTime;
    QString mTrigState;
    QString mInstantTime;
    int mAlarmDisplay = 0;
    bool mMonitorState = false;
    QJsonArray mKeyAllSaveData;
    QJsonObject mKeySaveData;
    QString mDelKeySaveData;
    bool mSDState = false;
    QString mSDVal;
    double mSDPercentage = 0;
    bool mIsBattery1 = true;
    bool mIsBattery2 = true;
    int mBatteryVal1 = 10;
    int mBatteryVal2 = 10;
    bool mIsLock = false;
    bool mWifiState = false;
    bool mRemoteState = false;
    bool mRootVisible = false;
    bool mKeySelect = false;
    bool mKeyFullScreen = true;
    QString mCurDate;
    QString mCurTime;
    bool mUiPrompt = false;
    QString mKespStateMsg;
};
