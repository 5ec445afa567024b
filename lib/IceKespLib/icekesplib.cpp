#include "icekesplib.h"

#include "icelinkutil.h"

using IceLinkUtil::destroyQuietly;
using IceLinkUtil::reportCurrentException;
using IceLinkUtil::shutdownQuietly;

namespace {

// Reports are small; a platform's socket buffers hold this whatever the
// link: a platform that stops reading never stalls a write.
const std::size_t kReportWindowBytes = 64 * 1024;
// Long enough for a platform that stalls for a while and then reads on;
// short enough that a platform gone without a word (a new address on the
// mobile network) does not keep its successor waiting.
const int kReplacedHoldMs = 60000;

Ice::AsyncResultPtr startReport(
    const Ice::ObjectPrx &base, const SendQueue::Message &message, const Ice::CallbackPtr &callback)
{
    return core::ServerServicePrx::uncheckedCast(base)->begin_report(
        core::KespMsgEnum(message.call), message.text, callback);
}

// The reports the platform may lose while it does not read: the samples.
bool droppable(core::KespMsgEnum kind)
{
    return kind == core::KespCurData || kind == core::KespPreTrigData;
}

} // namespace

IceKespLib::IceKespLib()
    : mReports(new SendQueue("Server", startReport, true))
    , mRegistered(false)
    , mConnectionId(Ice::generateUUID())
    , mDeviceClosed(false)
    , mServerRuns(0)
    , mClosing(false)
    , mCallTimeout(5000)
    , mServerPort(kDefaultServerPort)
    , mDefaultDevicePort(kDefaultDevicePort)
{
    mReports->setWindowBytes(kReportWindowBytes);
    mReports->setHoldMs(kReplacedHoldMs);
}

void IceKespLib::setReportQueueLimit(std::size_t bytes)
{
    mReports->setLimitBytes(bytes);
}

std::size_t IceKespLib::queuedBytes() const
{
    return mReports->queuedBytes();
}

void IceKespLib::setReportWindow(std::size_t bytes)
{
    mReports->setWindowBytes(bytes);
}

void IceKespLib::setReplacedHoldMs(int ms)
{
    mReports->setHoldMs(ms);
}

int IceKespLib::heldLinks() const
{
    return mReports->heldLinks();
}

void IceKespLib::reportMissed(core::KespMsgEnum kind)
{
    mReports->missed(droppable(kind));
}

void IceKespLib::endLink()
{
    Ice::ConnectionPtr unregistered;
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        if (mServerPrx && !mRegistered)
            unregistered = IceLinkUtil::cachedConnection(mServerPrx);
        // The next registration gets a connection of its own: this one may
        // stay open a while, awaiting answers. Failed attempts in between
        // share theirs.
        if (mRegistered)
            mConnectionId = Ice::generateUUID();
        mServerPrx = 0;
        mRegistered = false;
    }
    mReports->close();
    if (unregistered) {
        try {
            unregistered->close(Ice::ConnectionCloseForcefully);
        } catch (...) {
            reportCurrentException();
        }
    }
}

int IceKespLib::getCallTimeout() const
{
    return mCallTimeout;
}

void IceKespLib::setCallTimeout(int ms)
{
    mCallTimeout = ms;
}

int IceKespLib::getServerPort() const
{
    return mServerPort;
}

void IceKespLib::setServerPort(int port)
{
    mServerPort = port;
}

int IceKespLib::getDefaultDevicePort() const
{
    return mDefaultDevicePort;
}

void IceKespLib::setDefaultDevicePort(int port)
{
    mDefaultDevicePort = port;
}

IceKespLib::~IceKespLib()
{
    Ice::CommunicatorPtr serverIc;
    {
        std::lock_guard<std::mutex> lock(mServerMutex);
        mClosing = true;
        serverIc = mServerCommunicator;
    }
    shutdownQuietly(serverIc);
    {
        // initServer runs on another thread and uses this object until its
        // wait has ended.
        std::unique_lock<std::mutex> lock(mServerMutex);
        mServerDone.wait(lock, [this]() { return mServerRuns == 0; });
    }

    // The link ends with the library: close it at once rather than leave the
    // platform a connection with nobody behind it.
    closeDevice();
    std::lock_guard<std::mutex> initLock(mInitMutex);
    mDeviceAdapter = 0;
    mDeviceServant = 0;
}

void IceKespLib::closeDevice()
{
    Ice::CommunicatorPtr ic;
    Ice::ConnectionPtr connection;
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mDeviceClosed = true;
        ic = mDeviceCommunicator;
        if (mServerPrx)
            connection = IceLinkUtil::cachedConnection(mServerPrx);
        mServerPrx = 0;
        mRegistered = false;
    }
    // Nobody is left to wait for answers: what the platform has not
    // answered yet is counted now.
    mReports->setHoldMs(0);
    mReports->close();
    // Destroying the communicator makes a call that waits for the platform
    // fail at once; it stays held (destroyed) so that a running initDevice
    // never makes a new one.
    IceLinkUtil::retireCommunicator(ic, connection);
}

