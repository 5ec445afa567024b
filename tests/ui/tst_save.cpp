// The save pages in the real root window with the controls wired as the
// program wires them, on a private bus with the USB disk "USB1" holding
// "data", used as a person would: the path chosen in the file page, a
// refused file name, and the manual "Save".
#include "DiskBus.h"
#include "Globals.h"
#include "PageRig.h"
#include "QuickTouch.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {
const QString SavePage = QStringLiteral("qrc:/ui/SaveComponent/Save.qml");
const QString FilePage = QStringLiteral("qrc:/ui/FileComponent/File.qml");
} // namespace

class TestSavePages : public QObject
{
    Q_OBJECT

    // The bus before anything opens the system bus.
    DiskBus mBus;
    std::unique_ptr<PageRig> mRig;
    RootControls *mControls = nullptr;
    QQuickWindow *mWindow = nullptr;
    QQuickItem *mPage = nullptr;

    QQuickItem *item(const QString &name) { return findItem(mPage, name); }
    QJsonObject conf()
    {
        QFile f(mRig->hub().root().appDir() + QStringLiteral("/config/save.conf"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }
    bool openPage()
    {
        mPage = mRig->open(SavePage);
        return mPage
            && QMetaObject::invokeMethod(mControls->root, "savecontrol", Q_ARG(bool, true));
    }
    void picture(const QString &name)
    {
        QTest::qWait(50);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(mWindow->winId()).toImage();
        shot.save(QStringLiteral(KORVANTA_BUILD_DIR "/") + name);
    }

private slots:
    void initTestCase()
    {
        gElapsedTimer.start();
        QVERIFY2(mBus.isValid(), "no private bus");
        mRig.reset(new PageRig(QStringLiteral("SaveComponent")));
        HubFixture &hub = mRig->hub();
        mBus.installMountStubs(hub.stubs());
        QVERIFY(hub.stubs().add(QStringLiteral("sync")));
        QVERIFY(mBus.startService(hub.root().rootDir()));
        const QVariantMap disk { { QStringLiteral("IdType"), QStringLiteral("vfat") },
            { QStringLiteral("IdUsage"), QStringLiteral("filesystem") },
            { QStringLiteral("Size"), 4096 } };
        QVERIFY(mBus.addBlock(QStringLiteral("sda1"), disk,
            { QLatin1String(DiskBus::Block), QLatin1String(DiskBus::Filesystem) }));
        AppControls::registerQmlTypes();
        QVERIFY(mRig->start());
        mControls = &mRig->controls();
        mWindow = mControls->root;
        mControls->file.initArgs();
        mControls->save.initArgs();
        MessageWin::getInstance()->setIsShow(true);
        QVERIFY(QDir().mkpath(hub.root().rootDir() + QStringLiteral("/ftp/USB1/data")));
        QVERIFY(mRig->show());
    }
    void cleanupTestCase()
    {
        mPage = nullptr;
        mControls = nullptr;
        mRig.reset();
    }
    void cleanup()
    {
        PromptWin::instance()->hide();
        const QStringList warnings = mRig->takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // "Select" hands the screen to the file page in the auto save's mode;
    // the folder it hands back is the auto save path, shown and stored.
    void choosePath()
    {
        QVERIFY(openPage());
        QSignalSpy leave(mPage, SIGNAL(leaveRequested(QString)));
        QVERIFY(touch(mWindow, item(QStringLiteral("autoSelect"))));
        QTRY_COMPARE_WITH_TIMEOUT(leave.size(), 1, 30000);
        QCOMPARE(leave.at(0).at(0).toString(), FilePage);
        QCOMPARE(mWindow->property("operatorFileObj").toString(), QStringLiteral("AutoSave"));

        QVERIFY(QMetaObject::invokeMethod(
            mWindow, "toExcrouter", Q_ARG(QString, QStringLiteral("USB1/data/"))));
        QCOMPARE(mControls->save.getAutoSavePath(), QStringLiteral("USB1/data/"));
        QCOMPARE(item(QStringLiteral("autoPathText"))->property("controltext").toString(),
            QStringLiteral("USB1/data/"));
        QCOMPARE(conf().value("autoSavePath").toString(), QStringLiteral("USB1/data/"));
        QCOMPARE(mControls->save.getManualSavePath(), QString());
        picture(QStringLiteral("save_auto.png"));
    }

    // A file name with "_" is refused with the prompt; the field goes back.
    void refusedName()
    {
        QVERIFY(openPage());
        QString shown;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            PromptWin *prompt = PromptWin::instance();
            if (!prompt->isVisible() || QApplication::activeModalWidget() != prompt)
                return;
            shown = prompt->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
            prompt->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        answer.start(10);
        QQuickItem *input = item(QStringLiteral("autoNameInput"));
        QVERIFY(QMetaObject::invokeMethod(
            input, "textValChange", Q_ARG(QString, QStringLiteral("test_1"))));
        QCOMPARE(shown,
            QStringLiteral("File names only support numbers, uppercase and lowercase letters!"));
        QCOMPARE(mControls->save.getAutoCustomName(), QStringLiteral("file"));
        QCOMPARE(input->property("controltext").toString(), QStringLiteral("file"));
    }

    // The manual tab: its settings reach the control and "Save" asks the
    // root window for a manual save.
    void manualPage()
    {
        QVERIFY(openPage());
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("manualSaveButton"))->isVisible(), 30000);
        QVERIFY(touch(mWindow, item(QStringLiteral("manualAscii"))));
        QCOMPARE(mControls->save.getManualFileSaveType(), 1);
        QVERIFY(touch(mWindow, item(QStringLiteral("keySelectSave"))));
        QCOMPARE(mControls->save.getManualSaveKeySet(), 0);
        picture(QStringLiteral("save_manual.png"));
        QSignalSpy save(mWindow, SIGNAL(savemanual()));
        // No path: the save is refused with a notice, which is answered.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [] {
            PromptWin *prompt = PromptWin::instance();
            if (prompt->isVisible() && QApplication::activeModalWidget() == prompt)
                prompt->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        answer.start(10);
        QVERIFY(touch(mWindow, item(QStringLiteral("manualSaveButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(save.size(), 1, 30000);
    }

    // The labels of both tabs show in Chinese with the translation loaded.
    void chineseLabels()
    {
        QVERIFY(openPage());
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&zh);
        mControls->engine.retranslate();
        QStringList missing;
        for (const QString &text : { "自动保存", "手动保存", "自动命名", "波形数据", "抽点系数",
                 "分割时间", "数值计算结果" }) {
            if (!findItemWithText(mPage, text))
                missing << text;
        }
        QVERIFY(touch(mWindow, item(QStringLiteral("manualTab"))));
        for (const QString &text : { "保存键设置", "快速保存", "保存类型", "范围", "保存" }) {
            if (!findItemWithText(mPage, text))
                missing << text;
        }
        QCoreApplication::removeTranslator(&zh);
        mControls->engine.retranslate();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }
};

QTEST_MAIN(TestSavePages)
#include "tst_save.moc"
