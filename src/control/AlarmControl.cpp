#include "AlarmControl.h"

#include "GlobalConst.h"
#include "control/ChannelControl.h"

#include <QDebug>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace {

QJsonArray intArray(const QList<int> &list)
{
    QJsonArray array;
    for (int v : list)
        array.append(v);
    return array;
}

// Exactly eight conditions: a shorter list (a remote peer may send one)
// counts the missing numbers as OR.
QList<int> eightConditions(const QList<int> &list)
{
    QList<int> eight;
    for (int i = 0; i < 8; ++i)
        eight << (i < list.size() ? list.at(i) : 0);
    return eight;
}

QJsonArray defaultAlarm1To8()
{
    QJsonArray array;
    for (int i = 0; i < 8; ++i)
        array.append(QJsonObject { { QStringLiteral("filter"), 0 } });
    return array;
}

} // namespace

AlarmControl::AlarmControl(QObject *parent)
    : QObject(parent)
{
}

void AlarmControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("AlarmControl"), this);
    mChannelControl = channelControl;
}

void AlarmControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mChannelControl) {
        qInfo() << "setRootObject"
                << "mChannelControl is null";
        return;
    }
    mAlarmModel.setChannelModel(mChannelControl->mChannelModel);
    connect(&mAlarmModel, &AlarmModel::sigAlarmMsg, this, &AlarmControl::setAlarmMessage,
        Qt::DirectConnection);
    connect(&mAlarmModel, &AlarmModel::sigAlarmState, this, &AlarmControl::setAlarmState,
        Qt::DirectConnection);
    connect(&mAlarmModel, &AlarmModel::sigAlarmSwitchState, this, &AlarmControl::setAlarmSwitch);
    connect(root, SIGNAL(changealms(int, QString, QVariant)), this,
        SLOT(onAlarm1To8ArgsChange(int, QString, QVariant)));
    connect(root, SIGNAL(clearalarm()), &mAlarmModel, SLOT(onClearAlarm()));
    connect(root, SIGNAL(alarmcontrol(bool)), this, SLOT(initUI(bool)));
}

void AlarmControl::initArgs()
{
    loadArgs();
}

void AlarmControl::loadArgs()
{
    QVariant v = mAlarmModel.getLevel1(QStringLiteral("alarmSwitch"));
    setAlarmSwitch(v.isValid() ? v.toBool() : false);
    v = mAlarmModel.getLevel1(QStringLiteral("alarmHold"));
    setAlarmHold(v.isValid() ? v.toBool() : false);
    v = mAlarmModel.getLevel1(QStringLiteral("alarmBuzzer"));
    setAlarmBuzzer(v.isValid() ? v.toBool() : false);
    v = mAlarmModel.getLevel1(QStringLiteral("alarmHistory"));
    setAlarmHistory(v.isValid() ? v.toInt() : 1);
    const QJsonValue cond = mAlarmModel.json.value(QStringLiteral("alarmCond"));
    if (cond.isArray()) {
        QList<int> list;
        for (const QJsonValue &e : cond.toArray())
            list << e.toInt();
        setAlarmCond(list);
    } else {
        setAlarmCond({ 0, 0, 0, 0, 0, 0, 0, 0 });
    }
    const QJsonValue numbers = mAlarmModel.json.value(QStringLiteral("alarm1To8"));
    if (numbers.isArray())
        setAlarm1To8(numbers.toArray());
    else
        mAlarm1To8 = defaultAlarm1To8(); // the model keeps its filters
}

void AlarmControl::setRecordInterval(double seconds)
{
    mAlarmModel.setRecordInterval(seconds);
}

void AlarmControl::setAlarmSwitch(bool on)
{
    if (on == mAlarmSwitch)
        return;
    mAlarmSwitch = on;
    // The model may refuse and turn the switch off again through this
    // setter; what is stored is the switch as it ends up.
    mAlarmModel.setAlarmSwitch(on);
    if (mAlarmSwitch != on)
        return;
    mAlarmModel.setLevel1(QStringLiteral("alarmSwitch"), mAlarmSwitch, true);
    emit sigAlarmSwitch();
}

void AlarmControl::setAlarmHold(bool on)
{
    if (on == mAlarmHold)
        return;
    mAlarmHold = on;
    mAlarmModel.setAlarmHold(on);
    mAlarmModel.setLevel1(QStringLiteral("alarmHold"), on, true);
    emit sigAlarmHold();
}

void AlarmControl::setAlarmBuzzer(bool on)
{
    if (on == mAlarmBuzzer)
        return;
    mAlarmBuzzer = on;
    mAlarmModel.setAlarmBuzzer(on);
    mAlarmModel.setLevel1(QStringLiteral("alarmBuzzer"), on, true);
    emit sigAlarmBuzzer();
}

void AlarmControl::setAlarmHistory(int history)
{
    if (history == mAlarmHistory)
        return;
    mAlarmHistory = history;
    mAlarmModel.setAlarmHistory(history);
    mAlarmModel.setLevel1(QStringLiteral("alarmHistory"), history, true);
    emit sigAlarmHistory();
}

void AlarmControl::setAlarmCond(QList<int> conditions)
{
    const QList<int> eight = eightConditions(conditions);
    if (eight == mAlarmCond)
        return;
    mAlarmCond = eight;
    mAlarmModel.setAlarmCond(eight);
    mAlarmModel.setLevel1(QStringLiteral("alarmCond"), intArray(eight), true);
    emit sigAlarmCond();
}

void AlarmControl::passFilter(int number, int filterIndex)
{
    // An index the table lacks counts as 0 hits, which the model takes as 1.
    mAlarmModel.setFilter(number, ALARM_FILTER.value(filterIndex, 0));
}

void AlarmControl::setAlarm1To8(QJsonArray array)
{
    if (array == mAlarm1To8)
        return;
    mAlarm1To8 = array;
    for (int i = 0; i < 8; ++i)
        passFilter(i, array.at(i).toObject().value(QStringLiteral("filter")).toInt());
    emit sigAlarm1To8();
}

void AlarmControl::onAlarm1To8ArgsChange(int alarmIndex, QString type, QVariant val)
{
    if (alarmIndex < 0 || alarmIndex >= 8)
        return;
    while (mAlarm1To8.size() < 8)
        mAlarm1To8.append(QJsonObject { { QStringLiteral("filter"), 0 } });
    QJsonObject number = mAlarm1To8.at(alarmIndex).toObject();
    if (type == QLatin1String("color")) {
        number.insert(type, val.toString());
    } else {
        number.insert(type, val.toInt());
        passFilter(alarmIndex, val.toInt());
    }
    mAlarm1To8.replace(alarmIndex, number);
    mAlarmModel.setLevel1(QStringLiteral("alarm1To8"), mAlarm1To8, true);
    emit sigAlarm1To8();
}

void AlarmControl::setAlarmMessage(QJsonArray rows)
{
    if (rows == mAlarmMessage)
        return;
    mAlarmMessage = rows;
    emit sigAlarmMessage();
}

void AlarmControl::setAlarmState(QList<bool> states)
{
    mAlarmState = states;
    emit sigAlarmState();
}

void AlarmControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
