/*
 * Holds a copy of one block device's properties and owns its filesystem record. Every refresh
 * reads the whole property set through the proxy, at construction and again when the service
 * reports a change. The filesystem record is made at construction if a type is known, and
 * afterwards follows the add and remove calls, not changes of the type.
 */
#include "model/UDisks2Block.h"

#include "model/UDisks2Filesystem.h"
#include "model/UDisks2Functions.h"
#include "model/UDisks2Interface.h"

#include <QDBusObjectPath>
#include <QFile>

namespace {
const char *const kBlockInterface = "org.freedesktop.UDisks2.Block";
}

UDisks2Block::UDisks2Block(const QString &node, QObject *parent)
    : QObject(parent)
    , name(node)
{
    const QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
    // The proxy goes with the record, so a disk plugged in and out a
    // thousand times leaves nothing behind.
    proxy = new UDisks2Interface(path, kBlockInterface, this);
    UDisks2Interface::bus().connect(QLatin1String(UDisks2Interface::Service), path,
        QLatin1String(UDisks2Interface::PropertiesInterface), QStringLiteral("PropertiesChanged"),
        this, SLOT(self_propertiesChanged(QString, QVariantMap, QStringList)));
    // Must precede the type check, which would otherwise see an empty type and make no filesystem
    // record.
    update();
    if (!type.isEmpty())
        addFilesystem();
}

UDisks2Block::~UDisks2Block()
{
    if (fs)
        fs->deleteLater();
}

void UDisks2Block::update()
{
    const QVariantMap properties = proxy->getAll();
    const QByteArray device = properties.value(QStringLiteral("Device")).toByteArray();
    // The path arrives as zero-terminated bytes: for "/dev/sda1" the zero is at index 9, so the
    // first 9 bytes are kept and decoded as a file name.
    dev = QFile::decodeName(device.left(device.indexOf('\0')));
    id = properties.value(QStringLiteral("Id")).toString();
    drive = lastPart(properties.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path());
    size = properties.value(QStringLiteral("Size")).toULongLong();
    readonly = properties.value(QStringLiteral("ReadOnly")).toBool();
    usage = properties.value(QStringLiteral("IdUsage")).toString();
    type = properties.value(QStringLiteral("IdType")).toString();
}

void UDisks2Block::addFilesystem()
{
    // A valid record is kept and only announced again; an invalid one is replaced, so there is at
    // most one at a time.
    if (fs) {
        if (fs->isValid()) {
            emit filesystemAdded(name);
            return;
        }
        delete fs;
        fs = nullptr;
    }
    // Made without a parent, so this class has to delete it itself, here, in removeFilesystem or
    // in the destructor.
    fs = new UDisks2Filesystem(name);
    emit filesystemAdded(name);
}

void UDisks2Block::removeFilesystem()
{
    // Announced before the delete, so directly connected handlers can still use the record; they
    // must not keep the pointer.
    emit filesystemRemoved(name);
    delete fs;
    fs = nullptr;
}

void UDisks2Block::updateFilesystem()
{
    if (fs)
        fs->update();
}

QString UDisks2Block::toString() const
{
    // One substitution pass: a value holding "%1" must stay as it is.
    return QStringLiteral("name: %1\ndev: %2\nid: %3\ndrive: %4\nsize: %5\nreadonly: %6\n"
                          "usage: %7\ntype: %8")
        .arg(name, dev, id, drive, QString::number(size),
            readonly ? QStringLiteral("true") : QStringLiteral("false"), usage, type);
}

void UDisks2Block::self_propertiesChanged(
    const QString &interface, const QVariantMap &, const QStringList &)
{
    // Every change re-reads everything: the lists of what changed are not
    // looked at.
    if (interface == QLatin1String(kBlockInterface)) {
        update();
        emit changed(name);
    } else if (interface == QLatin1String("org.freedesktop.UDisks2.Filesystem")) {
        updateFilesystem();
        emit filesystemChanged(name);
    }
}
