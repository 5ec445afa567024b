#ifndef SERVERINTERFACEI_H
#define SERVERINTERFACEI_H

#include "clientinterfacei.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

// Tells whether a ping task of the serving side runs; one per process.
extern std::atomic<bool> gThRuing;

// The serving side's "server" object: what the PC program offers the
// instrument. It keeps the callback proxy of the one instrument that called
// initiateCallback last.
class ServerInterfaceI : public InterfaceModule::ServerInterface
{
public:
    ServerInterfaceI();

    void setSerCallbackFun(IceCallbackFun dataFun, IceCallbackFun ctrlFun);

    void initiateCallback(const Ice::Identity &ident, const Ice::Current &current) override;
    bool sendToServerStr(const std::string &str, const Ice::Current &current) override;
    bool sendToServerCtrlMsg(const std::string &msg, const Ice::Current &current) override;

    // Fire-and-forget calls toward the connected instrument; false when none
    // is connected or the call could not be started.
    bool sendToClient(std::string text);
    bool sendToClientCtrlMsg(std::string text);

    void connClose();
    void quit();
    void startThread();

private:
    void pingLoop();
    InterfaceModule::ClientInterfacePrx callbackPrx();
    void dropCallbackPrx(const InterfaceModule::ClientInterfacePrx &prx);

    IceCallbackFun mDataFun;
    IceCallbackFun mCtrlFun;

    std::mutex mMutex;
    std::condition_variable mQuitCond;
    bool mQuit;
    InterfaceModule::ClientInterfacePrx mCallbackPrx;
};

typedef IceUtil::Handle<ServerInterfaceI> ServerInterfaceIPtr;

#endif // SERVERINTERFACEI_H
