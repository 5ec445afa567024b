/*
 * Carries the settings of one chosen channel, and the rows of a unit's list page, between the QML
 * pages and the channel model. Choosing a unit leads on to choosing a channel: setUnitName fills
 * the choice lists and ends in setChName, which runs the channel's stored values through the same
 * setters that the page uses. A typical input setter refuses a change during a run, keeps the
 * value, hands it to the model through persist and signals the page. mShowingStored tells a stored
 * value being shown from a change by the user, and mTestState says that a run is on. init has to
 * come before setRootObject, which makes the connections. Zero adjustment is a separate exchange
 * that ends either with the protocol's answer or with a timer.
 */
#include "ChannelControl.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "control/RunLock.h"
#include "control/ScreenControl.h"
#include "control/WaveControl.h"
#include "protocol/ControlProtocol.h"
#include "rpc/KespPort.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/WavePaintedItem.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScopedValueRollback>

#include <cmath>

namespace {

// The page name that stands for the single-channel settings; another name given to initSubModualUI
// is taken as a unit whose channels are listed.
const QString kIndividual = QStringLiteral("Individual");

const char *boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

// The label lists set here are the choices a page can offer before a channel is chosen.
ChannelControl::ChannelControl(QObject *parent)
    : QObject(parent)
    , mChannelModel(parent)
    , allCountMethod(COUNT_METHOD_LABEL)
    , allSlope(SLOPE_LABEL)
    , allThreshold(THRESHOLD_LABEL)
    , allTiming(TIMING_LABEL)
    , allZoom(ZOOM_MULTIPLE_LABEL)
{
    // One timeout for each zero adjustment: a repeating timer would go on firing after the failure
    // was reported.
    mZeroTimer.setSingleShot(true);
    // Relays the model's news about levels and limits only for real changes. While setChName shows
    // a channel again, its setters reach the model too, and passing that on would report a change
    // nobody made.
    connect(&mChannelModel, &ChannelModel::sigLevelsToLimits, this,
        [this](const QString &name, const QStringList &levels, double lower, double upper,
            const QString &units, bool copied) {
            if (!mShowingStored)
                emit sigLevelsToLimits(name, levels, lower, upper, units, copied);
        });
}

ChannelControl::~ChannelControl() = default;

void ChannelControl::init(QQmlApplicationEngine &engine, ScreenControl *screenControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("ChannelControl"), this);
    mScreenControl = screenControl;
}

// Needs the screen control from init; without it the method returns before a single connection is
// made. Call it once, because a plain connect made twice runs its slot twice per signal.
void ChannelControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mScreenControl) {
        qInfo() << "setRootObject"
                << "mScreenControl is null";
        return;
    }
    mScreenControl->setChModel(&mChannelModel);

    connect(&mChannelModel, &ChannelModel::sigOnlyInputData, this, &ChannelControl::onOnlyInputData);
    connect(
        &mChannelModel, &ChannelModel::sigOnlyDisplayData, this, &ChannelControl::onOnlyDisplayData);
    connect(&mChannelModel, &ChannelModel::sigListBurnOut, this, &ChannelControl::onListBurnOut);
    connect(&mChannelModel, &ChannelModel::sigUnitChange, this, &ChannelControl::onUnitChange);
    connect(ControlProtocol::getInstance(), &ControlProtocol::sigZeroAdjustEnd, this,
        &ChannelControl::onZeroAdjustEnd);
    connect(&mZeroTimer, &QTimer::timeout, this, &ChannelControl::onZeroAdjustTimeout);

    if (root) {
        // The signals are declared in QML and known only at run time, hence the text form of
        // connect. The signatures must match the QML ones exactly; a mismatch shows up as a
        // run-time warning, not as a build error.
        connect(root, SIGNAL(channelcontrol(bool)), this, SLOT(initUI(bool)));
        connect(root, SIGNAL(contchange(QString, QString, QString, QVariant)), this,
            SLOT(onContChange(QString, QString, QString, QVariant)));
        connect(root, SIGNAL(subunittype(QString, int)), this, SLOT(initSubModualUI(QString, int)));
        connect(root, SIGNAL(zero()), this, SLOT(onZeroAdjust()));
    }

    connect(&mChannelModel, &ChannelModel::sigChColor, this, &ChannelControl::onModelChColor);
    if (WavePaintedItem *item = mScreenControl->getWaveItem()) {
        connect(&mChannelModel, &ChannelModel::sigYRange, item, &WavePaintedItem::sigSetYAxisRange);
        connect(item, &WavePaintedItem::sigChZeroPos, this, &ChannelControl::onChZeroPos);
    }
}

void ChannelControl::initArgs()
{
    loadArgs();
}

