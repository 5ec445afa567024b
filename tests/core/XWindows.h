#pragma once

#include <QList>
#include <QSize>
#include <QString>

// A view of another process's top-level windows on the X server the test
// runs under (Xvfb): which are mapped, of what kind and size. Kept apart from
// the test so that Xlib's macros never meet Qt's headers.
class XWindows
{
public:
    struct Window
    {
        unsigned long id = 0;
        QString type; // _NET_WM_WINDOW_TYPE without its prefix: "NORMAL", "SPLASH", "DIALOG"…
        QSize size;
        bool viewable = false;
    };

    XWindows();
    ~XWindows();
    XWindows(const XWindows &) = delete;
    XWindows &operator=(const XWindows &) = delete;

    bool isOpen() const { return mDisplay != nullptr; }
    // The top-level windows whose _NET_WM_PID is `pid`.
    QList<Window> windowsOf(qint64 pid) const;
    // Asks the window to close, as a window manager's close button does.
    bool requestClose(unsigned long id) const;
    // Presses and releases a key on the window, as a keyboard does: `keysym`
    // is the key's X name ("m", "Escape"), with the Control key held when asked.
    bool sendKey(unsigned long id, const char *keysym, bool control) const;

private:
    void *mDisplay = nullptr;
};
