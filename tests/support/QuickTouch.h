#pragma once

#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

// A person's touches on the pages of the touch interface.

// An item by object name among the QObject children and the visual
// children (delegates of views and repeaters have only the latter).
QQuickItem *findItem(QObject *parent, const QString &name);

// The first text item (a Text element) below `parent` that reads `text`.
QQuickItem *findItemWithText(QObject *parent, const QString &text);

// Waits, events and all, until the window has drawn its next frame: the
// items it lays out are in place then. False when none came in 30 s.
bool nextFrame(QQuickWindow *window);

// A touch in the middle of an item, once the window's next frame has placed
// it.
bool touch(QQuickWindow *window, QQuickItem *item);

// Opens a choice box and touches its entry `index` in the list that opens.
bool choose(QQuickWindow *window, QQuickItem *box, int index);

// True when the Chinese translation has a text for `source` in `context`.
bool hasChinese(const QString &context, const QString &source);
