#include "SettingsInput.h"

#include "ModelBase.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace SettingsInput {

namespace {

bool finiteValue(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isObject())
        return allFinite(value.toObject());
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            if (!finiteValue(element))
                return false;
    }
    return true;
}

} // namespace

bool isFinite(double value)
{
    return std::isfinite(value);
}

bool allFinite(const QJsonObject &object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (!finiteValue(it.value()))
            return false;
    return true;
}

bool intField(const QStringList &fields, int index, int low, int high, int &value)
{
    if (index < 0 || index >= fields.size())
        return false;
    bool ok = false;
    const int v = fields.at(index).trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool hasChannelControl(const ChannelControl *control, const char *operation)
{
    if (!control)
        qInfo() << operation << "mChannelControl is null";
    return control;
}

QSharedPointer<UnitBase> liveUnit(ChannelControl *control, int unitId, const char *operation)
{
    if (!hasChannelControl(control, operation))
        return {};
    if (unitId < 0 || unitId > 0xFFFF)
        return {};
    return control->mChannelModel.modualMessage(quint16(unitId));
}

QSharedPointer<UnitBase> unitByName(
    ChannelControl *control, const QString &name, int &unitId, const char *operation)
{
    if (!hasChannelControl(control, operation))
        return {};
    unitId = ModelBase::unitNameToId(name);
    return liveUnit(control, unitId, operation);
}

void copyWithinUnit(UnitBase &unit, const QJsonObject &order,
    void (UnitBase::*copy)(const QString &source, const QString &target))
{
    const QString source = order.value(QStringLiteral("sourceCh")).toString();
    for (const QJsonValue &target : order.value(QStringLiteral("copyTo")).toArray())
        (unit.*copy)(source, target.toString());
    unit.writeFile();
}

} // namespace SettingsInput
