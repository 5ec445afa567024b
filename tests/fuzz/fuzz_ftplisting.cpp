// FTP listing lines (Unix and DOS forms) as a server sends them: any line is
// either refused or gives a name that is not empty. The same bytes fed to
// the listing reader in chunks (of 1 to 64 bytes, after the first byte) give
// exactly the entries of the lines within its bound, and it never keeps more
// than the bound of a line that is not yet whole.
#include "FuzzQuiet.h"

#include "ftp/FtpListInfo.h"
#include "ftp/FtpListingReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    static const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    constexpr int maxLine = 64;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QStringList expected;
    for (const QByteArray &line : input.split('\n')) {
        FtpListInfo info;
        if (FtpListInfo::parse(line, now, &info)) {
            if (info.name().isEmpty())
                abort();
            if (line.size() <= maxLine)
                expected << info.name();
        }
    }

    FtpListingReader reader(maxLine);
    reader.begin(now);
    const int chunk = size > 0 ? 1 + data[0] % 64 : 1;
    QStringList names;
    FtpListInfo info;
    for (int at = 0; at < input.size(); at += chunk) {
        reader.append(input.mid(at, chunk));
        while (reader.next(&info))
            names << info.name();
        if (reader.pending() > maxLine)
            abort();
    }
    while (reader.next(&info, true))
        names << info.name();
    if (names != expected || reader.pending() != 0)
        abort();
    return 0;
}
