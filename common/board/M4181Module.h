#pragma once

#include "base/AnalogModuleBase.h"

// The unit object of a 15-channel input card in a local card slot (board
// type 2): channels U<slot>-1 to U<slot>-15 with voltage, thermocouple, RTD
// and humidity inputs. The only card whose RTD wiring bytes go to the unit;
// it has no filter texts.
class M4181Module : public AnalogModuleBase
{
    Q_OBJECT
public:
    explicit M4181Module(quint16 unitId, QObject *parent = nullptr);
};
