/*
 * Captures form a stack linked through mOuter, with gCurrent at the innermost. One static handler
 * serves them all: it walks outwards, adds the message to each list under that capture's own
 * mutex, then passes it on at most once. Captures must end in the reverse order of their creation,
 * because each destructor puts back the handler and the gCurrent that its constructor found.
 */
#include "LogCapture.h"

#include <atomic>

namespace {
std::atomic<LogCapture *> gCurrent{nullptr};
} // namespace

LogCapture::LogCapture(PassOn passOn)
    : mOuter(gCurrent.load())
    , mPassOn(passOn)
{
    // Set before the handler goes in, so the first message it receives already finds this capture.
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
    // Every live capture records; the message goes on to the handler that
    // was there before the first of them, unless one of them keeps it.
    LogCapture *capture = gCurrent.load();
    QtMessageHandler previous = nullptr;
    bool passOn = true;
    for (; capture; capture = capture->mOuter) {
        {
            QMutexLocker lock(&capture->mMutex);
            capture->mMessages.append({type, msg});
        }
        passOn = passOn && capture->mPassOn == PassOn::All;
        // Ends as the outermost capture's saved handler; a nested capture saved this very
        // function, and calling that would recurse.
        previous = capture->mPrevious;
    }
    if (previous && passOn)
        previous(type, context, msg);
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

QStringList LogCapture::warnings() const
{
    QMutexLocker lock(&mMutex);
    QStringList some;
    for (const auto &m : mMessages)
        if (m.first == QtWarningMsg || m.first == QtCriticalMsg || m.first == QtFatalMsg)
            some << m.second;
    return some;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&mMutex);
    int n = 0;
    // A message counts once, however often it holds the text.
    for (const auto &m : mMessages)
        n += m.second.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mMutex);
    mMessages.clear();
}
