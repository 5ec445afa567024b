/*
 * Answers the platform's calls: a setting change returns whatever the installed function returns,
 * a sub-setting query the empty response.
 */
#include "deviceinterface.h"

core::RpcResponse emptyRpcResponse()
{
    // The texts start out empty by themselves; the number and enums need values.
    core::RpcResponse response;
    response.value = 0;
    response.firstEnum = core::RpcFirst0;
    response.secondEnum = core::RpcSecond0;
    return response;
}

DeviceInterface::DeviceInterface()
    : mFun(nullptr)
{
}

void DeviceInterface::setDevCallbackFun(DevCallbackFun fun)
{
    mFun = fun;
}

core::RpcResponse DeviceInterface::modifySetting(
    core::ModifyOptEnum opt, const std::string &text, const Ice::Current &)
{
    if (!mFun)
        return emptyRpcResponse();
    return mFun(opt, text);
}

core::RpcResponse DeviceInterface::getDeviceSubSetting(Ice::Int, const Ice::Current &)
{
    return emptyRpcResponse();
}
