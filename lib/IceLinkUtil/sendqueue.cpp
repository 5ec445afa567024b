#include "sendqueue.h"

#include "icelinkutil.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <atomic>

// The callbacks of one call. The turn to send goes on exactly once per call:
// from the caller when the call was written at once, from the sent callback
// when it was written later, or, when it could not be written at all, to
// the loss of its link. Every call tells its end, answered or not.
class SendQueue::Call : public IceUtil::Shared
{
public:
    Call(const SendQueuePtr &queue, unsigned link, bool droppable, std::size_t bytes)
        : mQueue(queue)
        , mLink(link)
        , mDroppable(droppable)
        , mBytes(bytes)
    {
    }

    bool claim() { return !mClaimed.exchange(true); }

    void sent(const Ice::AsyncResultPtr &result)
    {
        // Written at once: the caller goes on.
        if (result->sentSynchronously() || !claim())
            return;
        mQueue->pump(mLink);
    }
    void completed(const Ice::AsyncResultPtr &result)
    {
        mQueue->callEnded(mLink, mDroppable, mBytes, answered(result));
        // A failure after the call was written does not end the link; the
        // connection's close tells a lost link.
        if (result->isSent() || !claim())
            return;
        mQueue->lost(mLink);
    }

private:
    // Whether the peer answered: a failure it reported is an answer too.
    static bool answered(const Ice::AsyncResultPtr &result)
    {
        try {
            result->throwLocalException();
            return true;
        } catch (const Ice::UnknownException &) {
            return true;
        } catch (...) {
            return false;
        }
    }

    SendQueuePtr mQueue;
    unsigned mLink;
    bool mDroppable;
    std::size_t mBytes;
    std::atomic<bool> mClaimed { false };
};

namespace {

class LinkClosed : public Ice::CloseCallback
{
public:
    LinkClosed(const SendQueuePtr &queue, unsigned link)
        : mQueue(queue)
        , mLink(link)
    {
    }
    void closed(const Ice::ConnectionPtr &) override { mQueue->lost(mLink); }

private:
    SendQueuePtr mQueue;
    unsigned mLink;
};

} // namespace

SendQueue::SendQueue(std::string peer, StartFun start, bool tellOthers)
    : mPeer(std::move(peer))
    , mStart(std::move(start))
    , mTellOthers(tellOthers)
    , mQueuedBytes(0)
    , mLimitBytes(DefaultLimitBytes)
    , mWindowBytes(0)
    , mHoldMs(0)
    , mSending(false)
    , mMissed(0)
    , mOthersMissed(0)
    , mCalls(0)
    , mUnansweredSamples(0)
    , mUnansweredOthers(0)
    , mInFlightBytes(0)
    , mLink(0)
    , mLastLink(0)
{
}

unsigned SendQueue::open(const Ice::ObjectPrx &prx, const Ice::ConnectionPtr &connection)
{
    std::uint64_t samples = 0;
    std::uint64_t others = 0;
    Ice::ConnectionPtr closeNow;
    unsigned link = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        endLinkLocked(&samples, &others, &closeNow);
        link = ++mLastLink;
        if (link == 0)
            link = ++mLastLink;
        mLink = link;
        mPrx = prx;
        mConnection = connection;
    }
    logMissed(samples, others);
    closeConnections({ closeNow });
    // Outside the lock: a connection that has closed already calls back at
    // once.
    connection->setCloseCallback(new LinkClosed(this, link));
    return link;
}

void SendQueue::close()
{
    std::uint64_t samples = 0;
    std::uint64_t others = 0;
    Ice::ConnectionPtr closeNow;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        endLinkLocked(&samples, &others, &closeNow);
        mLink = 0;
        mPrx = 0;
    }
    logMissed(samples, others);
    closeConnections({ closeNow });
}

unsigned SendQueue::link() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLink;
}

void SendQueue::setLostCallback(LostFun fun)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLostFun = std::move(fun);
}

void SendQueue::setLimitBytes(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLimitBytes = bytes;
    boundLocked();
}

