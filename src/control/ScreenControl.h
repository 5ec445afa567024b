#pragma once

#include <QObject>
#include <QString>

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

public slots:
    // Root "sigPopup(QString)".
    void onPopup(QString val);

signals:
    void sigRemoteState();
    void sigRootVisible();
    void sigKeyFullScreen();
    // The root window re-emits it as "fullchange(bool)".
    void sigFullScreen(bool state);

private:
    WaveControl *mWaveControl = nullptr;
    SystemSetupControl *mSystemSetupControl = nullptr;
    WavePaintedItem *mWaveItem = nullptr;
    QObject *mRootObject = nullptr;

    bool mRemoteState = false;
    bool mRootVisible = false;
    bool mKeyFullScreen = true;
};
