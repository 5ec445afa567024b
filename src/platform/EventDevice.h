#pragma once

#include <QString>

#include <atomic>

namespace platform {

// A character device whose read blocks until its line has fired (the card
// slots' and external trigger inputs' event devices). The wait is a poll()
// on the device and on a wake-up descriptor, so an endless reader task can
// be stopped from any thread. A FIFO stands in for the device in tests.
class EventDevice
{
public:
    EventDevice();
    ~EventDevice();
    EventDevice(const EventDevice &) = delete;
    EventDevice &operator=(const EventDevice &) = delete;

    // Opens the target path (through the path function) read-write.
    bool open(const QString &absolutePath);
    void close();
    bool isOpen() const { return mFd >= 0; }
    int fd() const { return mFd; }

    // Blocks until `size` bytes have been read; returns `size`, or -1 when the
    // device is closed, a read fails or stop() was called.
    int read(char *buf, int size = 4);

    // Wakes every waiting read(); reads return -1 until reset().
    void stop();
    void reset();
    bool isStopped() const { return mStopped.load(); }

private:
    int mFd = -1;
    int mWakeFd = -1;
    std::atomic<bool> mStopped{false};
};

} // namespace platform
