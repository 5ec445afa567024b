/*
 * Assembles the lines of the control connection into replies, each a three-digit code and its
 * text. A multi-line reply may span several next() calls: its code and the text gathered so far
 * stay in the object until the closing line arrives.
 */
#include "ftp/FtpReplyReader.h"

#include <cctype>

FtpReplyReader::FtpReplyReader(int maxLine)
    : mLines(maxLine, "reply", "connection")
{
}

void FtpReplyReader::clear()
{
    mLines.clear();
    mMultiLineCode = 0;
    mText.clear();
}

bool FtpReplyReader::next(int *code, QByteArray *text)
{
    QByteArray line;
    while (mLines.next(&line)) {
        if (line.endsWith('\r'))
            line.chop(1);

        if (mMultiLineCode) {
            // A multi-line reply ends with its code followed by a blank.
            if (line.size() >= 4 && line.left(3).toInt() == mMultiLineCode && line.at(3) == ' ') {
                *code = mMultiLineCode;
                mMultiLineCode = 0;
                addLine(line.mid(4));
                *text = mText;
                return true;
            }
            addLine(line);
            continue;
        }
        if (line.size() < 3 || !isdigit(uchar(line.at(0))) || !isdigit(uchar(line.at(1)))
            || !isdigit(uchar(line.at(2)))) {
            // Outside a multi-line reply, a line that does not start with three digits is passed
            // over.
            continue;
        }
        const int lineCode = line.left(3).toInt();
        mText = line.mid(4);
        // "230-Welcome" followed by "230 Done" returns 230 with the text "Welcome\nDone".
        if (line.size() > 3 && line.at(3) == '-') {
            mMultiLineCode = lineCode;
            continue;
        }
        *code = lineCode;
        *text = mText;
        return true;
    }
    return false;
}

void FtpReplyReader::addLine(const QByteArray &line)
{
    // A line that would push the text past the bound is left out, but the reply still completes
    // with its code.
    if (mLines.maxLine() == 0 || mText.size() + 1 + line.size() <= mLines.maxLine())
        mText += '\n' + line;
}
