/*
 * Reads the unit, measure, channel and trigger controls and files their values in mDoc, with one
 * section filled by each method. Values go in through setLevel2, which adds one key to a section
 * and stores it back, so the methods can run in any order. They add to what mDoc already holds,
 * which makes clear() the first step of a new snapshot. They also use the pointers in mControls as
 * they are, so hasControls() has to be true beforehand.
 */
#include "rpc/SettingsSnapshot.h"

#include "Globals.h"
#include "ModelBase.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/MeasureControl.h"
#include "control/TriggerControl.h"
#include "control/UnitControl.h"

#include <QDebug>
#include <QSharedPointer>

namespace {

const QString kMeasure = QStringLiteral("measure");
const QString kUnits = QStringLiteral("unitChData");
const QString kTrigger = QStringLiteral("triggerControl");
// A unit named "A" fills two keys: "A" from saveArgs() and "A-general" from saveGeneralArgs().
const QString kGeneralSuffix = QStringLiteral("-general");
constexpr quint16 kWaveMathId = 12;

QJsonArray intArray(const QList<int> &list)
{
    QJsonArray array;
    for (int value : list)
        array.append(value);
    return array;
}

} // namespace

SettingsSnapshot::SettingsSnapshot(QObject *parent)
    : QObject(parent)
{
}

void SettingsSnapshot::unitControl()
{
    setLevel2(QStringLiteral("unitControl"), QStringLiteral("allUnitData"),
        mControls.unit->getAllUnitData());
}

void SettingsSnapshot::measureControl()
{
    const MeasureControl *m = mControls.measure;
    setLevel2(kMeasure, QStringLiteral("recondInterval"), m->getRecordInterval());
    setLevel2(kMeasure, QStringLiteral("repetitiveRecord"), m->getRepetitiveRecord());
    setLevel2(kMeasure, QStringLiteral("recordType"), m->getRecordType());
    setLevel2(kMeasure, QStringLiteral("recordTimeDay"), m->getRecordTimeDay());
    setLevel2(kMeasure, QStringLiteral("recordTimeHour"), m->getRecordTimeHour());
    setLevel2(kMeasure, QStringLiteral("recordTimeMin"), m->getRecordTimeMin());
    setLevel2(kMeasure, QStringLiteral("recordTimeSec"), m->getRecordTimeSec());
    // QJsonValue cannot be built from a QList<int>, so the list becomes an array first; an empty
    // list gives an empty array.
    setLevel2(kMeasure, QStringLiteral("maxRecordTime"), intArray(m->getMaxRecordTime()));
}

void SettingsSnapshot::unitChData()
{
    ChannelModel &registry = mControls.channel->mChannelModel;
    // Each unit is held while it is read: a card that goes meanwhile leaves
    // the registry, but its object stays until we let go.
    const auto addUnit = [this, &registry](quint16 id, const QString &key) {
        const QSharedPointer<UnitBase> unit = registry.modualMessage(id);
        // A name can be listed and its unit gone by the time of this lookup; then both its keys
        // stay absent and the remaining units still follow.
        if (!unit) {
            qWarning() << "snapshot: listed unit without unit object, left out" << key;
            return;
        }
        setLevel2(kUnits, key, unit->saveArgs());
        setLevel2(kUnits, key + kGeneralSuffix, unit->saveGeneralArgs());
    };
    for (const QString &name : registry.getAllUnitName())
        addUnit(ModelBase::unitNameToId(name), name);
    // The id is given directly instead of being derived from a name; the keys are "WaveMath" and
    // "WaveMath-general".
    addUnit(kWaveMathId, QStringLiteral("WaveMath"));
    setLevel2(kUnits, QStringLiteral("gChOpens"), QJsonArray::fromStringList(chOpensSnapshot()));
}

void SettingsSnapshot::triggerControl()
{
    const TriggerControl *t = mControls.trigger;
    setLevel2(kTrigger, QStringLiteral("trigSwitch"), t->getTrigSwitch());
    setLevel2(kTrigger, QStringLiteral("trigTiming"), t->getTrigTiming());
    setLevel2(kTrigger, QStringLiteral("preTrigDay"), t->getPreTrigDay());
    setLevel2(kTrigger, QStringLiteral("preTrigHour"), t->getPreTrigHour());
    setLevel2(kTrigger, QStringLiteral("preTrigMin"), t->getPreTrigMin());
    setLevel2(kTrigger, QStringLiteral("preTrigSec"), t->getPreTrigSec());
    setLevel2(kTrigger, QStringLiteral("startConditon"), t->getStartConditon());
    setLevel2(kTrigger, QStringLiteral("stopConditon"), t->getStopConditon());
    setLevel2(kTrigger, QStringLiteral("extTrigSwitch"), t->getExtTrigSwitch());
    setLevel2(kTrigger, QStringLiteral("extTrigSlope"), t->getExtTrigSlope());
}
