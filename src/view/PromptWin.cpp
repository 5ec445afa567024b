/*
 * Turns prompt codes into the translated text and the buttons of one shared dialog. The instance()
 * calls with arguments go through the one without, which builds the dialog on first use; they then
 * set the buttons, store the caller's text if there is one, and compose the message. They neither
 * show the dialog nor wait for it, which is left to the caller. setText() reads the caller's text,
 * the naming flag and the monitoring flag, so these must be in place before it runs. exec() counts
 * its waiting callers, which tells others when the dialog is free for a new question.
 */
#include "PromptWin.h"

#include "DialogSupport.h"
#include "ui_promptwin.h"

#include <QPushButton>

namespace {
// Stays null until the first instance() call, because a QWidget cannot be built before the
// QApplication exists. Dialogs made directly through a constructor are not recorded here.
PromptWin *prompWin = nullptr;

// Source texts, translated under the context "PromptWin" at every request.
// Trailing blanks, "≥" and the full-width "！" are part of the texts.
const char *const kTexts[] = {
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server register failed."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server register successful."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server connect successful."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server connect failed."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server login successful."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server login failed."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server disconnect successful."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server disconnect failed."),
    QT_TRANSLATE_NOOP("PromptWin", "Ftp server unconnected."),
    QT_TRANSLATE_NOOP("PromptWin", "Cannot upload in the current path."),
    QT_TRANSLATE_NOOP("PromptWin", "Cannot download in the current path."),
    QT_TRANSLATE_NOOP("PromptWin", "Please select the file/folder to upload."),
    QT_TRANSLATE_NOOP("PromptWin", "Please select the file/folder to download."),
    QT_TRANSLATE_NOOP("PromptWin", "The file/folder name is the same. Is it overwritten?"),
    QT_TRANSLATE_NOOP("PromptWin", "The USB flash drive is ejected successfully."),
    QT_TRANSLATE_NOOP("PromptWin", "Whether a USB flash drive is ejected?"),
    QT_TRANSLATE_NOOP("PromptWin", "The file name is too long, please re-enter it."),
    QT_TRANSLATE_NOOP("PromptWin", "The USB drive has been inserted."),
    QT_TRANSLATE_NOOP("PromptWin", "The SD drive has been inserted."),
    QT_TRANSLATE_NOOP("PromptWin", "The USB drive has been removed."),
    QT_TRANSLATE_NOOP("PromptWin", "The SD drive has been removed."),
    QT_TRANSLATE_NOOP("PromptWin", "Are you sure to Confirm formatting?"),
    QT_TRANSLATE_NOOP(
        "PromptWin", "File names only support numbers, uppercase and lowercase letters!"),
    QT_TRANSLATE_NOOP("PromptWin", "Serious file transfer error."),
    QT_TRANSLATE_NOOP("PromptWin", "The current board is connected."),
    QT_TRANSLATE_NOOP("PromptWin", "Confirm deletion?"),
    QT_TRANSLATE_NOOP("PromptWin", "The save path cannot be empty."),
    QT_TRANSLATE_NOOP("PromptWin", "Save data cannot be empty."),
    QT_TRANSLATE_NOOP("PromptWin", "Save successfully."),
    QT_TRANSLATE_NOOP("PromptWin", "The NTP server address is invalid."),
    QT_TRANSLATE_NOOP("PromptWin", "Data write interrupt!"),
    QT_TRANSLATE_NOOP("PromptWin", "Cannot be saved during measurement!"),
    QT_TRANSLATE_NOOP("PromptWin", "Please select the deb file."),
    QT_TRANSLATE_NOOP("PromptWin", "Do you want to start/stop testing?"),
    QT_TRANSLATE_NOOP("PromptWin", "The auto-save path is empty."),
    QT_TRANSLATE_NOOP(
        "PromptWin", "The auto-save path is empty. Do you want to continue measuring?"),
    QT_TRANSLATE_NOOP("PromptWin", "Insufficient disk space. Do you want to continue measuring?"),
    QT_TRANSLATE_NOOP("PromptWin", "Insufficient disk space."),
    QT_TRANSLATE_NOOP("PromptWin", "Cannot perform save while being measured！"),
    QT_TRANSLATE_NOOP("PromptWin", "Cannot perform save while being monitored！"),
    QT_TRANSLATE_NOOP("PromptWin", "WIFI not turned on！"),
    QT_TRANSLATE_NOOP("PromptWin", "Fail to register！"),
    QT_TRANSLATE_NOOP("PromptWin", "Success to register！"),
    QT_TRANSLATE_NOOP("PromptWin", "Are you sure to confirm Shutdown?"),
    QT_TRANSLATE_NOOP("PromptWin", "Initialization cannot be performed during storage"),
    QT_TRANSLATE_NOOP("PromptWin", "Are you sure to perform initialization?"),
    QT_TRANSLATE_NOOP("PromptWin", "Measurement module exception!"),
    QT_TRANSLATE_NOOP("PromptWin", "The measurement channel is not open!"),
    QT_TRANSLATE_NOOP("PromptWin", "Low battery, please connect to the power supply!"),
    QT_TRANSLATE_NOOP("PromptWin", "Storage path exception!"),
    QT_TRANSLATE_NOOP("PromptWin", "Storage path exception. Do you want to continue measuring?"),
    QT_TRANSLATE_NOOP("PromptWin", "Module exception！"),
    QT_TRANSLATE_NOOP("PromptWin", "Measuring, unable to operate！"),
    QT_TRANSLATE_NOOP("PromptWin", "Record interval cannot be set! "),
    QT_TRANSLATE_NOOP("PromptWin", "Record interval change！"),
    QT_TRANSLATE_NOOP("PromptWin", "Update interval change！"),
    QT_TRANSLATE_NOOP("PromptWin", "Zeroing successful！"),
    QT_TRANSLATE_NOOP("PromptWin", "Zero failed！"),
    QT_TRANSLATE_NOOP(
        "PromptWin", "It cannot be set. please modify the update rate to be greater than 10ms!"),
    QT_TRANSLATE_NOOP("PromptWin", "Burnout has been enabled and cannot be set! "),
    QT_TRANSLATE_NOOP("PromptWin", "The update interval must be ≥ 50ms."),
    QT_TRANSLATE_NOOP(
        "PromptWin", "BurnOut has been enabled and the update rate is 20ms. It cannot be set!"),
    QT_TRANSLATE_NOOP("PromptWin", "Please insert SD/USB."),
    QT_TRANSLATE_NOOP("PromptWin", "FTP communication error. Please disconnect and reconnect."),
    QT_TRANSLATE_NOOP("PromptWin", "The alarm has been turned off."),
    QT_TRANSLATE_NOOP("PromptWin", "The interval must be ≥ "),
    QT_TRANSLATE_NOOP(
        "PromptWin", "An error occurred. Please restart the measurement or reboot the device!"),
    QT_TRANSLATE_NOOP("PromptWin", "Failed to set the date and time！"),
    QT_TRANSLATE_NOOP(
        "PromptWin", "The auto-save disk is missing. This measurement will not be saved."),
};
constexpr int kTextCount = int(sizeof(kTexts) / sizeof(kTexts[0]));
// A code is used directly as an index, so the texts must stand in the order of the enum. The
// assertion checks the number alone: the last code is 68, so 69 texts are needed, but two swapped
// lines would still compile.
static_assert(kTextCount == PROMPT_AUTO_SAVE_NO_DISK + 1, "one text per code");

