/*
 * Grabs a window's picture and writes it to a file, logging a warning and returning false at the
 * first step that fails.
 */
#include "ScreenShot.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QQuickWindow>

bool ScreenShot::save(QQuickWindow *win, const QString &filePath)
{
    if (!win) {
        qWarning() << "screenshot: no window";
        return false;
    }
    const QImage image = win->grabWindow();
    if (image.isNull()) {
        qWarning() << "screenshot: the window gave no picture";
        return false;
    }
    // Asked before writing, since afterwards a leftover of this attempt could not be told from a
    // file that was already there.
    const bool existed = QFile::exists(filePath);
    if (!image.save(filePath)) {
        qWarning() << "screenshot: cannot write" << filePath;
        if (!existed)
            QFile::remove(filePath);
        return false;
    }
    return true;
}
