#include "M4181Module.h"

#include "base/ChannelJson.h"

// Board type 2 with 15 channels; channel n of slot s takes default colour
// (30 × (s + 4) + n) mod 48. The card's file carries no decimals and no units
// for its RTD and humidity records (those come from the defaults or the
// channel screen), it has no filter texts, and its defaults go into the
// unit's JSON at once, file or not.
M4181Module::M4181Module(quint16 unitId, QObject *parent)
    : AnalogModuleBase({2, QStringLiteral("U%1").arg(unitId), 15, 4,
                        {"Voltage", "Tc", "RTD", "Humidity"},
                        ChannelJson::Range | ChannelJson::Scale,
                        /*filterTexts*/ false, /*storeSectionsWithoutFile*/ true},
                       parent)
{
    init();
}
