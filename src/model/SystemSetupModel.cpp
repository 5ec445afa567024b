/*
 * Carries the setup choices out on the device. Backlight, touch screen, module power and the
 * network queries go as orders through ControlProtocol, while nmcli, group creation, account
 * lookup and the FTP service restart are run as commands directly. Three timers drive the delayed
 * work: display auto-off, the late opening of the GPS serial port and its periodic polling.
 * Network changes go through two profiles of which one is taken down before the other comes up,
 * and the state read back leaves by sigNetwork. Replacing the FTP account is a fixed sequence:
 * remove old members, add the user, check the group, then write the list.
 */
#include "model/SystemSetupModel.h"

#include "base/Prompts.h"
#include "platform/CommandRunner.h"
#include "platform/NestedWait.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "protocol/ProtocolConst.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureSynchronizer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTranslator>
#include <QUrl>
#include <QtConcurrent>

namespace {

const QString StaticProfile = QStringLiteral("eth0-static");
const QString DhcpProfile = QStringLiteral("eth0-dhcp");

// Four entries are required, not just usual: parseAddress writes into the mask by index, up to the
// fourth.
QStringList zeroOctets()
{
    return { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0") };
}

QString withoutSpace(QString text)
{
    // Static, so the pattern is compiled once. It also removes tabs and line ends, which lets a
    // whole answer with its final newline be parsed.
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.remove(space);
}

// The four octets of the value after the first ":" of a read-back line, or
// nothing when the line has not exactly one ":" or the value not 4 octets.
QStringList octetsAfterColon(const QString &line)
{
    const QStringList parts = withoutSpace(line).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return QStringList();
    const QStringList octets = parts.at(1).split(QLatin1Char('.'));
    return octets.size() == 4 ? octets : QStringList();
}

} // namespace

SystemSetupModel::SystemSetupModel(QObject *parent)
    : ModelBase(QStringLiteral("config/system.conf"), parent)
    , mTranslator(new QTranslator(this))
{
    // Loaded once here and kept; setLanguage only installs or removes it.
    if (!mTranslator->load(QStringLiteral(":/translate/korvanta_zh.qm")))
        qWarning() << "SystemSetupModel: the Chinese translation did not load";
    // The file holds both FTP passwords.
    if (!makePrivate())
        qWarning() << "system settings: cannot create or restrict" << fileName;
    readFile();

    // Repeating: while auto-off is on, the signal comes again after each full period without a
    // restart. The timer is first started by setAutoLCDTime.
    mLcdTimer.setSingleShot(false);
    connect(&mLcdTimer, &QTimer::timeout, this, &SystemSetupModel::sigAutoLcdTimeOut);
    // Fires once per switch-on, so the serial port is opened only some time after the module gets
    // power.
    mGpsInitTimer.setSingleShot(true);
    mGpsInitTimer.setInterval(10000);
    connect(&mGpsInitTimer, &QTimer::timeout, this,
        [] { ControlProtocol::getInstance()->initGpsSerial(); });
    mGpsTimer.setInterval(30000);
    connect(&mGpsTimer, &QTimer::timeout, this, &SystemSetupModel::onGpsTimer);
}

SystemSetupModel::~SystemSetupModel() = default;

void SystemSetupModel::setAppAndEngine(QGuiApplication &app, QQmlApplicationEngine &engine)
{
    // Only the addresses are kept, so both objects must outlive their use here.
    mApp = &app;
    mEngine = &engine;
}

// ---- display ---------------------------------------------------------------

void SystemSetupModel::setLCDSwitch(bool off)
{
    ControlProtocol *hub = ControlProtocol::getInstance();
    // mBrightness is left alone when switching off; that is how switching on finds the level
    // again.
    hub->execLinux(ORDER_BACKLIGHT, off ? 0 : mBrightness);
    hub->execLinux(ORDER_TOUCH_SCREEN, off ? 0 : 1);
}

void SystemSetupModel::setBrightness(int level)
{
    // The product is what is stored: level 4 is kept and sent as 100, and getBacklight returns
    // 100, not 4.
    mBrightness = level * 25;
    ControlProtocol::getInstance()->execLinux(ORDER_BACKLIGHT, mBrightness);
}

void SystemSetupModel::setAutoLCDSwitch(bool on)
{
    mLcdAutoOff = on;
    // Passing the stored minutes again lets the new flag decide there whether the timer starts or
    // stops.
    setAutoLCDTime(mLcdAutoTime);
}

void SystemSetupModel::setAutoLCDTime(int minutes)
{
    mLcdAutoTime = minutes;
    // With the default minute of 60000 ms, 5 minutes start a period of 300000 ms. When auto-off is
    // off the minutes are still remembered for the next switch-on.
    if (mLcdAutoOff)
        mLcdTimer.start(minutes * mMinuteMs); // restarts a running period
    else
        mLcdTimer.stop();
}

void SystemSetupModel::setLanguage(int language)
{
    // Falls back to the running application when setAppAndEngine has not been called.
    QCoreApplication *app = mApp ? mApp : QCoreApplication::instance();
    if (language == 0)
        app->installTranslator(mTranslator);
    else
        app->removeTranslator(mTranslator);
    // QML already loaded keeps its old texts until the engine evaluates the translated bindings
    // again.
    if (mEngine)
        mEngine->retranslate();
}

// ---- 4G/GNSS module --------------------------------------------------------

void SystemSetupModel::setGpsSwitch(bool on)
{
    Prompts::current().showBusy(MSG_SETTING);
    ControlProtocol *hub = ControlProtocol::getInstance();
    if (on) {
        hub->execLinux(ORDER_GPS_POWER, 1);
        // Both timers start together. With the default intervals the port is initialised after 10
        // s and the first poll follows at 30 s; changed intervals should keep this order.
        mGpsInitTimer.start();
        mGpsTimer.start();
    } else {
        hub->execLinux(ORDER_GPS_POWER, 0);
        // Needed when the module is switched off within the delay: a pending start would otherwise
        // open the port after the power is gone.
        mGpsInitTimer.stop();
        mGpsTimer.stop();
        hub->closeGpsSerial();
    }
    // Empty until setPortLinks has been called, hence the check.
    if (mLinks.setServerSwitch)
        mLinks.setServerSwitch(on);
    Prompts::current().closeBusy(MSG_SETTING);
}

void SystemSetupModel::onGpsTimer()
{
    ControlProtocol::getInstance()->sendToGps(true);
}

// ---- wired network ---------------------------------------------------------

QString SystemSetupModel::nmcli(const QStringList &args, int timeoutMs)
{
    platform::CommandOptions options;
    // Only the standard output is handed back; a timeout is not reported to the caller. Events are
    // not requested here, unlike in the DHCP branch of setDHCP.
    options.timeoutMs = timeoutMs;
    return QString::fromUtf8(platform::runCommand(QStringLiteral("nmcli"), args, options).out);
}

void SystemSetupModel::setNetwork(
    const QString &ip, int prefix, const QString &gateway, const QString &dns1, const QString &dns2)
{
    qInfo() << "setNetwork" << ip << prefix << gateway << dns1 << dns2;
    nmcli({ QStringLiteral("con"), QStringLiteral("mod"), StaticProfile, QStringLiteral("ifname"),
        QStringLiteral("eth0"), QStringLiteral("ipv4.method"), QStringLiteral("manual"),
        QStringLiteral("ipv4.addresses"), ip + QLatin1Char('/') + QString::number(prefix),
        QStringLiteral("ipv4.gateway"), gateway, QStringLiteral("ipv4.dns"),
        dns1 + QLatin1Char(' ') + dns2, QStringLiteral("802-3-ethernet.auto-negotiate"),
        QStringLiteral("yes") });
    nmcli({ QStringLiteral("con"), QStringLiteral("down"), DhcpProfile });
    nmcli({ QStringLiteral("con"), QStringLiteral("up"), StaticProfile });
}

void SystemSetupModel::tcpDHCP(
    bool on, QString ip, int prefix, QString gateway, QString dns1, QString dns2)
{
    setDHCP(on, ip, prefix, gateway, dns1, dns2);
}

void SystemSetupModel::setDHCP(bool on, const QString &ip, int prefix, const QString &gateway,
    const QString &dns1, const QString &dns2)
{
    // The address arguments matter only in this static branch, which returns without a read-back;
    // the DHCP branch ignores them.
    if (!on) {
        setNetwork(ip, prefix, gateway, dns1, dns2);
        return;
    }
    nmcli({ QStringLiteral("con"), QStringLiteral("down"), StaticProfile });
    nmcli({ QStringLiteral("con"), QStringLiteral("mod"), DhcpProfile,
        QStringLiteral("802-3-ethernet.auto-negotiate"), QStringLiteral("yes") });
    // Bringing the DHCP profile up waits for a lease; without a server it
    // would block for long, so it is abandoned at the limit (killed) while
    // the interface keeps turning.
    platform::CommandOptions options;
    // Since events are handled during the wait, other calls from the interface can run before this
    // function returns.
    options.timeoutMs = mDhcpLimitMs;
    options.processEvents = true;
    const platform::CommandResult up = platform::runCommand(QStringLiteral("nmcli"),
        { QStringLiteral("con"), QStringLiteral("up"), DhcpProfile }, options);
    // A timeout is only logged. The read-back below still runs, so listeners get sigNetwork with
    // or without a lease.
    if (up.timedOut)
        qInfo() << "setDHCP: no lease within" << mDhcpLimitMs << "ms";
    platform::waitEvents(mDhcpPauseMs);
    getNetworkMsg();
}

void SystemSetupModel::parseAddress(const QString &text, QStringList &ip, QStringList &mask)
{
    if (text.isEmpty())
        return;
    // An answer with two address lines has two colons once the line ends are gone, so it is
    // rejected and both lists stay as they were.
    const QStringList parts = withoutSpace(text).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return;
    const QStringList addressAndPrefix = parts.at(1).split(QLatin1Char('/'));
    if (addressAndPrefix.size() != 2)
        return;
    const QStringList octets = addressAndPrefix.at(0).split(QLatin1Char('.'));
    if (octets.size() == 4)
        ip = octets;
    // Only whole octets of the prefix show as 255.
    const int whole = qBound(0, addressAndPrefix.at(1).toInt() / 8, 4);
    for (int i = 0; i < whole; ++i)
        mask[i] = QStringLiteral("255");
}

QStringList SystemSetupModel::parseGateway(const QString &text)
{
    const QStringList octets = text.isEmpty() ? QStringList() : octetsAfterColon(text);
    return octets.isEmpty() ? zeroOctets() : octets;
}

void SystemSetupModel::parseDns(const QString &text, QStringList &dns1, QStringList &dns2)
{
    if (text.isEmpty())
        return;
    // The final newline leaves an empty last piece, so one server gives two pieces and two servers
    // give three. Text without a newline is ignored.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return;
    const QStringList first = octetsAfterColon(lines.at(0));
    if (!first.isEmpty())
        dns1 = first;
    // Three pieces mean that the second is a full line and not just the empty rest after the
    // first.
    if (lines.size() > 2) {
        const QStringList second = octetsAfterColon(lines.at(1));
        if (!second.isEmpty())
            dns2 = second;
    }
}

void SystemSetupModel::getNetworkMsg()
{
    // Zeros are the answer for whatever cannot be read. The lists are declared before the
    // synchronizer, so they are destroyed after it and outlive the tasks that refer to them.
    QStringList ip = zeroOctets();
    QStringList mask = zeroOctets();
    QStringList gateway = zeroOctets();
    QStringList dns1 = zeroOctets();
    QStringList dns2 = zeroOctets();
    ControlProtocol *hub = ControlProtocol::getInstance();

    // Three queries at once; each task writes only its own lists.
    QFutureSynchronizer<void> tasks;
    // The tasks run on pool threads, so execLinux must stand being called from several of them at
    // once.
    tasks.addFuture(QtConcurrent::run([hub, &ip, &mask] {
        const QString text = hub->execLinux(ORDER_ETH0_ADDRESS);
        qInfo().noquote() << "-----ip: " << text;
        parseAddress(text, ip, mask);
    }));
    tasks.addFuture(QtConcurrent::run([hub, &gateway] {
        const QString text = hub->execLinux(ORDER_ETH0_GATEWAY);
        qInfo().noquote() << "-----tempGetway: " << text;
        gateway = parseGateway(text);
    }));
    tasks.addFuture(QtConcurrent::run([hub, &dns1, &dns2] {
        const QString text = hub->execLinux(ORDER_ETH0_DNS);
        qInfo().noquote() << "-----tempDNS: " << text;
        parseDns(text, dns1, dns2);
    }));
    // Blocks the caller until the slowest query is done. Nothing may read the lists before this
    // point, and the signal below is then emitted from the calling thread.
    tasks.waitForFinished();

    qInfo() << "getNetworkMsg" << ip << mask << gateway << dns1 << dns2;
    emit sigNetwork(ip, mask, gateway, dns1, dns2);
}

// ---- FTP server account ----------------------------------------------------

bool SystemSetupModel::isValidFtpUser(const QString &user)
{
    return ControlProtocol::isValidUserName(user);
}

bool SystemSetupModel::isValidFtpPassword(const QString &password)
{
    // useradd would store the hash of the first line only.
    return !password.isEmpty() && !password.contains(QLatin1Char('\n'))
        && !password.contains(QLatin1Char('\r')) && !password.contains(QChar(0));
}

bool SystemSetupModel::groupMembers(const QString &groupLine, QStringList &members)
{
    // In "grp:x:1001:u1,u2" the fourth field gives u1 and u2. An empty fourth field is still a
    // success with no members; with fewer fields the result is false and the list is untouched.
    const QStringList fields
        = groupLine.split(QLatin1Char('\n')).value(0).trimmed().split(QLatin1Char(':'));
    if (fields.size() <= 3)
        return false;
    members = fields.at(3).split(QLatin1Char(','), QString::SkipEmptyParts);
    return true;
}

void SystemSetupModel::setFtpServer(const QString &user, const QString &password)
{
    // Checked before anything is changed, so a refused account leaves the present one in place.
    if (!isValidFtpUser(user) || !isValidFtpPassword(password)) {
        qWarning() << "setFtpServer refused the account" << user;
        return;
    }
    ControlProtocol *hub = ControlProtocol::getInstance();
    QString group = hub->execLinux(ORDER_GROUP_QUERY, groupName);
    // No answer means that the group does not exist yet. Otherwise its members are removed first,
    // as the check at the end expects the new user in first place.
    if (group.isEmpty())
        platform::runCommand(QStringLiteral("groupadd"), { groupName });
    else
        delFtpUser(group);

    // The password is never logged: it goes to the hash on standard input.
    qInfo() << "setFtpServer" << group << user;
    // The call inside this log statement is what creates the account; removing the statement would
    // remove the step.
    qInfo() << "setFtpServer useradd:" << hub->execLinux(ORDER_USER_ADD, user, password);

    // Asked again, since success is judged by the group itself and not by the output of the add
    // order.
    group = hub->execLinux(ORDER_GROUP_QUERY, groupName);
    qInfo() << "setFtpServer group:" << group;
    QStringList members;
    if (!groupMembers(group, members))
        return;
    qInfo() << "setFtpServer members:" << members;
    // value(0) yields an empty text for an empty list, where at(0) would be out of range. The list
    // file is written only once the user is confirmed.
    if (members.value(0) == user) {
        updateFtpConfig(user, ftpConfName);
        Prompts::current().ask(PROMPT_FTP_REGISTER_OK, false);
    } else {
        Prompts::current().ask(PROMPT_FTP_REGISTER_FAIL, false);
    }
}

void SystemSetupModel::delFtpUser(const QString &groupLine)
{
    QStringList members;
    if (!groupMembers(groupLine, members))
        return;
    ControlProtocol *hub = ControlProtocol::getInstance();
    for (const QString &member : members) {
        // The name is checked before it is passed to the lookup and to the delete order.
        if (!isValidFtpUser(member)) {
            qWarning() << "delFtpUser: kept the member with an unusual name" << member;
            continue;
        }
        // Only people's accounts go: a system account listed in the group
        // (by mistake or otherwise) must never lose its home folder.
        const QString entry = QString::fromUtf8(
            platform::runCommand(QStringLiteral("getent"), { QStringLiteral("passwd"), member })
                .out);
        bool isNumber = false;
        const uint uid = entry.split(QLatin1Char('\n'))
                             .value(0)
                             .section(QLatin1Char(':'), 2, 2)
                             .toUInt(&isNumber);
        // In "u1:x:1001:..." the third field is 1001, so u1 goes; 999 stays. A member without an
        // account entry gives no number and is kept too.
        if (!isNumber || uid < FirstUserUid) {
            qWarning() << "delFtpUser: kept the system account" << member;
            continue;
        }
        // As with adding, the deletion itself happens inside the log statement.
        qInfo() << "delFtpUser" << member << hub->execLinux(ORDER_USER_DEL, member);
    }
}

void SystemSetupModel::updateFtpConfig(const QString &entries, const QString &fileName)
{
    // The chroot list holds exactly the one account.
    QFile list(platform::path(QStringLiteral("/etc/") + fileName));
    // Encoded first, because write counts bytes and not characters; the sizes compared must both
    // be bytes.
    const QByteArray text = entries.toUtf8() + '\n';
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(text) != text.size())
        qWarning() << "updateFtpConfig: cannot write" << list.fileName();
    // Closing writes out the buffered text, so it has to come before the restart that makes the
    // server read the list.
    list.close();
    platform::runCommand(QStringLiteral("sudo"),
        { QStringLiteral("service"), QStringLiteral("vsftpd"), QStringLiteral("restart") });
}

// ---- FTP client ------------------------------------------------------------

void SystemSetupModel::ftpClientConn(const QString &server, const QString &user,
    const QString &password, bool passive, int timeoutSec)
{
    // An address that QUrl rejects ends the call without a prompt, and any existing connection is
    // left as it is.
    if (!QUrl(server).isValid())
        return;
    mFtpModel.connectToFtp(server, user, password, passive, timeoutSec);
}

void SystemSetupModel::ftpClientDisConn(bool prompt)
{
    mFtpModel.disConnectToFtp(prompt);
}
