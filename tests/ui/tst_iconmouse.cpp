#include "view/MouseWatchar.h"
#include "view/QIconImage.h"

#include "TestRoot.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

namespace {

Qt::CursorShape pointer()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::CustomCursor;
}

// Plugs and unplugs input devices as udev does on the board: a character
// node in "/dev/input" and a symbolic link to it in "/dev/input/by-id".
// The nodes here are links to /dev/null, a real character device.
struct InputDevices
{
    const TestRoot &root;

    void plug(const QString &node, const QString &id) const
    {
        QDir().mkpath(root.path("/dev/input/by-id"));
        QVERIFY(QFile::link("/dev/null", root.path("/dev/input/" + node)));
        QVERIFY(QFile::link("../" + node, root.path("/dev/input/by-id/" + id)));
    }
    void unplug(const QString &node, const QString &id) const
    {
        QVERIFY(QFile::remove(root.path("/dev/input/by-id/" + id)));
        QVERIFY(QFile::remove(root.path("/dev/input/" + node)));
    }
};

} // namespace

class TestIconMouse : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // The pointer follows the mice among the by-id entries, which are
    // symbolic links to character devices.
    void pointerFollowsMouse()
    {
        TestRoot root;
        QVERIFY(root.makeDir("/dev/input"));
        MouseWatchar watcher;
        watcher.onDirectoryChanged(QString()); // as main does once
        QCOMPARE(pointer(), Qt::BlankCursor); // no by-id folder at all

        const InputDevices devices { root };
        devices.plug("event0", "usb-Dell_KB216_Wired_Keyboard-event-kbd");
        QTest::qWait(200);
        QCOMPARE(pointer(), Qt::BlankCursor); // a keyboard alone

        devices.plug("event1", "usb-Logitech_USB_Optical_Mouse-event-mouse");
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::ArrowCursor, 30000);
        devices.unplug("event1", "usb-Logitech_USB_Optical_Mouse-event-mouse");
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 30000);

        // "Mouse" counts as well, in that spelling only.
        devices.plug("event2", "usb-PixArt_USB_Optical_Mouse-event-if01");
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::ArrowCursor, 30000);
        devices.unplug("event2", "usb-PixArt_USB_Optical_Mouse-event-if01");
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 30000);
        devices.plug("event3", "usb-ACME_MOUSE_PAD_TOUCH-event-kbd");
        QTest::qWait(200);
        watcher.onDirectoryChanged(QString());
        QCOMPARE(pointer(), Qt::BlankCursor);
    }

    // The icon is drawn centred in the item, at most at its own size; a new
    // icon shows at the next paint.
    void iconPaintsCentred()
    {
        QIconImage item;
        QVERIFY(item.icon().isNull());
        QPixmap red(16, 16);
        red.fill(Qt::red);
        item.setProperty("icon", QIcon(red));
        QCOMPARE(item.icon().cacheKey(), item.property("icon").value<QIcon>().cacheKey());
        item.setSize(QSizeF(40.7, 20.9)); // truncated to 40 x 20

        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            item.paint(&painter);
        }
        QCOMPARE(image.pixelColor(20, 10), QColor(Qt::red));
        QCOMPARE(image.pixelColor(12, 2), QColor(Qt::red)); // the icon's corners
        QCOMPARE(image.pixelColor(27, 17), QColor(Qt::red));
        QCOMPARE(image.pixelColor(11, 10).alpha(), 0);
        QCOMPARE(image.pixelColor(28, 10).alpha(), 0);
        QCOMPARE(image.pixelColor(20, 1).alpha(), 0);

        QPixmap blue(16, 16);
        blue.fill(Qt::blue);
        item.setIcon(QIcon(blue));
        {
            QPainter painter(&image);
            item.paint(&painter);
        }
        QCOMPARE(image.pixelColor(20, 10), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestIconMouse)
#include "tst_iconmouse.moc"
