#pragma once

#include "platform/EventDevice.h"
#include "platform/SpiDevice.h"
#include "protocol/CommBase.h"

#include <atomic>
#include <cstdint>

// The data path from the cards of the four card slots. A card signals a new
// unit data frame on its slot's event line; the main-board driver turns the
// line into a character device whose 4-byte read blocks until the line has
// fired. The frame itself is then read over the slot's SPI bus (spidev).
// The same class opens the event devices of the three external trigger
// inputs.
//
// Every wait is stoppable: stopReads() wakes the waiting reader tasks, whose
// reads then return -1 until resumeReads(). A slot whose event device is
// missing makes its reader back off for a while before the -1, so an endless
// reader loop around it does not spin.
class SpiComm : public CommBase
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;
    static constexpr int ExtInputCount = 3;
    static constexpr int PrimeSize = 32;

    explicit SpiComm(QObject *parent = nullptr);
    ~SpiComm() override;

    // Opens and primes every device; failures leave the device closed.
    void startSPI();
    // Closes the four slots' event and data devices; the external trigger
    // inputs stay open.
    void endSPI();
    // Mode and clock of one slot's data device, then the priming transfer.
    void setSpiSpeed(int slot, quint32 hz);
    // One full-duplex transfer on a slot's data device.
    void transfer(int slot, const uint8_t *tx, uint8_t *rx, size_t len);

    // Card slot 0 to 3: waits for the slot's event and reads its 4 bytes;
    // returns 4, or -1 (slot out of range, device missing or closed, failed
    // read, stopped).
    int spiIntRedReg(int slot, char *buf);
    // Positions the slot's data device at `offset` and reads `size` bytes;
    // the byte count (short when the frame came torn) or -1.
    int spiReadReg(int slot, int offset, char *buf, int size);
    // External trigger input 0 to 2: waits for its event; 4 or -1.
    int spiIntExtRedReg(int input, char *buf);

    // Wakes every waiting read; reads return -1 until resumeReads().
    void stopReads();
    void resumeReads();
    bool readsStopped() const { return mStopped.load(); }

    bool isSlotOpen(int slot) const;
    quint32 mode() const { return mMode; }
    quint32 speed() const { return mSpeed; }

    // How long an event read on a missing device holds its caller before
    // the -1 (1000 ms).
    void setMissingDeviceWaitMs(int ms) { mMissingDeviceWaitMs = ms; }
    // A FIFO standing in for a data device (tests) delivers a frame in
    // pieces at worst: how long a frame read waits for the next piece
    // before it gives up with what it has (50 ms).
    void setFifoFrameWaitMs(int ms) { mFifoFrameWaitMs = ms; }

private:
    int eventRead(platform::EventDevice &device, char *buf);
    int fifoRead(platform::SpiDevice &device, char *buf, int size);
    // Waits up to `ms` or until stopReads(); false when stopped.
    bool pauseUnlessStopped(int ms);

    platform::EventDevice fdSpiInt[SlotCount + ExtInputCount];
    platform::SpiDevice fdSpiDev[SlotCount];
    quint32 mMode = 2; // clock idle high, data sampled on the first edge
    quint16 mDelay = 0;
    quint8 mBits = 8;
    quint32 mSpeed = 11000000;

    std::atomic<bool> mStopped { false };
    int mWakeFd = -1;
    std::atomic<int> mMissingDeviceWaitMs { 1000 };
    std::atomic<int> mFifoFrameWaitMs { 50 };
};
