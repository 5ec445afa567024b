/*
 * Passes texts arriving from the instrument to two plain functions, and sends texts back through a
 * proxy the instrument registers. That proxy is the state the threads share: registration sets it,
 * a failed ping or connClose clears it, and mMutex guards it. A background task pings it about
 * once a second until quit. The two functions are read without the lock, so install them before
 * calls can arrive.
 */
#include "serverinterfacei.h"

#include "icelinkutil.h"

#include <QDebug>
#include <QtConcurrent>

#include <chrono>

std::atomic<bool> gThRuing(false);

ServerInterfaceI::ServerInterfaceI()
    : mDataFun(nullptr)
    , mCtrlFun(nullptr)
    , mQuit(false)
{
}

void ServerInterfaceI::setSerCallbackFun(IceCallbackFun dataFun, IceCallbackFun ctrlFun)
{
    mDataFun = dataFun;
    mCtrlFun = ctrlFun;
}

void ServerInterfaceI::initiateCallback(const Ice::Identity &ident, const Ice::Current &current)
{
    try {
        // createProxy binds the proxy to the connection this call came in on, so calls back travel
        // over it. The unchecked cast asks the peer nothing, so the dispatch waits for no reply.
        InterfaceModule::ClientInterfacePrx prx
            = InterfaceModule::ClientInterfacePrx::uncheckedCast(current.con->createProxy(ident));
        std::lock_guard<std::mutex> lock(mMutex);
        mCallbackPrx = prx;
    } catch (...) {
        IceLinkUtil::reportCurrentException();
        // A failed registration also forgets the proxy of an earlier one.
        std::lock_guard<std::mutex> lock(mMutex);
        mCallbackPrx = 0;
    }
}

bool ServerInterfaceI::sendToServerStr(const std::string &str, const Ice::Current &)
{
    if (!mDataFun)
        return false;
    mDataFun(str);
    return true;
}

bool ServerInterfaceI::sendToServerCtrlMsg(const std::string &msg, const Ice::Current &)
{
    if (!mCtrlFun)
        return false;
    mCtrlFun(msg);
    return true;
}

InterfaceModule::ClientInterfacePrx ServerInterfaceI::callbackPrx()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCallbackPrx;
}

void ServerInterfaceI::dropCallbackPrx(const InterfaceModule::ClientInterfacePrx &prx)
{
    // Only the proxy that failed: a newer instrument may have connected since.
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCallbackPrx == prx)
        mCallbackPrx = 0;
}

bool ServerInterfaceI::sendToClient(std::string text)
{
    // A local handle, taken with mMutex released again: dropCallbackPrx locks it too.
    const InterfaceModule::ClientInterfacePrx prx = callbackPrx();
    return IceLinkUtil::startCall(
        prx, [&text](const auto &p) { p->begin_sendToClientStr(text); },
        [this, &prx] { dropCallbackPrx(prx); });
}

bool ServerInterfaceI::sendToClientCtrlMsg(std::string text)
{
    const InterfaceModule::ClientInterfacePrx prx = callbackPrx();
    return IceLinkUtil::startCall(
        prx, [&text](const auto &p) { p->begin_sendToClientCtrlMsg(text); },
        [this, &prx] { dropCallbackPrx(prx); });
}

void ServerInterfaceI::connClose()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCallbackPrx = 0;
}

void ServerInterfaceI::quit()
{
    qDebug() << "ServerInterfaceI quit";
    {
        // Set under the lock, so pingLoop cannot test mQuit, miss the notification and sleep its
        // full second.
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    gThRuing = false;
    mQuitCond.notify_all();
}

void ServerInterfaceI::startThread()
{
    bool expected = false;
    // Of several callers at once, one swaps false for true and starts the task.
    if (!gThRuing.compare_exchange_strong(expected, true))
        return;
    // The task holds its own reference: the servant outlives its adapter
    // until the task has seen the quit.
    ServerInterfaceIPtr self(this);
    QtConcurrent::run([self]() { self->pingLoop(); });
}

void ServerInterfaceI::pingLoop()
{
    for (;;) {
        InterfaceModule::ClientInterfacePrx prx = callbackPrx();
        if (prx) {
            try {
                prx->ice_ping();
            } catch (...) {
                IceLinkUtil::reportCurrentException();
                dropCallbackPrx(prx);
            }
        }
        std::unique_lock<std::mutex> lock(mMutex);
        if (mQuit || !gThRuing)
            return;
        mQuitCond.wait_for(lock, std::chrono::seconds(1), [this]() { return mQuit; });
        // The flag is shared by the process, so it is tested besides mQuit after each wait.
        if (mQuit || !gThRuing)
            return;
    }
}
