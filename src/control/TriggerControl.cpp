/*
 * Holds the trigger settings that the QML screens bind to and carries each change on to the
 * trigger model, its file, the units or the driver. init has to come before setRootObject, which
 * needs the channel control to connect the signals, and initArgs fills the settings through the
 * same setters the pages use. Channel settings take another way: setUnitName picks the unit,
 * setSetupChName fetches the channel's data from it, and setSetupData writes them back. The
 * trigger switch and the pre-trigger parts pass through refusedDuringRun before anything changes.
 */
#include "TriggerControl.h"

#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/PersistedSetting.h"
#include "control/RunLock.h"
#include "control/SettingsInput.h"
#include "protocol/ControlProtocol.h"

#include <QDebug>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <limits>

namespace {

const QString kPulse = QStringLiteral("Pulse");
// Not looked up as a channel: it selects the unit's logic settings in place of one channel's.
const QString kLogic = QStringLiteral("Logic");

// Works on its own copy, so the caller's list keeps its entries.
QStringList withoutPulse(QStringList names)
{
    names.removeAll(kPulse);
    return names;
}

} // namespace

TriggerControl::TriggerControl(QObject *parent)
    : QObject(parent)
{
}

// Keeps a plain pointer without taking ownership, so the channel control must outlive this object.
void TriggerControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("TriggerControl"), this);
    mChannelControl = channelControl;
}

// Meant to be called once: the connections are not unique, and a second call would make each
// signal arrive twice. Without a channel control only the root is kept and nothing is connected.
void TriggerControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setRootObject"))
        return;
    ChannelModel &registry = mChannelControl->mChannelModel;
    mTriggerModel.setChannelModel(&registry);
    mAllUnitName = registry.allUnitName();
    connect(&registry, &ChannelModel::sigUnitNumChange, this, &TriggerControl::onUnitNumChange);
    connect(this, &TriggerControl::sigTestState, this, [this](bool state) {
        if (state)
            mTriggerModel.testStart();
        else
            mTriggerModel.testStop();
    });
    connect(
        &mTriggerModel, &TriggerModel::sigPreTrigMaxTime, this, &TriggerControl::setPreTrigMaxTime);
    // The root's signals are known only at run time, hence the string form; a misspelt name shows
    // up as a warning at run time and not as a compile error. The manual trigger is relayed from
    // signal to signal.
    connect(root, SIGNAL(sigManualTrig()), this, SIGNAL(sigManualTrig()));
    connect(root, SIGNAL(triggercontrol(bool)), this, SLOT(initUI(bool)));
    // The channel name is passed as a function and not as a value, because mSetupChName changes
    // with each choice on the page.
    SettingsInput::followChosenChannel(
        registry, this, [this] { return mSetupChName; }, [this] { refreshSetupData(); });
}

void TriggerControl::initArgs()
{
    // At start the members already hold these values, so setTrigTiming and the pre-trigger setters
    // return before writing and the stored keys survive for loadArgs. Called once other values are
    // in force, those setters write zeros over the keys.
    initProperty();
    loadArgs();
}

void TriggerControl::initProperty()
{
    // Goes through the ordinary setters, so during a run a switch or pre-trigger part that would
    // change is refused here too.
    setTrigSwitch(false);
    setTrigTiming(0);
    setPreTrigDay(0);
    setPreTrigHour(0);
    setPreTrigMin(0);
    setPreTrigSec(0);
    setStartConditon(0);
    setStopConditon(0);
    setExtTrigSwitch(false);
}

void TriggerControl::loadArgs()
{
    using namespace SettingsInput;
    // A value no page offers (a remote peer could once store any) falls
    // back to the default: the edge, for one, goes to the driver as it is.
    auto intOf = [this](const char *key, const IntRange &range) {
        return storedInt(mTriggerModel, QLatin1String(key), range, 0);
    };
    const QVariant on = mTriggerModel.getLevel1(QStringLiteral("trigSwitch"));
    // A key that was never stored gives an invalid QVariant, which counts as off.
    setTrigSwitch(on.isValid() ? on.toBool() : false);
    setTrigTiming(intOf("trigTiming", kTrigTiming));
    setPreTrigDay(intOf("preTrigDay", kPreTrigPart));
    setPreTrigHour(intOf("preTrigHour", kPreTrigPart));
    setPreTrigMin(intOf("preTrigMin", kPreTrigPart));
    setPreTrigSec(intOf("preTrigSec", kPreTrigPart));
    setStartConditon(intOf("startConditon", kCondition));
    setStopConditon(intOf("stopConditon", kCondition));
    const QVariant external = mTriggerModel.getLevel1(QStringLiteral("extTrigSwitch"));
    setExtTrigSwitch(external.isValid() && external.toInt() != 0);
    setExtTrigSlope(intOf("extTrigSlope", kExtTrigSlope));
}

