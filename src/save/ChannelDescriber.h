#pragma once

#include "base/UnitLookup.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class UnitBase;

// What a data file's header says of one channel besides its name.
struct ChannelDescriptor
{
    QString name;
    QString mode;   // input type name; empty for wave math
    QString range;  // range label; empty for wave math
    QString update; // the unit's update interval, or the record interval text
    QString unit;   // units of the samples as written
};

// Where the data-file writers learn what each channel is. The save engine
// answers from the live unit objects (UnitChannelDescriber over the channel
// registry); anything else that knows the channels may answer too.
class ChannelDescriber
{
public:
    virtual ~ChannelDescriber();
    // `recordIntervalText` is the record interval's time text ("" when it has
    // none), which pulse and wave-math channels give as their update interval.
    virtual ChannelDescriptor describe(const QString &chName,
                                       const QString &recordIntervalText) const = 0;

    QVector<ChannelDescriptor> describeAll(const QStringList &chNames,
                                           const QString &recordIntervalText) const;

    // Units as the data files write them: the samples are never scaled, so
    // "mV" reads "V"; "°C" reads "C" for spreadsheets that mangle the sign.
    static QString fileUnit(const QString &units);
};

// Derives the descriptors from the unit objects. `UnitLookup` gives the live
// unit of a unit identifier (the channel registry's modualMessage) or null;
// the unit is held while it is described. Safe on the record task: every
// unit is read under its own read lock.
class UnitChannelDescriber : public ChannelDescriber
{
public:
    explicit UnitChannelDescriber(UnitLookup lookup);

    ChannelDescriptor describe(const QString &chName,
                               const QString &recordIntervalText) const override;

private:
    UnitLookup mLookup;
};