// Restores the stored selection. Both names are read before setUnitName is called, because that
// call gives the model a new "m_unitName", and the stored choice then lives on only in
// mLoadUnitName and mLoadChName.
void ChannelControl::loadArgs()
{
    mUnitId = -1;
    mInputType = -1;
    mChannelModel.initPulseAndWaveOper();
    const QStringList units = mChannelModel.getAllUnitName();
    if (units.isEmpty())
        return;
    const QJsonObject stored = mChannelModel.json;
    if (stored.contains(QStringLiteral("m_unitName")))
        mLoadUnitName = stored.value(QStringLiteral("m_unitName")).toString();
    if (stored.contains(QStringLiteral("m_chName")))
        mLoadChName = stored.value(QStringLiteral("m_chName")).toString();

    // Only the first unit of the list is compared. A stored name that differs from it stays
    // pending until onUnitChange reports a unit of that name.
    if (units.first() == mLoadUnitName) {
        setUnitName(mLoadUnitName);
        // setUnitName has already chosen a channel of the unit, the current or the first one; this
        // second call moves on to the stored channel, and it needs the mUnitId set by the first.
        setChName(mLoadChName);
        mLoadUnitName.clear();
        mLoadChName.clear();
        return;
    }
    // The stored unit is not there yet (a card slot reports later): show the
    // first unit meanwhile and keep the stored selection pending.
    setUnitName(units.first());
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    if (unit)
        setChName(unit->channelName().value(0));
}

// Drops the pending selection, so that a unit reported later no longer takes the page away from
// what is chosen now.
void ChannelControl::clearLoadName()
{
    mLoadUnitName.clear();
    mLoadChName.clear();
}

// The model is reset first, because choosing the first unit and channel afterwards reads the
// settings from the model's records. With no units the selection ends at mUnitId -1.
void ChannelControl::initProperty()
{
    mUnitId = -1;
    mInputType = -1;
    mChannelModel.initProperty();
    emit sigChPanelClose();
    const QStringList units = mChannelModel.getAllUnitName();
    if (units.isEmpty())
        return;
    setUnitName(units.first());
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    if (unit)
        setChName(unit->channelName().value(0));
}

void ChannelControl::saveArgs()
{
}

// The run state is held twice: here for the setters, persist, initUI and zero adjustment, and in
// the model for its own checks. Set it through this method so that the two agree.
void ChannelControl::setTestState(bool state)
{
    mTestState = state;
    mChannelModel.setTestState(state);
}

void ChannelControl::promptRunLock() const
{
    promptRunLocked();
}

// True means that the caller must drop the change; the user has then been told. Stored values
// being shown pass even during a run, since they go through the same setters without changing
// anything.
bool ChannelControl::refusedDuringRun(const char *field) const
{
    if (!mTestState || mShowingStored || !ChannelModel::lockedWhileRunning(QLatin1String(field)))
        return false;
    refuseRunLocked(QLatin1String(field));
    return true;
}

// Signals the property although it did not change, so that the page reads the old value again and
// drops what the user entered. Call it before assigning the member, or the page would read the
// refused value.
bool ChannelControl::refusedDuringRun(const char *field, void (ChannelControl::*notify)())
{
    if (!refusedDuringRun(field))
        return false;
    emit(this->*notify)();
    return true;
}

// Counts from the next zero adjustment on; a timer already running keeps the interval it was
// started with.
void ChannelControl::setZeroTimeoutMs(int ms)
{
    mZeroTimeoutMs = ms;
}

int ChannelControl::zeroTimeoutMs() const
{
    return mZeroTimeoutMs;
}

bool ChannelControl::isShowEnabled() const
{
    return MessageWin::getInstance()->getIsShow();
}

void ChannelControl::persist(const QString &field, const QVariant &value)
{
    // During a run only the stored settings of a channel are shown again
    // here (a change was refused before): nothing of them to write back.
    if (mTestState && ChannelModel::lockedWhileRunning(field))
        return;
    // Addressed by the current selection, so unitName and chName must already name the channel
    // that the value belongs to.
    mChannelModel.listValChange(unitName, chName, field, value, true);
}

// ---- choice lists -----------------------------------------------------------

void ChannelControl::setAllUnitName(const QStringList &list)
{
    // An empty list is ignored, which keeps the last list and the last chosen unit.
    if (list.isEmpty())
        return;
    if (allUnitName != list)
        allUnitName = list;
    emit sigAllUnitName();
    // Runs even when the list is unchanged, so the chosen unit's channels and settings are read
    // again. A unit that has left the list is replaced by the first one.
    setUnitName(allUnitName.contains(unitName) ? unitName : allUnitName.first());
}

