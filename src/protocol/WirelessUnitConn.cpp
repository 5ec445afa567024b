/*
 * Registers wireless units over TCP and watches their connections. A unit can first be reached
 * through its access point, where connSocket() hands it the hotspot's name and key. Each
 * connection to the server waits in mPendingBufs until its unit-information reply reaches
 * registerUnit(), which gives it a slot and a TcpClient or refuses it. From then on the client
 * reads the socket and reports by queued signals, while the watchdog drops slots that fall silent.
 * remoteMsg holds the slot records under mSlotMutex; a unit id is its slot plus 5.
 */
#include "protocol/WirelessUnitConn.h"

#include "ModelBase.h"
#include "base/ServiceSettings.h"
#include "base/UnitBase.h"
#include "platform/CommandRunner.h"
#include "platform/NestedWait.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <utility>

namespace {

const QString Sudo = QStringLiteral("sudo");
const QString Nmcli = QStringLiteral("nmcli");
const QString Ifconfig = QStringLiteral("ifconfig");
// The hotspot's own address on the interface alias.
const QString HotspotAddress = QStringLiteral("192.168.53.2");
const QString HotspotBroadcast = QStringLiteral("192.168.53.1");
const QString HotspotNetmask = QStringLiteral("255.255.255.0");
const QString HotspotConnection = QStringLiteral("AP-2.4G");

// Start values that the constructor copies into each new object. The instrument listens on port,
// while pairPort is the port on the unit's side that connSocket() dials.
struct ServerDefaults
{
    QHostAddress address { QHostAddress::Any };
    quint16 port = 8090;
    QString unitAddress = QStringLiteral("192.168.53.3");
    quint16 pairPort = 8089;
};

// The static is built at the first call, so the two setters below work before any WirelessUnitConn
// exists.
ServerDefaults &serverDefaults()
{
    static ServerDefaults defaults;
    return defaults;
}

// Slots count from 0 and names from 1: slot 0 is "Remote1". The same text is the record's key in
// the configuration and its "no" field, and onWirelessChange() turns it back into a slot, so the
// form must stay the same in all these places.
QString keyOf(int slot)
{
    return QStringLiteral("Remote%1").arg(slot + 1);
}

// One text field of the unit-information reply: up to its first zero byte
// or the end of its 10 bytes, empty where the payload does not reach.
QString infoField(const QByteArray &payload, int index)
{
    // Index 3, the serial, covers payload bytes 30 to 39. mid() returns fewer bytes when the
    // payload ends inside the field.
    QByteArray field = payload.mid(index * 10, 10);
    const int zero = field.indexOf('\0');
    if (zero >= 0)
        field.truncate(zero);
    return QString::fromUtf8(field);
}

} // namespace

// Takes effect for objects built afterwards; an existing one keeps its copies and is changed
// through setServerAddress() and setServerPort().
void WirelessUnitConn::setDefaultServer(const QHostAddress &address, quint16 port)
{
    serverDefaults().address = address;
    serverDefaults().port = port;
}

void WirelessUnitConn::setDefaultUnitAddress(const QString &address, quint16 pairPort)
{
    serverDefaults().unitAddress = address;
    serverDefaults().pairPort = pairPort;
}

WirelessUnitConn::WirelessUnitConn(QObject *parent)
    : CommBase(parent)
    , mUnitAddress(serverDefaults().unitAddress)
    , mPairPort(serverDefaults().pairPort)
    , mServerAddress(serverDefaults().address)
    , mServerPort(serverDefaults().port)
{
    // The answer deadlines and the automatic registration window are points on this clock, so it
    // must run before the server takes a connection.
    mClock.start();

    fileName = QStringLiteral("config/wireless.conf");
    readFile();
    // Units return to the slots they were saved under, so one that connects after a restart is
    // recognised by model and serial and needs no new registration. A slot without a saved record
    // stays free for a new unit.
    for (int slot = 0; slot < SlotCount; ++slot) {
        QJsonObject record = json.value(keyOf(slot)).toObject();
        if (!record.isEmpty()) {
            // Nothing is connected yet, whatever the file says.
            record.insert(QStringLiteral("state"), false);
            QMutexLocker lock(&mSlotMutex);
            remoteMsg[slot] = record;
        }
        qInfo() << "wireless" << keyOf(slot) << record;
    }

    readWifiMac();
    initTCPServer();

    // The service window's change of model and serial goes out to the unit.
    connect(ServiceSettings::getInstance(), &ServiceSettings::sigWirelessChange, this,
        &WirelessUnitConn::onWirelessChange);

    mWatchdog.setInterval(2000);
    connect(&mWatchdog, &QTimer::timeout, this, &WirelessUnitConn::onWatchdog);
    mWatchdog.start();

    // Single shot, because armPendingTimer() sets it anew for whichever answer is due first.
    mPendingTimer.setSingleShot(true);
    connect(&mPendingTimer, &QTimer::timeout, this, &WirelessUnitConn::onPendingTimer);

    for (int slot = 0; slot < SlotCount; ++slot) {
        TcpClient &client = mClients[slot];
        client.setLogBudget(&mLog);
        // The client emits on its own thread: these reach the GUI thread queued.
        // Each frame travels with its signal: a busy GUI thread delays
        // frames, it never loses or doubles one.
        connect(&client, &TcpClient::sigUnitFrame, this, &WirelessUnitConn::onClientFrame,
            Qt::QueuedConnection);
        connect(&client, &TcpClient::sigHeartBeat, this, &WirelessUnitConn::onHeartBeat,
            Qt::QueuedConnection);
        connect(&client, &TcpClient::sigZeroAdjustEnd, this, &WirelessUnitConn::sigZeroAdjustEnd,
            Qt::QueuedConnection);
        connect(&client, &TcpClient::sigVersionReply, this, &WirelessUnitConn::sigVersionReply,
            Qt::QueuedConnection);
        connect(&client, &TcpClient::sigUpdateReply, this, &WirelessUnitConn::sigUpdateReply,
            Qt::QueuedConnection);
    }
}

