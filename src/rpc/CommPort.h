#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>

class DataPack;
class UDPComm;
class DataUnpack;

// The instrument's single port to the PC program. One instance per process,
// made by the first getIntance() and kept until the process ends.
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

    // The model and serial number the discovery answers carry; set once at
    // start-up, read from the responder's thread.
    void setModelAndSerial(QString model, QString serial);
    QString getModel() const;
    QString getSerial() const;

    // A long operation (a file paste, a manual save, a run's start, the
    // applying of the PC's settings) is under way: the PC link then stays up
    // without heartbeats. Read and written from any thread.
    void setIsCopyFile(bool copying);
    bool getIsCopyFile() const;

    // Sends a control message ("<code>;<value>", or the value as compact
    // JSON for codes 6 and 7) to the PC while its link is up. The link is
    // not made in this port yet, so nothing is sent; true as for any code
    // that is not sent.
    bool sendToServerCtrlMsg(int code, QVariant value);

    // The measurement-running flag the discovery state reply reports.
    void setTestState(bool running) { mTestState.store(running); }
    bool getTestState() const { return mTestState.load(); }
    // The PC's last start (true) or stop (false) request; the link sets it
    // and emits sigPcTestState.
    bool getPcTestState() const { return mPcTestState.load(); }
    void setPcTestState(bool start)
    {
        mPcTestState.store(start);
        emit sigPcTestState();
    }

signals:
    // The PC sent a start/stop request (getPcTestState).
    void sigPcTestState();
    // The PC link came up (true) or went down (false).
    void sigPcConnState(bool state);

private:
    CommPort();

    DataPack *mPack;
    DataUnpack *mUnpack;
    UDPComm *mUDPComm;
    mutable QMutex mIdentityMutex;
    QString mModel;
    QString mSerial;
    std::atomic<bool> mIsCopyFile { false };
    std::atomic<bool> mTestState { false };
    std::atomic<bool> mPcTestState { false };
};