void ChannelControl::setAllChNameOfUnit(const QStringList &list)
{
    allChNameOfUnit = list;
    emit sigAllChNameOfUnit();
    // Without channels there is nothing to choose, and chName keeps its former value.
    if (list.isEmpty())
        return;
    setChName(list.contains(chName) ? chName : list.first());
}

void ChannelControl::setAllInput(const QStringList &list)
{
    allInput = list;
    emit sigAllInput();
}

void ChannelControl::setAllRange(const QStringList &list)
{
    if (allRange == list)
        return;
    allRange = list;
    emit sigAllRange();
}

void ChannelControl::setAllType(const QStringList &list)
{
    allType = list;
    emit sigAllType();
}

// Signals only when the list differs, unlike setAllInput and setAllType, which signal on each
// call.
#define LIST_SETTER(setter, member, signal)                                                        \
    void ChannelControl::setter(const QStringList &list)                                           \
    {                                                                                              \
        if (member == list)                                                                        \
            return;                                                                                \
        member = list;                                                                             \
        emit signal();                                                                             \
    }

LIST_SETTER(setAllCountMethod, allCountMethod, sigAllCountMethod)
LIST_SETTER(setAllSlope, allSlope, sigAllSlope)
LIST_SETTER(setAllThreshold, allThreshold, sigAllThreshold)
LIST_SETTER(setAllTiming, allTiming, sigAllTiming)
LIST_SETTER(setAllZoom, allZoom, sigAllZoom)
LIST_SETTER(setAllChName, allChName, sigAllChName)

#undef LIST_SETTER

void ChannelControl::setAllDisplayData(const QJsonArray &rows)
{
    allDisplayData = rows;
    emit sigAllDisplayData();
}

void ChannelControl::setAllDisplayDataChanged(const QJsonArray &rows)
{
    allDisplayDataChanged = rows;
    emit sigAllDisplayDataChanged();
}

void ChannelControl::setAllInputData(const QJsonArray &rows)
{
    allInputData = rows;
    emit sigAllInputData();
}

void ChannelControl::setAllInputDataChanged(const QJsonArray &rows)
{
    allInputDataChanged = rows;
    emit sigAllInputDataChanged();
}

void ChannelControl::setOnlyInputData(const QJsonObject &row)
{
    allOnlyInputData = row;
    emit sigOnlyInputData();
}

void ChannelControl::setOnlyDisplayData(const QJsonObject &row)
{
    allOnlyDisplayData = row;
    emit sigOnlyDisplayData();
}

// The flag of the list page, kept apart from burnOut, which belongs to the channel settings page.
void ChannelControl::setListBurnOut(bool on)
{
    listBurnOut = on;
    emit sigListBurnOut();
}

void ChannelControl::setDisplayUnit(const QString &text)
{
    if (displayUnit == text)
        return;
    displayUnit = text;
    emit sigDisplayUnit();
}

// ---- selection --------------------------------------------------------------

void ChannelControl::setUnitName(const QString &name)
{
    unitName = name;
    qInfo() << "setUnitName" << name;
    mChannelModel.setLevel1<QString>(QStringLiteral("m_unitName"), name, true);
    emit sigUnitName();
    // Has to be set before setAllChNameOfUnit, which goes on to setChName, where the unit is
    // looked up by this identifier. If the name has no unit, the name and identifier stay changed
    // while the choice lists keep the previous unit's entries.
    mUnitId = ModelBase::unitNameToId(name);
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    if (!unit) {
        qWarning() << "setUnitName" << name << "has no unit";
        return;
    }
    setAllInput(unit->inputArgs());
    setAllChNameOfUnit(unit->channelName());
}

// Shows a channel by passing its record through the setters: colour, then switch, then the input
// type, which in turn sets the range, the type's own fields and the display values.
void ChannelControl::setChName(const QString &name)
{
    chName = name;
    qInfo() << "setChName" << name;
    mChannelModel.setLevel1<QString>(QStringLiteral("m_chName"), name, true);
    emit sigChName();

    // Held while the channel's settings are shown again below.
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    const ChMessage *ch = unit ? unit->channelMessage(name) : nullptr;
    if (!ch) {
        qWarning() << "setChName" << name << "has no channel record";
        return;
    }
    // Colour and type code are copied before the first setter runs, because the setters hand
    // values to the model and may alter the record behind `ch`.
    const QString colour = ch->color.name().toUpper();
    const quint8 typeCode = ch->inputType;
    // Lasts until the method returns and then puts back the earlier value, on early returns too.
    // Until then the setters are not refused during a run, and the relay in the constructor stays
    // quiet.
    const QScopedValueRollback<bool> showing(mShowingStored, true);
    setChColor(colour);
    // A channel without an entry in gChannels leaves the switch as it was for the previous
    // channel.
    const auto known = gChannels.constFind(name);
    if (known != gChannels.constEnd())
        setChSwitch(known.value());
    setInputTypeIndex(INPUT_TYPE.key(typeCode, QString()));
}

