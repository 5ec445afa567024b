#pragma once

#include <QString>

class QQuickWindow;

// The screenshot save: the window's contents as a PNG image.
class ScreenShot
{
public:
    // Grabs `win` and saves the picture as `filePath` (format by its
    // extension, ".png"). False when there is no window, the grab gives no
    // picture (a window that is not rendered by GL gives none) or the file
    // cannot be written; a file it began is removed then.
    static bool save(QQuickWindow *win, const QString &filePath);
};
