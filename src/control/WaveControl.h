#pragma once

#include <QObject>

class ChannelControl;
class QQmlApplicationEngine;

// The settings of the waveform display (context property "WaveControl").
class WaveControl : public QObject
{
    Q_OBJECT
public:
    explicit WaveControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // Root "unitcontrol(bool)"; only logged.
    void initUI(bool state);

signals:
    // The numerical page's "Execute" (relayed root "excuteclick()").
    void sigManualExecute();
    // The cursor readings of the waveform must be taken again (the channel
    // screen closed).
    void sigUpdateCursorVal();

private:
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
};