WirelessUnitConn::~WirelessUnitConn()
{
    mWatchdog.stop();
    // No client goes away with its thread running.
    for (TcpClient &client : mClients) {
        if (client.isRunning() || client.hasConnection())
            client.closeClient();
    }
    if (mServer)
        mServer->close();
}

// ---- Wi-Fi commands ----------------------------------------------------------

bool WirelessUnitConn::isUnitApName(const QString &apName)
{
    // "WYL", the model, "#", the serial: nothing nmcli could take for an
    // option or that could name another network's syntax; at most the 32
    // bytes of a Wi-Fi name.
    static const QRegularExpression pattern(QStringLiteral("^WYL[A-Za-z0-9_.-]+#[A-Za-z0-9_.-]+$"));
    // "WYLM5180#12" passes; a name without "#" or with a blank fails. The character sets leave out
    // "#", so a valid name holds exactly one, and connWifiUnit() can split it there.
    return apName.toUtf8().size() <= HotspotNameField && pattern.match(apName).hasMatch();
}

// Turns an order code into a program and its argument list without running anything. The p2p0 and
// wlan0 forms of an order share a case and differ only in the interface name. False means that
// there is nothing to run, because the code is unknown or the access point's name was refused;
// execLinux() then returns an empty string.
bool WirelessUnitConn::wifiCommand(
    int order, const QVariant &arg, QString *program, QStringList *args) const
{
    *program = Sudo;
    switch (order) {
    case WIFI_P2P0_RESCAN:
    case WIFI_WLAN0_RESCAN:
        *args = QStringList { Nmcli, QStringLiteral("dev"), QStringLiteral("wifi"),
            QStringLiteral("rescan"), QStringLiteral("ifname"),
            order == WIFI_P2P0_RESCAN ? QStringLiteral("p2p0") : QStringLiteral("wlan0") };
        return true;
    case WIFI_P2P0_LIST:
    case WIFI_WLAN0_LIST:
        *args = QStringList { Nmcli, QStringLiteral("dev"), QStringLiteral("wifi"),
            QStringLiteral("list"), QStringLiteral("ifname"),
            order == WIFI_P2P0_LIST ? QStringLiteral("p2p0") : QStringLiteral("wlan0") };
        return true;
    case WIFI_P2P0_HOTSPOT:
    case WIFI_WLAN0_HOTSPOT:
        *args = QStringList { Nmcli, QStringLiteral("device"), QStringLiteral("wifi"),
            QStringLiteral("hotspot"), QStringLiteral("ifname"),
            order == WIFI_P2P0_HOTSPOT ? QStringLiteral("p2p0") : QStringLiteral("wlan0"),
            QStringLiteral("con-name"), HotspotConnection, QStringLiteral("ssid"), mHostWifiName,
            QStringLiteral("band"), QStringLiteral("bg"), QStringLiteral("channel"),
            QStringLiteral("7"), QStringLiteral("password"), mKeys.hotspotKey() };
        return true;
    case WIFI_P2P0_ALIAS:
    case WIFI_WLAN0_ALIAS:
        *args = QStringList { Ifconfig,
            order == WIFI_P2P0_ALIAS ? QStringLiteral("p2p0:0") : QStringLiteral("wlan0:0"),
            HotspotAddress, QStringLiteral("broadcast"), HotspotBroadcast,
            QStringLiteral("netmask"), HotspotNetmask };
        return true;
    case WIFI_P2P0_DISCONNECT:
    case WIFI_WLAN0_DISCONNECT:
        *args = QStringList { Nmcli, QStringLiteral("d"), QStringLiteral("disconnect"),
            order == WIFI_P2P0_DISCONNECT ? QStringLiteral("p2p0") : QStringLiteral("wlan0") };
        return true;
    case WIFI_P2P0_CONNECT: {
        const QString apName = arg.toString();
        // The name becomes an argument of a command run through sudo. connWifiUnit() has checked
        // it already, but a caller that goes straight to execLinux() has not.
        if (!isUnitApName(apName)) {
            qWarning() << "execLinux: not a wireless unit's access point:" << apName;
            return false;
        }
        *args = QStringList { Nmcli, QStringLiteral("dev"), QStringLiteral("wifi"),
            QStringLiteral("connect"), apName, QStringLiteral("password"), mKeys.unitKey(),
            QStringLiteral("ifname"), QStringLiteral("p2p0") };
        return true;
    }
    case WIFI_WLAN0_HWADDR:
        *program = Nmcli;
        *args = QStringList { QStringLiteral("-f"), QStringLiteral("GENERAL.HWADDR"),
            QStringLiteral("dev"), QStringLiteral("show"), QStringLiteral("wlan0") };
        return true;
    default:
        return false;
    }
}

bool WirelessUnitConn::isWirelessModel(const QString &model)
{
    // Board type index 1 is what counts as a wireless unit; registerUnit() refuses a model with
    // any other index, even when a saved record matches it.
    return ModelBase::getBoardTypeIndex(model) == 1;
}

