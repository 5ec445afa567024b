#pragma once

#include "base/AnalogModuleBase.h"

// The unit object of a 30-channel input card in a local card slot (board
// type 0): channels U<slot>-1 to U<slot>-30 with voltage, thermocouple and
// humidity inputs.
class M4180Module : public AnalogModuleBase
{
    Q_OBJECT
public:
    explicit M4180Module(quint16 unitId, QObject *parent = nullptr);
};