std::size_t SendQueue::limitBytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLimitBytes;
}

std::size_t SendQueue::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueuedBytes;
}

void SendQueue::setWindowBytes(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWindowBytes = bytes;
}

std::size_t SendQueue::inFlightBytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mInFlightBytes;
}

void SendQueue::setHoldMs(int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldMs = std::max(0, ms);
}

int SendQueue::heldLinks() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mHeld.size());
}

bool SendQueue::send(int call, bool droppable, std::string text)
{
    unsigned link = 0;
    std::vector<Ice::ConnectionPtr> closeNow;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        expireHeldLocked(&closeNow);
        if (mPrx) {
            mQueuedBytes += text.size();
            mQueue.push_back(Message { call, droppable, std::move(text) });
            boundLocked();
            link = takeTurnLocked();
            queued = true;
        } else if (mLink != 0) {
            // A lost link's peer misses what the run goes on sending.
            ++(droppable ? mMissed : mOthersMissed);
        }
    }
    closeConnections(closeNow);
    if (link != 0)
        pump(link);
    return queued;
}

void SendQueue::missed(bool droppable)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++(droppable ? mMissed : mOthersMissed);
}

unsigned SendQueue::takeTurnLocked()
{
    const bool windowFull = mWindowBytes > 0 && mCalls > 0 && mInFlightBytes >= mWindowBytes;
    // Nothing of this link goes out while an ended link's calls are still
    // awaited: the peer could dispatch them after these.
    if (mSending || !mPrx || mQueue.empty() || !mHeld.empty() || windowFull)
        return 0;
    mSending = true;
    return mLink;
}

void SendQueue::pump(unsigned link)
{
    for (;;) {
        Message next;
        Ice::ObjectPrx prx;
        std::uint64_t samples = 0;
        std::uint64_t others = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (link != mLink)
                return; // the link ended: its turn with it
            const bool windowFull
                = mWindowBytes > 0 && mCalls > 0 && mInFlightBytes >= mWindowBytes;
            if (!mPrx || !mHeld.empty() || (windowFull && !mQueue.empty())) {
                // Lost (its end tells what was missed), or waiting for
                // answers: the end of a call takes the turn again.
                mSending = false;
                return;
            }
            if (mQueue.empty()) {
                mSending = false;
                samples = mMissed;
                others = mOthersMissed;
                mMissed = 0;
                mOthersMissed = 0;
                // A stall that went past the bound is over: the last of its
                // memory goes too.
                if (samples > 0 || others > 0)
                    std::deque<Message>().swap(mQueue);
            } else {
                next = std::move(mQueue.front());
                mQueue.pop_front();
                mQueuedBytes -= next.text.size();
                ++mCalls;
                mInFlightBytes += next.text.size();
                ++(next.droppable ? mUnansweredSamples : mUnansweredOthers);
                prx = mPrx;
            }
        }
        if (!prx) {
            logMissed(samples, others);
            return;
        }

        const IceUtil::Handle<Call> call
            = new Call(this, link, next.droppable, next.text.size());
        const Ice::CallbackPtr callback = Ice::newCallback(call, &Call::completed, &Call::sent);
        Ice::AsyncResultPtr result;
        try {
            result = mStart(prx, next, callback);
        } catch (...) {
            IceLinkUtil::reportCurrentException();
            callEnded(link, next.droppable, next.text.size(), false);
            if (call->claim())
                lost(link);
            return;
        }
        // Queued by the run time: its sent callback takes the turn.
        if (!result->sentSynchronously() || !call->claim())
            return;
    }
}

void SendQueue::lost(unsigned link)
{
    LostFun fun;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An ended link, or one already told.
        if (link != mLink || !mPrx)
            return;
        mPrx = 0;
        // Counted, and logged when the link ends: its peer goes on missing
        // messages until then.
        dropQueueLocked();
        fun = mLostFun;
    }
    if (fun)
        fun(link);
}

