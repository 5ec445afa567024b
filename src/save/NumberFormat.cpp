#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

char *NumberFormat::write(char *out, double value)
{
    if (std::isnan(value)) {
        // to_chars writes "-nan" for a NaN with its sign bit set.
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    // to_chars with a precision behaves as printf's "%.6g" but in the "C"
    // locale whatever the process's locale is.
    return std::to_chars(out, out + kMaxChars, value, std::chars_format::general, 6).ptr;
}

QByteArray NumberFormat::text(double value)
{
    char buf[kMaxChars];
    return QByteArray(buf, int(write(buf, value) - buf));
}