// Runs one order and returns its text output. The process result itself is not passed on, so
// callers recognise a failure only by an empty or unexpected text, as the retry loop in
// connWifiUnit() does. Once start-up is complete, events are handled during the wait, so other
// methods of this object can run before the call returns.
QString WirelessUnitConn::execLinux(int order, const QVariant &arg)
{
    // The argument list holds the pass phrases: only the code and the
    // caller's argument are logged.
    qInfo() << "execLinux" << order << arg;
    QString program;
    QStringList args;
    if (!wifiCommand(order, arg, &program, &args))
        return QString();

    platform::CommandOptions options;
    options.timeoutMs = mCommandTimeoutMs;
    // Until start-up is complete the caller blocks; afterwards the interface
    // keeps running while the command does. Each call has its own process,
    // so each caller gets its own output, and a command that cannot start
    // ends its wait at once.
    options.processEvents = mStartupComplete;
    const platform::CommandResult result = platform::runCommand(program, args, options);

    QByteArray out = result.out;
    const int zero = out.indexOf('\0');
    if (zero >= 0)
        out.truncate(zero);
    QString text = QString::fromUtf8(out);
    // "WYLM5180#12  Infra  7" becomes "WYLM5180#12;Infra;7", the form that parseWifiMsg() splits.
    // A network name with a blank in it is split too, which shifts the columns behind it.
    if (order == WIFI_P2P0_LIST || order == WIFI_WLAN0_LIST) {
        // Every run of blanks becomes one ";", field by field.
        static const QRegularExpression blanks(QStringLiteral(" +"));
        text.replace(blanks, QStringLiteral(";"));
    }
    return text;
}

void WirelessUnitConn::readWifiMac()
{
    const QString out = execLinux(WIFI_WLAN0_HWADDR);
    if (out.isEmpty())
        return;
    // Blanks behind the label and the line end must go, or they would stay around the address. The
    // colons inside the address are kept, as section() returns everything from its second part on.
    // With no output mWifiMac keeps its value.
    QString compact = out;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    // "GENERAL.HWADDR:AA:BB:…": the label and its colon go.
    mWifiMac = compact.section(QLatin1Char(':'), 1);
}

// Picks the units not yet registered out of an access point list made by execLinux(). Each result
// is a pair of model and serial: "WYLM5180#12" gives "M5180" and "12". A unit that has a slot is
// left out, whether it is connected or not.
QList<QStringList> WirelessUnitConn::parseWifiMsg(const QString &msg)
{
    QList<QStringList> result;
    if (msg.isEmpty())
        return result;
    bool headerSeen = false;
    const QStringList rows = msg.split(QLatin1Char('\n'));
    for (const QString &row : rows) {
        const QStringList fields = row.split(QLatin1Char(';'));
        // The column for the active mark comes first and is empty for most networks, so the name
        // is field 2 and the mode field 3. Short rows, such as the empty one behind the last line
        // end, are skipped.
        if (fields.size() < 9)
            continue;
        const QString name = fields.at(2);
        const QString mode = fields.at(3);
        if (mode == QLatin1String("MODE")) {
            // A second header starts another list in the same output; its rows are not read.
            if (headerSeen)
                break;
            headerSeen = true;
            continue;
        }
        if (mode != QLatin1String("Infra") || !name.startsWith(QLatin1String("WYLM5180")))
            continue;
        const QStringList parts = name.mid(3).split(QLatin1Char('#'));
        if (parts.size() != 2 || parts.at(1).isEmpty())
            continue;
        bool registered = false;
        {
            QMutexLocker lock(&mSlotMutex);
            for (const QJsonObject &record : remoteMsg) {
                if (!record.isEmpty()
                    && record.value(QStringLiteral("model")).toString() == parts.at(0)
                    && record.value(QStringLiteral("serial")).toString() == parts.at(1)) {
                    registered = true;
                    break;
                }
            }
        }
        if (!registered)
            result.append(parts);
    }
    return result;
}

// ---- pairing -------------------------------------------------------------------

bool WirelessUnitConn::connWifiUnit(const QString &apName)
{
    if (!isUnitApName(apName)) {
        qWarning() << "connWifiUnit: not a wireless unit's access point:" << apName;
        return false;
    }
    openWindow();
    qInfo() << "connWifiUnit" << execLinux(WIFI_P2P0_DISCONNECT);
    qInfo() << "connWifiUnit" << execLinux(WIFI_WLAN0_DISCONNECT);
    // Opens the list registration for registerUnit(). It closes at the answer of the first unit
    // that is not known yet, at a missing answer, or when connSocket() cannot build its frame or
    // connect.
    mListConnState = true;

    QString out = execLinux(WIFI_P2P0_CONNECT, apName);
    // An empty output or nmcli's refusal to scan is worth another try after a pause; any other
    // text, an error message included, ends the loop. With mJoinRetries at 3 the join runs at most
    // 4 times.
    for (int retry = 0; (out.isEmpty() || out.contains(QLatin1String("Scanning not allowed")))
         && retry < mJoinRetries;
         ++retry) {
        platform::waitEvents(mJoinRetryDelayMs);
        out = execLinux(WIFI_P2P0_CONNECT, apName);
        qInfo() << "connWifiUnit" << out;
    }

    const QStringList parts = apName.mid(3).split(QLatin1Char('#'));
    mExpectedUnit = QStringList { parts.value(0), parts.value(1) };
    execLinux(WIFI_WLAN0_DISCONNECT);

    const bool replied = connSocket();

    // The unit now looks for the instrument's hotspot.
    execLinux(WIFI_P2P0_HOTSPOT);
    // Hotspot and alias are set up whether or not the unit replied, because the steps above
    // disconnected both interfaces.
    execLinux(WIFI_P2P0_ALIAS);
    return replied;
}

