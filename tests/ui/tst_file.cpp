// The file pages in the real root window with the controls wired as the
// program wires them, on a private bus with two USB disks, used as a person
// would: the disk selector, the filter, folders, a new folder renamed in
// place, a paste that meets an entry of the same name, eject, the FTP disk,
// and the chooser modes of the upgrade and the save settings.
#include "DiskBus.h"
#include "FtpServer.h"
#include "Globals.h"
#include "ModalAnswerer.h"
#include "PageTest.h"
#include "QuickTouch.h"
#include "model/FileFtpModel.h"
#include "model/FileTableModel.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

const QString FilePage = QStringLiteral("qrc:/ui/FileComponent/File.qml");

bool writeFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFilePages : public PageTest
{
    Q_OBJECT

    // The bus before anything opens the system bus.
    DiskBus mBus;
    QQuickWindow *mWindow = nullptr;

    QString root(const QString &path) { return mRig->hub().root().rootDir() + path; }
    QQuickItem *item(const QString &name) { return findItem(mPage, name); }
    // A row of the table by the entry's full name, once the view has made it.
    QQuickItem *row(const QString &fullName)
    {
        QQuickItem *found = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (found = item(QStringLiteral("fileRow_") + fullName)) != nullptr; },
            30000);
        return found;
    }
    // A tap (or a double tap) on a row. The row is looked up right before
    // the touch: a listing replaces the rows' items.
    bool tapRow(const QString &fullName, bool twice = false)
    {
        // The rows are placed with the next frame.
        if (!row(fullName) || !nextFrame(mWindow))
            return false;
        QQuickItem *target = row(fullName);
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (twice)
            QTest::mouseDClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        else
            QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    bool doubleTapRow(const QString &fullName) { return tapRow(fullName, true); }
    bool tapIcon(const QString &key) { return touch(mWindow, item(key + QStringLiteral("Icon"))); }
    QString shownPath() { return item(QStringLiteral("pathField"))->property("controltext").toString(); }
    // The rows the table shows, by full name.
    QStringList rows()
    {
        FileTableModel *table = FileTableModel::getInstance();
        QStringList names;
        for (int i = 0; i < table->length(); ++i) {
            const QString type = table->getType(i);
            const bool plain = type.isEmpty() || type == QLatin1String("Folder");
            names << (plain ? table->getName(i) : table->getName(i) + '.' + type);
        }
        return names;
    }
    // Opens the page as the main screen's menu does, in `mode`.
    bool openPage(const QString &mode = QString())
    {
        mControls->root->setProperty("operatorFileObj", mode);
        mPage = mRig->open(FilePage);
        if (!mPage)
            return false;
        return QMetaObject::invokeMethod(mControls->root, "filecontrol", Q_ARG(bool, true));
    }
    // The disk selector's entry `disk`.
    bool chooseDisk(const QString &disk)
    {
        const int index = mControls->file.getAllDiskName().indexOf(disk);
        return index >= 0 && choose(mWindow, item(QStringLiteral("diskBox")), index)
            && mControls->file.getDiskName() == disk;
    }

    // The page the main screen's page area shows; null when none.
    QQuickItem *shownPage()
    {
        QQuickItem *loader = findItem(mWindow->contentItem(), QStringLiteral("pageLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    bool shows(const char *name)
    {
        return QTest::qWaitFor(
            [&] { return shownPage() && shownPage()->objectName() == QLatin1String(name); },
            30000);
    }
    // The file page in a save chooser, opened as a person opens it: the
    // menu's Save, the tab of `mode` ("AutoSave" or "ManualSave"), its
    // "Select". Null when a step failed.
    QQuickItem *openSaveChooser(const QString &mode)
    {
        QQuickItem *screen = mWindow->contentItem();
        if (!touch(mWindow, findItem(screen, QStringLiteral("menuSave"))) || !shows("savePage"))
            return nullptr;
        const bool manual = mode == QLatin1String("ManualSave");
        if (!touch(mWindow, findItem(shownPage(), manual ? "manualTab" : "autoTab")))
            return nullptr;
        QQuickItem *select = findItem(shownPage(), manual ? "manualSelect" : "autoSelect");
        if (!QTest::qWaitFor([select] { return select->isVisible(); }, 30000)
            || !touch(mWindow, select) || !shows("filePage"))
            return nullptr;
        return shownPage();
    }
    // Where each tool icon lies in the window.
    QList<QRectF> iconPlaces()
    {
        QList<QRectF> places;
        for (const char *key : { "upload", "download", "newFolder", "rename", "copy", "paste",
                 "cut", "delete", "confirm", "eject" }) {
            QQuickItem *icon = item(QLatin1String(key) + QStringLiteral("Icon"));
            places << icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
        }
        return places;
    }

private slots:
    void initTestCase()
    {
        gElapsedTimer.start();
        QVERIFY2(mBus.isValid(), "no private bus");
        makeRig(QStringLiteral("FileComponent"));
        HubFixture &hub = mRig->hub();
        QVERIFY(mBus.startWithDisks(hub.stubs(), hub.root().rootDir(), { "sda1", "sdb1" }));
        // As the program registers them before it loads the window.
        AppControls::registerQmlTypes();
        QVERIFY(startRig());
        mWindow = mControls->root;
        // Start-up mounts the disks.
        mControls->file.initArgs();
        QCOMPARE(mControls->file.getFileModel()->diskNameList(), (QStringList { "USB1", "USB2" }));
        MessageWin::getInstance()->setIsShow(true);
        QVERIFY(writeFile(root("/ftp/USB1/a.csv"), "from the root"));
        QVERIFY(writeFile(root("/ftp/USB1/b.png"), "png"));
        QVERIFY(writeFile(root("/ftp/USB1/data/a.csv"), "older"));
        QVERIFY(writeFile(root("/ftp/USB1/pkg/a.deb"), "deb"));
        QVERIFY(writeFile(root("/ftp/USB1/pkg/a.txt"), "txt"));
        QVERIFY(mRig->show());
    }

    void cleanup()
    {
        PromptWin::instance()->hide();
        checkWarnings();
    }

    // The selector offers the disks and shows the one chosen; the filter
    // keeps the files of its type; a folder is entered and left again.
    void browse()
    {
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(
            item(QStringLiteral("diskBox"))->property("count").toInt(), 2, 30000);
        QVERIFY(chooseDisk(QStringLiteral("USB2")));
        QVERIFY(rows().isEmpty());
        QVERIFY(chooseDisk(QStringLiteral("USB1")));
        QCOMPARE(rows(), (QStringList { "data", "pkg", "a.csv", "b.png" }));
        QCOMPARE(shownPath(), QStringLiteral("/"));
        QVERIFY(row(QStringLiteral("b.png")));

        QVERIFY(choose(mWindow, item(QStringLiteral("filterBox")), 2));
        QCOMPARE(mControls->file.getFilterType(), QStringLiteral("*.CSV"));
        QCOMPARE(rows(), QStringList { "a.csv" });
        QVERIFY(choose(mWindow, item(QStringLiteral("filterBox")), 0));
        QCOMPARE(mControls->file.getFilterType(), QStringLiteral("ALL"));

        QVERIFY(doubleTapRow(QStringLiteral("data")));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(), QStringLiteral("/data/"), 30000);
        QCOMPARE(rows(), QStringList { "a.csv" });
        QVERIFY(touch(mWindow, item(QStringLiteral("backButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(), QStringLiteral("/"), 30000);
        QCOMPARE(rows().size(), 4);
    }

    // A new folder comes on top with its name open for editing; the
    // keyboard's name renames it.
    void newFolderRenamedInPlace()
    {
        QVERIFY(openPage());
        QVERIFY(chooseDisk(QStringLiteral("USB1")) || mControls->file.getDiskName() == "USB1");
        QVERIFY(tapIcon(QStringLiteral("newFolder")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("renameField")), 30000);
        QCOMPARE(rows().value(0), QStringLiteral("New Folder"));
        QTRY_VERIFY_WITH_TIMEOUT(mControls->root->property("showkeyboard").toBool(), 30000);
        // Typed on the on-screen keyboard, closed with its Enter.
        mControls->root->setProperty("inputText", QStringLiteral("reports"));
        mControls->root->setProperty("showkeyboard", false);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root("/ftp/USB1/reports")).isDir(), 30000);
        QVERIFY(!QFileInfo::exists(root(QStringLiteral("/ftp/USB1/New Folder"))));
        QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("reports")), 30000);
    }

    // Pasting a copied file into a folder that holds one of its name asks on
    // the page, then the model asks too; both confirmed, it is replaced.
    void pasteOverSameName()
    {
        QVERIFY(openPage());
        QVERIFY(tapRow(QStringLiteral("a.csv")));
        QVERIFY(tapIcon(QStringLiteral("copy")));
        QVERIFY(doubleTapRow(QStringLiteral("data")));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(), QStringLiteral("/data/"), 30000);
        QVERIFY(tapIcon(QStringLiteral("paste")));
        QObject *popup = mPage->findChild<QObject *>(QStringLiteral("replacePopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QCOMPARE(readFile(root("/ftp/USB1/data/a.csv")), QByteArray("older"));

        ModalAnswerer answer(QStringLiteral("OK"), 30000);
        QVERIFY(touch(mWindow, item(QStringLiteral("replaceConfirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            readFile(root("/ftp/USB1/data/a.csv")), QByteArray("from the root"), 30000);
        QVERIFY(QFile::exists(root("/ftp/USB1/a.csv")));
        QVERIFY(!popup->property("visible").toBool());
        // The paste ends with the busy window closed and the folder listed.
        QTRY_VERIFY_WITH_TIMEOUT(!MessageWin::getInstance()->isVisible(), 30000);
    }

    // Choosing a software package: only a ".deb" is handed back, as the
    // disk name with its path on that disk.
    void upgradeChooser()
    {
        QVERIFY(openPage(QStringLiteral("Systemupgrade")));
        QSignalSpy handedBack(mControls->root, SIGNAL(toExcrouter(QString)));
        QSignalSpy popup(mControls->root, SIGNAL(sigPopup(QString)));
        QSignalSpy leave(mPage, SIGNAL(leaveRequested(QString)));
        QVERIFY(doubleTapRow(QStringLiteral("pkg")));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(), QStringLiteral("/pkg/"), 30000);

        QVERIFY(tapRow(QStringLiteral("a.txt")));
        {
            // The main screen may answer with a prompt of its own.
            ModalAnswerer answer(QStringLiteral("OK"), 2000);
            QVERIFY(tapIcon(QStringLiteral("confirm")));
        }
        QCOMPARE(popup.size(), 1);
        QCOMPARE(popup.at(0).at(0).toString(), QStringLiteral("deb"));
        QVERIFY(handedBack.isEmpty());
        PromptWin::instance()->hide();

        QVERIFY(tapRow(QStringLiteral("a.deb")));
        QVERIFY(tapIcon(QStringLiteral("confirm")));
        QCOMPARE(handedBack.size(), 1);
        QCOMPARE(handedBack.at(0).at(0).toString(), QStringLiteral("USB1/pkg/a.deb"));
        QCOMPARE(leave.size(), 1);
        QCOMPARE(leave.at(0).at(0).toString(),
            QStringLiteral("qrc:/ui/SystemSetupComponent/SystemSetup.qml"));
    }

    // Choosing a save folder hands back the disk and the folder shown.
    void saveChooser()
    {
        QVERIFY(openPage(QStringLiteral("AutoSave")));
        QVERIFY(item(QStringLiteral("returnIcon"))->isVisible());
        QSignalSpy handedBack(mControls->root, SIGNAL(toExcrouter(QString)));
        QSignalSpy leave(mPage, SIGNAL(leaveRequested(QString)));
        QVERIFY(doubleTapRow(QStringLiteral("data")));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(), QStringLiteral("/data/"), 30000);
        QVERIFY(tapIcon(QStringLiteral("confirm")));
        QCOMPARE(handedBack.size(), 1);
        QCOMPARE(handedBack.at(0).at(0).toString(), QStringLiteral("USB1/data/"));
        QCOMPARE(leave.size(), 1);
        QCOMPARE(leave.at(0).at(0).toString(), QStringLiteral("qrc:/ui/SaveComponent/Save.qml"));
    }

    // A chooser opened from the main screen ends however it ends: by
    // handing back, by "Return", by another area from the menu, or with the
    // setup page it lies on. The file manager opened next, from the File
    // key, manages files: no "Return", and confirm is the model's.
    void chooserEndsWithTheChooser_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("end");
        QTest::newRow("auto save, handed back") << "AutoSave" << "confirm";
        QTest::newRow("manual save, return") << "ManualSave" << "return";
        QTest::newRow("auto save, another area") << "AutoSave" << "menuTrigger";
        QTest::newRow("upgrade, setup closed") << "Systemupgrade" << "menuSystemSetting";
    }
    void chooserEndsWithTheChooser()
    {
        QFETCH(QString, mode);
        QFETCH(QString, end);
        // The main screen, not a page over it.
        if (mPage)
            mPage->setVisible(false);
        QQuickItem *screen = mWindow->contentItem();
        QQuickItem *chooser = nullptr;
        if (mode == QLatin1String("Systemupgrade")) {
            QVERIFY(touch(mWindow, findItem(screen, QStringLiteral("menuSystemSetting"))));
            QVERIFY(shows("systemSetupPage"));
            QVERIFY(QMetaObject::invokeMethod(shownPage(), "choosePackage"));
            QQuickItem *inner = findItem(shownPage(), QStringLiteral("upgradeFileLoader"));
            QTRY_VERIFY_WITH_TIMEOUT(
                (chooser = inner->property("item").value<QQuickItem *>()) != nullptr, 30000);
        } else {
            QVERIFY(chooser = openSaveChooser(mode));
        }
        QCOMPARE(mWindow->property("operatorFileObj").toString(), mode);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(chooser, QStringLiteral("returnIcon"))->isVisible(), 30000);

        if (end == QLatin1String("confirm") || end == QLatin1String("return")) {
            QVERIFY(touch(mWindow, findItem(chooser, end + QStringLiteral("Icon"))));
            QVERIFY(shows("savePage"));
            // Back on the tab the folder was chosen for.
            QCOMPARE(findItem(shownPage(), QStringLiteral("saveTabs"))->property("currentIndex").toInt(),
                mode == QLatin1String("ManualSave") ? 1 : 0);
        } else {
            QVERIFY(touch(mWindow, findItem(screen, end)));
            QTRY_VERIFY_WITH_TIMEOUT(shownPage() == nullptr || shownPage()->objectName() != "filePage", 30000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mWindow->property("operatorFileObj").toString(), QString(), 30000);

        QSignalSpy confirmed(mWindow, SIGNAL(confirmbtn()));
        QSignalSpy handedBack(mWindow, SIGNAL(toExcrouter(QString)));
        emit mControls->screen.sigKeyFile();
        QVERIFY(shows("filePage"));
        QQuickItem *manager = shownPage();
        QTRY_VERIFY_WITH_TIMEOUT(findItem(manager, QStringLiteral("confirmIcon"))->isVisible(), 30000);
        QVERIFY(!findItem(manager, QStringLiteral("returnIcon"))->isVisible());
        {
            // The model may answer with a prompt (nothing to transfer).
            ModalAnswerer answer(QStringLiteral("OK"), 2000);
            QVERIFY(touch(mWindow, findItem(manager, QStringLiteral("confirmIcon"))));
        }
        QCOMPARE(confirmed.size(), 1);
        QVERIFY(handedBack.isEmpty());
        PromptWin::instance()->hide();
        // The main screen again, for the next case.
        QVERIFY(QMetaObject::invokeMethod(
            findItem(screen, QStringLiteral("mainMiddle")), "closePage"));
        if (mPage)
            mPage->setVisible(true);
    }

    // Each tool icon keeps its place in the choosers ("Return" lies in the
    // tool bar, clear of them): a hand used to the file manager finds
    // "Confirm" where it was, never "Eject".
    void iconsKeepTheirPlaces()
    {
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("ejectIcon"))->x() > 0, 30000);
        const QList<QRectF> manager = iconPlaces();
        QVERIFY(!item(QStringLiteral("returnIcon"))->isVisible());
        for (const char *mode : { "AutoSave", "ManualSave", "Systemupgrade" }) {
            QVERIFY(openPage(QLatin1String(mode)));
            QQuickItem *back = item(QStringLiteral("returnIcon"));
            QTRY_VERIFY_WITH_TIMEOUT(back->isVisible(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(iconPlaces(), manager, 30000);
            const QRectF backPlace = back->mapRectToScene(QRectF(0, 0, back->width(), back->height()));
            for (const QRectF &place : manager)
                QVERIFY(!backPlace.intersects(place));
        }
    }

    // The column titles show in Chinese with the translation loaded; a
    // picture of the page is left in the build folder.
    void titlesAndPicture()
    {
        QVERIFY(openPage());
        QVERIFY(!item(QStringLiteral("returnIcon"))->isVisible());
        QVERIFY(row(QStringLiteral("a.csv")));
        const QStringList english { "Filename", "Size", "Format", "Creation Time" };
        const QStringList chinese { "文件名", "文件大小", "文件格式", "创建时间" };
        for (const QString &text : english)
            QVERIFY2(findItemWithText(mPage, text), qPrintable(text));
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&zh);
        mControls->engine.retranslate();
        QStringList missing;
        for (const QString &text : chinese) {
            if (!findItemWithText(mPage, text))
                missing << text;
        }
        QCoreApplication::removeTranslator(&zh);
        mControls->engine.retranslate();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));

        QTest::qWait(100);
        const QImage image = mWindow->screen()->grabWindow(mWindow->winId()).toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QStringLiteral(KORVANTA_BUILD_DIR "/ui-file.png")));
    }

    // After a login the selector offers "FTP", which lists the server's root.
    void ftpDisk()
    {
        QTemporaryDir serverDir;
        QVERIFY(serverDir.isValid());
        QVERIFY(writeFile(serverDir.path() + "/remote.csv", "r"));
        QVERIFY(QDir().mkpath(serverDir.path() + "/logs"));
        FtpServer server(serverDir.path());
        QVERIFY(server.start());
        FileFtpModel *ftp = mControls->setup.getFileFtpModel();
        ftp->setCommandTimeout(5000);
        ftp->setPort(server.port());
        ftp->connectToFtp(QStringLiteral("127.0.0.1"), server.user(), server.password(), true, 5);
        QTRY_VERIFY_WITH_TIMEOUT(mControls->setup.getFtpCliConnState(), 30000);
        PromptWin::instance()->hide();

        QVERIFY(openPage());
        QVERIFY(chooseDisk(QStringLiteral("FTP")));
        QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList { "logs", "remote.csv" }), 30000);
        QCOMPARE(shownPath(), QStringLiteral("/"));
        QVERIFY(row(QStringLiteral("remote.csv")));

        ftp->disConnectToFtp(false);
        QTRY_VERIFY_WITH_TIMEOUT(!mControls->setup.getFtpCliConnState(), 30000);
        PromptWin::instance()->hide();
    }

    // Eject takes the disk out of the selector; it is off for the internal
    // storage.
    void eject()
    {
        QVERIFY(openPage());
        QVERIFY(chooseDisk(QStringLiteral("USB1")) || mControls->file.getDiskName() == "USB1");
        QQuickItem *icon = item(QStringLiteral("ejectIcon"));
        QVERIFY(icon->isEnabled());
        QVERIFY(touch(mWindow, icon));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->file.getAllDiskName(), QStringList { "USB2" }, 30000);
        QCOMPARE(mControls->file.getDiskName(), QStringLiteral("USB2"));
        QTRY_COMPARE_WITH_TIMEOUT(
            item(QStringLiteral("diskBox"))->property("count").toInt(), 1, 30000);
        mControls->file.setDiskName(QStringLiteral("LOCAL"));
        QVERIFY(!icon->isEnabled());
    }

    // With no removable disk in, the save chooser refuses its "Confirm"
    // with prompt 62 and stays open; the save settings keep their folder.
    // The disks left are ejected first (the last case: none comes back).
    void saveChooserWithoutDisk()
    {
        mControls->save.setAutoSavePath(QStringLiteral("USB2/data"));
        QVERIFY(openPage());
        const QStringList disks = mControls->file.getAllDiskName();
        for (const QString &disk : disks) {
            QVERIFY(chooseDisk(disk) || mControls->file.getDiskName() == disk);
            QVERIFY(tapIcon(QStringLiteral("eject")));
            QTRY_VERIFY_WITH_TIMEOUT(!mControls->file.getAllDiskName().contains(disk), 30000);
        }
        QVERIFY(mControls->file.getAllDiskName().isEmpty());
        mPage->setVisible(false);

        QQuickItem *chooser = openSaveChooser(QStringLiteral("AutoSave"));
        QVERIFY(chooser);
        QCOMPARE(mControls->file.getDiskName(), QString());
        QSignalSpy handedBack(mWindow, SIGNAL(toExcrouter(QString)));
        {
            ModalAnswerer answer(QStringLiteral("OK"), 30000);
            QVERIFY(touch(mWindow, findItem(chooser, QStringLiteral("confirmIcon"))));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
            QCOMPARE(answer.shownText(), QStringLiteral("Please insert SD/USB."));
        }
        QVERIFY(handedBack.isEmpty());
        QCOMPARE(shownPage(), chooser);
        QCOMPARE(mControls->save.getAutoSavePath(), QStringLiteral("USB2/data"));

        QVERIFY(touch(mWindow, findItem(chooser, QStringLiteral("returnIcon"))));
        QVERIFY(shows("savePage"));
        QCOMPARE(mControls->save.getAutoSavePath(), QStringLiteral("USB2/data"));
        QVERIFY(QMetaObject::invokeMethod(
            findItem(mWindow->contentItem(), QStringLiteral("mainMiddle")), "closePage"));
        mPage->setVisible(true);
    }
};

QTEST_MAIN(TestFilePages)
#include "tst_file.moc"
