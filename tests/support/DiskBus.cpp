#include "DiskBus.h"

#include "StubCommands.h"

#include "platform/NestedWait.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QFile>
#include <QStandardPaths>

const char *const DiskBus::Block = "org.freedesktop.UDisks2.Block";
const char *const DiskBus::Filesystem = "org.freedesktop.UDisks2.Filesystem";
const char *const DiskBus::Drive = "org.freedesktop.UDisks2.Drive";

// Receives the stand-in's marker signal on the system bus.
class DiskBusEcho : public QObject
{
    Q_OBJECT
public:
    // Token of the latest echo, which sync() compares with the one it sent.
    QString last;

public slots:
    void echo(const QString &token)
    {
        last = token;
        emit seen();
    }

signals:
    void seen();
};

namespace {
// A name of its own keeps control calls off the shared system-bus connection, so making them does
// not open that one.
const QString kConnection = QStringLiteral("korvanta-diskbus-control");
// Limit for each single wait, not for a whole start: a loop that reads output piece by piece
// starts it afresh with every piece.
const int kStartMs = 30000;

// Starts a helper that dies with the test, even one that crashes or is
// killed before the fixture can end it.
void startChild(QProcess &process, const QString &program, const QStringList &args)
{
    // setpriv sets the parent-death signal and then executes the program in the same process, so
    // terminate() and kill() on the QProcess still reach the program itself. Without setpriv the
    // helper starts plainly and has no such tie to the test.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        process.start(program, args);
    else
        process.start(setpriv,
            QStringList { QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), QStringLiteral("--"),
                program }
                + args);
}
} // namespace

