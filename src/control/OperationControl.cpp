#include "OperationControl.h"

#include "control/ChannelControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

OperationControl::OperationControl(QObject *parent)
    : QObject(parent)
{
}

void OperationControl::init(QQmlApplicationEngine &engine, ChannelControl *channelControl)
{
    engine.rootContext()->setContextProperty(QStringLiteral("OperationControl"), this);
    mChannelControl = channelControl;
}

void OperationControl::setRootObject(QObject *root)
{
    mRootObject = root;
    if (!mChannelControl) {
        qInfo() << "setRootObject"
                << "mChannelControl is null";
        return;
    }
    mOperationModel.setChannelModel(&mChannelControl->mChannelModel);
    connect(this, &OperationControl::sigTestState, this, [this](bool state) {
        if (state)
            mOperationModel.testStart();
        else
            mOperationModel.testStop();
    });
    connect(root, SIGNAL(numericalchange(QVariant, QVariant, QVariant)), this,
        SLOT(onNumClacChange(QVariant, QVariant, QVariant)));
    connect(root, SIGNAL(waveformchange(QString, QString, QVariant)), this,
        SLOT(onWaveformChange(QString, QString, QVariant)));
    connect(root, SIGNAL(operationcontrol(bool)), this, SLOT(initUI(bool)));
}

void OperationControl::initArgs()
{
}

void OperationControl::setRecordInterval(double seconds)
{
    mOperationModel.setRecordInterval(seconds);
}

void OperationControl::onNumClacChange(QVariant, QVariant, QVariant)
{
}

void OperationControl::onWaveformChange(QString, QString, QVariant)
{
}

void OperationControl::initUI(bool)
{
}
