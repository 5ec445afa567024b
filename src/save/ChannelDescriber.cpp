/*
 * Turns channel names into the descriptors that go into data file headers. For each name the unit
 * is looked up and read under its read lock, then the name's first letter picks how the fields are
 * filled. A channel that cannot be resolved still yields an entry, so the list matches the names
 * one for one and in order.
 */
#include "ChannelDescriber.h"

#include "GlobalConst.h"
#include "ModelBase.h"
#include "base/UnitBase.h"

#include <QDebug>

ChannelDescriber::~ChannelDescriber() = default;

QVector<ChannelDescriptor> ChannelDescriber::describeAll(const QStringList &chNames,
                                                         const QString &recordIntervalText) const
{
    QVector<ChannelDescriptor> list;
    list.reserve(chNames.size());
    for (const QString &name : chNames)
        list.append(describe(name, recordIntervalText));
    return list;
}

// Only the ending picks a branch, and at most one applies; other text passes through unchanged.
QString ChannelDescriber::fileUnit(const QString &units)
{
    QString text = units;
    if (text.endsWith(QStringLiteral("°C")))
        text.replace(QStringLiteral("°C"), QStringLiteral("C"));
    else if (text.endsWith(QStringLiteral("mV")))
        text.replace(QStringLiteral("mV"), QStringLiteral("V"));
    return text;
}

UnitChannelDescriber::UnitChannelDescriber(UnitLookup lookup)
    : mLookup(std::move(lookup))
{
}

ChannelDescriptor UnitChannelDescriber::describe(const QString &chName,
                                                 const QString &recordIntervalText) const
{
    ChannelDescriptor d;
    d.name = chName;
    // An empty lookup gives a null unit and so takes the same path as a unit that has gone.
    const QSharedPointer<UnitBase> unit =
        mLookup ? mLookup(ModelBase::chNameToUnitId(chName)) : QSharedPointer<UnitBase>();
    if (!unit) {
        // The unit left during the run: the channel keeps its column, with
        // empty descriptors, so every row still fits the header.
        qWarning() << "error: unitBase is null!!!";
        return d;
    }
    // Declared after the shared pointer, so the lock is released before the unit's reference is
    // dropped.
    UnitReadLocker lock(unit.data());
    const ChMessage *ch = unit->channelMessage(chName);
    if (!ch) {
        qWarning() << "no channel record for" << chName;
        return d;
    }
    const QChar kind = chName.at(0);
    if (kind == QLatin1Char('W')) {
        d.update = recordIntervalText;
        if (ch->waveArgs)
            d.unit = ch->waveArgs->units;
        return d;
    }
    d.mode = INPUT_TYPE.key(ch->inputType);
    const DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    const QString units = display ? display->units : QString();
    // Pulse channels keep the units as the unit gives them; only the last branch passes them
    // through fileUnit().
    if (kind == QLatin1Char('P')) {
        d.range = unit->chRangeLabel(chName);
        d.update = recordIntervalText;
        d.unit = units;
        return d;
    }
    d.range = unit->chRangeLabel(chName);
    if (d.range.endsWith(QStringLiteral("°C")))
        d.range.replace(QStringLiteral("°C"), QStringLiteral("C"));
    d.update = unit->sampleIntervalLabel();
    d.unit = fileUnit(units);
    return d;
}
