// FTP listing lines (Unix and DOS forms) as a server sends them: any line is
// either refused or gives a name that is not empty.
#include "FuzzQuiet.h"

#include "ftp/FtpListInfo.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    static const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    for (const QByteArray &line : input.split('\n')) {
        FtpListInfo info;
        if (FtpListInfo::parse(line, now, &info) && info.name().isEmpty())
            abort();
    }
    return 0;
}