// Looks the unit up anew at each call, since units come and go. The shared pointer keeps the unit
// alive while the caller works with it, so test it for null and do not store it.
QSharedPointer<UnitBase> TriggerControl::chosenUnit(const char *operation) const
{
    return SettingsInput::liveUnit(mChannelControl, mUnitId, operation);
}

// ---- units and channels ----------------------------------------------------

QStringList TriggerControl::getAllUnitName()
{
    // Filtered on reading as well, because setRootObject and setAllUnitName store their list as it
    // comes.
    return withoutPulse(mAllUnitName);
}

void TriggerControl::setAllUnitName(QStringList names)
{
    if (names == mAllUnitName)
        return;
    mAllUnitName = names;
    emit sigAllUnitName();
}

void TriggerControl::onUnitNumChange(QStringList units, QString)
{
    mAllUnitName = withoutPulse(units);
}

void TriggerControl::setAllChName(QStringList names)
{
    if (names == mAllChName)
        return;
    mAllChName = names;
    emit sigAllChName();
}

void TriggerControl::setUnitName(QString name)
{
    qInfo() << "setUnitName" << name;
    mUnitName = name;
    // mUnitId is filled in by this call and nowhere else in the class; chosenUnit, and with it
    // every per-channel setter, depends on it.
    const QSharedPointer<UnitBase> unit
        = SettingsInput::unitByName(mChannelControl, name, mUnitId, "setUnitName");
    if (!unit)
        return;
    // The channel list is renewed before sigPulseLogic, so a page that handles the signal already
    // finds the pulse unit's channels.
    setAllChName(unit->channelName());
    if (name == kPulse)
        emit sigPulseLogic(unit->pulseLogicState());
}

void TriggerControl::setSetupChName(QString name)
{
    // Set before the data are fetched, because setSetupData writes to the channel named here;
    // otherwise the new channel's data would go to the previous one.
    mSetupChName = name;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setSetupChName"))
        return;
    if (const QSharedPointer<UnitBase> unit = chosenUnit("setSetupChName")) {
        // A name that the unit does not know leaves the old setup data in place, though the change
        // of name is still announced.
        if (name == kLogic)
            setSetupData(unit->logicSetupData());
        else if (unit->channelMessage(name))
            setSetupData(unit->setupData(name));
    }
    emit sigSetupChName();
}

// Does not go through setSetupData, which would write the data just read back to the unit and its
// file.
void TriggerControl::refreshSetupData()
{
    const QSharedPointer<UnitBase> unit = chosenUnit("refreshSetupData");
    if (SettingsInput::renewCopy(
            unit.data(), mSetupChName, mSetupData,
            [](UnitBase &u) { return u.logicSetupData(); },
            [](UnitBase &u, const QString &ch) { return u.setupData(ch); }))
        emit sigSetupData();
}

void TriggerControl::setSetupData(QJsonObject data)
{
    // Tested before anything is assigned, so a refused set leaves the page's last good copy in
    // place and sends no signal.
    if (!SettingsInput::allFinite(data)) {
        qWarning() << "setSetupData refused: a level is not a finite number" << data;
        return;
    }
    mSetupData = data;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setSetupData"))
        return;
    // Logic data are only kept and announced here; the logic conditions reach the unit through the
    // setLogic methods.
    if (mSetupChName != kLogic) {
        const QSharedPointer<UnitBase> unit = chosenUnit("setSetupData");
        if (unit && unit->channelMessage(mSetupChName)) {
            unit->setSetupData(mSetupChName, data);
            QJsonObject stored;
            // Read back from the unit after setting, so the file gets what the unit holds and not
            // what the page sent. For channel "CH1" the key is "CH1_TRIG_ARGS".
            unit->allTrigArgs(mSetupChName, stored);
            unit->setLevel1<QJsonObject>(
                mSetupChName + QStringLiteral("_TRIG_ARGS"), stored, false);
            unit->writeFile();
        }
    }
    emit sigSetupData();
}

