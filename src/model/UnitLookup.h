#pragma once

#include <QSharedPointer>

#include <functional>
#include <memory>

class ChannelModel;
class UnitBase;

// How the per-sample evaluations (triggers, alarms) reach the live unit
// objects: a function from unit identifier to the unit, null when there is
// none. The handle keeps the unit alive for as long as the caller holds it,
// when the registry hands out owning pointers; with plain pointers the
// registry's own rules about dropping units apply.
using UnitHandle = std::shared_ptr<UnitBase>;
using UnitLookup = std::function<UnitHandle(int unitId)>;

// The lookup through the channel registry's modualMessage; an empty lookup
// (every unit missing) for a null registry.
UnitLookup unitLookupOf(ChannelModel *model);

namespace unitlookup {
// Turns whatever the registry returns into a handle.
inline UnitHandle handleOf(UnitBase *unit)
{
    return UnitHandle(unit, [](UnitBase *) {});
}
inline UnitHandle handleOf(const std::shared_ptr<UnitBase> &unit)
{
    return unit;
}
inline UnitHandle handleOf(const QSharedPointer<UnitBase> &unit)
{
    // The deleter keeps the registry's reference until the handle goes.
    return unit ? UnitHandle(unit.data(), [keep = unit](UnitBase *) {}) : UnitHandle();
}
} // namespace unitlookup
