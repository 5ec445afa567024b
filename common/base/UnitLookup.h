#pragma once

#include <QSharedPointer>

#include <functional>

class ChannelModel;
class UnitBase;

// How everything outside the channel registry reaches a live unit object: a
// function from unit identifier to the unit, null when the unit is not live.
// Safe on any thread.
//
// Lifetime rule, for every caller: the returned pointer shares the ownership
// of the unit. Hold it (a local QSharedPointer<UnitBase>) for as long as you
// use the unit or anything inside it (channel records, display records,
// member fields); never keep the raw data() pointer beyond that holder. A
// unit that disconnects meanwhile leaves the registry at once (later lookups
// give null) but is destroyed only when its last holder lets go: at once on
// the GUI thread, or, when a pool task lets go last, deferred to the GUI
// thread (deleteLater). So a pool task keeps its unit alive by holding the
// pointer for the whole task step, and must not keep one across steps, or
// the unit outlives its disconnection. The GUI thread holds it as well
// across anything that can run the event loop (a modal prompt, a busy
// window). The pulse and wave-math units are owned by the registry itself
// and live as long as it; their pointers own nothing.
using UnitLookup = std::function<QSharedPointer<UnitBase>(int unitId)>;

// The lookup through the registry's modualMessage. Once the registry is
// destroyed it gives null for every unit, so whoever still holds it holds no
// dead registry; for a null registry it does so from the start.
UnitLookup unitLookupOf(ChannelModel *registry);