void TriggerControl::setCopyData(QJsonObject data)
{
    mCopyData = data;
    const QSharedPointer<UnitBase> unit = chosenUnit("setCopyData");
    if (!unit)
        return;
    // The copied levels follow each target's own range.
    SettingsInput::copyWithinUnit(*unit, data, &UnitBase::copySetupData,
        [this](const QString &target) {
            // chosenUnit returned a unit, so mChannelControl cannot be null here.
            mChannelControl->mChannelModel.copiedToChannel(quint16(mUnitId), target);
        });
}

// ---- the pulse unit's logic trigger -----------------------------------------

void TriggerControl::setLogicStart(int condition)
{
    mLogicStart = condition;
    if (const QSharedPointer<UnitBase> unit = chosenUnit("setLogicStart")) {
        // Held just for the assignment, so code that reads the condition under the unit's lock
        // does not meet a change half-way. The member above is set even when no unit is chosen.
        UnitWriteLocker lock(unit.data());
        unit->mLogicStartCond = condition;
    }
}

void TriggerControl::setLogicStop(int condition)
{
    mLogicStop = condition;
    if (const QSharedPointer<UnitBase> unit = chosenUnit("setLogicStop")) {
        UnitWriteLocker lock(unit.data());
        unit->mLogicStopCond = condition;
    }
}

void TriggerControl::setLogicStartCond(QString text)
{
    mLogicStartCond = text;
    setLogicByte(text, true);
}

void TriggerControl::setLogicStopCond(QString text)
{
    mLogicStopCond = text;
    setLogicByte(text, false);
}

// "P3-200" splits into "P3" and "200" and sets that channel's byte to 200. "P3-256" is out of
// range and "P3" alone has no value field, so both are logged and refused.
void TriggerControl::setLogicByte(const QString &text, bool start)
{
    const char *operation = start ? "setLogicStartCond" : "setLogicStopCond";
    const QSharedPointer<UnitBase> unit = chosenUnit(operation);
    if (!unit)
        return;
    const QStringList fields = text.split(QLatin1Char('-'));
    int value = 0;
    ChMessage *ch = fields.size() >= 2 ? unit->channelMessage(fields.at(0)) : nullptr;
    if (!ch || !ch->trigger || !SettingsInput::intField(fields, 1, 0, 255, value)) {
        qWarning() << operation << "refused:" << text;
        return;
    }
    // Taken after all tests, so refused text never holds up the unit. The range 0 to 255 was
    // checked above, so the casts to quint8 lose nothing.
    UnitWriteLocker lock(unit.data());
    if (start)
        ch->trigger->logicStart = quint8(value);
    else
        ch->trigger->logicStop = quint8(value);
}

// ---- the settings of trigger.conf -----------------------------------------

void TriggerControl::promptRunLock() const
{
    promptRunLocked();
}

// Without a channel control no run can be known of, so the change goes through.
bool TriggerControl::refusedDuringRun(const char *setting, const QVariant &value) const
{
    // The hub tells the channel registry of a run and of monitor mode.
    return refusedWhileLocked(
        mChannelControl && mChannelControl->mChannelModel.getTestState(), setting, value);
}

void TriggerControl::setTrigSwitch(bool on)
{
    // Only a real change is refused; setting the present value again during a run brings up no
    // prompt.
    if (on != mTrigSwitch && refusedDuringRun("trigSwitch", on))
        return;
    storeSetting(
        this, mTrigSwitch, on, mTriggerModel, "trigSwitch",
        [this](bool v) { mTriggerModel.setTrigSwitch(v); }, &TriggerControl::sigTrigSwitch);
}

void TriggerControl::setTrigTiming(int timing)
{
    if (timing == mTrigTiming)
        return;
    mTrigTiming = timing;
    if (!SettingsInput::hasChannelControl(mChannelControl, "setTrigTiming"))
        return;
    mTriggerModel.setTrigTiming(timing);
    mTriggerModel.setLevel1(QStringLiteral("trigTiming"), timing, true);
    emit sigTrigTiming();
}

