#ifndef ICELINKUTIL_H
#define ICELINKUTIL_H

// Helpers shared by the PC and server link libraries; not part of their interfaces.

#include <Ice/Ice.h>

namespace IceLinkUtil {

// Writes the exception being handled to standard error: its description and
// a line end, or "error" for anything that is not an exception. Call only
// from inside a catch block.
void reportCurrentException();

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
