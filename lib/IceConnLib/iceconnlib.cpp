#include "iceconnlib.h"

#include "icelinkutil.h"

#include <QDebug>

using IceLinkUtil::cachedConnection;
using IceLinkUtil::destroyQuietly;
using IceLinkUtil::reportCurrentException;
using IceLinkUtil::retireCommunicator;
using IceLinkUtil::shutdownQuietly;

namespace {

const int kDefaultConnectTimeout = 3000;
const int kDefaultCallTimeout = 5000;
// Heartbeats every 5 s: well inside any idle time a PC's side may use.
const int kDefaultKeepAliveSeconds = 10;

// The two calls the queue sends to the PC.
enum QueuedCall
{
    SettingsCall, // sendToServerStr
    ControlCall, // sendToServerCtrlMsg
};

Ice::AsyncResultPtr startCall(
    const Ice::ObjectPrx &base, const SendQueue::Message &message, const Ice::CallbackPtr &callback)
{
    const auto prx = InterfaceModule::ServerInterfacePrx::uncheckedCast(base);
    return message.call == SettingsCall ? prx->begin_sendToServerStr(message.text, callback)
                                        : prx->begin_sendToServerCtrlMsg(message.text, callback);
}

} // namespace

IceConnLib::IceConnLib()
    : mClientServant(nullptr)
    , mSendQueue(new SendQueue("PC", startCall))
    , mServerRuns(0)
    , mClosing(false)
    , mConnectTimeout(kDefaultConnectTimeout)
    , mCallTimeout(kDefaultCallTimeout)
    , mKeepAliveSeconds(kDefaultKeepAliveSeconds)
    , mPort(kDefaultPort)
{
}

IceConnLib::~IceConnLib()
{
    Ice::CommunicatorPtr serverIc;
    ServerInterfaceIPtr serverServant;
    Ice::CommunicatorPtr clientIc;
    InterfaceModule::ServerInterfacePrx serverPrx;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClosing = true;
        serverIc = mServerCommunicator;
        serverServant = mServerServant;
        mServerServant = 0;
        clientIc = mClientCommunicator;
        mClientCommunicator = 0;
        serverPrx = mServerPrx;
        mServerPrx = 0;
        mClientServant = nullptr;
    }
    mSendQueue->close();
    if (serverServant)
        serverServant->quit();
    shutdownQuietly(serverIc);
    // initServer runs on another thread and still uses this object until
    // its wait has ended.
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mServerDone.wait(lock, [this]() { return mServerRuns == 0; });
    }
    retireCommunicator(clientIc, cachedConnection(serverPrx));
}

int IceConnLib::getConnectTimeout() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnectTimeout;
}

void IceConnLib::setConnectTimeout(int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mConnectTimeout = ms;
}

int IceConnLib::getCallTimeout() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCallTimeout;
}

void IceConnLib::setCallTimeout(int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCallTimeout = ms;
}

int IceConnLib::getKeepAliveSeconds() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKeepAliveSeconds;
}

void IceConnLib::setKeepAliveSeconds(int seconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mKeepAliveSeconds = seconds;
}

int IceConnLib::getPort() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPort;
}

void IceConnLib::setPort(int port)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPort = port;
}

bool IceConnLib::initClient(const QString &address, IceCallbackFun dataFun, IceCallbackFun ctrlFun)
{
    const int port = getPort();
    const int connectTimeout = getConnectTimeout();
    const int callTimeout = getCallTimeout();
    const int keepAlive = getKeepAliveSeconds();

    // What this call has made and not (yet) handed to the library.
    Ice::CommunicatorPtr ic;
    Ice::ObjectPrx base;
    bool installed = false;
    try {
        ic = IceLinkUtil::initCommunicator({
            { "Ice.ThreadPool.Client.Size", "4" },
            { "Ice.ThreadPool.Client.SizeMax", "10" },
            // Calls of one connection dispatched one after another, in order.
            { "Ice.ThreadPool.Client.Serialize", "1" },
            { "Ice.Override.ConnectTimeout", std::to_string(connectTimeout) },
            { "Ice.MessageSizeMax", std::to_string(MessageSizeMaxKiB) },
            // The run time's own idle close would end a link whose PC only
            // heartbeats over the discovery; and a PC's side that closes idle
            // connections sees these heartbeats as life.
            { "Ice.ACM.Client.Timeout", std::to_string(keepAlive) },
            { "Ice.ACM.Client.Close", "0" }, // CloseOff
            { "Ice.ACM.Client.Heartbeat", "3" }, // HeartbeatAlways
        });

        const QString text = address.isEmpty()
            ? QStringLiteral("server:default -p %0").arg(port)
            : QStringLiteral("server:default -h %0 -p %1").arg(address).arg(port);
        base = ic->stringToProxy(text.toUtf8().toStdString());

        const InterfaceModule::ServerInterfacePrx checked
            = IceLinkUtil::checkedCastBounded<InterfaceModule::ServerInterfacePrx>(
                base, callTimeout);
        // Everything of the link goes over the connection the check opened:
        // once that is gone, the link is lost, and no call may open a fresh
        // connection that carries no callback object.
        Ice::ConnectionPtr connection;
        InterfaceModule::ServerInterfacePrx prx;
        if (checked) {
            connection = checked->ice_getConnection();
            prx = checked->ice_fixed(connection);
        }

        // From here the new link replaces the old one, which is closed.
        Ice::CommunicatorPtr oldIc;
        InterfaceModule::ServerInterfacePrx oldPrx;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            oldIc = mClientCommunicator;
            oldPrx = mServerPrx;
            mClientCommunicator = ic;
            mServerPrx = prx;
            mClientServant = nullptr;
            installed = true;
        }
        if (prx)
            mSendQueue->open(prx, connection);
        else
            mSendQueue->close();
        retireCommunicator(oldIc, cachedConnection(oldPrx));

        Ice::Identity ident;
        ident.name = Ice::generateUUID();
        ident.category = "";

        ClientInterfaceIPtr servant = new ClientInterfaceI;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mClientCommunicator == ic)
                mClientServant = servant.get();
        }
        servant->setCliCallbackFun(dataFun, ctrlFun);

        Ice::ObjectAdapterPtr adapter = ic->createObjectAdapter("");
        adapter->add(servant, ident);
        adapter->activate();

        if (!prx)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        connection->setAdapter(adapter);

        prx->ice_invocationTimeout(callTimeout)->initiateCallback(ident);
        return true;
    } catch (...) {
        reportCurrentException();
    }

    if (!installed) {
        // Not even the type check came through: the earlier link, if any,
        // stays as it was.
        retireCommunicator(ic, cachedConnection(base));
        return false;
    }
    // A peer that is not the PC's server object leaves the library without
    // link; nothing of that attempt is worth keeping.
    Ice::CommunicatorPtr deadIc;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mServerPrx && mClientCommunicator == ic) {
            deadIc = mClientCommunicator;
            mClientCommunicator = 0;
            mClientServant = nullptr;
        }
    }
    retireCommunicator(deadIc, cachedConnection(base));
    return false;
}

