#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class UDisks2Block;
class UDisks2Drive;
class UDisks2Filesystem;

// The client of the system's disk service: the block devices and drives it
// offers, kept in memory and followed through the service's own signals
// (no polling). One per process, made and deleted by the file manager.
//
// Everything runs on the GUI thread, and every call to the service is a
// synchronous one there, so each waits at most callTimeout().
class UDisks2 : public QObject
{
    Q_OBJECT
public:
    explicit UDisks2(QObject *parent = nullptr);
    ~UDisks2() override;

    // The names of the service's block devices and of its drives, by
    // introspection; empty when the service fails or is not there.
    static QStringList blockDevices();
    static QStringList drives();

    void addBlock(const QString &node);
    void addDrive(const QString &node);
    void removeBlock(const QString &node);
    void removeDrive(const QString &node);
    UDisks2Block *blockDevice(const QString &node) const { return blockRecords.value(node); }
    UDisks2Drive *drive(const QString &node) const { return driveRecords.value(node); }

    // The filesystems of the removable media by block name: USB disks ("sd…")
    // and SD cards ("mmcblk…" but not the internal "mmcblk0…").
    QMap<QString, UDisks2Filesystem *> getUsbMessage() const;

    // The longest a call to the service may take, in milliseconds.
    static int callTimeout();
    static void setCallTimeout(int ms);

signals:
    void driveAdded(const QString &node);
    void driveRemoved(const QString &node);
    void driveChanged(const QString &node);
    void blockDeviceAdded(const QString &node);
    void blockDeviceRemoved(const QString &node);
    void blockDeviceChanged(const QString &node);
    void filesystemAdded(const QString &node);
    void filesystemRemoved(const QString &node);
    void filesystemChanged(const QString &node);

private slots:
    void dbus_interfaceAdded(const QDBusObjectPath &path, const QVariantMap &interfaces);
    void dbus_interfaceRemoved(const QDBusObjectPath &path, const QStringList &interfaces);

private:
    QMap<QString, UDisks2Drive *> driveRecords;
    QMap<QString, UDisks2Block *> blockRecords;
};
