#pragma once

#include <QObject>
#include <QString>

class ChannelModel;
class QQmlApplicationEngine;
class SystemSetupControl;
class TriggerControl;
class WaveControl;
class WavePaintedItem;

// The control of the main screen (context property "ScreenControl"): the
// window state the root window binds to and the main-screen signals.
class ScreenControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool remoteState READ getRemoteState WRITE setRemoteState NOTIFY sigRemoteState)
    Q_PROPERTY(bool rootVisible READ getRootVisible WRITE setRootVisible NOTIFY sigRootVisible)
    Q_PROPERTY(
        bool keyFullScreen READ getKeyFullScreen WRITE setKeyFullScreen NOTIFY sigKeyFullScreen)
public:
    explicit ScreenControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, WaveControl *wave, SystemSetupControl *setup,
        TriggerControl *trigger);
    void setRootObject(QObject *root, WavePaintedItem *waveItem);
    void initArgs();

    // The instrument is operated remotely (PC or server link): the root
    // window covers itself against touches.
    bool getRemoteState() const;
    void setRemoteState(bool state);
    // False until the boot splash ends: the root window stays hidden.
    bool getRootVisible() const;
    void setRootVisible(bool visible);
    // Frameless window over the whole available desktop.
    bool getKeyFullScreen() const;
    void setKeyFullScreen(bool fullScreen);
    // Start-up has finished: from now on the front-panel keys are handled.
    void setBootPage(bool finished);

    // Hands the channel registry to the waveform plot.
    void setChModel(ChannelModel *model);
    // The peers the channel screen reaches through this control.
    WavePaintedItem *getWaveItem() const { return mWaveItem; }
    WaveControl *getWaveControl() const { return mWaveControl; }

public slots:
    // Root "sigPopup(QString)".
    void onPopup(QString val);

signals:
    void sigRemoteState();
    void sigRootVisible();
    void sigKeyFullScreen();
    // The root window re-emits it as "fullchange(bool)".
    void sigFullScreen(bool state);
    // Front-panel unit and channel keys: the next or previous unit or
    // channel on the open page.
    void sigUnitAdd();
    void sigUnitSub();
    void sigChannelAdd();
    void sigChannelSub();

private:
    WaveControl *mWaveControl = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    WavePaintedItem *mWaveItem = nullptr;
    QObject *mRootObject = nullptr;

    bool mRemoteState = false;
    bool mRootVisible = false;
    bool mKeyFullScreen = true;
    bool mBootPage = false;
};
