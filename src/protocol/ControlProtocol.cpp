/*
 * Gives the program one shared object through which it reaches the measuring units and the system
 * controls. A unit id picks the link: 0 the pulse link, 1 to 4 a card slot, 5 to 11 a wireless
 * slot; signals of these links are passed on as this object's own. Sweeps over all units follow
 * the names from setAllUnitName(), and settings come from the lookup given to setUnitLookup(). The
 * later part runs commands and writes driver attributes, chosen by order numbers.
 */
#include "protocol/ControlProtocol.h"

#include "GlobalConst.h"
#include "ModelBase.h"
#include "base/UnitBase.h"
#include "platform/CommandRunner.h"
#include "platform/Paths.h"
#include "protocol/ProtocolConst.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Made by the first getInstance() and deleted by destory(). No lock guards it, so neither may run
// while another thread makes its first call.
ControlProtocol *ctrlPro = nullptr;
// Only one frame read at a time over all card slots.
QMutex spiReadRegMutex;

// These are target paths, not real ones: each use goes through platform::path() or pathBytes(),
// which put the test root in front.
const QString FrontPanelPath
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");
const QString PowerModePath = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");
const QString PowerOffPath = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_off");
const QString BacklightPath = QStringLiteral("/sys/class/backlight/backlight0/brightness");
const QString TriggerModePath = QStringLiteral("/sys/devices/platform/t836_gpio/tri2_mod");
const QString GpsPowerPath = QStringLiteral("/sys/devices/platform/t836_4g/gps_4g_status");
const QString TouchScreenScript = QStringLiteral("/opt/korvanta/touchScreen.sh");

// Opens a driver attribute without ever blocking (a stand-in FIFO without
// its other end must not hang start-up) and without creating it; the
// descriptor then behaves as a plain blocking one.
QFile *openAttribute(const QString &absolute, QIODevice::OpenMode mode)
{
    // The result is never null, so callers test isOpen() instead; they own the object and must
    // delete it.
    auto *file = new QFile;
    const int flags = (mode & QIODevice::WriteOnly) ? O_WRONLY : O_RDONLY;
    // On a FIFO without a reader the non-blocking write-only open fails at once, while a read-only
    // open succeeds even without a writer.
    const int fd
        = ::open(platform::pathBytes(absolute).constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return file; // stays closed: later writes and reads simply fail
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the QFile owns the descriptor and closes it when deleted; after a failed open it
    // is closed here.
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle))
        ::close(fd);
    return file;
}

// A value that reaches a command as an argument must not be taken for an
// option of it.
bool isPlainArgument(const QString &value)
{
    // "-R" and an empty text are refused, "/ftp/USB1" passes.
    return !value.isEmpty() && !value.startsWith(QLatin1Char('-'));
}

} // namespace

ControlProtocol *ControlProtocol::getInstance()
{
    if (!ctrlPro)
        ctrlPro = new ControlProtocol;
    return ctrlPro;
}

void ControlProtocol::destory()
{
    // Deleting null does nothing, so a second call is harmless, and a later getInstance() makes a
    // new object.
    delete ctrlPro;
    ctrlPro = nullptr;
}

QMutex *ControlProtocol::pulseDataMutex()
{
    // A function static exists from its first use and is not tied to an instance, so destory()
    // does not take the mutex away from code that still holds its address.
    static QMutex mutex;
    return &mutex;
}

