// The screenshot save. Under Xvfb (GL through Mesa) the window's own grab
// gives its picture; on the offscreen platform with the software backend it
// gives none, and the save must say so rather than report a success.

#include "save/ScreenShot.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

class TestScreenShot : public QObject
{
    Q_OBJECT
private slots:
    void grab();
    void noWindow();
};

void TestScreenShot::grab()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("20240301_101500.png");
    QQuickWindow win;
    win.setColor(QColor(200, 30, 40));
    win.resize(160, 120);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));

    const bool saved = ScreenShot::save(&win, file);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QVERIFY(!saved);
        QVERIFY(!QFile::exists(file));
        return;
    }
    QVERIFY(saved);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    f.close();
    const QImage image(file);
    QCOMPARE(image.size(), QSize(160, 120) * win.devicePixelRatio());
    QCOMPARE(image.pixelColor(10, 10).rgb(), QColor(200, 30, 40).rgb());
}

void TestScreenShot::noWindow()
{
    QTemporaryDir dir;
    QTest::ignoreMessage(QtWarningMsg, "screenshot: no window");
    QVERIFY(!ScreenShot::save(nullptr, dir.filePath("a.png")));
    QVERIFY(!QFile::exists(dir.filePath("a.png")));
}

QTEST_MAIN(TestScreenShot)
#include "tst_screenshot.moc"
