/*
 * Holds the external terminal's settings as integer properties for QML and keeps them in step with
 * a JSON settings object. A table ties each key to its getter, setter and permitted range, and
 * loading, saving and resetting all loop over it. Every setter hands its key and member to take,
 * which refuses or stores the value, and emits its change signal only when take returns true. Call
 * init before initArgs, since loading reads from whichever settings object init selected.
 */
#include "SystemExternal.h"

#include "ArgsSetting.h"

#include <QDebug>
#include <QJsonValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <climits>
#include <cmath>

namespace {

// Key, getter and setter of each setting, in the order of the settings file,
// with the values the pages offer for it.
struct Entry
{
    // Must match the text the setter passes to take, since that text is how the range is found
    // again.
    const char *key;
    int (SystemExternal::*get)() const;
    void (SystemExternal::*set)(int);
    // Lowest and highest accepted value, both included; take enforces them for page input and
    // loaded values alike.
    int min;
    int max;
};

// The full int range, so take never refuses a voltage input. loadArgs also uses the pair to make
// sure a stored number fits an int.
constexpr int AnyMin = INT_MIN;
constexpr int AnyMax = INT_MAX;

// A new setting needs a row here as well as its member, getter, setter and signal. Without the row
// it is neither loaded, saved nor reset by the loops, and take finds no range to check it against.
const Entry Entries[] = {
    { "voltage1Input", &SystemExternal::getVoltage1Input, &SystemExternal::setVoltage1Input, AnyMin,
        AnyMax },
    { "voltage2Input", &SystemExternal::getVoltage2Input, &SystemExternal::setVoltage2Input, AnyMin,
        AnyMax },
    { "alarm1Output", &SystemExternal::getAlarm1Output, &SystemExternal::setAlarm1Output, 0, 1 },
    { "alarm2Output", &SystemExternal::getAlarm2Output, &SystemExternal::setAlarm2Output, 0, 1 },
    { "alarm3Output", &SystemExternal::getAlarm3Output, &SystemExternal::setAlarm3Output, 0, 1 },
    { "alarm4Output", &SystemExternal::getAlarm4Output, &SystemExternal::setAlarm4Output, 0, 1 },
    { "alarm5Output", &SystemExternal::getAlarm5Output, &SystemExternal::setAlarm5Output, 0, 1 },
    { "alarm6Output", &SystemExternal::getAlarm6Output, &SystemExternal::setAlarm6Output, 0, 1 },
    { "alarm7Output", &SystemExternal::getAlarm7Output, &SystemExternal::setAlarm7Output, 0, 1 },
    { "alarm8Output", &SystemExternal::getAlarm8Output, &SystemExternal::setAlarm8Output, 0, 1 },
    { "extInput1", &SystemExternal::getExtInput1, &SystemExternal::setExtInput1, 0, 2 },
    { "extInput1Start", &SystemExternal::getExtInput1Start, &SystemExternal::setExtInput1Start, 0,
        1 },
    { "extInput1Stop", &SystemExternal::getExtInput1Stop, &SystemExternal::setExtInput1Stop, 0, 1 },
    { "extInput1Start2", &SystemExternal::getExtInput1Start2, &SystemExternal::setExtInput1Start2,
        0, 1 },
    { "extInput1Stop2", &SystemExternal::getExtInput1Stop2, &SystemExternal::setExtInput1Stop2, 0,
        1 },
    { "extInput2", &SystemExternal::getExtInput2, &SystemExternal::setExtInput2, 0, 2 },
    { "extInput2Start", &SystemExternal::getExtInput2Start, &SystemExternal::setExtInput2Start, 0,
        1 },
    { "extInput2Stop", &SystemExternal::getExtInput2Stop, &SystemExternal::setExtInput2Stop, 0, 1 },
    { "extInput2Start2", &SystemExternal::getExtInput2Start2, &SystemExternal::setExtInput2Start2,
        0, 1 },
    { "extInput2Stop2", &SystemExternal::getExtInput2Stop2, &SystemExternal::setExtInput2Stop2, 0,
        1 },
    { "extInput3Trigger", &SystemExternal::getExtInput3Trigger,
        &SystemExternal::setExtInput3Trigger, 0, 1 },
    { "extInput3TriStart", &SystemExternal::getExtInput3TriStart,
        &SystemExternal::setExtInput3TriStart, 0, 1 },
    { "extInput3TriStop", &SystemExternal::getExtInput3TriStop,
        &SystemExternal::setExtInput3TriStop, 0, 1 },
    { "extOutputTrigger", &SystemExternal::getExtOutputTrigger,
        &SystemExternal::setExtOutputTrigger, 0, 1 },
};

// Linear search comparing the characters of the key, not the pointers; null when no row has that
// key.
const Entry *entryOf(const char *key)
{
    for (const Entry &entry : Entries) {
        if (qstrcmp(entry.key, key) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

SystemExternal::SystemExternal(QObject *parent)
    : QObject(parent)
{
}

// The settings object is held by plain pointer and not owned, so it must outlive this one. Values
// set before this call went to the built-in model and are not carried over to `settings`.
void SystemExternal::init(QQmlApplicationEngine &engine, ArgsSetting *settings)
{
    // Publishes the object to QML by name; do this before loading pages that refer to it, as a
    // context property set later makes the engine re-evaluate its bindings.
    engine.rootContext()->setContextProperty(QStringLiteral("SystemExternal"), this);
    mSettings = settings ? settings : &mModel;
}

void SystemExternal::setRootObject(QObject *root)
{
    mRootObject = root;
}

void SystemExternal::initArgs()
{
    loadArgs();
}

// Goes through the setters, so each setting that was not already 0 is written to the settings and
// signalled. Zero lies within every range in the table, so none of these calls is refused.
void SystemExternal::initProperty()
{
    for (const Entry &entry : Entries)
        (this->*entry.set)(0);
}

void SystemExternal::loadArgs()
{
    // Tells take not to store: the setters called below would otherwise write each value straight
    // back to where it was just read.
    mLoading = true;
    for (const Entry &entry : Entries) {
        const QJsonValue value = mSettings->json.value(QLatin1String(entry.key));
        // An absent key is normal, so it is skipped without a warning and the member keeps its
        // present value.
        if (value.isUndefined())
            continue;
        // Whole numbers only: a text or a fraction is nothing a page wrote.
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::floor(number) || number < AnyMin
            || number > AnyMax) {
            qWarning() << "terminal settings:" << entry.key << "is not a whole number, not loaded";
            continue;
        }
        (this->*entry.set)(int(number));
    }
    // Must be cleared on the way out, or later changes from the pages would stay in memory and
    // never reach the settings.
    mLoading = false;
}

// Reads through the getters and writes every row, changed or not. This also creates keys for
// settings still at their initial 0, which take never stores because setting 0 again counts as no
// change.
void SystemExternal::saveArgs()
{
    const int count = int(sizeof(Entries) / sizeof(Entries[0]));
    // The last argument is true only for the final row, unlike take, which passes true for its
    // single value.
    for (int i = 0; i < count; ++i)
        mSettings->setLevel1(
            QLatin1String(Entries[i].key), (this->*Entries[i].get)(), i == count - 1);
}

// The common path of all setters. With "extInput1" at 0, a 3 is outside 0 to 2 and leaves the
// member alone, a 2 is stored and returns true, and a second 2 returns false.
bool SystemExternal::take(const char *key, int &member, int value)
{
    // Stops here on an equal value, so there is no write and no signal; this also ends the loop
    // when a two-way QML binding sets back what it was just told.
    if (member == value)
        return false;
    const Entry *entry = entryOf(key);
    // The range is applied only when the key has a row; a key without one is taken unchecked.
    if (entry && (value < entry->min || value > entry->max)) {
        qWarning() << "terminal settings:" << key << value << "refused";
        return false;
    }
    // Assigned before the setter emits, so a slot that calls the getter sees the new value.
    member = value;
    if (!mLoading)
        mSettings->setLevel1(QLatin1String(key), value, true);
    return true;
}

// Its row spans the whole int range, so only an unchanged value is turned away.
void SystemExternal::setVoltage1Input(int value)
{
    if (take("voltage1Input", mVoltage1Input, value))
        emit sigVoltage1Input();
}

void SystemExternal::setVoltage2Input(int value)
{
    if (take("voltage2Input", mVoltage2Input, value))
        emit sigVoltage2Input();
}

// The alarm outputs accept 0 and 1; any other value leaves the member as it was and emits nothing.
void SystemExternal::setAlarm1Output(int value)
{
    if (take("alarm1Output", mAlarm1Output, value))
        emit sigAlarm1Output();
}

void SystemExternal::setAlarm2Output(int value)
{
    if (take("alarm2Output", mAlarm2Output, value))
        emit sigAlarm2Output();
}

void SystemExternal::setAlarm3Output(int value)
{
    if (take("alarm3Output", mAlarm3Output, value))
        emit sigAlarm3Output();
}

void SystemExternal::setAlarm4Output(int value)
{
    if (take("alarm4Output", mAlarm4Output, value))
        emit sigAlarm4Output();
}

void SystemExternal::setAlarm5Output(int value)
{
    if (take("alarm5Output", mAlarm5Output, value))
        emit sigAlarm5Output();
}

void SystemExternal::setAlarm6Output(int value)
{
    if (take("alarm6Output", mAlarm6Output, value))
        emit sigAlarm6Output();
}

void SystemExternal::setAlarm7Output(int value)
{
    if (take("alarm7Output", mAlarm7Output, value))
        emit sigAlarm7Output();
}

void SystemExternal::setAlarm8Output(int value)
{
    if (take("alarm8Output", mAlarm8Output, value))
        emit sigAlarm8Output();
}

// Accepts 0 to 2, unlike the start and stop switches that follow, which take 0 or 1.
void SystemExternal::setExtInput1(int value)
{
    if (take("extInput1", mExtInput1, value))
        emit sigExtInpurt1();
}

void SystemExternal::setExtInput1Start(int value)
{
    if (take("extInput1Start", mExtInput1Start, value))
        emit sigExtInpurt1Start();
}

void SystemExternal::setExtInput1Stop(int value)
{
    if (take("extInput1Stop", mExtInput1Stop, value))
        emit sigExtInpurt1Stop();
}

void SystemExternal::setExtInput1Start2(int value)
{
    if (take("extInput1Start2", mExtInput1Start2, value))
        emit sigExtInpurt1Start2();
}

void SystemExternal::setExtInput1Stop2(int value)
{
    if (take("extInput1Stop2", mExtInput1Stop2, value))
        emit sigExtInpurt1Stop2();
}

// Same range of 0 to 2 as the first input, but stored under its own key, so the two inputs change
// independently.
void SystemExternal::setExtInput2(int value)
{
    if (take("extInput2", mExtInput2, value))
        emit sigExtInpurt2();
}

void SystemExternal::setExtInput2Start(int value)
{
    if (take("extInput2Start", mExtInput2Start, value))
        emit sigExtInpurt2Start();
}

void SystemExternal::setExtInput2Stop(int value)
{
    if (take("extInput2Stop", mExtInput2Stop, value))
        emit sigExtInpurt2Stop();
}

void SystemExternal::setExtInput2Start2(int value)
{
    if (take("extInput2Start2", mExtInput2Start2, value))
        emit sigExtInpurt2Start2();
}

void SystemExternal::setExtInput2Stop2(int value)
{
    if (take("extInput2Stop2", mExtInput2Stop2, value))
        emit sigExtInpurt2Stop2();
}

// Setting the trigger leaves its start and stop switches untouched; each is stored and signalled
// on its own.
void SystemExternal::setExtInput3Trigger(int value)
{
    if (take("extInput3Trigger", mExtInput3Trigger, value))
        emit sigExtInpurt3Trigger();
}

void SystemExternal::setExtInput3TriStart(int value)
{
    if (take("extInput3TriStart", mExtInput3TriStart, value))
        emit sigExtInpurt3TriStart();
}

void SystemExternal::setExtInput3TriStop(int value)
{
    if (take("extInput3TriStop", mExtInput3TriStop, value))
        emit sigExtInpurt3TriStop();
}

// The key given here is the name in the settings, which need not equal the QML property name;
// changing it would leave values already stored under the old key unread.
void SystemExternal::setExtOutputTrigger(int value)
{
    if (take("extOutputTrigger", mExtOutputTrigger, value))
        emit sigExtOutputTrigger();
}
