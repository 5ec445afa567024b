#pragma once

#include "ModelBase.h"

#include <QDateTime>

// The instrument's time client: sets the device clock, by hand or from an
// NTP server. It keeps no settings file of its own; the NTP settings live
// with the system setup.
class SystemSetupNTPModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SystemSetupNTPModel(QObject *parent = nullptr);

    // Sets the system clock to `dateTime` (local time) and copies it to the
    // hardware clock, so it survives switching off.
    void changeTime(const QDateTime &dateTime);
};
