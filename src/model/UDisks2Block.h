#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class UDisks2Filesystem;
class UDisks2Interface;

// One block device of the disk service (a disk or a partition), with its
// filesystem record while it has one.
class UDisks2Block : public QObject
{
    Q_OBJECT
public:
    UDisks2Block(const QString &node, QObject *parent);
    // Hands its filesystem record to the event loop: a consumer may still be
    // unmounting through it while the block's removal is being announced.
    ~UDisks2Block() override;

    // Re-reads the Block properties; a failed read leaves empty texts, 0 and
    // false.
    void update();
    void addFilesystem();
    void removeFilesystem();
    void updateFilesystem();
    UDisks2Filesystem *fileSystem() const { return fs; }

    QString toString() const;

    const QString name;
    QString dev;       // "Device", up to its first zero byte (/dev/sda1)
    QString id;        // "Id"
    QString drive;     // the name of the drive object in "Drive"
    quint64 size = 0;  // "Size"
    bool readonly = false;
    QString usage;     // "IdUsage"
    QString type;      // "IdType": the filesystem type, empty without one

signals:
    void filesystemAdded(const QString &node);
    void filesystemRemoved(const QString &node);
    void filesystemChanged(const QString &node);
    void changed(const QString &node);

private slots:
    void self_propertiesChanged(const QString &interface, const QVariantMap &changedProp,
        const QStringList &invalidatedProp);

private:
    UDisks2Interface *proxy = nullptr;
    UDisks2Filesystem *fs = nullptr;
};
