// The channel settings changes of the registry: every change of one field of
// a channel, from the screens, the PC link or the server link, comes through
// listValChange, which hands it to the one handler of that field.

#include "model/ChannelModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/Prompts.h"
#include "base/UnitBase.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>

namespace {

// The key of the unit-wide settings, which saveChannel writes beside the keys it builds from the
// channel name.
const QString kGeneral = QStringLiteral("GENERAL_ARGS");

// Values come from the screens and from the PC and server links.

QVariant plainValue(const QVariant &value)
{
    // A value that arrives wrapped in a QJsonValue reports QJsonValue as its type, so the type
    // tests below would turn it down. Unwrapped, a JSON number, bool or string is judged like one
    // given by a screen.
    if (value.userType() == qMetaTypeId<QJsonValue>())
        return value.value<QJsonValue>().toVariant();
    return value;
}

// Bool is not in this list, although QVariant can convert it; toNumber admits it by a test of its
// own.
bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Bytes count as text too, because QVariant::toString decodes a QByteArray into a string.
bool isTextType(int type)
{
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// A finite number given as a number, a bool or a number text.
bool toNumber(const QVariant &value, double *out)
{
    // ok stays false unless one of the two branches converts, so an empty variant, a list or a map
    // fails without a case of its own. *out is written on success alone; callers keep their start
    // value otherwise.
    const QVariant v = plainValue(value);
    bool ok = false;
    double d = 0;
    if (isNumberType(v.userType()) || v.userType() == QMetaType::Bool)
        d = v.toDouble(&ok);
    else if (isTextType(v.userType()))
        d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

// A whole number within [low, high].
bool toWhole(const QVariant &value, double low, double high, int *out)
{
    // The bounds are compared as doubles before the cast, since casting a double that does not fit
    // an int is undefined. "3.0" gives 3, 3.5 is refused, and with low 0 and high -1, the case of
    // an empty list, nothing passes.
    double d = 0;
    if (!toNumber(value, &d) || d != std::trunc(d) || d < low || d > high)
        return false;
    *out = int(d);
    return true;
}

// Takes a bool, the words true and false in any case, or a number, where 0 is false and the rest
// true. So "0" gives false and 2 gives true, while "on" is refused and leaves *out alone.
bool toFlag(const QVariant &value, bool *out)
{
    const QVariant v = plainValue(value);
    if (v.userType() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    if (isTextType(v.userType())) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            *out = true;
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            *out = false;
            return true;
        }
    }
    // Text that is neither word still gets here, so "1" sent as a string works as a flag.
    double d = 0;
    if (!toNumber(v, &d))
        return false;
    *out = d != 0;
    return true;
}

// A QColor is taken as it is and text is parsed as a colour name or a form such as "#ff0000". For
// other types the colour stays as constructed, which is invalid, so they fail in the same test as
// an unknown name.
bool toColour(const QVariant &value, QColor *out)
{
    const QVariant v = plainValue(value);
    QColor colour;
    if (v.userType() == QMetaType::QColor)
        colour = v.value<QColor>();
    else if (isTextType(v.userType()))
        colour.setNamedColor(v.toString().trimmed());
    if (!colour.isValid())
        return false;
    *out = colour;
    return true;
}

// Numbers are refused rather than turned into digits, and the text is not trimmed. Callers look it
// up in lists of offered names, so it has to match to the character.
bool toText(const QVariant &value, QString *out)
{
    const QVariant v = plainValue(value);
    if (!isTextType(v.userType()))
        return false;
    *out = v.toString();
    return true;
}

// A channel keeps a separate record per input type and a record can be absent. Handlers ask here
// before a setter runs, because the setters skip an absent record silently and the caller would
// take the change as made.
bool hasRecordOf(const ChMessage &ch, int inputType)
{
    switch (InputType(inputType)) {
    case InputType::Voltage:
        return bool(ch.voltage);
    case InputType::Tc:
        return bool(ch.tc);
    case InputType::Rtd:
        return bool(ch.rtd);
    case InputType::Humidity:
        return bool(ch.humidity);
    case InputType::Resistance:
        return bool(ch.resistance);
    case InputType::Count:
        return bool(ch.count);
    case InputType::RevSpd:
        return bool(ch.revSpd);
    case InputType::Logic:
        return bool(ch.logic);
    default:
        return false;
    }
}

// The input types of the pulse unit, which have a threshold and a filter.
bool isPulseInput(const ChMessage &ch)
{
    // Kept apart from hasRecordOf: this tells whether a pulse field applies to the channel at all,
    // the other whether there is a record to write it to.
    return ch.inputType == InputType::Count || ch.inputType == InputType::RevSpd
        || ch.inputType == InputType::Logic;
}

// Shared by the two ways into the same conflict: choosing Tc while burn-out detection is on, and
// switching the detection on while the unit samples at 0.01 s or faster.
void showUpdateRatePrompt()
{
    Prompts::current().notice(PROMPT_UPDATE_RATE_TOO_FAST);
}

} // namespace

// One field change under way: what every field handler is given.
struct ChannelModel::FieldChange
{
    // These four refer to the parameters of listValChange, so a FieldChange must not be kept
    // beyond that call, for example by a queued slot.
    const QString &unitName;
    const QString &chName;
    const QString &fieldName;
    const QVariant &val;
    // False for a change that is applied and shown but not written to the saved settings.
    bool isSave;
    quint16 unitId;
    // This copy shares ownership, so the unit outlives whatever a handler's signals set off.
    QSharedPointer<UnitBase> unit;
    // Borrowed from the unit. listValChange has checked it for null, so handlers use it without a
    // test of their own.
    ChMessage *ch;
    // The display record of the current input type; the display fields
    // need it.
    DisplayArg *display;
    // The channel's switch state when the change began; changeColor uses it to decide whether the
    // new colour is announced.
    bool isOn;
    bool refused = false;

