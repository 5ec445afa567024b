#pragma once

#include "ModelBase.h"
#include "base/UnitLookup.h"
#include "board/M4180Module.h"
#include "board/M4181Module.h"
#include "board/M5180Module.h"
#include "board/PulseModule.h"
#include "board/WaveModule.h"

#include <QColor>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class UnitBase;
struct DisplayArg;

// The live registry of the unit objects and the one road by which a channel
// setting changes. It creates a card or wireless module when its unit
// connects and drops it when the unit goes; the pulse and wave-math units
// live as long as the registry. It alone writes gChannels and gChOpens (under
// gChListsLock, on the GUI thread) and "config/channel.conf" (each slot's
// last board type and each channel's switch state).
//
// Everything here runs on the GUI thread except modualMessage, which pool
// tasks call as well.
class ChannelModel : public ModelBase
{
    Q_OBJECT
public:
    explicit ChannelModel(QObject *parent = nullptr);
    ~ChannelModel() override;

    // The live unit object of a unit identifier; null when the unit is not
    // live. Safe on any thread; it takes the registry lock for two map
    // lookups and allocates nothing. Hold the result as UnitLookup's rule
    // says (base/UnitLookup.h); unitLookupOf hands this out to the links.
    QSharedPointer<UnitBase> modualMessage(quint16 unitId);

    // Names of the live units in unit order ("Wave Math" never among them).
    QStringList allUnitName() const;
    QStringList getAllUnitName() const;

    // Switches one channel on or off and stores its state.
    void setChSwitch(QString chName, bool state);
    // Emits the channel's vertical display range (sigYRange).
    void yRange(int unitId, QString chName);
    // The display record of the channel's current input type; null when the
    // unit, the channel or the record is missing. GUI thread only: the
    // record belongs to the unit, which the registry may drop later.
    DisplayArg *getDisplayOfInput(quint16 unitId, QString chName);
    // Hands the record interval (seconds) to every live unit.
    void setRecordInterval(double seconds);

    // A run or monitor mode started (true) or ended (false). The units are
    // set up once at its start, so meanwhile listValChange refuses every
    // field that the acquisition depends on (lockedWhileRunning).
    void setTestState(bool running);
    bool getTestState() const { return mTestState; }
    // The fields (LIST_FIELD keys) that must keep their values while a run
    // is active: the switch and the input settings. Colour and display
    // scales stay free.
    static bool lockedWhileRunning(const QString &fieldName);

    // Restores the stored switch states of the pulse and wave-math channels
    // and announces the pulse unit and the stored wireless units.
    void initPulseAndWaveOper();
    // Factory settings for every live unit; every channel switched off.
    void initProperty();

    // The range table of an input type and the labels the screens offer.
    QPair<QMap<QString, double>, QStringList> rangeMapAndList(quint16 inputType, quint16 unitId);
    // Follow-up of an input-type change: limits, decimals, units, gear, range.
    void inputChange(int unitId, QString chName);
    void setRangeToModual(quint16 unitId, QString chName, double range);
    // The decimals and display units a channel of `inputType` shows on
    // `range`, as a range change sets them; false (nothing written) for a
    // type without ranges.
    static bool rangeDisplay(int inputType, double range, int *decimals, QString *units);
    // Burn-out belongs to the unit; the channel name is not used.
    void setBurnOutToModual(quint16 unitId, QString chName, bool on);
    // Settings were copied into the channel (its input settings, trigger or
    // alarms): its levels follow its own range and type, its trigger and
    // alarm sections are stored in memory (the copy writes the file once),
    // and the levels the copy moved are told.
    void copiedToChannel(quint16 unitId, const QString &chName);

