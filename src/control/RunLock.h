#pragma once

#include "base/Prompts.h"

#include <QDebug>
#include <QString>
#include <QVariant>

// The answer to a touch on a setting that a run keeps as it started with:
// by default prompt 52, "Measuring, unable to operate", modal as the prompt
// table has it, and only once start-up has finished. A peer's refused
// change gets no prompt on the instrument; it is logged.
inline void promptRunLocked(PrompText code = PROMPT_MEASURING_NO_OPERATION)
{
    Prompts::current().askWhenReady(code, false);
}

// A change refused because a run is active: logged with what it was, then
// answered as above.
inline void refuseRunLocked(const QString &what, PrompText code = PROMPT_MEASURING_NO_OPERATION)
{
    qInfo().noquote() << what << "refused: a run is active";
    promptRunLocked(code);
}

// A change of `setting` to `value` while `locked`: refused as above, true.
// False when not locked, and the caller goes on.
inline bool refusedWhileLocked(bool locked, const char *setting, const QVariant &value)
{
    if (!locked)
        return false;
    refuseRunLocked(QStringLiteral("%1 %2").arg(QLatin1String(setting), value.toString()));
    return true;
}
