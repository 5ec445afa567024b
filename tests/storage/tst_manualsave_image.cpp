// The image save. Under Xvfb the window's grab gives its picture, which is
// written as a PNG and ends with the success prompt; on the offscreen
// platform the grab gives none and the save ends as a failure, with nothing
// written and no success shown.
#include "SaveEngineKit.h"

#include "ModalAnswerer.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace savetest;

class TestManualSaveImage : public QObject
{
    Q_OBJECT
private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    void imageSave();
};

void TestManualSaveImage::imageSave()
{
    SaveRig rig;
    QQuickWindow win;
    win.setColor(QColor(20, 160, 90));
    win.resize(160, 120);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    // The root window's answer to the request, synchronous as it is there.
    QObject::connect(
        rig.save.get(), &SaveModel::sigScreenShot, &win, [&] { rig.save->screenShot(&win); });

    QVERIFY(QDir().mkpath(rig.usb() + "/shots"));
    rig.save->setSavePath(SAVE_MANUAL, rig.usb() + "/shots");
    rig.save->manualSaveType(1);
    rig.save->setFileNameType(SAVE_MANUAL, SaveNaming::NameNumbering);
    rig.frontPanelWords();
    const int syncs = rig.syncCalls();
    QSignalSpy end(rig.save.get(), &SaveModel::sigManualSaveEnd);
    ModalAnswerer answer("OK", 60000);
    rig.save->onManualSave();
    // The image is taken before the save returns.
    QCOMPARE(end.size(), 1);
    QCOMPARE(rig.syncCalls(), syncs + 1);
    QVERIFY(!MessageWin::getInstance()->isVisible());
    QCOMPARE(rig.frontPanelWords(), QByteArray("0x030000010x03000000"));
    const QString file = rig.usb() + "/shots/000001.png";

    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QCOMPARE(end.at(0).at(0).toInt(), 0);
        QVERIFY(!answer.answered());
        QCOMPARE(filesIn(rig.usb() + "/shots"), QStringList());
        return;
    }
    QCOMPARE(end.at(0).at(0).toInt(), 1);
    QVERIFY(answer.answered());
    QCOMPARE(answer.shownText(), QString("Save successfully."));
    QCOMPARE(filesIn(rig.usb() + "/shots"), QStringList { "000001.png" });
    QVERIFY(readAll(file).startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    const QImage image(file);
    QCOMPARE(image.size(), QSize(160, 120) * win.devicePixelRatio());
    QCOMPARE(image.pixelColor(10, 10).rgb(), QColor(20, 160, 90).rgb());
}

QTEST_MAIN(TestManualSaveImage)
#include "tst_manualsave_image.moc"
