#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class UDisks2Interface;

// The filesystem of one block device: its mount points, and the mount and
// unmount commands. It may outlive its block record: when a disk goes away
// with its filesystem, a consumer that kept this record can still unmount
// through it while it handles the removal.
class UDisks2Filesystem : public QObject
{
    Q_OBJECT
public:
    // How long mount and umount may take.
    static constexpr int kCommandTimeoutMs = 30000;

    UDisks2Filesystem(const QString &name, QObject *parent = nullptr);
    ~UDisks2Filesystem() override;

    // Re-reads "MountPoints"; a failed read leaves none.
    void update();
    // Whether the object had the Filesystem interface when this record was
    // made, and the service is still there.
    bool isValid() const;
    // Empty: not mounted.
    QStringList mountPoints() const { return mMountPoints; }

    // Mounts `device` (a "/dev/…" path) on `mountPoint` (a folder below
    // "/ftp", as the path function gives it) for everyone to read and write,
    // then re-reads the mount points; success shows only there. Anything
    // else is refused and runs nothing. Returns `mountPoint`.
    QString mount(const QString &device, const QString &mountPoint);
    // Lazily unmounts `target` (a mount folder below "/ftp" or a "/dev/…"
    // path). The mount points are not re-read: the service's change signal
    // brings them.
    void unmount(const QString &target);

    const QString name;

private:
    UDisks2Interface *mFilesystem = nullptr;
    UDisks2Interface *mProperties = nullptr;
    bool mHasInterface = false;
    QStringList mMountPoints;
};
