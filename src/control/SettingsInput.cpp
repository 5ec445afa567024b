#include "SettingsInput.h"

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

QSharedPointer<UnitBase> liveUnit(ChannelControl *control, int unitId, const char *operation)
{
    if (!control) {
        qInfo() << operation << "mChannelControl is null";
        return {};
    }
    if (unitId < 0 || unitId > 0xFFFF)
        return {};
    return control->mChannelModel.modualMessage(quint16(unitId));
}

void copyWithinUnit(UnitBase &unit, const QJsonObject &order,
    const std::function<void(const QString &source, const QString &target)> &copy)
{
    const QString source = order.value(QStringLiteral("sourceCh")).toString();
    for (const QJsonValue &target : order.value(QStringLiteral("copyTo")).toArray())
        copy(source, target.toString());
    unit.writeFile();
}

} // namespace SettingsInput
