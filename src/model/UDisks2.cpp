/*
 * Mirrors the disk service's object tree as one record per block device and drive, keyed by the
 * last element of the object path. The constructor subscribes to the object manager's signals and
 * then loads what already exists; later signals go through the same add and remove methods. The
 * records are children of this object, and their own change signals are passed on under the device
 * name. Filesystem records belong to the blocks, and getUsbMessage lends out those on removable
 * media.
 */
#include "model/UDisks2.h"

#include "model/UDisks2Block.h"
#include "model/UDisks2Drive.h"
#include "model/UDisks2Filesystem.h"
#include "model/UDisks2Functions.h"
#include "model/UDisks2Interface.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QRegularExpression>

#include <atomic>

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlockPath = QStringLiteral("/org/freedesktop/UDisks2/block_devices");
const QString kDrivePath = QStringLiteral("/org/freedesktop/UDisks2/drives");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// Instead of the library's 25 s: the GUI thread waits for every call.
std::atomic<int> gCallTimeout { 3000 };

// A name that is one element of an object path. Anything else would make a
// proxy on a path that is not the object's.
bool isObjectName(const QString &node)
{
    // Compiled once and shared by later calls. "sda1" passes, while an empty name or one holding a
    // slash or a hyphen is refused.
    static const QRegularExpression element(QStringLiteral("^[A-Za-z0-9_]+$"));
    return element.match(node).hasMatch();
}

QStringList childNodes(const QString &path)
{
    QStringList nodes;
    // Whatever a failed introspection left in the list is dropped, so the caller gets a complete
    // answer or an empty one.
    if (!UDisks2Interface::introspect(path, &nodes, nullptr))
        return QStringList();
    return nodes;
}

} // namespace

UDisks2::UDisks2(QObject *parent)
    : QObject(parent)
{
    // The interface map of "InterfacesAdded" is taken as a{sv}: only its
    // keys, the interface names, are looked at.
    qDBusRegisterMetaType<QVariantMap>();
    // Subscribed before the first listing, so a device that appears in between is not lost. If the
    // listing has it too, addBlock or addDrive finds the record and only refreshes it.
    QDBusConnection bus = UDisks2Interface::bus();
    bus.connect(QLatin1String(UDisks2Interface::Service), kRoot, kObjectManager,
        QStringLiteral("InterfacesAdded"), this,
        SLOT(dbus_interfaceAdded(QDBusObjectPath, QVariantMap)));
    bus.connect(QLatin1String(UDisks2Interface::Service), kRoot, kObjectManager,
        QStringLiteral("InterfacesRemoved"), this,
        SLOT(dbus_interfaceRemoved(QDBusObjectPath, QStringList)));
    // Nobody listens yet: the consumer takes the start-up state from
    // getUsbMessage.
    for (const QString &node : blockDevices())
        addBlock(node);
    for (const QString &node : drives())
        addDrive(node);
}

UDisks2::~UDisks2() = default;

int UDisks2::callTimeout()
{
    return gCallTimeout.load();
}

void UDisks2::setCallTimeout(int ms)
{
    gCallTimeout.store(ms);
}

QStringList UDisks2::blockDevices()
{
    return childNodes(kBlockPath);
}

QStringList UDisks2::drives()
{
    return childNodes(kDrivePath);
}

void UDisks2::addBlock(const QString &node)
{
    // A known name is refreshed in place: the record's address stays the same and blockDeviceAdded
    // is not sent again.
    if (UDisks2Block *block = blockRecords.value(node)) {
        block->update();
        return;
    }
    if (!isObjectName(node))
        return;
    auto *block = new UDisks2Block(node, this);
    // Connected only after construction, so a filesystemAdded sent from the block's constructor is
    // not passed on; dbus_interfaceAdded announces it for a new device.
    connect(block, &UDisks2Block::filesystemAdded, this, &UDisks2::filesystemAdded);
    connect(block, &UDisks2Block::filesystemRemoved, this, &UDisks2::filesystemRemoved);
    connect(block, &UDisks2Block::filesystemChanged, this, &UDisks2::filesystemChanged);
    connect(block, &UDisks2Block::changed, this, &UDisks2::blockDeviceChanged);
    // Inserted before the signal, so a handler can already find the block through blockDevice.
    blockRecords.insert(node, block);
    emit blockDeviceAdded(node);
}

void UDisks2::addDrive(const QString &node)
{
    if (UDisks2Drive *record = driveRecords.value(node)) {
        record->update();
        return;
    }
    if (!isObjectName(node))
        return;
    auto *record = new UDisks2Drive(node, this);
    connect(record, &UDisks2Drive::changed, this, &UDisks2::driveChanged);
    driveRecords.insert(node, record);
    emit driveAdded(node);
}

void UDisks2::removeBlock(const QString &node)
{
    // An unknown name yields null, and deleting null does nothing. Deleting a record also takes it
    // off this object's child list.
    delete blockRecords.take(node);
}

void UDisks2::removeDrive(const QString &node)
{
    delete driveRecords.take(node);
}

QMap<QString, UDisks2Filesystem *> UDisks2::getUsbMessage() const
{
    QMap<QString, UDisks2Filesystem *> media;
    for (auto it = blockRecords.cbegin(); it != blockRecords.cend(); ++it) {
        const QString &node = it.key();
        // "sda1" and "mmcblk1p1" pass, "mmcblk0p1" does not. A whole disk such as "sda" is listed
        // only when it has a filesystem record itself. The blocks keep ownership of the records
        // returned.
        const bool removable = node.startsWith(QLatin1String("sd"))
            || (node.startsWith(QLatin1String("mmcblk"))
                && !node.startsWith(QLatin1String("mmcblk0")));
        if (removable && it.value()->fileSystem())
            media.insert(node, it.value()->fileSystem());
    }
    return media;
}

void UDisks2::dbus_interfaceAdded(const QDBusObjectPath &path, const QVariantMap &interfaces)
{
    const QString text = path.path();
    const QString node = lastPart(text);
    if (text.startsWith(kBlockPath)) {
        if (interfaces.contains(kBlockInterface))
            addBlock(node);
        // A new partition comes with its filesystem: the block's constructor
        // made the record already, and this announces it.
        if (interfaces.contains(kFilesystemInterface)) {
            if (UDisks2Block *block = blockRecords.value(node))
                block->addFilesystem();
        }
    } else if (text.startsWith(kDrivePath)) {
        if (interfaces.contains(kDriveInterface))
            addDrive(node);
    }
}

void UDisks2::dbus_interfaceRemoved(const QDBusObjectPath &path, const QStringList &interfaces)
{
    const QString text = path.path();
    const QString node = lastPart(text);
    if (text.startsWith(kBlockPath)) {
        if (interfaces.contains(kBlockInterface)) {
            // The record is gone when the signal arrives; its filesystem
            // record stays until the handlers have run.
            removeBlock(node);
            emit blockDeviceRemoved(node);
        }
        // When one signal names both interfaces, the block is already gone here, the lookup gives
        // null and only blockDeviceRemoved is sent. With the filesystem interface alone, the block
        // stays and drops just its filesystem record.
        if (interfaces.contains(kFilesystemInterface)) {
            if (UDisks2Block *block = blockRecords.value(node))
                block->removeFilesystem();
        }
    } else if (text.startsWith(kDrivePath)) {
        removeDrive(node);
        emit driveRemoved(node);
    }
}