    // Logs a refused value; the rows still go out, so that the screens fall
    // back to the stored value, but nothing is saved.
    FieldEnd refuse(const char *why)
    {
        // Returning Rows lets a handler end with "return c.refuse(...)". What keeps the value from
        // being saved is the refused flag, so a handler that ignores the return value and ends
        // with Rows itself is still handled as a refusal.
        qWarning() << "listValChange: refused" << unitName << chName << fieldName << val << why;
        refused = true;
        return FieldEnd::Rows;
    }
};

// Gives the ranges of one input type twice: as a map from label to range value, and as the list of
// labels whose positions changeRange takes as indexes. The second parameter has no name and no
// effect; the table depends on the input type alone.
QPair<QMap<QString, double>, QStringList> ChannelModel::rangeMapAndList(quint16 inputType, quint16)
{
    RangeTable table = rangeTableOf(InputType(inputType));
    return { std::move(table.ranges), std::move(table.labels) };
}

// ---- the field change -----------------------------------------------------

void ChannelModel::setTestState(bool running)
{
    // Read by applyField, which turns down the fields named in lockedWhileRunning for as long as
    // this is true.
    mTestState = running;
}

// The fields left out, such as colour, zoom and the display limits, concern how the channel is
// shown and stay open during a run. The default is unlocked, so a new field that affects the
// measurement has to be added here.
bool ChannelModel::lockedWhileRunning(const QString &fieldName)
{
    // A name that LIST_FIELD does not hold becomes -1, falls to the default and counts as
    // unlocked; applyField then changes nothing for it.
    switch (ListField(LIST_FIELD.value(fieldName, -1))) {
    case ListField::Switch:
    case ListField::Input:
    case ListField::Function:
    case ListField::Type:
    case ListField::Range:
    case ListField::BurnOut:
    case ListField::Rjc:
    case ListField::WiringMethod:
    case ListField::Input1:
    case ListField::Input2:
    case ListField::Input3:
    case ListField::Filter:
    case ListField::Timing:
    case ListField::Reset:
        return true;
    default:
        return false;
    }
}

// Finds the unit and channel, lets applyField do the change, then sends the rows and saves. A
// handler steers the rest by its result: Stop ends here with neither rows nor saving, Rows goes
// on. A zoom index sent with isSave true thus runs through changeZoom, emitRows and saveChannel;
// with isSave false it ends after emitRows.
void ChannelModel::listValChange(
    QString unitName, QString chName, QString fieldName, QVariant val, bool isSave)
{
    const quint16 unitId = ModelBase::unitNameToId(unitName);
    // Held for the whole change: the unit stays valid even if it goes meanwhile.
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    // One null test below covers both a missing unit and a missing channel; the unit pointer then
    // tells the log which it was.
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch) {
        qWarning() << "listValChange:" << (unit ? "no channel" : "no unit") << unitName << chName
                   << fieldName << "; ignored";
        return;
    }
    // A channel the registry does not list counts as switched off.
    const bool isOn = gChannels.value(chName, false);
    // The display record is looked up before the handler runs and may be null, which the display
    // handlers check. After changeInput it still belongs to the former input type, so inputChange
    // fetches its own instead of relying on this one.
    FieldChange change { unitName, chName, fieldName, val, isSave, unitId, unit, ch,
        unit->getDisplayOfInput(chName, -1), isOn };
    if (applyField(change) == FieldEnd::Stop)
        return;

    // A refused change also re-sends the rows, so that the screens fall back
    // to the stored value.
    emitRows(unitId, chName);
    // The rows have gone out by now in either case; what ends here is a refused value or a change
    // that was not meant to be saved.
    if (change.refused || !isSave)
        return;
    saveChannel(*unit, chName);
    qDebug() << "listValChange end ";
}

