#include "LogCapture.h"

#include <atomic>

namespace {
std::atomic<LogCapture *> gCurrent{nullptr};
} // namespace

LogCapture::LogCapture()
    : mOuter(gCurrent.load())
{
    gCurrent.store(this);
    mPrevious = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(mPrevious);
    gCurrent.store(mOuter);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    LogCapture *self = gCurrent.load();
    if (!self)
        return;
    {
        QMutexLocker lock(&self->mMutex);
        self->mMessages.append({type, msg});
    }
    if (self->mPrevious)
        self->mPrevious(type, context, msg);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&mMutex);
    QStringList all;
    for (const auto &m : mMessages)
        all << m.second;
    return all;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QMutexLocker lock(&mMutex);
    QStringList some;
    for (const auto &m : mMessages)
        if (m.first == type)
            some << m.second;
    return some;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&mMutex);
    int n = 0;
    for (const auto &m : mMessages)
        n += m.second.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mMutex);
    mMessages.clear();
}
