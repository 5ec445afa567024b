#include "view/HiddenConfig.h"

#include "base/ServiceSettings.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

QJsonObject row(const QString &no, const QString &model, const QString &serial)
{
    return QJsonObject { { "no", no }, { "model", model }, { "serial", serial }, { "ch", "30" },
        { "state", true } };
}

// The window's parts by object name.
struct Form
{
    explicit Form(HiddenConfig *w)
        : win(w)
        , combo(w->findChild<QComboBox *>("comboBox_name"))
        , model(w->findChild<QLineEdit *>("lineEdit_model"))
        , serial(w->findChild<QLineEdit *>("lineEdit_serial"))
        , ok(w->findChild<QPushButton *>("pushButton_ok"))
    {
    }
    HiddenConfig *win;
    QComboBox *combo;
    QLineEdit *model;
    QLineEdit *serial;
    QPushButton *ok;
};

} // namespace

// The service window that hands a new model and serial number to the links.
class TestHiddenConfig : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        win->setWirelessMsg({});
        win->close();
    }

    void singleHiddenWindow()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        QCOMPARE(HiddenConfig::getInstance(), win);
        QVERIFY(!win->isVisible());
        QVERIFY(!win->parent());
        // Stays on top and nothing else: frame and title bar remain.
        QVERIFY(win->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(win->windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(win->size(), QSize(606, 320));
        QCOMPARE(win->windowTitle(), QStringLiteral("配置"));

        Form f(win);
        QVERIFY(f.combo && f.model && f.serial && f.ok);
        QCOMPARE(f.model->maxLength(), 10);
        QCOMPARE(f.serial->maxLength(), 10);
        QCOMPARE(win->findChild<QLabel *>("label_2")->text(), QStringLiteral("无线配置修改："));
        QCOMPARE(win->findChild<QLabel *>("label_3")->text(), QStringLiteral("型号："));
        QCOMPARE(win->findChild<QLabel *>("label")->text(), QStringLiteral("序列号："));
        QCOMPARE(f.ok->text(), QStringLiteral("OK"));
        QCOMPARE(f.ok->font().pointSize(), 12);
        QCOMPARE(f.combo->minimumSize(), QSize(100, 30));
    }

    // Only "OK" has a Chinese translation; the labels read the same in
    // every language.
    void chinese()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&translator);
        HiddenConfig win;
        QCoreApplication::removeTranslator(&translator);
        Form f(&win);
        QCOMPARE(f.ok->text(), QStringLiteral("确定"));
        QCOMPARE(win.windowTitle(), QStringLiteral("配置"));
        QCOMPARE(win.findChild<QLabel *>("label_3")->text(), QStringLiteral("型号："));
    }

    // No connected wireless unit: nothing to choose, and OK hands on three
    // empty texts.
    void noUnits()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        win->show();
        win->setWirelessMsg({});
        QCOMPARE(f.combo->count(), 0);
        QCOMPARE(f.model->text(), QString());
        QCOMPARE(f.serial->text(), QString());
        QSignalSpy changes(win, &HiddenConfig::sigWirelessChange);
        QTest::mouseClick(f.ok, Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0), (QList<QVariant> { QString(), QString(), QString() }));
    }

    // The process's window is the view of the service settings: it shows the
    // rows published there and its OK reaches the links' signal there. Any
    // other window stays on its own.
    void viewOfServiceSettings()
    {
        ServiceSettings *settings = ServiceSettings::getInstance();
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        settings->setWirelessRows({ row("Remote2", "M5180", "C0002") });
        QCOMPARE(f.combo->count(), 1);
        QCOMPARE(f.combo->itemText(0), QStringLiteral("Remote2"));
        QCOMPARE(f.model->text(), QStringLiteral("M5180"));
        QCOMPARE(f.serial->text(), QStringLiteral("C0002"));

        QSignalSpy changes(settings, &ServiceSettings::sigWirelessChange);
        f.serial->setText(QStringLiteral("C0009"));
        QTest::mouseClick(f.ok, Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0),
            (QList<QVariant> { QStringLiteral("Remote2"), QStringLiteral("M5180"),
                QStringLiteral("C0009") }));

        HiddenConfig other;
        QTest::mouseClick(Form(&other).ok, Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        settings->setWirelessRows({});
    }

    // The rows fill the combo; the edits follow the chosen unit; OK hands
    // on what the edits hold, unchecked.
    void rowsAndChoice()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        win->show();
        QSignalSpy changes(win, &HiddenConfig::sigWirelessChange);
        win->setWirelessMsg({ row("Remote1", "M5180", "A0001"), row("Remote3", "M5181", "B0003"),
            QJsonObject { { "no", "Remote7" } } });
        QCOMPARE(f.combo->count(), 3);
        QCOMPARE(f.combo->itemText(1), QStringLiteral("Remote3"));
        QCOMPARE(f.model->text(), QStringLiteral("M5180"));
        QCOMPARE(f.serial->text(), QStringLiteral("A0001"));

        f.combo->setCurrentIndex(1);
        QCOMPARE(f.model->text(), QStringLiteral("M5181"));
        QCOMPARE(f.serial->text(), QStringLiteral("B0003"));
        f.combo->setCurrentIndex(2); // a row without model and serial
        QCOMPARE(f.model->text(), QString());
        QCOMPARE(f.serial->text(), QString());

        f.combo->setCurrentIndex(1);
        f.model->clear();
        QTest::keyClicks(f.model, "M5182");
        QTest::mouseClick(f.ok, Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0), (QList<QVariant> { "Remote3", "M5182", "B0003" }));
        QCOMPARE(changes.count(), 1);
    }

    // New rows while the window is open replace what the operator typed.
    void newRowsReplaceTyping()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        win->show();
        win->setWirelessMsg({ row("Remote2", "M5180", "C0002") });
        QTest::keyClicks(f.serial, "99");
        QCOMPARE(f.serial->text(), QStringLiteral("C000299"));
        win->setWirelessMsg({ row("Remote5", "M5180", "D0005"), row("Remote2", "M5180", "C0002") });
        QCOMPARE(f.combo->currentText(), QStringLiteral("Remote5"));
        QCOMPARE(f.serial->text(), QStringLiteral("D0005"));
    }

    // The fields of the unit command are 10 bytes: the edits take no more.
    void tenCharacters()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        win->show();
        win->setWirelessMsg({ row("Remote1", "", "") });
        QTest::keyClicks(f.model, "ABCDEFGHIJKLMN");
        QTest::keyClicks(f.serial, "12345678901234");
        QCOMPARE(f.model->text(), QStringLiteral("ABCDEFGHIJ"));
        QCOMPARE(f.serial->text(), QStringLiteral("1234567890"));
    }

    // setWirelessName alone lists names without stored values.
    void namesOnly()
    {
        HiddenConfig *win = HiddenConfig::getInstance();
        Form f(win);
        win->setWirelessMsg({ row("Remote1", "M5180", "A0001") });
        win->setWirelessName({ "Remote1", "Remote2" });
        QCOMPARE(f.combo->count(), 2);
        QCOMPARE(f.model->text(), QStringLiteral("M5180"));
        f.combo->setCurrentIndex(1);
        QCOMPARE(f.model->text(), QString());
        QCOMPARE(f.serial->text(), QString());
    }
};

QTEST_MAIN(TestHiddenConfig)
#include "tst_hiddenconfig.moc"