void SendQueue::callEnded(unsigned link, bool droppable, std::size_t bytes, bool answered)
{
    unsigned pumpLink = 0;
    Ice::ConnectionPtr closeNow;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (link == mLink) {
            --mCalls;
            mInFlightBytes -= bytes;
            --(droppable ? mUnansweredSamples : mUnansweredOthers);
        } else {
            const auto held = mHeld.find(link);
            if (held == mHeld.end())
                return; // counted when its link ended
            --held->second.calls;
            --(droppable ? held->second.samples : held->second.others);
            if (held->second.calls == 0) {
                // Everything it carried has been dispatched (or never will
                // be): the next link may go on.
                closeNow = held->second.connection;
                mHeld.erase(held);
            }
        }
        if (!answered)
            ++(droppable ? mMissed : mOthersMissed);
        pumpLink = takeTurnLocked();
    }
    closeConnections({ closeNow });
    if (pumpLink != 0)
        pump(pumpLink);
}

void SendQueue::boundLocked()
{
    auto sample = mQueue.begin();
    while (mQueuedBytes > mLimitBytes) {
        sample = std::find_if(sample, mQueue.end(), [](const Message &m) { return m.droppable; });
        if (sample == mQueue.end())
            return;
        mQueuedBytes -= sample->text.size();
        sample = mQueue.erase(sample);
        ++mMissed;
    }
}

void SendQueue::dropQueueLocked()
{
    const auto samples = std::count_if(
        mQueue.begin(), mQueue.end(), [](const Message &m) { return m.droppable; });
    mMissed += samples;
    mOthersMissed += mQueue.size() - samples;
    // Swapped out, not cleared: the queue's blocks go with it.
    std::deque<Message>().swap(mQueue);
    mQueuedBytes = 0;
    mSending = false;
}

void SendQueue::endLinkLocked(
    std::uint64_t *samples, std::uint64_t *others, Ice::ConnectionPtr *closeNow)
{
    dropQueueLocked();
    if (mHoldMs > 0 && mCalls > 0 && mConnection) {
        mHeld[mLink] = Held { mCalls, mUnansweredSamples, mUnansweredOthers, mConnection,
            Clock::now() + std::chrono::milliseconds(mHoldMs) };
    } else {
        mMissed += mUnansweredSamples;
        mOthersMissed += mUnansweredOthers;
        // With a hold the queue closes its links' connections; without, the
        // owner does.
        if (mHoldMs > 0)
            *closeNow = mConnection;
    }
    *samples = mMissed;
    *others = mOthersMissed;
    mMissed = 0;
    mOthersMissed = 0;
    mCalls = 0;
    mUnansweredSamples = 0;
    mUnansweredOthers = 0;
    mInFlightBytes = 0;
    mConnection = 0;
}

void SendQueue::expireHeldLocked(std::vector<Ice::ConnectionPtr> *closeNow)
{
    const Clock::time_point now = Clock::now();
    for (auto held = mHeld.begin(); held != mHeld.end();) {
        if (held->second.until > now) {
            ++held;
            continue;
        }
        // Its peer has neither answered nor closed: what it did not answer
        // is taken for lost, and the link for gone.
        mMissed += held->second.samples;
        mOthersMissed += held->second.others;
        closeNow->push_back(held->second.connection);
        held = mHeld.erase(held);
    }
}

void SendQueue::closeConnections(const std::vector<Ice::ConnectionPtr> &connections)
{
    for (const Ice::ConnectionPtr &connection : connections) {
        if (!connection)
            continue;
        try {
            connection->close(Ice::ConnectionCloseForcefully);
        } catch (...) {
            IceLinkUtil::reportCurrentException();
        }
    }
}

void SendQueue::logMissed(std::uint64_t samples, std::uint64_t others) const
{
    if (!mTellOthers)
        others = 0;
    if (samples == 0 && others == 0)
        return;
    QString line = QStringLiteral("%1 not reading: %2 samples dropped")
                       .arg(QString::fromStdString(mPeer))
                       .arg(samples);
    if (others > 0)
        line += QStringLiteral(", %1 other messages dropped").arg(others);
    qWarning().noquote() << line;
}
