#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class UDisks2Interface;

// One drive of the disk service (the device that holds a medium).
class UDisks2Drive : public QObject
{
    Q_OBJECT
public:
    UDisks2Drive(const QString &node, QObject *parent);
    ~UDisks2Drive() override;

    // Re-reads the Drive properties; a failed read leaves empty texts, 0 and
    // false.
    void update();
    QString toString() const;

    const QString name;
    quint64 size = 0;
    QString vendor;
    QString model;
    QString serial;
    QString id;
    QString media;
    bool optical = false;
    bool removable = false;  // "MediaRemovable"
    bool available = false;  // "MediaAvailable"

signals:
    void changed(const QString &node);

private slots:
    void self_propertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    UDisks2Interface *proxy = nullptr;
};
