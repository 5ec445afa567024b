#include "view/MouseWatchar.h"

#include "platform/Paths.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>

MouseWatchar::MouseWatchar(QObject *parent)
    : QObject(parent)
{
    watcher.addPath(platform::path(QStringLiteral("/dev/input/")));
    connect(
        &watcher, &QFileSystemWatcher::directoryChanged, this, &MouseWatchar::onDirectoryChanged);
}

void MouseWatchar::onDirectoryChanged(const QString &)
{
    const QDir byId(platform::path(QStringLiteral("/dev/input/by-id")));
    if (byId.exists()) {
        // The entries are symbolic links to the devices' character nodes;
        // QDir lists a link that resolves under Files, whatever it points to.
        const QStringList names
            = byId.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            if (name.contains(QLatin1String("mouse")) || name.contains(QLatin1String("Mouse"))) {
                QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
                return;
            }
        }
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}
