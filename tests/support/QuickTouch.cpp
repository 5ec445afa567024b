/*
 * Drives a Qt Quick window from a test: items are looked up in the object tree and clicked at
 * their position in the scene. choose() is built on touch(), which first waits in nextFrame() for
 * current positions. The waits turn the event loop, so the window's handlers and timers run during
 * these calls.
 */
#include "QuickTouch.h"

#include <QTranslator>

#include <QDebug>
#include <QList>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Every object below `parent`, breadth first, with the visual children that
// are no QObject children.
template <typename Match> QQuickItem *findBelow(QObject *parent, const Match &match)
{
    if (!parent)
        return nullptr;
    QList<QObject *> pending { parent };
    while (!pending.isEmpty()) {
        QObject *object = pending.takeFirst();
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && object != parent && match(item))
            return item;
        for (QObject *child : object->children())
            pending << child;
        if (item) {
            for (QQuickItem *child : item->childItems()) {
                // Children whose QObject parent is this item were queued by the loop above;
                // skipping them avoids a second visit.
                if (child->parent() != item)
                    pending << child;
            }
        }
    }
    return nullptr;
}
} // namespace

QQuickItem *findItem(QObject *parent, const QString &name)
{
    return findBelow(parent, [&name](QQuickItem *item) { return item->objectName() == name; });
}

QQuickItem *findItemWithText(QObject *parent, const QString &text)
{
    // QQuickText is private to Qt, so the class is matched by name and its text read as a
    // property.
    return findBelow(parent, [&text](QQuickItem *item) {
        return item->inherits("QQuickText") && item->property("text").toString() == text;
    });
}

bool nextFrame(QQuickWindow *window)
{
    // The spy listens before the update is requested, so a quick frame cannot be missed.
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return drawn.wait(30000);
}

bool touch(QQuickWindow *window, QQuickItem *item)
{
    if (!item || !item->isVisible()) {
        qWarning() << "touch: no visible item" << item;
        return false;
    }
    // Positioners and layouts place their items (a grid's cells, a list's
    // rows) when the next frame is prepared; until then they may all lie at
    // one place, and the touch would reach another item.
    if (!nextFrame(window)) {
        qWarning() << "touch: the window drew no frame";
        return false;
    }
    // An unscaled 80 x 40 item at (100, 50) in the scene is clicked at (140, 70).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool choose(QQuickWindow *window, QQuickItem *box, int index)
{
    if (!touch(window, box))
        return false;
    QObject *popup = box ? box->property("popup").value<QObject *>() : nullptr;
    // "opened" turns true only when the opening transition is over, so the entries have stopped
    // moving.
    if (!popup || !QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 30000))
        return false;
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    if (!list)
        return false;
    // A list view creates items only around its visible part; an entry far down may have none
    // until the list is scrolled to it.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2));
    QQuickItem *entry = nullptr;
    (void)QTest::qWaitFor([&] {
        auto *rows = list->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *row : rows ? rows->childItems() : QList<QQuickItem *>()) {
            // "index" can only be evaluated in a QML context, so children without one are passed
            // over, as are those where it gives no valid value.
            if (!qmlContext(row))
                continue;
            QQmlExpression expression(qmlContext(row), row, QStringLiteral("index"));
            const QVariant at = expression.evaluate();
            if (at.isValid() && at.toInt() == index)
                entry = row;
        }
        return entry != nullptr;
    }, 30000);
    if (!entry || !touch(window, entry))
        return false;
    // Success also requires that the touch closed the list again.
    return QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }, 30000);
}

bool hasChinese(const QString &context, const QString &source)
{
    QTranslator zh;
    // The translator is never installed, so the language of the running program stays as it is. An
    // empty result means that the entry is not there.
    return zh.load(QStringLiteral(":/translate/korvanta_zh.qm"))
        && !zh.translate(context.toUtf8().constData(), source.toUtf8().constData()).isEmpty();
}