// Sends the pairing frame over a socket of its own, in up to three timed waits: for the
// connection, the write and the reply. A frame that cannot be built or a failed connection also
// ends the list registration; a reply that does not come leaves it open, so the unit can still
// register.
bool WirelessUnitConn::connSocket()
{
    qInfo() << "connSocket";
    const QByteArray frame = pairingFrame(mHostWifiName, mKeys.hotspotKey());
    if (frame.isEmpty()) {
        qWarning() << "connSocket: the hotspot name" << mHostWifiName
                   << "does not fit the pairing frame's 32 bytes";
        mListConnState = false;
        return false;
    }

    mPairReplied = false;
    auto *socket = new QTcpSocket(this);
    mPairSocket = socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    // Whatever bytes arrive count as the reply; their content is only logged.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        qInfo() << "接收" << socket->readAll().toHex(' ');
        mPairReplied = true;
    });

    // Each signal that can change one of the conditions tested below is tied to the wait, so that
    // it can end before its time is up.
    platform::NestedWait wait;
    wait.wakeOn(socket, &QTcpSocket::connected);
    wait.wakeOn(socket, &QTcpSocket::disconnected);
    wait.wakeOn(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error));
    wait.wakeOn(socket, &QTcpSocket::bytesWritten);
    wait.wakeOn(socket, &QTcpSocket::readyRead);

    socket->connectToHost(mUnitAddress, mPairPort);
    // Ends as soon as the connection stands or has failed.
    wait.until(mPairConnectWaitMs, [socket] {
        return socket->state() == QAbstractSocket::ConnectedState
            || socket->state() == QAbstractSocket::UnconnectedState;
    });
    const bool connected = socket->state() == QAbstractSocket::ConnectedState;
    if (!connected) {
        qWarning() << "连接失败";
        mListConnState = false;
    } else {
        qInfo() << "连接成功";
        qInfo().noquote() << "发送：" << maskedPairingHex(frame);
        socket->write(frame);
        // This wait also ends when the connection is lost, so the state is looked at once more
        // before the frame counts as written.
        const bool written = wait.until(mPairWriteWaitMs, [socket] {
            return socket->bytesToWrite() == 0
                || socket->state() != QAbstractSocket::ConnectedState;
        }) && socket->state() == QAbstractSocket::ConnectedState;
        if (written)
            wait.until(mPairReplyWaitMs, [this] { return mPairReplied; });
    }

    // Cut off from this object first, so that abort() cannot call back into it.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    mPairSocket = nullptr;
    return mPairReplied;
}

// Opens a window in which any new unit of a wireless model may register, and returns when it
// closes. registerUnit() ends it early by moving the deadline to the present and waking the wait:
// a window from 1000 to 61000 ms ends at 5000 if a unit registers then.
void WirelessUnitConn::setAutoConnModel()
{
    platform::NestedWait wait;
    // A call made while another one waits puts its own wait in front and restores the outer one at
    // its end, so mAutoLoop does not go on pointing to a wait that is gone.
    platform::NestedWait *outer = mAutoLoop;
    mAutoLoop = &wait;
    mAutoConn = true;
    openWindow();
    mAutoConnDeadline = mClock.elapsed() + mAutoConnWindowMs;
    wait.until(mAutoConnWindowMs, [this] { return mClock.elapsed() >= mAutoConnDeadline; });
    mAutoConn = false;
    mAutoLoop = outer;
}

void WirelessUnitConn::setListConnState(bool state)
{
    mListConnState = state;
}

void WirelessUnitConn::setHostWifiName(const QString &serial)
{
    // arg() fills the lowest-numbered marker, so a lone %2 works: serial " 123 " gives
    // "ZAVERUV#123". The hotspot and the pairing frame both take the name from here and must
    // agree, or the unit would look for another network.
    mHostWifiName = QStringLiteral("ZAVERUV#%2").arg(serial.trimmed());
}

QString WirelessUnitConn::getHostWifiName() const
{
    return mHostWifiName;
}

QString WirelessUnitConn::getWifiMac() const
{
    return mWifiMac;
}

// Returns a copy taken under the lock, which the caller can keep while the slot changes. An empty
// object means a free slot or a number out of range.
QJsonObject WirelessUnitConn::getRemoteMsg(int slot) const
{
    if (slot < 0 || slot >= SlotCount)
        return QJsonObject();
    QMutexLocker lock(&mSlotMutex);
    return remoteMsg[slot];
}

void WirelessUnitConn::delRemoteUnit(int unitId)
{
    qInfo() << "delRemoteUnit" << unitId;
    const int slot = unitId - 5;
    if (slot < 0 || slot >= SlotCount)
        return;
    // The refusal must go out while the record still says connected, as sendToTcp() sends nothing
    // to a slot whose record is empty.
    sendToTcp(slot, CTRL_REGISTER, 2);
    {
        QMutexLocker lock(&mSlotMutex);
        remoteMsg[slot] = QJsonObject();
    }
    closeTCP(slot);
    mSlotState[slot] = 0;
    mMissCount[slot] = 0;
    // Stores an empty record under the slot's key; the constructor skips such a record, so the
    // slot is free after a restart too.
    setLevel1(keyOf(slot), QJsonObject(), true);
}

// Only kept here for units that come back later: registerUnit() sends them the matching test
// switch.
void WirelessUnitConn::setIsStop(bool stop)
{
    isStop = stop;
}

void WirelessUnitConn::setStartupState(bool complete)
{
    mStartupComplete = complete;
}

// While this is set, tcpDisconn() counts no missed heartbeats and so drops no unit.
void WirelessUnitConn::setIsCopyFile(bool copying)
{
    mIsCopyFile = copying;
}

void WirelessUnitConn::onWirelessChange(QString unitName, QString model, QString serial)
{
    if (!unitName.startsWith(QLatin1Char('R')))
        return;
    // "Remote3" splits into an empty text and "3", which becomes slot 2. Model and serial then
    // travel as one text, such as "M5180;12"; if the unit is not connected, sendToTcp() returns
    // false and the change is not sent.
    const QStringList parts = unitName.split(QStringLiteral("Remote"));
    if (parts.size() <= 1)
        return;
    bool ok = false;
    const int number = parts.at(1).toInt(&ok, 10);
    if (!ok || number < 1 || number > SlotCount)
        return;
    sendToTcp(number - 1, CTRL_SET_MODEL_SERIAL, model + QLatin1Char(';') + serial);
}

