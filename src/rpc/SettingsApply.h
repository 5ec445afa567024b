#pragma once

#include "control/SettingsInput.h"
#include "rpc/CodecControls.h"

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

signals:
    void sigArgsTransmitFinished();
    void sigArgsSetEnd();

protected:
    // `textLimit`: the longest text (UTF-8 bytes) the link delivers.
    SettingsApply(int textLimit, QObject *parent);

    // The sections of one parsed document, in order.
    virtual void applySteps() = 0;

    // The member, or an undefined value when the section or key is absent.
    // A null member counts as present.
    QJsonValue getLevel2(const QString &section, const QString &key) const;
    bool has(const QString &section, const QString &key) const
    {
        return !getLevel2(section, key).isUndefined();
    }

    // The conversions of a present member.
    static QString toText(const QJsonValue &value);
    static bool toBool(const QJsonValue &value);
    // False when the member is no whole 32-bit number: not finite, too
    // large, or a text that is no whole number.
    static bool toInt(const QJsonValue &value, int *out);
    // Only a JSON string gives text; anything else an empty text.
    static QString stringOnly(const QJsonObject &object, const QString &key);

    // Logs a member that is not applied, with its value: the setting keeps
    // the value it has.
    static void refuse(const QString &section, const QString &key, const QJsonValue &value,
        const char *why = nullptr);

    // Each present member through its setter. A member that the check (a
    // text check, or the values a page offers) refuses is logged instead.
    template <class C>
    void applyText(const QString &section, const QString &key, C *control,
        void (C::*setter)(const QString &), bool (*check)(const QString &) = nullptr)
    {
        if (!has(section, key))
            return;
        const QJsonValue value = getLevel2(section, key);
        const QString text = toText(value);
        if (check && !check(text))
            refuse(section, key, value);
        else
            (control->*setter)(text);
    }
    template <class C>
    void applyBool(const QString &section, const QString &key, C *control, void (C::*setter)(bool))
    {
        if (has(section, key))
            (control->*setter)(toBool(getLevel2(section, key)));
    }
    template <class C>
    void applyInt(const QString &section, const QString &key, C *control, void (C::*setter)(int),
        const SettingsInput::IntRange &range)
    {
        int value = 0;
        if (takeInt(section, key, range, &value))
            (control->*setter)(value);
    }
    // A present member that converts to a whole number within `range`;
    // false (and logged when present) otherwise.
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
    void triggerConditions(const QString &section);
    // The unit section, ending in the channel-screen step.
    void unitChData();

    CodecControls mControls;

private:
    // A run or monitor mode is active: the units keep what they were set
    // up with.
    bool unitsLocked() const;
    // True when the member is present while `locked`, so that its setter
    // is not called: logged as refused when it differs from `current`.
    bool heldByRun(
        bool locked, const QString &section, const QString &key, const QJsonValue &current) const;
    // During a run: each member of a channel element (`element`, over the
    // channel's own settings `own`) that the run depends on and would
    // change goes back to its own value, logged under `where`.
    static void keepRunSettings(
        const QString &where, QJsonObject &element, const QJsonObject &own);
    void onArgsTransmitFinished();
    void applyOnce();
    // Channel settings of one unit; false when the unit has no object.
    bool applyUnit(const QString &name);
    // `element` over the channel's own settings `own` (its saveArgs): the
    // unit's readers take a key that an element lacks as 0, false or an
    // empty text.
    static QJsonObject overOwnSettings(
        UnitBase &unit, const QString &ch, const QJsonObject &own, const QJsonObject &element);
    void applyOpenChannels(const QJsonValue &list);

    const int mTextLimit;
    mutable QMutex mHeldMutex;
    QJsonObject mHeld;      // guarded by mHeldMutex
    bool mHeldValid = true; // guarded by mHeldMutex

    // GUI thread only.
    QJsonObject mDoc;       // the document being applied
    bool mApplying = false;
    int mWaiting = 0;       // applies that arrived while one ran
};