    void setTypeToModual(quint16 unitId, QString chName, QString type);
    void setRJCToModual(quint16 unitId, QString chName, quint8 rjc);
    void setWiringMethodToModual(quint16 unitId, QString chName, quint8 method);
    void setCountMethodToModual(quint16 unitId, QString chName, quint8 method);
    void setPulseCountToModual(quint16 unitId, QString chName, quint16 count);
    void setSlopeToModual(quint16 unitId, QString chName, quint8 slope);
    void setThresholdToModual(quint16 unitId, QString chName, quint8 threshold);
    void setFilterToModual(quint16 unitId, QString chName, bool filter);
    void setTimingToModual(quint16 unitId, QString chName, quint8 timing);
    void setResetToModual(quint16 unitId, QString chName, bool reset);
    void setSmoothingToModual(quint16 unitId, QString chName, quint8 smoothing);
    void setDisplayTypeToModual(quint16 unitId, QString chName, quint8 displayType);
    void setZoomToModual(quint16 unitId, QString chName, double zoom);
    void setZeroPosToModual(quint16 unitId, QString chName, double zeroPos);
    void setUpperLimitTypeToModual(quint16 unitId, QString chName, double upper);
    void setLowerLimitTypeToModual(quint16 unitId, QString chName, double lower);

public slots:
    // Applies one field (a LIST_FIELD key) of one channel; with isSave the
    // unit's settings file is rewritten. The root window's
    // "contchange(QString, QString, QString, QVariant)" reaches the
    // four-argument form.
    //
    // The value comes from the screens and from the PC and server links: it
    // is taken in any form that converts (a number as int, double or text;
    // a colour as QColor or name). A value that does not convert, an index
    // outside its list, an input type or sensor type the channel does not
    // offer, or a field whose record the channel lacks is refused: logged,
    // nothing changed or saved; the rows are sent again so that the screens
    // show the stored value. An unknown unit or channel is logged and
    // ignored. While a run is active the fields it depends on are refused
    // the same way (a switch sends no rows).
    void listValChange(
        QString unitName, QString chName, QString fieldName, QVariant val, bool isSave = true);
    // A unit came (true) or went (false); runs to its end inside the
    // report, so the reporter finds the new module right after it.
    void onUnitConnChange(quint16 boardId, quint16 boardType, bool connState);

signals:
    void sigOnlyInputData(QJsonObject val);
    void sigOnlyDisplayData(QJsonObject val);
    void sigSwitchChName(QString chName, bool state);
    void sigYRange(QString chName, double lower, double upper);
    void sigChColor(QString chName, QColor color);
    void sigUnitNumChange(QStringList unitList, QString unitName);
    void sigInitWaveOperChSwitch(QString chName, QString label, QVariant val);
    void sigListBurnOut(quint16 unitId);
    void sigBurnOutChange(quint16 unitId, bool state);
    void sigUnitChange(QString unitName, bool state);
    void sigAddRemote(QJsonObject jsonObj, bool isNew);
    void sigUnitSampleLabel(int unitId);
    // A range or input-type change (copied false) or a copy of settings
    // into the channel (copied true) left levels of the channel outside the
    // levels its range allows, and they were moved onto the nearer limit:
    // their keys in the trigger and alarm objects ("startUpper",
    // "alarm3Level"), and the limits in the channel's display units. Once
    // per change and channel, whatever the number of levels.
    void sigLevelsToLimits(QString chName, QStringList levels, double lower, double upper,
        QString units, bool copied);

private:
    void unitConnected(quint16 boardId, quint16 boardType);
    void unitDisconnected(quint16 boardId, quint16 boardType);
    // Enters the unit's channels into gChannels as off.
    void updataChannel(const UnitBase &unit);
    // Takes the unit's channels out of gChOpens (announcing each) and
    // gChannels.
    void delChannel(const UnitBase &unit);
    // Stores the channel's three sections and the unit's general section in
    // the unit's file, written once.
    void saveChannel(UnitBase &unit, const QString &chName);
    // Re-sends the channel's input and display rows.
    void emitRows(quint16 unitId, const QString &chName);
    // After a range or input-type change: the channel's limits follow its
    // range, the levels outside them are moved onto them (logged) and
    // told; the change's own save stores them.
    void levelsToLimits(quint16 unitId, const QString &chName);
    void tellLevelsMoved(UnitBase &unit, const QString &chName,
        const QVector<UnitBase::LimitedLevel> &moved, bool copied);

    // The field change (ChannelModelChanges.cpp): listValChange hands the
    // field to its one handler. A handler ends with Rows (the rows are sent
    // again and, with isSave and unless the value was refused, the channel
    // is saved) or Stop (nothing more).
    struct FieldChange;
    enum class FieldEnd { Rows, Stop };
    FieldEnd applyField(FieldChange &c);
    FieldEnd changeSwitch(FieldChange &c);
    FieldEnd changeColor(FieldChange &c);
    // "input", and "function" on the pulse screens.
    FieldEnd changeInput(FieldChange &c);
    FieldEnd changeType(FieldChange &c);
    FieldEnd changeRange(FieldChange &c);
    FieldEnd changeBurnOut(FieldChange &c);
    FieldEnd changeRjc(FieldChange &c);
    FieldEnd changeWiringMethod(FieldChange &c);
    FieldEnd changeDisplayType(FieldChange &c);
    FieldEnd changeZoom(FieldChange &c);
    FieldEnd changeZeroPosition(FieldChange &c);
    FieldEnd changeUpper(FieldChange &c);
    FieldEnd changeLower(FieldChange &c);
    FieldEnd changeInput1(FieldChange &c);
    FieldEnd changeInput2(FieldChange &c);
    FieldEnd changeInput3(FieldChange &c);
    FieldEnd changeFilter(FieldChange &c);
    FieldEnd changeTiming(FieldChange &c);
    FieldEnd changeReset(FieldChange &c);
    // The value as a number for a display field; refused when the channel
    // has no display record or the value is no number.
    static bool displayNumber(FieldChange &c, double *out);
    // The value as a choice (0 to 255) for a field of the current type's
    // record; refused when the channel lacks the record.
    static bool recordChoice(FieldChange &c, int *out);

    double mRecordInterval = 0.01;
    bool mTestState = false;
    QMap<quint16, quint16> mUnitBoardType;
    QMap<quint16, QSharedPointer<M4180Module>> mM4180Modules;
    QMap<quint16, QSharedPointer<M5180Module>> mM5180Modules;
    QMap<quint16, QSharedPointer<M4181Module>> mM4181Modules;
    PulseModule mPulseModule;
    WaveModule mWaveModule;
    QStringList mAllUnitName;
    QMutex mYRangeMutex;
    // Guards mUnitBoardType, the three module maps and mAllUnitName.
    mutable QMutex mRegistryMutex;
    // Non-owning handles of the two embedded units, handed out by
    // modualMessage.
    QSharedPointer<UnitBase> mPulseRef;
    QSharedPointer<UnitBase> mWaveRef;
    // What the lookups handed out by unitLookupOf reach the registry
    // through. The destructor cuts it first: from then on they give null.
    struct LookupAnchor;
    std::shared_ptr<LookupAnchor> mLookupAnchor;
    friend UnitLookup unitLookupOf(ChannelModel *registry);
};
