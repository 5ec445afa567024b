/*
 * Connects the alarm screen with the alarm model, the saved settings and the units. Settings for
 * all alarms are kept in members here, handed to mAlarmModel and saved. Levels and logic belong to
 * a channel or unit and are written to the unit found through mUnitId. init() has to come before
 * setRootObject(), which needs the channel control to connect anything. Choosing a unit and then a
 * channel loads that channel's levels, and later edits go back through setAlarmArgs().
 */
#include "AlarmControl.h"

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/PersistedSetting.h"
#include "control/SettingsInput.h"

#include <QColor>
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
    // Extra entries are dropped as well; {1, 1} becomes {1, 1, 0, 0, 0, 0, 0, 0}.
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

// Heads the unit list but names no unit, so setUnitName() stops before looking one up.
const QString kAllNumbers = QStringLiteral("Alarm1~8");
const QString kPulse = QStringLiteral("Pulse");
const QString kLogic = QStringLiteral("Logic");

} // namespace

AlarmControl::AlarmControl(QObject *parent)
    : QObject(parent)
{
}

void AlarmControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    // QML finds this object by this text, so renaming it breaks the screens that use it.
    engine.rootContext()->setContextProperty(QStringLiteral("AlarmControl"), this);
    mChannelControl = channelControl;
}

void AlarmControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setRootObject"))
        return;
    ChannelModel &registry = mChannelControl->mChannelModel;
    mAlarmModel.setChannelModel(registry);
    // Fills the list once by hand, because the signal connected next reports later changes only.
    setAllUnitName(registry.allUnitName());
    connect(&registry, &ChannelModel::sigUnitNumChange, this, &AlarmControl::onUnitNumChange);
    // A direct connection runs the slot at once, in whichever thread emits the signal; the same
    // holds for the alarm states below.
    connect(&mAlarmModel, &AlarmModel::sigAlarmMsg, this, &AlarmControl::setAlarmMessage,
        Qt::DirectConnection);
    connect(&mAlarmModel, &AlarmModel::sigAlarmState, this, &AlarmControl::setAlarmState,
        Qt::DirectConnection);
    connect(&mAlarmModel, &AlarmModel::sigAlarmSwitchState, this, &AlarmControl::setAlarmSwitch);
    // Signals declared in QML have no C++ member to point to, so they are connected by text. A
    // signature that differs from the QML one shows up only at run time, as a warning and a
    // missing connection.
    connect(root, SIGNAL(changealms(int, QString, QVariant)), this,
        SLOT(onAlarm1To8ArgsChange(int, QString, QVariant)));
    connect(root, SIGNAL(clearalarm()), &mAlarmModel, SLOT(onClearAlarm()));
    connect(root, SIGNAL(alarmcontrol(bool)), this, SLOT(initUI(bool)));
    // The chosen channel is passed as a function, so each call sees the current choice and a new
    // one needs no new connection.
    SettingsInput::followChosenChannel(
        registry, this, [this] { return mSetupChName; }, [this] { refreshAlarmArgs(); });
}

void AlarmControl::initArgs()
{
    loadArgs();
}

void AlarmControl::initProperty()
{
    // The unit and channel choice is dropped first; the setters below then store and announce only
    // what differs from the defaults.
    mUnitId = -1;
    mSetupChName.clear();
    setAlarmSwitch(false);
    setAlarmHold(false);
    setAlarmBuzzer(false);
    setAlarmHistory(1);
    setAlarmCond({ 0, 0, 0, 0, 0, 0, 0, 0 });
    QJsonArray numbers;
    for (int i = 0; i < 8; ++i)
        numbers.append(QJsonObject {
            { QStringLiteral("color"), colordef.at(i) }, { QStringLiteral("filter"), 0 } });
    // Assigned directly, so unlike setAlarm1To8() this passes no filter to the model and emits no
    // signal.
    mAlarm1To8 = numbers;
}