ChannelModel::FieldEnd ChannelModel::applyField(FieldChange &c)
{
    // The units took their channels, ranges and input settings at the start
    // of the run; a change now would convert with settings the unit does
    // not use.
    if (mTestState && lockedWhileRunning(c.fieldName)) {
        // The result is dropped on purpose here, because the right ending depends on the field;
        // the call is made for its log line and for the refused flag.
        c.refuse("(a run is active)");
        // No default is needed for the lookup: lockedWhileRunning answers true only for names that
        // LIST_FIELD holds.
        const ListField field = ListField(LIST_FIELD.value(c.fieldName));
        // Same ending as in changeSwitch, which sends no rows either.
        if (field == ListField::Switch)
            return FieldEnd::Stop;
        // The burn-out state is shown in the unit list as well as in the channel's rows, so that
        // list has to be told to show the stored state again.
        if (field == ListField::BurnOut)
            emit sigListBurnOut(c.unitId);
        return FieldEnd::Rows;
    }
    // Both the fields with nothing to change and unknown names leave the switch and end with Rows,
    // which puts the stored values back on the screens.
    switch (ListField(LIST_FIELD.value(c.fieldName, -1))) {
    case ListField::ChName:
    case ListField::Unit:
        break; // nothing to change
    case ListField::Switch:
        return changeSwitch(c);
    case ListField::Color:
        return changeColor(c);
    case ListField::Input:
    case ListField::Function: // the pulse screens' name of the input type
        return changeInput(c);
    case ListField::Type:
        return changeType(c);
    case ListField::Range:
        return changeRange(c);
    case ListField::BurnOut:
        return changeBurnOut(c);
    case ListField::Rjc:
        return changeRjc(c);
    case ListField::WiringMethod:
        return changeWiringMethod(c);
    case ListField::DisplayType:
        return changeDisplayType(c);
    case ListField::Zoom:
        return changeZoom(c);
    case ListField::ZeroPosition:
        return changeZeroPosition(c);
    case ListField::Upper:
        return changeUpper(c);
    case ListField::Lower:
        return changeLower(c);
    case ListField::Input1:
        return changeInput1(c);
    case ListField::Input2:
        return changeInput2(c);
    case ListField::Input3:
        return changeInput3(c);
    case ListField::Filter:
        return changeFilter(c);
    case ListField::Timing:
        return changeTiming(c);
    case ListField::Reset:
        return changeReset(c);
    }
    return FieldEnd::Rows; // also a key that LIST_FIELD does not hold
}

// ---- one handler per field ------------------------------------------------

ChannelModel::FieldEnd ChannelModel::changeSwitch(FieldChange &c)
{
    bool on = false;
    if (!toFlag(c.val, &on)) {
        // Stop replaces the Rows that refuse returns, so a bad switch value is logged and has no
        // further effect.
        c.refuse("(not a switch state)");
        return FieldEnd::Stop;
    }
    // The switch state lives in the registry, not in the unit file.
    setChSwitch(c.chName, on);
    return FieldEnd::Stop;
}

ChannelModel::FieldEnd ChannelModel::changeColor(FieldChange &c)
{
    QColor colour;
    if (!toColour(c.val, &colour))
        return c.refuse("(not a colour)");
    if (c.isSave && colour == c.ch->color)
        return FieldEnd::Stop;
    {
        // The lock covers the assignment alone and is gone before the signal below, so slots
        // connected to it do not run with the unit locked.
        UnitWriteLocker lock(c.unit.data());
        c.ch->color = colour;
    }
    // A switched-off channel stores its new colour without announcing it; the rows still carry the
    // change.
    if (c.isOn)
        emit sigChColor(c.chName, colour);
    return FieldEnd::Rows;
}

// The text must be one of the names this unit offers, so a type that exists but belongs to another
// kind of unit is refused. The new type has to be stored before inputChange runs, since that reads
// it back to pick the range table, the unit text and the display record.
ChannelModel::FieldEnd ChannelModel::changeInput(FieldChange &c)
{
    QString text;
    if (!toText(c.val, &text) || !c.unit->inputArgs().contains(text))
        return c.refuse("(input type not offered)");
    // Burn-out detection does not go with thermocouples at 10 ms. At an interval of 0.01 the user
    // gets the prompt and the old type stays; at 0.02 the change goes through.
    if (text == QLatin1String("Tc") && c.unit->mBurnOut && c.unit->mSampleInterval <= 0.01) {
        showUpdateRatePrompt();
        return FieldEnd::Rows;
    }
    {
        UnitWriteLocker lock(c.unit.data());
        // Voltage is the fallback for a name the unit offers but INPUT_TYPE does not hold.
        c.ch->inputType = quint8(INPUT_TYPE.value(text, code(InputType::Voltage)));
    }
    // Called after the lock's scope has closed, because inputChange takes the unit's write lock
    // itself.
    inputChange(c.unitId, c.chName);
    return FieldEnd::Rows;
}

ChannelModel::FieldEnd ChannelModel::changeType(FieldChange &c)
{
    // Thermocouples and RTDs have lists of sensor names to check against. For other input types
    // the pointer is null and the value passes as plain text; setTypeToModual then stores nothing
    // but still has the unit set its range gear.
    const QStringList *types = c.ch->inputType == InputType::Tc ? &TYPE_TC_LABEL
        : c.ch->inputType == InputType::Rtd                     ? &TYPE_RTD_LABEL
                                                                : nullptr;
    QString text;
    if (types && (!toText(c.val, &text) || !types->contains(text)))
        return c.refuse("(sensor type not offered)");
    if (!types)
        text = plainValue(c.val).toString();
    setTypeToModual(c.unitId, c.chName, text);
    return FieldEnd::Rows;
}

// An index into the screens' list of the current type's ranges.
ChannelModel::FieldEnd ChannelModel::changeRange(FieldChange &c)
{
    // Goes from index to label to range value: with three labels, index 2 picks the third and the
    // map gives the number stored for it. Index 3 is refused.
    const auto table = rangeMapAndList(c.ch->inputType, c.unitId);
    double current = 0;
    int i = 0;
    // currentRange serves as a test that the channel has a range to change; the value it delivers
    // is not used. The upper bound of size minus 1 keeps the list access below within the list and
    // refuses any index when the table is empty.
    if (!UnitBase::currentRange(*c.ch, &current) || !toWhole(c.val, 0, table.second.size() - 1, &i))
        return c.refuse("(no such range)");
    setRangeToModual(c.unitId, c.chName, table.first.value(table.second.at(i), 0));
    return FieldEnd::Rows;
}

