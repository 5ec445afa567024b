/*
 * Reads fixed-size records from a device, with a wait that another thread can end. Each read polls
 * the device together with an eventfd; stop() sets a flag and makes the eventfd readable, and both
 * stay set until reset(), so later reads fail at once too.
 */
#include "platform/EventDevice.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

EventDevice::EventDevice()
    : mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

EventDevice::~EventDevice()
{
    close();
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

bool EventDevice::open(const QString &absolutePath)
{
    close();
    mFd = ::open(pathBytes(absolutePath).constData(), O_RDWR | O_CLOEXEC);
    return mFd >= 0;
}

void EventDevice::close()
{
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

int EventDevice::read(char *buf, int size)
{
    if (mFd < 0 || size <= 0)
        return -1;
    int done = 0;
    while (done < size) {
        if (mStopped.load())
            return -1;
        // Without an eventfd only the first entry is polled, and the second's revents stays 0.
        pollfd fds[2] = {{mFd, POLLIN, 0}, {mWakeFd, POLLIN, 0}};
        const int n = ::poll(fds, mWakeFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (fds[1].revents & POLLIN || mStopped.load())
            return -1;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return -1;
        // A hang-up still goes to read(), so buffered bytes are taken before the 0 that ends it.
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = ::read(mFd, buf + done, size_t(size - done));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return -1;
        }
        if (got == 0)
            return -1;
        // With size 4 and 1 byte received, the next turn asks for 3.
        done += int(got);
    }
    return done;
}

void EventDevice::stop()
{
    // Set before the write, so a reader that wakes finds the flag.
    mStopped.store(true);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(mWakeFd, &one, sizeof one);
    }
}

void EventDevice::reset()
{
    if (mWakeFd >= 0) {
        uint64_t value = 0;
        // One read clears the counter however many stops were added; being non-blocking, it
        // returns even when none was.
        [[maybe_unused]] const ssize_t r = ::read(mWakeFd, &value, sizeof value);
    }
    mStopped.store(false);
}

} // namespace platform