ControlProtocol::ControlProtocol()
    : CommBase(nullptr)
{
    // endianType() returns 1 in every case, so swap is true here and the log says "Little".
    swap = CommBase::endianType() != 0;
    qInfo() << "Endian:" << (swap ? "Little" : "Big");

    // Both files stay open as long as this object lives; driverControl() uses them without opening
    // them again.
    mFrontPanelFile = openAttribute(FrontPanelPath, QIODevice::WriteOnly);
    mPowerModeFile = openAttribute(PowerModePath, QIODevice::ReadOnly);

    // Signals are joined to signals, so a receiver connects to this object alone and need not know
    // which link an event came from.
    connect(&mSerialComm, &SerialComm::sigAddDirect, this, &ControlProtocol::sigAddDirect);
    // Queued: the signal goes out later from the event loop of this object's thread, not from
    // within the link's own emit.
    connect(&mWirelessConn, &WirelessUnitConn::sigAddRemote, this, &ControlProtocol::sigAddRemote,
        Qt::QueuedConnection);
    connect(&mWirelessConn, &WirelessUnitConn::sigTcpData, this, &ControlProtocol::sigTcpData);
    connect(&mWirelessConn, &WirelessUnitConn::sigUnitFrame, this, &ControlProtocol::sigUnitFrame);
    connect(&mPulseConn, &PulseSerialConn::sigPulseData, this, &ControlProtocol::sigPulseData);
    connect(&mSerialComm, &SerialComm::sigZeroAdjustEnd, this, &ControlProtocol::sigZeroAdjustEnd);
    connect(&mWirelessConn, &WirelessUnitConn::sigZeroAdjustEnd, this,
        &ControlProtocol::sigZeroAdjustEnd);
    connect(&mWirelessConn, &WirelessUnitConn::sigWirelessDisconn, this,
        &ControlProtocol::sigWirelessDisconn);
    connect(&mSerialComm, &SerialComm::sigUnitState, this, &ControlProtocol::sigUnitState);
    // The card replies to update frames and version queries, as the hub's own.
    connect(&mSerialComm, &SerialComm::sigVersionReply, this, &ControlProtocol::sigVersionReply);
    connect(&mSerialComm, &SerialComm::sigUpdateReply, this, &ControlProtocol::sigUpdateReply);
    // The same replies of the pulse and wireless units.
    connect(&mPulseConn, &PulseSerialConn::sigUpdateReply, this, &ControlProtocol::sigUpdateReply);
    connect(&mWirelessConn, &WirelessUnitConn::sigUpdateReply, this,
        &ControlProtocol::sigUpdateReply);
    connect(&mWirelessConn, &WirelessUnitConn::sigVersionReply, this,
        &ControlProtocol::sigVersionReply);
}

ControlProtocol::~ControlProtocol()
{
    // The files go first; the links then go in reverse order of construction.
    delete mFrontPanelFile;
    delete mPowerModeFile;
    mFrontPanelFile = nullptr;
    mPowerModeFile = nullptr;
}

void ControlProtocol::setUnitLookup(UnitLookup units)
{
    // An empty function is replaced, because unitOf() calls mUnits without a test. Both links then
    // get the same lookup, so an id means the same unit everywhere.
    mUnits = units ? std::move(units) : unitLookupOf(nullptr);
    mPulseConn.setUnitLookup(mUnits);
    mWirelessConn.setUnitLookup(mUnits);
}

// The sweeps of setChSwitchAndRange(), setSampleInterval() and setTestSwitch() go through this
// list in its order; a unit not named here is not reached by them.
void ControlProtocol::setAllUnitName(const QStringList &unitNames)
{
    mUnitNames = unitNames;
}

// The result can be null for an id without a unit; the callers here test it before use.
QSharedPointer<UnitBase> ControlProtocol::unitOf(int unitId) const
{
    return mUnits(unitId);
}

// ---- unit settings and start/stop -------------------------------------

QJsonArray ControlProtocol::initDirect() const
{
    // The rows are built without asking the cards: slot 1 gives "Unit1" with the model "-".
    QJsonArray rows;
    for (int slot = 1; slot <= SerialComm::SlotCount; ++slot)
        rows.append(QJsonObject { { QStringLiteral("no"), QStringLiteral("Unit%1").arg(slot) },
            { QStringLiteral("model"), QStringLiteral("-") } });
    return rows;
}

void ControlProtocol::getUnitMsg()
{
    // Slots count from 0 on the link but from 1 in initDirect(), so slot 0 belongs to "Unit1".
    for (int slot = 0; slot < SerialComm::SlotCount; ++slot)
        mSerialComm.sendToSerial(slot, CTRL_UNIT_INFO, 0);
}

