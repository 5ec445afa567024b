/*
 * Runs the shared busy window and the upgrade log shown in it. getInstance(code) records the
 * wanted code in curText, open() shows that code's text and copies it to preText, and closeWin()
 * closes only while the two agree. These codes are file-level state without a lock, so each show
 * or close call should directly follow its own getInstance(code). setText chooses between the
 * centred message and the log layout, and the percentage and log methods then update the text in
 * place.
 */
#include "MessageWin.h"

#include "view/ViewPrompts.h"

#include "DialogSupport.h"
#include "platform/NestedWait.h"
#include "ui_messagewin.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {
MessageWin *msgWin = nullptr;
int curText = 0; // the code named by the latest getInstance(code)
int preText = 0; // the code the window was last opened with

// Source texts of codes 1 to 23, translated under the context "MessageWin".
const char *const kTexts[] = {
    nullptr,
    QT_TRANSLATE_NOOP("MessageWin", "Setting up, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Copying, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Deleting, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Initialize Setting, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Channel configuration, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Stopping measurement, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Stopping monitor, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Numerical calculation, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Scanning, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Registration underway, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Automatic connection, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Please select .deb package"),
    QT_TRANSLATE_NOOP("MessageWin", "Invalid .deb package"),
    QT_TRANSLATE_NOOP("MessageWin", "Upgrading..., Don`t turn off korvanta"),
    QT_TRANSLATE_NOOP("MessageWin", "Upgrade completed, Please restart korvanta!"),
    QT_TRANSLATE_NOOP("MessageWin", "Upgrade Fail!"),
    QT_TRANSLATE_NOOP("MessageWin", "Shutdown, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Being saved, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Zeroing, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Formatting, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Connecting, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Downloading, please wait..."),
    QT_TRANSLATE_NOOP("MessageWin", "Uploading, please wait..."),
};
// Codes index the table directly, so entry 0 is a null filler and the size is 23 + 1. A new code
// needs its text at the matching position.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == 24, "one text per code 1 to 23");

const char *const kLogScrollBarStyle
    = "QScrollBar:vertical {    width: 10px;    margin: 0px 0px 0px 0px;}"
      "QScrollBar::handle:vertical {    background: #abcdef;    min-height: 10px;}"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {    border: none;    "
      "background: none;}";
} // namespace

MessageWin::MessageWin(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MessageWin)
{
    ui->setupUi(this);
    init();
}

MessageWin::MessageWin(MsgText code, QWidget *parent)
    : MessageWin(parent)
{
    setText(code);
}

MessageWin::~MessageWin()
{
    delete ui;
}

// Changes the requested code only; a window already on screen keeps its text until setText or
// open() runs.
MessageWin *MessageWin::getInstance(MsgText code)
{
    if (!msgWin) {
        msgWin = new MessageWin(nullptr);
        preText = code;
    }
    curText = code;
    return msgWin;
}

MessageWin *MessageWin::getInstance()
{
    if (!msgWin)
        msgWin = new MessageWin(nullptr);
    return msgWin;
}

void MessageWin::init()
{
    fontFamily = dressMessageWindow(this, QStringLiteral("MessageWin"), ui->frame, ui->textEdit);
}

// Returns true only if this call put the window on screen. When it is already visible, neither its
// text nor preText changes, which is what lets an outer operation keep its message.
bool MessageWin::open(const char *what)
{
    qInfo() << what << showEnabled << isVisible();
    if (!showEnabled || isVisible())
        return false;
    qInfo() << what << "111";
    setText(MsgText(curText));
    preText = curText;
    show();
    qInfo() << what << "222";
    return true;
}

void MessageWin::showWin()
{
    // A nested or suppressed call returns here at once, without the paint wait.
    if (!open("showWin"))
        return;

    // The window gets painted and the rest of the program keeps running
    // while we wait: the loop turns at least once, however short the wait
    // and however late this thread gets here.
    platform::NestedWait wait;
    // A negative wait is raised to 0.
    wait.once(std::max(mPaintWaitMs, 0));
    qInfo() << "showWin 333" << this;
    qInfo() << "showWin end";
}

