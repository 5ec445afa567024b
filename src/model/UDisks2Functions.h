#pragma once

#include <QByteArray>
#include <QString>

// The text after the last "/" of an object path or file path: the object's
// name. A path that ends in "/" gives an empty name.
QString lastPart(const QString &path);

// The text of a D-Bus byte array (such as one mount point of "MountPoints"):
// every non-zero byte as one Latin-1 character. Zero bytes are skipped, not
// taken as the end: UDisks2 ends its byte strings with one.
QString dbus_ay_toString(const QByteArray &bytes);
