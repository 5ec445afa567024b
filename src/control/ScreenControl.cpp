#include "ScreenControl.h"

#include "control/SystemSetupControl.h"
#include "control/WaveControl.h"
#include "platform/CommandRunner.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "view/PromptWin.h"
#include "view/WavePaintedItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPollMs = 1000;
constexpr int kPowerHoldMs = 1000;
constexpr int kFormulaListMax = 30;
// An unreadable power word is logged once and then every this many polls.
constexpr int kPowerFailureLogEvery = 60;

bool sameDouble(double a, double b)
{
    if (a == b)
        return true;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// The fields of the main board's power word.
struct PowerWord
{
    int battery1Level;
    int battery1State;
    bool onBattery;
    int lockSwitch;
    int battery2Level;
    int battery2State;

    explicit PowerWord(quint32 word)
        : battery1Level(int(word & 0x3FF))
        , battery1State(int((word >> 10) & 0x3))
        , onBattery(((word >> 12) & 0xF) != 0)
        , lockSwitch(int((word >> 18) & 0x3))
        , battery2Level(int((word >> 20) & 0x3FF))
        , battery2State(int((word >> 30) & 0x3))
    {
    }
};

// Sets the stop flag of an endless task, wakes its wait and waits for it.
void stopTask(QMutex &mutex, QWaitCondition &wake, bool &stop, QFuture<void> &task)
{
    {
        QMutexLocker lock(&mutex);
        stop = true;
        wake.wakeAll();
    }
    task.waitForFinished();
}

} // namespace

ScreenControl::ScreenControl(QObject *parent)
    : QObject(parent)
    , mTrigState(tr("Stop"))
{
    mLatestTrigState = mTrigState;
    mPollTimer.setInterval(kPollMs);
    connect(&mPollTimer, &QTimer::timeout, this, &ScreenControl::fileChange);
    mPowerTimer.setSingleShot(true);
    mPowerTimer.setInterval(kPowerHoldMs);
    connect(&mPowerTimer, &QTimer::timeout, this, &ScreenControl::onPowerExpired);
    // The program waits for the pool's tasks once its event loop has ended:
    // the clock, which would run on, stops first.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this,
            [this] { stopTask(mClockMutex, mClockWake, mClockStop, mClock); });
}

ScreenControl::~ScreenControl()
{
    // The task refers to this object: it must be gone before the object is.
    stopTask(mClockMutex, mClockWake, mClockStop, mClock);
    mWaveItem = nullptr;
    mWaveControl = nullptr;
    mSystemSetupControl = nullptr;
}

void ScreenControl::init(
    QQmlApplicationEngine &engine, WaveControl *wave, SystemSetupControl *setup, TriggerControl *)
{
    mWaveControl = wave;
    mSystemSetupControl = setup;
    engine.rootContext()->setContextProperty(QStringLiteral("ScreenControl"), this);
}

