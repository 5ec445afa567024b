#ifndef SERVERINTERFACE_H
#define SERVERINTERFACE_H

#include "deviceinterface.h"

#include <mutex>
#include <string>

typedef core::RpcResponse (*ConnectCallbackFun)(
    const std::string &serialNumber, const std::string &modelCode, const Ice::Identity &ident);
typedef core::RpcResponse (*ReportCallbackFun)(core::KespMsgEnum kind, const std::string &text);

// The serving side's "serverService" object: what the platform offers the
// instrument. It keeps the callback proxy of the one device that called
// connectDeviceEx last.
class ServerInterface : public core::ServerService
{
public:
    ServerInterface();

    void setSerCallbackFun(ConnectCallbackFun connectFun, ReportCallbackFun reportFun);

    core::RpcResponse connectDeviceEx(const std::string &serialNumber, const std::string &modelCode,
        const Ice::Identity &ident, const Ice::Current &current) override;
    core::RpcResponse deviceHeartbeat(const Ice::Current &current) override;
    core::RpcResponse report(
        core::KespMsgEnum kind, const std::string &text, const Ice::Current &current) override;
    core::RpcResponse getDeviceAutoSyncStatus(const Ice::Current &current) override;
    core::RpcResponse connectUser(Ice::Int userId, const std::string &userName,
        const std::string &password, const core::UserServicePrx &user,
        const Ice::Current &current) override;
    core::RpcResponse userOptDev(core::OptDevT opt, const std::string &serialNumber,
        const std::string &text, const Ice::Current &current) override;
    core::RpcResponse userHeartbeat(const Ice::Current &current) override;
    core::RpcResponse closeUserClient(const Ice::Current &current) override;

    // A setting request toward the connected device, answered synchronously;
    // false when no device is connected or the call failed.
    bool deviceModifySetting(core::ModifyOptEnum option, std::string text);

private:
    ConnectCallbackFun mConnectFun;
    ReportCallbackFun mReportFun;

    std::mutex mMutex;
    core::DeviceServicePrx mDevicePrx;
};

typedef IceUtil::Handle<ServerInterface> ServerInterfacePtr;

#endif // SERVERINTERFACE_H
