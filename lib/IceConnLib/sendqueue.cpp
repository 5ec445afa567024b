#include "sendqueue.h"

#include "icelinkutil.h"

#include <QDebug>

#include <algorithm>
#include <atomic>

// The callbacks of one call. The turn to send goes on exactly once per call:
// from the caller when the call was written at once, from the sent callback
// when it was written later, or, when it could not be written at all, to
// the loss of its link. A sample's call tells its end, answered or not.
class SendQueue::Call : public IceUtil::Shared
{
public:
    Call(const SendQueuePtr &queue, unsigned link, bool sample)
        : mQueue(queue)
        , mLink(link)
        , mSample(sample)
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
        if (mSample)
            mQueue->sampleEnded(mLink, answered(result));
        // A failure after the call was written does not end the link; the
        // connection's close tells a lost link.
        if (result->isSent() || !claim())
            return;
        mQueue->lost(mLink);
    }

private:
    // Whether the PC answered: a failure it reported is an answer too.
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
    bool mSample;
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

SendQueue::SendQueue()
    : mQueuedBytes(0)
    , mLimitBytes(DefaultLimitBytes)
    , mSending(false)
    , mMissed(0)
    , mUnanswered(0)
    , mLink(0)
    , mLastLink(0)
{
}

unsigned SendQueue::open(
    const InterfaceModule::ServerInterfacePrx &prx, const Ice::ConnectionPtr &connection)
{
    std::uint64_t missed = 0;
    unsigned link = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        missed = endLinkLocked();
        link = ++mLastLink;
        if (link == 0)
            link = ++mLastLink;
        mLink = link;
        mPrx = prx;
    }
    logMissed(missed);
    // Outside the lock: a connection that has closed already calls back at
    // once.
    connection->setCloseCallback(new LinkClosed(this, link));
    return link;
}

void SendQueue::close()
{
    std::uint64_t missed = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        missed = endLinkLocked();
        mLink = 0;
        mPrx = 0;
    }
    logMissed(missed);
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

bool SendQueue::send(Kind kind, std::string text)
{
    unsigned link = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mPrx) {
            // A lost link's PC misses what the run goes on sending.
            if (mLink != 0 && kind == Sample)
                ++mMissed;
            return false;
        }
        mQueuedBytes += text.size();
        mQueue.push_back(Message { kind, std::move(text) });
        boundLocked();
        if (mSending)
            return true;
        mSending = true;
        link = mLink;
    }
    pump(link);
    return true;
}

void SendQueue::pump(unsigned link)
{
    for (;;) {
        Message next;
        InterfaceModule::ServerInterfacePrx prx;
        std::uint64_t missed = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (link != mLink)
                return; // the link ended: its turn with it
            if (!mPrx) {
                // Lost: its end tells what was missed.
                mSending = false;
                return;
            }
            if (mQueue.empty()) {
                mSending = false;
                missed = mMissed;
                mMissed = 0;
                // A stall that went past the bound is over: the last of its
                // memory goes too.
                if (missed > 0)
                    std::deque<Message>().swap(mQueue);
            } else {
                next = std::move(mQueue.front());
                mQueue.pop_front();
                mQueuedBytes -= next.text.size();
                if (next.kind == Sample)
                    ++mUnanswered;
                prx = mPrx;
            }
        }
        if (!prx) {
            logMissed(missed);
            return;
        }

        const bool sample = next.kind == Sample;
        const IceUtil::Handle<Call> call = new Call(this, link, sample);
        const Ice::CallbackPtr callback = Ice::newCallback(call, &Call::completed, &Call::sent);
        Ice::AsyncResultPtr result;
        try {
            result = next.kind == Settings ? prx->begin_sendToServerStr(next.text, callback)
                                           : prx->begin_sendToServerCtrlMsg(next.text, callback);
        } catch (...) {
            IceLinkUtil::reportCurrentException();
            if (sample)
                sampleEnded(link, false);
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
        // Counted, and logged when the link ends: its PC goes on missing
        // samples until then.
        dropQueueLocked();
        fun = mLostFun;
    }
    if (fun)
        fun(link);
}

void SendQueue::sampleEnded(unsigned link, bool answered)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (link != mLink)
        return; // counted when its link ended
    --mUnanswered;
    if (!answered)
        ++mMissed;
}

void SendQueue::boundLocked()
{
    auto sample = mQueue.begin();
    while (mQueuedBytes > mLimitBytes) {
        sample = std::find_if(sample, mQueue.end(), [](const Message &m) { return m.kind == Sample; });
        if (sample == mQueue.end())
            return;
        mQueuedBytes -= sample->text.size();
        sample = mQueue.erase(sample);
        ++mMissed;
    }
}

void SendQueue::dropQueueLocked()
{
    mMissed += std::count_if(
        mQueue.begin(), mQueue.end(), [](const Message &m) { return m.kind == Sample; });
    // Swapped out, not cleared: the queue's blocks go with it.
    std::deque<Message>().swap(mQueue);
    mQueuedBytes = 0;
    mSending = false;
}

std::uint64_t SendQueue::endLinkLocked()
{
    dropQueueLocked();
    const std::uint64_t missed = mMissed + mUnanswered;
    mMissed = 0;
    mUnanswered = 0;
    return missed;
}

void SendQueue::logMissed(std::uint64_t missed)
{
    if (missed > 0)
        qWarning().noquote() << QStringLiteral("PC not reading: %1 samples dropped").arg(missed);
}
