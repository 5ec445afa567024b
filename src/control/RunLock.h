#pragma once

#include "view/MessageWin.h"
#include "view/PromptWin.h"

// A notice of the controls (OK only, the caller goes on at once), shown only
// once start-up has finished, so that nothing pops up over the boot splash.
inline void noticeOnScreen(PrompText code)
{
    if (MessageWin::getInstance()->getIsShow())
        PromptWin::instance(code, true, false)->show();
}

// The answer to a touch on a setting that a run keeps as it started with:
// by default prompt 52, "Measuring, unable to operate", modal as the prompt
// table has it, and likewise only once start-up has finished. A peer's
// refused change gets no prompt on the instrument; it is logged.
inline void promptRunLocked(PrompText code = PROMPT_MEASURING_NO_OPERATION)
{
    if (MessageWin::getInstance()->getIsShow())
        PromptWin::instance(code, true, false)->exec();
}
