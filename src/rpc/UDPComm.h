#pragma once

#include "platform/LogBudget.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QUdpSocket;

// The PC discovery responder: answers the PC program's search, state,
// connect and heartbeat datagrams, keeps the PC link's connection state and
// runs the heartbeat watchdog that declares the link lost.
//
// It lives in the GUI thread; the watchdog runs on the global thread pool.
// While a software upgrade runs it neither reads nor answers anything, so no
// PC connects to an instrument that is replacing its own program.
class UDPComm : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 5026;
    // Every datagram is read into a buffer of this size: the longest request
    // has 18 bytes, so a longer datagram is cut, cannot match and is dropped.
    static constexpr int DatagramBufferSize = 64;
    static constexpr int DefaultHeartbeatWindowMs = 3000;

    explicit UDPComm(QObject *parent = nullptr);
    ~UDPComm() override;

    // The port's share of the log: every line a datagram causes comes out
    // of it.
    LogBudget &logBudget() { return mLog; }

    // The port the socket binds; setting it binds again. localPort() is the
    // port actually bound (a setting of 0 picks a free one).
    void setLocalPort(quint16 port);
    quint16 getLocalPort() const { return mLocalPort; }
    quint16 localPort() const;

    // One watchdog window: the PC must send a heartbeat within it.
    void setHeartbeatWindowMs(int ms) { mWindowMs.store(ms); }
    int getHeartbeatWindowMs() const { return mWindowMs.load(); }
    // The clock of the heartbeat reply.
    void setClock(std::function<QDateTime()> clock);

    void receiveData();
    void sendData(QString msg, QHostAddress addr, quint16 port);

    void setConnState(int state);
    int getConnState() const;
    bool connState() const;

    void setHeartbeatNum(int count);
    int getHeartbeatNum() const;

    void setModelAndSerial(QString model, QString serial);
    QString getModel() const;
    QString getSerial() const;
    void setTestState(bool running) { mTestState.store(running); }
    bool getTestState() const { return mTestState.load(); }
    void setIsCopyFile(bool busy) { mBusy.store(busy); }
    bool getIsCopyFile() const { return mBusy.load(); }

    // Nothing sets it back to false: the upgrade ends with a restart.
    void setSystemUpgradeState(bool upgrading);
    bool getSystemUpgradeState() const { return mSystemUpgrade.load(); }

    // The stored PC (address text and port of the last accepted request
    // while not connected).
    QString getPcAddress() const;
    quint16 getPcPort() const;

    // Whether the heartbeat watchdog runs; stopWatchdog ends it (the link is
    // dropped) and waits for it until `deadline`, so nothing waits for it at
    // process exit. False when it was still running at the deadline.
    bool isWatchdogRunning() const;
    bool stopWatchdog(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // The remote-call connection to the connected PC failed or went: handled
    // like a missed heartbeat (logged, state 0, sigPCConnState(false)), so
    // the PC's next connect request opens a new link. GUI thread.
    void linkLost();

signals:
    // Open the remote-call link to ip; the receiver writes 1 into state when
    // the link is up, 0 when it failed.
    void sigConnIce(QString ip, int &state);
    void sigPCConnState(bool state);
    void sigStopMeasure();

private:
    void bindSocket();
    void handleDatagram(const QByteArray &payload, const QHostAddress &sender, quint16 port);
    void handleConnect(const QByteArray &payload, const QHostAddress &sender, quint16 port);
    void startOrRestartWatchdog(int result);
    void watchdog();
    void dropLink();

    QUdpSocket *mSocket = nullptr;
    quint16 mLocalPort = DefaultPort;

    mutable std::mutex mStateMutex;
    std::condition_variable mStateCond;
    int mConnState = -1;
    bool mWatchdogRunning = false;
    bool mWatchdogRestart = false;
    bool mWatchdogStop = false;
    bool mWatchdogExiting = false;
    // The link was reported lost (linkLost): the watchdog must not report
    // it down a second time.
    bool mLossReported = false;

    // Held while a connect request changes the link and while the watchdog
    // decides to drop it, so a finishing watchdog never drops a link that a
    // new connect has just opened.
    std::mutex mLinkMutex;

    mutable std::mutex mHeartbeatMutex;
    int mHeartbeatNum = 0;

    QString mPcAddress;
    quint16 mPcPort = 0;
    mutable std::mutex mIdentityMutex;
    QString mModel;
    QString mSerial;
    std::function<QDateTime()> mClock;

    std::atomic<bool> mTestState { false };
    std::atomic<bool> mBusy { false };
    std::atomic<bool> mSystemUpgrade { false };
    std::atomic<int> mWindowMs { DefaultHeartbeatWindowMs };
    bool mInReceive = false;
    // Every line a datagram causes comes out of it: no peer floods the log.
    LogBudget mLog;
};