void ControlProtocol::sendCardSettings(int unitId, const UnitBase *unit)
{
    if (unitId < 1 || unitId > 4 || !unit)
        return;
    // Unit ids 1 to 4 are slots 0 to 3.
    const int slot = unitId - 1;
    mSerialComm.sendToSerial(slot, CTRL_CH_SWITCH, unit->mChSwitchMask);
    // The bytes are copied, so nothing sent points into the unit. The explicit size matters:
    // without it the first zero byte would end the array.
    mSerialComm.sendToSerial(slot, CTRL_RANGE_GEAR,
        QByteArray(
            reinterpret_cast<const char *>(unit->mRangeGear.data()), int(unit->mRangeGear.size())));
    mSerialComm.sendToSerial(slot, CTRL_BURNOUT, unit->mBurnOut ? 1 : 0);
    // Only board type 2 gets the wiring frame; other cards get the three frames above.
    if (unit->mBoardType == 2) {
        mSerialComm.sendToSerial(slot, CTRL_WIRING_METHOD,
            QByteArray(reinterpret_cast<const char *>(unit->mWiringMethod.data()),
                int(unit->mWiringMethod.size())));
    }
}

void ControlProtocol::setChSwitchAndRange()
{
    // qAsConst() keeps the loop from detaching, and so copying, the shared list.
    for (const QString &name : qAsConst(mUnitNames))
        setChSwitchAndRange(ModelBase::unitNameToId(name));
}

void ControlProtocol::setChSwitchAndRange(int unitId)
{
    // Card settings are read from the unit here. For ids 5 to 11 just the id is passed on, since
    // the wireless link holds the unit lookup too. Any other id, such as the pulse unit's 0, sends
    // nothing.
    if (unitId >= 1 && unitId <= 4) {
        const QSharedPointer<UnitBase> unit = unitOf(unitId);
        if (!unit) {
            qWarning() << "error: unitBase is null!!!";
            return;
        }
        sendCardSettings(unitId, unit.data());
    } else if (unitId >= 5 && unitId <= 11) {
        mWirelessConn.setChSwitchAndRange(unitId);
    }
}

void ControlProtocol::setSampleInterval()
{
    for (const QString &name : qAsConst(mUnitNames))
        setSampleInterval(ModelBase::unitNameToId(name));
}

// Gives the position of the unit's interval in its own list, counted from 1. 0 means that there is
// none: no unit, no text, or a text not in the list, for which indexOf() gives -1. In a list
// "10ms", "20ms", "50ms" the label "20ms" gives 2.
int ControlProtocol::sampleIntervalIndex(const UnitBase *unit)
{
    if (!unit)
        return 0;
    const QStringList list = unit->getSampleIntervalList(true);
    QString text = unit->mSampleIntervalLabel;
    // "Auto" names no interval, so the one the unit has now is turned into its text by timeDiv;
    // one not found there leads to 0.
    if (text == QLatin1String("Auto"))
        text = timeDiv.value(unit->mSampleInterval);
    if (text.isEmpty())
        return 0;
    return list.indexOf(text) + 1;
}

void ControlProtocol::setSampleInterval(int unitId)
{
    // Unit 0 is left out because its interval goes along with the start in setTestSwitch().
    if (unitId < 1 || unitId > 11)
        return;
    const QSharedPointer<UnitBase> unit = unitOf(unitId);
    if (!unit)
        return;
    const int index = sampleIntervalIndex(unit.data());
    // Each link counts its slots from 0: id 3 is card slot 2, id 7 is wireless slot 2.
    if (unitId <= 4)
        mSerialComm.sendToSerial(unitId - 1, CTRL_SAMPLE_INTERVAL, index);
    else
        mWirelessConn.sendToTcp(unitId - 5, CTRL_SAMPLE_INTERVAL, index);
}

void ControlProtocol::setTestSwitch(quint8 flag, double interval)
{
    qInfo() << "setTestSwitch" << flag << interval;
    // The order matters: the stop flags are cleared before the first start is sent and set only
    // after the last stop has been sent. A flag other than 0 or 1 leaves them alone.
    if (flag == 1) {
        mWirelessConn.setIsStop(false);
        mPulseConn.setIsStop(false);
    }
    for (const QString &name : qAsConst(mUnitNames))
        setTestSwitch(ModelBase::unitNameToId(name), flag, interval);
    if (flag == 0) {
        mWirelessConn.setIsStop(true);
        mPulseConn.setIsStop(true);
    }
}

