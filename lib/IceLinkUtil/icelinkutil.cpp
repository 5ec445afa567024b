#include "icelinkutil.h"

#include <iostream>
#include <thread>

namespace {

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
        throw;
    } catch (const IceUtil::Exception &e) {
        std::cerr << e << std::endl;
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "error";
    }
}

Ice::ThreadNotificationPtr threadMarker()
{
    return new ThreadMarker;
}

bool onIceThread()
{
    return tIceThread;
}

void retireCommunicator(
    const Ice::CommunicatorPtr &communicator, const Ice::ConnectionPtr &connection)
{
    if (connection) {
        try {
            connection->close(Ice::ConnectionCloseForcefully);
        } catch (...) {
            reportCurrentException();
        }
    }
    if (!communicator)
        return;
    auto destroy = [communicator]() {
        try {
            communicator->destroy();
        } catch (...) {
            reportCurrentException();
        }
    };
    if (onIceThread())
        std::thread(destroy).detach();
    else
        destroy();
}

} // namespace IceLinkUtil
