#pragma once

// Finding and touching the items of a Qt Quick window as a person would.

#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

// An item by object name among the QObject children and the visual
// children (delegates of views and repeaters have only the latter).
QQuickItem *findItem(QObject *parent, const QString &name);

// A touch in the middle of an item.
bool touch(QQuickWindow *window, QQuickItem *item);

// Opens a choice box and touches its entry `index` in the list that opens.
bool choose(QQuickWindow *window, QQuickItem *box, int index);