void ScreenControl::setRootObject(QObject *root, WavePaintedItem *waveItem)
{
    mRootObject = root;
    mWaveItem = waveItem;
    if (!mClock.isRunning()) {
        {
            QMutexLocker lock(&mClockMutex);
            mClockStop = false;
        }
        mClock = QtConcurrent::run(QThreadPool::globalInstance(), [this] { clockTask(); });
    }
    mPollTimer.start();

    if (!mWaveItem) {
        qInfo() << "setRootObject"
                << "mWaveItem is null";
        return;
    }
    if (!mWaveControl) {
        qInfo() << "setRootObject"
                << "mWaveControl is null";
        return;
    }
    WavePaintedItem *item = mWaveItem;
    WaveControl *wave = mWaveControl;
    connect(wave, &WaveControl::sigDisplayAxis, item,
        [item, wave] { item->setXAxisLabelType(wave->getDisplayAxis()); });
    connect(wave, &WaveControl::sigScaleName, this, &ScreenControl::onScaleName);
    connect(wave, &WaveControl::sigCHLabel, item,
        [item, wave] { emit item->sigCHLabelSwitch(wave->getCHLabel()); });
    connect(wave, &WaveControl::sigCursorSwitch, item,
        [item, wave] { emit item->sigCursorSwitch(wave->getCursorSwitch()); });
    connect(wave, &WaveControl::sigCursorType, item,
        [item, wave] { emit item->sigCursorType(wave->getCursorType()); });
    connect(wave, &WaveControl::sigCursorA, item,
        [item, wave] { emit item->sigCursorAMove(wave->getCursorA()); });
    connect(wave, &WaveControl::sigCursorB, item,
        [item, wave] { emit item->sigCursorBMove(wave->getCursorB()); });
    connect(wave, &WaveControl::sigLinkageSwitch, item,
        [item, wave] { emit item->sigCursorLinkage(wave->getLinkageSwitch()); });
    connect(wave, &WaveControl::sigUpdateCursorVal, item, &WavePaintedItem::sigUpdateCursorVal);
    connect(item, &WavePaintedItem::sigDoubleClick, this, &ScreenControl::sigDoubleClick);
    connect(item, &WavePaintedItem::sigCurrSelectChOfWave, wave,
        &WaveControl::onCurrSelectChOfWave);
    connect(item, &WavePaintedItem::sigCurSelectCursor, this,
        [this](int type) { mCurSelectCursor = type; });

    if (!mSystemSetupControl) {
        qInfo() << "setRootObject"
                << "mSystemSetupControl is null";
        return;
    }
    SystemSetupControl *setup = mSystemSetupControl;
    connect(setup, &SystemSetupControl::sigWaveBgColor, item,
        [item, setup] { emit item->sigSetWaveBgColor(setup->getWaveBgColor()); });
    connect(setup, &SystemSetupControl::sigSDMsg, this, &ScreenControl::onSDMsg);
    connect(CommPort::getIntance(), &CommPort::sigPcConnState, this,
        &ScreenControl::setRemoteState);
    connect(KespPort::getInstance(), &KespPort::sigSelectState, this,
        &ScreenControl::setRemoteState);
    connect(this, &ScreenControl::sigMoveWave, item, &WavePaintedItem::sigMoveWave);
    connect(KespPort::getInstance(), &KespPort::sigKESPStateMsg, this,
        &ScreenControl::setKespStateMsg);
    connect(root, SIGNAL(sigTrack()), mWaveItem, SIGNAL(sigTrackClicked()));
    connect(root, SIGNAL(sigPopup(QString)), this, SLOT(onPopup(QString)));
}

void ScreenControl::initArgs()
{
    setInstantTime(QStringLiteral("0d 00:00:00.000"));
    const QVariant list = mModel.getLevel1(QStringLiteral("keyAllSaveData"));
    if (list.isValid())
        setKeyAllSaveData(QJsonArray::fromVariantList(list.toList()));
}

void ScreenControl::initProperty()
{
    setInstantTime(QStringLiteral("0d 00:00:00.000"));
    setTrigTime(QString());
}

void ScreenControl::setBootPage(bool finished)
{
    mBootPage = finished;
}

void ScreenControl::setTestState(bool state)
{
    mTestState = state;
    showMonitoringInPrompts();
}

void ScreenControl::showMonitoringInPrompts() const
{
    // As the status bar has it: monitor mode asked for, and a run of it on.
    PromptWin::setMonitoring(mMonitorState && mTestState);
}

void ScreenControl::onTestStart(bool state)
{
    mTestStart = state;
}

void ScreenControl::manualSaveKeySet(int mode)
{
    mManualSaveKey = mode;
}

void ScreenControl::setRecordInterval(double seconds)
{
    if (!mWaveItem) {
        qInfo() << "setRecordInterval"
                << "mWaveItem is null";
        return;
    }
    mWaveItem->setRecordInterval(seconds);
}

void ScreenControl::setChModel(ChannelModel *model)
{
    if (!mWaveItem) {
        qInfo() << "setChModel"
                << "mWaveItem is null";
        return;
    }
    emit mWaveItem->sigChModel(model);
}

