/*
 * Defines the shared state; each snapshot is copied before its read lock is released on return.
 */
#include "Globals.h"

QStringList gChOpens;
QMap<QString, bool> gChannels;
QString BUFFER_PATH;
QElapsedTimer gElapsedTimer;

QReadWriteLock gChListsLock;

QStringList chOpensSnapshot()
{
    QReadLocker locker(&gChListsLock);
    return gChOpens;
}

QMap<QString, bool> channelsSnapshot()
{
    QReadLocker locker(&gChListsLock);
    return gChannels;
}
