#include "WarningRecorder.h"

#include <QMutex>
#include <QtGlobal>

namespace {
QMutex gMutex;
QString gNeedle;
QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gMutex);
        if (msg.contains(gNeedle))
            gWarnings << msg;
    }
    if (gPrevious)
        gPrevious(type, context, msg);
}
} // namespace

WarningRecorder::WarningRecorder(const QString &needle)
{
    {
        QMutexLocker lock(&gMutex);
        gNeedle = needle;
        gWarnings.clear();
    }
    gPrevious = qInstallMessageHandler(record);
}

WarningRecorder::~WarningRecorder()
{
    qInstallMessageHandler(gPrevious);
    gPrevious = nullptr;
}

QStringList WarningRecorder::take()
{
    QMutexLocker lock(&gMutex);
    const QStringList taken = gWarnings;
    gWarnings.clear();
    return taken;
}