// ---- TCP server and pending connections ------------------------------------------

void WirelessUnitConn::initTCPServer()
{
    execLinux(WIFI_P2P0_DISCONNECT);
    execLinux(WIFI_WLAN0_DISCONNECT);
    mServer = new QTcpServer(this);
    mServer->setMaxPendingConnections(SlotCount);
    connect(mServer, &QTcpServer::newConnection, this, &WirelessUnitConn::onNewConnection);
    listen();
}

void WirelessUnitConn::listen()
{
    if (!mServer || mServingStopped)
        return;
    // QTcpServer does not accept listen() while it is listening, so a new address or port needs
    // the close first. If listening then fails, serverPort() returns 0.
    if (mServer->isListening())
        mServer->close();
    if (!mServer->listen(mServerAddress, mServerPort))
        qWarning() << "wireless: cannot listen on" << mServerAddress << mServerPort
                   << mServer->errorString();
}

void WirelessUnitConn::setServerAddress(const QHostAddress &address)
{
    mServerAddress = address;
    listen();
}

void WirelessUnitConn::setServerPort(quint16 port)
{
    mServerPort = port;
    listen();
}

// Gives the port really bound, which differs from mServerPort when that is 0 and the system picks
// one.
quint16 WirelessUnitConn::serverPort() const
{
    return mServer && mServer->isListening() ? mServer->serverPort() : 0;
}

void WirelessUnitConn::stopServing()
{
    // Set first, because listen() checks it: a later change of address or port cannot open the
    // server again.
    mServingStopped = true;
    // Connections accepted but not taken yet go with the server.
    if (mServer)
        mServer->close();
    mPendingTimer.stop();
    // Refused connections still open are on the list as well.
    const QList<QTcpSocket *> pending = mPendingOrder;
    // Runs over a copy, as closePending() takes entries out of mPendingOrder.
    for (QTcpSocket *socket : pending)
        closePending(socket);
    mPendingConn = nullptr;
}

void WirelessUnitConn::setWatchdogMs(int ms)
{
    mWatchdog.setInterval(ms);
}

void WirelessUnitConn::onNewConnection()
{
    // One signal can stand for several waiting connections, so the loop takes them until none is
    // left.
    while (mServer && mServer->hasPendingConnections()) {
        QTcpSocket *socket = mServer->nextPendingConnection();
        if (!socket)
            return;
        acceptPending(socket);
        // The answer is taken when its bytes come (onReadyRead); the
        // connection is given up if they do not come in time.
        if (!sendToTcp(PendingSlot, CTRL_UNIT_INFO) && mPendingBufs.contains(socket))
            answerMissing(socket);
    }
}

void WirelessUnitConn::acceptPending(QTcpSocket *socket)
{
    // However many connect, only the newest few wait: a flood of
    // connections costs a bounded set of buffers and sockets.
    while (mPendingOrder.size() >= MaxPending)
        dropPending(mPendingOrder.first());
    // PendingSlot sends to this newest connection, so the query in onNewConnection() goes to the
    // socket just accepted. Older ones keep their own buffer and deadline and can still register.
    mPendingConn = socket;
    mPendingBufs.insert(socket, PendingConn()).value().cutter.setLogBudget(&mLog);
    mPendingOrder.append(socket);
    LogBudget::HeldLines note;
    if (logDue(&note))
        qInfo() << "无线连接" << socket->peerAddress().toString() << socket->peerPort() << note;
    connect(socket, &QTcpSocket::readyRead, this, &WirelessUnitConn::onReadyRead);
    // A connection that is not (or not yet) a slot's goes away when the
    // unit closes it; closed before its answer, the query has failed.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // A deadline of 0 or more means that the query is still unanswered; below 0 no answer is
        // awaited.
        const auto it = mPendingBufs.constFind(socket);
        if (it != mPendingBufs.constEnd() && it->answerDeadline >= 0) {
            answerMissing(socket);
            return;
        }
        forgetPending(socket);
        socket->deleteLater();
    });
}

// Removes the bookkeeping only and leaves the socket alive, since initTcpClient() passes it on to
// a client.
void WirelessUnitConn::forgetPending(QTcpSocket *socket)
{
    mPendingBufs.remove(socket);
    mPendingOrder.removeOne(socket);
    if (mPendingConn == socket)
        mPendingConn = nullptr;
}

