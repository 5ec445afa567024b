/*
 * Passes each line cut from the listing's bytes to FtpListInfo::parse() and returns one entry per
 * next() call, so a caller loops until it gets false.
 */
#include "ftp/FtpListingReader.h"

FtpListingReader::FtpListingReader(int maxLine)
    : mLines(maxLine, "listing", "listing")
{
}

void FtpListingReader::begin(const QDateTime &now)
{
    mLines.clear();
    mNow = now;
}

bool FtpListingReader::next(FtpListInfo *info, bool end)
{
    QByteArray line;
    for (;;) {
        // takeRest() empties the buffer, so it must run only after next() has found no whole line.
        const bool got = mLines.next(&line) || (end && mLines.takeRest(&line));
        if (!got)
            return false;
        FtpListInfo entry;
        if (FtpListInfo::parse(line, mNow, &entry)) {
            *info = entry;
            return true;
        }
    }
}
