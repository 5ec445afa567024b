#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Shows the mouse pointer only while a mouse is plugged in. Any change in
// "/dev/input/" (a device added or removed) looks again at the device names
// in "/dev/input/by-id"; a name containing "mouse" or "Mouse" brings the
// arrow, anything else the blank pointer. No device is opened or read.
class MouseWatchar : public QObject
{
    Q_OBJECT
public:
    explicit MouseWatchar(QObject *parent = nullptr);

public slots:
    // `path` is ignored; main calls it once with "" for the initial state.
    void onDirectoryChanged(const QString &path);

private:
    QFileSystemWatcher watcher;
};
