#pragma once

#include "rpc/CodecControls.h"

#include <QObject>

class SystemMessage;

// Builds the snapshot the instrument reports to the server platform, read
// from the live controls at the moment of the call. The server port owns the
// one instance; main hands it the controls and the system information once
// they have loaded their settings.
class KespPack : public QObject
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

private:
    CodecControls mControls;
    SystemMessage *mSystemMessage = nullptr;
};