void MessageWin::showUpdate()
{
    open("showUpdate");
}

void MessageWin::closeWin()
{
    qInfo() << "closeWin" << showEnabled << isVisible() << curText << preText;
    // Example: code 5 opens the window, so preText is 5. A nested getInstance(8)->closeWin() sets
    // curText to 8 and stops here; the later getInstance(5)->closeWin() makes both 5 again and
    // closes.
    if (!showEnabled || preText != curText || !isVisible())
        return;
    close();
    // No real percentage equals -1, so the next operation's first value is drawn even if it
    // repeats the last one shown here.
    lastPercentage = -1;
    qInfo() << "closeWin end" << isVisible();
}

// Upgrading clears the text area and turns it into a log under a label; the two upgrade results
// change only the label, so the log stays readable; other codes show a centred message.
void MessageWin::setText(MsgText code)
{
    switch (code) {
    case MSG_UPGRADING: {
        // Translated on each call, so the text follows the translators installed at that moment.
        title = tr(kTexts[code]);
        ui->textEdit->clear();
        // The top margin left by an earlier centred message would otherwise push the first log
        // lines down.
        clearCentring(ui->textEdit);
        ui->textEdit->verticalScrollBar()->setStyleSheet(QLatin1String(kLogScrollBarStyle));
        ui->textEdit->setFixedHeight(100);
        QFont font = ui->textEdit->font();
        font.setPointSize(10);
        ui->textEdit->setFont(font);
        ui->label->setText(title);
        ui->label->setVisible(true);
        ui->textEdit->setAlignment(Qt::AlignLeft);
        break;
    }
    case MSG_UPGRADE_DONE:
    case MSG_UPGRADE_FAILED:
        title = tr(kTexts[code]);
        ui->label->setText(title);
        // Painted immediately, without waiting for control to return to the event loop.
        ui->label->repaint();
        break;
    default:
        // The range check guards the table lookup; code 0 in particular would reach the null
        // entry.
        if (code >= MSG_SETTING && code <= MSG_UPLOADING)
            title = tr(kTexts[code]);
        // Any other code shows the last title again.
        showCentred(ui->textEdit, title);
        break;
    }
}

void MessageWin::setUpdateTitle(MsgText code)
{
    // Uses the getInstance without a code, so curText, and with it the match closeWin needs, stays
    // as it was.
    getInstance()->setText(code);
}

void MessageWin::setPercentage(int percentage, const QString &suffix)
{
    // Repeated values skip the layout and repaint, so a changed suffix appears only together with
    // a new percentage.
    if (percentage == lastPercentage)
        return;
    lastPercentage = percentage;
    percentText = QString::number(percentage);
    // Builds on the title from the last setText: "Copying, please wait..." at 40 gives "Copying,
    // please wait...40%" plus the suffix.
    showCentred(ui->textEdit, title + percentText + QStringLiteral("%") + suffix);
    ui->textEdit->repaint();
}

void MessageWin::appendUpdateInfo(const QString &line)
{
    // Starts a new paragraph, whereas insertUpdateInfo continues the last line.
    ui->textEdit->append(line);
    QScrollBar *bar = ui->textEdit->verticalScrollBar();
    // Keeps the newest line in view.
    bar->setValue(bar->maximum());
    ui->textEdit->repaint();
}

void MessageWin::insertUpdateInfo(const QString &text)
{
    // The cursor may have been moved within the text, and insertion happens at the cursor.
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->insertPlainText(text);
    ui->textEdit->repaint();
}

void MessageWin::setIsShow(bool enabled)
{
    // Only a change from off to on releases held prompts; repeating the same value does not. The
    // flag is set first, so showHeld already finds showing enabled.
    const bool opening = enabled && !showEnabled;
    showEnabled = enabled;
    // What start-up held back shows now, above the root window.
    if (opening)
        ViewPrompts::instance()->showHeld();
}

bool MessageWin::getIsShow() const
{
    return showEnabled;
}