ChannelModel::FieldEnd ChannelModel::changeBurnOut(FieldChange &c)
{
    bool on = false;
    if (!toFlag(c.val, &on))
        return c.refuse("(not a switch state)");
    // The setter can decline with a prompt and has no return value, so from here on the code works
    // the same whether the state changed or not.
    setBurnOutToModual(c.unitId, c.chName, on);
    // Also after a refusal: the unit list shows the stored state again.
    emit sigListBurnOut(c.unitId);
    return FieldEnd::Rows;
}

// What counts is the thermocouple record, not the current input type. The bounds are those of a
// quint8: without them 256 would wrap round to 0 in the cast and be stored as a different choice.
ChannelModel::FieldEnd ChannelModel::changeRjc(FieldChange &c)
{
    int i = 0;
    if (!c.ch->tc || !toWhole(c.val, 0, 255, &i))
        return c.refuse("(no thermocouple record or not a choice)");
    setRJCToModual(c.unitId, c.chName, quint8(i));
    return FieldEnd::Rows;
}

// Works like changeRjc with the RTD record, except that its setter also has the unit set the range
// gear again.
ChannelModel::FieldEnd ChannelModel::changeWiringMethod(FieldChange &c)
{
    int i = 0;
    if (!c.ch->rtd || !toWhole(c.val, 0, 255, &i))
        return c.refuse("(no RTD record or not a choice)");
    setWiringMethodToModual(c.unitId, c.chName, quint8(i));
    return FieldEnd::Rows;
}

// Needs the display record of the current input type. The setter would skip a missing one
// silently; the test here makes it a logged refusal that is not saved.
ChannelModel::FieldEnd ChannelModel::changeDisplayType(FieldChange &c)
{
    int i = 0;
    if (!c.display || !toWhole(c.val, 0, 255, &i))
        return c.refuse("(no display record or not a choice)");
    setDisplayTypeToModual(c.unitId, c.chName, quint8(i));
    return FieldEnd::Rows;
}

// An index into ZOOM_MULTIPLE_LABEL.
ChannelModel::FieldEnd ChannelModel::changeZoom(FieldChange &c)
{
    // The screens send a position in the label list, while the record stores the factor: the index
    // gives the label and ZOOM_MULTIPLE gives the label's factor.
    int i = 0;
    if (!c.display || !toWhole(c.val, 0, ZOOM_MULTIPLE_LABEL.size() - 1, &i))
        return c.refuse("(no display record or no such zoom)");
    setZoomToModual(c.unitId, c.chName, ZOOM_MULTIPLE.value(ZOOM_MULTIPLE_LABEL.at(i), 0));
    return FieldEnd::Rows;
}

// The screens give the zero line's height in percent.
ChannelModel::FieldEnd ChannelModel::changeZeroPosition(FieldChange &c)
{
    // Stored as a fraction, so 25 becomes 0.25. The value has to be a finite number; no limits of
    // 0 and 100 are applied here.
    double percent = 0;
    if (!displayNumber(c, &percent))
        return FieldEnd::Rows;
    setZeroPosToModual(c.unitId, c.chName, percent / 100);
    return FieldEnd::Rows;
}

// Returns Rows on both paths because displayNumber has already logged the refusal and set the flag
// that stops the saving.
ChannelModel::FieldEnd ChannelModel::changeUpper(FieldChange &c)
{
    double upper = 0;
    if (displayNumber(c, &upper))
        setUpperLimitTypeToModual(c.unitId, c.chName, upper);
    return FieldEnd::Rows;
}

ChannelModel::FieldEnd ChannelModel::changeLower(FieldChange &c)
{
    double lower = 0;
    if (displayNumber(c, &lower))
        setLowerLimitTypeToModual(c.unitId, c.chName, lower);
    return FieldEnd::Rows;
}

// The common check of the fields that store a plain number in the display record. On false the
// change is already marked as refused, so a caller just skips its setter and must not call refuse
// a second time.
bool ChannelModel::displayNumber(FieldChange &c, double *out)
{
    if (c.display && toNumber(c.val, out))
        return true;
    c.refuse("(no display record or not a number)");
    return false;
}

// Count: the count method; RevSpd: pulses per turn; Logic: the threshold.
ChannelModel::FieldEnd ChannelModel::changeInput1(FieldChange &c)
{
    // One field name serves three meanings, chosen by the current input type. For an input type
    // outside these three nothing is changed or refused, and the rows go out as they were.
    int i = 0;
    if (c.ch->inputType == InputType::Count || c.ch->inputType == InputType::Logic) {
        // Checks the record of the current type and the range 0 to 255 in one go, for both types
        // that store a quint8 here.
        if (!recordChoice(c, &i))
            return FieldEnd::Rows;
        if (c.ch->inputType == InputType::Count)
            setCountMethodToModual(c.unitId, c.chName, quint8(i));
        else
            setThresholdToModual(c.unitId, c.chName, quint8(i));
    } else if (c.ch->inputType == InputType::RevSpd) {
        // A revolution has at least one pulse: 0 would divide the speed by zero.
        if (!c.ch->revSpd || !toWhole(c.val, 1, 65535, &i))
            return c.refuse("(no record or not a pulse count)");
        // The check above left 1 to 65535, so the cast keeps the number; 65536 would have become
        // 0, the very value that must not be stored.
        setPulseCountToModual(c.unitId, c.chName, quint16(i));
    }
    return FieldEnd::Rows;
}

