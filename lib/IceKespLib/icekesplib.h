#ifndef ICEKESPLIB_H
#define ICEKESPLIB_H

#include "deviceinterface.h"
#include "sendqueue.h"
#include "serverinterface.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

// The instrument's remote-call link to the server platform.
//
// Device half (the instrument): initDevice connects to the platform's
// "serverService", serves the device object on that same connection, hands
// every setting request to one plain function and registers with
// connectDeviceEx; serverReport sends reports fire-and-forget, in order,
// through a bounded queue (SendQueue), and only on the connection that
// registered: a platform restarted behind the link never gets reports
// before it has the registration. Server half
// (the platform's side, used by test peers): initServer serves
// "serverService" on port 10001 (getServerPort) until the library is
// destroyed.
//
// No operation lets an exception escape: a failure is written to standard
// error and turns into false or the empty response.
class IceKespLib : public QObject
{
    Q_OBJECT

public:
    // The largest message (KiB) the instrument's communicator accepts. A
    // settings document of a fully equipped instrument (eleven units, 368
    // channels) is about 0.8 MiB with factory values and grows with every
    // non-round level; the default 1 MiB leaves too little room. Bounded,
    // never 0: a peer must not make the instrument take any size.
    static constexpr int MessageSizeMaxKiB = 4096;

    IceKespLib();
    ~IceKespLib() override;

    bool initDevice(const QString &serialNumber, const QString &modelCode, const QString &address,
        const QString &port, DevCallbackFun fun);
    core::RpcResponse serverReport(core::KespMsgEnum kind, const std::string &text);
    // A report its sender did not hand over while the link was down: the
    // platform did not get it either, and the next log line counts it.
    void reportMissed(core::KespMsgEnum kind);
    // Ends the current link (a lost platform): what waits for it is
    // counted and logged, its connection is closed once what it carried has
    // been answered. The next initDevice makes a new one.
    void endLink();

    // Bound (bytes) of the reports waiting for a platform that does not
    // read (past it the oldest samples are dropped), and what waits now.
    void setReportQueueLimit(std::size_t bytes);
    std::size_t queuedBytes() const;
    // Bound (bytes) of the reports written and not yet answered: a platform
    // that stops reading holds no more than this in its socket.
    void setReportWindow(std::size_t bytes);
    // How long (ms) a replaced link's unanswered reports are awaited before
    // the new link reports: the platform would dispatch them after the new
    // ones. Past it they are counted as not got.
    void setReplacedHoldMs(int ms);
    // Replaced links whose reports are still awaited.
    int heldLinks() const;

    // Ends the device half for good, from any thread but the link's own: an
    // initDevice under way fails at once (it may be waiting for a platform
    // that accepted the connection and says nothing), the link is closed,
    // and every later initDevice fails and every report is dropped. The
    // program's end must not wait for a connect attempt.
    void closeDevice();

    void initServer(
        const QString &address, ConnectCallbackFun connectFun, ReportCallbackFun reportFun);
    bool deviceModifySetting(core::ModifyOptEnum option, std::string text);

    // Bound of each call that must be answered before the link is up (the
    // type check and connectDeviceEx). The endpoint time-out only bounds
    // reads and writes in progress, not a reply that never comes, and the
    // server port waits for a running attempt in the GUI thread.
    int getCallTimeout() const;
    void setCallTimeout(int ms);

    // The port initServer listens on (10001); taken by the next call.
    static constexpr int kDefaultServerPort = 10001;
    int getServerPort() const;
    void setServerPort(int port);

    // The port initDevice connects to when it is given no address (10050;
    // its port argument is then not used); taken by the next call.
    static constexpr int kDefaultDevicePort = 10050;
    int getDefaultDevicePort() const;
    void setDefaultDevicePort(int port);

signals:
    void disConnected();

private:
    DeviceInterfacePtr mDeviceServant;
    ServerInterfacePtr mServerServant;
    Ice::CommunicatorPtr mServerCommunicator;
    Ice::CommunicatorPtr mDeviceCommunicator;
    Ice::ObjectAdapterPtr mDeviceAdapter;
    core::ServerServicePrx mServerPrx;
    // The reports of the registered connection.
    const SendQueuePtr mReports;
    // mServerPrx's connection carries a registration: the queue closes it.
    bool mRegistered;
    // Tells the connection of the next registration from a replaced one.
    std::string mConnectionId;

    // Held by serverReport for its whole run, and by initDevice only while it
    // swaps the proxy or makes the communicator, so reports never wait for a
    // connect. It also guards the communicator handle and mDeviceClosed,
    // which closeDevice reads and writes while an initDevice runs.
    std::mutex mReportMutex;
    bool mDeviceClosed;
    // One initDevice at a time; the destructor waits for a running one.
    std::mutex mInitMutex;
    // Server half: its communicator and the wait for initServer to return.
    std::mutex mServerMutex;
    std::condition_variable mServerDone;
    int mServerRuns;
    bool mClosing;
    std::atomic<int> mCallTimeout;
    std::atomic<int> mServerPort;
    std::atomic<int> mDefaultDevicePort;
};

#endif // ICEKESPLIB_H