DiskBus::DiskBus()
{
    // Saved ahead of the early returns, because the destructor restores the variable on every
    // path. The flag is needed since qgetenv() gives an empty array both for an unset and for an
    // empty variable.
    mHadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    mOldAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // This and the other early returns leave mAddress empty, which is how isValid() reports a
    // failed set-up.
    if (!mDir.isValid())
        return;
    // Owning and sending allowed, no service folders: the stand-in is the
    // only service, and only while the test runs it.
    const QByteArray config
        = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig>\n"
          "  <type>korvanta-test</type>\n"
          "  <listen>unix:dir="
        + QFile::encodeName(mDir.path())
        + "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <policy context=\"default\">\n"
          "    <allow user=\"*\"/>\n"
          "    <allow own=\"*\"/>\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "  </policy>\n"
          "</busconfig>\n";
    const QString configFile = mDir.path() + QStringLiteral("/bus.conf");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return;
    // Writes out what QFile still buffers, so that the daemon reads a complete configuration.
    file.close();

    mDaemon.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the direct child that the destructor ends, instead of putting
    // itself in the background.
    startChild(mDaemon, QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    if (!mDaemon.waitForStarted(kStartMs)) {
        qWarning("DiskBus: dbus-daemon did not start");
        return;
    }
    QByteArray line;
    // The address may arrive in pieces, so reading goes on until the line end; a timeout or the
    // daemon's exit ends the loop too.
    while (!line.contains('\n') && mDaemon.waitForReadyRead(kStartMs))
        line += mDaemon.readAllStandardOutput();
    mAddress = QString::fromUtf8(line.trimmed());
    if (mAddress.isEmpty()) {
        qWarning("DiskBus: dbus-daemon gave no address: %s", mDaemon.readAllStandardError().constData());
        return;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", mAddress.toUtf8());
    QDBusConnection::connectToBus(mAddress, kConnection);
}

DiskBus::~DiskBus()
{
    // Asked first because systemBus() would otherwise open a connection here in a test that had
    // not called sync().
    if (mEcho) {
        QDBusConnection::systemBus().disconnect(QString(), QStringLiteral("/org/korvanta/DiskStandIn"),
            QStringLiteral("org.korvanta.DiskStandIn"), QStringLiteral("Echo"), mEcho.get(),
            SLOT(echo(QString)));
    }
    // Has to precede the disconnect: it uses the control connection to see whether the service
    // name is still owned.
    stopService();
    QDBusConnection::disconnectFromBus(kConnection);
    if (mDaemon.state() != QProcess::NotRunning) {
        mDaemon.terminate();
        if (!mDaemon.waitForFinished(10000)) {
            mDaemon.kill();
            mDaemon.waitForFinished(10000);
        }
    }
    if (mHadAddress)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", mOldAddress);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool DiskBus::startService(const QString &root)
{
    if (!isValid() || serviceRunning())
        return false;
    QStringList args;
    if (!root.isEmpty())
        args << QStringLiteral("--root") << root;
    mService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startChild(mService, QStringLiteral(KORVANTA_DISK_STANDIN), args);
    if (!mService.waitForStarted(kStartMs))
        return false;
    QByteArray out;
    while (!out.contains("ready\n") && mService.waitForReadyRead(kStartMs))
        out += mService.readAllStandardOutput();
    return out.contains("ready\n");
}

void DiskBus::stopService()
{
    if (mService.state() == QProcess::NotRunning)
        return;
    const QString name = QStringLiteral("org.freedesktop.UDisks2");
    QDBusConnection bus(kConnection);
    // Watches from before the process is ended, so that the loss of the name cannot slip by
    // between the check below and the wait.
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForUnregistration);
    mService.terminate();
    if (!mService.waitForFinished(10000)) {
        mService.kill();
        mService.waitForFinished(10000);
    }
    // Until the bus has let go of the name, so that a test that goes on
    // without the service finds no owner.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(name))
        platform::waitForSignal(&watcher, &QDBusServiceWatcher::serviceUnregistered, kStartMs);
}

QString DiskBus::flagFile(const QString &name) const
{
    return mStubDir + QLatin1Char('/') + name;
}

bool DiskBus::startWithDisks(
    StubCommands &stubs, const QString &root, const QStringList &blocks)
{
    installMountStubs(stubs);
    if (!stubs.add(QStringLiteral("sync"))) {
        qWarning("DiskBus: no stub sync");
        return false;
    }
    if (!startService(root)) {
        qWarning("DiskBus: the stand-in did not start");
        return false;
    }
    const QVariantMap disk { { QStringLiteral("IdType"), QStringLiteral("vfat") },
        { QStringLiteral("IdUsage"), QStringLiteral("filesystem") },
        { QStringLiteral("Size"), 4096 } };
    for (const QString &block : blocks) {
        if (!addBlock(block, disk, { QLatin1String(Block), QLatin1String(Filesystem) })) {
            qWarning() << "DiskBus: block" << block << "not added";
            return false;
        }
    }
    return true;
}

// Also records the stub folder, without which setMountFails() and setUnmountFails() have no
// effect. Each script looks for its flag file on every run, so a test can switch failures on and
// off without installing the stubs again.
void DiskBus::installMountStubs(StubCommands &stubs)
{
    mStubDir = stubs.dir();
    const QByteArray dir = QFile::encodeName(mStubDir);
    // --print-reply makes dbus-send wait for the answer; the scripts need its text to look for
    // "boolean true" and its exit status to notice a failed call.
    const QByteArray send = "dbus-send --system --print-reply --dest=org.freedesktop.UDisks2 "
                            "/org/korvanta/DiskStandIn org.korvanta.DiskStandIn.";
    // Like mount, the stubs fail with 32 when the service knows no such
    // device or folder.
    stubs.addScript(QStringLiteral("mount"),
        "[ -e '" + dir + "/mount.fail' ] && exit 32\n"
        "reply=$(" + send + "Mounted \"string:$1\" \"string:$2\") || exit 32\n"
        "case \"$reply\" in *'boolean true'*) exit 0 ;; esac\n"
        "exit 32");
    // The empty loop leaves the last argument in target, so options ahead of it are skipped: for
    // "umount -l /mnt/a" it is "/mnt/a". The mount stub instead takes its first two arguments as
    // device and folder.
    stubs.addScript(QStringLiteral("umount"),
        "[ -e '" + dir + "/umount.fail' ] && exit 32\n"
        "for target; do :; done\n"
        "reply=$(" + send + "Unmounted \"string:$target\") || exit 32\n"
        "case \"$reply\" in *'boolean true'*) exit 0 ;; esac\n"
        "exit 32");
}

static void setFlag(const QString &file, bool on)
{
    // Before the stubs are installed mStubDir is empty and flagFile() gives "/mount.fail", a
    // single slash at the front; returning here keeps the flag out of the file system's root. A
    // path such as "/tmp/x/mount.fail" has three and passes.
    if (file.startsWith(QLatin1Char('/')) && file.count(QLatin1Char('/')) == 1)
        return; // no stubs installed
    if (on) {
        // Opening for writing creates the file, which is enough: the scripts test for its
        // existence, not its content.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(file);
    }
}

void DiskBus::setMountFails(bool fails)
{
    setFlag(flagFile(QStringLiteral("mount.fail")), fails);
}

void DiskBus::setUnmountFails(bool fails)
{
    setFlag(flagFile(QStringLiteral("umount.fail")), fails);
}

// Blocks the calling thread until the reply or the timeout. A failure is logged and comes back as
// a message of another type than ReplyMessage, which controlOk() turns into false.
QDBusMessage DiskBus::control(const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"),
        QStringLiteral("/org/korvanta/DiskStandIn"), QStringLiteral("org.korvanta.DiskStandIn"),
        method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection(kConnection).call(call, QDBus::Block, kStartMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("DiskBus: %s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

bool DiskBus::controlOk(const QString &method, const QVariantList &args)
{
    return control(method, args).type() == QDBusMessage::ReplyMessage;
}

bool DiskBus::addBlock(const QString &name, const QVariantMap &properties, const QStringList &interfaces)
{
    return controlOk(QStringLiteral("AddBlock"), { name, properties, interfaces });
}

bool DiskBus::removeInterfaces(const QString &name, const QStringList &interfaces)
{
    return controlOk(QStringLiteral("RemoveInterfaces"), { name, interfaces });
}

bool DiskBus::addDrive(const QString &name, const QVariantMap &properties)
{
    return controlOk(QStringLiteral("AddDrive"), { name, properties });
}

bool DiskBus::removeDrive(const QString &name)
{
    return controlOk(QStringLiteral("RemoveDrive"), { name });
}

bool DiskBus::setProperties(const QString &object, const QString &interface, const QVariantMap &properties)
{
    return controlOk(QStringLiteral("SetProperties"), { object, interface, properties });
}

bool DiskBus::setMountPoints(const QString &name, const QStringList &points)
{
    return controlOk(QStringLiteral("SetMountPoints"), { name, points });
}

bool DiskBus::setIntrospectFails(bool fails)
{
    return controlOk(QStringLiteral("SetIntrospectFails"), { fails });
}

bool DiskBus::setStall(int ms)
{
    return controlOk(QStringLiteral("SetStall"), { ms });
}

bool DiskBus::sync()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Subscribes on first use and keeps the subscription for later calls, until the destructor
    // drops it.
    if (!mEcho) {
        mEcho.reset(new DiskBusEcho);
        bus.connect(QString(), QStringLiteral("/org/korvanta/DiskStandIn"),
            QStringLiteral("org.korvanta.DiskStandIn"), QStringLiteral("Echo"), mEcho.get(),
            SLOT(echo(QString)));
        // A call on the same connection comes back only after the bus has
        // taken the subscription.
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2"));
    }
    // A fresh number per call tells the echoes apart: if the wait for "1" timed out and that echo
    // comes late, it does not satisfy the wait for "2".
    const QString token = QString::number(++mEchoCount);
    if (!controlOk(QStringLiteral("Echo"), { token }))
        return false;
    platform::NestedWait wait;
    wait.wakeOn(mEcho.get(), &DiskBusEcho::seen);
    return wait.until(kStartMs, [this, &token] { return mEcho->last == token; });
}

QStringList DiskBus::calls()
{
    const QDBusMessage reply = control(QStringLiteral("Calls"));
    return reply.arguments().value(0).toStringList();
}

bool DiskBus::reset()
{
    setMountFails(false);
    setUnmountFails(false);
    return controlOk(QStringLiteral("Reset"));
}

#include "DiskBus.moc"