// Count and RevSpd: the slope.
ChannelModel::FieldEnd ChannelModel::changeInput2(FieldChange &c)
{
    int i = 0;
    // The order of the tests matters: recordChoice logs and marks a refusal, so it must not run
    // for input types that have no slope.
    if ((c.ch->inputType == InputType::Count || c.ch->inputType == InputType::RevSpd)
        && recordChoice(c, &i))
        setSlopeToModual(c.unitId, c.chName, quint8(i));
    return FieldEnd::Rows;
}

// Count, RevSpd and Logic: the threshold.
ChannelModel::FieldEnd ChannelModel::changeInput3(FieldChange &c)
{
    int i = 0;
    if (isPulseInput(*c.ch) && recordChoice(c, &i))
        setThresholdToModual(c.unitId, c.chName, quint8(i));
    return FieldEnd::Rows;
}

ChannelModel::FieldEnd ChannelModel::changeFilter(FieldChange &c)
{
    bool on = false;
    // The field does not apply to other input types, so they end without a refusal; a pulse input
    // without its record is refused below.
    if (!isPulseInput(*c.ch))
        return FieldEnd::Rows;
    if (!hasRecordOf(*c.ch, c.ch->inputType) || !toFlag(c.val, &on))
        return c.refuse("(no record or not a switch state)");
    setFilterToModual(c.unitId, c.chName, on);
    return FieldEnd::Rows;
}

// Count: timed counting on or off; RevSpd: the smoothing.
ChannelModel::FieldEnd ChannelModel::changeTiming(FieldChange &c)
{
    // The same field is a switch for Count and a number for RevSpd. A Count value of 7 is read as
    // on and stored as 1, while RevSpd stores 7 itself.
    if (c.ch->inputType == InputType::Count) {
        bool on = false;
        if (!c.ch->count || !toFlag(c.val, &on))
            return c.refuse("(no record or not a switch state)");
        setTimingToModual(c.unitId, c.chName, on ? 1 : 0);
    } else if (c.ch->inputType == InputType::RevSpd) {
        int i = 0;
        if (!c.ch->revSpd || !toWhole(c.val, 0, 255, &i))
            return c.refuse("(no record or not a choice)");
        setSmoothingToModual(c.unitId, c.chName, quint8(i));
    }
    return FieldEnd::Rows;
}

ChannelModel::FieldEnd ChannelModel::changeReset(FieldChange &c)
{
    // Looks for the count record and not for the input type Count, as setResetToModual does.
    bool on = false;
    if (!c.ch->count || !toFlag(c.val, &on))
        return c.refuse("(no count record or not a switch state)");
    setResetToModual(c.unitId, c.chName, on);
    return FieldEnd::Rows;
}

// Checks a choice for the pulse records: the record of the current type must exist and the value
// must fit a quint8. As with displayNumber, false means that the refusal is already logged and
// marked.
bool ChannelModel::recordChoice(FieldChange &c, int *out)
{
    if (hasRecordOf(*c.ch, c.ch->inputType) && toWhole(c.val, 0, 255, out))
        return true;
    c.refuse("(no record or not a choice)");
    return false;
}

// ---- rows and saving --------------------------------------------------------

void ChannelModel::emitRows(quint16 unitId, const QString &chName)
{
    // The unit is looked up anew for each signal. A directly connected slot may remove the unit,
    // and the pointer from the first lookup ends with its if statement, so the second signal is
    // sent only if the unit is still registered.
    if (const QSharedPointer<UnitBase> unit = modualMessage(unitId))
        emit sigOnlyInputData(unit->rowInputArgs(chName));
    if (const QSharedPointer<UnitBase> unit = modualMessage(unitId))
        emit sigOnlyDisplayData(unit->rowDisplayArgs(chName));
}

// Stores the channel's settings, trigger and alarms under keys that start with its name, and the
// unit's general settings last. For a channel "X" the keys are X_CH_ARGS, X_TRIG_ARGS and
// X_ALAEM_ARGS.
void ChannelModel::saveChannel(UnitBase &unit, const QString &chName)
{
    // The objects are put together before the write lock is taken, so it is held just for the
    // three stores and these change as one step for whoever takes the unit's lock.
    const QJsonObject channel = unit.saveArgs(chName);
    QJsonObject trigger;
    unit.allTrigArgs(chName, trigger);
    const QJsonObject alarms = unit.alarmSetupData(chName);
    {
        UnitWriteLocker lock(&unit);
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_CH_ARGS"), channel, false);
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_TRIG_ARGS"), trigger, false);
        // The spelling of this key is part of the stored data and is the same in copiedToChannel;
        // changing it in one place would split the alarms over two keys.
        unit.setLevel1<QJsonObject>(chName + QStringLiteral("_ALAEM_ARGS"), alarms, false);
    }
    // Comes after the three channel objects and is the one call that passes true, so it belongs at
    // the end of the sequence.
    unit.setLevel1<QJsonObject>(kGeneral, unit.saveGeneralArgs(), true);
}

