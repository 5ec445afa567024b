/*
 * Keeps the instrument's settings between the QML pages, the stored settings and the models that
 * act on the system. initArgs loads every value at start-up and puts it into force; afterwards the
 * pages write through the setters and the root object's signals reach the slots. Some setters
 * store and apply a value at once, while the network, FTP and NTP fields stay in memory until
 * their page is applied. The wired network has two sets of state: the octet lists the page shows,
 * and the mStatic values that are handed to the system. setRootObject connects the signals, the
 * NTP timer's timeout among them.
 */
#include "control/SystemSetupControl.h"

#include "control/RunLock.h"
#include "protocol/ControlProtocol.h"
#include "rpc/ProcessPorts.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>

namespace {

// The positions are read by onInitSetting: 0 parameters, 1 wireless units, 2 waveform data, 3
// wired network. By default parameters and waveform data are ticked.
const QList<bool> DefaultInitSetting { true, false, true, false };
// Year, month, day, hour, minute, second, as dateTimeOf reads them.
const QList<int> DefaultDateTime { 2000, 1, 1, 0, 0, 0 };
constexpr int DefaultBrightness = 3;
constexpr int DefaultAutoOffTime = 1;
const QStringList DefaultIp { "192", "168", "1", "1" };
const QStringList DefaultMask { "255", "255", "255", "0" };
const QStringList DefaultGateway { "192", "168", "1", "1" };
const QStringList DefaultDns { "0", "0", "0", "0" };
const QString DefaultFtpSerLoginName = QStringLiteral("admin");
constexpr int DefaultFtpSerTimeOut = 30;
constexpr int DefaultFtpCliTimeOut = 10;

// The stored address lists, with their defaults, in the order of the file.
struct AddressKey
{
    const char *key;
    // A reference, so the list it names has to live as long as the table; the constants above do.
    const QStringList &fallback;
};
// loadArgs tells the rows apart by key, and its last branch takes whatever is left as the second
// DNS. A new row therefore needs its own branch there.
const AddressKey AddressKeys[] = {
    { "tcpIp", DefaultIp },
    { "tcpSubMask", DefaultMask },
    { "tcpGateway", DefaultGateway },
    { "tcpDNS1", DefaultDns },
    { "tcpDNS2", DefaultDns },
};

QJsonArray boolArray(const QList<bool> &list)
{
    QJsonArray array;
    for (bool b : list)
        array.append(b);
    return array;
}

QJsonArray intArray(const QList<int> &list)
{
    QJsonArray array;
    for (int i : list)
        array.append(i);
    return array;
}

// The stored array as `count` booleans; false when it is anything else.
bool readBools(const QJsonValue &value, int count, QList<bool> &out)
{
    if (!value.isArray() || value.toArray().size() != count)
        return false;
    QList<bool> list;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isBool())
            return false;
        list << v.toBool();
    }
    // Written only when every element fits, so the caller can pass its default in and still has it
    // after a failure.
    out = list;
    return true;
}

// The stored array as `count` whole numbers; false when it is anything else.
bool readInts(const QJsonValue &value, int count, QList<int> &out)
{
    if (!value.isArray() || value.toArray().size() != count)
        return false;
    QList<int> list;
    for (const QJsonValue &v : value.toArray()) {
        // Anything that is not a number reads as 0.5 and fails as well. A stored 12.0 passes as
        // 12, while 12.5 is cut to 12, differs from the original and refuses the whole list.
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != double(int(d)))
            return false;
        list << int(d);
    }
    out = list;
    return true;
}

// The clock a date list stands for; invalid unless it is six numbers of a
// real date and time.
QDateTime dateTimeOf(const QList<int> &list)
{
    if (list.size() != 6)
        return QDateTime();
    const QDate date(list.at(0), list.at(1), list.at(2));
    const QTime time(list.at(3), list.at(4), list.at(5), 0);
    // QDate and QTime check the ranges themselves, so { 2023, 2, 30, 0, 0, 0 } or an hour of 24
    // gives an invalid result instead of rolling over to another day.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace

SystemSetupControl::SystemSetupControl(QObject *parent)
    : QObject(parent)
    , mNtpTimer(new QTimer)
{
    // Single shot because the waits differ: onNtpTimeout works out the next one each time and
    // starts the timer again.
    mNtpTimer->setSingleShot(true);
    connect(&mNtpModel, &SystemSetupNTPModel::sigSyncResult, this,
        &SystemSetupControl::onNtpSyncResult);
    mModel.setPortLinks(processPorts());
}

SystemSetupControl::~SystemSetupControl()
{
    // The timer was made without a parent, so Qt does not delete it with this object.
    delete mNtpTimer;
}

void SystemSetupControl::init(
    QGuiApplication &app, QQmlApplicationEngine &engine, SystemMessage *message)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SystemSetupControl"), this);
    mSystemMessage = message;
    mModel.setAppAndEngine(app, engine);
}