void AlarmControl::loadArgs()
{
    mUnitId = -1;
    mSetupChName.clear();
    // An invalid value means that the key was never saved, and the default applies.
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
    // Also ends the recursion when the model calls back with the value already held.
    if (on == mAlarmSwitch)
        return;
    // Has to change before the model is called. If the model refuses "on", its nested call with
    // false then sees a difference, stores false and emits the signal; the outer call finds false
    // instead of true and returns without saving.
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
    // The key has to match the one loadArgs() reads, or the setting is lost at the next start.
    storeSetting(
        this, mAlarmHold, on, mAlarmModel, "alarmHold",
        [this](bool v) { mAlarmModel.setAlarmHold(v); }, &AlarmControl::sigAlarmHold);
}

void AlarmControl::setAlarmBuzzer(bool on)
{
    storeSetting(
        this, mAlarmBuzzer, on, mAlarmModel, "alarmBuzzer",
        [this](bool v) { mAlarmModel.setAlarmBuzzer(v); }, &AlarmControl::sigAlarmBuzzer);
}

void AlarmControl::setAlarmHistory(int history)
{
    storeSetting(
        this, mAlarmHistory, history, mAlarmModel, "alarmHistory",
        [this](int v) { mAlarmModel.setAlarmHistory(v); }, &AlarmControl::sigAlarmHistory);
}

void AlarmControl::setAlarmCond(QList<int> conditions)
{
    // Padding comes before the comparison, so an empty list equals eight zeros and causes no write
    // or signal.
    const QList<int> eight = eightConditions(conditions);
    if (eight == mAlarmCond)
        return;
    mAlarmCond = eight;
    mAlarmModel.setAlarmCond(eight);
    mAlarmModel.setLevel1(QStringLiteral("alarmCond"), intArray(eight), true);
    emit sigAlarmCond();
}

// filterIndex is a position in ALARM_FILTER, not a number of hits.
void AlarmControl::passFilter(int number, int filterIndex)
{
    // An index the table lacks counts as 0 hits, which the model takes as 1.
    mAlarmModel.setFilter(number, ALARM_FILTER.value(filterIndex, 0));
}

// Takes over a whole array, as loadArgs() does, without saving it; onAlarm1To8ArgsChange() is the
// path that saves.
void AlarmControl::setAlarm1To8(QJsonArray array)
{
    if (array == mAlarm1To8)
        return;
    mAlarm1To8 = array;
    // Runs over all eight numbers whatever the array's size: an entry that is absent or has no
    // "filter" reads as index 0.
    for (int i = 0; i < 8; ++i)
        passFilter(i, array.at(i).toObject().value(QStringLiteral("filter")).toInt());
    emit sigAlarm1To8();
}

void AlarmControl::onAlarm1To8ArgsChange(int alarmIndex, QString type, QVariant val)
{
    if (alarmIndex < 0 || alarmIndex >= 8)
        return;
    // Fills up to eight entries, because replace() below needs an existing position.
    while (mAlarm1To8.size() < 8)
        mAlarm1To8.append(QJsonObject { { QStringLiteral("filter"), 0 } });
    // This is a copy; the change takes effect only when replace() puts it back.
    QJsonObject number = mAlarm1To8.at(alarmIndex).toObject();
    if (type == QLatin1String("color")) {
        // Checked before anything is changed, so a refused colour leaves both the array and the
        // saved setting as they were.
        if (!QColor::isValidColor(val.toString())) {
            qWarning() << "onAlarm1To8ArgsChange refused: no colour" << val;
            return;
        }
        number.insert(type, val.toString());
    } else {
        // Any type other than "color" ends up here and is also passed on as a filter index.
        number.insert(type, val.toInt());
        passFilter(alarmIndex, val.toInt());
    }
    mAlarm1To8.replace(alarmIndex, number);
    mAlarmModel.setLevel1(QStringLiteral("alarm1To8"), mAlarm1To8, true);
    emit sigAlarm1To8();
}

