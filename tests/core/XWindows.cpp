/*
 * Looks at and drives another process's windows through a private X connection. The constructor
 * opens the connection and installs an error handler for the whole process, and the destructor
 * undoes both. windowsOf() picks the root's children by process id, and the ids it returns are
 * what requestClose() and sendKey() take to send their events. Without a connection the queries
 * return an empty list or false.
 */
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
Display *display(void *d)
{
    return static_cast<Display *>(d);
}

// The items of a window's 32-bit property (at most 16).
QList<unsigned long> propertyItems(Display *d, ::Window w, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> values;
    // The length of 16 counts 32-bit units, hence at most 16 items. A missing property reports
    // format 0 and one of another type reports no items, so both give an empty list.
    if (XGetWindowProperty(
            d, w, property, 0, 16, False, type, &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 32) {
        // Xlib hands 32-bit items as longs.
        const auto *item = reinterpret_cast<unsigned long *>(data);
        for (unsigned long i = 0; i < items; ++i)
            values.append(item[i]);
    }
    if (data)
        XFree(data);
    return values;
}

// A window of the program can go between listing the windows and reading
// them (a notice closing): the read fails and the window is passed over,
// instead of Xlib's default handler ending the test.
XErrorHandler previousHandler = nullptr;
// Xlib passes no user data to an error handler, so the handler it replaces is kept at file scope.
// Other errors still go to that one.
int passOverGoneWindows(Display *d, XErrorEvent *error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable
        || error->error_code == BadMatch)
        return 0;
    return previousHandler ? previousHandler(d, error) : 0;
}
} // namespace

XWindows::XWindows()
    : mDisplay(XOpenDisplay(nullptr))
{
    if (mDisplay)
        previousHandler = XSetErrorHandler(passOverGoneWindows);
}

XWindows::~XWindows()
{
    if (mDisplay) {
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display(mDisplay));
    }
}

QList<XWindows::Window> XWindows::windowsOf(qint64 pid) const
{
    QList<Window> result;
    Display *d = display(mDisplay);
    if (!d)
        return result;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are listed; a window moved into a window manager's frame
    // would not be found.
    if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &count))
        return result;
    for (unsigned int i = 0; i < count; ++i) {
        const ::Window w = children[i];
        // A window without the property reads as 0 and so does not match a real process id.
        if (propertyItems(d, w, pidAtom, XA_CARDINAL).value(0) != static_cast<unsigned long>(pid))
            continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, w, &attributes))
            continue;
        Window win;
        win.id = w;
        win.size = QSize(attributes.width, attributes.height);
        win.viewable = attributes.map_state == IsViewable;
        // The first standard type is the one that counts; Qt puts its
        // vendor hints (KDE's override) before it.
        for (unsigned long type : propertyItems(d, w, typeAtom, XA_ATOM)) {
            char *name = XGetAtomName(d, Atom(type));
            const QString text = QString::fromLatin1(name);
            XFree(name);
            if (text.startsWith(QLatin1String("_NET_WM_WINDOW_TYPE_"))) {
                // 20 is the length of the prefix, so "_NET_WM_WINDOW_TYPE_DIALOG" leaves "DIALOG".
                // With no standard type the string stays empty.
                win.type = text.mid(20);
                break;
            }
        }
        result.append(win);
    }
    if (children)
        XFree(children);
    return result;
}

bool XWindows::requestClose(unsigned long id) const
{
    Display *d = display(mDisplay);
    if (!d)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window. Success means only
    // that the event was sent, not that the window closes.
    const bool sent = XSendEvent(d, id, False, NoEventMask, &event) != 0;
    // Xlib buffers requests; without the flush the event could wait here until a later call.
    XFlush(d);
    return sent;
}

bool XWindows::sendKey(unsigned long id, const char *keysym, bool control) const
{
    Display *d = display(mDisplay);
    if (!d)
        return false;
    const KeySym sym = XStringToKeysym(keysym);
    if (sym == NoSymbol)
        return false;
    XEvent event = {};
    event.xkey.display = d;
    event.xkey.window = id;
    event.xkey.root = DefaultRootWindow(d);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(d, sym);
    event.xkey.state = control ? ControlMask : 0;
    bool sent = true;
    for (int type : { KeyPress, KeyRelease }) {
        event.type = type;
        const long mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
        // XSendEvent stands left of the && so that the release goes out even when the press
        // failed.
        sent = XSendEvent(d, id, True, mask, &event) != 0 && sent;
    }
    XFlush(d);
    return sent;
}