void ControlProtocol::setTestSwitch(int unitId, quint8 flag, double interval)
{
    // The sweep sends one start after another, each answered before the
    // next: every unit counts from its own.
    if (flag == 1 && (unitId != 0 || interval > 0))
        emit sigStartSent(unitId);
    // The flag does not reach the pulse link, which gets the interval alone. That is why the test
    // above counts a start of unit 0 only with an interval over 0. The signal precedes the
    // sending, so a directly connected receiver has noted the start before an answer can come.
    if (unitId == 0)
        mPulseConn.sendToSerial(1, interval);
    else if (unitId >= 1 && unitId <= 4)
        mSerialComm.sendToSerial(unitId - 1, CTRL_TEST_SWITCH, flag);
    else if (unitId >= 5 && unitId <= 11)
        mWirelessConn.sendToTcp(unitId - 5, CTRL_TEST_SWITCH, flag);
}

// Returns once the request is handed to the link; the end is reported later by sigZeroAdjustEnd,
// whichever link the unit is on. Other ids, 0 among them, send nothing.
void ControlProtocol::zeroAdjust(int unitId)
{
    if (unitId >= 1 && unitId <= 4)
        mSerialComm.sendToSerial(unitId - 1, CTRL_ZERO_ADJUST, 0);
    else if (unitId >= 5 && unitId <= 11)
        mWirelessConn.sendToTcp(unitId - 5, CTRL_ZERO_ADJUST, 0);
}

void ControlProtocol::initGpsSerial()
{
    mSerialComm.initGpsSerial();
}

void ControlProtocol::sendToGps(bool on)
{
    mSerialComm.sendToGps(on);
}

void ControlProtocol::setPortLinks(const PortLinks &links)
{
    mSerialComm.setPortLinks(links);
}

void ControlProtocol::closeGpsSerial()
{
    mSerialComm.closeGpsSerial();
}

// ---- acquisition reads ----------------------------------------------------

int ControlProtocol::spiIntRedReg(int slot, char *buf)
{
    return mSpiComm.spiIntRedReg(slot, buf);
}

int ControlProtocol::spiReadReg(int slot, int offset, char *buf, int size)
{
    // spiIntRedReg() and spiIntExtRedReg() do not take this lock, so a running frame read does not
    // hold them up here.
    QMutexLocker lock(&spiReadRegMutex);
    return mSpiComm.spiReadReg(slot, offset, buf, size);
}

int ControlProtocol::spiIntExtRedReg(int input, char *buf)
{
    return mSpiComm.spiIntExtRedReg(input, buf);
}

void ControlProtocol::stopSpiReads()
{
    // Called without spiReadRegMutex, so a stop can be asked for while another thread is still
    // inside a frame read.
    mSpiComm.stopReads();
}

void ControlProtocol::resumeSpiReads()
{
    mSpiComm.resumeReads();
}

// No size is passed, so the caller must bring a buffer with room for all that the link writes for
// this unit.
void ControlProtocol::getTcpData(int unitId, char *dst)
{
    mWirelessConn.getTcpData(unitId, dst);
}

QByteArray ControlProtocol::getPulseData()
{
    QMutexLocker lock(pulseDataMutex());
    // The size is given because the data may hold zero bytes. The copy is complete before the lock
    // is released, so the caller can read it without holding the mutex.
    return QByteArray(mPulseConn.getPulseData(), PulseSerialConn::PulseDataSize);
}

// ---- wireless units and Wi-Fi --------------------------------------------

bool ControlProtocol::connWirelessUnit(const QString &apName)
{
    return mWirelessConn.connWifiUnit(apName);
}

QJsonObject ControlProtocol::getWirelessUnitMsg(int slot) const
{
    return mWirelessConn.getRemoteMsg(slot);
}

QJsonArray ControlProtocol::listRemote()
{
    // The rescan comes first and its text is dropped; the rows come from the list order that
    // follows.
    mWirelessConn.execLinux(WIFI_WLAN0_RESCAN);
    const QList<QStringList> rows
        = mWirelessConn.parseWifiMsg(mWirelessConn.execLinux(WIFI_WLAN0_LIST));
    QJsonArray result;
    for (const QStringList &row : rows) {
        // A row needs both columns, model and serial, since at(1) must not be called on a shorter
        // one.
        if (row.size() < 2)
            continue;
        result.append(QJsonObject {
            { QStringLiteral("model"), row.at(0) }, { QStringLiteral("serial"), row.at(1) } });
    }
    return result;
}