// Brings the display fields in line with a new input type. The caller has stored the type already;
// this reads the range kept in that type's record and derives the decimals and the unit text from
// it.
void ChannelModel::inputChange(int unitId, QString chName)
{
    // Has to come before the cast: -1 would become unit id 65535.
    if (unitId < 0)
        return;
    const QSharedPointer<UnitBase> unit = modualMessage(quint16(unitId));
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch)
        return;
    // The limits follow in levelsToLimits below.
    double range = 0;
    DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    // Without a range or a display record the texts stay as they are, but the range gear, the y
    // range and the limits below are still worked out.
    if (UnitBase::currentRange(*ch, &range) && display) {
        // A reverse lookup from range value to label. A value that is not in the table gives an
        // empty label, for which the decimals fall back to 0.
        const QString label = rangeMapAndList(ch->inputType, quint16(unitId)).first.key(range);
        UnitWriteLocker lock(unit.data());
        switch (InputType(ch->inputType)) {
        case InputType::Voltage:
            display->decimalsPlace = RANGE_VOLTAGE_DEC.value(label, 0);
            display->units
                = label.endsWith(QLatin1String("mV")) ? QStringLiteral("mV") : QStringLiteral("V");
            break;
        case InputType::Tc:
        case InputType::Rtd:
            display->decimalsPlace = RANGE_TC_AND_RTD_DEC.value(label, 0);
            display->units = QStringLiteral("°C");
            break;
        case InputType::Humidity:
            display->decimalsPlace = RANGE_HUMIDITY_DEC.value(label, 0);
            display->units = QStringLiteral("%rh");
            break;
        case InputType::Resistance:
            display->decimalsPlace = RANGE_RES_DEC.value(label, 0);
            display->units = QStringLiteral("Ω");
            break;
        case InputType::Count:
            display->decimalsPlace = RANGE_COUNT_DEC.value(label, 0);
            display->units = QStringLiteral("c");
            break;
        case InputType::RevSpd:
            display->decimalsPlace = RANGE_REV_SPD_DEC.value(label, 0);
            // For speeds the range label itself is taken as the unit text.
            display->units = label;
            break;
        default:
            break;
        }
    }
    // These calls follow the block above so that they see the new display fields and run without
    // the write lock held here. setRangeToModual ends with the same three calls in the same order.
    unit->setRangeGear(chName);
    yRange(unitId, chName);
    levelsToLimits(quint16(unitId), chName);
}

// Turns a range value into the decimals and unit text to show with it. On false, for an input type
// without a case here such as Logic, both outputs keep what they held.
bool ChannelModel::rangeDisplay(int inputType, double range, int *decimals, QString *units)
{
    const QString label = rangeTableOf(InputType(inputType)).ranges.key(range);
    switch (InputType(inputType)) {
    case InputType::Voltage:
        *decimals = RANGE_VOLTAGE_DEC.value(label, 0);
        *units = label.contains(QLatin1String("mV")) ? QStringLiteral("mV") : QStringLiteral("V");
        return true;
    case InputType::Tc:
    case InputType::Rtd:
        *decimals = RANGE_TC_AND_RTD_DEC.value(label, 0);
        *units = QStringLiteral("°C");
        return true;
    case InputType::Humidity:
        *decimals = RANGE_HUMIDITY_DEC.value(label, 0);
        *units = QStringLiteral("%rh");
        return true;
    case InputType::Resistance:
        *decimals = RANGE_RES_DEC.value(label, 0);
        *units = QStringLiteral("Ω");
        return true;
    case InputType::Count:
        *decimals = RANGE_COUNT_DEC.value(label, 0);
        *units = QStringLiteral("c");
        return true;
    // The range value 5000 is the one shown in turns per second; other speed ranges are shown per
    // minute.
    case InputType::RevSpd:
        *decimals = RANGE_REV_SPD_DEC.value(label, 0);
        *units = range == 5000 ? QStringLiteral("r/s") : QStringLiteral("r/min");
        return true;
    default:
        return false;
    }
}

// Takes the range value itself, not the index the screens use. Stores it in the record of the
// current input type, adapts the display to it, then has the gear, the y range and the limits
// follow.
void ChannelModel::setRangeToModual(quint16 unitId, QString chName, double range)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;
    if (!ch)
        return;
    const QString label = rangeMapAndList(ch->inputType, unitId).first.key(range);
    qInfo() << "setRangeToModual" << unitId << chName << range << label;
    DisplayArg *display = unit->getDisplayOfInput(chName, -1);
    // The limits follow in levelsToLimits below.
    {
        UnitWriteLocker lock(unit.data());
        // Points to the range field of the current type's record, so that storing and adapting the
        // display are written once. It stays null for an absent record or a type without a range,
        // and then the record and display are left alone.
        double *stored = nullptr;
        switch (InputType(ch->inputType)) {
        case InputType::Voltage: stored = ch->voltage ? &ch->voltage->range : nullptr; break;
        case InputType::Tc: stored = ch->tc ? &ch->tc->range : nullptr; break;
        case InputType::Rtd: stored = ch->rtd ? &ch->rtd->range : nullptr; break;
        case InputType::Humidity: stored = ch->humidity ? &ch->humidity->range : nullptr; break;
        case InputType::Resistance:
            stored = ch->resistance ? &ch->resistance->range : nullptr;
            break;
        case InputType::Count: stored = ch->count ? &ch->count->range : nullptr; break;
        case InputType::RevSpd: stored = ch->revSpd ? &ch->revSpd->range : nullptr; break;
        default: break;
        }
        if (stored) {
            *stored = range;
            // Filled in under the same lock as the range, so a reader that takes the lock does not
            // meet a new range with the old unit text.
            if (display)
                rangeDisplay(ch->inputType, range, &display->decimalsPlace, &display->units);
            // "1-5V": a 4-20 mA loop over its resistor, shown on its own scale.
            if (display && InputType(ch->inputType) == InputType::Voltage && range == 0) {
                // Range value 0 stands for the "1-5V" range. Over 250 ohms, 4 mA gives 1 V and 20
                // mA gives 5 V, so the limits 1 and 5 span the whole loop. Limits set for the
                // earlier range are overwritten.
                display->displayType = 1;
                display->upper = 5;
                display->lower = 1;
            }
        }
    }
    unit->setRangeGear(chName);
    yRange(unitId, chName);
    levelsToLimits(unitId, chName);
}

