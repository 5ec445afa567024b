/*
 * Builds the unit object of an input card from a set of values: layoutOf() fills the layout handed
 * to the base class, and init() runs only once that base has been constructed from it.
 */
#include "M4180Module.h"

#include "base/ChannelJson.h"

namespace {

AnalogModuleBase::Layout layoutOf(quint16 unitId)
{
    AnalogModuleBase::Layout layout;
    layout.boardType = 0;
    layout.namePrefix = QStringLiteral("U%1").arg(unitId);
    layout.channelCount = 30;
    layout.colorUnitOffset = 0;
    layout.inputs = QStringList{"Voltage", "Tc", "Humidity"};
    layout.rtdHumidityKeys = ChannelJson::AllKeys;
    layout.filterTexts = true;
    // This card's defaults reach its file only once it has one.
    layout.storeSectionsWithoutFile = false;
    return layout;
}

} // namespace

M4180Module::M4180Module(quint16 unitId, QObject *parent)
    : AnalogModuleBase(layoutOf(unitId), parent)
{
    init();
}
