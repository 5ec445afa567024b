#pragma once

#include "ftp/FtpLineCutter.h"
#include "ftp/FtpListInfo.h"

#include <QByteArray>
#include <QDateTime>

// Turns the bytes of one folder listing into its entries as they arrive, one
// LIST line each (lines that name no entry are passed over). A line longer
// than the bound is no line a server lists a name with (a name of 255 bytes,
// a link target of 4096): it is dropped as it comes, and the first one of a
// listing is logged (FtpLineCutter).
class FtpListingReader
{
public:
    static constexpr int kDefaultMaxLine = FtpLineCutter::kDefaultMaxLine;

    explicit FtpListingReader(int maxLine = kDefaultMaxLine);

    // The longest line kept, in bytes.
    void setMaxLine(int bytes) { mLines.setMaxLine(bytes); }
    int maxLine() const { return mLines.maxLine(); }

    // Starts a listing; `now` dates the lines that carry a time of day
    // instead of a year.
    void begin(const QDateTime &now);
    void append(const QByteArray &chunk) { mLines.append(chunk); }
    // Drops what is kept of a listing given up.
    void clear() { mLines.clear(); }
    // The next entry of the bytes so far; `end` (the listing is complete)
    // also takes a last line that has no line end.
    bool next(FtpListInfo *info, bool end = false);

    // Bytes kept of a line not yet whole.
    int pending() const { return mLines.pending(); }
    // Lines dropped for their length in this listing.
    int dropped() const { return mLines.dropped(); }

private:
    FtpLineCutter mLines;
    QDateTime mNow;
};