// The unit does the limiting and returns the levels it moved; this passes them on as the result of
// a settings change, not of a copy.
void ChannelModel::levelsToLimits(quint16 unitId, const QString &chName)
{
    if (const QSharedPointer<UnitBase> unit = modualMessage(unitId))
        tellLevelsMoved(*unit, chName, unit->levelsToLimits(chName), false);
}

// Follows up a copy onto this channel. The levels are limited first, so the trigger and alarm
// objects built afterwards hold the moved values. The channel's own settings and the general
// settings are not written here.
void ChannelModel::copiedToChannel(quint16 unitId, const QString &chName)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    if (!unit || !unit->channelMessage(chName))
        return;
    const QVector<UnitBase::LimitedLevel> moved = unit->levelsToLimits(chName);
    QJsonObject trigger;
    unit->allTrigArgs(chName, trigger);
    const QJsonObject alarms = unit->alarmSetupData(chName);
    {
        UnitWriteLocker lock(unit.data());
        unit->setLevel1<QJsonObject>(chName + QStringLiteral("_TRIG_ARGS"), trigger, false);
        unit->setLevel1<QJsonObject>(chName + QStringLiteral("_ALAEM_ARGS"), alarms, false);
    }
    // Reported once the stored objects are up to date; true marks the levels as moved by a copy.
    tellLevelsMoved(*unit, chName, moved, true);
}

void ChannelModel::tellLevelsMoved(UnitBase &unit, const QString &chName,
    const QVector<UnitBase::LimitedLevel> &moved, bool copied)
{
    // No signal goes out when the levels already lay within the limits, which keeps ordinary range
    // changes quiet.
    if (moved.isEmpty())
        return;
    QStringList keys;
    for (const UnitBase::LimitedLevel &level : moved)
        keys << level.key;
    // The limits as the setting pages show them.
    const QJsonObject limits = unit.setupData(chName);
    // Entries missing from the object come out as 0 or as an empty text.
    emit sigLevelsToLimits(chName, keys, limits.value(QStringLiteral("lowerLimit")).toDouble(),
        limits.value(QStringLiteral("upperLimit")).toDouble(),
        limits.value(QStringLiteral("units")).toString(), copied);
}

// Burn-out detection is a setting of the unit, so the channel name is not used. With recording at
// 10 ms or faster, the sample interval decides: in "Auto" it is adapted, while a fixed interval of
// 0.01 makes switching on end with a prompt and no change. With slower recording the state is
// simply stored.
void ChannelModel::setBurnOutToModual(quint16 unitId, QString, bool on)
{
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);
    if (!unit)
        return;
    if (mRecordInterval <= 0.01) {
        if (unit->mSampleIntervalLabel == QLatin1String("Auto")) {
            // The unit picks its own rate: burn-out detection needs 20 ms.
            UnitWriteLocker lock(unit.data());
            // Switching off returns to 0.01 s. Switching on raises 0.01 to 0.02 and leaves an
            // interval that is already longer, such as 0.05, as it is.
            if (!on)
                unit->mSampleInterval = 0.01;
            else if (unit->mSampleInterval <= 0.01)
                unit->mSampleInterval = 0.02;
        } else if (on && unit->mSampleInterval <= 0.01) {
            showUpdateRatePrompt();
            // Leaves before the state is stored and before sigBurnOutChange, so listeners hear of
            // real changes only.
            return;
        }
    }
    {
        UnitWriteLocker lock(unit.data());
        unit->mBurnOut = on;
    }
    emit sigBurnOutChange(unitId, on);
}

// ---- field setters --------------------------------------------------------
// Each writes one field of the channel's records under the unit's lock; a
// record the channel lacks is left alone.

#define CHANNEL_OR_RETURN()                                                                        \
    const QSharedPointer<UnitBase> unit = modualMessage(unitId);                                   \
    ChMessage *ch = unit ? unit->channelMessage(chName) : nullptr;                                 \
    if (!ch)                                                                                       \
        return;

