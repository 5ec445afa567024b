#include "M5180Module.h"

#include "base/ChannelJson.h"

// Board type 1 with 30 channels named after the wireless unit number (the
// identifier minus 4); channel n takes default colour
// (30 × (number + 4) + n) mod 48. It has the card's filter texts, and its
// defaults go into the unit's JSON at once, file or not.
M5180Module::M5180Module(quint16 unitId, QObject *parent)
    : AnalogModuleBase({1, QStringLiteral("R%1").arg(int(unitId) - 4), 30, 4,
                        {"Voltage", "Tc"}, ChannelJson::AllKeys,
                        /*filterTexts*/ true, /*storeSectionsWithoutFile*/ true},
                       parent)
{
    init();
}
