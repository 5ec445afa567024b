/*
 * Checks values that arrive as JSON, text fields or unit names before they reach settings or
 * units, and holds the steps several screens share. The number checks either hand back a usable
 * value or refuse it, falling back to a default or returning false. Unit lookups run in a chain: a
 * name becomes an id, the id is range checked, and the channel model returns the unit. The copy
 * and refresh helpers take the screen's own functions as arguments, so the namespace itself keeps
 * no state between calls.
 */
#include "SettingsInput.h"

#include "ArgsSetting.h"
#include "GlobalConst.h"
#include "ModelBase.h"
#include "base/ChannelJson.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "model/ChannelModel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace SettingsInput {

namespace {

// Recurses together with allFinite: objects go back through it and arrays are walked here, so a
// number nested as {"a":[{"b":1}]} is still reached.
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
    // Text, booleans and null hold no number, so they pass; their type is not judged here.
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

bool isRecordInterval(const QString &text)
{
    return ALL_RECORD_INTERVAL.contains(text);
}

bool isTimeDiv(const QString &text)
{
    return ALL_TIME_DIV.contains(text);
}

int storedInt(const ArgsSetting &file, const QString &key, const IntRange &range, int fallback)
{
    const QJsonValue value = file.json.value(key);
    if (value.isUndefined())
        return fallback;
    // The default 0.5 fails the whole-number test below, so a stored text "12" is refused instead
    // of being read as 0.
    const double d = value.toDouble(0.5); // anything but a number: not whole
    // The range is compared as double before the cast, because converting a double that int cannot
    // hold is undefined. NaN fails the equality and infinity fails the range.
    if (std::floor(d) == d && d >= range.low && d <= range.high)
        return int(d);
    qWarning().noquote() << "settings file" << file.fileName << "refused, default taken:" << key
                         << "=" << ChannelJson::valueText(value);
    return fallback;
}

bool intField(const QStringList &fields, int index, int low, int high, int &value)
{
    if (index < 0 || index >= fields.size())
        return false;
    bool ok = false;
    const int v = fields.at(index).trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    // Written only after all checks pass, so on false the caller's variable keeps its earlier
    // value.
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
    // Checked before the narrowing cast: -1 would otherwise wrap to 65535 and 65536 to 0, naming a
    // different unit.
    if (unitId < 0 || unitId > 0xFFFF)
        return {};
    return control->mChannelModel.modualMessage(quint16(unitId));
}

QSharedPointer<UnitBase> unitByName(
    ChannelControl *control, const QString &name, int &unitId, const char *operation)
{
    if (!hasChannelControl(control, operation))
        return {};
    // The id is stored even when no live unit is found for it, so a null result does not mean
    // `unitId` is unchanged.
    unitId = ModelBase::unitNameToId(name);
    return liveUnit(control, unitId, operation);
}

void copyWithinUnit(UnitBase &unit, const QJsonObject &order,
    void (UnitBase::*copy)(const QString &source, const QString &target),
    const std::function<void(const QString &target)> &copied)
{
    const QString source = order.value(QStringLiteral("sourceCh")).toString();
    // A missing or non-array "copyTo" gives an empty array: nothing is copied, yet the file is
    // still written once.
    for (const QJsonValue &target : order.value(QStringLiteral("copyTo")).toArray()) {
        (unit.*copy)(source, target.toString());
        if (copied)
            copied(target.toString());
    }
    unit.writeFile();
}

void followChosenChannel(ChannelModel &registry, QObject *context,
    const std::function<QString()> &chosen, const std::function<void()> &refresh)
{
    // `context` bounds the connection's life: Qt drops it when that object is destroyed, so the
    // captured functions are not called afterwards.
    QObject::connect(&registry, &ChannelModel::sigOnlyInputData, context,
        [chosen, refresh](const QJsonObject &row) {
            const QString changed = row.value(QStringLiteral("chName")).toString();
            // Asked anew on each signal, so a later choice on the screen counts without
            // reconnecting.
            const QString name = chosen();
            if (changed.isEmpty() || name.isEmpty())
                return;
            // With "Logic" chosen a change of "P3" refreshes; with "P2" chosen it does not.
            if (changed == name
                || (name == QLatin1String("Logic") && changed.startsWith(QLatin1Char('P'))))
                refresh();
        });
}

bool renewCopy(UnitBase *unit, const QString &chosen, QJsonObject &held,
    const std::function<QJsonObject(UnitBase &)> &logic,
    const std::function<QJsonObject(UnitBase &, const QString &)> &channel)
{
    if (!unit)
        return false;
    QJsonObject now;
    if (chosen == QLatin1String("Logic"))
        now = logic(*unit);
    else if (unit->channelMessage(chosen))
        now = channel(*unit, chosen);
    else
        return false;
    // Equal content returns false, so a caller can skip updating its view; `held` is replaced only
    // when something differs.
    if (now == held)
        return false;
    held = now;
    return true;
}

} // namespace SettingsInput