// ---- channel fields ---------------------------------------------------------

void ChannelControl::setChSwitch(bool on)
{
    if (refusedDuringRun("switch", &ChannelControl::sigChSwitch))
        return;
    chSwitch = on;
    persist(QStringLiteral("switch"), on);
    emit sigChSwitch();
}

// There is no refusal here, unlike for the input fields. The waveform is told first and the page
// last, so the curve and the page get the same colour.
void ChannelControl::setChColor(const QString &colour)
{
    chColor = colour;
    persist(QStringLiteral("color"), colour);
    if (!mScreenControl) {
        qInfo() << "setChColor"
                << "mScreenControl is null";
        return;
    }
    if (WavePaintedItem *item = mScreenControl->getWaveItem())
        emit item->sigChColor(chName, QColor(colour));
    emit sigChColor();
}

void ChannelControl::setInputTypeIndex(const QString &name)
{
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    if (!unit) {
        qWarning() << "error: unitBase is null!!!";
        return;
    }
    if (refusedDuringRun("input", &ChannelControl::sigInputTypeIndex))
        return;
    // A refused Tc leaves inputTypeIndex alone and the method goes on with the former type, so the
    // signal below puts the page's selection back. With burn-out on, an interval of 0.01 is
    // refused and 0.02 is accepted.
    if (name == QLatin1String("Tc") && unit->mBurnOut && unit->mSampleInterval <= 0.01) {
        // Burn-out detection needs more than 10 ms between samples.
        if (isShowEnabled())
            PromptWin::instance(PROMPT_UPDATE_RATE_TOO_FAST, true, false)->show();
    } else {
        inputTypeIndex = name;
    }
    // A name that INPUT_TYPE does not have counts as Voltage. The code must be set before the
    // setRange calls below, because setRange uses it to find the list of ranges.
    mInputType = qint16(INPUT_TYPE.value(inputTypeIndex, code(InputType::Voltage)));
    setDisplayUnit(INPUT_TYPE_UNIT.value(quint16(mInputType), QString()));
    persist(QStringLiteral("input"), inputTypeIndex);
    emit sigInputTypeIndex();

    setAllRange(mChannelModel.rangeMapAndList(quint16(mInputType), quint16(mUnitId)).second);

    // Looked up after the new type went to the model, so the branches below see the record as the
    // model left it.
    const ChMessage *ch = unit->channelMessage(chName);
    if (!ch)
        return;
    // Shows the fields of the chosen type only. Records hold codes while the setters take labels,
    // so key() turns each code back into its label. A type whose part of the record is missing is
    // skipped, and its fields keep their last values.
    switch (InputType(mInputType)) {
    case InputType::Voltage:
        if (ch->voltage)
            setRange(RANGE_VOLTAGE1.key(ch->voltage->range));
        break;
    case InputType::Tc:
        if (ch->tc) {
            setAllType(TYPE_TC_LABEL);
            setRange(RANGE_TC_AND_RTD.key(ch->tc->range));
            setType(ch->tc->type);
            // Burn-out detection belongs to the whole unit, so it is read from there and not from
            // the channel's record.
            setBurnOut(unit->mBurnOut);
            setRJC(ch->tc->rjc);
        }
        break;
    case InputType::Rtd:
        if (ch->rtd) {
            setAllType(TYPE_RTD_LABEL);
            setRange(RANGE_TC_AND_RTD.key(ch->rtd->range));
            setType(ch->rtd->type);
            setWiringMethod(ch->rtd->wiringMethod);
        }
        break;
    case InputType::Humidity:
        if (ch->humidity)
            setRange(RANGE_HUMIDITY.key(ch->humidity->range));
        break;
    case InputType::Resistance:
        if (ch->resistance)
            setRange(RANGE_RES.key(ch->resistance->range));
        break;
    case InputType::Count:
        if (ch->count) {
            setRange(RANGE_COUNT.key(ch->count->range));
            setCountMethod(COUNT_METHOD.key(ch->count->countMethod));
            setSlope(SLOPE.key(ch->count->slope));
            setThreshold(THRESHOLD.key(ch->count->threshold));
            setFilter(ch->count->filter);
            setTiming(TIMING.key(ch->count->timing));
            setReset(ch->count->reset);
        }
        break;
    case InputType::RevSpd:
        if (ch->revSpd) {
            setRange(RANGE_REV_SPD.key(ch->revSpd->range));
            setPulseCount(ch->revSpd->pulseCount);
            setSmoothing(ch->revSpd->smoothing);
            setSlope(SLOPE.key(ch->revSpd->slope));
            setThreshold(THRESHOLD.key(ch->revSpd->threshold));
            setFilter(ch->revSpd->filter);
        }
        break;
    case InputType::Logic:
        // Logic has no range of its own to show, only the threshold and the filter.
        if (ch->logic) {
            setThreshold(THRESHOLD.key(ch->logic->threshold));
            setFilter(ch->logic->filter);
        }
        break;
    default:
        break;
    }

    // The display values come last, after the input type and range, because changing those can
    // alter them: the range "1-5V" brings its own display type and scale.
    const DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    if (!display)
        return;
    // Taken first: each setter below may change the record.
    const DisplayArg shown = *display;
    setDisplayType(shown.displayType);
    setZoom(ZOOM_MULTIPLE.key(shown.zoom));
    setZeroPos(ModelBase::wholePercent(shown.zeroPos));
    setUpperLimit(shown.upper);
    setLowerLimit(shown.lower);
}