void ScreenControl::onScaleName()
{
    if (!mWaveItem) {
        qInfo() << "onScaleName"
                << "mWaveItem is null";
        return;
    }
    if (!mWaveControl) {
        qInfo() << "onScaleName"
                << "mWaveControl is null";
        return;
    }
    emit mWaveItem->sigYScaleName(mWaveControl->getScaleName(), true);
}

void ScreenControl::onPopup(QString val)
{
    if (val == QLatin1String("deb"))
        execPrompt(PROMPT_SELECT_DEB, true, false);
    else if (val == QLatin1String("disk"))
        execPrompt(PROMPT_INSERT_DISK, true, false);
}

void ScreenControl::setPollInterval(int ms)
{
    mPollTimer.setInterval(ms);
}

// ---- values from other threads ---------------------------------------------

QString ScreenControl::getTrigState() const
{
    QMutexLocker lock(&mQueueMutex);
    return mLatestTrigState;
}

void ScreenControl::setTrigState(const QString &value)
{
    {
        QMutexLocker lock(&mQueueMutex);
        mLatestTrigState = value;
    }
    queueValues({ { Queued::TrigState, value } });
}

void ScreenControl::queueValues(std::initializer_list<QPair<Queued, QString>> values)
{
    bool first;
    {
        QMutexLocker lock(&mQueueMutex);
        first = mQueue.isEmpty();
        for (const auto &value : values)
            mQueue.append(value);
    }
    // One pending call takes everything queued until it runs.
    if (first)
        QMetaObject::invokeMethod(this, "takeQueued", Qt::QueuedConnection);
}

void ScreenControl::takeQueued()
{
    QVector<QPair<Queued, QString>> values;
    {
        QMutexLocker lock(&mQueueMutex);
        values.swap(mQueue);
    }
    for (const auto &value : values) {
        switch (value.first) {
        case Queued::TrigState:
            if (mTrigState != value.second) {
                mTrigState = value.second;
                emit sigTrigState();
            }
            break;
        case Queued::CurDate:
            setCurDate(value.second);
            break;
        case Queued::CurTime:
            setCurTime(value.second);
            break;
        }
    }
}

void ScreenControl::clockTask()
{
    QMutexLocker lock(&mClockMutex);
    while (!mClockStop) {
        const QString now
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        const int blank = now.indexOf(QLatin1Char(' '));
        queueValues({ { Queued::CurDate, now.left(blank) }, { Queued::CurTime, now.mid(blank + 1) } });
        mClockWake.wait(&mClockMutex, 1000);
    }
}

// ---- the power and storage poll --------------------------------------------

