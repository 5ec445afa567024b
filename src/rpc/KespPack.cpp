/*
 * Builds a JSON snapshot of the instrument's settings and state by reading the controls afresh on
 * each request. getAllArgs empties the kept document and lets one step per section fill it, some
 * inherited and some defined here. The serial number also has a second way out: a copy under a
 * mutex, renewed by a signal, which other threads can read without touching the system
 * information. The controls have to be handed over through init before the first snapshot.
 */
#include "rpc/KespPack.h"

#include "control/ChannelControl.h"
#include "control/MeasureControl.h"
#include "control/ScreenControl.h"
#include "control/SystemMessage.h"
#include "control/WaveControl.h"

#include <QMutexLocker>

#include <limits>

KespPack::KespPack(QObject *parent)
    : SettingsSnapshot(parent)
{
}

void KespPack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl, SystemMessage *systemMessage)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
    mSystemMessage = systemMessage;
    if (!mSystemMessage)
        return;
    // The number is fetched before the lock is taken, so the mutex covers only the assignment and
    // a reader on another thread waits no longer than that.
    const auto copySerial = [this] {
        const QString serial = mSystemMessage->getSerialNumber();
        QMutexLocker lock(&mSerialMutex);
        mSerialNumber = serial;
    };
    // Copied once by hand, because the connection made next brings only later changes.
    copySerial();
    connect(mSystemMessage, &SystemMessage::sigSerialNumber, this, copySerial);
}

QJsonObject KespPack::getAllArgs()
{
    // mDoc outlives the call, so entries of the previous snapshot would otherwise still be in it.
    clear();
    deviceMessage();
    unitControl();
    measureControl();
    unitChData();
    triggerControl();
    waveControl();
    return mDoc;
}

QString KespPack::SerialNumber() const
{
    QMutexLocker lock(&mSerialMutex);
    return mSerialNumber;
}

ChannelModel *KespPack::getChannelControl() const
{
    // Points at a member of the channel control, which keeps ownership; null until init has
    // supplied that control.
    return mControls.channel ? &mControls.channel->mChannelModel : nullptr;
}

bool KespPack::unitConnected(const QString &unitName) const
{
    return mControls.channel && mControls.channel->unitConnected(unitName);
}

void KespPack::deviceMessage()
{
    const QString section = QStringLiteral("deviceMsg");
    const SystemMessage *s = mSystemMessage;
    const ScreenControl *screen = mControls.screen;
    setLevel2(section, QStringLiteral("deviceModel"), s->getInstrumentModel());
    setLevel2(section, QStringLiteral("serialNumber"), s->getSerialNumber());
    setLevel2(section, QStringLiteral("firmwareVersion"), s->getFirmVersion());
    setLevel2(section, QStringLiteral("driverVersion"), s->getDriveVersion());
    setLevel2(section, QStringLiteral("mcuVersion"), s->getMcuVersion());
    // Both battery values travel as one text: 80 and 75 become "80;75".
    setLevel2(section, QStringLiteral("battery"),
        QStringLiteral("%1;%2").arg(screen->getBatteryVal1()).arg(screen->getBatteryVal2()));
    setLevel2(section, QStringLiteral("powerSupplyMode"), screen->getIsBattery1());
    setLevel2(section, QStringLiteral("acquisitionStatus"), screen->getTrigState());
}

void KespPack::measureControl()
{
    // The inherited step fills its part first; the point count is then added under "measure".
    SettingsSnapshot::measureControl();
    // Never above 2^30, so it fits; clamped all the same.
    const qulonglong points = mControls.measure->getMaxRecordNum();
    // The comparison is made in 64 bits before the cast: 3000000000 is cut to 2147483647, while a
    // bare cast to int could not hold it.
    setLevel2(QStringLiteral("measure"), QStringLiteral("numberOfDataPoints"),
        int(qMin<qulonglong>(points, std::numeric_limits<int>::max())));
}

void KespPack::waveControl()
{
    const QString section = QStringLiteral("displayArgs");
    const WaveControl *w = mControls.wave;
    setLevel2(section, QStringLiteral("allTimeDiv"), QJsonArray::fromStringList(w->getAllTimeDiv()));
    setLevel2(section, QStringLiteral("timeDiv"), w->getTimeDiv());
    setLevel2(section, QStringLiteral("displayHA"), w->getDisplayAxis());
    setLevel2(section, QStringLiteral("allVerticalScale"),
        QJsonArray::fromStringList(w->getAllScaleName()));
    setLevel2(section, QStringLiteral("verticalScale"), w->getScaleName());
    setLevel2(section, QStringLiteral("chLabel"), w->getCHLabel());
    setLevel2(section, QStringLiteral("numDisplay"), w->getNumDisplayType());
}
