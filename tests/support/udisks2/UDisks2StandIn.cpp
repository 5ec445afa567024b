// A stand-in for the system's disk service, for tests: it owns
// "org.freedesktop.UDisks2" on the bus it is started on (a private one) and
// offers just what the instrument's client uses: the object manager's two
// signals, block devices and drives with their properties, "Introspect",
// "Get", "GetAll" and "PropertiesChanged". A test drives it through a control
// interface on a path of its own (see DiskBus). It runs as a process of its
// own: the client's synchronous calls block the test's GUI thread.
//
//   korvanta_udisks2_standin [--root <test root>]
//
// With a root, the mount table "<root>/proc/self/mounts" is rewritten on
// every mount and unmount the stub commands report. "ready" on standard
// output says the name is owned.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

using InterfaceMap = QMap<QString, QVariantMap>;
using ByteArrayList = QList<QByteArray>;
// Keeps a small model of disks in two maps of Service, blocks and drives, and shows it on the bus
// from both sides. Client calls enter at handleMessage, which logs them and has answer build the
// reply from the maps, at once or after the set stall. Control changes the same maps by direct
// access and then sends the matching signal through emitSignal. Where mount points change, the
// mount table is rewritten before the signal goes out, so a client that reads the table on the
// signal finds the new state. One event loop runs both objects, so the maps need no lock.
Q_DECLARE_METATYPE(InterfaceMap)

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices");
const QString kDrives = QStringLiteral("/org/freedesktop/UDisks2/drives");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// Device and mount point paths travel as byte arrays that end in a zero byte, not as strings:
// "/dev/sdb1" becomes 10 bytes, the last one 0.
QByteArray zeroEnded(const QString &text)
{
    return QFile::encodeName(text) + '\0';
}

// The reverse of zeroEnded. The values passed in here were all made by zeroEnded, so the zero byte
// is there to be found.
QString untilZero(const QByteArray &bytes)
{
    return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

// The two flags say which interfaces the client may see, while the data stays in block and
// mountPoints. Clearing hasBlock alone therefore hides the properties but keeps them, and a later
// AddBlock merges into the old values.
struct BlockObject
{
    QVariantMap block;
    bool hasBlock = false;
    bool hasFilesystem = false;
    ByteArrayList mountPoints;

    // Built afresh from mountPoints on each call, so the property cannot drift from the list that
    // the mount table is written from.
    QVariantMap filesystem() const
    {
        return { { QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints) } };
    }
};

// A virtual object, registered in main for kRoot and the paths below it: blocks and drives are map
// entries, not registered objects, so adding or removing one needs no registration on the bus.
class Service : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit Service(const QString &root)
        : mRoot(root)
    {
    }

    // Stays empty because handleMessage claims each call, "Introspect" included; the XML a client
    // gets is made by describe.
    QString introspect(const QString &) const override { return QString(); }

    // Returning true tells Qt the call is dealt with, also when the reply is still waiting on a
    // timer. Unknown calls are claimed too, and get the error reply that answer makes.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        mCalls << message.member() + QLatin1Char(' ') + message.path();
        // The reply is made before any stall, so a late answer shows the state at the time of the
        // call, not at the time of sending.
        const QDBusMessage reply = answer(message);
        if (mStallMs <= 0) {
            QDBusConnection(connection).send(reply);
            return true;
        }
        // Each stalled call has a timer of its own, so stalls overlap instead of adding up: with
        // 500 ms set, calls at 0 and 10 ms are answered at about 500 and 510 ms. The lambda holds
        // copies of the connection and the reply, since handleMessage has returned by then.
        auto *timer = new QTimer(&mPending);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, timer, [connection, reply, timer] {
            QDBusConnection(connection).send(reply);
            timer->deleteLater();
        });
        timer->start(mStallMs);
        return true;
    }

    // --- what the control interface changes ---

    QMap<QString, BlockObject> blocks;
    // Keyed, like blocks, by the last part of the object path: "stick" stands for
    // ".../drives/stick".
    QMap<QString, QVariantMap> drives;
    // Grows until Reset. Calls to the control interface are not in it, as that is registered on
    // another path.
    QStringList mCalls;
    // Fails "Introspect" alone; "Get" and "GetAll" go on answering.
    bool mIntrospectFails = false;
    // Delays replies only. Signals and the control interface are not held back, so a signal can
    // overtake the reply to an earlier call.
    int mStallMs = 0;

    void dropPending() { qDeleteAll(mPending.children()); }

    // Sends on the same shared connection that main registers the objects and the name on, so a
    // client that matches signals by the service's name accepts them.
    void emitSignal(const QString &path, const QString &interface, const QString &member,
        const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(args);
        QDBusConnection::systemBus().send(signal);
    }

    // Writes the whole table anew from blocks, one line per mount point; with nothing mounted the
    // file is there but empty. With root "/tmp/t", an sdb1 of type vfat mounted on
    // "/tmp/t/media/my usb" gives "/dev/sdb1 /media/my\040usb vfat rw 0 0".
    void writeMountTable()
    {
        if (mRoot.isEmpty())
            return;
        QByteArray table;
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
            for (const QByteArray &point : it.value().mountPoints) {
                QString folder = untilZero(point);
                // The slash in the test keeps a sibling such as "/tmp/t2/x" from counting as
                // inside "/tmp/t". Cutting only the root's length leaves the folder its leading
                // slash.
                if (folder.startsWith(mRoot + QLatin1Char('/')))
                    folder = folder.mid(mRoot.size());
                // Spaces separate the fields, so one inside a folder name is written as \040, the
                // way the kernel does it in this table.
                table += QFile::encodeName(
                             untilZero(it.value().block.value(QStringLiteral("Device")).toByteArray()))
                    + ' ' + QFile::encodeName(folder).replace(' ', "\\040") + ' '
                    + it.value().block.value(QStringLiteral("IdType")).toString().toUtf8()
                    + " rw 0 0\n";
            }
        }
        QDir().mkpath(mRoot + QStringLiteral("/proc/self"));
        // The new table replaces the old one only at commit, so a reader never meets a
        // half-written file.
        QSaveFile file(mRoot + QStringLiteral("/proc/self/mounts"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(table);
            file.commit();
        }
    }

