#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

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

} // namespace SettingsInput
