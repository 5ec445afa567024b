#pragma once

#include "ftp/FtpLineCutter.h"

#include <QByteArray>

// Cuts the replies out of an FTP control connection's byte stream: lines end
// in "\n" (a "\r" before it is dropped); a reply is a three-digit code, and
// "123-" opens a multi-line reply that ends at the line starting "123 ".
// Lines that are no reply are skipped.
//
// Bounded as a listing is: a line longer than the bound is dropped as it
// comes (the first one of a connection logged), as if the server had not
// sent it, and of a multi-line reply no more text is kept than the bound.
class FtpReplyReader
{
public:
    explicit FtpReplyReader(int maxLine = FtpLineCutter::kDefaultMaxLine);

    void append(const QByteArray &chunk) { mLines.append(chunk); }
    // The next whole reply; false when none is whole yet.
    bool next(int *code, QByteArray *text);
    // A new connection: what was kept goes, and its first over-long line is
    // logged again.
    void clear();

    // Bytes kept of a line not yet whole.
    int pending() const { return mLines.pending(); }

private:
    // Adds one line of a multi-line reply to its text, within the bound.
    void addLine(const QByteArray &line);

    FtpLineCutter mLines;
    int mMultiLineCode = 0;
    QByteArray mText;
};
