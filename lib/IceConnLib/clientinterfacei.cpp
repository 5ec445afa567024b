/*
 * Hands each text from a remote call to the plain function set for its kind, data or control, and
 * answers false while that function is null.
 */
#include "clientinterfacei.h"

ClientInterfaceI::ClientInterfaceI()
    : mDataFun(nullptr)
    , mCtrlFun(nullptr)
{
}

void ClientInterfaceI::setCliCallbackFun(IceCallbackFun dataFun, IceCallbackFun ctrlFun)
{
    mDataFun = dataFun;
    mCtrlFun = ctrlFun;
}

bool ClientInterfaceI::sendToClientStr(const std::string &str, const Ice::Current &)
{
    if (!mDataFun)
        return false;
    mDataFun(str);
    return true;
}

bool ClientInterfaceI::sendToClientCtrlMsg(const std::string &msg, const Ice::Current &)
{
    if (!mCtrlFun)
        return false;
    mCtrlFun(msg);
    return true;
}
