#pragma once

#include <QObject>

class ChannelControl;
class QQmlApplicationEngine;

// The trigger settings of the trigger screens (context property
// "TriggerControl") and the relay of the main screen's manual trigger.
class TriggerControl : public QObject
{
    Q_OBJECT
public:
    explicit TriggerControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // Root "triggercontrol(bool)".
    void initUI(bool state);

signals:
    // The main screen's "MANUAL TRIGGER" (relayed root "sigManualTrig()").
    void sigManualTrig();

private:
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
};
