#pragma once

#include <QObject>

class AlarmControl;
class ChannelControl;
class MeasureControl;
class OperationControl;
class SaveControl;
class ScreenControl;
class SystemMessage;
class SystemSetupControl;
class TriggerControl;
class UnitControl;
class WaveControl;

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
    ScreenControl *mScreenControl = nullptr;
    UnitControl *mUnitControl = nullptr;
    MeasureControl *mMeasureControl = nullptr;
    ChannelControl *mChannelControl = nullptr;
    TriggerControl *mTriggerControl = nullptr;
    SaveControl *mSaveControl = nullptr;
    AlarmControl *mAlarmControl = nullptr;
    OperationControl *mOperationControl = nullptr;
    WaveControl *mWaveControl = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    SystemMessage *mSystemMessage = nullptr;
};
