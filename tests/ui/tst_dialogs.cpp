/*
 * Checks the texts, buttons, layout and waiting behaviour of two application-modal windows, one
 * asking or notifying and one showing busy work. Each window is a single shared object fetched
 * through a static accessor that can also carry the next request, so text, layout and flags pass
 * from one test to the next. Tests make a request, let timers or an answerer act inside the
 * window's event loop, then read the result from its child widgets. Declaration order therefore
 * matters, above all for the upgrade test at the end.
 */
#include "ModalAnswerer.h"
#include "view/DialogSupport.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QTranslator>
#include <QtTest>

namespace {
// Both windows name their text widget "textEdit", so one lookup serves either. The result is used
// unchecked, so a window passed here must contain that child. Paragraphs come back joined by "\n".
QString shownText(QWidget *win)
{
    return win->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
}

// Calling instance() without arguments fetches the dialog and leaves its current request as it is,
// so looking up a button does not disturb the state under test.
QPushButton *button(const char *name)
{
    return PromptWin::instance()->findChild<QPushButton *>(QLatin1String(name));
}

// Switches the interface to Chinese for the lifetime of the object.
class Chinese
{
public:
    Chinese()
    {
        // The catalogue has to be loaded before it is installed, because later lookups are
        // answered from its contents.
        QVERIFY(mTranslator.load(QStringLiteral(":/translate/korvanta_zh.qm")));
        QCoreApplication::installTranslator(&mTranslator);
    }
    // Removal in the destructor brings English back even when a failed QCOMPARE returns early from
    // the test, so the language cannot leak into the next one.
    ~Chinese() { QCoreApplication::removeTranslator(&mTranslator); }

private:
    // Qt keeps a pointer to an installed translator and does not own it, so it has to live as long
    // as it is installed.
    QTranslator mTranslator;
};
} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, also when one has
    // failed.
    void cleanup()
    {
        PromptWin::instance()->hide();
        // showingDisabled() ends with this flag off and the window open. In that state closeWin()
        // does nothing, so the flag is restored and the window is hidden directly.
        MessageWin::getInstance()->setIsShow(true);
        MessageWin::getInstance()->hide();
    }

    // --- prompt dialog ---

    void promptForm()
    {
        PromptWin *win = PromptWin::instance();
        QCOMPARE(PromptWin::instance(), win);
        QCOMPARE(win->windowTitle(), QStringLiteral("PromptWin"));
        QCOMPARE(win->windowModality(), Qt::ApplicationModal);
        QVERIFY(win->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(win->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(win->size(), QSize(351, 181));

        auto *box = win->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(box);
        // buttonRole() returns InvalidRole for a button outside the box, so these two lines also
        // prove that the buttons belong to it.
        QCOMPARE(box->buttonRole(button("okButton")), QDialogButtonBox::AcceptRole);
        QCOMPARE(box->buttonRole(button("cancelButton")), QDialogButtonBox::RejectRole);
        QCOMPARE(button("okButton")->size(), QSize(90, 30));
        // This font is sized in pixels and the text's font below in points. Qt returns -1 from the
        // getter of the unit that was not used, so the two checks are not interchangeable.
        QCOMPARE(button("okButton")->font().pixelSize(), 16);

        // The interface font is registered and used by the text and buttons.
        const QString family = interfaceFontFamily();
        QCOMPARE(family, QStringLiteral("Noto Sans CJK SC"));
        auto *text = win->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QCOMPARE(text->font().family(), family);
        QCOMPARE(text->font().pointSize(), 12);
        QVERIFY(text->isReadOnly());
        QCOMPARE(button("cancelButton")->font().family(), family);
        // A font that cannot be registered leaves the family empty rather
        // than failing; the windows then keep their default family.
        QCOMPARE(registerFontFamily(QStringLiteral(":/ui/no-such-font.otf")), QString());
    }

    // The caller's text has a different place for different codes: in front for 60, inside the
    // sentence for 65, and on a line of its own after 51.
    void promptTexts_data()
    {
        QTest::addColumn<QString>("callerText");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << "" << 0 << "Ftp server register failed.";
        QTest::newRow("13") << "" << 13 << "The file/folder name is the same. Is it overwritten?";
        QTest::newRow("38 full-width mark")
            << "" << 38 << "Cannot perform save while being measured！";
        // The blank at the end is part of the expected text. Trimming it here or in the dialog
        // breaks the exact comparison.
        QTest::newRow("53 trailing blank") << "" << 53 << "Record interval cannot be set! ";
        QTest::newRow("59 trailing blank")
            << "" << 59 << "Burnout has been enabled and cannot be set! ";
        QTest::newRow("60 caller text in front")
            << "U1: " << 60 << "U1: The update interval must be ≥ 50ms.";
        QTest::newRow("60 without caller text")
            << "" << 60 << "The update interval must be ≥ 50ms.";
        // The caller gives just the number: "≥ " is followed by "20" and then "ms.", which makes
        // "≥ 20ms.".
        QTest::newRow("65 number then ms.") << "20" << 65 << "The interval must be ≥ 20ms.";
        QTest::newRow("51 caller text after")
            << "Unit2: another model of card." << 51 << "Module exception！\nUnit2: another model of card.";
        QTest::newRow("66") << "" << 66
                            << "An error occurred. Please restart the measurement or reboot the "
                               "device!";
        QTest::newRow("67") << "" << 67 << "Failed to set the date and time！";
        QTest::newRow("68")
            << "" << 68
            << "The auto-save disk is missing. This measurement will not be saved.";
        // 69 and -1 lie just outside the codes at either end. Such a request must empty the text,
        // not keep the previous row's sentence.
        QTest::newRow("69 out of range") << "" << 69 << "";
        QTest::newRow("-1 out of range") << "" << -1 << "";
    }
    void promptTexts()
    {
        QFETCH(QString, callerText);
        QFETCH(int, code);
        QFETCH(QString, expected);
        PromptWin *win = PromptWin::instance(callerText, PrompText(code), true, false);
        QCOMPARE(shownText(win), expected);
        // Centred horizontally.
        auto *text = win->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        // The mask drops the vertical alignment bits, so the comparison looks at the horizontal
        // part alone.
        QCOMPARE(
            text->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
    }

    // Shows that leaving the caller text out differs from passing an empty one. The short form
    // reuses the stored "50", while an empty QString replaces it and leaves "≥ ms." without a
    // number.
    void callerTextStaysForTheNextRequest()
    {
        PromptWin::instance(QStringLiteral("50"), PROMPT_INTERVAL_MIN, true, false);
        PromptWin *win = PromptWin::instance(PROMPT_INTERVAL_MIN, true, false);
        QCOMPARE(shownText(win), QStringLiteral("The interval must be ≥ 50ms."));
        PromptWin::instance(QString(), PROMPT_INTERVAL_MIN, true, false);
        QCOMPARE(shownText(win), QStringLiteral("The interval must be ≥ ms."));
        // Code 51 names what went wrong for its own caller only.
        PromptWin::instance(QStringLiteral("Unit2: changed."), PROMPT_MODULE_ERROR, true, false);
        PromptWin::instance(PROMPT_MODULE_ERROR, true, false);
        QCOMPARE(shownText(win), QStringLiteral("Module exception！"));
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("question") << true << true;
        QTest::newRow("notice") << true << false;
        QTest::newRow("none") << false << false;
        QTest::newRow("cancel only") << false << true;
    }
    void buttons()
    {
        QFETCH(bool, ok);
        QFETCH(bool, cancel);
        // A previous request must not leave buttons hidden.
        PromptWin::instance(PROMPT_SAVE_OK, false, false);
        PromptWin *win = PromptWin::instance(PROMPT_ASK_DELETE, ok, cancel);
        // A child widget counts as visible only when its window is shown, so the isVisible()
        // checks need this call first.
        win->show();
        QCOMPARE(button("okButton")->isVisible(), ok);
        QCOMPARE(button("cancelButton")->isVisible(), cancel);
        QCOMPARE(button("okButton")->text(), QStringLiteral("OK"));
        QCOMPARE(button("cancelButton")->text(), QStringLiteral("Cancel"));
    }

    void answeredAsAPerson_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("English OK") << false << "OK" << 1 << "Confirm deletion?";
        QTest::newRow("English Cancel") << false << "Cancel" << 0 << "Confirm deletion?";
        QTest::newRow("Chinese OK") << true << "确定" << 1 << "确认删除";
        QTest::newRow("Chinese Cancel") << true << "取消" << 0 << "确认删除";
    }
    void answeredAsAPerson()
    {
        QFETCH(bool, chinese);
        QFETCH(QString, press);
        QFETCH(int, result);
        QFETCH(QString, text);
        // The translator is in place before the request is made, because the dialog takes its text
        // at that moment. The pointer is null for the English rows, which leaves the language
        // alone.
        QScopedPointer<Chinese> language(chinese ? new Chinese : nullptr);
        // Created before exec(), which blocks until the dialog is closed. Created any later,
        // nothing would be there to answer it.
        ModalAnswerer answer(press);
        // exec() returns QDialog::Accepted, 1, for OK and QDialog::Rejected, 0, for Cancel; these
        // are the numbers in the result column.
        const int got = PromptWin::instance(PROMPT_ASK_DELETE, true, true)->exec();
        QVERIFY(answer.answered());
        QCOMPARE(got, result);
        // Closing only hides the dialog; the text it showed stays.
        QCOMPARE(shownText(PromptWin::instance()), text);
        QVERIFY(!PromptWin::instance()->isVisible());
    }

    void rejectWithoutButtons()
    {
        // With no buttons only a caller (or the front panel's Esc) closes it.
        PromptWin *win = PromptWin::instance(PROMPT_SAVE_OK, false, false);
        // The timer is started before exec() and fires inside its event loop. Without it the call
        // would not return, as there is no button to press.
        QTimer::singleShot(50, win, &QDialog::reject);
        QCOMPARE(win->exec(), 0);
    }

    void requestWhileOpenChangesItInPlace()
    {
        // A question is waiting in exec(); a notice arrives meanwhile and
        // rewrites the same dialog; the waiting caller gets the answer that
        // closes the changed dialog.
        QScopedPointer<ModalAnswerer> answer;
        QString seen;
        // A zero timeout fires once exec() below is running its event loop, so the second request
        // meets a dialog that is already open.
        QTimer::singleShot(0, this, [&] {
            PromptWin *win = PromptWin::instance(PROMPT_SAVE_OK, true, false);
            // The text is copied out here and compared after exec() returns, by which time the
            // dialog has been answered.
            seen = shownText(win);
            QVERIFY(!button("cancelButton")->isVisible());
            // The answerer is held by the outer function's pointer, so it outlives this lambda and
            // can still act while exec() waits.
            answer.reset(new ModalAnswerer(QStringLiteral("OK")));
        });
        const int got = PromptWin::instance(PROMPT_ASK_START_STOP, true, true)->exec();
        // The 1 comes from the notice's OK button, although the waiting caller had asked the
        // start/stop question.
        QCOMPARE(got, 1);
        QCOMPARE(seen, QStringLiteral("Save successfully."));
        QVERIFY(answer && answer->answered());
        const QWidgetList windows = QApplication::topLevelWidgets();
        // topLevelWidgets() lists hidden windows too, so a count of 1 rules out a second dialog
        // made for the nested request.
        QCOMPARE(int(std::count_if(windows.begin(), windows.end(),
                     [](QWidget *w) { return qobject_cast<PromptWin *>(w); })),
            1);
    }

    void translatedAtEveryRequest()
    {
        PromptWin *win = PromptWin::instance(PROMPT_LOW_BATTERY, true, false);
        QCOMPARE(
            shownText(win), QStringLiteral("Low battery, please connect to the power supply!"));
        {
            Chinese language;
            PromptWin::instance(PROMPT_LOW_BATTERY, true, false);
            QCOMPARE(shownText(win), QStringLiteral("电池电量低，请接入电源！"));
            PromptWin::instance(QStringLiteral("20"), PROMPT_INTERVAL_MIN, true, false);
            QCOMPARE(shownText(win), QStringLiteral("记录间隔必须≥20ms."));
        }
        // The translator went away with the block above. A fresh request must bring the English
        // sentence back into the same dialog.
        PromptWin::instance(PROMPT_LOW_BATTERY, true, false);
        QCOMPARE(
            shownText(win), QStringLiteral("Low battery, please connect to the power supply!"));
    }

    // Every prompt has its Chinese text.
    void everyPromptTranslated()
    {
        PromptWin *win = PromptWin::instance();
        QStringList untranslated;
        for (int code = 0; code <= PROMPT_AUTO_SAVE_NO_DISK; ++code) {
            PromptWin::instance(QString(), PrompText(code), true, false);
            const QString english = shownText(win);
            // Created anew in each pass and removed at its end, so the next code's English text is
            // read without the translation.
            Chinese language;
            PromptWin::instance(QString(), PrompText(code), true, false);
            // Equal texts mean that no translation was found. A code without any text would give
            // two empty strings and be listed as well.
            if (shownText(win) == english)
                untranslated << QString::number(code);
        }
        // Codes are collected first and reported together, so one run names all the gaps instead
        // of stopping at the first.
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char(' '))));
    }

    // --- busy window ---

    void busyForm()
    {
        MessageWin *win = MessageWin::getInstance();
        QCOMPARE(MessageWin::getInstance(), win);
        QCOMPARE(win->windowTitle(), QStringLiteral("MessageWin"));
        QCOMPARE(win->windowModality(), Qt::ApplicationModal);
        QVERIFY(win->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(win->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(win->getIsShow());
        QCOMPARE(win->findChild<QTextEdit *>(QStringLiteral("textEdit"))->font().family(),
            interfaceFontFamily());
        QVERIFY(!win->findChild<QLabel *>(QStringLiteral("label"))->isEnabled());
    }

    void showWinKeepsTheEventLoopTurning()
    {
        bool timerRan = false;
        // Due at 100 ms, well inside the wait of at least 500 ms. It can run only if showWin()
        // processes events while it waits.
        QTimer::singleShot(100, this, [&] { timerRan = true; });
        QElapsedTimer clock;
        clock.start();
        MessageWin::getInstance(MSG_COPYING)->showWin();
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 500, QByteArray::number(waited));
        QVERIFY(timerRan);
        QVERIFY(MessageWin::getInstance()->isVisible());
        QCOMPARE(shownText(MessageWin::getInstance()), QStringLiteral("Copying, please wait..."));

        // Already open: returns at once and keeps its text.
        clock.restart();
        MessageWin::getInstance(MSG_DELETING)->showWin();
        // The limit of 400 ms lies below the 500 ms wait, so it tells an immediate return from a
        // full wait.
        QVERIFY(clock.elapsed() < 400);
        QCOMPARE(shownText(MessageWin::getInstance()), QStringLiteral("Copying, please wait..."));
        // Closing with the other code leaves it; its own code closes it.
        MessageWin::getInstance(MSG_DELETING)->closeWin();
        QVERIFY(MessageWin::getInstance()->isVisible());
        MessageWin::getInstance(MSG_COPYING)->closeWin();
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }

    void closedWhileWaiting()
    {
        // The slow work's own signals can end the operation inside the wait.
        QTimer::singleShot(100, this, [] { MessageWin::getInstance(MSG_SAVING)->closeWin(); });
        // The timer closes the window about 100 ms into the wait. showWin() must not bring it back
        // when the wait ends.
        MessageWin::getInstance(MSG_SAVING)->showWin();
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }

    void showingDisabled()
    {
        MessageWin *win = MessageWin::getInstance(MSG_SETTING);
        win->setIsShow(false);
        QVERIFY(!win->getIsShow());
        QElapsedTimer clock;
        clock.start();
        win->showWin();
        QVERIFY(clock.elapsed() < 400);
        // Both ways of opening the window have to respect the flag, the waiting one above and this
        // one.
        win->showUpdate();
        QVERIFY(!win->isVisible());

        // Opened before the flag went off: closeWin leaves it alone too.
        win->setIsShow(true);
        win->showUpdate();
        win->setIsShow(false);
        MessageWin::getInstance(MSG_SETTING)->closeWin();
        QVERIFY(win->isVisible());
    }

    void textsOfTheCodes_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << false << 1 << "Setting up, please wait...";
        QTest::newRow("13") << false << 13 << "Invalid .deb package";
        // The next two rows depend on this one. Codes 0 and 24 have no text of their own and leave
        // "Uploading, please wait..." standing, even though cleanup() hides the window between
        // rows. Keep the three in this order.
        QTest::newRow("23") << false << 23 << "Uploading, please wait...";
        QTest::newRow("0 keeps the title") << false << 0 << "Uploading, please wait...";
        QTest::newRow("24 keeps the title") << false << 24 << "Uploading, please wait...";
        QTest::newRow("1 in Chinese") << true << 1 << "正在设置中，请稍后...";
        QTest::newRow("20 in Chinese") << true << 20 << "正在格式化中，请稍后...";
    }
    void textsOfTheCodes()
    {
        QFETCH(bool, chinese);
        QFETCH(int, code);
        QFETCH(QString, expected);
        QScopedPointer<Chinese> language(chinese ? new Chinese : nullptr);
        MessageWin::getInstance(MsgText(code))->showUpdate();
        QCOMPARE(shownText(MessageWin::getInstance()), expected);
    }

    void percentage()
    {
        MessageWin *win = MessageWin::getInstance(MSG_COPYING);
        win->showUpdate();
        win->setPercentage(40, QStringLiteral(" (1/3)"));
        QCOMPARE(shownText(win), QStringLiteral("Copying, please wait...40% (1/3)"));
        // The same value again is not shown again.
        win->setPercentage(40, QStringLiteral(" (2/3)"));
        QCOMPARE(shownText(win), QStringLiteral("Copying, please wait...40% (1/3)"));
        win->setPercentage(41, QStringLiteral(" (2/3)"));
        QCOMPARE(shownText(win), QStringLiteral("Copying, please wait...41% (2/3)"));

        // After a real close the next value is shown even when it repeats.
        MessageWin::getInstance(MSG_COPYING)->closeWin();
        MessageWin::getInstance(MSG_COPYING)->showUpdate();
        QCOMPARE(shownText(win), QStringLiteral("Copying, please wait..."));
        win->setPercentage(41, QString());
        QCOMPARE(shownText(win), QStringLiteral("Copying, please wait...41%"));
    }

    // Last: the upgrade layout stays for the rest of the process.
    void upgradeLog()
    {
        MessageWin *win = MessageWin::getInstance(MSG_UPGRADING);
        win->showUpdate();
        auto *text = win->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        auto *label = win->findChild<QLabel *>(QStringLiteral("label"));
        QVERIFY(win->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Upgrading..., Don`t turn off korvanta"));
        QVERIFY(label->isVisible());
        // In this mode the title goes to the label and the text widget becomes a log, which has to
        // start empty.
        QCOMPARE(text->toPlainText(), QString());
        QCOMPARE(text->height(), 100);
        QCOMPARE(text->font().pointSize(), 10);
        QVERIFY(text->verticalScrollBar()->styleSheet().contains("#abcdef"));

        win->appendUpdateInfo(QStringLiteral("Unpacking korvanta"));
        win->appendUpdateInfo(QStringLiteral("Setting up korvanta"));
        // Appending starts a new line, while inserting continues the last one, so " ... done"
        // lands behind "Setting up korvanta".
        win->insertUpdateInfo(QStringLiteral(" ... done"));
        QCOMPARE(text->toPlainText(),
            QStringLiteral("Unpacking korvanta\nSetting up korvanta ... done"));

        // Changes the label alone. The log must survive, so that it can still be read after the
        // upgrade has ended.
        MessageWin::setUpdateTitle(MSG_UPGRADE_DONE);
        QCOMPARE(label->text(), QStringLiteral("Upgrade completed, Please restart korvanta!"));
        QCOMPARE(text->toPlainText(),
            QStringLiteral("Unpacking korvanta\nSetting up korvanta ... done"));

        // A later busy text uses the upgrade's layout, centred, and the
        // upgrade title stays in the label.
        MessageWin::getInstance()->close();
        MessageWin::getInstance(MSG_SETTING)->showUpdate();
        QCOMPARE(text->toPlainText(), QStringLiteral("Setting up, please wait..."));
        QCOMPARE(text->height(), 100);
        QCOMPARE(text->font().pointSize(), 10);
        QCOMPARE(
            text->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
        // The margin on the root frame moves the text down from the top edge of the widget, in
        // addition to the horizontal centring checked above.
        QVERIFY(text->document()->rootFrame()->frameFormat().topMargin() > 0);
        QCOMPARE(label->text(), QStringLiteral("Upgrade completed, Please restart korvanta!"));
    }
};

// Creates the QApplication that widgets need and runs the slots in declaration order. The
// generated moc code is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