void ScreenControl::fileChange()
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    const QString text = hub->driverControl(ORDER_POWER_MODE).trimmed();
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (text.isEmpty() || !ok) {
        // A word that cannot be read says nothing about the batteries or the
        // lock switch: shutting down or locking on it would be wrong.
        if (mPowerReadFailures++ % kPowerFailureLogEvery == 0)
            qWarning() << "fileChange"
                       << "power word unreadable:" << text << "failures:" << mPowerReadFailures;
        return;
    }
    mPowerReadFailures = 0;
    const PowerWord word(quint32(value & 0xFFFFFFFFu));

    int p1;
    int p2;
    bool supply = false;
    if (word.onBattery) {
        p1 = ScreenModel::getPercentageDischarge(word.battery1Level);
        p2 = ScreenModel::getPercentageDischarge(word.battery2Level);
        const int count = mBatteryPollCount + 1;
        if (count <= 2) {
            mBatteryPollCount = count;
        } else {
            mBatteryPollCount = 3;
            setIsBattery1(true);
            setIsBattery2(true);
            if (p1 > mLastBattery1 && p1 - mLastBattery1 <= 10)
                p1 = mLastBattery1;
            if (p2 > mLastBattery2 && p2 - mLastBattery2 <= 10)
                p2 = mLastBattery2;
            if (mBootPage && p1 <= 20 && p2 <= 20) {
                if (mLowBatteryArmed) {
                    PromptWin::instance(PROMPT_LOW_BATTERY, true, false)->show();
                    mLowBatteryArmed = false;
                }
            } else {
                mLowBatteryArmed = true;
            }
            if (p1 + p2 <= 10) {
                qWarning() << "fileChange"
                           << "低电量关机";
                powerOff();
            }
        }
    } else {
        p1 = ScreenModel::getPercentageCharge(word.battery1Level);
        p2 = ScreenModel::getPercentageCharge(word.battery2Level);
        setIsBattery1(false);
        setIsBattery2(false);
        mBatteryPollCount = 0;
        supply = word.battery1State == 1 && word.battery2State == 1;
    }
    mLastBattery1 = p1;
    mLastBattery2 = p2;

    KespPort *server = KespPort::getInstance();
    if (supply != mSupplyOn) {
        mSupplyOn = supply;
        hub->driverControl(ORDER_SUPPLY_LED, supply);
        server->sendToKesp(core::KespPowerSupplyMode, supply);
    }
    if (p1 != mBatteryVal1 || p2 != mBatteryVal2) {
        setBatteryVal1(p1);
        setBatteryVal2(p2);
        server->sendToKesp(core::KespBattery, QStringLiteral("%1;%2").arg(p1).arg(p2));
    }

    server->setSDState(mSDState);
    if (mSDState && !mSdPath.isEmpty()) {
        const QString report = hub->execLinux(ORDER_DISK_FREE, mSdPath);
        if (!report.isEmpty()) {
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            const QStringList parts = report.split(blanks);
            if (parts.size() > 6) {
                const QString used = parts.at(4);
                const double percentage = used.left(used.size() - 1).toDouble();
                setSDVal(parts.at(3));
                setSDPercentage(percentage);
                server->setSDPercentage(percentage);
            }
        }
    }

    if (word.lockSwitch != mLockSwitch) {
        mLockSwitch = word.lockSwitch;
        switch (word.lockSwitch) {
        case 0:
            setKeyLock(true);
            hub->execLinux(ORDER_TOUCH_SCREEN, 0);
            setIsLock(true);
            break;
        case 1:
            setKeyLock(false);
            hub->execLinux(ORDER_TOUCH_SCREEN, 0);
            setIsLock(true);
            break;
        default:
            setKeyLock(false);
            hub->execLinux(ORDER_TOUCH_SCREEN, 1);
            setIsLock(false);
            break;
        }
    }
}

void ScreenControl::powerOff()
{
    // A run still writing its files would lose them: it stops first, then
    // what it wrote reaches the disks, then the power goes.
    emit sigStopBeforePowerOff();
    const platform::CommandResult synced = platform::runCommand(QStringLiteral("sync"), {});
    if (!synced.ok())
        qWarning() << "powerOff"
                   << "sync failed" << synced.exitCode << synced.err;
    ControlProtocol::getInstance()->execLinux(ORDER_POWER_OFF);
}

void ScreenControl::onSDMsg(bool state, QString val, double percentage, QString device)
{
    mSdPath = device;
    setSDState(state);
    setSDVal(val);
    setSDPercentage(percentage);
}

// ---- properties -------------------------------------------------------------

void ScreenControl::setTrigTime(const QString &value)
{
    if (mTrigTime == value)
        return;
    mTrigTime = value;
    emit sigTrigTime();
    if (mWaveItem)
        emit mWaveItem->sigTrigTime(value);
}

void ScreenControl::setInstantTime(const QString &value)
{
    if (mInstantTime == value)
        return;
    mInstantTime = value;
    emit sigInstantTime();
}

void ScreenControl::setAlarmDisplay(int value)
{
    qInfo() << "setAlarmDisplay" << value;
    if (mAlarmDisplay == value)
        return;
    mAlarmDisplay = value;
    emit sigAlarmDisplay();
}

void ScreenControl::setMonitorState(bool value)
{
    qInfo() << "setMonitorState" << value;
    if (mMonitorState == value)
        return;
    mMonitorState = value;
    showMonitoringInPrompts();
    emit sigMonitorState();
}

void ScreenControl::setKeyAllSaveData(const QJsonArray &value)
{
    mKeyAllSaveData = value;
    mModel.setLevel1(QStringLiteral("keyAllSaveData"), value, true);
    emit sigKeyAllSaveData();
}

