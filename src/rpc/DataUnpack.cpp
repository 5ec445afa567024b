#include "rpc/DataUnpack.h"

#include "GlobalConst.h"
#include "control/AlarmControl.h"
#include "control/OperationControl.h"
#include "control/TriggerControl.h"
#include "iceconnlib.h"

#include <QColor>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kTrigger = QStringLiteral("trigger");
const QString kAlarm = QStringLiteral("alarm");
const QString kMath = QStringLiteral("math");
constexpr int kAlarmNumbers = 8; // "ALM1" to "ALM8"
} // namespace

DataUnpack::DataUnpack(QObject *parent)
    : SettingsApply(IceConnLib::MessageSizeMaxKiB * 1024, parent)
{
}

void DataUnpack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}

void DataUnpack::applySteps()
{
    settingUnitControl();
    settingRecordControl();
    unitChData();
    settingTrigger();
    settingAlarm();
    settingMath();
}

void DataUnpack::settingUnitControl()
{
    unitRows(QStringLiteral("unit"));
}

void DataUnpack::settingRecordControl()
{
    recordSettings(QStringLiteral("record"), QStringLiteral("recordInterval"));
}

void DataUnpack::settingTrigger()
{
    using SettingsInput::kPreTrigPart;
    TriggerControl *t = mControls.trigger;
    triggerSwitches(kTrigger);
    if (!preTrigHeld(kTrigger)) {
        applyInt(kTrigger, QStringLiteral("preTrigDay"), t, &TriggerControl::setPreTrigDay, kPreTrigPart);
        applyInt(kTrigger, QStringLiteral("preTrigHour"), t, &TriggerControl::setPreTrigHour, kPreTrigPart);
        applyInt(kTrigger, QStringLiteral("preTrigMin"), t, &TriggerControl::setPreTrigMin, kPreTrigPart);
        applyInt(kTrigger, QStringLiteral("preTrigSec"), t, &TriggerControl::setPreTrigSec, kPreTrigPart);
    }
    triggerConditions(kTrigger);
}

void DataUnpack::settingAlarm()
{
    AlarmControl *a = mControls.alarm;
    applyBool(kAlarm, QStringLiteral("alarmSwitch"), a, &AlarmControl::setAlarmSwitch);
    applyBool(kAlarm, QStringLiteral("alarmHold"), a, &AlarmControl::setAlarmHold);
    applyBool(kAlarm, QStringLiteral("alarmBuzzer"), a, &AlarmControl::setAlarmBuzzer);
    applyInt(kAlarm, QStringLiteral("alarmHistory"), a, &AlarmControl::setAlarmHistory,
        SettingsInput::kAlarmHistory);
    const QString condKey = QStringLiteral("alarmCond");
    const QJsonValue conditions = getLevel2(kAlarm, condKey);
    if (!conditions.isUndefined()) {
        const QList<int> list = jsonArrayToListInt(conditions.toArray());
        if (std::all_of(list.begin(), list.end(),
                [](int c) { return SettingsInput::kCondition.contains(c); }))
            a->setAlarmCond(list);
        else
            refuse(kAlarm, condKey, conditions);
    }
    // In memory only: the alarm control does not store it.
    const QString numbersKey = QStringLiteral("alarm1To8");
    const QJsonValue numbers = getLevel2(kAlarm, numbersKey);
    if (!numbers.isUndefined()) {
        if (alarmNumbersOffered(numbers))
            a->setAlarm1To8(numbers.toArray());
        else
            refuse(kAlarm, numbersKey, numbers);
    }
}

bool DataUnpack::alarmNumbersOffered(const QJsonValue &numbers)
{
    // One object per alarm number, its filter one of the page's choices and
    // its colour, when it has one, a colour.
    const QJsonArray array = numbers.toArray();
    if (!numbers.isArray() || array.size() != kAlarmNumbers)
        return false;
    for (const QJsonValue &number : array) {
        const QJsonObject object = number.toObject();
        const double filter = object.value(QLatin1String("filter")).toDouble(0.5);
        if (!number.isObject() || std::floor(filter) != filter || !ALARM_FILTER.contains(int(filter)))
            return false;
        const QJsonValue colour = object.value(QLatin1String("color"));
        if (!colour.isUndefined() && !QColor::isValidColor(colour.toString()))
            return false;
    }
    return true;
}

void DataUnpack::settingMath()
{
    OperationControl *o = mControls.operation;
    // In memory only.
    const QString rowsKey = QStringLiteral("mNumericalArgs");
    const QJsonValue rows = getLevel2(kMath, rowsKey);
    if (!rows.isUndefined()) {
        if (calculationTableOffered(rows))
            o->mOperationModel.setAllNumArgs(rows.toArray());
        else
            refuse(kMath, rowsKey, rows);
    }
    applyBool(kMath, QStringLiteral("mNumCalcSwitch"), o, &OperationControl::setNumCalcSwitch);
}

bool DataUnpack::calculationTableOffered(const QJsonValue &rows)
{
    // The table's ten rows, each with a calculation and a method the page
    // offers and a finite threshold.
    const QJsonArray array = rows.toArray();
    if (!rows.isArray() || array.size() != OperationModel::kRows)
        return false;
    const auto choice = [](const QJsonValue &v, int count) {
        const double d = v.toDouble(0.5);
        return std::floor(d) == d && d >= 0 && d < count;
    };
    for (const QJsonValue &row : array) {
        const QJsonObject object = row.toObject();
        const QJsonValue threshold = object.value(QLatin1String("threshold"));
        if (!row.isObject() || !choice(object.value(QLatin1String("type")), NUM_CALC_TYPE_LABEL.size())
            || !choice(object.value(QLatin1String("method")), NUM_CALC_METHOD_LABEL.size())
            || !threshold.isDouble() || !SettingsInput::isFinite(threshold.toDouble()))
            return false;
    }
    return true;
}

QList<int> DataUnpack::jsonArrayToListInt(const QJsonArray &array)
{
    QList<int> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        const double d = element.toDouble(0.5); // anything but a number: not whole
        const bool whole = std::isfinite(d) && std::floor(d) == d
            && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
        list.append(whole ? int(d) : 0);
    }
    return list;
}
