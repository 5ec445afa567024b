#ifndef SENDQUEUE_H
#define SENDQUEUE_H

#include <iceinterface.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// What the instrument sends the PC, in the order it was sent, over the one
// connection of the current link.
//
// Only one call at a time is handed to the run time before it has been
// written to the connection; whatever comes meanwhile waits here. So a PC
// that stops reading costs the instrument what its socket buffers hold plus
// this queue's bound, not the whole run: past the bound the oldest samples
// are dropped, never a settings snapshot or another control message.
//
// Every sample the PC of a link did not get is counted: a sample is got once
// the PC has answered its call. Besides those dropped past the bound, that
// is those still waiting, or written and unanswered, when the link is lost
// or ends, and those sent on a lost link. The count is logged once: when a
// stall ends (all that waited has been written) or when the link ends.
//
// A link whose connection closes, or whose call cannot be written, is lost:
// it sends nothing more (its proxy is fixed to that connection, so nothing
// opens a fresh one behind the PC's back), and the lost callback is told
// the link's number once.
class SendQueue : public IceUtil::Shared
{
public:
    enum Kind
    {
        Settings, // sendToServerStr
        Control, // sendToServerCtrlMsg, never dropped
        Sample, // sendToServerCtrlMsg, may be dropped while the PC does not read
    };
    typedef std::function<void(unsigned link)> LostFun;

    static const std::size_t DefaultLimitBytes = 4 * 1024 * 1024;

    SendQueue();

    // A new link on `prx` (already fixed to its connection), replacing any
    // earlier one with what waited for it; returns the link's number (never
    // 0). When the connection closes, the link is lost.
    unsigned open(const InterfaceModule::ServerInterfacePrx &prx, const Ice::ConnectionPtr &connection);
    // No link any more; what waited is let go. Not a loss: nothing is told.
    void close();
    // The number of the current link, 0 when there is none. A lost link
    // keeps its number (with nothing to send on) until the next open or
    // close.
    unsigned link() const;

    // Queues one text; false when there is no link, or it is lost.
    bool send(Kind kind, std::string text);

    void setLostCallback(LostFun fun);
    // Bound of the texts waiting (bytes); samples beyond it are dropped.
    void setLimitBytes(std::size_t bytes);
    std::size_t limitBytes() const;
    std::size_t queuedBytes() const;

    // Link `link` can send no more: its connection closed, or a call of it
    // could not be written.
    void lost(unsigned link);

private:
    class Call;
    struct Message
    {
        Kind kind;
        std::string text;
    };

    // Hands the queued texts of `link` to the run time, one after another,
    // while each is written at once; the caller holds the sending turn.
    void pump(unsigned link);
    // A sample's call of `link` has ended: answered by the PC, or not.
    void sampleEnded(unsigned link, bool answered);
    // Drops the oldest samples while the queue is over its bound.
    void boundLocked();
    // Lets go of the queue; its samples are missed.
    void dropQueueLocked();
    // The current link ends: returns what its PC missed, counting the
    // samples still unanswered, whose ends are no longer looked at.
    std::uint64_t endLinkLocked();
    static void logMissed(std::uint64_t missed);

    mutable std::mutex mMutex;
    std::deque<Message> mQueue;
    std::size_t mQueuedBytes;
    std::size_t mLimitBytes;
    // A call of the current link has been handed to the run time and not
    // yet written: its sent callback takes the next turn.
    bool mSending;
    // Samples of the current link the PC did not get, not yet logged.
    std::uint64_t mMissed;
    // Samples of the current link handed to the run time and not answered.
    std::uint64_t mUnanswered;
    unsigned mLink;
    unsigned mLastLink;
    InterfaceModule::ServerInterfacePrx mPrx;
    LostFun mLostFun;
};

typedef IceUtil::Handle<SendQueue> SendQueuePtr;

#endif // SENDQUEUE_H
