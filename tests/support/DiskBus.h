#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class StubCommands;
class DiskBusEcho;

// A private system bus with a stand-in disk service, for the tests of disk
// discovery and of the file manager. The fixture writes a bus configuration
// of its own (no service folders: nothing is ever started by activation),
// starts dbus-daemon and points DBUS_SYSTEM_BUS_ADDRESS at it. Make it before
// anything in the test opens the system bus: the process keeps its first
// system-bus connection, so one DiskBus serves a whole test program (call
// reset() between cases). The daemon and the stand-in end with the fixture.
//
// The stand-in (tests/support/udisks2) runs as a process of its own: the
// client's calls are synchronous on the GUI thread, so a service served by
// the same thread would deadlock.
class DiskBus
{
public:
    static const char *const Block;       // "org.freedesktop.UDisks2.Block"
    static const char *const Filesystem;  // "org.freedesktop.UDisks2.Filesystem"
    static const char *const Drive;       // "org.freedesktop.UDisks2.Drive"

    DiskBus();
    ~DiskBus();
    DiskBus(const DiskBus &) = delete;
    DiskBus &operator=(const DiskBus &) = delete;

    bool isValid() const { return !mAddress.isEmpty(); }
    QString address() const { return mAddress; }

    // Starts the stand-in; with a test root it keeps the mount table
    // "/proc/self/mounts" below it. True once it owns the service name.
    bool startService(const QString &root = QString());
    void stopService();
    bool serviceRunning() const { return mService.state() == QProcess::Running; }

    // Stub mount and umount in `stubs` (in place of plain recording ones):
    // they record their arguments and tell the stand-in, which changes the
    // block's "MountPoints" and the mount table; or, when told to fail,
    // exit 32 and change nothing.
    void installMountStubs(StubCommands &stubs);
    void setMountFails(bool fails);
    void setUnmountFails(bool fails);

    // The USB disks of the file pages, on a hub fixture's stubs and root:
    // the mount stubs and a stub "sync", the stand-in started, and a 4 KiB
    // vfat file system on each of `blocks`. False (with a warning naming
    // the step) when a step failed.
    bool startWithDisks(StubCommands &stubs, const QString &root, const QStringList &blocks);

    // The control interface of the stand-in; each returns false when the
    // call failed.
    bool addBlock(const QString &name, const QVariantMap &properties,
        const QStringList &interfaces = { QLatin1String(Block) });
    bool removeInterfaces(const QString &name, const QStringList &interfaces);
    bool addDrive(const QString &name, const QVariantMap &properties = QVariantMap());
    bool removeDrive(const QString &name);
    // `object` is "block_devices/<name>" or "drives/<name>".
    bool setProperties(const QString &object, const QString &interface, const QVariantMap &properties);
    bool setMountPoints(const QString &name, const QStringList &points);
    bool setIntrospectFails(bool fails);
    bool setStall(int ms);
    // Waits until the process's system-bus connection has handled every
    // signal the stand-in sent so far: the stand-in echoes a marker signal
    // after them. (A reply to a call is no such barrier: Qt hands replies
    // over at once, while signals may still wait, for instance on a new
    // connection before its first turn of the event loop.)
    bool sync();
    // "<member> <path>" of every call the service objects got, oldest first.
    QStringList calls();
    // An empty service with no faults, silently.
    bool reset();

private:
    QDBusMessage control(const QString &method, const QVariantList &args = QVariantList());
    bool controlOk(const QString &method, const QVariantList &args = QVariantList());
    QString flagFile(const QString &name) const;

    std::unique_ptr<DiskBusEcho> mEcho;
    int mEchoCount = 0;
    QTemporaryDir mDir;
    QProcess mDaemon;
    QProcess mService;
    QString mAddress;
    QString mStubDir;
    QByteArray mOldAddress;
    bool mHadAddress = false;
};
