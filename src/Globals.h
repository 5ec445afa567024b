#pragma once

// Process-wide state shared by several subsystems. Each is written only where
// its comment says; readers follow the writer's locking.

#include <QElapsedTimer>
#include <QMap>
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
