#pragma once

#include "model/OperationModel.h"

#include <QObject>
#include <QString>
#include <QVariant>

class ChannelControl;
class QQmlApplicationEngine;

// The operation screens (context property "OperationControl"): the numerical
// calculation table and the wave-math channels.
class OperationControl : public QObject
{
    Q_OBJECT
public:
    explicit OperationControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // The record interval of the runs (seconds), for the calculations.
    void setRecordInterval(double seconds);

    OperationModel mOperationModel;

public slots:
    // One edit of the numerical table (root
    // "numericalchange(QVariant, QVariant, QVariant)").
    void onNumClacChange(QVariant index, QVariant label, QVariant val);
    // One edit of a wave-math channel (root
    // "waveformchange(QString, QString, QVariant)").
    void onWaveformChange(QString chName, QString label, QVariant val);
    // Root "operationcontrol(bool)".
    void initUI(bool state);

signals:
    // A run started (true) or stopped (false); the model follows it.
    void sigTestState(bool state);

private:
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
};
