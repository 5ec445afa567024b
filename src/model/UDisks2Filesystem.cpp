/*
 * Reads the mount points of one block device over D-Bus and runs the mount and umount commands for
 * it. Both proxies address the same object: the one for the properties interface carries the
 * reads, the other serves isValid(). Device and folder texts pass the two path checks before they
 * reach the command runner. mount() ends with update(), so the list shows what the service reports
 * rather than what the command returned.
 */
#include "model/UDisks2Filesystem.h"

#include "model/UDisks2Functions.h"
#include "model/UDisks2Interface.h"
#include "platform/CommandRunner.h"
#include "platform/Paths.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>

namespace {

const char *const kFilesystemInterface = "org.freedesktop.UDisks2.Filesystem";

// A device node as the service names one: "/dev/" and a name, nothing that
// climbs out of it.
bool isDevicePath(const QString &path)
{
    // "/dev/" is five characters, so a size above 5 demands a name. The comparison with the
    // cleaned path rejects "/dev/../etc", "/dev//sda" and "/dev/sda/".
    return path.startsWith(QLatin1String("/dev/")) && path.size() > 5
        && QDir::cleanPath(path) == path;
}

// A folder strictly below the removable disks' mount folder.
bool isBelowMountFolder(const QString &path)
{
    // With "/ftp" as top, "/ftp/usb1" passes, while "/ftp" itself and "/ftp2/usb1" fail: the added
    // slash keeps a longer sibling name from matching.
    const QString top = QDir::cleanPath(platform::path(QStringLiteral("/ftp")));
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path
        && path.startsWith(top + QLatin1Char('/')) && path.size() > top.size() + 1;
}

} // namespace

UDisks2Filesystem::UDisks2Filesystem(const QString &name, QObject *parent)
    : QObject(parent)
    , name(name)
{
    const QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
    mFilesystem = new UDisks2Interface(path, kFilesystemInterface, this);
    mProperties = new UDisks2Interface(path, UDisks2Interface::PropertiesInterface, this);
    QStringList interfaces;
    // Asked once, here; isValid() combines this stored answer with the proxy's present state.
    mHasInterface = UDisks2Interface::introspect(path, nullptr, &interfaces)
        && interfaces.contains(QLatin1String(kFilesystemInterface));
    update();
}

UDisks2Filesystem::~UDisks2Filesystem() = default;

void UDisks2Filesystem::update()
{
    // Clearing first makes each early return below leave an empty list instead of old mount
    // points.
    mMountPoints.clear();
    const QDBusMessage reply = mProperties->callBounded(QStringLiteral("Get"),
        { QLatin1String(kFilesystemInterface), QStringLiteral("MountPoints") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    QVariant value = reply.arguments().constFirst();
    // "Get" wraps the property in a D-Bus variant, which must come off before the type test below.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return;
    const QDBusArgument array = value.value<QDBusArgument>();
    // The loop extracts byte arrays, so another signature must be turned away before beginArray().
    if (array.currentSignature() != QLatin1String("aay"))
        return;
    array.beginArray();
    while (!array.atEnd()) {
        QByteArray bytes;
        array >> bytes;
        mMountPoints.append(dbus_ay_toString(bytes));
    }
    array.endArray();
}

bool UDisks2Filesystem::isValid() const
{
    return mHasInterface && mFilesystem->isValid();
}

QString UDisks2Filesystem::mount(const QString &device, const QString &mountPoint)
{
    // What the service reports becomes a command argument only in these
    // forms: a device node, and a folder of our own mount folder.
    if (!isDevicePath(device) || !isBelowMountFolder(mountPoint)) {
        qWarning() << "mount refused:" << device << "on" << mountPoint;
        return mountPoint;
    }
    platform::CommandOptions options;
    options.timeoutMs = kCommandTimeoutMs;
    // Zero masks take away no permission bits from folders or files.
    platform::runCommand(QStringLiteral("mount"),
        { device, mountPoint, QStringLiteral("-o"), QStringLiteral("dmask=000,fmask=000") },
        options);
    update();
    return mountPoint;
}

void UDisks2Filesystem::unmount(const QString &target)
{
    // One accepted form is enough here, since umount takes either the device or the folder.
    if (!isDevicePath(target) && !isBelowMountFolder(target)) {
        qWarning() << "umount refused:" << target;
        return;
    }
    platform::CommandOptions options;
    options.timeoutMs = kCommandTimeoutMs;
    platform::runCommand(QStringLiteral("umount"), { QStringLiteral("-l"), target }, options);
}
