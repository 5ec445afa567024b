#pragma once

#include "rpc/SettingsSnapshot.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

class ChannelModel;
class SystemMessage;

// Builds the snapshot the instrument reports to the server platform, read
// from the live controls at the moment of the call. The server port owns the
// one instance; main hands it the controls and the system information once
// they have loaded their settings.
class KespPack : public SettingsSnapshot
{
    Q_OBJECT
public:
    explicit KespPack(QObject *parent = nullptr);

    // Stores the controls the snapshot reads; nothing else.
    void init(ScreenControl *screenControl, UnitControl *unitControl,
        MeasureControl *measureControl, ChannelControl *channelControl,
        TriggerControl *triggerControl, SaveControl *saveControl, AlarmControl *alarmControl,
        OperationControl *operationControl, WaveControl *waveControl,
        SystemSetupControl *systemSetupControl, SystemMessage *systemMessage);

    // The snapshot: "deviceMsg", "unitControl", "measure", "unitChData",
    // "triggerControl", "displayArgs". GUI thread.
    QJsonObject getAllArgs();
    // The instrument serial number. Safe on any thread: the server link's
    // connect task asks from the pool, so this is a copy kept here, renewed
    // on the GUI thread whenever the system information sets the number.
    QString SerialNumber() const;
    // The channel registry. GUI thread.
    ChannelModel *getChannelControl() const;
    // Whether `unitName` names a card or wireless unit connected now, one a
    // zero adjustment reaches; false before the controls are handed over.
    // GUI thread.
    bool unitConnected(const QString &unitName) const;

private:
    void deviceMessage();
    void measureControl();
    void waveControl();

    SystemMessage *mSystemMessage = nullptr;
    mutable QMutex mSerialMutex;
    QString mSerialNumber;
};
