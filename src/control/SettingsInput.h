#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class ChannelControl;
class UnitBase;

// Checks of the values the settings screens and the remote peers hand to the
// controls. Such values come from outside: nothing they carry may index a
// table or reach a unit's records unchecked.
namespace SettingsInput {

// False when any number in the object (at any depth) is NaN or infinite.
bool allFinite(const QJsonObject &object);
bool isFinite(double value);

// Field `index` of a "-"-split text as an integer within [low, high];
// false when the field is missing, no number or out of range.
bool intField(const QStringList &fields, int index, int low, int high, int &value);

// True when the channel control is there; its absence is logged under
// `operation`.
bool hasChannelControl(const ChannelControl *control, const char *operation);

// The live unit of `unitId` (-1: none chosen yet); null, and logged under
// `operation` when the channel control is missing.
QSharedPointer<UnitBase> liveUnit(ChannelControl *control, int unitId, const char *operation);

// The unit a screen chose by its name: `unitId` becomes the name's id and
// the live unit of that id is returned. Without the channel control nothing
// is chosen (`unitId` keeps its value) and the miss is logged under
// `operation`.
QSharedPointer<UnitBase> unitByName(
    ChannelControl *control, const QString &name, int &unitId, const char *operation);

// A copy order {"sourceCh": channel, "copyTo": [channels]} within one unit:
// `copy` of the unit with the source and each target in turn, then one
// write of the unit's file.
void copyWithinUnit(UnitBase &unit, const QJsonObject &order,
    void (UnitBase::*copy)(const QString &source, const QString &target));

} // namespace SettingsInput
