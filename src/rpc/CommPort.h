#pragma once

#include "iceconnlib.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <string>

class DataPack;
class UDPComm;
class DataUnpack;

// The remote-call library's callbacks: the PC sent settings, or a control
// message ("<code>-<value>"). Both run on the library's client threads.
void ClientCallback(std::string text);
void ClientCallbackCtrlMsg(std::string text);

// The instrument's single port to the PC program: the discovery responder,
// the remote-call link and the two settings codecs. One instance per
// process, made by the first getIntance() and kept until the process ends.
class CommPort : public QObject
{
    Q_OBJECT
public:
    static CommPort *getIntance();

    // The settings snapshot builder and the settings applier; main hands them
    // the controls once those have loaded their settings.
    DataPack *getPack() const { return mPack; }
    DataUnpack *getUnpack() const { return mUnpack; }
    // The PC discovery responder, made with the port.
    UDPComm *getUDPComm() const { return mUDPComm; }
    // The remote-call link to the PC (its time-outs are set through it).
    IceConnLib *getLink() { return &mLink; }

    // The model and serial number the discovery answers carry; set once at
    // start-up.
    void setModelAndSerial(QString model, QString serial);
    QString getModel() const;
    QString getSerial() const;

    // A long operation (a file paste, a manual save, a run's start, the
    // applying of the PC's settings) is under way: the PC link then stays up
    // without heartbeats, the PC's state query goes unanswered and the server
    // may not select the instrument. Read and written from any thread.
    void setIsCopyFile(bool copying);
    bool getIsCopyFile() const;

    // Sends a control message to the PC while its link is up: "<code>;<value>"
    // for codes 3, 4 and 8 to 11, the value as compact JSON for codes 6 and 7.
    // True and nothing sent while the link is down or for any other code;
    // otherwise whether the call was started. Never waits for the PC.
    bool sendToServerCtrlMsg(int code, QVariant value);
    // Sends the settings snapshot as compact JSON.
    void sendStrToServer();
    // Drops the remote-call link to the PC.
    void iceDisconnect();
    // A control message of the PC; handled on the GUI thread (onCtrlMsg).
    void ctrlMeg(QString msg);

    // The measurement-running flag the discovery state reply reports.
    void setTestState(bool running);
    bool getTestState() const;
    // The PC's last start (true) or stop (false) request.
    bool getPcTestState() const { return mPcTestState.load(); }
    void setPcTestState(bool start)
    {
        mPcTestState.store(start);
        emit sigPcTestState();
    }

public slots:
    // Opens the link to the PC at ip; state becomes 1 when it is up, else 0.
    void onStartIce(QString ip, int &state);
    void onCtrlMsg(QString msg);

signals:
    // The PC sent a start/stop request (getPcTestState), or a connect stopped
    // a run.
    void sigPcTestState();
    void sigCtrlMsg(QString msg);
    // The PC link came up (true) or went down (false).
    void sigPcConnState(bool state);

private:
    CommPort();

    IceConnLib mLink;
    DataPack *mPack;
    DataUnpack *mUnpack;
    UDPComm *mUDPComm;
    std::atomic<bool> mPcTestState { false };
};
