// The software package upgrade: a package chosen on the local disk, its
// fields read through a dpkg stand-in that hands field queries to the real
// dpkg-deb (so real packages are read) and only records an installation,
// the busy and progress windows read as a person reads them.
#include "HubFixture.h"
#include "PageRig.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include "Globals.h"
#include "platform/CommandRunner.h"
#include "platform/NestedWait.h"
#include "platform/Paths.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"
#include "view/MessageWin.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

const QString Dash = QStringLiteral("-");

// The dpkg stand-in: field queries go to the real dpkg-deb; "-i" runs
// `install` (shell text) and records nothing else.
QByteArray dpkgScript(const QByteArray &install)
{
    return "if [ \"$1\" = --info ]; then exec /usr/bin/dpkg-deb --info \"$2\"; fi\n" + install;
}

QByteArray control(const QByteArray &package, const QByteArray &arch, const QByteArray &extra)
{
    return "Package: " + package + "\nVersion: 2.0.0\nArchitecture: " + arch
        + "\nMaintainer: test <t@example.org>\n" + extra
        + "Description: instrument software\n";
}

// Builds a real package at `file` (a real path) from the control text.
bool makeDeb(const QString &file, const QByteArray &controlText)
{
    QTemporaryDir staging;
    if (!writeBytes(staging.path() + QStringLiteral("/DEBIAN/control"), controlText)
        || !writeBytes(staging.path() + QStringLiteral("/opt/korvanta/README"), "x\n"))
        return false;
    QDir().mkpath(QFileInfo(file).path());
    const platform::CommandResult result = platform::runCommand(QStringLiteral("dpkg-deb"),
        { QStringLiteral("--nocheck"), QStringLiteral("--build"), staging.path(), file });
    if (!result.ok())
        qWarning() << result.err;
    return result.ok();
}

// What busy windows showed while the code ran, as a person would see them.
class BusyWatcher : public QObject
{
public:
    BusyWatcher()
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            for (QTextEdit *box : modal->findChildren<QTextEdit *>())
                note(box->toPlainText());
        });
        mTimer.start(10);
    }
    QStringList seen() const { return mSeen; }

private:
    void note(const QString &text)
    {
        if (!text.isEmpty() && !mSeen.contains(text))
            mSeen << text;
    }
    QTimer mTimer;
    QStringList mSeen;
};

QString progressTitle()
{
    return MessageWin::getInstance()->findChild<QLabel *>(QStringLiteral("label"))->text();
}

QString progressLog()
{
    return MessageWin::getInstance()->findChild<QTextEdit *>()->toPlainText();
}

struct Rig
{
    HubFixture hub;
    std::unique_ptr<RootControls> controls;
    SystemMessage *message = nullptr;