void ScreenControl::setKeySaveData(const QJsonObject &value)
{
    mKeySaveData = value;
    if (!mKeyAllSaveData.contains(value)) {
        QJsonArray list = mKeyAllSaveData;
        while (list.size() >= kFormulaListMax)
            list.removeFirst();
        list.append(value);
        setKeyAllSaveData(list);
    }
    emit sigKeySaveData();
}

void ScreenControl::setDelKeySaveData(const QString &name)
{
    mDelKeySaveData = name;
    QJsonArray list = mKeyAllSaveData;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().contains(name)) {
            list.removeAt(i);
            break;
        }
    }
    setKeyAllSaveData(list);
    emit sigDelKeySaveData();
}

void ScreenControl::setSDState(bool value)
{
    if (mSDState == value)
        return;
    mSDState = value;
    emit sigSDState();
}

void ScreenControl::setSDVal(const QString &value)
{
    if (mSDVal == value)
        return;
    mSDVal = value;
    emit sigSDVal();
}

void ScreenControl::setSDPercentage(double value)
{
    if (sameDouble(mSDPercentage, value))
        return;
    mSDPercentage = value;
    emit sigSDPercentage();
}

void ScreenControl::setIsBattery1(bool value)
{
    if (mIsBattery1 == value)
        return;
    mIsBattery1 = value;
    emit sigIsBattery1();
}

void ScreenControl::setIsBattery2(bool value)
{
    if (mIsBattery2 == value)
        return;
    mIsBattery2 = value;
    emit sigIsBattery2();
}

void ScreenControl::setBatteryVal1(int value)
{
    if (mBatteryVal1 == value)
        return;
    mBatteryVal1 = value;
    emit sigBatteryVal1();
}

void ScreenControl::setBatteryVal2(int value)
{
    if (mBatteryVal2 == value)
        return;
    mBatteryVal2 = value;
    emit sigBatteryVal2();
}

void ScreenControl::setIsLock(bool value)
{
    if (mIsLock == value)
        return;
    mIsLock = value;
    emit sigIsLock();
}

void ScreenControl::setKeyLock(bool locked)
{
    if (mKeyLock == locked)
        return;
    mKeyLock = locked;
    emit sigKeyLock();
}

void ScreenControl::setFullScreen(bool state)
{
    qInfo() << "setFullScreen" << state;
    emit sigFullScreen(state);
}

void ScreenControl::setWifiState(bool value)
{
    if (mWifiState == value)
        return;
    mWifiState = value;
    emit sigWifiState();
}

void ScreenControl::setRemoteState(bool state)
{
    qInfo() << "setRemoteState" << state;
    if (mRemoteState == state)
        return;
    mRemoteState = state;
    emit sigRemoteState();
}

void ScreenControl::setRootVisible(bool visible)
{
    if (mRootVisible == visible)
        return;
    mRootVisible = visible;
    emit sigRootVisible();
}

void ScreenControl::setKeySelect(bool value)
{
    if (mKeySelect == value)
        return;
    mKeySelect = value;
    emit sigKeySelect();
}

void ScreenControl::setKeyFullScreen(bool fullScreen)
{
    if (mKeyFullScreen == fullScreen)
        return;
    mKeyFullScreen = fullScreen;
    emit sigKeyFullScreen();
}

void ScreenControl::setCurDate(const QString &value)
{
    if (mCurDate == value)
        return;
    mCurDate = value;
    emit sigCurDate();
}

void ScreenControl::setCurTime(const QString &value)
{
    if (mCurTime == value)
        return;
    mCurTime = value;
    emit sigCurTime();
}

void ScreenControl::setUiPrompt(bool value)
{
    if (mUiPrompt == value)
        return;
    mUiPrompt = value;
    emit sigUiPrompt();
}

void ScreenControl::setKespStateMsg(const QString &value)
{
    if (mKespStateMsg == value)
        return;
    mKespStateMsg = value;
    emit sigKespStateMsg();
}