void ChannelControl::setRange(const QString &label)
{
    if (refusedDuringRun("range", &ChannelControl::sigRange))
        return;
    range = label;
    // Comes before the range is handed on, so the model already has display type 1 when it
    // receives "1-5V".
    if (label == QLatin1String("1-5V"))
        setDisplayType(1);
    // The model gets the position of the label in the list for the current input type and unit,
    // not the text: the third label goes out as 2. A label missing from that list gives -1.
    persist(QStringLiteral("range"),
        mChannelModel.rangeMapAndList(quint16(mInputType), quint16(mUnitId)).second.indexOf(label));

    // The model may have set the scale itself ("1-5V" shows 1 to 5).
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mUnitId));
    const DisplayArg *display = unit ? unit->getDisplayOfInput(chName, -1) : nullptr;
    if (display) {
        // Both limits are copied before either is set: setUpperLimit hands its value to the model,
        // which may change the record `display` points to.
        const double upper = display->upper;
        const double lower = display->lower;
        qInfo() << "setRange" << upper << lower;
        setUpperLimit(upper);
        setLowerLimit(lower);
    }
    emit sigRange();
}

void ChannelControl::setType(const QString &text)
{
    if (refusedDuringRun("type", &ChannelControl::sigType))
        return;
    type = text;
    persist(QStringLiteral("type"), text);
    emit sigType();
}

void ChannelControl::setBurnOut(bool on)
{
    // An equal value returns before the lock is checked, so setting the same state again during a
    // run brings no refusal.
    if (burnOut == on || refusedDuringRun("burnOut", &ChannelControl::sigBurnOut))
        return;
    burnOut = on;
    persist(QStringLiteral("burnOut"), on);
    emit sigBurnOut();
}

void ChannelControl::setRJC(int value)
{
    if (refusedDuringRun("rjc", &ChannelControl::sigRJC))
        return;
    rjc = value;
    persist(QStringLiteral("rjc"), value);
    emit sigRJC();
}

void ChannelControl::setWiringMethod(int value)
{
    if (refusedDuringRun("wiringMethod", &ChannelControl::sigWiringMethod))
        return;
    wiringMethod = value;
    persist(QStringLiteral("wiringMethod"), value);
    emit sigWiringMethod();
}

void ChannelControl::setCountMethod(const QString &label)
{
    if (refusedDuringRun("input1", &ChannelControl::sigCountMethod))
        return;
    countMethod = label;
    // "input1" has two meanings: the count method for Count and the pulse count for RevSpd. The
    // model is given the code; a label without one counts as 0.
    persist(QStringLiteral("input1"), COUNT_METHOD.value(label, 0));
    emit sigCountMethod();
}

void ChannelControl::setSlope(const QString &label)
{
    if (refusedDuringRun("input2", &ChannelControl::sigSlope))
        return;
    slope = label;
    persist(QStringLiteral("input2"), SLOPE.value(label, 0));
    emit sigSlope();
}

void ChannelControl::setThreshold(const QString &label)
{
    if (refusedDuringRun("input3", &ChannelControl::sigThreshold))
        return;
    threshold = label;
    persist(QStringLiteral("input3"), THRESHOLD.value(label, 0));
    emit sigThreshold();
}

void ChannelControl::setFilter(bool on)
{
    if (refusedDuringRun("filter", &ChannelControl::sigFilter))
        return;
    filter = on;
    persist(QStringLiteral("filter"), on);
    emit sigFilter();
}

void ChannelControl::setTiming(const QString &label)
{
    if (refusedDuringRun("timing", &ChannelControl::sigTiming))
        return;
    timing = label;
    persist(QStringLiteral("timing"), TIMING.value(label, 0));
    emit sigTiming();
}

