/*
 * Turns object paths and D-Bus byte strings into text, without state.
 */
#include "model/UDisks2Functions.h"

#include <QStringList>

QString lastPart(const QString &path)
{
    // Keeping empty parts leaves at least one entry, so last() also works for an empty path.
    return path.split(QLatin1Char('/'), QString::KeepEmptyParts).last();
}

QString dbus_ay_toString(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        if (byte != '\0')
            text.append(QChar(uchar(byte)));
    }
    return text;
}
