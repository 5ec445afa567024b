#include "ftp/FtpListingReader.h"

#include <QDebug>

FtpListingReader::FtpListingReader(int maxLine)
    : mLines(maxLine)
{
}

void FtpListingReader::begin(const QDateTime &now)
{
    mLines.clear();
    mNow = now;
    mDropLogged = false;
}

bool FtpListingReader::next(FtpListInfo *info, bool end)
{
    QByteArray line;
    for (;;) {
        const bool got = mLines.next(&line) || (end && mLines.takeRest(&line));
        noteDropped();
        if (!got)
            return false;
        FtpListInfo entry;
        if (FtpListInfo::parse(line, mNow, &entry)) {
            *info = entry;
            return true;
        }
    }
}

void FtpListingReader::noteDropped()
{
    if (mDropLogged || mLines.dropped() == 0)
        return;
    mDropLogged = true;
    qWarning() << "ftp: listing line longer than" << mLines.maxLine()
               << "bytes dropped (any further ones of this listing silently)";
}