void WirelessUnitConn::closePending(QTcpSocket *socket)
{
    forgetPending(socket);
    // abort() can emit disconnected(), which would run the handler from acceptPending() a second
    // time over this socket. deleteLater() lets a caller that was reached through the socket's own
    // signal return first.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void WirelessUnitConn::dropPending(QTcpSocket *socket)
{
    LogBudget::HeldLines note;
    if (logDue(&note))
        qWarning() << "wireless:" << mPendingOrder.size()
                   << "connections wait for registration; the oldest is closed" << note;
    closePending(socket);
}

// Gives up a connection whose query failed or ran out of time. A list registration ends with it,
// reported as an empty record with true. The flag falls before the signal, so a receiver already
// finds the registration closed.
void WirelessUnitConn::answerMissing(QTcpSocket *socket)
{
    LogBudget::HeldLines note;
    if (logDue(&note))
        qWarning() << "查询子板信息失败" << note;
    closePending(socket);
    if (mListConnState) {
        mListConnState = false;
        emit sigAddRemote(QJsonObject(), true);
    }
}

// One timer serves all pending connections and is set to the earliest deadline. With the clock at
// 5000 and deadlines at 5300 and 6000 it runs for 300 ms; a deadline already past gives 0 and
// fires at the next turn of the event loop.
void WirelessUnitConn::armPendingTimer()
{
    qint64 next = -1;
    for (const PendingConn &conn : qAsConst(mPendingBufs)) {
        if (conn.answerDeadline >= 0 && (next < 0 || conn.answerDeadline < next))
            next = conn.answerDeadline;
    }
    if (next < 0) {
        mPendingTimer.stop();
        return;
    }
    mPendingTimer.start(int(qBound<qint64>(0, next - mClock.elapsed(), INT_MAX)));
}

void WirelessUnitConn::onPendingTimer()
{
    const qint64 now = mClock.elapsed();
    // Collected first, because answerMissing() removes entries from mPendingBufs, which must not
    // change under the iterator. Receivers of its signal may close further connections, hence the
    // contains() check below.
    QList<QTcpSocket *> late;
    for (auto it = mPendingBufs.cbegin(); it != mPendingBufs.cend(); ++it) {
        if (it->answerDeadline >= 0 && it->answerDeadline <= now)
            late.append(it.key());
    }
    for (QTcpSocket *socket : qAsConst(late)) {
        if (mPendingBufs.contains(socket))
            answerMissing(socket);
    }
    armPendingTimer();
}

void WirelessUnitConn::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    auto it = mPendingBufs.find(socket);
    if (it == mPendingBufs.end())
        return;
    cutPending(socket, socket->readAll());
}

// Adds the bytes to the connection's buffer and passes on each whole frame in it. A reply may come
// in pieces, or several at once; an unfinished rest stays in the cutter until more bytes arrive.
void WirelessUnitConn::cutPending(QTcpSocket *socket, const QByteArray &bytes)
{
    auto it = mPendingBufs.find(socket);
    if (it == mPendingBufs.end())
        return;
    if (!bytes.isEmpty() && it->answerDeadline >= 0) {
        // Bytes from the unit answer the query, whatever they hold.
        it->answerDeadline = -1;
        armPendingTimer();
    }
    it->cutter.append(bytes);
    QByteArray frame;
    for (;;) {
        // Looked up afresh: handling a reply may hand the connection to a client.
        it = mPendingBufs.find(socket);
        if (it == mPendingBufs.end() || !it->cutter.takeFrame(&frame))
            break;
        readyProcess(PendingSlot, frame, socket);
    }
    it = mPendingBufs.find(socket);
    LogBudget::HeldLines note;
    if (it != mPendingBufs.end() && it->cutter.pending() > 0 && logDue(&note))
        qDebug().noquote() << "wireless: bytes waiting for the rest of a reply:"
                           << it->cutter.pending() << note;
}

void WirelessUnitConn::readyProcess(int index, const QByteArray &frame, QTcpSocket *socket)
{
    Q_UNUSED(index);
    switch (quint8(frame.at(1))) {
    case CTRL_UNIT_INFO:
        registerUnit(frame, socket);
        break;
    case CTRL_UPDATE_CHECK: {
        LogBudget::HeldLines note;
        if (logDue(&note))
            qInfo().noquote() << "============ CTRL_UPDATE_CHECK===" << note;
        break;
    }
    default:
        break;
    }
}

