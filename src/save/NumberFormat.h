#pragma once

#include <QByteArray>

// Numbers of the text files: C's "%.6g" (six significant digits, the shorter
// of fixed and scientific notation, trailing zeros dropped, "." as decimal
// point, a signed exponent of at least two digits), "nan" for every NaN
// whatever its sign, "inf" and "-inf". Independent of the locale, so a
// spreadsheet reads the same file on any instrument.
class NumberFormat
{
public:
    // Enough room for any double in this format ("-1.23457e-308" is 13).
    static constexpr int kMaxChars = 24;

    // Writes the text of `value` at `out` (room for kMaxChars) and returns the
    // position after it; no terminator is written.
    static char *write(char *out, double value);
    static QByteArray text(double value);
};