// Chooses the record by the current input type, so for types other than Tc and Rtd the text is
// dropped.
void ChannelModel::setTypeToModual(quint16 unitId, QString chName, QString type)
{
    // The macro declares unit and ch and leaves the function if either is null. It relies on
    // parameters named unitId and chName; a setter with other names does not compile.
    CHANNEL_OR_RETURN()
    {
        // In a block of its own so that the lock is released before setRangeGear is called; the
        // setters without a follow-up call hold it to their end.
        UnitWriteLocker lock(unit.data());
        if (ch->inputType == InputType::Tc && ch->tc)
            ch->tc->type = type;
        else if (ch->inputType == InputType::Rtd && ch->rtd)
            ch->rtd->type = type;
    }
    unit->setRangeGear(chName);
}

void ChannelModel::setRJCToModual(quint16 unitId, QString chName, quint8 rjc)
{
    // unit is declared before the lock and so destroyed after it: the unit cannot go away while it
    // is still locked.
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->tc)
        ch->tc->rjc = rjc;
}

void ChannelModel::setWiringMethodToModual(quint16 unitId, QString chName, quint8 method)
{
    CHANNEL_OR_RETURN()
    {
        UnitWriteLocker lock(unit.data());
        if (ch->rtd)
            ch->rtd->wiringMethod = method;
    }
    // The gear is set again after a change of wiring, as after a change of sensor type.
    unit->setRangeGear(chName);
}

void ChannelModel::setCountMethodToModual(quint16 unitId, QString chName, quint8 method)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->countMethod = method;
}

void ChannelModel::setPulseCountToModual(quint16 unitId, QString chName, quint16 count)
{
    // changeInput1 refuses 0 already; this repeats the rule for callers that come here directly,
    // since the speed is divided by this count.
    if (count == 0) {
        qWarning() << "setPulseCountToModual" << chName << "0 pulses per revolution refused";
        return;
    }
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->revSpd)
        ch->revSpd->pulseCount = count;
}

// The input type decides, not the mere presence of a record: a channel can hold a count and a
// speed record together, and just the one in use may change.
void ChannelModel::setSlopeToModual(quint16 unitId, QString chName, quint8 slope)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == InputType::Count && ch->count)
        ch->count->slope = slope;
    else if (ch->inputType == InputType::RevSpd && ch->revSpd)
        ch->revSpd->slope = slope;
}

// Logic is included here, unlike in setSlopeToModual, because it has a threshold but no slope.
void ChannelModel::setThresholdToModual(quint16 unitId, QString chName, quint8 threshold)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == InputType::Count && ch->count)
        ch->count->threshold = threshold;
    else if (ch->inputType == InputType::RevSpd && ch->revSpd)
        ch->revSpd->threshold = threshold;
    else if (ch->inputType == InputType::Logic && ch->logic)
        ch->logic->threshold = threshold;
}

// Same choice of record as for the threshold, covering the three types that isPulseInput names.
void ChannelModel::setFilterToModual(quint16 unitId, QString chName, bool filter)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->inputType == InputType::Count && ch->count)
        ch->count->filter = filter;
    else if (ch->inputType == InputType::RevSpd && ch->revSpd)
        ch->revSpd->filter = filter;
    else if (ch->inputType == InputType::Logic && ch->logic)
        ch->logic->filter = filter;
}

// Goes by the count record alone; changeTiming has checked the input type and sends 1 or 0.
void ChannelModel::setTimingToModual(quint16 unitId, QString chName, quint8 timing)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->timing = timing;
}

void ChannelModel::setResetToModual(quint16 unitId, QString chName, bool reset)
{
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->count)
        ch->count->reset = reset;
}

// The speed counterpart of setTimingToModual: changeTiming leads to one or the other, depending on
// the input type.
void ChannelModel::setSmoothingToModual(quint16 unitId, QString chName, quint8 smoothing)
{
    qInfo() << "setSmoothingToModual" << unitId << chName << smoothing;
    CHANNEL_OR_RETURN()
    UnitWriteLocker lock(unit.data());
    if (ch->revSpd)
        ch->revSpd->smoothing = smoothing;
}

// Builds one setter per display field. It writes to the display record of the current input type
// and then calls yRange, outside the lock, because these fields change what the y axis shows. The
// range gear and the levels are not touched.
#define DISPLAY_SETTER(function, type, field)                                                      \
    void ChannelModel::function(quint16 unitId, QString chName, type value)                        \
    {                                                                                              \
        const QSharedPointer<UnitBase> unit = modualMessage(unitId);                               \
        DisplayArg *display = unit ? unit->getDisplayOfInput(chName, -1) : nullptr;                \
        if (!display)                                                                              \
            return;                                                                                \
        {                                                                                          \
            UnitWriteLocker lock(unit.data());                                                     \
            display->field = value;                                                                \
        }                                                                                          \
        yRange(unitId, chName);                                                                    \
    }

// The values arrive ready to store: zoom as a factor, zeroPos as a fraction and the limits as
// given. The handlers above have turned indexes and percentages into these.
DISPLAY_SETTER(setDisplayTypeToModual, quint8, displayType)
DISPLAY_SETTER(setZoomToModual, double, zoom)
DISPLAY_SETTER(setZeroPosToModual, double, zeroPos)
DISPLAY_SETTER(setUpperLimitTypeToModual, double, upper)
DISPLAY_SETTER(setLowerLimitTypeToModual, double, lower)

#undef DISPLAY_SETTER
#undef CHANNEL_OR_RETURN
