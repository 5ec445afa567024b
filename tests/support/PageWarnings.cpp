/*
 * The state sits in file-level variables because a Qt message handler is a plain function without
 * an object. Only one recorder may live at a time: a second would save record() as gPrevious, and
 * record() would then call itself without end.
 */
#include "PageWarnings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>
#include <QtGlobal>

namespace {

QMutex gMutex;
QString gFolder;
QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gMutex);
        if (msg.contains(gFolder))
            gWarnings << msg;
    }
    // Called after the lock is released, so the earlier handler does not run under gMutex.
    if (gPrevious)
        gPrevious(type, context, msg);
}

} // namespace

PageWarnings::PageWarnings(const QString &folder)
{
    {
        QMutexLocker lock(&gMutex);
        gFolder = folder;
        gWarnings.clear();
    }
    gPrevious = qInstallMessageHandler(record);
}

PageWarnings::~PageWarnings()
{
    qInstallMessageHandler(gPrevious);
    gPrevious = nullptr;
}

QStringList PageWarnings::take()
{
    QMutexLocker lock(&gMutex);
    const QStringList warnings = gWarnings;
    gWarnings.clear();
    return warnings;
}

bool hasChinese(const QString &context, const QString &source)
{
    QTranslator zh;
    // The translator is loaded but not installed, so displayed texts stay unchanged; a failed load
    // also gives false.
    return zh.load(QStringLiteral(":/translate/korvanta_zh.qm"))
        && !zh.translate(context.toUtf8().constData(), source.toUtf8().constData()).isEmpty();
}
