#ifndef ICECONNLIB_H
#define ICECONNLIB_H

#include "clientinterfacei.h"
#include "sendqueue.h"
#include "serverinterfacei.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// The instrument's remote-call link to the PC program.
//
// Client half (the instrument): initClient connects to the PC's "server"
// object on port 10001 (getPort), serves the callback object on that same connection
// and hands every text from the PC to one of two plain functions; the sends
// are fire-and-forget, in order, through a bounded queue (SendQueue) and
// only ever on that connection. Server half (the PC's side, used by test
// peers): initServer serves "server" on that port until shutdown.
//
// No operation lets an exception escape: a failure is written to standard
// error and turns into false. The handles are guarded by one mutex, since
// the sends come from several threads while the link is dropped on another.
class IceConnLib : public QObject
{
    Q_OBJECT

public:
    // The largest message (KiB) the instrument's communicator accepts. A
    // settings document of a fully equipped instrument (eleven units, 368
    // channels) is about 0.8 MiB with factory values and grows with every
    // non-round level; the default 1 MiB leaves too little room. Bounded,
    // never 0: a peer must not make the instrument take any size.
    static constexpr int MessageSizeMaxKiB = 4096;

    IceConnLib();
    ~IceConnLib() override;

    bool initClient(const QString &address, IceCallbackFun dataFun, IceCallbackFun ctrlFun);
    // True when the text was queued for the PC (false without a link). A
    // sample (`droppable`) may be dropped while the PC does not read.
    bool sendStrToServer(std::string text);
    bool sendStrToServerCtrlMsg(std::string text, bool droppable = false);
    void disConnClient();

    // The link that initClient made is lost: its connection closed, or what
    // was sent on it could not be written. Called once per link with the
    // link's number, on a thread of the link's run time, never for a link
    // that disConnClient or a later initClient has let go.
    void setLinkLostCallback(std::function<void(unsigned link)> fun);
    // The number of the current link (0: none); a lost link keeps its number
    // until it is let go.
    unsigned linkNumber() const;
    // Bound (bytes) of what waits for a PC that does not read; past it the
    // oldest samples are dropped. And what waits now.
    void setSendQueueLimit(std::size_t bytes);
    std::size_t sendQueueLimit() const;
    std::size_t queuedBytes() const;

    void initServer(const QString &address, IceCallbackFun dataFun, IceCallbackFun ctrlFun);
    bool sendStrToClient(std::string text);
    bool sendStrToClientCtrlMsg(std::string text);
    void connClose();
    void shutdown();

    // Bounds of a connect: the connection set-up, and each of the two calls
    // (type check, initiateCallback) that must be answered before the link
    // is up. A PC that does not answer must not hold the caller for long.
    int getConnectTimeout() const;
    void setConnectTimeout(int ms);
    int getCallTimeout() const;
    void setCallTimeout(int ms);

    // The PC's port that initClient connects to and initServer listens on
    // (10001); taken by the next call.
    static constexpr int kDefaultPort = 10001;
    int getPort() const;
    void setPort(int port);

    // The connection to the PC shows life on its own: the instrument sends
    // a connection heartbeat every half of this period (seconds) and never
    // closes the connection for being idle. A PC that only sends discovery
    // heartbeats between its calls keeps its link; its loss is decided by
    // those heartbeats alone. Taken by the next initClient.
    int getKeepAliveSeconds() const;
    void setKeepAliveSeconds(int seconds);

private:
    ServerInterfaceIPtr mServerServant;
    ClientInterfaceI *mClientServant;
    InterfaceModule::ServerInterfacePrx mServerPrx;
    const SendQueuePtr mSendQueue;
    Ice::CommunicatorPtr mServerCommunicator;
    Ice::CommunicatorPtr mClientCommunicator;

    mutable std::mutex mMutex;
    std::condition_variable mServerDone;
    int mServerRuns;
    bool mClosing;
    int mConnectTimeout;
    int mCallTimeout;
    int mKeepAliveSeconds;
    int mPort;
};

#endif // ICECONNLIB_H
