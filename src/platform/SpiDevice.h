#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace platform {

// A spidev data device. On the board the mode, clock and transfer requests
// are spidev ioctls; when the path is a FIFO (tests) those requests succeed
// without effect, positioning is skipped and reads loop until whole.
class SpiDevice
{
public:
    SpiDevice() = default;
    ~SpiDevice();
    SpiDevice(const SpiDevice &) = delete;
    SpiDevice &operator=(const SpiDevice &) = delete;

    bool open(const QString &absolutePath); // read-write, through the path function
    void close();
    bool isOpen() const { return mFd >= 0; }
    bool isFifo() const { return mFifo; }
    int fd() const { return mFd; }

    // spidev 32-bit mode write and read-back; return the request's result.
    int writeMode(uint32_t mode);
    int readMode(uint32_t *mode);
    int setMaxSpeed(uint32_t hz);

    // One full-duplex message with a single transfer record; the line counts
    // follow the mode word (dual, quad, octal), as spidev defines them.
    int transfer(const uint8_t *tx, uint8_t *rx, size_t len, uint32_t mode,
                 uint32_t speedHz, uint16_t delayUs, uint8_t bitsPerWord);

    // Positions at `offset` and reads `size` bytes; returns the count or -1.
    int readAt(long offset, char *buf, int size);

private:
    int mFd = -1;
    bool mFifo = false;
    uint32_t mFifoMode = 0;
};

} // namespace platform