private:
    // "Introspect" is matched by member alone, whatever interface the call names, but "Get" and
    // "GetAll" must name the properties interface. The rest, "GetManagedObjects" among them, gets
    // UnknownMethod, so a client has to find its objects by introspection and signals.
    QDBusMessage answer(const QDBusMessage &message)
    {
        const QString path = message.path();
        const QString member = message.member();
        const QVariantList args = message.arguments();

        if (member == QLatin1String("Introspect")) {
            if (mIntrospectFails)
                return message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("told to fail"));
            QString xml;
            if (!describe(path, &xml))
                return unknownObject(message);
            return message.createReply(xml);
        }
        if (message.interface() == kProperties
            && (member == QLatin1String("Get") || member == QLatin1String("GetAll"))) {
            QVariantMap properties;
            // A missing argument reads as an empty interface name and ends in this error as well.
            // So does an unknown path: only "Introspect" answers UnknownObject.
            if (!propertiesOf(path, args.value(0).toString(), &properties))
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("no such interface here"));
            if (member == QLatin1String("GetAll"))
                return message.createReply(QVariant::fromValue(properties));
            const QString name = args.value(1).toString();
            if (!properties.contains(name))
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("no such property"));
            // "Get" returns a D-Bus variant, hence the extra wrapping; the map that "GetAll"
            // returns already carries its values as variants.
            return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
        }
        return message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

    static QDBusMessage unknownObject(const QDBusMessage &message)
    {
        return message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), message.path());
    }

    // Gives false for a path that stands for nothing, and leaves *xml alone then. The two
    // container paths are compared whole first; the prefix tests with a slash after them then see
    // only objects inside a container.
    bool describe(const QString &path, QString *xml) const
    {
        QStringList nodes;
        QStringList interfaces;
        if (path == kRoot) {
            nodes << QStringLiteral("block_devices") << QStringLiteral("drives");
            interfaces << kObjectManager;
        } else if (path == kBlocks) {
            // Child names are relative to the node asked about, as introspection data requires.
            // Blocks whose names the bus could not carry in a path are listed here as well.
            nodes = blocks.keys();
        } else if (path == kDrives) {
            nodes = drives.keys();
        } else if (path.startsWith(kBlocks + QLatin1Char('/'))) {
            const auto it = blocks.constFind(path.mid(kBlocks.size() + 1));
            if (it == blocks.cend())
                return false;
            // A block can be known with neither flag set, when AddBlock stopped at its name check;
            // it is then described with just the two common interfaces added below.
            if (it->hasBlock)
                interfaces << kBlock;
            if (it->hasFilesystem)
                interfaces << kFilesystem;
        } else if (path.startsWith(kDrives + QLatin1Char('/'))) {
            if (!drives.contains(path.mid(kDrives.size() + 1)))
                return false;
            interfaces << kDrive;
        } else {
            return false;
        }
        *xml = QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object "
                              "Introspection 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
                              "<node>\n");
        interfaces << kIntrospectable << kProperties;
        for (const QString &interface : interfaces)
            *xml += QStringLiteral("  <interface name=\"%1\"/>\n").arg(interface);
        for (const QString &node : nodes)
            *xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(node);
        *xml += QStringLiteral("</node>\n");
        return true;
    }

    // False covers an unknown object, an interface it does not have and one hidden by its flag;
    // *properties is untouched then. The root and the two containers have no properties, so they
    // give false too.
    bool propertiesOf(const QString &path, const QString &interface, QVariantMap *properties) const
    {
        if (path.startsWith(kBlocks + QLatin1Char('/'))) {
            const auto it = blocks.constFind(path.mid(kBlocks.size() + 1));
            if (it == blocks.cend())
                return false;
            if (interface == kBlock && it->hasBlock)
                *properties = it->block;
            else if (interface == kFilesystem && it->hasFilesystem)
                *properties = it->filesystem();
            else
                return false;
            return true;
        }
        if (path.startsWith(kDrives + QLatin1Char('/')) && interface == kDrive) {
            const auto it = drives.constFind(path.mid(kDrives.size() + 1));
            if (it == drives.cend())
                return false;
            *properties = *it;
            return true;
        }
        return false;
    }

    // Empty when no root was given; writeMountTable then does nothing.
    QString mRoot;
    // Parent of the timers that hold stalled replies, so those not yet sent go when the service is
    // destroyed.
    QObject mPending;
};

