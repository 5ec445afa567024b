#pragma once

#include "base/Prompts.h"

#include <QDialog>
#include <QString>

class QPushButton;

namespace Ui {
class PromptWin;
}

// The single prompt dialog of the process. A caller asks for it with a code
// and the buttons it wants, then either show()s it (a notice; the caller goes
// on) or exec()s it (1 for OK, 0 for Cancel or reject). A request while it is
// open rewrites the open dialog in place; closing only hides it.
class PromptWin : public QDialog
{
    Q_OBJECT
public:
    explicit PromptWin(QWidget *parent = nullptr);
    PromptWin(PrompText code, bool ok, bool cancel, QWidget *parent = nullptr);
    ~PromptWin() override;

    static PromptWin *instance();
    static PromptWin *instance(PrompText code, bool ok, bool cancel);
    // Codes 60 and 65 take the caller's text (put in front of, respectively
    // inside, the fixed text), and it stays for their next request; code 51
    // shows it after the fixed text for this request only.
    static PromptWin *instance(const QString &callerText, PrompText code, bool ok, bool cancel);

    // Monitor mode is on: code 52 says so instead of "Measuring".
    static void setMonitoring(bool on);

    void addButton(bool ok, bool cancel);
    void setMsg(const QString &text);
    void setText(PrompText code);

    // Runs the dialog modally; a caller waits here for its answer.
    int exec() override;
    // A caller waits in exec() for the dialog's answer.
    bool isAwaited() const { return mWaits > 0; }

signals:
    // The last caller waiting in exec() has its answer (the dialog may be
    // asked again now).
    void sigAnswered();

private:
    void init();

    int mWaits = 0;

    Ui::PromptWin *ui;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QString fontFamily;
    QString callerText;
    // The caller text belongs to the prompt being set (code 51).
    bool mNaming = false;
};
