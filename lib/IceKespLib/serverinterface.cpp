/*
 * Answers the instrument's calls on the serving side and sends setting requests the other way.
 * connectDeviceEx builds a proxy from the caller's connection and identity, and
 * deviceModifySetting later calls through it; mMutex guards that handle. Connects and reports are
 * passed to the callbacks from setSerCallbackFun, which are read without the lock, so set them
 * before calls arrive.
 */
#include "serverinterface.h"

#include "icelinkutil.h"

ServerInterface::ServerInterface()
    : mConnectFun(nullptr)
    , mReportFun(nullptr)
{
}

void ServerInterface::setSerCallbackFun(ConnectCallbackFun connectFun, ReportCallbackFun reportFun)
{
    mConnectFun = connectFun;
    mReportFun = reportFun;
}

core::RpcResponse ServerInterface::connectDeviceEx(const std::string &serialNumber,
    const std::string &modelCode, const Ice::Identity &ident, const Ice::Current &current)
{
    // Stays null when the call came without a connection; the null still replaces an earlier
    // proxy, so setting requests then return false.
    core::DeviceServicePrx prx;
    if (current.con)
        prx = core::DeviceServicePrx::uncheckedCast(current.con->createProxy(ident));
    {
        // The lock ends before the callback runs, so a callback may call deviceModifySetting
        // without deadlocking.
        std::lock_guard<std::mutex> lock(mMutex);
        mDevicePrx = prx;
    }
    if (mConnectFun)
        mConnectFun(serialNumber, modelCode, ident);
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::deviceHeartbeat(const Ice::Current &)
{
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::report(
    core::KespMsgEnum kind, const std::string &text, const Ice::Current &)
{
    if (!mReportFun)
        return emptyRpcResponse();
    return mReportFun(kind, text);
}

core::RpcResponse ServerInterface::getDeviceAutoSyncStatus(const Ice::Current &)
{
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::connectUser(Ice::Int, const std::string &, const std::string &,
    const core::UserServicePrx &, const Ice::Current &)
{
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::userOptDev(
    core::OptDevT, const std::string &, const std::string &, const Ice::Current &)
{
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::userHeartbeat(const Ice::Current &)
{
    return emptyRpcResponse();
}

core::RpcResponse ServerInterface::closeUserClient(const Ice::Current &)
{
    return emptyRpcResponse();
}

bool ServerInterface::deviceModifySetting(core::ModifyOptEnum option, std::string text)
{
    core::DeviceServicePrx prx;
    {
        // Only the handle is copied under the lock: the remote call below can block, and
        // connectDeviceEx must not wait for it.
        std::lock_guard<std::mutex> lock(mMutex);
        prx = mDevicePrx;
    }
    try {
        if (!prx)
            throw IceUtil::NullHandleException(__FILE__, __LINE__);
        prx->modifySetting(option, text);
        return true;
    } catch (...) {
        IceLinkUtil::reportCurrentException();
        return false;
    }
}
