/*
 * Holds a copy of one drive's properties, filled at construction and read again in full whenever
 * the service reports a change. The proxy is a child of the record and goes with it. Listeners
 * learn only the drive's name from the signal and read the new values from the record's fields.
 */
#include "model/UDisks2Drive.h"

#include "model/UDisks2Interface.h"

UDisks2Drive::UDisks2Drive(const QString &node, QObject *parent)
    : QObject(parent)
    , name(node)
{
    const QString path = QStringLiteral("/org/freedesktop/UDisks2/drives/") + name;
    proxy = new UDisks2Interface(path, "org.freedesktop.UDisks2.Drive", this);
    // Subscribed before the first read, so a change that falls in between leads to another read
    // instead of being missed.
    UDisks2Interface::bus().connect(QLatin1String(UDisks2Interface::Service), path,
        QLatin1String(UDisks2Interface::PropertiesInterface), QStringLiteral("PropertiesChanged"),
        this, SLOT(self_propertiesChanged(QString, QVariantMap, QStringList)));
    update();
}

UDisks2Drive::~UDisks2Drive() = default;

void UDisks2Drive::update()
{
    // A property missing from the answer becomes 0, false or an empty text, so an old value never
    // outlives a refresh.
    const QVariantMap properties = proxy->getAll();
    size = properties.value(QStringLiteral("Size")).toULongLong();
    vendor = properties.value(QStringLiteral("Vendor")).toString();
    model = properties.value(QStringLiteral("Model")).toString();
    serial = properties.value(QStringLiteral("Serial")).toString();
    id = properties.value(QStringLiteral("Id")).toString();
    media = properties.value(QStringLiteral("Media")).toString();
    optical = properties.value(QStringLiteral("Optical")).toBool();
    removable = properties.value(QStringLiteral("MediaRemovable")).toBool();
    available = properties.value(QStringLiteral("MediaAvailable")).toBool();
}

QString UDisks2Drive::toString() const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Put together piece by piece: a value holding "%1" must stay as it is.
    return QStringLiteral("name: ") + name + QStringLiteral("\nsize: ") + QString::number(size)
        + QStringLiteral("\nvendor: ") + vendor + QStringLiteral("\nmodel: ") + model
        + QStringLiteral("\nserial: ") + serial + QStringLiteral("\nid: ") + id
        + QStringLiteral("\nmedia: ") + media + QStringLiteral("\noptical: ") + text(optical)
        + QStringLiteral("\nremovable: ") + text(removable) + QStringLiteral("\navailable: ")
        + text(available);
}

// The interface name is not compared, so a change on any interface of this drive's object causes a
// full read. The fields are updated before the signal, so handlers see the new values.
void UDisks2Drive::self_propertiesChanged(const QString &, const QVariantMap &, const QStringList &)
{
    update();
    emit changed(name);
}
