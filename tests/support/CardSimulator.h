#pragma once

// CardSimulator: a plug-in card in one card slot, as the instrument sees it.
//
// What it stands for
//   A real card talks to the instrument on two paths: command frames on the
//   slot's serial port, and measurement data as 1300-byte unit data frames
//   read over SPI after the slot's event line fires. The simulator plays the
//   card's side of both paths under a test root (KORVANTA_ROOT):
//   - serial: one end of a socat pty pair linked at "<root>/dev/ttyS9"
//     (slot 0), "ttyS3" (1), "ttyS6" (2) or "ttyS7" (3); the simulator holds
//     the other end (beside the root, in "<root>/../cardsim/");
//   - SPI data: a FIFO at the slot's spidev path, "<root>/dev/spidev1.0"
//     (slot 0), "spidev3.0" (1), "spidev2.0" (2), "spidev0.0" (3);
//   - event line: a FIFO at "<root>/dev/spi_int1" (0), "spi_int3" (1),
//     "spi_int2" (2), "spi_int0" (3).
//   The simulator runs on a thread of its own, so it answers while the
//   instrument's GUI thread is blocked in a send's reply wait, as a card does.
//
// Use
//   TestRoot (or HubFixture) first, then `CardSimulator card(root, slot);
//   card.start();` BEFORE the hub is built: the hub opens ports and devices
//   once, at construction. stop() (or the destructor) ends it.
//
// Serial protocol (commands 0x5A code len16 payload crc16; replies 0xA5)
//   - sends a heartbeat (A5 12 00 00 crc) every heartbeat period (1000 ms);
//   - 16 unit information: model, channel count, name, serial, version as five
//     10-byte fields (Info below);
//   - 32 sample interval (1-based index into 10ms, 20ms, 50ms, 100ms, 200ms,
//     500ms, 1s, 2s, 5s, 10s), 33 channel switch mask, 35 range gears,
//     37 burn-out, 44 wiring methods: stored and acknowledged;
//   - 36 start (1) / stop (0) measuring: acknowledged; data flow as below;
//   - 39 version query: the version text; 40 zero adjustment: the same code
//     after the zero-adjust time (0 ms); 43 model and serial: stored (they
//     answer the next 16) and acknowledged; 112-114: the firmware transfer below.
//   Every reply carries 0 in its byte 2 and its length in bytes 3-4.
//   Every command received is kept (commands()) and announced by
//   commandReceived (emitted on the simulator's thread).
//
// Firmware transfer (as a card takes it)
//   112 header (size u32, pack count u32, image CRC u16, big-endian): a new
//   transfer; 113 packs (number u32 from 1, then the bytes) only in order,
//   the same pack again (a resend) acknowledged without being kept twice; 114
//   verify: acknowledged only when the bytes received have the header's size
//   and CRC, and from then on 39 answers the version set with
//   setUpdateVersion (if any); a 114 before any header is acknowledged. A
//   malformed header or a pack out of order gets no reply.
//
// Data while measuring
//   Every frame period the simulator writes one unit data frame into the SPI
//   FIFO and then 4 bytes into the event FIFO (the data is there before the
//   event fires). The frame: bytes 0-2 A5 40 and the low byte of the frame
//   number; from byte 3 consecutive sample blocks, each one big-endian 32-bit
//   raw word per switched-on channel (ascending channel number), followed for
//   a thermocouple card (any range-gear kind 3 to 11) by two reference
//   junction words (250 = 25.0 °C each by default); blocks per frame
//   floor(0.1 s / interval) below 100 ms, else 1, doubled for a thermocouple
//   card with burn-out on (the even blocks are the burn-out readings); blocks
//   that would pass byte 1297 are left out; bytes 1298-1299 the board-link
//   CRC-16 of bytes 0-1297, high byte first. Raw words default to
//   frameNumber * 1000 + channel (frame numbers count from 0 per start), and
//   are replaced with setRawWordFunction. The frame period follows the
//   interval (100 ms of samples per frame below 100 ms) unless
//   setFramePeriodMs overrides it, on the card's own clock (setClockRate). Frames are due by the
//   card's own clock: a tick that comes late writes every frame due since, as a card that keeps
//   sampling does; a silent card samples nothing. A frame the FIFO has no room for is dropped with
//   its event (framesDropped()).
//
// Faults on request
//   setSilent(true): no heartbeat, no reply and no data (a hung card that
//   keeps its settings); pull(): the card taken out of its slot, silent and
//   with everything the instrument set in it gone with its power; putBack():
//   it is back as a fresh card (not measuring, the settings it left the
//   factory with) that sends heartbeats and answers again; setBadCrc(true):
//   every reply and data frame carries a wrong CRC; tearFrames(n, bytes):
//   the next n data frames are written only up to `bytes` bytes (their
//   event still fires). Keep the frame period above the
//   link's FIFO frame wait (50 ms) when tearing frames, so a torn frame is
//   not mistaken for the start of the next. A reader that a busy machine
//   holds up past the next frame still reads on into it (a FIFO keeps no
//   boundaries): a test that checks the torn read itself writes each frame
//   with writeFrameNow once the read before has ended.
#include "PtyPair.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class CardSimulator : public QObject
{
    Q_OBJECT
public:
    static constexpr int FrameSize = 1300;

    struct Info
    {
        QByteArray model = "M4180";
        QByteArray ch = "30";
        QByteArray name = "CARD";
        QByteArray serial = "12345678";
        QByteArray version = "V1.00";
    };
    using RawWordFunction = std::function<qint32(quint32 frame, int block, int channel)>;

    CardSimulator(const QString &rootDir, int slot, QObject *parent = nullptr);
    ~CardSimulator() override;

    // The slot's serial port name and device paths (target paths, "/dev/…").
    static QString portPath(int slot);
    static QString eventDevice(int slot);
    static QString dataDevice(int slot);

    // Creates the FIFOs and the pty pair and starts the card's thread.
    bool start();
    void stop();
    int slot() const { return mSlot; }
    QString farEnd() const { return mPty.linkB(); }

    // ---- behaviour ----
    void setInfo(const Info &info);
    Info info() const;
    void setHeartbeatMs(int ms);
    void setSilent(bool silent);
    void pull();
    void putBack() { setSilent(false); }
    // The card goes on sampling but delivers nothing for `ms`, then all it
    // held at once (a link or a reader that stalls).
    void hold(int ms) { mHoldUntilMs.store(clockMs() + ms); }
    // The clock every card of the process samples by (ms).
    static qint64 clockMs();
    // For a raw word function: the moment on that clock at which block
    // `block` of the frame being written was measured (the frame's last
    // block when it was due).
    qint64 sampleMomentMs(int block, int blocksPerFrame, double interval) const;
    void setBadCrc(bool bad) { mBadCrc.store(bad); }
    void tearFrames(int count, int bytes = 650);
    void setZeroAdjustMs(int ms) { mZeroAdjustMs.store(ms); }
    // 0 (default): the period follows the sample interval.
    void setFramePeriodMs(int ms);
    // How fast the card's own clock runs against the process's (1: as fast;
    // 0.995: 0.5 % slow), from the next start of its data flow on. Moments
    // (sampleMomentMs) stay on the process's clock.
    void setClockRate(double rate) { mClockRate.store(rate > 0 ? rate : 1.0); }
    void setRawWordFunction(const RawWordFunction &function);
    void setJunctionWords(qint32 low, qint32 high);
    // Settings the instrument normally sends (33 and 32), set directly.
    void setChannelMask(quint32 mask);
    void setSampleInterval(double seconds);
    // Starts or stops the data flow as the start/stop command does.
    void setMeasuring(bool on);
    // Writes raw bytes to the card's serial end (odd replies, split frames).
    void sendRaw(const QByteArray &bytes);
    // Writes one data frame and its event now, measuring or not.
    void writeFrameNow();

    // ---- state as the instrument set it ----
    bool isMeasuring() const { return mMeasuring.load(); }
    quint32 channelMask() const;
    QByteArray rangeGear() const;
    bool burnOut() const;
    QByteArray wiringMethod() const;
    double sampleInterval() const; // seconds
    quint32 framesWritten() const { return mFramesWritten.load(); }
    quint32 framesDropped() const { return mFramesDropped.load(); }

    // ---- firmware transfer ----
    // The version a verified transfer brings ("" keeps the present one).
    void setUpdateVersion(const QByteArray &version);
    // The image bytes of the current transfer, and whether it was verified.
    QByteArray updateImage() const;
    bool updateVerified() const { return mUpdateVerified.load(); }

    // Every whole command frame received, oldest first.
    QList<QByteArray> commands() const;
    void clearCommands();
    // The frame the simulator would write as frame `frameNumber` with its
    // present settings (for checking what a reader got).
    QByteArray buildFrame(quint32 frameNumber) const;

    // A reply frame: A5, code, 00, length, payload, CRC (high byte first).
    static QByteArray reply(int code, const QByteArray &payload = QByteArray());
    // A heartbeat: A5 12, length 0 in bytes 2-3, CRC.
    static QByteArray heartbeat();

signals:
    void commandReceived(int code, QByteArray payload);

private:
    class Worker;
    friend class Worker;

    void handleCommand(const QByteArray &frame);
    // A firmware-transfer step; false when the card stays silent.
    bool takeUpdateStep(int code, const QByteArray &payload);
    void writeFrame();
    int framePeriodMs() const;
    void runOnThread(const std::function<void()> &task);

    const QString mRootDir;
    const int mSlot;
    PtyPair mPty;
    QThread mThread;
    Worker *mWorker = nullptr;
    int mSpiFd = -1;
    int mEventFd = -1;

    mutable QMutex mMutex; // guards everything below that is not atomic
    Info mInfo;
    quint32 mMask = 0;
    QByteArray mRangeGear = QByteArray(60, '\0');
    bool mBurnOut = false;
    QByteArray mWiring = QByteArray(15, '\0');
    double mInterval = 0.1;
    int mFramePeriodOverride = 0;
    RawWordFunction mRawWord;
    qint32 mJunctionLow = 250;
    qint32 mJunctionHigh = 250;
    QList<QByteArray> mCommands;
    int mTearBytes = 650;
    QByteArray mUpdateVersion;
    QByteArray mUpdateImage;
    quint32 mUpdateSize = 0;
    quint32 mUpdatePacks = 0;
    quint16 mUpdateCrc = 0;
    quint32 mUpdateNext = 0; // 0: no transfer under way

    std::atomic<bool> mSilent { false };
    std::atomic<bool> mBadCrc { false };
    std::atomic<bool> mUpdateVerified { false };
    std::atomic<bool> mMeasuring { false };
    std::atomic<int> mTearCount { 0 };
    std::atomic<int> mZeroAdjustMs { 0 };
    std::atomic<int> mHeartbeatMs { 1000 };
    std::atomic<quint32> mFrameNumber { 0 };
    std::atomic<quint32> mFramesWritten { 0 };
    std::atomic<quint32> mFramesDropped { 0 };
    // When the card holds its frames back until (see hold()), and when the
    // frame being written was due, on clockMs().
    std::atomic<qint64> mHoldUntilMs { 0 };
    std::atomic<qint64> mWritingDueMs { 0 };
    std::atomic<double> mClockRate { 1.0 };
};