    explicit Rig(const QByteArray &install = "exit 0")
    {
        hub.root().makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        hub.root().makeDir(QStringLiteral("/etc"));
        hub.root().makeDir(QStringLiteral("/LOCAL"));
        hub.stubs().add(QStringLiteral("dpkg-query"), "'1.0.0");
        hub.stubs().addScript(QStringLiteral("dpkg"), dpkgScript(install));
        hub.hub();
        controls.reset(new RootControls);
        message = &controls->message;
        controls->unit.initArgs();
        message->initArgs();
        BUFFER_PATH = platform::appDir() + QStringLiteral("/buffer");
    }
    ~Rig()
    {
        MessageWin::getInstance()->hide();
        controls.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
    }
    // A card reports itself in slot `slot` (1 to 4).
    void addCard(int slot, const QString &model, const QString &version)
    {
        controls->unit.mUnitConnModel.addDirect(QJsonObject {
            { "no", QStringLiteral("Unit%1").arg(slot) }, { "model", model }, { "ch", "30" },
            { "name", "CARD" }, { "serial", "1" }, { "version", version }, { "state", true } });
    }
    void addRemote(int number, const QString &model, const QString &version)
    {
        controls->unit.mUnitConnModel.onAddRemote(
            QJsonObject { { "no", QStringLiteral("Remote%1").arg(number) }, { "model", model },
                { "ch", "30" }, { "name", "R" }, { "serial", "2" }, { "version", version },
                { "state", true } },
            true);
    }
    // A package on the local disk; gives the path as the file page hands it.
    QString putDeb(const QString &relative, const QByteArray &controlText)
    {
        if (!makeDeb(hub.root().path(QStringLiteral("/LOCAL/") + relative), controlText))
            return QString();
        return QStringLiteral("LOCAL/") + relative;
    }
    QList<QStringList> installs()
    {
        QList<QStringList> calls;
        for (const QStringList &call : hub.stubs().calls(QStringLiteral("dpkg")))
            if (call.value(0) != QLatin1String("--info"))
                calls << call;
        return calls;
    }
};

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }

    // The fields rule on the tool's output: "Name: value" lines only.
    void parseFields()
    {
        const QMap<QString, QString> fields = SystemMessage::parseDebFields(QStringLiteral(
            " new Debian package, version 2.0.\n\n Package: korvanta\n Description: tool: extra\n"
            " X-MainMCU: 1.0\n X-MainMCU: 1.1 \nplain line\n"));
        QCOMPARE(fields.value(QStringLiteral("Package")), QStringLiteral("korvanta"));
        QVERIFY(!fields.contains(QStringLiteral("Description")));
        // A later field replaces an earlier one; the value keeps its blanks.
        QCOMPARE(fields.value(QStringLiteral("X-MainMCU")), QStringLiteral("1.1 "));
        QCOMPARE(SystemMessage::wirelessToWired(QStringLiteral("X-ZP-TA417"), QLatin1Char('C')),
            QStringLiteral("X-ZP-TC417"));
        QCOMPARE(SystemMessage::wirelessToWired(QStringLiteral("X-A"), QLatin1Char('C')),
            QStringLiteral("X-A"));
    }

    // Choosing a package shows its versions beside the installed ones; a
    // package that is not this program's for the instrument shows nothing.
    void choose_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("controlText");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<QString>("mcu");
        QTest::addColumn<QString>("unit2");
        // The version slot 2's card reports.
        QTest::addColumn<QString>("reported");
        const QByteArray versions = "X-MainMCU: 3.1\nX-M4180: 1.02\nX-Note: a: b\n";
        QTest::newRow("fields shown")
            << "korvanta_2.0.0_arm64.deb" << control("korvanta", "arm64", versions) << "V2.0.0"
            << "V3.1" << "V1.01->V1.02" << "1.01";
        // Units report their version with its "V": it is not doubled.
        QTest::newRow("unit reports V1.01")
            << "korvanta_2.0.0_arm64.deb" << control("korvanta", "arm64", versions) << "V2.0.0"
            << "V3.1" << "V1.01->V1.02" << "V1.01";
        QTest::newRow("no X-MainMCU keeps -")
            << "korvanta_2.0.0_arm64.deb" << control("korvanta", "arm64", "X-M4180: 1.02\n")
            << "V2.0.0" << Dash << "V1.01->V1.02" << "1.01";
        QTest::newRow("other package")
            << "korvanta_2.0.0_arm64.deb" << control("other", "arm64", versions) << Dash << Dash
            << Dash << "1.01";
        QTest::newRow("amd64 inside an arm64 name")
            << "korvanta_2.0.0_arm64.deb" << control("korvanta", "amd64", versions) << Dash << Dash
            << Dash << "1.01";
        QTest::newRow("amd64 name")
            << "korvanta_2.0.0_amd64.deb" << control("korvanta", "arm64", versions) << Dash << Dash
            << Dash << "1.01";
        QTest::newRow("other name")
            << "other_2.0.0_arm64.deb" << control("korvanta", "arm64", versions) << Dash << Dash
            << Dash << "1.01";
    }
    void choose()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, controlText);
        QFETCH(QString, firm);
        QFETCH(QString, mcu);
        QFETCH(QString, unit2);
        QFETCH(QString, reported);
        Rig rig;
        rig.addCard(2, QStringLiteral("M4180"), reported);
        const QString path = rig.putDeb(QStringLiteral("upgrade/") + file, controlText);
        QVERIFY(!path.isEmpty());
        rig.message->setUpFilePath(path);
        QCOMPARE(rig.message->getUpFilePath(), path);
        QCOMPARE(rig.message->getDebAbsolutePath(), rig.hub.root().path("/LOCAL/upgrade/" + file));
        QCOMPARE(rig.message->getUpFirmVersion(), firm);
        QCOMPARE(rig.message->getUpMcuVersion(), mcu);
        // An empty slot keeps "-".
        QCOMPARE(rig.message->getUpUnitVersion(), (QStringList { Dash, unit2, Dash, Dash }));
        QVERIFY(rig.installs().isEmpty());
    }

    // A wireless unit's entry: its own firmware (the model key with 'C'
    // four from the end) and its card's, on two lines when the package
    // brings both; the unit's version up to its "/".
    void wirelessVersions()
    {
        Rig rig;
        rig.addRemote(1, QStringLiteral("M5180"), QStringLiteral("2.00/b7"));
        // This one reports its version with the "V" units put in front.
        rig.addRemote(3, QStringLiteral("M5180"), QStringLiteral("V2.10"));
        const QString path = rig.putDeb(QStringLiteral("korvanta_2.0.0_arm64.deb"),
            control("korvanta", "arm64", "X-MC180: 3.0\nX-M5180: 1.5\n"));
        QVERIFY(!path.isEmpty());
        rig.message->setUpFilePath(path);
        QCOMPARE(rig.message->getUpWirelessVersion(),
            (QStringList { "V2.00->V3.0\nV2.00->V1.5", Dash, "V2.10->V3.0\nV2.10->V1.5", Dash, Dash,
                Dash, Dash }));
        QCOMPARE(rig.message->getUpUnitVersion(), (QStringList { Dash, Dash, Dash, Dash }));

        // Only the card key: one line, replacing "-".
        rig.message->initDebVersion();
        const QString other = rig.putDeb(QStringLiteral("up/korvanta_2.0.1_arm64.deb"),
            control("korvanta", "arm64", "X-M5180: 1.6\n"));
        rig.message->setUpFilePath(other);
        QCOMPARE(rig.message->getUpWirelessVersion().value(0), QStringLiteral("V2.00->V1.6"));
    }

    // "Upgrade" with nothing to install flashes a busy text and installs
    // nothing.
    void refused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("controlText");
        QTest::addColumn<bool>("keyring");
        QTest::addColumn<QString>("shown");
        const QByteArray good = control("korvanta", "arm64", "");
        QTest::newRow("no path") << QString() << good << false << "Please select .deb package";
        QTest::newRow("amd64 name")
            << "korvanta_2.0.0_amd64.deb" << good << false << "Invalid .deb package";
        QTest::newRow("other package") << "korvanta_2.0.0_arm64.deb"
                                       << control("other", "arm64", "") << false
                                       << "Invalid .deb package";
        QTest::newRow("amd64 fields") << "korvanta_2.0.0_arm64.deb"
                                      << control("korvanta", "amd64", "") << false
                                      << "Invalid .deb package";
        QTest::newRow("signature refused")
            << "korvanta_2.0.0_arm64.deb" << good << true << "Invalid .deb package";
    }
    void refused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, controlText);
        QFETCH(bool, keyring);
        QFETCH(QString, shown);
        Rig rig;
        if (!file.isEmpty()) {
            const QString path = rig.putDeb(file, controlText);
            QVERIFY(!path.isEmpty());
            // Bypasses the field check of the choice, as a package changed
            // on the disk after it was chosen would.
            QSignalSpy pathSpy(rig.message, SIGNAL(sigUpFilePath()));
            rig.message->setUpFilePath(path);
            QCOMPARE(pathSpy.count(), 1);
        }
        if (keyring) {
            QVERIFY(rig.hub.root().writeFile("/opt/korvanta/upgrade-keyring.gpg", "keys"));
            QVERIFY(writeBytes(rig.message->getDebAbsolutePath() + ".sig", "sig"));
            QVERIFY(rig.hub.stubs().add(QStringLiteral("gpgv"), QByteArray(), 1));
        }
        const QString absolute = rig.message->getDebAbsolutePath();
        BusyWatcher watcher;
        rig.message->onUpgradeClicked();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().contains(shown), 5000);
        QVERIFY(!MessageWin::getInstance()->isVisible());
        QCOMPARE(rig.message->getUpFilePath(), QString());
        QVERIFY(rig.installs().isEmpty());
        if (keyring) {
            const QStringList call = rig.hub.stubs().calls(QStringLiteral("gpgv")).value(0);
            QCOMPARE(call,
                (QStringList { "--keyring", rig.hub.root().path("/opt/korvanta/upgrade-keyring.gpg"),
                    absolute + ".sig", absolute }));
        }
    }

    // The installation: the tool's lines as they come, then the completion
    // or the failure title; settings and buffer go only after a success.
    void install_data()
    {
        QTest::addColumn<QByteArray>("install");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("success")
            << QByteArray("echo '  Unpacking korvanta  '\nprintf 'Setting up\\0junk\\n'\nexit 0")
            << true << "--deb install sucess";
        QTest::newRow("failure") << QByteArray("echo 'dpkg: error processing'\nexit 1") << false
                                 << " exitStatus:0 exitCode:1";
        // Never cut off: a slow installation is waited for.
        QTest::newRow("slow") << QByteArray("sleep 3\necho 'Unpacking korvanta'\nexit 0") << true
                              << "--deb install sucess";
        // A question of the tool meets a closed standard input.
        QTest::newRow("question") << QByteArray("read answer || exit 2\nexit 0") << false
                                  << " exitStatus:0 exitCode:2";
    }
    void install()
    {
        QFETCH(QByteArray, install);
        QFETCH(bool, success);
        QFETCH(QString, lastLine);
        Rig rig(install);
        rig.addCard(2, QStringLiteral("M4180"), QStringLiteral("1.01"));
        // A folder that looks like an option and holds a blank.
        const QString path = rig.putDeb(QStringLiteral("my disk/--admindir=x/korvanta_2.0.0_arm64.deb"),
            control("korvanta", "arm64", "X-M4180: 1.02\n"));
        QVERIFY(!path.isEmpty());
        rig.message->setUpFilePath(path);
        QCOMPARE(rig.message->getUpUnitVersion().value(1), QStringLiteral("V1.01->V1.02"));
        const QString buffer = platform::appDir() + QStringLiteral("/buffer");
        const QString config = platform::appDir() + QStringLiteral("/config");
        QVERIFY(writeBytes(buffer + "/U1-1.dat", "data"));
        QVERIFY(writeBytes(config + "/system.conf", "{}"));

        QSignalSpy done(rig.message, SIGNAL(sigUpgradeComplete()));
        rig.message->onUpgradeClicked();
        QVERIFY(MessageWin::getInstance()->isVisible());
        QVERIFY(CommPort::getIntance()->getUDPComm()->getSystemUpgradeState());
        QVERIFY(!KespPort::getInstance()->getIsAllowedSelected());
        QVERIFY(done.wait(60000));
        if (success)
            QTRY_VERIFY_WITH_TIMEOUT(progressTitle() != titleOf(MSG_UPGRADING), 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(progressTitle(), QStringLiteral("Upgrade Fail!"), 10000);
        // Settle the queued slots, then the title must stay.
        platform::waitEvents(200);
        QCOMPARE(progressTitle(), success ? titleOf(MSG_UPGRADE_DONE) : QStringLiteral("Upgrade Fail!"));
        QVERIFY(MessageWin::getInstance()->isVisible());

        const QList<QStringList> expected { { "-i", rig.message->getDebAbsolutePath() } };
        QCOMPARE(rig.installs(), expected);
        const QStringList lines = progressLog().split(QLatin1Char('\n'));
        QVERIFY2(lines.last().endsWith(lastLine), qPrintable(progressLog()));
        if (install.contains("Unpacking"))
            QVERIFY(lines.contains(QStringLiteral("Unpacking korvanta")));
        if (install.contains("Setting up"))
            QVERIFY(lines.contains(QStringLiteral("Setting up")));
        QCOMPARE(QFileInfo::exists(buffer), !success);
        QCOMPARE(QFileInfo::exists(config), !success);
    }

    // The package the project makes, with the fields of its one package
    // set-up, read by the page and installed: page, package and installation
    // cannot drift apart.
    void builtPackage()
    {
        Rig rig;
        rig.addCard(1, QStringLiteral("M4180"), QStringLiteral("0.90"));
        QTemporaryDir content;
        QVERIFY(writeBytes(content.path() + QStringLiteral("/korvanta"), "program"));
        const QString out = rig.hub.root().path(QStringLiteral("/LOCAL/upgrade"));
        platform::CommandOptions slow;
        slow.timeoutMs = 120000;
        const platform::CommandResult made = platform::runCommand(QStringLiteral(KORVANTA_CPACK),
            { "-G", "DEB", "--config", QStringLiteral(KORVANTA_CPACK_CONFIG), "-B", out,
                // The program's place holds a stand-in: the field set-up is
                // what is checked, not the program's build.
                "-D", "CPACK_INSTALL_CMAKE_PROJECTS=", "-D",
                "CPACK_INSTALLED_DIRECTORIES=" + content.path() + ";/opt/korvanta", "-D",
                "CPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64" },
            slow);
        QVERIFY2(made.ok(), made.out + made.err);
        const QString file = QStringLiteral("korvanta_" KORVANTA_VERSION "_arm64.deb");
        QVERIFY(QFileInfo::exists(out + QLatin1Char('/') + file));

        QMap<QString, QString> fields;
        for (const QString &field : QStringLiteral(KORVANTA_DEB_FIELDS).split(QLatin1Char('|')))
            fields.insert(field.section(QStringLiteral(": "), 0, 0),
                field.section(QStringLiteral(": "), 1));
        rig.message->setUpFilePath(QStringLiteral("LOCAL/upgrade/") + file);
        QCOMPARE(rig.message->getUpFirmVersion(), QStringLiteral("V" KORVANTA_VERSION));
        QCOMPARE(rig.message->getUpMcuVersion(), "V" + fields.value(QStringLiteral("X-MainMCU")));
        QCOMPARE(rig.message->getUpUnitVersion().value(0),
            "V0.90->V" + fields.value(QStringLiteral("X-M4180")));

        QSignalSpy done(rig.message, SIGNAL(sigUpgradeComplete()));
        rig.message->onUpgradeClicked();
        QVERIFY(done.wait(60000));
        QCOMPARE(rig.installs().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(progressTitle(), titleOf(MSG_UPGRADE_DONE), 10000);
    }

    // The System Upgrade popup: what it shows, its file choice through the
    // file page and back, and its "Upgrade".
    void popup()
    {
        PageRig page(QStringLiteral("SystemSetupComponent"));
        TestRoot &root = page.hub().root();
        root.makeDir(QStringLiteral("/sys/class/backlight/backlight0"));
        root.makeDir(QStringLiteral("/etc"));
        QVERIFY(page.hub().stubs().add(QStringLiteral("dpkg-query"), "'1.0.0"));
        QVERIFY(page.hub().stubs().addScript(QStringLiteral("dpkg"), dpkgScript("exit 0")));
        QVERIFY(makeDeb(root.path(QStringLiteral("/LOCAL/upgrade/korvanta_2.0.0_arm64.deb")),
            control("korvanta", "arm64", "X-MainMCU: 3.1\nX-M4180: 1.02\n")));
        QVERIFY(page.start());
        RootControls &controls = page.controls();
        controls.unit.initArgs();
        controls.message.initArgs();
        controls.unit.mUnitConnModel.addDirect(QJsonObject { { "no", "Unit2" }, { "model", "M4180" },
            { "ch", "30" }, { "name", "CARD" }, { "serial", "1" }, { "version", "1.01" },
            { "state", true } });
        QQuickItem *setup = page.open(QStringLiteral("qrc:/ui/SystemSetupComponent/SystemSetup.qml"));
        QVERIFY(setup);
        const auto item = [&controls](const char *name) {
            return findItem(controls.root->contentItem(), QString::fromLatin1(name));
        };
        QObject *popup = setup->findChild<QObject *>(QStringLiteral("upgradePopup"));
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(setup, "openUpgrade"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QCOMPARE(item("upgradeCurrentVersion")->property("controltext").toString(),
            QStringLiteral("V1.0.0"));
        QCOMPARE(item("upgradeFirmVersion")->property("controltext").toString(), Dash);

        // "Select": the file page in its package mode, over the setup page.
        QVERIFY(QMetaObject::invokeMethod(item("upgradeSelect"), "clicked"));
        QCOMPARE(controls.root->property("operatorFileObj").toString(), QStringLiteral("Systemupgrade"));
        QObject *loader = setup->findChild<QObject *>(QStringLiteral("upgradeFileLoader"));
        QQuickItem *files = loader->property("item").value<QQuickItem *>();
        QVERIFY(files);
        QCOMPARE(files->objectName(), QStringLiteral("filePage"));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 30000);
        // The file page hands the package back as its confirm does, and leaves.
        const QString chosen = QStringLiteral("LOCAL/upgrade/korvanta_2.0.0_arm64.deb");
        QVERIFY(QMetaObject::invokeMethod(controls.root, "toExcrouter", Q_ARG(QString, chosen)));
        QVERIFY(QMetaObject::invokeMethod(files, "leaveRequested",
            Q_ARG(QString, files->property("returnPage").toString())));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 30000);
        QVERIFY(!loader->property("item").value<QQuickItem *>());
        QCOMPARE(controls.root->property("operatorFileObj").toString(), QString());
        QCOMPARE(item("upgradeFile")->property("controltext").toString(), chosen);
        QCOMPARE(item("upgradeFirmVersion")->property("controltext").toString(), QStringLiteral("V2.0.0"));
        QCOMPARE(item("upgradeMcuVersion")->property("controltext").toString(), QStringLiteral("V3.1"));
        QCOMPARE(item("upgradeUnit0")->property("text").toString(), Dash);
        QCOMPARE(item("upgradeUnit1")->property("text").toString(), QStringLiteral("V1.01->V1.02"));
        QCOMPARE(item("upgradeUnit10")->property("text").toString(), Dash);

        QSignalSpy done(&controls.message, SIGNAL(sigUpgradeComplete()));
        QVERIFY(QMetaObject::invokeMethod(item("upgradeStart"), "clicked"));
        QVERIFY(done.wait(60000));
        QCOMPARE(page.hub().stubs().calls(QStringLiteral("dpkg")).last(),
            (QStringList { "-i", root.path(QStringLiteral("/LOCAL/upgrade/korvanta_2.0.0_arm64.deb")) }));
        MessageWin::getInstance()->hide();
        QCOMPARE(page.takeWarnings(), QStringList());
    }

private:
    static QString titleOf(MsgText code)
    {
        MessageWin probe(code);
        return probe.findChild<QLabel *>(QStringLiteral("label"))->text();
    }
};

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
