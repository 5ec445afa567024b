#pragma once

#include <QObject>

class QGuiApplication;
class QQmlApplicationEngine;
class SystemMessage;

// The system setup screen (context property "SystemSetupControl"): general
// settings, communication pages, key and screen test.
class SystemSetupControl : public QObject
{
    Q_OBJECT
public:
    explicit SystemSetupControl(QObject *parent = nullptr);

    void init(QGuiApplication &app, QQmlApplicationEngine &engine, SystemMessage *message);
    void setRootObject(QObject *root);
    void initArgs();

    // Start a measurement when start-up ends (system setting, default off).
    bool getAutoStartMeas() const { return mAutoStartMeas; }

public slots:
    // The pages' actions, each one root signal (see setRootObject).
    void onInitSetting();
    void onTcpBing();
    void onFtpSerEnter();
    void onFtpClientConn();
    void onFtpClientDisConn();
    void onWifiApply();
    void onNTPSyncNow();
    void onNTPApply();
    void onSelfTest(bool state);
    void onOpenTcpIp();
    // Root "systemsetupcontrol(bool)".
    void initUI(bool state);

private:
    SystemMessage *mSystemMessage = nullptr;
    QObject *mRootObject = nullptr;
    bool mAutoStartMeas = false;
};