void ControlProtocol::delRemoteUnit(int unitId)
{
    mWirelessConn.delRemoteUnit(unitId);
}

void ControlProtocol::setAutoConnModel()
{
    mWirelessConn.setAutoConnModel();
}

void ControlProtocol::setHostWifiName(const QString &serial)
{
    mWirelessConn.setHostWifiName(serial);
}

QString ControlProtocol::getHostWifiName() const
{
    return mWirelessConn.getHostWifiName();
}

void ControlProtocol::setWifiState(bool on)
{
    if (on) {
        mWirelessConn.execLinux(WIFI_P2P0_HOTSPOT, 0);
        mWirelessConn.execLinux(WIFI_P2P0_ALIAS, 0);
    } else {
        mWirelessConn.execLinux(WIFI_P2P0_DISCONNECT, 0);
    }
    // This order is given last whether the switch goes on or off.
    mWirelessConn.execLinux(WIFI_WLAN0_DISCONNECT, 0);
}

QString ControlProtocol::getWifiMac() const
{
    return mWirelessConn.getWifiMac();
}

void ControlProtocol::setListConnState(bool state)
{
    mWirelessConn.setListConnState(state);
}

void ControlProtocol::setIsCopyFile(bool copying)
{
    mWirelessConn.setIsCopyFile(copying);
}

void ControlProtocol::setStartupState(bool complete)
{
    mWirelessConn.setStartupState(complete);
}

void ControlProtocol::updataESP32(int slot)
{
    // The argument is a wireless slot counted from 0, not a unit id: slot 0 is unit 5.
    mWirelessConn.sendToTcp(slot, CTRL_WIRELESS_UPGRADE, 0);
}

// ---- firmware update -------------------------------------------------------

void ControlProtocol::sendUpdateMsg(quint8 order, const QByteArray &data, int index)
{
    qInfo() << "order:" << order << " data.size:" << data.size() << " index:" << index;
    const QByteArray frame = ControlFrame::update(order, data);
    // An empty frame also comes from data over 65535 bytes, so this warning does not always mean
    // an unknown code.
    if (frame.isEmpty()) {
        qWarning() << "unkonwn order:" << order;
        return;
    }
    qDebug() << "send msg szie:" << frame.size();
    // The index here is one less than the unit id used elsewhere: -1 is the pulse unit 0, 0 to 3
    // are cards 1 to 4, and 4 to 10 are the wireless units 5 to 11. Index 6 is therefore unit 7,
    // wireless slot 2.
    if (index == -1) {
        mPulseConn.sendDataToSerial(frame.constData(), frame.size());
    } else if (index >= 0 && index <= 3) {
        mSerialComm.sendDataToSerial(index, frame.constData(), frame.size());
    } else if (index >= 4 && index <= 10) {
        mWirelessConn.sendDataToTcp(index - 4, frame.constData(), frame.size());
    } else {
        qWarning() << "unkonwn index:" << index;
        return;
    }
    qDebug() << "send update msg done";
}

// ---- shell commands and front-panel words ----------------------------------

bool ControlProtocol::isValidUserName(const QString &name)
{
    // The first character must be a lowercase letter or an underscore, so a name cannot be taken
    // for an option by useradd or userdel. "op_1" passes, "1op" and "Op" do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_-]{0,31}$"));
    return pattern.match(name).hasMatch();
}

// Arguments stay separate list entries and are not joined into a shell line, so a blank or quote
// in one remains part of it. Only the output text is returned: a caller cannot tell a failed
// command from one that printed nothing.
QString ControlProtocol::runOrder(
    const QString &program, const QStringList &args, const QByteArray &input) const
{
    platform::CommandOptions options;
    options.timeoutMs = mCommandTimeoutMs;
    options.input = input;
    return QString::fromUtf8(platform::runCommand(program, args, options).out);
}

// For lines that need a pipe. The shell interprets the whole text, so the calls here pass fixed
// lines and no values from outside.
QString ControlProtocol::runShellLine(const QString &line) const
{
    return runOrder(QStringLiteral("sh"), { QStringLiteral("-c"), line });
}

