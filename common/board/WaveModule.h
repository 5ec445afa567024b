#pragma once

#include "base/UnitBase.h"

// The unit object of the wave-math unit (board type 5): thirty computed
// channels W1 to W30 with no hardware behind them. Each channel's
// WaveClacArgs holds its formula, reset and scale settings; the calculation
// service evaluates them. One instance lives for the whole run; its file is
// "config/WaveMath.conf".
class WaveModule : public UnitBase
{
    Q_OBJECT
public:
    explicit WaveModule(QObject *parent = nullptr);
    ~WaveModule() override;

    void initChArgs() override;
    using UnitBase::saveArgs;
    QJsonObject saveArgs(const QString &chName) const override;
    using UnitBase::loadArgs;
    // Applies only the keys the object holds (with a value other than null).
    void loadArgs(const QString &chName, const QJsonObject &obj) override;
    QJsonObject rowInputArgs(const QString &chName) const override;
    QJsonObject rowDisplayArgs(const QString &chName) const override;
    int channelNum() const override;
    // Copies the calculation settings; the target's channel section is
    // updated in memory only.
    void waveCopyData(const QString &source, const QString &target) override;
    // The reset settings (or, for a moving average, its point count) split
    // into the screens' fields; keyed "chName" by the source channel.
    QJsonObject waveConfigArgs(const QString &chName) const override;
    // Applies such an object and writes the file at once.
    void setWaveConfigArgs(const QString &chName, const QJsonObject &obj) override;
    QJsonObject fourOperArgs(const QString &chName) const override;

    // Factory settings of every channel and of the general settings; writes
    // the file when the unit has one.
    void init();
    // A channel's calculation settings as the factory sets them; a new record
    // (WaveClacArgs()) differs in its scale and decimals.
    static WaveClacArgs defaultWaveArgs();

    qint32 mChannelNum = 30;
};
