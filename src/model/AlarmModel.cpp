#include "AlarmModel.h"

AlarmModel::AlarmModel(QObject *parent)
    : ModelBase(QStringLiteral("config/alarm.conf"), parent)
{
}

void AlarmModel::onClearAlarm()
{
}