void SystemSetupControl::setRootObject(QObject *root)
{
    mRootObject = root;
    // Connected here and not in the constructor: a schedule started by initArgs has no effect
    // until this has run.
    connect(mNtpTimer, &QTimer::timeout, this, &SystemSetupControl::onNtpTimeout);
    // The addresses the model reports only change what the page shows. The stored lists and the
    // mStatic values stay as they are, so switching DHCP off can still return to them.
    connect(&mModel, &SystemSetupModel::sigNetwork, this,
        [this](QStringList ip, QStringList mask, QStringList gateway, QStringList dns1,
            QStringList dns2) {
            setTcpIp(ip);
            setTcpSubMask(mask);
            setTcpGateway(gateway);
            setTcpDNS1(dns1);
            setTcpDNS2(dns2);
        });
    connect(&mModel, &SystemSetupModel::sigAutoLcdTimeOut, this, [this] { setLCDTurnOff(true); });
    // Matched by text at run time, so names and argument types have to agree with the QML root
    // exactly. Mind the similar names: sigApply belongs to Wi-Fi, sigApplys to NTP.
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
    // Has to come first: startNtpSchedule below works from the switch, interval and server address
    // that are loaded here.
    loadArgs();
    ControlProtocol *hub = ControlProtocol::getInstance();
    setMacAddress(hub->getWifiMac());
    setSsid(hub->getHostWifiName());
    // Only here, not in loadArgs: a stored false sends nothing at start-up.
    setGpsSwitch(mModel.getLevel1(QStringLiteral("gpsSwitch")).toBool());
    // A schedule the user applied in an earlier run is still wanted.
    startNtpSchedule();
}

// ---- loading and factory values --------------------------------------------

QStringList SystemSetupControl::storedOctets(const QString &key, const QStringList &fallback) const
{
    const QStringList list = mModel.getLevel1(key).toStringList();
    // The list is taken or replaced as a whole. With "192", "168", "1", "300" stored, the result
    // is the complete fallback and not three stored octets with a repaired fourth.
    if (isValidOctets(list))
        return list;
    // A key that was never stored is normal on a first start and gives no warning.
    if (mModel.json.contains(key))
        qWarning() << "system settings:" << key << "is not four octets, the default is used";
    return fallback;
}

void SystemSetupControl::loadArgs()
{
    const QJsonObject &json = mModel.json;
    auto has = [&json](const char *key) { return json.contains(QLatin1String(key)); };
    auto value = [this](const char *key) { return mModel.getLevel1(QLatin1String(key)); };

    // Starts as the default because readBools leaves it untouched when the stored array does not
    // fit.
    QList<bool> initSetting = DefaultInitSetting;
    if (has("initSetting") && !readBools(json.value("initSetting"), 4, initSetting))
        qWarning() << "system settings: initSetting is not four booleans, the default is used";
    setInitSetting(initSetting);

    // The date last set by hand is shown again; the clock is not set.
    QList<int> dateTime = DefaultDateTime;
    if (has("dateTime") && !readInts(json.value("dateTime"), 6, dateTime))
        qWarning() << "system settings: dateTime is not six integers, the default is used";
    // Assigned directly, since setDateTime would hand this old date to changeTime.
    mDateTime = dateTime;
    emit sigDateTime();

    setSelfTest(has("selfTest") ? value("selfTest").toInt() : 0);
    setAutoStartMeas(has("autoStartMeas") ? value("autoStartMeas").toBool() : false);
    // Not a stored setting: each start begins with the display not turned off, whatever happened
    // in the last run.
    setLCDTurnOff(false);
    setLCDAutoOff(has("lcdAutoOff") ? value("lcdAutoOff").toBool() : false);

    int autoOffTime = has("autoOffTime") ? value("autoOffTime").toInt() : DefaultAutoOffTime;
    // Checked here although the setter checks too: the setter only refuses, which would leave the
    // member at its initial value instead of the default.
    if (autoOffTime < MinAutoOffTime || autoOffTime > MaxAutoOffTime) {
        qWarning() << "system settings: autoOffTime" << autoOffTime << "out of range";
        autoOffTime = DefaultAutoOffTime;
    }
    setAutoOffTime(autoOffTime);
    int brightness = has("brightness") ? value("brightness").toInt() : DefaultBrightness;
    if (brightness < MinBrightness || brightness > MaxBrightness) {
        qWarning() << "system settings: brightness" << brightness << "out of range";
        brightness = DefaultBrightness;
    }
    setBrightness(brightness);
    setLanguage(has("language") ? value("language").toInt() : 0);
    setWaveBgColor(has("waveBgColor") ? value("waveBgColor").toInt() : 0);
    setOperationError(has("operationError") ? value("operationError").toBool() : false);
    setPowerFilter(has("powerFilter") ? value("powerFilter").toInt() : 0);

    // The stored address lists are also the static address to apply.
    for (const AddressKey &entry : AddressKeys) {
        const QString key = QLatin1String(entry.key);
        const QStringList list = storedOctets(key, entry.fallback);
        // Separates a missing key from a damaged one. A missing key shows the default on the page
        // but leaves the mStatic value alone; a damaged key counts as stored, so its fallback also
        // becomes the static value.
        const bool stored = has(entry.key);
        if (key == QLatin1String("tcpIp")) {
            setTcpIp(list);
            if (stored)
                mStaticIp = dottedText(list);
        } else if (key == QLatin1String("tcpSubMask")) {
            setTcpSubMask(list);
            if (stored)
                mStaticPrefix = maskPrefix(list);
        } else if (key == QLatin1String("tcpGateway")) {
            setTcpGateway(list);
            if (stored)
                mStaticGateway = dottedText(list);
        } else if (key == QLatin1String("tcpDNS1")) {
            setTcpDNS1(list);
            if (stored)
                mStaticDns1 = dottedText(list);
        } else {
            setTcpDNS2(list);
            if (stored)
                mStaticDns2 = dottedText(list);
        }
    }

    // The network is set up before loading goes on, without the busy window.
    mTcpDHCP = has("tcpDHCP") ? value("tcpDHCP").toBool() : false;
    emit sigTcpDHCP();
    // The static values go along with DHCP as well, just as in setTcpDHCP, so they have to be
    // filled by the loop above before either branch runs.
    if (mTcpDHCP) {
        mModel.tcpDHCP(true, mStaticIp, mStaticPrefix, mStaticGateway, mStaticDns1, mStaticDns2);
    } else {
        // Writes the checked lists back, so a damaged or missing address key holds its default
        // from now on.
        getOrSetIpMsg(false);
        mModel.setNetwork(mStaticIp, mStaticPrefix, mStaticGateway, mStaticDns1, mStaticDns2);
    }

    // The FTP setters only fill the fields. The server account is set in onFtpSerEnter and the
    // client connects in onFtpClientConn, so loading does neither.
    setFtpSerLoginName(
        has("ftpSerLoginName") ? value("ftpSerLoginName").toString() : DefaultFtpSerLoginName);
    setFtpSerPassword(has("ftpSerPassword") ? value("ftpSerPassword").toString() : QString());
    setFtpSerTimeOut(has("ftpSerTimeOut") ? value("ftpSerTimeOut").toInt() : DefaultFtpSerTimeOut);
    setFtpCliServer(has("ftpCliServer") ? value("ftpCliServer").toString() : QString());
    setFtpCliLoginName(has("ftpCliLoginName") ? value("ftpCliLoginName").toString() : QString());
    setFtpCliPassword(has("ftpCliPassword") ? value("ftpCliPassword").toString() : QString());
    setFtpCliPassive(has("ftpCliPassive") ? value("ftpCliPassive").toBool() : false);
    setFtpCliTimeOut(has("ftpCliTimeOut") ? value("ftpCliTimeOut").toInt() : DefaultFtpCliTimeOut);

    // Always acts: every start-up switches the wireless units' link on or off.
    setWifiFunction(has("wifiFunction") ? value("wifiFunction").toBool() : false);

    setNtp(has("ntp") ? value("ntp").toBool() : false);
    setSyncTiming(has("syncTiming") ? value("syncTiming").toInt() : 0);
    // The key is "syncBefTiming" although the member is mSyncBefStart. Loading, resetting and
    // applying all have to use this same text, or the stored choice is lost.
    setSyncBefStart(has("syncBefTiming") ? value("syncBefTiming").toBool() : false);
    setSerAddress(has("serAddress") ? value("serAddress").toString() : QString());
}