// Code 52 while monitor mode, not a run, holds the settings.
const char *const kMonitoringText
    = QT_TRANSLATE_NOOP("PromptWin", "Monitoring, unable to operate！");
// Belongs to the process rather than to a dialog, so it can be set before any dialog has been
// built.
bool monitoring = false;

const char *const kButtonStyle = "QPushButton{background-color: #a69b8f; color: white; "
                                 "border-radius: 5px;}"
                                 "QPushButton::pressed{background-color: #f37132;}"
                                 "QPushButton:focus{border: 1px solid white;}";
const char *const kCancelStyle = "QPushButton{background-color: #a69b8f; color: white; "
                                 "border-radius: 5px;}"
                                 "QPushButton::pressed{background-color: #f37132;}"
                                 "QPushButton::released{background-color: #a69b8f; color: white; "
                                 "border-radius: 5px;}"
                                 "QPushButton:focus{border: 1px solid white;}";
} // namespace

PromptWin::PromptWin(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PromptWin)
{
    ui->setupUi(this);
    // Must follow setupUi(), which creates the frame, text field and button box that init() works
    // on.
    init();
}

// The delegated constructor has finished before this body starts, so both buttons exist when
// addButton() uses them.
PromptWin::PromptWin(PrompText code, bool ok, bool cancel, QWidget *parent)
    : PromptWin(parent)
{
    addButton(ok, cancel);
    setText(code);
}

// The button box is the parent of both buttons. Deleting a child widget first takes it out of its
// parent, so the base class, which deletes the remaining children afterwards, does not meet them
// again. Deleting ui frees the struct of pointers, not the widgets it points to.
PromptWin::~PromptWin()
{
    delete okButton;
    delete cancelButton;
    delete ui;
}