void ChannelControl::setReset(bool on)
{
    if (refusedDuringRun("reset", &ChannelControl::sigReset))
        return;
    reset = on;
    persist(QStringLiteral("reset"), on);
    emit sigReset();
}

void ChannelControl::setPulseCount(int count)
{
    // Shares "input1" with setCountMethod, so it is only meaningful while the channel's input type
    // is RevSpd.
    if (pulseCount == count || refusedDuringRun("input1", &ChannelControl::sigPulseCount))
        return;
    pulseCount = count;
    persist(QStringLiteral("input1"), count);
    emit sigPulseCount();
}

void ChannelControl::setSmoothing(int value)
{
    if (smoothing == value || refusedDuringRun("timing", &ChannelControl::sigSmoothing))
        return;
    smoothing = value;
    // For RevSpd the field "timing" carries the smoothing value; for Count it carries the timing
    // code of setTiming.
    persist(QStringLiteral("timing"), value);
    emit sigSmoothing();
}

// Display type, zoom, zero position and limits are not refused here during a run, unlike the input
// fields; persist still holds back one that the model lists as locked.
void ChannelControl::setDisplayType(int value)
{
    if (displayType == value)
        return;
    displayType = value;
    persist(QStringLiteral("displayType"), value);
    emit sigDisplayType();
}

void ChannelControl::setZoom(const QString &label)
{
    if (zoom == label)
        return;
    zoom = label;
    // Sent as the position in ZOOM_MULTIPLE_LABEL, so the order of that list matters: the first
    // label is 0, the third is 2.
    persist(QStringLiteral("zoom"), ZOOM_MULTIPLE_LABEL.indexOf(label));
    emit sigZoom();
}

void ChannelControl::setZeroPos(int percent)
{
    // Ends the round when the value is already shown, so a repeated position is neither sent to
    // the model nor signalled.
    if (zeroPos == percent)
        return;
    zeroPos = percent;
    persist(QStringLiteral("zeroPosition"), percent);
    emit sigZeroPos();
}

void ChannelControl::setUpperLimit(double value)
{
    qInfo() << "setUpperLimit" << value << upperLimit;
    // The comparison is relative, to about twelve digits: 10 and 10.0000000000001 count as equal,
    // since the difference times 1e12 is 0.1, well below 10. Against 0 only an exact 0 is equal,
    // so a tiny value still replaces a zero limit.
    if (qFuzzyCompare(upperLimit, value))
        return;
    upperLimit = value;
    persist(QStringLiteral("upper"), value);
    emit sigUpperLimit();
}

void ChannelControl::setLowerLimit(double value)
{
    qInfo() << "setLowerLimit" << value << lowerLimit;
    // Compared in the same relative way as the upper limit. The two limits are set one after the
    // other, so between the calls the page can briefly see a new upper limit with the old lower
    // one.
    if (qFuzzyCompare(lowerLimit, value))
        return;
    lowerLimit = value;
    persist(QStringLiteral("lower"), value);
    emit sigLowerLimit();
}

// ---- opening and closing ----------------------------------------------------

void ChannelControl::initUI(bool state)
{
    qInfo() << "initUI" << boolText(state) << boolText(mTestState);
    // During a run the settings panel, the cursor values and the alarm switch are left alone,
    // whatever the caller asked for.
    if (mTestState)
        return;
    // Only closing does any work; opening is merely logged. The order is to show the busy window,
    // close the panel, refresh the cursor values, take the busy window down and only then have the
    // alarm switch judged.
    if (!state) {
        MessageWin::getInstance(MSG_CHANNEL_CONFIG)->showWin();
        emit sigChPanelClose();
        qInfo() << "sigChPanelClose end";
        WaveControl *wave = mScreenControl ? mScreenControl->getWaveControl() : nullptr;
        if (!wave) {
            qInfo() << "initUI" << (mScreenControl ? "mWaveControl is null" : "mScreenControl is null");
            // The busy window must not stay up over the screen.
            MessageWin::getInstance(MSG_CHANNEL_CONFIG)->closeWin();
            return;
        }
        emit wave->sigUpdateCursorVal();
        qInfo() << "sigUpdateCursorVal end";
        MessageWin::getInstance(MSG_CHANNEL_CONFIG)->closeWin();
        emit sigJudgeAlarmSwitch();
    }
    qInfo() << "initUI end";
}

void ChannelControl::onUnitChange(const QString &name, bool connected)
{
    Q_UNUSED(connected)
    initUI(false);
    qDebug() << "sigUnitChange initUI end";
    // Completes what loadArgs left pending once the stored unit is reported. The names are cleared
    // afterwards, so a later change of the same unit does not override what the user has chosen
    // since.
    if (!mLoadUnitName.isEmpty() && mLoadUnitName == name) {
        setUnitName(mLoadUnitName);
        setChName(mLoadChName);
        mLoadUnitName.clear();
        mLoadChName.clear();
    }
}

