/*
 * Gathers the instrument's current settings into one JSON object for the PC. init stores the
 * control pointers, and getAllArgs then runs the section writers in turn, which all fill the
 * shared mDoc. init must come first, because numArgs and alarmControl dereference their controls
 * without a null check.
 */
#include "rpc/DataPack.h"

#include "control/AlarmControl.h"
#include "control/OperationControl.h"

DataPack::DataPack(QObject *parent)
    : SettingsSnapshot(parent)
{
}

void DataPack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    // The values are matched by position, so their order must follow the member order of the
    // controls struct.
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}

QJsonObject DataPack::getAllArgs()
{
    // mDoc outlives the call, so it is reset before the sections are written again.
    clear();
    unitControl();
    measureControl();
    unitChData();
    numArgs();
    triggerControl();
    alarmControl();
    return mDoc;
}

void DataPack::numArgs()
{
    const QString section = QStringLiteral("numArgs");
    OperationControl *o = mControls.operation;
    setLevel2(section, QStringLiteral("mNumericalArgs"), o->mOperationModel.getAllNumArgs());
    setLevel2(section, QStringLiteral("mNumCalcSwitch"), o->getNumCalcSwitch());
}

void DataPack::alarmControl()
{
    const QString section = QStringLiteral("alarmControl");
    const AlarmControl *a = mControls.alarm;
    setLevel2(section, QStringLiteral("alarmSwitch"), a->getAlarmSwitch());
    setLevel2(section, QStringLiteral("alarmHold"), a->getAlarmHold());
    setLevel2(section, QStringLiteral("alarmBuzzer"), a->getAlarmBuzzer());
    setLevel2(section, QStringLiteral("alarmHistory"), a->getAlarmHistory());
    // Keeps the container's order: 2, 0, 1 becomes [2,0,1], and no conditions give an empty array
    // rather than a missing key.
    QJsonArray conditions;
    for (int condition : a->getAlarmCond())
        conditions.append(condition);
    setLevel2(section, QStringLiteral("alarmCond"), conditions);
    setLevel2(section, QStringLiteral("alarm1To8"), a->getAlarm1To8());
}