// Decides on a unit by its information reply: a known one gets its old slot, a new one the first
// free slot if a registration is open, and the rest are refused. sigAddRemote() carries false for
// a returning unit, true for a new one, and an empty record with true for a failed registration.
void WirelessUnitConn::registerUnit(const QByteArray &frame, QTcpSocket *socket)
{
    // The length stands in bytes 3 and 4, high byte first. The 7 is the five bytes before the
    // payload and two behind it: a 57-byte frame yields at most 50 payload bytes, even if its
    // length field says more.
    const int length = (quint8(frame.at(3)) << 8) | quint8(frame.at(4));
    const QByteArray payload = frame.mid(5, qMin(length, frame.size() - 7));
    QJsonObject record { { QStringLiteral("model"), infoField(payload, 0) },
        { QStringLiteral("ch"), infoField(payload, 1) },
        { QStringLiteral("name"), infoField(payload, 2) },
        { QStringLiteral("serial"), infoField(payload, 3) },
        { QStringLiteral("version"), infoField(payload, 4) }, { QStringLiteral("state"), true } };
    const QString model = record.value(QStringLiteral("model")).toString();
    const QString serial = record.value(QStringLiteral("serial")).toString();
    // Only a unit that can be a wireless unit has a unit object and a row on
    // the unit page: any other (no kind of unit, a card's model) is never
    // taken on, new or known.
    const bool wirelessModel = isWirelessModel(model);

    int freeSlot = -1;
    int oldSlot = -1;
    {
        QMutexLocker lock(&mSlotMutex);
        for (int slot = 0; slot < SlotCount; ++slot) {
            const QJsonObject &known = remoteMsg[slot];
            if (known.isEmpty()) {
                // Only noted, and the search goes on: the unit's old slot may stand behind a free
                // one.
                if (freeSlot < 0)
                    freeSlot = slot;
                continue;
            }
            if (wirelessModel && known.value(QStringLiteral("model")).toString() == model
                && known.value(QStringLiteral("serial")).toString() == serial) {
                oldSlot = slot;
                break;
            }
        }
    }

    // Every line here comes out of the link's budget: a unit that connects
    // again and again cannot fill the log.
    LogBudget::HeldLines note;
    if (oldSlot >= 0) {
        // A known unit is back: its old slot, whatever the flags say.
        record.insert(QStringLiteral("no"), keyOf(oldSlot));
        {
            QMutexLocker lock(&mSlotMutex);
            remoteMsg[oldSlot] = record;
        }
        // The record must say connected and the client must hold the socket before anything is
        // sent below, because sendToTcp() checks the first and sends through the second.
        initTcpClient(socket, oldSlot);
        if (logDue(&note))
            qInfo() << "------------- 重连的" << oldSlot << note;
        emit sigAddRemote(record, false);
        mSlotState[oldSlot] = 2;
        mMissCount[oldSlot] = 0;
        setChSwitchAndRange(oldSlot + 5);
        sendToTcp(oldSlot, CTRL_REGISTER, 1);
        // The unit may have missed a start or stop while it was away, so it gets the present state
        // after its channel settings.
        sendToTcp(oldSlot, CTRL_TEST_SWITCH, isStop ? 0 : 1);
    } else {
        if (logDue(&note))
            qInfo() << "-----新---: " << mExpectedUnit << model << serial << note;
        // The automatic window takes any model and serial at this point; a list registration takes
        // only the unit chosen in connWifiUnit().
        const bool wanted = mAutoConn
            || (mListConnState && mExpectedUnit.size() == 2 && mExpectedUnit.at(0) == model
                && mExpectedUnit.at(1) == serial);
        if (wanted && wirelessModel && freeSlot >= 0) {
            record.insert(QStringLiteral("no"), keyOf(freeSlot));
            {
                QMutexLocker lock(&mSlotMutex);
                remoteMsg[freeSlot] = record;
            }
            initTcpClient(socket, freeSlot);
            sendToTcp(freeSlot, CTRL_REGISTER, 1);
            qInfo() << "-------------"
                    << "新注册的" << freeSlot;
            emit sigAddRemote(record, true);
            // The window ends at its first new unit.
            mAutoConnDeadline = mClock.elapsed();
            if (mAutoLoop)
                mAutoLoop->wake();
            mSlotState[freeSlot] = 2;
            mMissCount[freeSlot] = 0;
        } else {
            // A list registration ends as failed at its first refusal; an
            // automatic one tells of a unit whose model cannot be a wireless
            // unit once per unit and window, however often it asks again.
            const QString unitKey = model + QLatin1Char('#') + serial;
            const bool firstInWindow = (mAutoConn || mListConnState)
                && !mRefusedUnits.contains(unitKey);
            if (firstInWindow)
                mRefusedUnits.insert(unitKey);
            if (wanted && firstInWindow)
                qWarning().noquote()
                    << (wirelessModel
                               ? QStringLiteral("wireless: all slots are in use")
                               : QStringLiteral("wireless: %1 cannot be a wireless unit").arg(model));
            // Outside a registration a refusal raises no signal. In an automatic window an unfit
            // model is reported once, while full slots only reach the log.
            refuseUnit(
                socket, record, mListConnState || (wanted && !wirelessModel && firstInWindow));
            record = QJsonObject();
        }
        // The answer of any unit not known yet closes the list registration, even if it is not the
        // expected one; a returning unit leaves it open.
        mListConnState = false;
    }

    // A refused connection stays open until the unit closes it; its replies
    // are still looked at, but it is nobody's pending connection any more.
    if (mPendingConn == socket)
        mPendingConn = nullptr;

    if (!record.isEmpty()) {
        // Stores the record under its slot's key. A refused unit does not get here, as its record
        // was emptied above.
        setLevel1(record.value(QStringLiteral("no")).toString(), record, true);
        if (logDue(&note))
            qInfo() << "-------------" << record << note;
    }
}

void WirelessUnitConn::refuseUnit(QTcpSocket *socket, const QJsonObject &record, bool report)
{
    // CTRL_REGISTER carries 1 for a unit taken on and 2 for one refused. The frame goes to the
    // given socket, since mPendingConn may by now be a newer connection.
    const QByteArray refusal = TcpClient::buildFrame(CTRL_REGISTER, 2);
    sendOnPending(socket, refusal.constData(), refusal.size());
    // A unit that asks again and again is answered each time.
    LogBudget::HeldLines note;
    if (logDue(&note))
        qInfo().noquote() << "-------------不允许注册" << record << note;
    if (report)
        emit sigAddRemote(QJsonObject(), true);
}

void WirelessUnitConn::initTcpClient(QTcpSocket *socket, int slot)
{
    // What the unit sent behind its answer is the client's to cut.
    QByteArray leftover;
    auto it = mPendingBufs.find(socket);
    if (it != mPendingBufs.end())
        leftover = it->cutter.buffer();
    // This drops the cutter and its buffer, so the leftover has to be copied before. cutPending()
    // then finds no entry for the socket and ends its loop.
    forgetPending(socket);
    // From now on the client alone reads this connection.
    disconnect(socket, nullptr, this, nullptr);
    mClients[slot].setArgs(socket, slot, leftover);
    mClients[slot].startClient();
}

// ---- sending ---------------------------------------------------------------------

bool WirelessUnitConn::isSlotConnected(int slot) const
{
    QMutexLocker lock(&mSlotMutex);
    // An empty record has no "state", so a free slot counts as not connected. The caller must pass
    // a slot from 0 to SlotCount - 1.
    return remoteMsg[slot].value(QStringLiteral("state")).toBool();
}

// Sends through the slot's client or, for PendingSlot, to the newest pending connection. Nothing
// is kept for a unit that is away: the call returns false, and registerUnit() sends the channel
// settings when the unit comes back.
bool WirelessUnitConn::sendToTcp(int slot, CONTROL_DEV_TYPE code, const QVariant &value)
{
    LogBudget::HeldLines note;
    if (logDue(&note))
        qDebug() << "sendToTcp" << slot << code << value << note;
    if (slot >= 0 && slot < SlotCount) {
        if (!isSlotConnected(slot))
            return false;
        return mClients[slot].sendToTcp(code, value);
    }
    if (slot < PendingSlot)
        return false;
    const QByteArray frame = TcpClient::buildFrame(code, value);
    if (frame.isEmpty())
        return false;
    return sendDataToTcp(slot, frame.constData(), frame.size());
}