void AlarmControl::setAlarmMessage(QJsonArray rows)
{
    // Unchanged rows stop here, which spares the screen a pointless update.
    if (rows == mAlarmMessage)
        return;
    mAlarmMessage = rows;
    emit sigAlarmMessage();
}

void AlarmControl::setAlarmState(QList<bool> states)
{
    mAlarmState = states;
    // Emitted on each call, even when the states are the same as before.
    emit sigAlarmState();
}

// ---- units, channels and their alarms --------------------------------------

QSharedPointer<UnitBase> AlarmControl::chosenUnit(const char *operation) const
{
    // May be null, so callers test the result. Holding the shared pointer keeps the unit alive
    // until the operation ends.
    return SettingsInput::liveUnit(mChannelControl, mUnitId, operation);
}

QStringList AlarmControl::getAllUnitName()
{
    // Works on a copy, so "Pulse" is hidden from this list while mAllUnitName keeps it and
    // setUnitName() still accepts it.
    QStringList names = mAllUnitName;
    names.removeAll(kPulse);
    return names;
}

void AlarmControl::setAllUnitName(QStringList names)
{
    // The list came by value, so the caller's own list does not get the extra entry.
    names.prepend(kAllNumbers);
    mAllUnitName = names;
    emit sigAllUnitName();
}

void AlarmControl::onUnitNumChange(QStringList units, QString)
{
    setAllUnitName(units);
}

void AlarmControl::setUnitName(QString name)
{
    if (name == mUnitName)
        return;
    mUnitName = name;
    emit sigUnitName();
    if (name == kAllNumbers)
        return;
    // The name is already stored and announced. If no unit is found, the channel list stays that
    // of the previous choice.
    const QSharedPointer<UnitBase> unit
        = SettingsInput::unitByName(mChannelControl, name, mUnitId, "setUnitName");
    if (!unit)
        return;
    setAllChName(unit->channelName());
    if (name == kPulse)
        emit sigPulseLogic(unit->pulseLogicState());
}

void AlarmControl::setAllChName(QStringList names)
{
    if (names == mAllChName)
        return;
    mAllChName = names;
    emit sigAllChName();
}

void AlarmControl::setSetupChName(QString name)
{
    // Set before setAlarmArgs() is called, because that writes to the channel named here. There is
    // no test for an equal name, so choosing the same channel again reloads its levels.
    mSetupChName = name;
    if (const QSharedPointer<UnitBase> unit = chosenUnit("setSetupChName")) {
        // "Logic" is not a channel: it shows the logic table of the whole unit, wrapped as "array"
        // to fit the same property.
        if (name == kLogic)
            setAlarmArgs(QJsonObject { { QStringLiteral("array"), unit->alarmLogicSetupData() } });
        else if (unit->channelMessage(name))
            setAlarmArgs(unit->alarmSetupData(name));
    }
    emit sigSetupChName();
}

// Renews the copy shown without going through setAlarmArgs(), so what was just read is not written
// back to the unit and its file.
void AlarmControl::refreshAlarmArgs()
{
    const QSharedPointer<UnitBase> unit = chosenUnit("refreshAlarmArgs");
    if (SettingsInput::renewCopy(
            unit.data(), mSetupChName, mAlarmArgs,
            [](UnitBase &u) {
                return QJsonObject { { QStringLiteral("array"), u.alarmLogicSetupData() } };
            },
            [](UnitBase &u, const QString &ch) { return u.alarmSetupData(ch); }))
        emit sigAlarmArgs();
}

