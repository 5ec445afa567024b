/*
 * Wraps one file descriptor for SPI access and sends its requests to the spidev driver or, for a
 * FIFO, answers them locally. open() sets the descriptor and the FIFO flag that the requests test;
 * without a descriptor they return -1. transfer() does its exchange in one ioctl, while readAt()
 * uses plain reads.
 */
#include "platform/SpiDevice.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SpiDevice::~SpiDevice()
{
    close();
}

bool SpiDevice::open(const QString &absolutePath)
{
    // The earlier descriptor is released first, even if the new open then fails.
    close();
    mFd = ::open(pathBytes(absolutePath).constData(), O_RDWR | O_CLOEXEC);
    if (mFd < 0)
        return false;
    struct stat st;
    // A failed fstat() counts as "not a FIFO", so the ioctls are used.
    mFifo = ::fstat(mFd, &st) == 0 && S_ISFIFO(st.st_mode);
    return true;
}

void SpiDevice::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mFifo = false;
}

int SpiDevice::writeMode(uint32_t mode)
{
    if (mFd < 0)
        return -1;
    if (mFifo) {
        // Kept so that readMode() gives back the mode just written.
        mFifoMode = mode;
        return 0;
    }
    return ::ioctl(mFd, SPI_IOC_WR_MODE32, &mode);
}

int SpiDevice::readMode(uint32_t *mode)
{
    if (mFd < 0)
        return -1;
    if (mFifo) {
        *mode = mFifoMode;
        return 0;
    }
    return ::ioctl(mFd, SPI_IOC_RD_MODE32, mode);
}

int SpiDevice::setMaxSpeed(uint32_t hz)
{
    if (mFd < 0)
        return -1;
    if (mFifo)
        return 0;
    return ::ioctl(mFd, SPI_IOC_WR_MAX_SPEED_HZ, &hz);
}

int SpiDevice::transfer(const uint8_t *tx, uint8_t *rx, size_t len, uint32_t mode,
                        uint32_t speedHz, uint16_t delayUs, uint8_t bitsPerWord)
{
    if (mFd < 0)
        return -1;
    if (mFifo)
        return int(len);

    spi_ioc_transfer tr;
    // Fields not set below reach the kernel too, so they must be 0.
    std::memset(&tr, 0, sizeof tr);
    tr.tx_buf = reinterpret_cast<uintptr_t>(tx);
    tr.rx_buf = reinterpret_cast<uintptr_t>(rx);
    tr.len = uint32_t(len);
    tr.delay_usecs = delayUs;
    tr.speed_hz = speedHz;
    tr.bits_per_word = bitsPerWord;

#ifdef SPI_TX_OCTAL
    // The widest line count is tested first; with no such bit the field stays 0, which spidev
    // takes as one line.
    if (mode & SPI_TX_OCTAL)
        tr.tx_nbits = 8;
    else
#endif
    if (mode & SPI_TX_QUAD)
        tr.tx_nbits = 4;
    else if (mode & SPI_TX_DUAL)
        tr.tx_nbits = 2;
#ifdef SPI_RX_OCTAL
    if (mode & SPI_RX_OCTAL)
        tr.rx_nbits = 8;
    else
#endif
    if (mode & SPI_RX_QUAD)
        tr.rx_nbits = 4;
    else if (mode & SPI_RX_DUAL)
        tr.rx_nbits = 2;
    // With dual or quad lines the message goes one way, so one buffer is dropped. Transmit wins:
    // with both SPI_TX_QUAD and SPI_RX_QUAD set, rx gets nothing. Loopback keeps both buffers.
    if (!(mode & SPI_LOOP)) {
        if (mode & (SPI_TX_DUAL | SPI_TX_QUAD))
            tr.rx_buf = 0;
        else if (mode & (SPI_RX_DUAL | SPI_RX_QUAD))
            tr.tx_buf = 0;
    }
    return ::ioctl(mFd, SPI_IOC_MESSAGE(1), &tr);
}

int SpiDevice::readAt(long offset, char *buf, int size)
{
    if (mFd < 0 || size < 0)
        return -1;
    // ESPIPE means the device cannot seek; it is then read without regard to the offset.
    if (!mFifo && ::lseek(mFd, offset, SEEK_SET) < 0 && errno != ESPIPE)
        return -1;
    int done = 0;
    while (done < size) {
        const ssize_t got = ::read(mFd, buf + done, size_t(size - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // An error after some bytes still reports those bytes.
            return done > 0 ? done : -1;
        }
        // End of the data: the caller gets a short count, possibly 0.
        if (got == 0)
            break;
        done += int(got);
        if (!mFifo)
            break; // a spidev read is one transfer: what it returned is all there is
    }
    return done;
}

} // namespace platform
