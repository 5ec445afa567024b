/*
 * Runs one socat child process and takes the appearance of both links as the sign that the
 * terminals are ready.
 */
#include "PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(const QString &linkA, const QString &linkB, int timeoutMs)
{
    stop();
    mLinkA = linkA;
    mLinkB = linkB;
    QDir().mkpath(QFileInfo(linkA).absolutePath());
    QDir().mkpath(QFileInfo(linkB).absolutePath());
    // A link left by an earlier run would satisfy the check below before the new socat has made
    // its own.
    QFile::remove(linkA);
    QFile::remove(linkB);
    mSocat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mSocat.start(QStringLiteral("socat"),
                 {QStringLiteral("pty,raw,echo=0,link=") + linkA,
                  QStringLiteral("pty,raw,echo=0,link=") + linkB});
    if (!mSocat.waitForStarted(timeoutMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (QFileInfo::exists(linkA) && QFileInfo::exists(linkB))
            return true;
        // Once socat has quit no link can follow, so the call fails now instead of using up the
        // timeout.
        if (mSocat.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void PtyPair::stop()
{
    if (mSocat.state() != QProcess::NotRunning) {
        mSocat.terminate();
        if (!mSocat.waitForFinished(2000)) {
            mSocat.kill();
            mSocat.waitForFinished(2000);
        }
    }
}