bool ControlProtocol::writeAttribute(const QString &absolute, const QByteArray &text)
{
    QFile file(platform::path(absolute));
    // QFile buffers, so write() can report the full length before the driver has seen a byte; a
    // value the driver refuses shows up only in flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        qWarning() << "cannot write" << absolute;
        return false;
    }
    return true;
}

// Orders that start a command return its output. Attribute writes, refused arguments and unknown
// orders return an empty string, so an empty result says nothing about success.
QString ControlProtocol::execLinux(int order, const QVariant &arg1, const QVariant &arg2)
{
    switch (order) {
    case ORDER_BACKLIGHT:
        // toInt() turns a text that is no number into 0, so the attribute gets nothing but a
        // decimal number and a newline.
        writeAttribute(BacklightPath, QByteArray::number(arg1.toInt()) + '\n');
        return QString();
    case ORDER_TOUCH_SCREEN:
        return runOrder(platform::path(TouchScreenScript), { QString::number(arg1.toInt()) });
    case ORDER_ETH0_ADDRESS:
        return runShellLine(QStringLiteral("nmcli dev show eth0 | grep 'IP4.ADDRESS'"));
    case ORDER_ETH0_GATEWAY:
        return runShellLine(QStringLiteral("nmcli dev show eth0 | grep 'IP4.GATEWAY'"));
    case ORDER_ETH0_DNS:
        return runShellLine(QStringLiteral("nmcli dev show eth0 | grep 'IP4.DNS'"));
    case ORDER_ETH0_STATE:
        return runShellLine(QStringLiteral("nmcli device status | grep '.*eth0.*'"));
    case ORDER_GROUP_QUERY:
    case ORDER_CHMOD:
    case ORDER_FORMAT_VFAT:
    case ORDER_DISK_FREE: {
        const QString value = arg1.toString();
        // One test ahead of the branches covers all four orders, which pass the value on as a
        // separate argument.
        if (!isPlainArgument(value)) {
            qWarning() << "execLinux" << order << "refused the argument" << value;
            return QString();
        }
        if (order == ORDER_GROUP_QUERY)
            return runOrder(QStringLiteral("getent"), { QStringLiteral("group"), value });
        if (order == ORDER_CHMOD)
            return runOrder(
                QStringLiteral("chmod"), { QStringLiteral("-R"), QStringLiteral("777"), value });
        if (order == ORDER_FORMAT_VFAT)
            return runOrder(
                QStringLiteral("mkfs"), { QStringLiteral("-t"), QStringLiteral("vfat"), value });
        // The lines of df's report that name the path, as a grep for it gave.
        const QString report = runOrder(QStringLiteral("df"), { QStringLiteral("-h"), value });
        // For "/ftp/USB1" the heading goes and the line ending in that mount point stays. df names
        // the mount point, not the path it was asked for, so a folder further down can give an
        // empty result.
        QString result;
        for (const QString &line : report.split(QLatin1Char('\n'))) {
            if (line.contains(value))
                result += line + QLatin1Char('\n');
        }
        return result;
    }
    case ORDER_POWER_OFF:
        writeAttribute(PowerOffPath, QByteArrayLiteral("0x01\n"));
        return QString();
    case ORDER_EXT_TRIG_MODE:
        writeAttribute(TriggerModePath, QByteArray::number(arg1.toInt()) + '\n');
        return QString();
    case ORDER_USER_ADD: {
        const QString name = arg1.toString();
        const QString password = arg2.toString();
        // Name and password are both checked before the first command, so a refusal leaves the
        // system as it was.
        if (!isValidUserName(name)) {
            qWarning() << "useradd refused: not a valid user name:" << name;
            return QString();
        }
        if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
            // The hash would be of the first line only: a different password.
            qWarning() << "useradd refused for" << name << ": the password holds a line break";
            return QString();
        }
        // The password travels on standard input only, never on a command
        // line; hashing it needs no root rights, only adding the account.
        const QString hash = runOrder(QStringLiteral("openssl"),
            { QStringLiteral("passwd"), QStringLiteral("-1"), QStringLiteral("-stdin") },
            password.toUtf8() + '\n')
                                 .trimmed();
        // trimmed() has taken off the final newline. No text at all, or white space within it,
        // means that something other than a hash came back, and useradd would store it as if it
        // were one.
        if (hash.isEmpty() || hash.contains(QRegularExpression(QStringLiteral("\\s")))) {
            qWarning() << "useradd for" << name << "not run: the password could not be hashed";
            return QString();
        }
        // useradd stores the text after -p as it stands, so this must be the hash and not the
        // password.
        return runOrder(QStringLiteral("sudo"),
            { QStringLiteral("useradd"), QStringLiteral("-m"), QStringLiteral("-p"), hash,
                QStringLiteral("-G"), groupName, name });
    }
    case ORDER_USER_DEL: {
        const QString name = arg1.toString();
        if (!isValidUserName(name)) {
            qWarning() << "userdel refused: not a valid user name:" << name;
            return QString();
        }
        // The -r option removes the user's home folder and its files along with the account.
        return runOrder(
            QStringLiteral("sudo"), { QStringLiteral("userdel"), QStringLiteral("-r"), name });
    }
    case ORDER_GPS_POWER:
        // tee opens the attribute with root rights, which a file opened by this process would not
        // have. It also repeats its input, so the returned text is the number just written.
        return runOrder(QStringLiteral("sudo"),
            { QStringLiteral("tee"), platform::path(GpsPowerPath) },
            QByteArray::number(arg1.toInt()) + '\n');
    default:
        return QString(); // the front-panel words and unknown orders start nothing
    }
}

