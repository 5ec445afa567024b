#ifndef CLIENTINTERFACEI_H
#define CLIENTINTERFACEI_H

#include <iceinterface.h>

#include <string>

// A received text goes to a plain function, so that the library's users need
// not know the remote-call classes.
typedef void (*IceCallbackFun)(std::string);

// The instrument's callback object on the connection to the PC. Calls arrive
// on the communicator's client thread pool, possibly several at a time.
class ClientInterfaceI : public InterfaceModule::ClientInterface
{
public:
    ClientInterfaceI();

    // Installed before the object is reachable; never changed afterwards.
    void setCliCallbackFun(IceCallbackFun dataFun, IceCallbackFun ctrlFun);

    bool sendToClientStr(const std::string &str, const Ice::Current &current) override;
    bool sendToClientCtrlMsg(const std::string &msg, const Ice::Current &current) override;

private:
    IceCallbackFun mDataFun;
    IceCallbackFun mCtrlFun;
};

typedef IceUtil::Handle<ClientInterfaceI> ClientInterfaceIPtr;

#endif // CLIENTINTERFACEI_H