bool IceConnLib::sendStrToServer(std::string text)
{
    return mSendQueue->send(SettingsCall, false, std::move(text));
}

bool IceConnLib::sendStrToServerCtrlMsg(std::string text, bool droppable)
{
    return mSendQueue->send(ControlCall, droppable, std::move(text));
}

void IceConnLib::setLinkLostCallback(std::function<void(unsigned link)> fun)
{
    mSendQueue->setLostCallback(std::move(fun));
}

unsigned IceConnLib::linkNumber() const
{
    return mSendQueue->link();
}

void IceConnLib::setSendQueueLimit(std::size_t bytes)
{
    mSendQueue->setLimitBytes(bytes);
}

std::size_t IceConnLib::sendQueueLimit() const
{
    return mSendQueue->limitBytes();
}

std::size_t IceConnLib::queuedBytes() const
{
    return mSendQueue->queuedBytes();
}

void IceConnLib::disConnClient()
{
    qDebug() << "disConnClient";
    // The PC let go must lose the connection too, or it could go on
    // controlling the instrument through the callback object.
    Ice::CommunicatorPtr ic;
    InterfaceModule::ServerInterfacePrx prx;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ic = mClientCommunicator;
        prx = mServerPrx;
        mClientCommunicator = 0;
        mServerPrx = 0;
        mClientServant = nullptr;
    }
    mSendQueue->close();
    retireCommunicator(ic, cachedConnection(prx));
}

void IceConnLib::initServer(const QString &address, IceCallbackFun dataFun, IceCallbackFun ctrlFun)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mClosing)
            return;
        ++mServerRuns;
    }
    Ice::CommunicatorPtr ic;
    ServerInterfaceIPtr servant;
    try {
        // The instrument's samples and control messages are taken in the
        // order they were sent: one connection's calls one after another.
        ic = IceLinkUtil::initServerCommunicator(true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mServerCommunicator = ic;
        }

        Ice::ObjectAdapterPtr adapter
            = IceLinkUtil::createServerAdapter(ic, address.toUtf8().toStdString(), getPort());

        servant = new ServerInterfaceI;
        servant->setSerCallbackFun(dataFun, ctrlFun);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mServerServant = servant;
        }
        adapter->add(servant, Ice::stringToIdentity("server"));
        {
            // The destructor may have come while this was being set up.
            std::lock_guard<std::mutex> lock(mMutex);
            if (mClosing)
                ic->shutdown();
        }
        adapter->activate();
        servant->startThread();

        ic->waitForShutdown();
    } catch (...) {
        reportCurrentException();
    }
    if (servant)
        servant->quit();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mServerCommunicator == ic)
            mServerCommunicator = 0;
        if (mServerServant == servant)
            mServerServant = 0;
    }
    destroyQuietly(ic);
    std::lock_guard<std::mutex> lock(mMutex);
    --mServerRuns;
    mServerDone.notify_all();
}

bool IceConnLib::sendStrToClient(std::string text)
{
    ServerInterfaceIPtr servant;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        servant = mServerServant;
    }
    if (!servant)
        return false;
    return servant->sendToClient(text);
}

bool IceConnLib::sendStrToClientCtrlMsg(std::string text)
{
    ServerInterfaceIPtr servant;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        servant = mServerServant;
    }
    if (!servant)
        return false;
    return servant->sendToClientCtrlMsg(text);
}

void IceConnLib::connClose()
{
    ServerInterfaceIPtr servant;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mServerPrx = 0;
        servant = mServerServant;
    }
    if (servant)
        servant->connClose();
}

void IceConnLib::shutdown()
{
    ServerInterfaceIPtr servant;
    Ice::CommunicatorPtr ic;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        servant = mServerServant;
        mServerServant = 0;
        ic = mServerCommunicator;
    }
    if (servant)
        servant->quit();
    shutdownQuietly(ic);
}
