#include "SystemExternal.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QVariant>

namespace {

// Key, getter and setter of each setting, in the order of the settings file.
struct Entry
{
    const char *key;
    int (SystemExternal::*get)() const;
    void (SystemExternal::*set)(int);
};

const Entry Entries[] = {
    { "voltage1Input", &SystemExternal::getVoltage1Input, &SystemExternal::setVoltage1Input },
    { "voltage2Input", &SystemExternal::getVoltage2Input, &SystemExternal::setVoltage2Input },
    { "alarm1Output", &SystemExternal::getAlarm1Output, &SystemExternal::setAlarm1Output },
    { "alarm2Output", &SystemExternal::getAlarm2Output, &SystemExternal::setAlarm2Output },
    { "alarm3Output", &SystemExternal::getAlarm3Output, &SystemExternal::setAlarm3Output },
    { "alarm4Output", &SystemExternal::getAlarm4Output, &SystemExternal::setAlarm4Output },
    { "alarm5Output", &SystemExternal::getAlarm5Output, &SystemExternal::setAlarm5Output },
    { "alarm6Output", &SystemExternal::getAlarm6Output, &SystemExternal::setAlarm6Output },
    { "alarm7Output", &SystemExternal::getAlarm7Output, &SystemExternal::setAlarm7Output },
    { "alarm8Output", &SystemExternal::getAlarm8Output, &SystemExternal::setAlarm8Output },
    { "extInput1", &SystemExternal::getExtInput1, &SystemExternal::setExtInput1 },
    { "extInput1Start", &SystemExternal::getExtInput1Start, &SystemExternal::setExtInput1Start },
    { "extInput1Stop", &SystemExternal::getExtInput1Stop, &SystemExternal::setExtInput1Stop },
    { "extInput1Start2", &SystemExternal::getExtInput1Start2, &SystemExternal::setExtInput1Start2 },
    { "extInput1Stop2", &SystemExternal::getExtInput1Stop2, &SystemExternal::setExtInput1Stop2 },
    { "extInput2", &SystemExternal::getExtInput2, &SystemExternal::setExtInput2 },
    { "extInput2Start", &SystemExternal::getExtInput2Start, &SystemExternal::setExtInput2Start },
    { "extInput2Stop", &SystemExternal::getExtInput2Stop, &SystemExternal::setExtInput2Stop },
    { "extInput2Start2", &SystemExternal::getExtInput2Start2, &SystemExternal::setExtInput2Start2 },
    { "extInput2Stop2", &SystemExternal::getExtInput2Stop2, &SystemExternal::setExtInput2Stop2 },
    { "extInput3Trigger", &SystemExternal::getExtInput3Trigger,
        &SystemExternal::setExtInput3Trigger },
    { "extInput3TriStart", &SystemExternal::getExtInput3TriStart,
        &SystemExternal::setExtInput3TriStart },
    { "extInput3TriStop", &SystemExternal::getExtInput3TriStop,
        &SystemExternal::setExtInput3TriStop },
    { "extOutputTrigger", &SystemExternal::getExtOutputTrigger,
        &SystemExternal::setExtOutputTrigger },
};

} // namespace

SystemExternal::SystemExternal(QObject *parent)
    : QObject(parent)
{
}

void SystemExternal::init(QQmlApplicationEngine &engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SystemExternal"), this);
}

void SystemExternal::setRootObject(QObject *root)
{
    mRootObject = root;
}

void SystemExternal::initArgs()
{
}

void SystemExternal::initProperty()
{
    for (const Entry &entry : Entries)
        (this->*entry.set)(0);
}

void SystemExternal::loadArgs()
{
    for (const Entry &entry : Entries) {
        const QVariant value = mModel.getLevel1(QLatin1String(entry.key));
        if (value.isValid())
            (this->*entry.set)(value.toInt());
    }
}

void SystemExternal::saveArgs()
{
    const int count = int(sizeof(Entries) / sizeof(Entries[0]));
    for (int i = 0; i < count; ++i)
        mModel.setLevel1(QLatin1String(Entries[i].key), (this->*Entries[i].get)(), i == count - 1);
}

void SystemExternal::setVoltage1Input(int value)
{
    if (mVoltage1Input == value)
        return;
    mVoltage1Input = value;
    emit sigVoltage1Input();
}