// One day, 2 hours, 3 minutes and 4 seconds give 86400 + 7200 + 180 + 4 = 93784. The sum is made
// in 64 bits because 24856 days already exceed INT_MAX; such totals are held to INT_MAX and
// negative ones to 0.
int TriggerControl::preTrigSeconds(int days, int hours, int minutes, int seconds)
{
    const qint64 total
        = qint64(days) * 86400 + qint64(hours) * 3600 + qint64(minutes) * 60 + qint64(seconds);
    return int(qBound<qint64>(0, total, std::numeric_limits<int>::max()));
}

// Shared by the four parts: the reference picks the member, the key its place in the file and the
// member pointer its change signal.
void TriggerControl::setPreTrigPart(
    int &part, int value, const char *key, void (TriggerControl::*notify)())
{
    if (value == part || refusedDuringRun(key, value))
        return;
    // Must precede the total, which is computed from the members. Each part announces its own
    // total, so loading 1 day and 2 hours sends 86400 and then 93600.
    part = value;
    // The total goes out before the key is written.
    emit sigPreTrigTime(preTrigSeconds(mPreTrigDay, mPreTrigHour, mPreTrigMin, mPreTrigSec));
    mTriggerModel.setLevel1(QLatin1String(key), value, true);
    emit(this->*notify)();
}

void TriggerControl::setPreTrigDay(int days)
{
    setPreTrigPart(mPreTrigDay, days, "preTrigDay", &TriggerControl::sigPreTrigDay);
}

void TriggerControl::setPreTrigHour(int hours)
{
    setPreTrigPart(mPreTrigHour, hours, "preTrigHour", &TriggerControl::sigPreTrigHour);
}

void TriggerControl::setPreTrigMin(int minutes)
{
    setPreTrigPart(mPreTrigMin, minutes, "preTrigMin", &TriggerControl::sigPreTrigMin);
}

void TriggerControl::setPreTrigSec(int seconds)
{
    setPreTrigPart(mPreTrigSec, seconds, "preTrigSec", &TriggerControl::sigPreTrigSec);
}

void TriggerControl::setStartConditon(int condition)
{
    // The key must be spelled as in loadArgs, "startConditon" included; a change in one place
    // alone would lose the stored setting.
    storeSetting(
        this, mStartConditon, condition, mTriggerModel, "startConditon",
        [this](int v) { mTriggerModel.setStartConditon(v); }, &TriggerControl::sigStartConditon);
}

void TriggerControl::setStopConditon(int condition)
{
    storeSetting(
        this, mStopConditon, condition, mTriggerModel, "stopConditon",
        [this](int v) { mTriggerModel.setStopConditon(v); }, &TriggerControl::sigStopConditon);
}

void TriggerControl::setExtTrigSwitch(bool on)
{
    storeSetting(
        this, mExtTrigSwitch, on, mTriggerModel, "extTrigSwitch",
        [this](bool v) { mTriggerModel.setExtTrigSwitch(v); }, &TriggerControl::sigExtTrigSwitch);
}

void TriggerControl::setExtTrigSlope(int slope)
{
    // A first edge of 0 equals the member's initial value, and only the flag lets it through to
    // the driver. After that an unchanged edge is not sent again.
    if (mExtTrigSlopeSent && slope == mExtTrigSlope)
        return;
    mExtTrigSlope = slope;
    mExtTrigSlopeSent = true;
    qInfo() << "setExtTrigSlope" << slope;
    ControlProtocol::getInstance()->execLinux(ORDER_EXT_TRIG_MODE, slope, 0);
    mTriggerModel.setLevel1(QStringLiteral("extTrigSlope"), slope, true);
    emit sigExtTrigSlope();
}

// Neither stored nor subject to the run lock: the list comes from the model's signal and is only
// passed on to the page.
void TriggerControl::setPreTrigMaxTime(QList<int> time)
{
    if (time == mPreTrigMaxTime)
        return;
    mPreTrigMaxTime = time;
    qInfo() << "setPreTrigMaxTime" << time;
    emit sigPreTrigMaxTime();
}

void TriggerControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
    // What changed while the screen was closed shows when it opens.
    if (state)
        refreshSetupData();
}
