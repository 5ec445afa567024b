/*
 * Routes prompts and busy texts to the two shared windows. Notices pass a gate, busyEnabled(),
 * which asks the busy window's getIsShow(); while it is false, the latest notice is stored and
 * showHeld() replays it later. Questions skip the gate, because ask() has to return an answer and
 * blocks until it has one.
 */
#include "view/ViewPrompts.h"

#include "view/MessageWin.h"
#include "view/PromptWin.h"

ViewPrompts *ViewPrompts::instance()
{
    static ViewPrompts prompts;
    return &prompts;
}

void ViewPrompts::notice(PrompText code)
{
    if (!busyEnabled()) {
        mHeld = true;
        mHeldWithCaller = false;
        mHeldCode = code;
        return;
    }
    PromptWin::instance(code, true, false)->show();
}

void ViewPrompts::notice(const QString &callerText, PrompText code)
{
    if (!busyEnabled()) {
        mHeld = true;
        mHeldWithCaller = true;
        mHeldCallerText = callerText;
        mHeldCode = code;
        return;
    }
    PromptWin::instance(callerText, code, true, false)->show();
}

void ViewPrompts::showHeld()
{
    if (!mHeld || !busyEnabled())
        return;
    // Cleared before the replay, because notice() tests the gate again and may store the notice
    // once more; clearing afterwards would lose it.
    mHeld = false;
    if (mHeldWithCaller)
        notice(mHeldCallerText, mHeldCode);
    else
        notice(mHeldCode);
}

int ViewPrompts::ask(PrompText code, bool withCancel)
{
    return PromptWin::instance(code, true, withCancel)->exec();
}

void ViewPrompts::hide()
{
    PromptWin::instance()->hide();
}

void ViewPrompts::showBusy(MsgText code)
{
    MessageWin::getInstance(code)->showWin();
}

void ViewPrompts::closeBusy(MsgText code)
{
    MessageWin::getInstance(code)->closeWin();
}

void ViewPrompts::setBusyPercentage(int percentage, const QString &suffix)
{
    MessageWin::getInstance()->setPercentage(percentage, suffix);
}

bool ViewPrompts::busyEnabled() const
{
    return MessageWin::getInstance()->getIsShow();
}
