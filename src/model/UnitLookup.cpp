/*
 * Resolves unit ids through the registry afresh on each call.
 */
#include "model/UnitLookup.h"

#include "base/UnitBase.h"
#include "model/ChannelModel.h"

UnitLookup unitLookupOf(ChannelModel *model)
{
    if (!model)
        return [](int) { return UnitHandle(); };
    // The model captured by pointer must outlive this lookup.
    return [model](int unitId) {
        if (unitId < 0)
            return UnitHandle();
        return unitlookup::handleOf(model->modualMessage(unitId));
    };
}
