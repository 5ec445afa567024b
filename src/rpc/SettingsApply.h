#pragma once

#include "control/SettingsInput.h"
#include "rpc/CodecControls.h"
#include "rpc/RemoteJson.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// What the PC and the server appliers share: taking a settings text in,
// holding the newest document, running the apply on the GUI thread and
// announcing its end, the conversions of the members, the unit-table rows
// and the unit section ("unitChData").
//
// unpackData may come from any thread; the apply always runs later on the
// GUI thread, from a queued sigArgsTransmitFinished, and reads the document
// held when it starts. Each unpackData ends in exactly one sigArgsSetEnd,
// in order. Applies never run inside one another: a setter's busy window or
// prompt may run a nested event loop, and an apply that arrives there waits
// until the running one has ended.
//
// A member whose JSON type is not that of its setting (a number, a switch,
// a text, a list, an object) is never converted: it is logged with its key
// and value and the setting keeps its value, as for a value no page offers.
// Lists and objects are read element by element the same way. A number is
// also checked against its field: one of the values a page offers for a
// choice, a whole number where the field is whole, a time part in its range,
// a channel's level within the levels its range allows; a misfit is logged
// with its key, value and why, and the setting keeps its value. Two are one
// value each and refused whole when a part is refused: the list of the
// channels on ("gChOpens") and the pre-trigger time's four parts.
//
// While a run or monitor mode is active a document changes no setting the
// run depends on, as the pages refuse them: the units' update intervals,
// channel input settings and wave-math calculations, burn-out and the mains
// filter, the trigger switch and the pre-trigger time, and (during a run)
// the record interval, type and length. Such a member that would
// change its setting is logged with its key and value and the setting keeps
// its value; the rest of the document is applied. A peer's refused change
// shows nothing on the instrument.
class SettingsApply : public QObject
{
    Q_OBJECT
public:
    // Parses the text and holds it as the document the next apply reads.
    // A text that is not a JSON object, or is longer than the link can
    // carry, is held as "apply nothing".
    void unpackData(const QString &text);
    // Holds "apply nothing" for a document its link refused (and logged):
    // it ends as a refused text does, changing no setting.
    void refuseData();
    // A run or monitor mode is active: the units keep what they were set
    // up with. False before the controls are handed over.
    bool unitsLocked() const;

signals:
    void sigArgsTransmitFinished();
    void sigArgsSetEnd();

protected:
    // `textLimit`: the longest text (UTF-8 bytes) the link delivers.
    SettingsApply(int textLimit, QObject *parent);

    // The sections of one parsed document, in order.
    virtual void applySteps() = 0;

    // Whether the section's members can be read: false, and logged, when it
    // is present and not an object (its members then count as absent, but
    // no rule that applies to absent members runs on it).
    bool readable(const QString &section) const;
    // The member, or an undefined value when the section or key is absent.
    // A null member counts as present.
    QJsonValue getLevel2(const QString &section, const QString &key) const;
    bool has(const QString &section, const QString &key) const
    {
        return !getLevel2(section, key).isUndefined();
    }

    // The present member when its JSON type is that of its `kind`: false
    // when absent, and when of another type (logged as refused: the
    // setting keeps its value).
    bool member(
        const QString &section, const QString &key, RemoteJson::Kind kind, QJsonValue *value) const;
    // The same for a value inside a member (an element of a table), logged
    // under `section`/`key`.
    static bool fits(
        const QString &section, const QString &key, const QJsonValue &value, RemoteJson::Kind kind);
    // A number rounded to the nearest whole number; false when it is not
    // finite or does not fit 32 bits.
    static bool wholeOf(const QJsonValue &number, int *out);
    // One of the whole numbers a page offers to choose from: a number with
    // no fraction within `range`.
    static bool choiceOf(const QJsonValue &number, const SettingsInput::IntRange &range, int *out);
    // A colour as a peer writes it: "#rgb" or "#rrggbb".
    static bool isColourText(const QString &text);
    // Only a JSON string gives text; anything else an empty text.
    static QString stringOnly(const QJsonObject &object, const QString &key);
    // The members of `sent` whose JSON type is that of the same member of
    // `own` (the current settings, which the unit's readers take): a number
    // for a switch becomes true or false; a member of another type, or a
    // "color" that is no colour text, is logged as refused under `where`
    // and left out, so that its setting keeps the value of `own`. Members
    // `own` lacks pass unchecked.
    static QJsonObject fitting(
        const QString &where, const QJsonObject &sent, const QJsonObject &own);
    // The elements of the list `section`/`key` of `kind`. A list may be
    // long: of the others the first is logged with its place and value and
    // the rest only counted.
    static QJsonArray ofKind(
        const QString &section, const QString &key, const QJsonArray &list, RemoteJson::Kind kind);

    // Logs the elements of `sent` beyond a table of `size`, which are not
    // read.
    static void ignoredAfter(
        const QString &section, const QString &key, const QJsonArray &sent, int size);
    // Logs a member that is not applied, with its value and why: the
    // setting keeps the value it has.
    static void refuse(
        const QString &section, const QString &key, const QJsonValue &value, const QString &why);
    // Why a whole number is refused for `range`.
    static QString notWithin(const SettingsInput::IntRange &range);
    // Why a number is not one of `range`'s whole numbers; empty when it is.
    static QString wholeMisfit(const QJsonValue &value, const SettingsInput::IntRange &range);

