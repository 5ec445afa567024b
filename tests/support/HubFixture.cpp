#include "HubFixture.h"

#include "protocol/ControlProtocol.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

const QByteArray HubFixture::PasswordHash = QByteArrayLiteral("$1$fixture$Q9xQ2hT4r6LZ1bq8yW0cz.");

namespace {

// Shell text that keeps a stub's standard input, whole, in $input and, NUL
// ended, in the file "<name>.stdin" of the stub folder.
QByteArray keepInput(const StubCommands &stubs, const char *name)
{
    return "input=$(cat; printf x); input=${input%x}\n"
           "printf '%s\\0' \"$input\" >> '"
        + QFile::encodeName(stubs.dir()) + '/' + name + ".stdin'\n";
}

} // namespace

HubFixture::HubFixture()
{
    // sudo keeps each call's standard input and answers as the program it
    // was asked to run would, without running anything.
    mStubs.addScript(QStringLiteral("sudo"),
        keepInput(mStubs, "sudo")
            + "case \"$1\" in\n"
              "  tee) printf '%s' \"$input\" ;;\n"
              "esac\n"
              "exit 0");
    mStubs.addScript(QStringLiteral("nmcli"),
        "case \"$*\" in\n"
        "  'dev show eth0')\n"
        "    printf 'GENERAL.DEVICE:                         eth0\\n'\n"
        "    printf 'IP4.ADDRESS[1]:                         192.168.1.20/24\\n'\n"
        "    printf 'IP4.GATEWAY:                            192.168.1.1\\n'\n"
        "    printf 'IP4.DNS[1]:                             192.168.1.1\\n' ;;\n"
        "  'device status')\n"
        "    printf 'DEVICE  TYPE      STATE      CONNECTION\\n'\n"
        "    printf 'eth0    ethernet  connected  Wired\\n'\n"
        "    printf 'wlan0   wifi      disconnected  --\\n' ;;\n"
        "esac\n"
        "exit 0");
    mStubs.add(QStringLiteral("getent"), "sftp-users:x:1001:alice,bob\n");
    mStubs.add(QStringLiteral("chmod"));
    mStubs.add(QStringLiteral("mkfs"), "mkfs.fat 4.2 (2021-01-31)\n");
    // df reports the path it was asked about as its mount point.
    mStubs.addScript(QStringLiteral("df"),
        "printf 'Filesystem      Size  Used Avail Use%% Mounted on\\n'\n"
        "printf '/dev/sda1       7.5G  1.2G  6.3G  16%% %s\\n' \"$2\"\n"
        "printf 'tmpfs           100M     0  100M   0%% /run/user\\n'");
    mStubs.addScript(QStringLiteral("openssl"),
        keepInput(mStubs, "openssl") + "printf '%s\\n' '" + PasswordHash + "'");
    mStubs.addScript(QStringLiteral("tee"), "cat");
    for (const char *name : { "ifconfig", "useradd", "userdel", "mount", "umount" })
        mStubs.add(QLatin1String(name));
    // sed is harmless: record the call and let the real one work.
    const QString realSed = QStandardPaths::findExecutable(QStringLiteral("sed"));
    if (!realSed.isEmpty())
        mStubs.addScript(QStringLiteral("sed"), "exec '" + QFile::encodeName(realSed) + "' \"$@\"");

    // The install folder's touch-screen script is a recording stub too.
    mStubs.add(QStringLiteral("touchScreen.sh"));
    mRoot.makeDir(QStringLiteral("/opt/korvanta"));
    QFile::link(mStubs.dir() + QStringLiteral("/touchScreen.sh"),
        mRoot.path(QStringLiteral("/opt/korvanta/touchScreen.sh")));
    mRoot.makeDir(QStringLiteral("/dev"));
}

HubFixture::~HubFixture()
{
    if (mHub)
        ControlProtocol::destory();
}

ControlProtocol *HubFixture::hub()
{
    if (!mHub) {
        // The stubs must answer before anything the hub's links run.
        const QByteArray path = qgetenv("PATH");
        if (!path.startsWith(QFile::encodeName(mStubs.dir()) + ':'))
            qFatal("HubFixture: the stub folder is not first on PATH");
        // The wireless units' server listens on loopback, on a free port, and
        // a pairing goes to loopback too, never to a unit's real address.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        WirelessUnitConn::setDefaultUnitAddress(QStringLiteral("127.0.0.1"), 8089);
        mHub = ControlProtocol::getInstance();
    }
    return mHub;
}

QList<QByteArray> HubFixture::inputs(const QString &program) const
{
    QFile f(mStubs.dir() + QLatin1Char('/') + program + QStringLiteral(".stdin"));
    QList<QByteArray> inputs;
    if (!f.open(QIODevice::ReadOnly))
        return inputs;
    QList<QByteArray> fields = f.readAll().split('\0');
    fields.removeLast(); // after the last terminator
    return fields;
}
