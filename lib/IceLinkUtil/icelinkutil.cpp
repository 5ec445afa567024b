/*
 * Builds Ice communicators and adapters and takes them down again. initCommunicator installs a
 * hook that sets a thread-local flag on the communicator's threads, and retireCommunicator reads
 * that flag to choose where the destruction runs. Exceptions caught during teardown end in
 * reportCurrentException instead of reaching the caller.
 */
#include "icelinkutil.h"

#include <iostream>
#include <thread>

namespace {

// One flag per thread, so it stays false on threads the hook never started on, such as the main
// thread.
thread_local bool tIceThread = false;

class ThreadMarker : public Ice::ThreadNotification
{
public:
    void start() override { tIceThread = true; }
    void stop() override { tIceThread = false; }
};

} // namespace

namespace IceLinkUtil {

void reportCurrentException()
{
    try {
        // Rethrown to sort it by type; with no exception being handled this would end the program.
        // IceUtil::Exception is caught first because it is itself a std::exception.
        throw;
    } catch (const IceUtil::Exception &e) {
        std::cerr << e << std::endl;
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "error";
    }
}

Ice::ObjectAdapterPtr createServerAdapter(
    const Ice::CommunicatorPtr &communicator, const std::string &address, int port)
{
    const std::string portText = " -p " + std::to_string(port);
    // Port 10000 gives "default -p 10000" for an empty address and "default -h host -p 10000" for
    // the address "host".
    const std::string endpoints
        = address.empty() ? "default" + portText : "default -h " + address + portText;
    return communicator->createObjectAdapterWithEndpoints("ServerAdapter", endpoints);
}

Ice::ThreadNotificationPtr threadMarker()
{
    return new ThreadMarker;
}

bool onIceThread()
{
    return tIceThread;
}

Ice::CommunicatorPtr initCommunicator(const Ice::PropertyDict &properties)
{
    Ice::InitializationData initData;
    initData.properties = Ice::createProperties();
    for (const auto &property : properties)
        initData.properties->setProperty(property.first, property.second);
    // Has to be set before initialize, which takes the hook from initData.
    initData.threadHook = threadMarker();
    return Ice::initialize(initData);
}

Ice::CommunicatorPtr initServerCommunicator(bool serialize)
{
    return initCommunicator({
        { "Ice.ThreadPool.Server.Size", "4" },
        { "Ice.ThreadPool.Server.SizeMax", "10" },
        { "Ice.ThreadPool.Server.Serialize", serialize ? "1" : "0" },
    });
}

void shutdownQuietly(const Ice::CommunicatorPtr &communicator)
{
    if (!communicator)
        return;
    try {
        communicator->shutdown();
    } catch (...) {
        reportCurrentException();
    }
}

void destroyQuietly(const Ice::CommunicatorPtr &communicator)
{
    if (!communicator)
        return;
    try {
        communicator->destroy();
    } catch (...) {
        reportCurrentException();
    }
}

Ice::ConnectionPtr cachedConnection(const Ice::ObjectPrx &prx)
{
    if (!prx)
        return 0;
    try {
        return prx->ice_getCachedConnection();
    } catch (...) {
        reportCurrentException();
        return 0;
    }
}

void retireCommunicator(
    const Ice::CommunicatorPtr &communicator, const Ice::ConnectionPtr &connection)
{
    // Closed here, not left to the destruction, which may run later on another thread.
    if (connection) {
        try {
            connection->close(Ice::ConnectionCloseForcefully);
        } catch (...) {
            reportCurrentException();
        }
    }
    if (!communicator)
        return;
    // The new thread gets its own copy of the handle, so the caller may release its own at once.
    if (onIceThread())
        std::thread(destroyQuietly, communicator).detach();
    else
        destroyQuietly(communicator);
}

} // namespace IceLinkUtil