bool IceKespLib::initDevice(const QString &serialNumber, const QString &modelCode,
    const QString &address, const QString &port, DevCallbackFun fun)
{
    std::lock_guard<std::mutex> initLock(mInitMutex);
    try {
        Ice::CommunicatorPtr ic;
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            if (mDeviceClosed)
                throw Ice::CommunicatorDestroyedException(__FILE__, __LINE__);
            if (!mDeviceCommunicator) {
                mDeviceCommunicator = IceLinkUtil::initCommunicator({
                    { "Ice.ACM.Close", "0" },
                    { "Ice.ACM.Heartbeat", "3" },
                    { "Ice.ACM.Timeout", "0" },
                    { "Ice.ThreadPool.Client.Size", "4" },
                    { "Ice.ThreadPool.Client.SizeMax", "10" },
                    { "Ice.Override.ConnectTimeout", "3000" },
                    { "Ice.Override.Timeout", "5000" },
                    { "Ice.MessageSizeMax", std::to_string(MessageSizeMaxKiB) },
                });
            }
            ic = mDeviceCommunicator;
        }

        // The platform must see the earlier connection go before the new
        // registration arrives: closed here, or, while reports it carried
        // are unanswered, once they are (and the new link reports nothing
        // before).
        endLink();

        if (mDeviceAdapter) {
            Ice::ObjectAdapterPtr adapter = mDeviceAdapter;
            mDeviceAdapter = 0;
            adapter->deactivate();
            // Destroying releases the old servant; it waits for the adapter's
            // dispatches, so never from one of them.
            if (!IceLinkUtil::onIceThread())
                adapter->destroy();
        }

        const QString text = address.isEmpty()
            ? QStringLiteral("serverService:tcp -p %0").arg(mDefaultDevicePort.load())
            : QStringLiteral("serverService:tcp -h %0 -p %1").arg(address, port);
        std::string connectionId;
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            connectionId = mConnectionId;
        }
        Ice::ObjectPrx base
            = ic->stringToProxy(text.toUtf8().toStdString())->ice_connectionId(connectionId);

        const int callTimeout = mCallTimeout;
        const core::ServerServicePrx prx
            = IceLinkUtil::checkedCastBounded<core::ServerServicePrx>(base, callTimeout);
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            if (mDeviceClosed)
                throw Ice::CommunicatorDestroyedException(__FILE__, __LINE__);
            mServerPrx = prx;
        }

        Ice::Identity ident;
        ident.name = Ice::generateUUID();
        ident.category = "";

        mDeviceServant = new DeviceInterface;
        mDeviceServant->setDevCallbackFun(fun);

        mDeviceAdapter = ic->createObjectAdapter("");
        mDeviceAdapter->add(mDeviceServant, ident);
        mDeviceAdapter->activate();

        if (!prx)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        const Ice::ConnectionPtr connection = prx->ice_getConnection();
        connection->setAdapter(mDeviceAdapter);

        prx->ice_invocationTimeout(callTimeout)
            ->connectDeviceEx(
                serialNumber.toUtf8().toStdString(), modelCode.toUtf8().toStdString(), ident);
        // Reports go on this connection alone, and only from now on: the
        // platform knows who sends them. Once it closes, the link is lost.
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            if (mDeviceClosed || mServerPrx != prx)
                throw Ice::CommunicatorDestroyedException(__FILE__, __LINE__);
            mRegistered = true;
        }
        mReports->open(prx->ice_fixed(connection), connection);
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

core::RpcResponse IceKespLib::serverReport(core::KespMsgEnum kind, const std::string &text)
{
    // A kind the platform's interface does not have cannot be written; left
    // in the queue it would end the link for the reports behind it.
    if (int(kind) < int(core::KespDisConnect) || int(kind) > int(core::KespEvent)) {
        try {
            throw Ice::MarshalException(__FILE__, __LINE__, "enumerator out of range");
        } catch (...) {
            reportCurrentException();
        }
        emit disConnected();
        return emptyRpcResponse();
    }
    {
        // Serialised whole, as the callers expect; the queue starts the call
        // (or keeps the report while the platform does not read).
        std::lock_guard<std::mutex> lock(mReportMutex);
        mReports->send(int(kind), droppable(kind), text);
    }
    return emptyRpcResponse();
}

void IceKespLib::initServer(
    const QString &address, ConnectCallbackFun connectFun, ReportCallbackFun reportFun)
{
    {
        std::lock_guard<std::mutex> lock(mServerMutex);
        if (mClosing)
            return;
        ++mServerRuns;
    }
    Ice::CommunicatorPtr ic;
    try {
        ic = IceLinkUtil::initServerCommunicator();
        {
            std::lock_guard<std::mutex> lock(mServerMutex);
            mServerCommunicator = ic;
        }

        Ice::ObjectAdapterPtr adapter
            = IceLinkUtil::createServerAdapter(ic, address.toUtf8().toStdString(), mServerPort);

        ServerInterfacePtr servant = new ServerInterface;
        servant->setSerCallbackFun(connectFun, reportFun);
        {
            std::lock_guard<std::mutex> lock(mServerMutex);
            mServerServant = servant;
        }
        adapter->add(servant, Ice::stringToIdentity("serverService"));
        {
            // The destructor may have come while this was being set up.
            std::lock_guard<std::mutex> lock(mServerMutex);
            if (mClosing)
                ic->shutdown();
        }
        adapter->activate();
        ic->waitForShutdown();
    } catch (...) {
        reportCurrentException();
    }
    {
        std::lock_guard<std::mutex> lock(mServerMutex);
        if (mServerCommunicator == ic)
            mServerCommunicator = 0;
        mServerServant = 0;
    }
    destroyQuietly(ic);
    std::lock_guard<std::mutex> lock(mServerMutex);
    --mServerRuns;
    mServerDone.notify_all();
}

bool IceKespLib::deviceModifySetting(core::ModifyOptEnum option, std::string text)
{
    ServerInterfacePtr servant;
    {
        std::lock_guard<std::mutex> lock(mServerMutex);
        servant = mServerServant;
    }
    if (!servant) {
        try {
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        } catch (...) {
            reportCurrentException();
        }
        return false;
    }
    return servant->deviceModifySetting(option, text);
}