void AlarmControl::setAlarmArgs(QJsonObject args)
{
    if (args == mAlarmArgs)
        return;
    // Tested before anything is stored, so an infinite or NaN level reaches neither the unit nor
    // its file.
    if (!SettingsInput::allFinite(args)) {
        qWarning() << "setAlarmArgs refused: a level is not a finite number" << args;
        return;
    }
    mAlarmArgs = args;
    // Logic data is only shown from here; changes to it arrive through setLogicCondition() and
    // setLogicPattern().
    if (mSetupChName != kLogic) {
        if (!SettingsInput::hasChannelControl(mChannelControl, "setAlarmArgs"))
            return;
        const QSharedPointer<UnitBase> unit = chosenUnit("setAlarmArgs");
        if (unit && unit->channelMessage(mSetupChName)) {
            unit->setAlarmSetupData(mSetupChName, args);
            // The spelling of this suffix is part of the saved key, as in "U1-2_ALAEM_ARGS".
            // Changing it would leave levels already saved under the old key unread.
            unit->setLevel1<QJsonObject>(mSetupChName + QStringLiteral("_ALAEM_ARGS"), args, false);
            unit->writeFile();
        }
    }
    emit sigAlarmArgs();
}

void AlarmControl::setCopyData(QJsonObject data)
{
    mCopyData = data;
    // Without a unit nothing is copied and sigCopyData is not emitted, though mCopyData already
    // holds the new data.
    const QSharedPointer<UnitBase> unit = chosenUnit("setCopyData");
    if (!unit)
        return;
    // The copied levels follow each target's own range.
    SettingsInput::copyWithinUnit(*unit, data, &UnitBase::alarmCopyData,
        [this](const QString &target) {
            mChannelControl->mChannelModel.copiedToChannel(quint16(mUnitId), target);
        });
    emit sigCopyData();
}

// "ALMIndex-<alarm number 0-7>-<condition byte>"
void AlarmControl::setLogicCondition(QString text)
{
    // Kept even when the text is refused below. "ALMIndex-2-255" sets entry 2 of the unit's
    // conditions to 255; the first field is not checked.
    mLogicCondition = text;
    const QStringList fields = text.split(QLatin1Char('-'));
    // Too few fields end the call silently, while a number out of range is logged.
    if (fields.size() <= 2)
        return;
    qInfo() << "setLogicCondition" << text << mUnitId << fields;
    int number = 0;
    int condition = 0;
    if (!SettingsInput::intField(fields, 1, 0, 7, number)
        || !SettingsInput::intField(fields, 2, 0, 255, condition)) {
        qWarning() << "setLogicCondition refused:" << text;
        return;
    }
    if (const QSharedPointer<UnitBase> unit = chosenUnit("setLogicCondition")) {
        // The range check has already passed, so the lock covers just the one assignment.
        UnitWriteLocker lock(unit.data());
        unit->mAlarmLogicCond[size_t(number)] = quint8(condition);
    }
}

// "ALMIndex-<alarm number 0-7>-<channel>-<logic byte>"
void AlarmControl::setLogicPattern(QString text)
{
    mLogicPattern = text;
    // The channel must be a name without a dash, such as "P3", since a dash would split it into
    // two fields. "ALMIndex-2-P3-1" sets the logic of alarm 2 on P3 to 1.
    const QStringList fields = text.split(QLatin1Char('-'));
    if (fields.size() <= 3)
        return;
    qInfo() << "setLogicPattern" << text;
    const QSharedPointer<UnitBase> unit = chosenUnit("setLogicPattern");
    if (!unit)
        return;
    int number = 0;
    int logic = 0;
    // Looked up before the numbers are checked; an unknown channel is refused with the same
    // warning as a bad number.
    ChMessage *ch = unit->channelMessage(fields.at(2));
    if (!ch || !SettingsInput::intField(fields, 1, 0, 7, number)
        || !SettingsInput::intField(fields, 3, 0, 255, logic)) {
        qWarning() << "setLogicPattern refused:" << text;
        return;
    }
    {
        // The inner block releases the write lock before alarmLogicSetupData() reads the unit
        // again for the log.
        UnitWriteLocker lock(unit.data());
        ch->alarms[size_t(number)].logic = quint8(logic);
    }
    qInfo() << "setLogicPattern" << unit->alarmLogicSetupData();
}

// Called by the root's alarmcontrol signal; false only leaves a log line.
void AlarmControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
    // What changed while the screen was closed shows when it opens.
    if (state)
        refreshAlarmArgs();
}
