#pragma once

#include <QString>
#include <QStringList>

// Records every warning, critical or fatal message that names a folder of
// the interface (say "ChannelComponent"), from construction to destruction,
// and hands earlier message handlers every message as before. One at a time.
class PageWarnings
{
public:
    explicit PageWarnings(const QString &folder);
    ~PageWarnings();
    PageWarnings(const PageWarnings &) = delete;
    PageWarnings &operator=(const PageWarnings &) = delete;

    // The messages recorded since the last call.
    QStringList take();
};

// True when the Chinese translation has a text for `source` in `context`.
bool hasChinese(const QString &context, const QString &source);