PromptWin *PromptWin::instance()
{
    if (!prompWin)
        prompWin = new PromptWin(nullptr);
    return prompWin;
}

PromptWin *PromptWin::instance(PrompText code, bool ok, bool cancel)
{
    PromptWin *win = instance();
    win->addButton(ok, cancel);
    win->setText(code);
    return win;
}

PromptWin *PromptWin::instance(const QString &callerText, PrompText code, bool ok, bool cancel)
{
    PromptWin *win = instance();
    win->addButton(ok, cancel);
    // Must come before setText(), which builds the message from the stored text.
    win->setMsg(callerText);
    // Code 51 names what went wrong only for the caller that says so.
    win->mNaming = true;
    win->setText(code);
    // Lowered at once, because the caller's text itself stays stored. If "50" is left over from a
    // request for code 65, a later plain request for code 51 finds the flag false and shows its
    // fixed text alone.
    win->mNaming = false;
    return win;
}

void PromptWin::init()
{
    // Comes before the buttons are made, because makeButton reads fontFamily. If the name is
    // empty, the buttons keep their default family but still get the 16 pixel size.
    fontFamily = dressMessageWindow(this, QStringLiteral("PromptWin"), ui->frame, ui->textEdit);
    setAutoFillBackground(false);
    ui->buttonBox->setStyleSheet(
        QStringLiteral("QPushButton{margin-left: 5px; margin-right: 5px;}"));

    const auto makeButton = [this](const char *name, const char *style) {
        auto *button = new QPushButton;
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(90, 30);
        QFont font = button->font();
        if (!fontFamily.isEmpty())
            font.setFamily(fontFamily);
        font.setPixelSize(16);
        button->setFont(font);
        button->setStyleSheet(QLatin1String(style));
        return button;
    };
    okButton = makeButton("okButton", kButtonStyle);
    cancelButton = makeButton("cancelButton", kCancelStyle);
    // The role decides the answer: a click on the AcceptRole button makes the box emit accepted(),
    // which ends exec() with 1, and RejectRole leads through rejected() to 0. The box also becomes
    // the parent of the buttons, which were created without one.
    ui->buttonBox->addButton(okButton, QDialogButtonBox::AcceptRole);
    ui->buttonBox->addButton(cancelButton, QDialogButtonBox::RejectRole);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// QDialog::exec() runs its own event loop, so another exec() call can arrive while this one waits.
// The count then goes from 1 to 2 and back to 1 without a signal, and only the outer call brings
// it to 0. The signal is emitted before the return, with isAwaited() already false, so a connected
// slot can ask anew; this caller's answer is safe from that in the local variable.
int PromptWin::exec()
{
    ++mWaits;
    const int answer = QDialog::exec();
    if (--mWaits == 0)
        emit sigAnswered();
    return answer;
}

// Shows or hides the two buttons made in init() and creates none. The captions are translated at
// each request, so a language changed since the last prompt takes effect.
void PromptWin::addButton(bool ok, bool cancel)
{
    okButton->setText(tr("OK"));
    cancelButton->setText(tr("Cancel"));
    okButton->setVisible(ok);
    cancelButton->setVisible(cancel);
}

// Takes effect at the next setText(); a message already on display keeps its wording.
void PromptWin::setMonitoring(bool on)
{
    monitoring = on;
}

void PromptWin::setMsg(const QString &text)
{
    callerText = text;
}

// The special cases must stand before the general one, since their codes are valid indexes too and
// would otherwise get the bare table text. With the caller text "50", code 65 gives "The interval
// must be ≥ 50ms." in the source language. Code 51 without the naming flag or with an empty caller
// text falls through to its plain text, as does code 52 outside monitor mode. A code outside the
// table leaves the message empty instead of reading past the end.
void PromptWin::setText(PrompText code)
{
    QString text;
    if (code == PROMPT_UPDATE_INTERVAL_MIN)
        text = callerText + tr(kTexts[code]);
    else if (code == PROMPT_INTERVAL_MIN)
        text = tr(kTexts[code]) + callerText + QStringLiteral("ms.");
    else if (code == PROMPT_MODULE_ERROR && mNaming && !callerText.isEmpty())
        text = tr(kTexts[code]) + QLatin1Char('\n') + callerText;
    else if (code == PROMPT_MEASURING_NO_OPERATION && monitoring)
        text = tr(kMonitoringText);
    else if (code >= 0 && code < kTextCount)
        text = tr(kTexts[code]);
    showCentred(ui->textEdit, text);
}
