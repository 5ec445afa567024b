#pragma once

#include "ModelBase.h"

// The settings of the main screen ("config/screen.conf": the formula list
// "keyAllSaveData") and the two battery tables that turn the raw 10-bit
// battery level of the power word into the percentage shown.
class ScreenModel : public ModelBase
{
    Q_OBJECT
public:
    explicit ScreenModel(QObject *parent = nullptr);

    // While the battery is being charged from external power.
    static int getPercentageCharge(int level);
    // While the instrument runs on its battery.
    static int getPercentageDischarge(int level);
};
