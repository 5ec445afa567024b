#ifndef ICELINKUTIL_H
#define ICELINKUTIL_H

// Helpers shared by the PC and server link libraries; not part of their interfaces.

#include <Ice/Ice.h>

namespace IceLinkUtil {

// Writes the exception being handled to standard error: its description and
// a line end, or "error" for anything that is not an exception. Call only
// from inside a catch block.
void reportCurrentException();

// A communicator with these properties and its threads marked (threadMarker).
Ice::CommunicatorPtr initCommunicator(const Ice::PropertyDict &properties);

// The listening side's communicator: four to ten dispatch threads; with
// `serialize`, the calls of one connection are dispatched one after
// another, in the order they were sent.
Ice::CommunicatorPtr initServerCommunicator(bool serialize = false);

// The listening side's adapter "ServerAdapter" on TCP port `port` of
// `address`, or of every address when it is empty; not yet activated.
Ice::ObjectAdapterPtr createServerAdapter(
    const Ice::CommunicatorPtr &communicator, const std::string &address, int port);

// Shuts the communicator down (its waitForShutdown returns), or destroys it
// with its threads; a null one is left alone and a failure is only reported.
void shutdownQuietly(const Ice::CommunicatorPtr &communicator);
void destroyQuietly(const Ice::CommunicatorPtr &communicator);

// Starts one asynchronous call on the proxy through `start(prx)`. False when
// there is no proxy; when the call cannot be started the failure is
// reported, `drop()` runs (to let the proxy go) and false is returned.
template <class Prx, class Start, class Drop>
bool startCall(const Prx &prx, Start start, Drop drop)
{
    if (!prx)
        return false;
    try {
        start(prx);
        return true;
    } catch (...) {
        reportCurrentException();
        drop();
        return false;
    }
}

// The proxy's connection if it has one, without opening one.
Ice::ConnectionPtr cachedConnection(const Ice::ObjectPrx &prx);

// The type check opens the connection; it is bounded by callTimeout, so that
// a peer that accepts but never answers cannot hold the caller. The proxy
// returned has no time-out of its own, and is null when the peer's object is
// not of type Prx.
template <class Prx>
Prx checkedCastBounded(const Ice::ObjectPrx &base, int callTimeout)
{
    Prx checked = Prx::checkedCast(base->ice_invocationTimeout(callTimeout));
    Prx prx;
    if (checked)
        prx = checked->ice_invocationTimeout(-1);
    return prx;
}

// A thread hook that marks the threads of a communicator, so that a
// communicator is never destroyed from one of them (that would wait for the
// very dispatch that asks for it).
Ice::ThreadNotificationPtr threadMarker();
bool onIceThread();

// Closes the connection at once (the peer sees it go) and destroys the
// communicator with its threads. From a communicator thread the destruction
// is handed to a short-lived thread of its own.
void retireCommunicator(
    const Ice::CommunicatorPtr &communicator, const Ice::ConnectionPtr &connection);

} // namespace IceLinkUtil

#endif // ICELINKUTIL_H
