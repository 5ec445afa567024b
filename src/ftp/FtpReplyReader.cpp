#include "ftp/FtpReplyReader.h"

#include <cctype>

void FtpReplyReader::append(const QByteArray &chunk)
{
    if (mPos > 0) {
        mBuffer.remove(0, mPos);
        mPos = 0;
    }
    mBuffer += chunk;
}

void FtpReplyReader::clear()
{
    mBuffer.clear();
    mPos = 0;
    mMultiLineCode = 0;
    mText.clear();
}

bool FtpReplyReader::next(int *code, QByteArray *text)
{
    int end;
    while ((end = mBuffer.indexOf('\n', mPos)) >= 0) {
        QByteArray line = mBuffer.mid(mPos, end - mPos);
        mPos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);

        if (mMultiLineCode) {
            // A multi-line reply ends with its code followed by a blank.
            if (line.size() >= 4 && line.left(3).toInt() == mMultiLineCode && line.at(3) == ' ') {
                *code = mMultiLineCode;
                mMultiLineCode = 0;
                mText += '\n' + line.mid(4);
                *text = mText;
                return true;
            }
            mText += '\n' + line;
            continue;
        }
        if (line.size() < 3 || !isdigit(uchar(line.at(0))) || !isdigit(uchar(line.at(1)))
            || !isdigit(uchar(line.at(2)))) {
            continue;
        }
        const int lineCode = line.left(3).toInt();
        mText = line.mid(4);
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
