/*
 * Collects a unit's settings as one JSON section per kind and channel, then saves them together.
 */
#include "UnitFile.h"

#include "base/UnitBase.h"

#include <QJsonObject>

void writeUnitFile(UnitBase &unit)
{
    for (const QString &name : unit.channelName()) {
        unit.setLevel1<QJsonObject>(name + QStringLiteral("_CH_ARGS"), unit.saveArgs(name), false);
        QJsonObject trig;
        unit.allTrigArgs(name, trig);
        unit.setLevel1<QJsonObject>(name + QStringLiteral("_TRIG_ARGS"), trig, false);
        QJsonObject alarm;
        unit.allAlarmArgs(name, alarm);
        unit.setLevel1<QJsonObject>(name + QStringLiteral("_ALAEM_ARGS"), alarm, false);
    }
    unit.setLevel1<QJsonObject>(QStringLiteral("GENERAL_ARGS"), unit.saveGeneralArgs(), false);
    // Writing comes last, after all the sections have been handed to the unit.
    unit.writeFile();
}
