#pragma once

// Process-wide state shared by several subsystems. Each is written only where
// its comment says; readers follow the writer's locking.

#include <QElapsedTimer>
#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// Switched-on channels in channel order; the column order of every data file.
// Written only by the channel registry, on the GUI thread.
extern QStringList gChOpens;
// Channel name to switched-on state; written by the channel registry.
extern QMap<QString, bool> gChannels;
// The sample buffer folder: the application directory + "/buffer", set by main.
extern QString BUFFER_PATH;
// Started once by main before anything else; others only read elapsed time.
extern QElapsedTimer gElapsedTimer;

// gChOpens and gChannels are changed on the GUI thread while pool tasks
// (map-reduce over the open channels, acquisition, recording) read them.
// The rule, for every caller:
// - the writer (the channel registry, GUI thread) changes either list only
//   while it holds QWriteLocker on gChListsLock, around the change alone: it
//   emits and calls nothing while holding it (the lock is not recursive);
// - the GUI thread, being the only writer, may read them directly;
// - every other thread reads them only through the copies below, taken under
//   the read lock (a copy is cheap: the lists are implicitly shared).
extern QReadWriteLock gChListsLock;
QStringList chOpensSnapshot();
QMap<QString, bool> channelsSnapshot();
