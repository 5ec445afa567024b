#pragma once

#include <QtGlobal>

// The decoders log what they drop; millions of inputs would drown the
// fuzzer's own output.
inline void fuzzQuietLog()
{
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)installed;
}
