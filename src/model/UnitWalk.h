#pragma once

#include "base/UnitBase.h"
#include "base/UnitLookup.h"

#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <array>
#include <optional>

// The per-sample evaluations visit hundreds of channels in name order, so
// the channels of one unit come one after another. A walk looks each unit up
// once, takes its record lock once for its run of channels, and finds a
// channel's record through a per-run slot instead of a text look-up per
// channel and sample.
//
// A slot remembers the record it found together with the identity of the
// unit object it came from; a unit that was replaced (or went) since gets
// its records looked up again, so a walk reads exactly what a fresh look-up
// would.
struct UnitSlot
{
    QString name;
    int unitId = -1;
    quint64 epoch = 0; // of the unit object `record` belongs to
    ChMessage *record = nullptr;

    UnitSlot() = default;
    explicit UnitSlot(const QString &chName);
};

// Which unit object each unit id stood for when last walked. Lives as long
// as the slots it serves.
class UnitEpochs
{
public:
    static constexpr int kUnits = 13; // 0 pulse, 1-11, 12 wave math

    // The epoch of `unit` as the object now behind `id`.
    quint64 epochOf(int id, const QSharedPointer<UnitBase> &unit);

private:
    struct Entry
    {
        QWeakPointer<UnitBase> unit;
        quint64 epoch = 0;
    };
    std::array<Entry, kUnits> mEntries {};
    quint64 mNext = 1;
};

// One walk over one sample's channels. Holds at most one unit and its lock;
// both go with the walk (or with release()).
template <class Locker>
class UnitWalk
{
public:
    UnitWalk(const UnitLookup &units, UnitEpochs &epochs)
        : mUnits(units)
        , mEpochs(epochs)
    {
    }
    UnitWalk(const UnitWalk &) = delete;
    UnitWalk &operator=(const UnitWalk &) = delete;

    // The slot's record under its unit's lock; null without unit or record.
    ChMessage *record(UnitSlot &slot)
    {
        if (!enter(slot.unitId))
            return nullptr;
        if (mEpoch == 0)
            return mUnit->channelMessage(slot.name);
        if (slot.epoch != mEpoch) {
            slot.record = mUnit->channelMessage(slot.name);
            slot.epoch = mEpoch;
        }
        return slot.record;
    }
    // The unit entered last (null when it is not live).
    UnitBase *unit() const { return mUnit.data(); }

    void release()
    {
        mLock.reset();
        mUnit.reset();
        mUnitId = kNone;
    }

private:
    static constexpr int kNone = -1000;

    bool enter(int id)
    {
        if (id != mUnitId) {
            release();
            mUnitId = id;
            mUnit = mUnits ? mUnits(id) : QSharedPointer<UnitBase>();
            if (id >= 0 && id < UnitEpochs::kUnits)
                mEpoch = mEpochs.epochOf(id, mUnit);
            else
                mEpoch = 0; // not cached: looked up every time
            if (mUnit)
                mLock.emplace(mUnit.data());
        }
        return !mUnit.isNull();
    }

    const UnitLookup &mUnits;
    UnitEpochs &mEpochs;
    int mUnitId = kNone;
    quint64 mEpoch = 0;
    QSharedPointer<UnitBase> mUnit;
    std::optional<Locker> mLock;
};