// An empty result marks an order that has no word; driverControl() then writes nothing.
QByteArray ControlProtocol::frontPanelWord(int order, bool on)
{
    switch (order) {
    case ORDER_BUZZER:
        // Seven digits: the word the front panel's firmware takes for the buzzer.
        return on ? QByteArrayLiteral("0x40000FE") : QByteArrayLiteral("0x4000000");
    case ORDER_ALARM_OUTPUT:
        return on ? QByteArrayLiteral("0x06000001") : QByteArrayLiteral("0x06000000");
    case ORDER_SUPPLY_LED:
        return on ? QByteArrayLiteral("0x05000001") : QByteArrayLiteral("0x05000000");
    case ORDER_MEASURE_LED:
        return on ? QByteArrayLiteral("0x02000001") : QByteArrayLiteral("0x02000000");
    case ORDER_SAVE_LED:
        return on ? QByteArrayLiteral("0x03000001") : QByteArrayLiteral("0x03000000");
    case ORDER_RUN_LED:
        return on ? QByteArrayLiteral("0x01000001") : QByteArrayLiteral("0x01000000");
    default:
        return QByteArray();
    }
}

// ORDER_POWER_MODE reads and returns the driver's text. The other orders write a word and return
// an empty string, whether the write worked or not.
QString ControlProtocol::driverControl(int order, const QVariant &on)
{
    if (order == ORDER_POWER_MODE) {
        // The file is closed if the attribute could not be opened at start-up; it is not tried
        // again.
        if (!mPowerModeFile->isOpen())
            return QString();
        const QString text = QString::fromUtf8(mPowerModeFile->readAll());
        // Back to the start, so the next read asks the driver afresh.
        if (!mPowerModeFile->isSequential())
            mPowerModeFile->seek(0);
        return text;
    }
    const QByteArray word = frontPanelWord(order, on.toBool());
    if (word.isEmpty() || !mFrontPanelFile->isOpen())
        return QString();
    // One write per word, without a line end; the attribute takes it whole.
    mFrontPanelFile->write(word);
    // Without the flush the word would wait in QFile's buffer and could reach the driver joined to
    // the next one.
    mFrontPanelFile->flush();
    // A FIFO has no position to set. On a seekable attribute the next word must start at offset 0
    // again, not behind this one.
    if (!mFrontPanelFile->isSequential())
        mFrontPanelFile->seek(0);
    return QString();
}

// Holds up the calling thread until the command ends, unlike runOrder(), which passes on
// mCommandTimeoutMs. The line goes to the shell unchanged, so the caller must quote any value in
// it.
bool ControlProtocol::execSystem(const QString &command)
{
    platform::CommandOptions options;
    options.timeoutMs = -1; // as long as the command takes, like system()
    return platform::runCommand(QStringLiteral("sh"), { QStringLiteral("-c"), command }, options)
        .ok();
}