// The control interface the tests and the stub commands call.
class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.korvanta.DiskStandIn")
public:
    explicit Control(Service *service)
        : mService(service)
    {
    }

public slots:
    // Adds block `name` or changes it, with the interfaces listed (Block,
    // Filesystem), and announces those. Properties are given plainly:
    // "Device" as text (sent with its zero byte), "Drive" as a drive name.
    void AddBlock(const QString &name, const QVariantMap &properties, const QStringList &interfaces)
    {
        // Creates the entry when the name is new. The reference stays good to the end of the
        // method, as nothing is added to or taken from the map meanwhile.
        BlockObject &object = mService->blocks[name];
        // Only a new block gets the defaults. They give each property its D-Bus type even when the
        // test names none; a repeated call keeps the earlier values and changes just those given.
        if (object.block.isEmpty()) {
            object.block = {
                { QStringLiteral("Device"), zeroEnded(QStringLiteral("/dev/") + name) },
                { QStringLiteral("Id"), QString() },
                { QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) },
                { QStringLiteral("Size"), QVariant::fromValue(qulonglong(0)) },
                { QStringLiteral("ReadOnly"), false },
                { QStringLiteral("IdUsage"), QString() },
                { QStringLiteral("IdType"), QString() },
            };
        }
        mergeBlock(&object.block, properties);
        // The bus carries no path with such a name; only introspection can
        // hand it out.
        if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$")).match(name).hasMatch())
            return;
        InterfaceMap added;
        // Flags are only set here, never cleared: leaving an interface out of the list does not
        // remove it, RemoveInterfaces does. The signal carries the full property map of each
        // listed interface, not only what this call changed.
        if (interfaces.contains(kBlock)) {
            object.hasBlock = true;
            added.insert(kBlock, object.block);
        }
        if (interfaces.contains(kFilesystem)) {
            object.hasFilesystem = true;
            added.insert(kFilesystem, object.filesystem());
        }
        mService->emitSignal(kRoot, kObjectManager, QStringLiteral("InterfacesAdded"),
            { QVariant::fromValue(QDBusObjectPath(kBlocks + QLatin1Char('/') + name)),
                QVariant::fromValue(added) });
    }

    // Takes the listed interfaces from block `name` and announces it; the
    // object goes when none is left.
    void RemoveInterfaces(const QString &name, const QStringList &interfaces)
    {
        // An unknown block changes nothing here, but the signal below is still sent, so a test can
        // announce the removal of something the client never saw.
        auto it = mService->blocks.find(name);
        if (it != mService->blocks.end()) {
            if (interfaces.contains(kBlock))
                it->hasBlock = false;
            if (interfaces.contains(kFilesystem)) {
                it->hasFilesystem = false;
                // Without this the mount table would go on listing a filesystem that is gone, and
                // the block would come back already mounted.
                it->mountPoints.clear();
            }
            // Erasing ends the life of the iterator, so this has to stay the last use of it.
            if (!it->hasBlock && !it->hasFilesystem)
                mService->blocks.erase(it);
            mService->writeMountTable();
        }
        mService->emitSignal(kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"),
            { QVariant::fromValue(QDBusObjectPath(kBlocks + QLatin1Char('/') + name)),
                interfaces });
    }

    void AddDrive(const QString &name, const QVariantMap &properties)
    {
        // Works as AddBlock does: defaults for a new drive, a merge for a known one, and the whole
        // map in the signal. No mount table is written, since drives hold no mount points.
        QVariantMap &drive = mService->drives[name];
        if (drive.isEmpty()) {
            drive = {
                { QStringLiteral("Size"), QVariant::fromValue(qulonglong(0)) },
                { QStringLiteral("Vendor"), QString() },
                { QStringLiteral("Model"), QString() },
                { QStringLiteral("Serial"), QString() },
                { QStringLiteral("Id"), QString() },
                { QStringLiteral("Media"), QString() },
                { QStringLiteral("Optical"), false },
                { QStringLiteral("MediaRemovable"), false },
                { QStringLiteral("MediaAvailable"), false },
            };
        }
        mergeDrive(&drive, properties);
        mService->emitSignal(kRoot, kObjectManager, QStringLiteral("InterfacesAdded"),
            { QVariant::fromValue(QDBusObjectPath(kDrives + QLatin1Char('/') + name)),
                QVariant::fromValue(InterfaceMap { { kDrive, drive } }) });
    }

    // Blocks that name this drive keep their "Drive" path, which then leads to no object. As with
    // blocks, the signal goes out for an unknown name too.
    void RemoveDrive(const QString &name)
    {
        mService->drives.remove(name);
        mService->emitSignal(kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"),
            { QVariant::fromValue(QDBusObjectPath(kDrives + QLatin1Char('/') + name)),
                QStringList { kDrive } });
    }

    // Changes properties of "block_devices/<name>" or "drives/<name>" and
    // sends "PropertiesChanged" for `interface` (also for one the object
    // does not have: the client must ignore it).
    void SetProperties(const QString &object, const QString &interface, const QVariantMap &properties)
    {
        // Starts as the properties exactly as given, and that is what goes out when the object is
        // unknown or the interface is not the one stored. Otherwise it is replaced by the full
        // merged map, whose values have been given their bus types.
        QVariantMap changed = properties;
        if (object.startsWith(QLatin1String("block_devices/"))) {
            // 14 is the length of "block_devices/", and 7 below that of "drives/", so what is left
            // is the key of the map.
            auto it = mService->blocks.find(object.mid(14));
            if (it != mService->blocks.end() && interface == kBlock) {
                mergeBlock(&it->block, properties);
                changed = it->block;
            }
        } else if (object.startsWith(QLatin1String("drives/"))) {
            auto it = mService->drives.find(object.mid(7));
            if (it != mService->drives.end() && interface == kDrive) {
                mergeDrive(&*it, properties);
                changed = *it;
            }
        }
        propertiesChanged(kRoot + QLatin1Char('/') + object, interface, changed);
    }

    // The mount points of block `name`, each sent with its zero byte.
    void SetMountPoints(const QString &name, const QStringList &points)
    {
        auto it = mService->blocks.find(name);
        // An unknown block is passed over without a signal, unlike in SetProperties.
        if (it == mService->blocks.end())
            return;
        it->mountPoints.clear();
        for (const QString &point : points)
            it->mountPoints << zeroEnded(point);
        mService->writeMountTable();
        propertiesChanged(kBlocks + QLatin1Char('/') + name, kFilesystem, it->filesystem());
    }

    // The stub mount reports a mount; false when no filesystem has that
    // device (the stub then fails as mount would).
    bool Mounted(const QString &device, const QString &folder)
    {
        // Goes through the blocks in name order and takes the first whose filesystem is shown and
        // whose device matches. The folder is stored as reported, root included; only
        // writeMountTable takes the root off.
        for (auto it = mService->blocks.begin(); it != mService->blocks.end(); ++it) {
            if (!it->hasFilesystem
                || untilZero(it->block.value(QStringLiteral("Device")).toByteArray()) != device)
                continue;
            it->mountPoints << zeroEnded(folder);
            mService->writeMountTable();
            propertiesChanged(kBlocks + QLatin1Char('/') + it.key(), kFilesystem, it->filesystem());
            return true;
        }
        return false;
    }

    // The stub umount reports an unmount of a folder or of a device.
    bool Unmounted(const QString &target)
    {
        // The target is put in the stored form, zero byte included, so that it can equal an entry
        // of mountPoints.
        const QByteArray point = zeroEnded(target);
        for (auto it = mService->blocks.begin(); it != mService->blocks.end(); ++it) {
            const bool device
                = untilZero(it->block.value(QStringLiteral("Device")).toByteArray()) == target;
            if (!device && !it->mountPoints.contains(point))
                continue;
            // A device loses all its mount points, a folder only itself: with sdb1 on "/a" and
            // "/b", target "/dev/sdb1" clears both and "/a" leaves "/b". The search stops at the
            // first block that matches.
            if (device)
                it->mountPoints.clear();
            else
                it->mountPoints.removeAll(point);
            mService->writeMountTable();
            propertiesChanged(kBlocks + QLatin1Char('/') + it.key(), kFilesystem, it->filesystem());
            return true;
        }
        return false;
    }

    // Sends the signal "Echo" with `token` after every signal sent before:
    // a test's barrier.
    void Echo(const QString &token)
    {
        // This works as a barrier because the bus keeps the order of messages from one connection:
        // a receiver that sees the token has already been sent the earlier signals. Replies still
        // held by a stall are not covered.
        mService->emitSignal(QStringLiteral("/org/korvanta/DiskStandIn"),
            QStringLiteral("org.korvanta.DiskStandIn"), QStringLiteral("Echo"), { token });
    }

    void SetIntrospectFails(bool fails) { mService->mIntrospectFails = fails; }
    // Every answer of the service objects comes `ms` late (0: at once).
    void SetStall(int ms) { mService->mStallMs = ms; }
    // "<member> <path>" of every call to the service objects, oldest first.
    QStringList Calls() const { return mService->mCalls; }

    // Back to an empty service, silently.
    void Reset()
    {
        mService->dropPending();
        mService->blocks.clear();
        mService->drives.clear();
        mService->mCalls.clear();
        mService->mIntrospectFails = false;
        mService->mStallMs = 0;
        // Must come after blocks is cleared, so that the table is left empty.
        mService->writeMountTable();
    }