// Puts the factory values back for part 0 of the initialisation. The wired network and Wi-Fi are
// left to initTcpIp and initWifi, which are separate parts, and the language and the date are
// kept.
void SystemSetupControl::initProperty()
{
    setInitSetting(DefaultInitSetting);
    setSelfTest(0);
    setAutoStartMeas(false);
    setLCDTurnOff(false);
    setLCDAutoOff(false);
    setAutoOffTime(DefaultAutoOffTime);
    setBrightness(DefaultBrightness);
    setWaveBgColor(0);
    setOperationError(false);
    setPowerFilter(0);

    setFtpSerLoginName(DefaultFtpSerLoginName);
    setFtpSerPassword(QString());
    setFtpSerTimeOut(DefaultFtpSerTimeOut);
    // The setters above this group store their values themselves; the FTP and NTP ones only change
    // memory, so their keys are written out here. Within a group only the last call passes true,
    // so a new key belongs before it.
    mModel.setLevel1(QStringLiteral("ftpSerLoginName"), mFtpSerLoginName, false);
    mModel.setLevel1(QStringLiteral("ftpSerPassword"), mFtpSerPassword, false);
    mModel.setLevel1(QStringLiteral("ftpSerTimeOut"), mFtpSerTimeOut, true);

    // The client is disconnected while its fields are still filled, before they are cleared.
    mModel.ftpClientDisConn(false);
    setFtpCliServer(QString());
    setFtpCliLoginName(QString());
    setFtpCliPassword(QString());
    setFtpCliPassive(false);
    setFtpCliTimeOut(DefaultFtpCliTimeOut);
    mModel.setLevel1(QStringLiteral("ftpCliServer"), mFtpCliServer, false);
    mModel.setLevel1(QStringLiteral("ftpCliLoginName"), mFtpCliLoginName, false);
    mModel.setLevel1(QStringLiteral("ftpCliPassword"), mFtpCliPassword, false);
    mModel.setLevel1(QStringLiteral("ftpCliPassive"), mFtpCliPassive, false);
    mModel.setLevel1(QStringLiteral("ftpCliTimeOut"), mFtpCliTimeOut, true);

    setNtp(false);
    setSyncTiming(0);
    setSyncBefStart(false);
    setSerAddress(QString());
    // The NTP setters do not touch a running schedule. Without this stop the timer would still
    // fire once more and ask the server, now with an empty address.
    mNtpTimer->stop();
    mModel.setLevel1(QStringLiteral("ntp"), mNtp, false);
    mModel.setLevel1(QStringLiteral("syncTiming"), mSyncTiming, false);
    mModel.setLevel1(QStringLiteral("syncBefTiming"), mSyncBefStart, false);
    mModel.setLevel1(QStringLiteral("serAddress"), mSerAddress, true);

    setGpsSwitch(false);
}

// ---- input -----------------------------------------------------------------

