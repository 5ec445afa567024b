#pragma once

#include "ModelBase.h"

#include <QObject>

// Alarm evaluation of every recorded sample, the alarm log and the outputs.
class AlarmModel : public ModelBase
{
    Q_OBJECT
public:
    explicit AlarmModel(QObject *parent = nullptr);

public slots:
    // The main screen's "Alarm Clear" (root "clearalarm()").
    void onClearAlarm();
};
