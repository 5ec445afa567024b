// A JSON text as the PC program or the server platform sends it. Reading it
// leaves the heap as it was: a text whose values Qt's parser would keep after
// it is gone (a key repeated within one object) is refused before Qt sees
// it. The leak sanitizer does not look inside Qt's own libraries, so the
// bytes the program holds are compared instead; a text that seems to keep
// some is read a second time, and only one that keeps some again fails
// (Qt fills some caches once, on first use).
#include "rpc/RemoteJson.h"

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>

namespace {

size_t heldAfterReading(const QByteArray &text)
{
    const size_t before = __sanitizer_get_current_allocated_bytes();
    {
        QJsonDocument doc;
        QString why;
        const bool accepted = RemoteJson::parse(text, &doc, &why);
        // Accepted: no reason; refused: a reason and no document.
        if (accepted ? !why.isEmpty() : (why.isEmpty() || !doc.isNull()))
            abort();
    }
    const size_t after = __sanitizer_get_current_allocated_bytes();
    return after > before ? after - before : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    if (heldAfterReading(text) > 0 && heldAfterReading(text) > 0)
        abort();
    return 0;
}