bool SystemSetupControl::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // A touch that no item takes as a mouse press is still a person at
    // the screen.
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        restartAutoOff();
        break;
    default:
        break;
    }
    // False lets the event travel on to its receiver; returning true here would swallow the user's
    // touches and keys.
    return false;
}

void SystemSetupControl::restartAutoOff()
{
    // Goes straight to the model, because setAutoOffTime returns early when the time is unchanged,
    // and here it always is.
    mModel.setAutoLCDTime(mAutoOffTime);
}

// ---- "Comm Setting" --------------------------------------------------------

void SystemSetupControl::setInitSetting(const QList<bool> &value)
{
    // onInitSetting picks the parts by position, so a list of any other length is refused and the
    // old choice stays.
    if (value.size() != DefaultInitSetting.size()) {
        qWarning() << "setInitSetting refused" << value;
        return;
    }
    if (mInitSetting == value)
        return;
    mInitSetting = value;
    qInfo() << "setInitSetting" << value;
    mModel.setLevel1(QStringLiteral("initSetting"), boolArray(value), true);
    emit sigInitSetting();
}

void SystemSetupControl::setDateTime(const QList<int> &value)
{
    // There is no equality check on purpose of use: the clock has moved on since the last entry,
    // so the same values entered again have to set it again.
    const QDateTime dateTime = dateTimeOf(value);
    if (!dateTime.isValid()) {
        qWarning() << "setDateTime refused" << value;
        return;
    }
    mDateTime = value;
    qInfo() << "setDateTime" << value;
    // The person who asked for the clock is told when it was not set; the
    // entry is kept, so the next try starts from it.
    if (!mNtpModel.changeTime(dateTime))
        PromptWin::instance(PROMPT_CLOCK_NOT_SET, true, false)->show();
    mModel.setLevel1(QStringLiteral("dateTime"), intArray(value), true);
    emit sigDateTime();
}

void SystemSetupControl::setSelfTest(int value)
{
    if (mSelfTest == value)
        return;
    mSelfTest = value;
    qInfo() << "setSelfTest" << value;
    mModel.setLevel1(QStringLiteral("selfTest"), value, true);
    emit sigSelfTest();
}

void SystemSetupControl::setAutoStartMeas(bool value)
{
    if (mAutoStartMeas == value)
        return;
    mAutoStartMeas = value;
    mModel.setLevel1(QStringLiteral("autoStartMeas"), value, true);
    emit sigAutoStartMeas();
}

void SystemSetupControl::setLCDTurnOff(bool value)
{
    // Neither compared nor stored. Each call reaches the model, also when the auto-off wait asks
    // for a state this member already holds.
    mLCDTurnOff = value;
    mModel.setLCDSwitch(value);
    emit sigLCDTurnOff();
}

void SystemSetupControl::setLCDAutoOff(bool value)
{
    if (mLCDAutoOff == value)
        return;
    mLCDAutoOff = value;
    mModel.setAutoLCDSwitch(value);
    mModel.setLevel1(QStringLiteral("lcdAutoOff"), value, true);
    emit sigLCDAutoOff();
}

void SystemSetupControl::setAutoOffTime(int value)
{
    if (value < MinAutoOffTime || value > MaxAutoOffTime) {
        qWarning() << "setAutoOffTime refused" << value;
        return;
    }
    if (mAutoOffTime == value)
        return;
    mAutoOffTime = value;
    mModel.setAutoLCDTime(value);
    mModel.setLevel1(QStringLiteral("autoOffTime"), value, true);
    emit sigAutoOffTime();
}

void SystemSetupControl::setBrightness(int value)
{
    // Refused and not clamped: the old brightness stays in force and no signal is sent. loadArgs
    // therefore replaces a bad stored value before it calls this.
    if (value < MinBrightness || value > MaxBrightness) {
        qWarning() << "setBrightness refused" << value;
        return;
    }
    if (mBrightness == value)
        return;
    mBrightness = value;
    mModel.setBrightness(value);
    mModel.setLevel1(QStringLiteral("brightness"), value, true);
    emit sigBrightness();
}

void SystemSetupControl::setLanguage(int value)
{
    if (mLanguage == value)
        return;
    mLanguage = value;
    mModel.setLanguage(value);
    mModel.setLevel1(QStringLiteral("language"), value, true);
    emit sigLanguage();
}

void SystemSetupControl::setWaveBgColor(int value)
{
    if (mWaveBgColor == value)
        return;
    mWaveBgColor = value;
    qInfo() << "setWaveBgColor" << value;
    mModel.setLevel1(QStringLiteral("waveBgColor"), value, true);
    emit sigWaveBgColor();
}

void SystemSetupControl::setOperationError(bool value)
{
    if (mOperationError == value)
        return;
    mOperationError = value;
    mModel.setLevel1(QStringLiteral("operationError"), value, true);
    emit sigOperationError();
}

void SystemSetupControl::setPowerFilter(int value)
{
    // Equality is tested first, so setting the present value again during a run ends here and does
    // not count as a refused change.
    if (mPowerFilter == value || refusedWhileLocked(mTestState, "powerFilter", value))
        return;
    mPowerFilter = value;
    qInfo() << "setPowerFilter" << value;
    mModel.setLevel1(QStringLiteral("powerFilter"), value, true);
    emit sigPowerFilter();
}

