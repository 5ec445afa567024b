#pragma once

#include "base/UnitBase.h"

// The unit object of the 8-channel pulse input unit (board type 4): channels
// P1 to P8, each counting pulses, measuring a rotation speed or following a
// logic level. One instance lives for the whole run; its file is
// "config/pulse.conf". The unit-wide logic conditions in its general section
// are the only ones the trigger and alarm logic use.
class PulseModule : public UnitBase
{
    Q_OBJECT
public:
    explicit PulseModule(QObject *parent = nullptr);
    ~PulseModule() override;

    void initChArgs() override;
    using UnitBase::saveArgs;
    QJsonObject saveArgs(const QString &chName) const override;
    using UnitBase::loadArgs;
    void loadArgs(const QString &chName, const QJsonObject &obj) override;
    QJsonObject rowInputArgs(const QString &chName) const override;
    QJsonObject rowDisplayArgs(const QString &chName) const override;
    int channelNum() const override;

    // Factory settings of every channel and of the general settings; writes
    // the file when the unit has one.
    void init();

    int mChannelNum = 8;
};
