/*
 * Returns the captured warnings that contain a fixed text, then empties the whole log.
 */
#include "WarningRecorder.h"

WarningRecorder::WarningRecorder(const QString &needle)
    : mNeedle(needle)
{
}

QStringList WarningRecorder::take()
{
    const QStringList taken = mLog.warnings().filter(mNeedle);
    mLog.clear();
    return taken;
}
