// An FTP server's control replies, fed in chunks: every reply has a code of
// three digits, and no reply is made of more bytes than were received.
#include "FuzzQuiet.h"

#include "ftp/FtpReplyReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    if (size < 1)
        return 0;
    const int chunk = 1 + data[0];
    data += 1;
    size -= 1;
    FtpReplyReader reader;
    for (size_t at = 0; at < size; at += size_t(chunk)) {
        const int n = int(qMin(size - at, size_t(chunk)));
        reader.append(QByteArray(reinterpret_cast<const char *>(data + at), n));
        int code = 0;
        QByteArray text;
        while (reader.next(&code, &text)) {
            if (code < 0 || code > 999)
                abort();
            if (size_t(text.size()) > size)
                abort();
        }
    }
    return 0;
}
