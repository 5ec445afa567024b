#include "rpc/KespUnpack.h"

#include "control/TriggerControl.h"
#include "control/WaveControl.h"
#include "icekesplib.h"

#include <QDebug>

namespace {
const QString kUnits = QStringLiteral("unitChData");
const QString kTrigger = QStringLiteral("triggerControl");
const QString kDisplay = QStringLiteral("displayArgs");

qint64 totalSeconds(qint64 days, qint64 hours, qint64 minutes, qint64 seconds)
{
    return days * 86400 + hours * 3600 + minutes * 60 + seconds;
}
} // namespace

KespUnpack::KespUnpack(QObject *parent)
    : SettingsApply(IceKespLib::MessageSizeMaxKiB * 1024, parent)
{
}

void KespUnpack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}

void KespUnpack::applySteps()
{
    // A section that is no object is refused whole: the pre-trigger time in
    // particular is set only from a trigger section that is absent or read.
    if (readable(QStringLiteral("unitControl")))
        unitControl();
    if (readable(QStringLiteral("measure")))
        measureControl();
    readable(kUnits); // the channel screens are refreshed all the same
    unitChData();
    if (readable(kTrigger))
        triggerControl();
    if (readable(kDisplay))
        waveControl();
}

void KespUnpack::unitControl()
{
    qInfo() << "server settings: unitControl";
    unitRows(QStringLiteral("unitControl"));
}

void KespUnpack::measureControl()
{
    recordSettings(QStringLiteral("measure"), QStringLiteral("recondInterval"));
}

void KespUnpack::unitChData()
{
    qInfo() << "server settings: unitChData";
    SettingsApply::unitChData();
}

void KespUnpack::triggerControl()
{
    qInfo() << "server settings: triggerControl";
    triggerSwitches(kTrigger);
    if (!preTrigHeld(kTrigger))
        preTrigTime();
    triggerConditions(kTrigger);
}

void KespUnpack::preTrigTime()
{
    // The pre-trigger time is always set (a part the document lacks is 0),
    // never longer than allowed, and kept whole when a part is refused.
    QList<int> parts = {0, 0, 0, 0};
    if (!takePreTrig(kTrigger, &parts))
        return;
    const QList<int> max = mControls.trigger->getPreTrigMaxTime();
    const QList<int> allowed = {max.value(0), max.value(1), max.value(2), max.value(3)};
    if (totalSeconds(parts[0], parts[1], parts[2], parts[3])
        > totalSeconds(allowed[0], allowed[1], allowed[2], allowed[3]))
        parts = allowed;
    setPreTrig(parts);
}

void KespUnpack::waveControl()
{
    using namespace SettingsInput;
    WaveControl *w = mControls.wave;
    // A time per division of the table that is too short for the record
    // interval is raised by the setter, as at a change of the interval.
    applyText(kDisplay, QStringLiteral("timeDiv"), w, &WaveControl::setTimeDiv, isTimeDiv,
        "not one of the times per division");
    applyInt(kDisplay, QStringLiteral("displayHA"), w, &WaveControl::setDisplayAxis, kDisplayAxis);
    applyText(kDisplay, QStringLiteral("verticalScale"), w, &WaveControl::setScaleName);
    applyBool(kDisplay, QStringLiteral("chLabel"), w, &WaveControl::setCHLabel);
    applyInt(kDisplay, QStringLiteral("numDisplay"), w, &WaveControl::setNumDisplayType,
        kNumDisplayType);
}