void SystemSetupControl::setGpsSwitch(bool value)
{
    if (mGpsSwitch == value)
        return;
    mGpsSwitch = value;
    // Stored before the model is told. Setting the value already held does neither, which is why a
    // stored false sends nothing when the switch is still off.
    mModel.setLevel1(QStringLiteral("gpsSwitch"), value, true);
    mModel.setGpsSwitch(value);
    emit sigGpsSwitch();
}

// ---- Wi-Fi -----------------------------------------------------------------

void SystemSetupControl::setWifiFunction(bool value)
{
    mWifiFunction = value;
    // The busy window is shown before the link is switched and closed only after the choice is
    // stored, so it spans the whole change.
    MessageWin::getInstance(MSG_SETTING)->showWin();
    ControlProtocol::getInstance()->setWifiState(value);
    mModel.setLevel1(QStringLiteral("wifiFunction"), value, true);
    MessageWin::getInstance(MSG_SETTING)->closeWin();
    emit sigWifiFunction();
}

void SystemSetupControl::initWifi()
{
    setWifiFunction(false);
}

void SystemSetupControl::setSsid(const QString &value)
{
    // Only mirrors the hotspot name for the page; nothing is stored, and the signal is sent even
    // for an equal name.
    mSsid = value;
    emit sigSsid();
}

// ---- setters that only store and notify ------------------------------------

