#pragma once

#include "base/AnalogModuleBase.h"

// The unit object of a wireless input unit (board type 1, unit identifier 5
// to 11): channels R<n>-1 to R<n>-30, n being the identifier minus 4, with
// voltage and thermocouple inputs.
class M5180Module : public AnalogModuleBase
{
    Q_OBJECT
public:
    explicit M5180Module(quint16 unitId, QObject *parent = nullptr);
};
