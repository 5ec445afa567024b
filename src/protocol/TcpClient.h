#pragma once

#include "platform/LogBudget.h"
#include "protocol/ControlFrame.h"
#include "protocol/ReplyCutter.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;

// Serves the TCP connection of one registered wireless unit (one slot, 0 to
// 6). The connection itself lives on the GUI thread, where its bytes are read
// into the incoming buffer and where every command is written; the client's
// own thread takes those bytes, cuts them into the unit's replies and reports
// them by signals, which reach the GUI thread queued.
//
// The thread sleeps on a wait condition while no bytes are waiting and is
// woken by the reader or by closeClient.
class TcpClient : public QThread
{
    Q_OBJECT
public:
    static constexpr int UnitDataSize = 1300;

    explicit TcpClient(QObject *parent = nullptr);
    ~TcpClient() override;

    // Takes `socket` for `slot` (a connection still held is given up first).
    // Bytes already received on it (`leftover`) are cut first.
    void setArgs(QTcpSocket *socket, int slot, const QByteArray &leftover = QByteArray());
    // Starts the thread that cuts the connection's replies.
    void startClient();
    // Stops the thread and gives up the connection (closed, deleted later).
    void closeClient();
    bool hasConnection() const { return mTcpSocket.load() != nullptr; }
    QTcpSocket *socket() const { return mTcpSocket.load(); }
    int slot() const { return mSlot; }

    // Builds and writes one command frame (GUI thread); false when the code
    // is not one this link sends or nothing went out.
    bool sendToTcp(CONTROL_DEV_TYPE code, const QVariant &value = QVariant());
    // Writes a frame (GUI thread) without waiting for the unit: true when
    // it went out.
    bool sendDataToTcp(const char *data, int len);

    // A copy of the latest 1300-byte unit data frame of this connection.
    void copyData(char *dst);

    // Cuts the replies out of `bytes` (appended to what is left of earlier
    // ones) and handles each. The client's thread runs it for every chunk it
    // takes; the fuzz target feeds it directly, on a client not started.
    void cutReplies(const QByteArray &bytes);

    // The link's share of the log that the lines about the unit's replies
    // come out of (none: each line is written); not owned. Set before the
    // client serves a connection.
    void setLogBudget(LogBudget *budget) { mLog = budget; }

    void setStopRun(bool stop);
    bool getStopRun() const;

    // The frame of one command of this link (empty for a code it does not send).
    static QByteArray buildFrame(int code, const QVariant &value);

signals:
    void sigTcpData(int slot);
    // The same unit data frame, whole: a receiver gets every frame, however
    // late it looks (the buffer behind sigTcpData holds only the newest).
    void sigUnitFrame(int slot, QByteArray frame);
    void sigHeartBeat(int slot);
    void sigZeroAdjustEnd();
    void sigBackHeartBeat();
    void sigVersionReply(QString version, int index);
    void sigUpdateReply(int index);

protected:
    void run() override;

private:
    // GUI thread: moves the socket's bytes into the incoming buffer.
    void takeSocketBytes();
    // Whether a line about the unit's replies may be written now (see
    // LogBudget::take).
    bool logDue(LogBudget::HeldLines *note);
    // GUI thread: answers a heartbeat.
    void backHeartBeat();
    void readyProcess(const QByteArray &frame);

    char mDataBuf[UnitDataSize] = {};
    QMutex mDataMutex;
    std::atomic<QTcpSocket *> mTcpSocket { nullptr };
    QByteArray mIncoming;
    ReplyCutter mWorkBuf; // the thread's bytes not yet cut into replies
    QMutex mBufferMutex;
    QWaitCondition mBufferReady;
    int mSlot = -1;
    mutable QMutex mStopMutex;
    bool mStop = true;
    LogBudget *mLog = nullptr;
};
