#pragma once

#include "ftp/FtpLineCutter.h"

#include <QByteArray>

// Cuts the replies out of an FTP control connection's byte stream: lines end
// in "\n" (a "\r" before it is dropped); a reply is a three-digit code, and
// "123-" opens a multi-line reply that ends at the line starting "123 ".
// Lines that are no reply are skipped.
class FtpReplyReader
{
public:
    void append(const QByteArray &chunk) { mLines.append(chunk); }
    // The next whole reply; false when none is whole yet.
    bool next(int *code, QByteArray *text);
    void clear();

private:
    FtpLineCutter mLines;
    int mMultiLineCode = 0;
    QByteArray mText;
};
