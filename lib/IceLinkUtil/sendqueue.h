#ifndef SENDQUEUE_H
#define SENDQUEUE_H

#include <Ice/Ice.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// What the instrument sends a peer (the PC, the server platform), in the
// order it was sent, over the one connection of the current link.
//
// Only one call at a time is handed to the run time before it has been
// written to the connection; whatever comes meanwhile waits here. So a peer
// that stops reading costs the instrument what its socket buffers hold plus
// this queue's bound, not the whole run: past the bound the oldest samples
// are dropped, never another message.
//
// Every sample the peer of a link did not get is counted: a sample is got
// once the peer has answered its call. Besides those dropped past the
// bound, that is those still waiting, or written and unanswered, when the
// link is lost or ends, those sent on a lost link, and those its owner did
// not hand over while the link was down (missed()). The count is logged
// once ("<peer> not reading: N samples dropped"): when a stall ends (all
// that waited has been written) or when the link ends. Other messages lost
// the same way may be counted beside the samples.
//
// A link whose connection closes, or whose call cannot be written, is lost:
// it sends nothing more (its proxy is fixed to that connection, so nothing
// opens a fresh one behind the peer's back), and the lost callback is told
// the link's number once.
//
// Two bounds are for a peer that must get its messages in order across
// replaced links (the server platform dispatches whatever its socket still
// holds, whenever it reads again, even from a connection closed long ago):
// - the window bounds what is written and not yet answered, so that a peer
//   that stops reading never makes a write stall (the run time would close
//   the connection on its own and the answers could never be awaited);
// - with a hold, a link that ends with calls unanswered keeps its
//   connection until they are answered (or the peer closes it), and the
//   next link sends nothing before; past the hold its connection is closed
//   and its unanswered samples are counted as not got.
class SendQueue : public IceUtil::Shared
{
public:
    struct Message
    {
        int call; // what the start function sends: the owner's own code
        bool droppable; // a sample: may be dropped while the peer does not read
        std::string text;
    };
    // Starts the call of one message on the link's proxy.
    typedef std::function<Ice::AsyncResultPtr(
        const Ice::ObjectPrx &prx, const Message &message, const Ice::CallbackPtr &callback)>
        StartFun;
    typedef std::function<void(unsigned link)> LostFun;

    static const std::size_t DefaultLimitBytes = 4 * 1024 * 1024;

    // `peer` names the peer in the log ("PC", "Server"); with `tellOthers`
    // the other messages it did not get are logged beside the samples.
    SendQueue(std::string peer, StartFun start, bool tellOthers = false);

    // A new link on `prx` (already fixed to `connection`), replacing any
    // earlier one with what waited for it; returns the link's number (never
    // 0). When the connection closes, the link is lost.
    unsigned open(const Ice::ObjectPrx &prx, const Ice::ConnectionPtr &connection);
    // No link any more; what waited is let go. Not a loss: nothing is told.
    // With a hold, the link's connection is closed here or once its calls
    // are answered.
    void close();
    // The number of the current link, 0 when there is none. A lost link
    // keeps its number (with nothing to send on) until the next open or
    // close.
    unsigned link() const;

    // Queues one text; false when there is no link, or it is lost.
    bool send(int call, bool droppable, std::string text);
    // A message its sender did not hand over while the link was down;
    // counted with the next log line.
    void missed(bool droppable);

    void setLostCallback(LostFun fun);
    // Bound of the texts waiting (bytes); samples beyond it are dropped.
    void setLimitBytes(std::size_t bytes);
    std::size_t limitBytes() const;
    std::size_t queuedBytes() const;
    // Bound of the texts written and unanswered (bytes; 0: none). At least
    // one call is always let through.
    void setWindowBytes(std::size_t bytes);
    std::size_t inFlightBytes() const;
    // How long an ended link's unanswered calls are awaited before the next
    // link sends (ms; 0: not at all, the next link sends at once).
    void setHoldMs(int ms);
    // Links that ended and whose calls are still awaited.
    int heldLinks() const;

    // Link `link` can send no more: its connection closed, or a call of it
    // could not be written.
    void lost(unsigned link);

private:
    class Call;
    typedef std::chrono::steady_clock Clock;
    struct Held
    {
        int calls; // written, not yet ended
        std::uint64_t samples; // of them, samples
        std::uint64_t others;
        Ice::ConnectionPtr connection;
        Clock::time_point until;
    };

    // Hands the queued texts of `link` to the run time, one after another,
    // while each is written at once; the caller holds the sending turn.
    void pump(unsigned link);
    // A call has ended: answered by the peer, or not.
    void callEnded(unsigned link, bool droppable, std::size_t bytes, bool answered);
    // Takes the sending turn for the current link if it may send now; the
    // link to pump, or 0.
    unsigned takeTurnLocked();
    // Drops the oldest samples while the queue is over its bound.
    void boundLocked();
    // Lets go of the queue; its messages are missed.
    void dropQueueLocked();
    // The current link ends: returns what its peer missed (samples, others),
    // counting the calls still unanswered unless they are held for; a
    // connection to close at once is put in `closeNow`.
    void endLinkLocked(std::uint64_t *samples, std::uint64_t *others, Ice::ConnectionPtr *closeNow);
    // Held links past their hold: their connections go into `closeNow`.
    void expireHeldLocked(std::vector<Ice::ConnectionPtr> *closeNow);
    void logMissed(std::uint64_t samples, std::uint64_t others) const;
    static void closeConnections(const std::vector<Ice::ConnectionPtr> &connections);

    const std::string mPeer;
    const StartFun mStart;
    const bool mTellOthers;
    mutable std::mutex mMutex;
    std::deque<Message> mQueue;
    std::size_t mQueuedBytes;
    std::size_t mLimitBytes;
    std::size_t mWindowBytes;
    int mHoldMs;
    // A call of the current link has been handed to the run time and not
    // yet written: its sent callback takes the next turn.
    bool mSending;
    // Messages of the current link the peer did not get, not yet logged.
    std::uint64_t mMissed;
    std::uint64_t mOthersMissed;
    // Calls of the current link handed to the run time and not ended.
    int mCalls;
    std::uint64_t mUnansweredSamples;
    std::uint64_t mUnansweredOthers;
    std::size_t mInFlightBytes;
    unsigned mLink;
    unsigned mLastLink;
    Ice::ObjectPrx mPrx;
    Ice::ConnectionPtr mConnection;
    std::map<unsigned, Held> mHeld;
    LostFun mLostFun;
};

typedef IceUtil::Handle<SendQueue> SendQueuePtr;

#endif // SENDQUEUE_H
