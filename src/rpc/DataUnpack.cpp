#include "rpc/DataUnpack.h"

#include "control/AlarmControl.h"
#include "control/OperationControl.h"
#include "control/TriggerControl.h"
#include "iceconnlib.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {
const QString kTrigger = QStringLiteral("trigger");
const QString kAlarm = QStringLiteral("alarm");
const QString kMath = QStringLiteral("math");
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
    TriggerControl *t = mControls.trigger;
    triggerSwitches(kTrigger);
    applyInt(kTrigger, QStringLiteral("preTrigDay"), t, &TriggerControl::setPreTrigDay);
    applyInt(kTrigger, QStringLiteral("preTrigHour"), t, &TriggerControl::setPreTrigHour);
    applyInt(kTrigger, QStringLiteral("preTrigMin"), t, &TriggerControl::setPreTrigMin);
    applyInt(kTrigger, QStringLiteral("preTrigSec"), t, &TriggerControl::setPreTrigSec);
    triggerConditions(kTrigger);
}

void DataUnpack::settingAlarm()
{
    AlarmControl *a = mControls.alarm;
    applyBool(kAlarm, QStringLiteral("alarmSwitch"), a, &AlarmControl::setAlarmSwitch);
    applyBool(kAlarm, QStringLiteral("alarmHold"), a, &AlarmControl::setAlarmHold);
    applyBool(kAlarm, QStringLiteral("alarmBuzzer"), a, &AlarmControl::setAlarmBuzzer);
    applyInt(kAlarm, QStringLiteral("alarmHistory"), a, &AlarmControl::setAlarmHistory);
    const QJsonValue conditions = getLevel2(kAlarm, QStringLiteral("alarmCond"));
    if (!conditions.isUndefined())
        a->setAlarmCond(jsonArrayToListInt(conditions.toArray()));
    // In memory only: the alarm control does not store it.
    const QJsonValue numbers = getLevel2(kAlarm, QStringLiteral("alarm1To8"));
    if (!numbers.isUndefined())
        a->setAlarm1To8(numbers.toArray());
}

void DataUnpack::settingMath()
{
    OperationControl *o = mControls.operation;
    // In memory only; the model ignores a table that is not ten rows.
    const QJsonValue rows = getLevel2(kMath, QStringLiteral("mNumericalArgs"));
    if (!rows.isUndefined())
        o->mOperationModel.setAllNumArgs(rows.toArray());
    applyBool(kMath, QStringLiteral("mNumCalcSwitch"), o, &OperationControl::setNumCalcSwitch);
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