// ---- registry and waveform notifications ------------------------------------

void ChannelControl::onListBurnOut(quint16 unitId)
{
    const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(unitId);
    if (!unit)
        return;
    const bool on = unit->mBurnOut;
    setListBurnOut(on);
    // Compared as signed numbers: without a selection mUnitId is -1, which no unsigned identifier
    // can equal.
    if (qint32(unitId) == mUnitId) {
        // The value comes from the unit itself, so it is shown as a stored one: during a run it
        // must not be refused as if the user had changed it.
        const QScopedValueRollback<bool> showing(mShowingStored, true);
        setBurnOut(on);
    }
}

// Sets the member directly instead of calling setChColor, which would hand the colour back to the
// model that just reported it. The waveform is told for each channel, the page only for the chosen
// one.
void ChannelControl::onModelChColor(const QString &name, const QColor &colour)
{
    if (name == chName) {
        chColor = colour.name().toUpper();
        emit sigChColor();
    }
    if (mScreenControl) {
        if (WavePaintedItem *item = mScreenControl->getWaveItem())
            emit item->sigChColor(name, colour);
    }
}

void ChannelControl::onChZeroPos(const QString &name, double position)
{
    if (name != chName)
        return;
    // The position comes from the waveform; the page is told, but nothing is passed to the model
    // here, unlike in setZeroPos.
    zeroPos = ModelBase::wholePercent(position);
    emit sigZeroPos();
}

// ---- list pages -------------------------------------------------------------

void ChannelControl::initSubModualUI(QString name, int index)
{
    qDebug() << "---------start"
             << "initSubModualUI" << name << index;
    mSubUnitType = name;
    mSubIndex = index;
    // This page needs only the units; setAllUnitName then chooses a unit and channel again, which
    // refreshes the settings shown. mListUnitId keeps the unit of the last list page.
    if (name == kIndividual) {
        setAllUnitName(mChannelModel.allUnitName());
    } else {
        mListUnitId = ModelBase::unitNameToId(name);
        const QSharedPointer<UnitBase> unit = mChannelModel.modualMessage(quint16(mListUnitId));
        if (!unit) {
            qWarning() << "initSubModualUI" << name << "has no unit";
        } else {
            setAllChName(unit->channelName());
            // Index 0 opens the input list, any other index the display list.
            if (index != 0) {
                // The "Changed" copy is filled without its own signal, because the full list goes
                // out on the next line. Later single-row updates edit this copy and signal it, so
                // it must start out equal to the full list.
                allDisplayDataChanged = unit->allDisplayArgs();
                setAllDisplayData(allDisplayDataChanged);
            } else {
                allInputDataChanged = unit->allInputArgs();
                setAllInputData(allInputDataChanged);
                setListBurnOut(unit->mBurnOut);
            }
        }
    }
    qDebug() << "---------end"
             << "initSubModualUI";
}

namespace {

// The list row of `row`'s channel, when that channel belongs to the unit of
// the open list page; -1 otherwise.
int listRow(const QJsonObject &row, int listUnitId, int rows)
{
    // Channel numbers count from 1 and rows from 0. With 8 rows, number 8 gives row 7, while
    // number 9 falls outside and gives -1.
    const QString name = row.value(QStringLiteral("chName")).toString();
    if (ModelBase::chNameToUnitId(name) != listUnitId)
        return -1;
    const int index = ModelBase::chNameToId(name) - 1;
    return index >= 0 && index < rows ? index : -1;
}

} // namespace

void ChannelControl::onOnlyInputData(const QJsonObject &row)
{
    // Takes a row only while a unit's input list is open. The identifier is checked as well,
    // because mListUnitId can hold a unit without such a list.
    if (mSubUnitType == kIndividual || mSubIndex == 1 || mListUnitId > 11)
        return;
    const int index = listRow(row, mListUnitId, allInputDataChanged.size());
    if (index < 0)
        return;
    allInputDataChanged.replace(index, row);
    emit sigAllInputDataChanged();
}

void ChannelControl::onOnlyDisplayData(const QJsonObject &row)
{
    // The counterpart for the display list; `>= 12` is the same bound as `> 11` for the input
    // list.
    if (mSubUnitType == kIndividual || mSubIndex == 0 || mListUnitId >= 12)
        return;
    const int index = listRow(row, mListUnitId, allDisplayDataChanged.size());
    if (index < 0)
        return;
    allDisplayDataChanged.replace(index, row);
    emit sigAllDisplayDataChanged();
}

