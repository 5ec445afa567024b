#pragma once

#include "base/Prompts.h"

#include <QString>

// The prompts and busy texts as the touch interface shows them: the single
// prompt dialog (PromptWin) and the single busy window (MessageWin).
class ViewPrompts : public Prompts
{
public:
    // The process's one; start-up installs it.
    static ViewPrompts *instance();

    void notice(PrompText code) override;
    void notice(const QString &callerText, PrompText code) override;
    int ask(PrompText code, bool withCancel) override;
    void hide() override;
    void showBusy(MsgText code) override;
    void closeBusy(MsgText code) override;
    void setBusyPercentage(int percentage, const QString &suffix = QString()) override;
    bool busyEnabled() const override;

    // Start-up has finished (the root window is up): the notice held back
    // until now shows, above it.
    void showHeld();

private:
    // A notice asked for before start-up has finished would open under the
    // root window that start-up shows last: application-modal and unseen,
    // it would take every touch. It is held (the last one asked for) and
    // shown once start-up has finished.
    bool mHeld = false;
    bool mHeldWithCaller = false;
    QString mHeldCallerText;
    PrompText mHeldCode = PROMPT_FTP_REGISTER_FAIL;
};
