#pragma once

#include "LogCapture.h"

#include <QString>
#include <QStringList>

// Keeps every warning (and worse) of the process that names `needle` (a
// page folder such as "ChannelComponent") while it lives; the messages still
// go on to the handler installed before it.
class WarningRecorder
{
public:
    explicit WarningRecorder(const QString &needle);
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    // The warnings since the last call.
    QStringList take();

private:
    QString mNeedle;
    LogCapture mLog;
};
