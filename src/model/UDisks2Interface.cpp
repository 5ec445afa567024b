/*
 * Makes blocking calls to the disk service with a time limit on each one. Calls on the proxy's own
 * interface go through callBounded(), while getAll() and introspect() build their messages by hand
 * because those methods belong to other standard interfaces. Failures come back as an error
 * message, an empty map or false.
 */
#include "model/UDisks2Interface.h"

#include "model/UDisks2.h"

#include <QDBusMetaType>
#include <QXmlStreamReader>

const char *const UDisks2Interface::Service = "org.freedesktop.UDisks2";
const char *const UDisks2Interface::PropertiesInterface = "org.freedesktop.DBus.Properties";

UDisks2Interface::UDisks2Interface(const QString &path, const char *interface, QObject *parent)
    : QDBusAbstractInterface(QLatin1String(Service), path, interface, bus(), parent)
{
    setTimeout(UDisks2::callTimeout());
}

QDBusConnection UDisks2Interface::bus()
{
    return QDBusConnection::systemBus();
}

QDBusMessage UDisks2Interface::callBounded(const QString &method, const QVariantList &args)
{
    // Set again before the call, so that an existing proxy follows a changed limit.
    setTimeout(UDisks2::callTimeout());
    return callWithArgumentList(QDBus::Block, method, args);
}

QVariantMap UDisks2Interface::getAll()
{
    // "GetAll" must be sent to the properties interface; the interface this proxy stands for
    // travels as its argument.
    QDBusMessage call = QDBusMessage::createMethodCall(
        service(), path(), QLatin1String(PropertiesInterface), QStringLiteral("GetAll"));
    call << interface();
    const QDBusMessage reply = connection().call(call, QDBus::Block, UDisks2::callTimeout());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariantMap();
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

bool UDisks2Interface::introspect(const QString &path, QStringList *nodes, QStringList *interfaces)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), path,
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus().call(call, QDBus::Block, UDisks2::callTimeout());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;

    QXmlStreamReader xml(reply.arguments().constFirst().toString());
    // atEnd() also turns true on a parse error, so a broken document ends the loop with the names
    // read so far.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The root node may carry no name; it is skipped here, and only named children are listed.
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        if (name.isEmpty())
            continue;
        if (nodes && xml.name() == QLatin1String("node"))
            nodes->append(name);
        else if (interfaces && xml.name() == QLatin1String("interface"))
            interfaces->append(name);
    }
    return true;
}