void SystemExternal::setVoltage2Input(int value)
{
    if (mVoltage2Input == value)
        return;
    mVoltage2Input = value;
    emit sigVoltage2Input();
}

void SystemExternal::setAlarm1Output(int value)
{
    if (mAlarm1Output == value)
        return;
    mAlarm1Output = value;
    emit sigAlarm1Output();
}

void SystemExternal::setAlarm2Output(int value)
{
    if (mAlarm2Output == value)
        return;
    mAlarm2Output = value;
    emit sigAlarm2Output();
}

void SystemExternal::setAlarm3Output(int value)
{
    if (mAlarm3Output == value)
        return;
    mAlarm3Output = value;
    emit sigAlarm3Output();
}

void SystemExternal::setAlarm4Output(int value)
{
    if (mAlarm4Output == value)
        return;
    mAlarm4Output = value;
    emit sigAlarm4Output();
}

void SystemExternal::setAlarm5Output(int value)
{
    if (mAlarm5Output == value)
        return;
    mAlarm5Output = value;
    emit sigAlarm5Output();
}

void SystemExternal::setAlarm6Output(int value)
{
    if (mAlarm6Output == value)
        return;
    mAlarm6Output = value;
    emit sigAlarm6Output();
}

void SystemExternal::setAlarm7Output(int value)
{
    if (mAlarm7Output == value)
        return;
    mAlarm7Output = value;
    emit sigAlarm7Output();
}

void SystemExternal::setAlarm8Output(int value)
{
    if (mAlarm8Output == value)
        return;
    mAlarm8Output = value;
    emit sigAlarm8Output();
}

void SystemExternal::setExtInput1(int value)
{
    if (mExtInput1 == value)
        return;
    mExtInput1 = value;
    emit sigExtInpurt1();
}

void SystemExternal::setExtInput1Start(int value)
{
    if (mExtInput1Start == value)
        return;
    mExtInput1Start = value;
    emit sigExtInpurt1Start();
}

void SystemExternal::setExtInput1Stop(int value)
{
    if (mExtInput1Stop == value)
        return;
    mExtInput1Stop = value;
    emit sigExtInpurt1Stop();
}

void SystemExternal::setExtInput1Start2(int value)
{
    if (mExtInput1Start2 == value)
        return;
    mExtInput1Start2 = value;
    emit sigExtInpurt1Start2();
}

void SystemExternal::setExtInput1Stop2(int value)
{
    if (mExtInput1Stop2 == value)
        return;
    mExtInput1Stop2 = value;
    emit sigExtInpurt1Stop2();
}

void SystemExternal::setExtInput2(int value)
{
    if (mExtInput2 == value)
        return;
    mExtInput2 = value;
    emit sigExtInpurt2();
}

void SystemExternal::setExtInput2Start(int value)
{
    if (mExtInput2Start == value)
        return;
    mExtInput2Start = value;
    emit sigExtInpurt2Start();
}

void SystemExternal::setExtInput2Stop(int value)
{
    if (mExtInput2Stop == value)
        return;
    mExtInput2Stop = value;
    emit sigExtInpurt2Stop();
}

void SystemExternal::setExtInput2Start2(int value)
{
    if (mExtInput2Start2 == value)
        return;
    mExtInput2Start2 = value;
    emit sigExtInpurt2Start2();
}

void SystemExternal::setExtInput2Stop2(int value)
{
    if (mExtInput2Stop2 == value)
        return;
    mExtInput2Stop2 = value;
    emit sigExtInpurt2Stop2();
}

void SystemExternal::setExtInput3Trigger(int value)
{
    if (mExtInput3Trigger == value)
        return;
    mExtInput3Trigger = value;
    emit sigExtInpurt3Trigger();
}

void SystemExternal::setExtInput3TriStart(int value)
{
    if (mExtInput3TriStart == value)
        return;
    mExtInput3TriStart = value;
    emit sigExtInpurt3TriStart();
}

void SystemExternal::setExtInput3TriStop(int value)
{
    if (mExtInput3TriStop == value)
        return;
    mExtInput3TriStop = value;
    emit sigExtInpurt3TriStop();
}

void SystemExternal::setExtOutputTrigger(int value)
{
    if (mExtOutputTrigger == value)
        return;
    mExtOutputTrigger = value;
    emit sigExtOutputTrigger();
}
