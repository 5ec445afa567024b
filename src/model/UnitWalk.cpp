#include "model/UnitWalk.h"

#include "ModelBase.h"

UnitSlot::UnitSlot(const QString &chName)
    : name(chName)
    , unitId(ModelBase::chNameToUnitId(chName))
{
}

quint64 UnitEpochs::epochOf(int id, const QSharedPointer<UnitBase> &unit)
{
    Entry &e = mEntries[size_t(id)];
    // A live weak pointer to the same object: the same unit as before (a new
    // object cannot share the address of one still alive).
    if (e.epoch == 0 || e.unit.isNull() != unit.isNull() || e.unit.data() != unit.data()) {
        e.unit = unit;
        e.epoch = mNext++;
    }
    return e.epoch;
}