private:
    // The last argument, the list of properties changed without a value, stays empty because the
    // new values are always in the map.
    void propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed)
    {
        mService->emitSignal(path, kProperties, QStringLiteral("PropertiesChanged"),
            { interface, changed, QStringList() });
    }

    // Turns the plain values of a test into the types the client expects on the bus and replaces
    // only the keys given. "Drive" as "stick" becomes the object path ".../drives/stick"; an empty
    // one becomes "/", which UDisks2 uses for no drive, since an object path may not be empty.
    static void mergeBlock(QVariantMap *block, const QVariantMap &properties)
    {
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            QVariant value = it.value();
            if (it.key() == QLatin1String("Device"))
                value = zeroEnded(value.toString());
            else if (it.key() == QLatin1String("Drive"))
                value = QVariant::fromValue(QDBusObjectPath(
                    value.toString().isEmpty() ? QStringLiteral("/")
                                               : kDrives + QLatin1Char('/') + value.toString()));
            else if (it.key() == QLatin1String("Size"))
                value = QVariant::fromValue(qulonglong(value.toULongLong()));
            block->insert(it.key(), value);
        }
    }

    // "Size" is the one drive property that needs its type set; the others are stored as they
    // come.
    static void mergeDrive(QVariantMap *drive, const QVariantMap &properties)
    {
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            QVariant value = it.value();
            if (it.key() == QLatin1String("Size"))
                value = QVariant::fromValue(qulonglong(value.toULongLong()));
            drive->insert(it.key(), value);
        }
    }

    // Not owned. main creates the service first, so it outlives this object.
    Service *mService;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // QtDBus can only marshal these two types once they are registered, so this comes before any
    // message that carries them.
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ByteArrayList>();

    QString root;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--root"));
    // The option counts only with a value after it; a trailing "--root" leaves the root empty and
    // no table is written.
    if (at > 0 && at + 1 < args.size())
        root = QDir::cleanPath(args.at(at + 1));

    // The address comes from DBUS_SYSTEM_BUS_ADDRESS when that is set, which is how a private bus
    // takes the place of the machine's own.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stand-in: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Service service(root);
    Control control(&service);
    // Written before the name is taken, so the table exists by the time a client or test sees the
    // service.
    service.writeMountTable();
    // The objects come before the name: a client that reacts to the name appearing finds them
    // answering. Registering the name fails when another process already owns it, and the program
    // then ends with 1.
    if (!bus.registerVirtualObject(kRoot, &service, QDBusConnection::SubPath)
        || !bus.registerObject(QStringLiteral("/org/korvanta/DiskStandIn"), &control,
            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
        std::fprintf(stderr, "stand-in: cannot register: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a test waiting for "ready" would not get
    // it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}

#include "UDisks2StandIn.moc"
