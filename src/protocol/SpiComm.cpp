#include "protocol/SpiComm.h"

#include <QDebug>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Event device and spidev data device of each card slot. The slots are not
// wired in order: slot 0 ("Unit1") sits on bus 1, slot 3 ("Unit4") on bus 0.
const char *const SPI_INT[SpiComm::SlotCount]
    = { "/dev/spi_int1", "/dev/spi_int3", "/dev/spi_int2", "/dev/spi_int0" };
const char *const SPI_DEV[SpiComm::SlotCount]
    = { "/dev/spidev1.0", "/dev/spidev3.0", "/dev/spidev2.0", "/dev/spidev0.0" };
// Event devices of the external trigger inputs 0 to 2.
const char *const SPI_INT_EXT[SpiComm::ExtInputCount]
    = { "/dev/spi_int4", "/dev/spi_int5", "/dev/spi_int6" };

// The priming transfer each data device sees once at start-up; what comes
// back is not looked at.
const uint8_t default_tx[SpiComm::PrimeSize] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x95, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x0D };
uint8_t default_rx[SpiComm::PrimeSize] = {};

} // namespace

SpiComm::SpiComm(QObject *parent)
    : CommBase(parent)
    , mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    startSPI();
}

SpiComm::~SpiComm()
{
    // Nobody may stay blocked on a device that is about to go away.
    stopReads();
    endSPI();
    for (int i = SlotCount; i < SlotCount + ExtInputCount; ++i)
        fdSpiInt[i].close();
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

void SpiComm::startSPI()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        fdSpiInt[slot].open(QLatin1String(SPI_INT[slot]));
        fdSpiDev[slot].open(QLatin1String(SPI_DEV[slot]));
        setSpiSpeed(slot, 2000000);
        qInfo() << "fdSpiInt" << fdSpiInt[slot].fd() << "fdSpiDev" << fdSpiDev[slot].fd();
    }
    for (int input = 0; input < ExtInputCount; ++input)
        fdSpiInt[SlotCount + input].open(QLatin1String(SPI_INT_EXT[input]));
}

void SpiComm::endSPI()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        fdSpiInt[slot].close();
        fdSpiDev[slot].close();
    }
}

void SpiComm::setSpiSpeed(int slot, quint32 hz)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    platform::SpiDevice &device = fdSpiDev[slot];
    mSpeed = hz;
    device.writeMode(mMode);
    device.readMode(&mMode);
    qInfo() << "spi slot" << slot << "mode" << mMode << "speed" << mSpeed;
    const int result = device.setMaxSpeed(mSpeed);
    qInfo() << "spi max speed request:" << result;
    // On a FIFO (tests) the transfer is a no-op, so it cannot swallow the
    // first bytes of a simulated card's frame.
    transfer(slot, default_tx, default_rx, PrimeSize);
}

void SpiComm::transfer(int slot, const uint8_t *tx, uint8_t *rx, size_t len)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    const int result = fdSpiDev[slot].transfer(tx, rx, len, mMode, mSpeed, mDelay, mBits);
    qInfo() << "spi transfer:" << result;
}

bool SpiComm::isSlotOpen(int slot) const
{
    return slot >= 0 && slot < SlotCount && fdSpiInt[slot].isOpen() && fdSpiDev[slot].isOpen();
}

bool SpiComm::pauseUnlessStopped(int ms)
{
    if (mStopped.load())
        return false;
    if (ms <= 0)
        return true;
    pollfd wake = { mWakeFd, POLLIN, 0 };
    const int n = ::poll(&wake, mWakeFd >= 0 ? 1 : 0, ms);
    return !(n > 0 || mStopped.load());
}

int SpiComm::eventRead(platform::EventDevice &device, char *buf)
{
    if (mStopped.load())
        return -1;
    if (!device.isOpen()) {
        // A missing device stays missing: hold the caller a while, or its
        // endless loop would spin on the immediate failure.
        pauseUnlessStopped(mMissingDeviceWaitMs.load());
        return -1;
    }
    return device.read(buf, 4);
}

int SpiComm::spiIntRedReg(int slot, char *buf)
{
    if (slot < 0 || slot >= SlotCount || !buf)
        return -1;
    return eventRead(fdSpiInt[slot], buf);
}

int SpiComm::spiIntExtRedReg(int input, char *buf)
{
    if (input < 0 || input >= ExtInputCount || !buf)
        return -1;
    return eventRead(fdSpiInt[SlotCount + input], buf);
}

int SpiComm::spiReadReg(int slot, int offset, char *buf, int size)
{
    if (slot < 0 || slot >= SlotCount || !buf || size < 0)
        return -1;
    platform::SpiDevice &device = fdSpiDev[slot];
    if (!device.isOpen())
        return -1;
    if (device.isFifo())
        return fifoRead(device, buf, size);
    return device.readAt(offset, buf, size);
}

int SpiComm::fifoRead(platform::SpiDevice &device, char *buf, int size)
{
    // A simulated card writes each frame in one piece before its event, so
    // the frame is normally there whole. A torn frame must come back short,
    // never padded out with the head of the next one, and the wait for the
    // rest must end on a stop.
    int done = 0;
    while (done < size) {
        if (mStopped.load())
            return -1;
        pollfd fds[2] = { { device.fd(), POLLIN, 0 }, { mWakeFd, POLLIN, 0 } };
        const int n = ::poll(fds, mWakeFd >= 0 ? 2 : 1, mFifoFrameWaitMs.load());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0)
            break; // no further piece: the frame came torn
        if ((fds[1].revents & POLLIN) || mStopped.load())
            return -1;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            break;
        const ssize_t got = ::read(device.fd(), buf + done, size_t(size - done));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (got == 0)
            break;
        done += int(got);
    }
    return done > 0 ? done : -1;
}

void SpiComm::stopReads()
{
    mStopped.store(true);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(mWakeFd, &one, sizeof one);
    }
    for (platform::EventDevice &device : fdSpiInt)
        device.stop();
}

void SpiComm::resumeReads()
{
    for (platform::EventDevice &device : fdSpiInt)
        device.reset();
    if (mWakeFd >= 0) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t r = ::read(mWakeFd, &value, sizeof value);
    }
    mStopped.store(false);
}
