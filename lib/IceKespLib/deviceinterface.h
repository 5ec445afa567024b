#ifndef DEVICEINTERFACE_H
#define DEVICEINTERFACE_H

#include <KESP.h>

#include <string>

// A setting request of the platform goes to a plain function, so that the
// library's users need not know the remote-call classes.
typedef core::RpcResponse (*DevCallbackFun)(core::ModifyOptEnum, const std::string &);

// The answer the instrument gives to every call: value 0, both kinds 0 and
// both texts empty.
core::RpcResponse emptyRpcResponse();

// The instrument's callback object on the connection to the platform. Calls
// arrive on the communicator's client thread pool, possibly several at a time.
class DeviceInterface : public core::DeviceService
{
public:
    DeviceInterface();

    // Installed before the object is reachable; never changed afterwards.
    void setDevCallbackFun(DevCallbackFun fun);

    core::RpcResponse modifySetting(
        core::ModifyOptEnum opt, const std::string &text, const Ice::Current &current) override;
    core::RpcResponse getDeviceSubSetting(Ice::Int num, const Ice::Current &current) override;

private:
    DevCallbackFun mFun;
};

typedef IceUtil::Handle<DeviceInterface> DeviceInterfacePtr;

#endif // DEVICEINTERFACE_H
