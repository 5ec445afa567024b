#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A proxy of one interface of one object of the disk service on the system
// bus. Unlike QDBusInterface it asks nothing of the service when it is made
// (that introspection would wait the library's 25 s on a stalled service),
// and every call it makes waits at most UDisks2::callTimeout(): all of them
// run on the GUI thread.
class UDisks2Interface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    static const char *const Service;
    static const char *const PropertiesInterface;

    UDisks2Interface(const QString &path, const char *interface, QObject *parent);

    // A synchronous call of a method of this interface, bounded by the
    // time-out; the reply, or an error message.
    QDBusMessage callBounded(const QString &method, const QVariantList &args = QVariantList());

    // "GetAll" of this interface's properties; empty when the call fails.
    QVariantMap getAll();

    // "Introspect" of the object at `path`: the names of its child nodes and
    // of its interfaces, in document order, empty names left out. False when
    // the service answers with an error or not at all.
    static bool introspect(const QString &path, QStringList *nodes, QStringList *interfaces);

    // The system bus, where the disk service lives.
    static QDBusConnection bus();
};