#define KORVANTA_GUARDED_SETTER(Type, Name)                                                        \
    void SystemSetupControl::set##Name(Type value)                                                 \
    {                                                                                              \
        if (m##Name == value)                                                                      \
            return;                                                                                \
        m##Name = value;                                                                           \
        emit sig##Name();                                                                          \
    }

// Each line needs a member, a setter and a signal of that name in the class: MacAddress gives
// mMacAddress, setMacAddress and sigMacAddress. Nothing is written to the settings here. The
// address, FTP and NTP fields are stored by onTcpBing, onFtpSerEnter, onFtpClientConn and
// onNTPApply, so a new field that has to survive a restart needs a line there and in loadArgs.
KORVANTA_GUARDED_SETTER(const QString &, MacAddress)
KORVANTA_GUARDED_SETTER(const QStringList &, TcpIp)
KORVANTA_GUARDED_SETTER(const QStringList &, TcpSubMask)
KORVANTA_GUARDED_SETTER(const QStringList &, TcpGateway)
KORVANTA_GUARDED_SETTER(const QStringList &, TcpDNS1)
KORVANTA_GUARDED_SETTER(const QStringList &, TcpDNS2)
KORVANTA_GUARDED_SETTER(const QString &, FtpSerLoginName)
KORVANTA_GUARDED_SETTER(const QString &, FtpSerPassword)
KORVANTA_GUARDED_SETTER(int, FtpSerTimeOut)
KORVANTA_GUARDED_SETTER(const QString &, FtpCliServer)
KORVANTA_GUARDED_SETTER(const QString &, FtpCliLoginName)
KORVANTA_GUARDED_SETTER(const QString &, FtpCliPassword)
KORVANTA_GUARDED_SETTER(bool, FtpCliPassive)
KORVANTA_GUARDED_SETTER(int, FtpCliTimeOut)
KORVANTA_GUARDED_SETTER(bool, FtpCliConnState)
KORVANTA_GUARDED_SETTER(bool, Ntp)
KORVANTA_GUARDED_SETTER(bool, SyncBefStart)
KORVANTA_GUARDED_SETTER(const QString &, SerAddress)
KORVANTA_GUARDED_SETTER(bool, KeyWave)
KORVANTA_GUARDED_SETTER(bool, KeySet)
KORVANTA_GUARDED_SETTER(bool, KeyFile)
KORVANTA_GUARDED_SETTER(bool, KeyPower)
KORVANTA_GUARDED_SETTER(bool, KeyUnitSub)
KORVANTA_GUARDED_SETTER(bool, KeyUnitAdd)
KORVANTA_GUARDED_SETTER(bool, KeyChSub)
KORVANTA_GUARDED_SETTER(bool, KeyChAdd)
KORVANTA_GUARDED_SETTER(bool, KeyUpShift)
KORVANTA_GUARDED_SETTER(bool, KeyDownShift)
KORVANTA_GUARDED_SETTER(bool, KeyLeftShift)
KORVANTA_GUARDED_SETTER(bool, KeyRightShift)
KORVANTA_GUARDED_SETTER(bool, KeyEnterShift)
KORVANTA_GUARDED_SETTER(bool, KeyEsc)
KORVANTA_GUARDED_SETTER(bool, KeySelect)
KORVANTA_GUARDED_SETTER(bool, KeyMonitor)
KORVANTA_GUARDED_SETTER(bool, KeyQuick)
KORVANTA_GUARDED_SETTER(bool, KeyLeft)
KORVANTA_GUARDED_SETTER(bool, KeyLeftLeft)
KORVANTA_GUARDED_SETTER(bool, KeyRight)
KORVANTA_GUARDED_SETTER(bool, KeyRightRight)
KORVANTA_GUARDED_SETTER(bool, KeySave)
KORVANTA_GUARDED_SETTER(bool, KeyStart)
KORVANTA_GUARDED_SETTER(bool, KeyStop)
KORVANTA_GUARDED_SETTER(bool, KeyStartOrStop)

#undef KORVANTA_GUARDED_SETTER

void SystemSetupControl::setSyncTiming(int value)
{
    // Changes the interval in memory only. A running timer keeps its old wait until onNTPApply
    // starts the schedule again.
    if (mSyncTiming == value)
        return;
    mSyncTiming = value;
    qInfo() << "setSyncTiming" << value;
    emit sigSyncTiming();
}

// ---- actions ---------------------------------------------------------------

void SystemSetupControl::promptInitLock() const
{
    promptRunLocked(PROMPT_NO_INIT_WHILE_STORING);
}

void SystemSetupControl::promptRunLock() const
{
    promptRunLocked();
}

// Resets the parts ticked in mInitSetting, once no run is active and the user has agreed. The
// chosen parts run one after the other under one busy window. With the default { true, false,
// true, false }, first the waveform data signal is sent and then the parameters are reset.
void SystemSetupControl::onInitSetting()
{
    if (mTestState) {
        refuseRunLocked(QStringLiteral("initialisation"), PROMPT_NO_INIT_WHILE_STORING);
        return;
    }
    // exec waits for the answer, so nothing below runs until the user has accepted; closing or
    // rejecting the prompt leaves everything as it is.
    if (PromptWin::instance(PROMPT_ASK_INIT, true, true)->exec() != QDialog::Accepted)
        return;
    MessageWin::getInstance(MSG_INITIALIZING)->showWin();
    // A copy, because initProperty puts mInitSetting itself back to the default. The parts to run
    // have to be those the user ticked, whatever the order below.
    const QList<bool> parts = mInitSetting;
    if (parts.value(1)) {
        emit sigInitWirelessUnit();
        // Called directly, while the wireless units' own reset is left to whoever listens to the
        // signal sent just before.
        initWifi();
    }
    if (parts.value(2))
        emit sigInitWaveformData();
    if (parts.value(3))
        initTcpIp();
    if (parts.value(0)) {
        // The signal follows the reset, so its listeners already find the factory values in this
        // object.
        initProperty();
        emit sigInitSetParamenters();
    }
    MessageWin::getInstance(MSG_INITIALIZING)->closeWin();
}

void SystemSetupControl::onSelfTest(bool state)
{
    qInfo() << "onSelfTest" << state;
    // Set in both directions, but the marks are cleared only on entering. After leaving, they stay
    // as they were until the next test begins. A key added to the macro list above also has to
    // join the list below.
    mKeyTestMode = state;
    if (!state)
        return;
    // The key-test page starts with every key unmarked.
    for (void (SystemSetupControl::*set)(bool) : { &SystemSetupControl::setKeyWave,
             &SystemSetupControl::setKeySet, &SystemSetupControl::setKeyFile,
             &SystemSetupControl::setKeyPower, &SystemSetupControl::setKeyUnitSub,
             &SystemSetupControl::setKeyUnitAdd, &SystemSetupControl::setKeyChSub,
             &SystemSetupControl::setKeyChAdd, &SystemSetupControl::setKeyUpShift,
             &SystemSetupControl::setKeyDownShift, &SystemSetupControl::setKeyLeftShift,
             &SystemSetupControl::setKeyRightShift, &SystemSetupControl::setKeyEnterShift,
             &SystemSetupControl::setKeyEsc, &SystemSetupControl::setKeySelect,
             &SystemSetupControl::setKeyMonitor, &SystemSetupControl::setKeyQuick,
             &SystemSetupControl::setKeyLeft, &SystemSetupControl::setKeyLeftLeft,
             &SystemSetupControl::setKeyRight, &SystemSetupControl::setKeyRightRight,
             &SystemSetupControl::setKeySave, &SystemSetupControl::setKeyStart,
             &SystemSetupControl::setKeyStop, &SystemSetupControl::setKeyStartOrStop })
        (this->*set)(false);
}

void SystemSetupControl::onWifiApply()
{
}

void SystemSetupControl::onNTPSyncNow()
{
    // Uses the address as it stands in the field, applied or not. The outcome comes back through
    // onNtpSyncResult, which writes the text for the page.
    if (mNtp) {
        mNtpModel.connServer(mSerAddress);
        return;
    }
    // "Sync Now" with synchronisation switched off does nothing but say so.
    mNtpSyncResult = tr("NTP is off");
    emit sigNtpSyncResult();
}

void SystemSetupControl::onNtpSyncResult(int result, QDateTime time)
{
    // The time is used only for a successful sync. Codes without a case of their own fall to the
    // general failure text, so the page gets an answer for each result.
    switch (result) {
    case SystemSetupNTPModel::SyncOk:
        mNtpSyncResult
            = tr("NTP: clock set %1").arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        break;
    case SystemSetupNTPModel::SyncNoReply:
        mNtpSyncResult = tr("NTP: no reply");
        break;
    case SystemSetupNTPModel::SyncNotFound:
        mNtpSyncResult = tr("NTP: server not found");
        break;
    case SystemSetupNTPModel::SyncClockNotSet:
        mNtpSyncResult = tr("NTP: clock not set");
        break;
    default:
        mNtpSyncResult = tr("NTP: sync failed");
        break;
    }
    qInfo() << "onNtpSyncResult" << result << mNtpSyncResult;
    emit sigNtpSyncResult();
}

void SystemSetupControl::onNTPApply()
{
    // Stored before the address is checked: a name that cannot be resolved now is still kept, and
    // initArgs tries the schedule with it at the next start.
    mModel.setLevel1(QStringLiteral("ntp"), mNtp, false);
    mModel.setLevel1(QStringLiteral("syncTiming"), mSyncTiming, false);
    mModel.setLevel1(QStringLiteral("syncBefTiming"), mSyncBefStart, false);
    mModel.setLevel1(QStringLiteral("serAddress"), mSerAddress, true);
    // This lookup blocks the calling thread until it is answered or fails.
    const QHostInfo info = QHostInfo::fromName(mSerAddress);
    qInfo() << "--------k--------";
    qInfo() << "onNTPApply" << mSerAddress << info.addresses();
    // An unresolved address matters only with NTP switched on. With it off the code goes on to
    // startNtpSchedule, which then stops the old timer.
    if (mNtp && info.addresses().isEmpty()) {
        // The schedule is left as it was.
        PromptWin::instance(PROMPT_NTP_ADDRESS_INVALID, true, false)->show();
        return;
    }
    startNtpSchedule();
}

void SystemSetupControl::startNtpSchedule()
{
    // Stopped before the checks, so switching NTP off, choosing interval 0 or clearing the address
    // also ends a schedule that was running.
    mNtpTimer->stop();
    if (!mNtp || mSyncTiming == 0)
        return;
    if (mSerAddress.trimmed().isEmpty()) {
        qWarning() << "NTP schedule not started: no server address";
        return;
    }
    // The wait is at most about a day: 24 hours are 86,400,000 ms, which fits the int the timer
    // takes.
    mNtpTimer->start(int(ntpTimer()));
}

// Gives the milliseconds to the next sync: the next full hour for interval 1, otherwise the coming
// midnight. At 14:20:30 the hourly wait is 2370 s, so 2,370,000 ms; the daily one is 34,770 s.
// mNow, when set, replaces the system clock.
quint64 SystemSetupControl::ntpTimer()
{
    const QDateTime now = mNow ? mNow() : QDateTime::currentDateTime();
    // Built as a local date and time, so a day of 23 or 25 hours at a clock change is counted with
    // its real length.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), Qt::LocalTime);
    qint64 seconds = now.secsTo(midnight);
    if (mSyncTiming == 1) {
        const int hour = (now.time().hour() + 1) % 24;
        // From 23:00 on the next full hour is 0, which as a plain time lies before now and would
        // give a negative wait. The seconds to midnight worked out above are the right ones then:
        // 3000 s at 23:10.
        if (hour != 0)
            seconds = now.time().secsTo(QTime(hour, 0));
    }
    qInfo() << "ntpTimer" << seconds;
    return quint64(seconds) * 1000;
}

void SystemSetupControl::onNtpTimeout()
{
    mNtpModel.connServer(mSerAddress);
    // Started again at once without waiting for the reply, so a failed sync does not end the
    // schedule; the next try comes at the next hour or midnight.
    mNtpTimer->start(int(ntpTimer()));
}

void SystemSetupControl::initUI(bool)
{
}

// ---- wired network ---------------------------------------------------------

bool SystemSetupControl::isValidOctets(const QStringList &octets)
{
    if (octets.size() != 4)
        return false;
    for (const QString &octet : octets) {
        if (octet.isEmpty() || octet.size() > 3)
            return false;
        for (const QChar c : octet) {
            // Compared as characters because toInt alone would also take a sign or surrounding
            // blanks, such as "+5".
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (octet.toInt() > 255)
            return false;
    }
    return true;
}

QString SystemSetupControl::dottedText(const QStringList &octets)
{
    // As numbers, so "010" reads 10 and never as an octal 8.
    QStringList numbers;
    // Expects octets that isValidOctets has accepted; text that is no number would turn into 0
    // here without notice. "192", "168", "001", "010" becomes 192.168.1.10.
    for (const QString &octet : octets)
        numbers << QString::number(octet.toInt());
    return numbers.join(QLatin1Char('.'));
}

int SystemSetupControl::maskPrefix(const QStringList &mask)
{
    int prefix = 0;
    for (const QString &octet : mask) {
        if (octet == QLatin1String("0"))
            break;
        prefix += 8;
    }
    return prefix;
}

void SystemSetupControl::takeStaticFromLists()
{
    // Makes the shown lists the static address. Call it only with checked lists that the user has
    // applied: with DHCP on they may hold addresses the model reported.
    mStaticIp = dottedText(mTcpIp);
    mStaticPrefix = maskPrefix(mTcpSubMask);
    mStaticGateway = dottedText(mTcpGateway);
    mStaticDns1 = dottedText(mTcpDNS1);
    mStaticDns2 = dottedText(mTcpDNS2);
}

void SystemSetupControl::getOrSetIpMsg(bool get)
{
    // True reads the settings into the shown lists, dropping edits that were not applied; false
    // writes the shown lists to the settings. Neither direction changes the network or the mStatic
    // values.
    if (get) {
        setTcpIp(storedOctets(QStringLiteral("tcpIp"), DefaultIp));
        setTcpSubMask(storedOctets(QStringLiteral("tcpSubMask"), DefaultMask));
        setTcpGateway(storedOctets(QStringLiteral("tcpGateway"), DefaultGateway));
        setTcpDNS1(storedOctets(QStringLiteral("tcpDNS1"), DefaultDns));
        setTcpDNS2(storedOctets(QStringLiteral("tcpDNS2"), DefaultDns));
        return;
    }
    mModel.setLevel1(QStringLiteral("tcpIp"), QJsonArray::fromStringList(mTcpIp), false);
    mModel.setLevel1(QStringLiteral("tcpSubMask"), QJsonArray::fromStringList(mTcpSubMask), false);
    mModel.setLevel1(QStringLiteral("tcpGateway"), QJsonArray::fromStringList(mTcpGateway), false);
    mModel.setLevel1(QStringLiteral("tcpDNS1"), QJsonArray::fromStringList(mTcpDNS1), false);
    mModel.setLevel1(QStringLiteral("tcpDNS2"), QJsonArray::fromStringList(mTcpDNS2), true);
}

void SystemSetupControl::setTcpDHCP(bool value)
{
    if (mTcpDHCP == value)
        return;
    mTcpDHCP = value;
    MessageWin::getInstance(MSG_SETTING)->showWin();
    // The static values are passed both ways, so switching DHCP off has an address to go back to.
    mModel.tcpDHCP(value, mStaticIp, mStaticPrefix, mStaticGateway, mStaticDns1, mStaticDns2);
    if (!value)
        getOrSetIpMsg(true);
    mModel.setLevel1(QStringLiteral("tcpDHCP"), value, true);
    MessageWin::getInstance(MSG_SETTING)->closeWin();
    emit sigTcpDHCP();
}

void SystemSetupControl::onTcpBing()
{
    // All five lists are checked before the first one is used, so one bad octet stops the whole
    // change.
    for (const QStringList *list : { &mTcpIp, &mTcpSubMask, &mTcpGateway, &mTcpDNS1, &mTcpDNS2 }) {
        if (!isValidOctets(*list)) {
            // Nothing half-applied: the page shows what is in force again.
            qWarning() << "onTcpBing refused the address list" << *list;
            getOrSetIpMsg(true);
            return;
        }
    }
    MessageWin::getInstance(MSG_SETTING)->showWin();
    // The lists are stored, then copied into the static values, and only then applied: setNetwork
    // works from the mStatic values and would otherwise get the previous address.
    getOrSetIpMsg(false);
    takeStaticFromLists();
    mModel.setNetwork(mStaticIp, mStaticPrefix, mStaticGateway, mStaticDns1, mStaticDns2);
    MessageWin::getInstance(MSG_SETTING)->closeWin();
}

void SystemSetupControl::onOpenTcpIp()
{
    // Under DHCP the stored lists are not what is in use, so the model is asked instead. With a
    // static address the stored lists are loaded, which also drops edits left from an earlier
    // visit.
    if (mTcpDHCP)
        mModel.getNetworkMsg();
    else
        getOrSetIpMsg(true);
}

void SystemSetupControl::initTcpIp()
{
    // DHCP goes off first, because switching it off loads the stored lists and would overwrite
    // defaults set before it. If it was off already, this call does nothing and onTcpBing below
    // applies the defaults.
    setTcpDHCP(false);
    setTcpIp(DefaultIp);
    setTcpSubMask(DefaultMask);
    setTcpGateway(DefaultGateway);
    setTcpDNS1(DefaultDns);
    setTcpDNS2(DefaultDns);
    onTcpBing();
}

// ---- FTP server account and client -----------------------------------------

void SystemSetupControl::onFtpSerEnter()
{
    // An account that is only half filled in is ignored without a prompt; the failure prompt is
    // for names or passwords that break the rules.
    if (mFtpSerLoginName.isEmpty() || mFtpSerPassword.isEmpty())
        return;
    // Checked before anything is stored or any account is touched.
    if (!SystemSetupModel::isValidFtpUser(mFtpSerLoginName)
        || !SystemSetupModel::isValidFtpPassword(mFtpSerPassword)) {
        // Only the login name goes into the log, not the password.
        qWarning() << "onFtpSerEnter refused the account" << mFtpSerLoginName;
        PromptWin::instance(PROMPT_FTP_REGISTER_FAIL, true, false)->exec();
        return;
    }
    mModel.setLevel1(QStringLiteral("ftpSerLoginName"), mFtpSerLoginName, false);
    mModel.setLevel1(QStringLiteral("ftpSerPassword"), mFtpSerPassword, false);
    mModel.setLevel1(QStringLiteral("ftpSerTimeOut"), mFtpSerTimeOut, true);
    mModel.setFtpServer(mFtpSerLoginName, mFtpSerPassword);
}

void SystemSetupControl::onFtpClientConn()
{
    // Passive mode and the time-out always have a value, so only the three texts can be missing.
    // Without them nothing is stored and no connection is tried.
    if (mFtpCliServer.isEmpty() || mFtpCliLoginName.isEmpty() || mFtpCliPassword.isEmpty())
        return;
    mModel.setLevel1(QStringLiteral("ftpCliServer"), mFtpCliServer, true);
    mModel.setLevel1(QStringLiteral("ftpCliLoginName"), mFtpCliLoginName, true);
    mModel.setLevel1(QStringLiteral("ftpCliPassword"), mFtpCliPassword, true);
    mModel.setLevel1(QStringLiteral("ftpCliPassive"), mFtpCliPassive, true);
    mModel.setLevel1(QStringLiteral("ftpCliTimeOut"), mFtpCliTimeOut, true);
    mModel.ftpClientConn(
        mFtpCliServer, mFtpCliLoginName, mFtpCliPassword, mFtpCliPassive, mFtpCliTimeOut);
}

void SystemSetupControl::onFtpClientDisConn()
{
    // The user's own disconnect passes true, whereas the factory reset in initProperty passes
    // false. The fields stay filled, so connecting again needs no new entry.
    mModel.ftpClientDisConn(true);
}
