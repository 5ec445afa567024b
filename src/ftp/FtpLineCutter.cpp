#include "ftp/FtpLineCutter.h"

#include <QDebug>

bool FtpLineCutter::next(QByteArray *line)
{
    for (;;) {
        const int end = mBuffer.indexOf('\n', mScan);
        if (end < 0) {
            mScan = mBuffer.size();
            if (mMaxLine > 0 && pending() > mMaxLine) {
                // Too long already: the rest of it is dropped unseen as it
                // comes, up to its line end.
                if (!mSkipping)
                    drop();
                mSkipping = true;
                mPos = mScan;
            }
            drained();
            return false;
        }
        const int start = mPos;
        mPos = mScan = end + 1;
        if (mSkipping) {
            mSkipping = false;
            continue;
        }
        if (mMaxLine > 0 && end - start > mMaxLine) {
            drop();
            continue;
        }
        *line = mBuffer.mid(start, end - start);
        return true;
    }
}

bool FtpLineCutter::takeRest(QByteArray *line)
{
    const bool kept = !mSkipping && pending() > 0 && (mMaxLine == 0 || pending() <= mMaxLine);
    if (kept)
        *line = mBuffer.mid(mPos);
    else if (!mSkipping && pending() > 0)
        drop();
    mBuffer.clear();
    mPos = mScan = 0;
    mSkipping = false;
    return kept;
}

void FtpLineCutter::clear()
{
    mBuffer.clear();
    mPos = mScan = 0;
    mSkipping = false;
    mDropped = 0;
}

void FtpLineCutter::drained()
{
    // Once per drain, and only when what was taken is at least as long as
    // what is kept: each byte is moved a bounded number of times, however
    // long a line grows over many chunks.
    if (mPos == mBuffer.size()) {
        mBuffer.clear();
        mPos = mScan = 0;
    } else if (mPos > 0 && mPos >= mBuffer.size() - mPos) {
        mBuffer.remove(0, mPos);
        mScan -= mPos;
        mPos = 0;
    }
}

void FtpLineCutter::drop()
{
    if (mDropped++ == 0) {
        qWarning().noquote() << QStringLiteral(
            "ftp: %1 line longer than %2 bytes dropped (any further ones of this %3 silently)")
                                    .arg(QLatin1String(mWhat))
                                    .arg(mMaxLine)
                                    .arg(QLatin1String(mScope));
    }
}
