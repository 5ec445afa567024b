#pragma once

#include "UnitBase.h"

#include <QMap>
#include <QStringList>
#include <QVector>

// The logic shared by the analog input modules (the card modules and the
// wireless module): their channels, factory defaults, channel settings JSON,
// channel-screen rows, sample intervals, filter texts and range gears. What
// sets one module apart from another is data, given as a Layout by the
// module's constructor; the module then runs init() last.
//
// No Q_OBJECT here: each module's meta-object names the module itself and
// sits directly on UnitBase's.
class AnalogModuleBase : public UnitBase
{
public:
    struct Layout
    {
        quint8 boardType = 0;
        QString namePrefix;  // channel n is namePrefix + "-" + n ("U3", "R2")
        int channelCount = 0;
        // Channel n of the unit whose digit in the name is d takes default
        // colour (30 × (d + colorUnitOffset) + n) mod 48.
        int colorUnitOffset = 0;
        QStringList inputs;  // input types offered, in order; one record each
        // Key groups (ChannelJson::Keys) stored for the RTD and humidity records.
        int rtdHumidityKeys = 0;
        // False: the filter text is always empty.
        bool filterTexts = false;
        // True: init stores the channel and general sections in memory even
        // before the unit has its file.
        bool storeSectionsWithoutFile = false;
    };

    void initChArgs() override;
    QStringList getSampleIntervalList(bool all) const override;
    using UnitBase::saveArgs;
    QJsonObject saveArgs(const QString &chName) const override;
    using UnitBase::loadArgs;
    void loadArgs(const QString &chName, const QJsonObject &obj) override;
    QJsonObject rowInputArgs(const QString &chName) const override;
    QJsonObject rowDisplayArgs(const QString &chName) const override;
    int channelNum() const override;
    QString currentFilterData() const override;
    void setRangeGear(const QString &chName) override;

    // Factory defaults of every channel and of the general settings.
    void init();

    QMap<int, double> mIntervalSeconds;  // interval index to seconds (no "Auto")
    QStringList mIntervalList;           // labels; position = interval index
    int mChannelNum = 0;
    // By open channels > 15 (+4), mains not 60 (+2), burn-out on (+1); each
    // list by interval index.
    QVector<QStringList> mFilterLabels;

protected:
    AnalogModuleBase(const Layout &layout, QObject *parent);

private:
    Layout mLayout;
};
