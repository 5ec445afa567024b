#include "ScreenControl.h"

#include "view/WavePaintedItem.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

ScreenControl::ScreenControl(QObject *parent)
    : QObject(parent)
{
}

void ScreenControl::init(
    QQmlApplicationEngine &engine, WaveControl *wave, SystemSetupControl *setup, TriggerControl *)
{
    mWaveControl = wave;
    mSystemSetupControl = setup;
    engine.rootContext()->setContextProperty(QStringLiteral("ScreenControl"), this);
}

void ScreenControl::setRootObject(QObject *root, WavePaintedItem *waveItem)
{
    mRootObject = root;
    mWaveItem = waveItem;
    if (!mWaveItem) {
        qInfo() << "setRootObject"
                << "mWaveItem is null";
        return;
    }
    if (!mWaveControl) {
        qInfo() << "setRootObject"
                << "mWaveControl is null";
        return;
    }
    if (!mSystemSetupControl) {
        qInfo() << "setRootObject"
                << "mSystemSetupControl is null";
        return;
    }
    connect(root, SIGNAL(sigTrack()), mWaveItem, SIGNAL(sigTrackClicked()));
    connect(root, SIGNAL(sigPopup(QString)), this, SLOT(onPopup(QString)));
}

void ScreenControl::initArgs()
{
}

bool ScreenControl::getRemoteState() const
{
    return mRemoteState;
}

void ScreenControl::setRemoteState(bool state)
{
    qInfo() << "setRemoteState" << state;
    if (mRemoteState == state)
        return;
    mRemoteState = state;
    emit sigRemoteState();
}

bool ScreenControl::getRootVisible() const
{
    return mRootVisible;
}

void ScreenControl::setRootVisible(bool visible)
{
    if (mRootVisible == visible)
        return;
    mRootVisible = visible;
    emit sigRootVisible();
}

bool ScreenControl::getKeyFullScreen() const
{
    return mKeyFullScreen;
}

void ScreenControl::setKeyFullScreen(bool fullScreen)
{
    if (mKeyFullScreen == fullScreen)
        return;
    mKeyFullScreen = fullScreen;
    emit sigKeyFullScreen();
}

void ScreenControl::setChModel(ChannelModel *model)
{
    if (!mWaveItem) {
        qInfo() << "setChModel"
                << "mWaveItem is null";
        return;
    }
    emit mWaveItem->sigChModel(model);
}

void ScreenControl::setBootPage(bool finished)
{
    mBootPage = finished;
}

void ScreenControl::onPopup(QString)
{
}