bool WirelessUnitConn::sendDataToTcp(int slot, const char *data, int len)
{
    if (slot >= 0 && slot < SlotCount)
        return mClients[slot].sendDataToTcp(data, len);
    if (slot == PendingSlot)
        return sendOnPending(mPendingConn, data, len);
    return false;
}

bool WirelessUnitConn::sendOnPending(QTcpSocket *socket, const char *data, int len)
{
    if (!data || len <= 0 || !socket)
        return false;
    const int code = len > 1 ? quint8(data[1]) : -1;
    LogBudget::HeldLines note;
    // Heartbeats are sorted out before logDue() is asked, so they use none of the log budget.
    if (code != CTRL_HEARTBEAT && logDue(&note))
        qDebug() << "sendDataToTcp" << QByteArray(data, len).toHex(' ') << note;
    if (socket->state() != QAbstractSocket::ConnectedState || socket->write(data, len) != len)
        return false;
    socket->flush();
    if (code == CTRL_UNIT_INFO) {
        // The answer is handled when its bytes come (cutPending); until
        // then nothing waits for it.
        auto it = mPendingBufs.find(socket);
        if (it != mPendingBufs.end()) {
            // The answer gets the time for writing plus the time for replying: at clock 1000 with
            // waits of 500 and 2000 ms it is due at 3500.
            it->answerDeadline = mClock.elapsed() + mWriteWaitMs + mReplyWaitMs;
            armPendingTimer();
        }
    }
    return true;
}

// ---- replies of registered units ------------------------------------------------

void WirelessUnitConn::getTcpData(int unitId, char *dst)
{
    const int slot = unitId - 5;
    if (!dst || slot < 0 || slot >= SlotCount)
        return;
    // dst must have room for UnitDataSize bytes. The lock keeps onClientFrame() from replacing the
    // data halfway through the copy.
    QMutexLocker lock(&mDataMutex);
    std::memcpy(dst, mDataBuf[slot], UnitDataSize);
}

void WirelessUnitConn::onClientFrame(int slot, const QByteArray &frame)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    // One of another length was lost on the way: told, so its count moves on.
    if (frame.size() == UnitDataSize) {
        QMutexLocker lock(&mDataMutex);
        std::memcpy(mDataBuf[slot], frame.constData(), UnitDataSize);
    }
    // The data is stored and the lock released before the signals, so a receiver can call
    // getTcpData() at once. A receiver that runs later may find a newer frame there, while this
    // signal carries the frame itself.
    emit sigUnitFrame(slot + 5, frame);
    if (frame.size() == UnitDataSize)
        emit sigTcpData(slot + 5);
}

void WirelessUnitConn::onHeartBeat(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    // A reply queued before the unit was dropped or deleted does not bring
    // it back.
    if (!mClients[slot].hasConnection())
        return;
    QMutexLocker lock(&mSlotMutex);
    QJsonObject &record = remoteMsg[slot];
    if (record.isEmpty())
        return;
    // A heartbeat does not mark a record with the model "-" as connected, though the slot still
    // counts as heard from.
    if (record.value(QStringLiteral("model")).toString() != QLatin1String("-"))
        record.insert(QStringLiteral("state"), true);
    mSlotState[slot] = 2;
}

// Sends the channel switches, ranges and burnout setting kept in the unit object; without such an
// object nothing goes out. The slot must already be marked connected, or sendToTcp() sends none of
// them.
void WirelessUnitConn::setChSwitchAndRange(int unitId)
{
    const int slot = unitId - 5;
    if (slot < 0 || slot >= SlotCount)
        return;
    const QSharedPointer<UnitBase> unit = mUnits(unitId);
    if (!unit)
        return;
    sendToTcp(slot, CTRL_CH_SWITCH, unit->mChSwitchMask);
    sendToTcp(slot, CTRL_RANGE_GEAR,
        QByteArray(
            reinterpret_cast<const char *>(unit->mRangeGear.data()), int(unit->mRangeGear.size())));
    sendToTcp(slot, CTRL_BURNOUT, unit->mBurnOut ? 1 : 0);
}

// State 2 means heard from since the last tick, 1 means silent, 0 means not watched. With ticks of
// 2000 ms, the first tick after the last heartbeat turns 2 into 1, the next two count misses 1 and
// 2, and the fourth drops the unit, 6 to 8 seconds after that heartbeat.
void WirelessUnitConn::onWatchdog()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (mSlotState[slot] == 1) {
            tcpDisconn(slot);
        } else if (mSlotState[slot] == 2) {
            mSlotState[slot] = 1;
            mMissCount[slot] = 0;
        }
    }
}

void WirelessUnitConn::tcpDisconn(int slot)
{
    // During a file copy neither the count nor the state moves, so counting goes on from the same
    // point afterwards.
    if (slot < 0 || slot >= SlotCount || mIsCopyFile)
        return;
    if (++mMissCount[slot] <= 2)
        return;
    {
        QMutexLocker lock(&mSlotMutex);
        // Only the flag changes; model and serial stay, so registerUnit() gives the unit the same
        // slot when it returns.
        if (!remoteMsg[slot].isEmpty())
            remoteMsg[slot].insert(QStringLiteral("state"), false);
    }
    mSlotState[slot] = 0;
    mMissCount[slot] = 0;
    // Record and slot state are settled before the signal, so a receiver already finds the unit
    // disconnected.
    emit sigWirelessDisconn(slot + 5);
    closeTCP(slot);
    qInfo() << QStringLiteral("Remote%1断开").arg(slot + 1);
}

void WirelessUnitConn::closeTCP(int slot)
{
    if (slot >= 0 && slot < SlotCount)
        mClients[slot].closeClient();
}
