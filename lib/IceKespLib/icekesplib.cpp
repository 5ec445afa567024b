#include "icekesplib.h"

#include "icelinkutil.h"

using IceLinkUtil::destroyQuietly;
using IceLinkUtil::reportCurrentException;
using IceLinkUtil::shutdownQuietly;

IceKespLib::IceKespLib()
    : mDeviceClosed(false)
    , mServerRuns(0)
    , mClosing(false)
    , mCallTimeout(5000)
{
}

int IceKespLib::getCallTimeout() const
{
    return mCallTimeout;
}

void IceKespLib::setCallTimeout(int ms)
{
    mCallTimeout = ms;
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
    }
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
        // registration arrives.
        core::ServerServicePrx oldPrx;
        {
            std::lock_guard<std::mutex> lock(mReportMutex);
            oldPrx = mServerPrx;
        }
        if (oldPrx) {
            oldPrx->ice_getConnection()->close(Ice::ConnectionCloseForcefully);
            std::lock_guard<std::mutex> lock(mReportMutex);
            mServerPrx = 0;
        }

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
            ? QStringLiteral("serverService:tcp -p 10050")
            : QStringLiteral("serverService:tcp -h %0 -p %1").arg(address, port);
        Ice::ObjectPrx base = ic->stringToProxy(text.toUtf8().toStdString());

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
        prx->ice_getConnection()->setAdapter(mDeviceAdapter);

        prx->ice_invocationTimeout(callTimeout)
            ->connectDeviceEx(
                serialNumber.toUtf8().toStdString(), modelCode.toUtf8().toStdString(), ident);
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

core::RpcResponse IceKespLib::serverReport(core::KespMsgEnum kind, const std::string &text)
{
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        IceLinkUtil::startCall(
            mServerPrx, [&](const auto &prx) { prx->begin_report(kind, text); },
            [&failed] { failed = true; });
    }
    // Emitted outside the lock: a receiver may report again.
    if (failed)
        emit disConnected();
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
            = IceLinkUtil::createServerAdapter(ic, address.toUtf8().toStdString());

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