    // Each present member of the field's type through its setter. A member
    // that the check (a text check, or the values a page offers) refuses is
    // logged instead, with `why`.
    template <class C>
    void applyText(const QString &section, const QString &key, C *control,
        void (C::*setter)(const QString &), bool (*check)(const QString &) = nullptr,
        const char *why = nullptr)
    {
        QJsonValue value;
        if (!member(section, key, RemoteJson::Kind::Text, &value))
            return;
        if (check && !check(value.toString()))
            refuse(section, key, value, QLatin1String(why));
        else
            (control->*setter)(value.toString());
    }
    template <class C>
    void applyBool(const QString &section, const QString &key, C *control, void (C::*setter)(bool))
    {
        QJsonValue value;
        if (member(section, key, RemoteJson::Kind::Switch, &value))
            (control->*setter)(RemoteJson::switchOf(value));
    }
    template <class C>
    void applyInt(const QString &section, const QString &key, C *control, void (C::*setter)(int),
        const SettingsInput::IntRange &range)
    {
        int value = 0;
        if (takeInt(section, key, range, &value))
            (control->*setter)(value);
    }
    // A present number that rounds to a whole number within `range`; false
    // (and logged when present) otherwise.
    bool takeInt(
        const QString &section, const QString &key, const SettingsInput::IntRange &range, int *out) const;

    // "allUnitData" of `section`: the update interval of every row of a
    // live slot, at most the table's eleven rows.
    void unitRows(const QString &section);
    // The record settings of `section`, the interval under `intervalKey`.
    void recordSettings(const QString &section, const QString &intervalKey);
    // "trigSwitch" and "trigTiming"; then, after the pre-trigger time,
    // the conditions and the external trigger input.
    void triggerSwitches(const QString &section);
    // True while a run or monitor mode keeps the pre-trigger time: each part
    // of `section` that would change it is logged, and none is to be set.
    bool preTrigHeld(const QString &section) const;
    // The pre-trigger time now: days, hours, minutes, seconds.
    QList<int> preTrigNow() const;
    // The four parts of `section` are one time: each present part as
    // takeInt takes it, each absent one as `parts` holds it on entry. False
    // when a part is refused; every other present part that would change
    // the time is then logged too, and none is to be set.
    bool takePreTrig(const QString &section, QList<int> *parts) const;
    void setPreTrig(const QList<int> &parts);
    void triggerConditions(const QString &section);
    // The unit section, ending in the channel-screen step.
    void unitChData();

    CodecControls mControls;

private:
    // True when the member is present while `locked`, so that its setter
    // is not called: logged as refused when it differs from `current`.
    bool heldByRun(
        bool locked, const QString &section, const QString &key, const QJsonValue &current) const;
    // During a run: each member of a channel element (`element`, over the
    // channel's own settings `own`) that the run depends on and would
    // change goes back to its own value, logged under `where`.
    static void keepRunSettings(
        const QString &where, QJsonObject &element, const QJsonObject &own);
    void hold(const QJsonObject &document, bool refused);
    void onArgsTransmitFinished();
    void applyOnce();
    // Channel settings of one unit; false when the unit has no object.
    bool applyUnit(const QString &name);
    // The whole-number trigger and alarm keys of `sent` (an element over
    // the channel's settings `current`) that their field does not take, and
    // limits, which the channel's range sets: logged under `where` and left
    // out, so that the channel keeps its values. An alarm's time is one
    // value: a refused part keeps all three. A key equal to its current
    // value passes.
    static void keepMisfitFields(const QString &where, QJsonObject &sent, const QJsonObject &current);
    // What of a channel's display follows a range that an element changes:
    // the decimals and units the channel page sets with a range, each unless
    // the element itself changes it. For the input type the element gives.
    struct RangeFollow
    {
        int inputType = -1;
        bool decimals = false;
        bool units = false;
    };
    // Of the element `sent` (fitted), whole as `element`, over the
    // channel's settings `current`.
    static RangeFollow rangeFollow(
        const QJsonObject &sent, const QJsonObject &element, const QJsonObject &current);
    // Applies one channel's `element` (whole, over its own settings): its
    // input settings first, with the display `follow` gives, then its
    // levels within the range those give (others logged under `where` and
    // kept, unless equal to `current`), the trigger and alarm settings, and
    // the levels rule; the channel's sections are stored.
    static void applyElement(UnitBase &unit, const QString &where, QJsonObject element,
        const QJsonObject &current, const RangeFollow &follow);
    // `element` over the channel's own settings `own` (its saveArgs) and its
    // alarm settings `alarms`: the unit's readers take a key that an element
    // lacks as 0, false or an empty text.
    static QJsonObject overOwnSettings(
        const QJsonObject &own, const QJsonObject &alarms, const QJsonObject &element);
    void applyOpenChannels(const QJsonArray &names);

    const int mTextLimit;
    mutable QMutex mHeldMutex;
    QJsonObject mHeld;      // guarded by mHeldMutex
    bool mHeldValid = true; // guarded by mHeldMutex

    // GUI thread only.
    QJsonObject mDoc;       // the document being applied
    bool mApplying = false;
    int mWaiting = 0;       // applies that arrived while one ran
};
