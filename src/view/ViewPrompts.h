#pragma once

#include "base/Prompts.h"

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
};