// Each target is written through the source channel's unit, so source and targets have to be
// channels of one unit.
void ChannelControl::setCopyData(const QJsonObject &request)
{
    // A copy writes the targets' input settings: the same lock as a field.
    if (refusedDuringRun("input"))
        return;
    copyData = request;
    QStringList targets;
    for (const QJsonValue &target : request.value(QStringLiteral("copyTo")).toArray())
        targets << target.toString();
    const QString source = request.value(QStringLiteral("sourceCh")).toString();
    // A negative result must not reach the lookup: cast to quint16, -1 would become identifier
    // 65535.
    const int unitId = ModelBase::chNameToUnitId(source);
    const QSharedPointer<UnitBase> unit
        = unitId >= 0 ? mChannelModel.modualMessage(quint16(unitId)) : QSharedPointer<UnitBase>();
    if (!unit) {
        qWarning() << "setCopyData: no unit for" << source;
        return;
    }
    qInfo() << "setCopyData" << source << targets;
    // The settings are copied first, since the range gear, the Y range and the model's notice that
    // follow are all about the target's new settings. The unit's file is written once, after the
    // last target.
    for (const QString &target : qAsConst(targets)) {
        unit->copyChData(source, target);
        unit->setRangeGear(target);
        mChannelModel.yRange(unitId, target);
        mChannelModel.copiedToChannel(quint16(unitId), target);
    }
    unit->writeFile();
    // Opens the current page again with its own name and index, which reads the rows anew and so
    // shows the copied settings.
    initSubModualUI(mSubUnitType, mSubIndex);
}

void ChannelControl::onContChange(
    QString unitName, QString chName, QString fieldName, QVariant value)
{
    // The registry refuses a locked field too, and sends the rows again so
    // that the list page shows the stored value.
    refusedDuringRun(qPrintable(fieldName));
    // The parameters hide the members of the same names: the change goes to the channel of the
    // edited row, which need not be the chosen one.
    mChannelModel.listValChange(unitName, chName, fieldName, value);
}

// ---- zero adjustment --------------------------------------------------------

void ChannelControl::onZeroAdjust()
{
    // The zero would shift the values in the middle of the record (or of
    // what monitor mode shows), with every other input setting kept.
    if (refusedWhileLocked(mTestState, "zero adjustment of", mSubUnitType))
        return;
    const bool state = unitConnected(mSubUnitType);
    qInfo() << "调零" << mSubUnitType << boolText(state);
    if (state) {
        // Set before the command goes out, so that the answer is recognised as belonging to this
        // request even if it arrives at once. A timer started after that finds the flag cleared
        // and does nothing.
        mZeroAdjusting = true;
        MessageWin::getInstance(MSG_ZEROING)->showWin();
        ControlProtocol::getInstance()->zeroAdjust(ModelBase::unitNameToId(mSubUnitType));
        mZeroTimer.start(mZeroTimeoutMs);
        return;
    }
    if (isShowEnabled())
        PromptWin::instance(PROMPT_MODULE_ERROR, true, false)->exec();
}

bool ChannelControl::unitConnected(const QString &unitName)
{
    // "Unit9" or "Unit01" would map to another unit's identifier.
    const int id = ModelBase::unitNameToId(unitName);
    if (id < 1 || id > 11 || ModelBase::unitIdToUnitName(quint16(id)) != unitName)
        return false;
    // The answer can only come back through `state` while the emit is running, so the receiver
    // must be connected directly. If nobody answers, the unit counts as not connected.
    bool state = false;
    emit sigQueryUnitState(id, state);
    return state;
}

// Serves two requesters: the platform gets its answer through the port and no window here is
// touched, while a request from the page ends with the busy window closed and a prompt.
void ChannelControl::onZeroAdjustEnd()
{
    KespPort *server = KespPort::getInstance();
    if (server->getKespZeroAdjust()) {
        // The platform asked for this one: it gets the answer.
        server->sendToKesp(core::KespZeroAdjustEnd, true);
        return;
    }
    // An answer that arrives after the timeout is dropped here, so success is not reported on top
    // of the failure.
    if (!mZeroAdjusting)
        return;
    mZeroAdjusting = false;
    mZeroTimer.stop();
    MessageWin::getInstance(MSG_ZEROING)->closeWin();
    if (isShowEnabled())
        PromptWin::instance(PROMPT_ZERO_OK, true, false)->show();
}

// Clears the flag before reporting the failure, which is what makes a late answer harmless in
// onZeroAdjustEnd. Exactly one of the two methods finishes a request from the page.
void ChannelControl::onZeroAdjustTimeout()
{
    if (!mZeroAdjusting)
        return;
    mZeroAdjusting = false;
    MessageWin::getInstance(MSG_ZEROING)->closeWin();
    if (isShowEnabled())
        PromptWin::instance(PROMPT_ZERO_FAIL, true, false)->show();
}
