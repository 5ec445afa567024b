/*
 * Plays a measuring card: it answers command frames on a serial line and writes measurement frames
 * into a data FIFO, each followed by a short event in a second FIFO. A Worker on its own thread
 * owns the serial port and both timers, and every command and due frame is handled there. The
 * other threads' calls reach it through runOnThread, which waits for the task to finish. Settings
 * are shared under mMutex, while flags and counters are atomics. start() builds FIFOs, serial
 * link, thread and worker in that order, and stop() ends the thread before it closes anything the
 * thread uses.
 */
#include "CardSimulator.h"

#include "CommandFrames.h"
#include "TestRoot.h"
#include "protocol/CommBase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The three tables are indexed by slot and must stay in step: slot 0 is ttyS9 with spi_int1 and
// spidev1.0. The device numbers do not follow the slot order.
const char *const PORTS[] = { "/dev/ttyS9", "/dev/ttyS3", "/dev/ttyS6", "/dev/ttyS7" };
const char *const EVENTS[] = { "/dev/spi_int1", "/dev/spi_int3", "/dev/spi_int2", "/dev/spi_int0" };
const char *const DATA[]
    = { "/dev/spidev1.0", "/dev/spidev3.0", "/dev/spidev2.0", "/dev/spidev0.0" };
// Sample intervals by the 1-based index of the interval command.
const double INTERVALS[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10 };

constexpr int MaxCommand = 2048;
// The CRC covers bytes 0 to 1297 and takes the next two.
constexpr int FrameDataEnd = 1298; // blocks end before the CRC

void putBigEndian32(char *p, qint32 value)
{
    // Shifting the unsigned copy keeps negative values well defined: -2 goes out as FF FF FF FE.
    const quint32 v = quint32(value);
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// The result is exactly ten bytes whatever the input: longer text is cut, shorter text is filled
// with zeros.
QByteArray textField(const QByteArray &text)
{
    QByteArray field = text.left(10);
    field.append(QByteArray(10 - field.size(), '\0'));
    return field;
}

} // namespace

// The card's own thread: its serial end, its heartbeat and its data clock.
class CardSimulator::Worker : public QObject
{
public:
    explicit Worker(CardSimulator *sim)
        : mSim(sim)
    {
    }

    // Must run on the card's thread, since a port or timer belongs to the thread that creates it;
    // that is why the constructor makes none of them.
    bool setup(const QString &portName)
    {
        mPort = new QSerialPort(this);
        mPort->setPortName(portName);
        mPort->setBaudRate(QSerialPort::Baud115200);
        if (!mPort->open(QIODevice::ReadWrite))
            return false;
        connect(mPort, &QSerialPort::readyRead, this, [this] { onReadyRead(); });
        mHeartbeat = new QTimer(this);
        // Heartbeats go through sendReply, so a spoilt CRC affects them as well as the replies.
        connect(mHeartbeat, &QTimer::timeout, this, [this] {
            if (!mSim->mSilent.load())
                sendReply(CardSimulator::heartbeat());
        });
        mHeartbeat->start(mSim->mHeartbeatMs.load());
        mData = new QTimer(this);
        mData->setTimerType(Qt::PreciseTimer);
        // Single shot, because scheduleNext works out each wait afresh from the clock; a repeating
        // timer would let lateness add up.
        mData->setSingleShot(true);
        connect(mData, &QTimer::timeout, this, [this] { writeDueFrames(); });
        return true;
    }

    // Starts the data flow anew: frame n is due n frame periods of the
    // card's clock from now.
    void startData(int periodMs)
    {
        // The clock rate scales the period: at a rate of 2, 100 ms become 50 ms. At least 1 ms is
        // taken, so the divisions by the period stay valid.
        mPeriodMs = double(qMax(1, periodMs)) / mSim->mClockRate.load();
        mBaseMs = double(CardSimulator::clockMs());
        mDue = 0;
        mRunning = true;
        scheduleNext();
    }
    void stopData()
    {
        // With the flag cleared, a later scheduleNext does not arm the timer again.
        mRunning = false;
        mData->stop();
    }

    // The card sampled nothing while it was silent: its frames are due from
    // now on.
    void resume()
    {
        // Moves the base so that the frames already counted stay counted. With mDue 7, a period of
        // 100 and now 5000, the base becomes 4300 and the next frame is due at 5100.
        mBaseMs = double(CardSimulator::clockMs()) - double(mDue) * mPeriodMs;
        if (mRunning)
            scheduleNext();
    }

    // A card samples by its own clock: the frames that came due since the
    // last tick are written, several after a tick came late or the card was
    // held. A silent card samples nothing meanwhile.
    void writeDueFrames()
    {
        // Counts whole periods since the base. With base 1000, period 100, mDue 1 and now 1350,
        // three frames are due, so two are written, stamped 1200 and 1300. During a hold neither
        // base nor mDue moves, so the backlog comes out afterwards with its original due times.
        const double now = double(CardSimulator::clockMs());
        const quint64 due = quint64(qMax(0.0, now - mBaseMs) / mPeriodMs);
        if (mSim->mSilent.load()) {
            mBaseMs = now - double(mDue) * mPeriodMs;
        } else if (now >= double(mSim->mHoldUntilMs.load())) {
            for (; mDue < due; ++mDue) {
                // Stored before the frame is built, so that a raw word function can ask
                // sampleMomentMs about the frame in hand.
                mSim->mWritingDueMs.store(std::llround(mBaseMs + double(mDue + 1) * mPeriodMs));
                mSim->writeFrame();
            }
        }
        scheduleNext();
    }

    // The next tick when the next frame is due, or when a hold ends (a
    // silent card looks again a period later).
    void scheduleNext()
    {
        if (!mRunning)
            return;
        const double next
            = qMax(mBaseMs + double(mDue + 1) * mPeriodMs, double(mSim->mHoldUntilMs.load()));
        const double now = double(CardSimulator::clockMs());
        // Rounded up so the timer does not aim before the due time. The upper bound makes a long
        // hold be looked at again about every period, so a hold that is changed meanwhile is
        // noticed.
        mData->start(int(qBound(1.0, std::ceil(next - now), mPeriodMs + 1)));
    }

    // Runs on the card's thread while its event loop is still alive, because timers must be
    // stopped by the thread they live in.
    void teardown()
    {
        delete mHeartbeat;
        delete mData;
        delete mPort;
        mHeartbeat = mData = nullptr;
        mPort = nullptr;
    }

    void send(const QByteArray &bytes)
    {
        // The port is gone after teardown, yet a delayed zero-adjustment reply may still arrive
        // here.
        if (!mPort)
            return;
        mPort->write(bytes);
        mPort->flush();
    }

    // A reply as the card sends it: with a spoilt CRC when asked to.
    void sendReply(QByteArray frame)
    {
        // XOR with a non-zero value always changes the byte, 0x10 to 0x4A for instance, so the CRC
        // cannot match by chance.
        if (mSim->mBadCrc.load())
            frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
        send(frame);
    }

    void onReadyRead()
    {
        // A read can end in the middle of a command or hold several, so bytes gather in mIn and
        // the loop runs until take returns nothing.
        mIn.append(mPort->readAll());
        for (QByteArray frame; !(frame = commandframes::take(mIn, MaxCommand)).isEmpty();)
            mSim->handleCommand(frame);
    }

    CardSimulator *mSim;
    QSerialPort *mPort = nullptr;
    QTimer *mHeartbeat = nullptr;
    QTimer *mData = nullptr;
    double mPeriodMs = 100;
    // Base and count form the schedule: the next frame is due at mBaseMs + (mDue + 1) * mPeriodMs.
    // Both are touched on the card's thread only and need no lock.
    double mBaseMs = 0;
    quint64 mDue = 0;
    bool mRunning = false;
    QByteArray mIn;
};

CardSimulator::CardSimulator(const QString &rootDir, int slot, QObject *parent)
    : QObject(parent)
    , mRootDir(rootDir)
    , mSlot(qBound(0, slot, 3))
{
}

// One clock for the whole process, started by the first call, so times from several cards can be
// compared. Initialising the static is thread-safe.
qint64 CardSimulator::clockMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The last block is sampled at the frame's due time and earlier ones an interval apart before it.
// With ten blocks of 0.01 s, rate 1 and a frame due at 5000, block 0 gives 4910. No lock is taken,
// so this may be called while buildFrame holds mMutex.
qint64 CardSimulator::sampleMomentMs(int block, int blocksPerFrame, double interval) const
{
    return mWritingDueMs.load()
        - std::llround((blocksPerFrame - 1 - block) * interval * 1000 / mClockRate.load());
}

CardSimulator::~CardSimulator()
{
    stop();
}

QString CardSimulator::portPath(int slot)
{
    return QLatin1String(PORTS[qBound(0, slot, 3)]);
}

QString CardSimulator::eventDevice(int slot)
{
    return QLatin1String(EVENTS[qBound(0, slot, 3)]);
}

QString CardSimulator::dataDevice(int slot)
{
    return QLatin1String(DATA[qBound(0, slot, 3)]);
}

// Has four bytes before the CRC, one fewer than reply() would give for the same code, so it cannot
// be built with reply().
QByteArray CardSimulator::heartbeat()
{
    QByteArray frame = QByteArray::fromHex("a5120000");
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

// Start byte, code, a zero, the payload length in two bytes, the payload and the CRC, high bytes
// first. A reply's payload thus starts at byte 5, a command's at byte 4.
QByteArray CardSimulator::reply(int code, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0xA5));
    frame.append(char(code));
    frame.append('\0');
    frame.append(char(payload.size() >> 8));
    frame.append(char(payload.size() & 0xFF));
    frame.append(payload);
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

bool CardSimulator::start()
{
    // A second call on a started card changes nothing. Any failure after the FIFOs exist goes
    // through stop(), which copes with a half-built state.
    if (mWorker)
        return true;
    const QString eventPath = mRootDir + eventDevice(mSlot);
    const QString dataPath = mRootDir + dataDevice(mSlot);
    for (const QString &fifo : { eventPath, dataPath }) {
        if (!QFileInfo::exists(fifo) && !makeFifo(fifo))
            return false;
    }
    // Read-write: the FIFOs never wait for the other end; non-blocking: a
    // full FIFO drops a frame instead of stalling the card.
    mEventFd = ::open(QFile::encodeName(eventPath).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    mSpiFd = ::open(QFile::encodeName(dataPath).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (mEventFd < 0 || mSpiFd < 0) {
        stop();
        return false;
    }
    // Room for what a card holds back for a few seconds (a pipe's default
    // 64 KiB take 50 frames).
    ::fcntl(mSpiFd, F_SETPIPE_SZ, 1 << 20);
    // The card's end of the link lies beside the root directory, not in it: root /tmp/x gives
    // /tmp/cardsim/slot0.
    const QString far
        = QFileInfo(mRootDir).absolutePath() + QStringLiteral("/cardsim/slot%1").arg(mSlot);
    if (!mPty.start(mRootDir + portPath(mSlot), far)) {
        stop();
        return false;
    }
    mThread.start();
    // Made without a parent, because Qt does not move an object that has one to another thread.
    mWorker = new Worker(this);
    mWorker->moveToThread(&mThread);
    bool opened = false;
    // The blocking call is what allows opened and far to be captured by reference: both outlive
    // the task.
    QMetaObject::invokeMethod(
        mWorker, [&] { opened = mWorker->setup(far); }, Qt::BlockingQueuedConnection);
    if (!opened) {
        stop();
        return false;
    }
    return true;
}

void CardSimulator::stop()
{
    if (mWorker) {
        // Order matters: teardown needs the running event loop, the worker may be deleted from
        // here only once its thread has ended, and the descriptors close last so that no frame
        // goes to a closed one. Call this from outside the card's thread, which cannot wait for
        // itself.
        runOnThread([this] { mWorker->teardown(); });
        mThread.quit();
        mThread.wait();
        delete mWorker;
        mWorker = nullptr;
    } else if (mThread.isRunning()) {
        mThread.quit();
        mThread.wait();
    }
    mPty.stop();
    if (mEventFd >= 0)
        ::close(mEventFd);
    if (mSpiFd >= 0)
        ::close(mSpiFd);
    mEventFd = mSpiFd = -1;
    mMeasuring.store(false);
}

// The task is finished on return, and is dropped when no worker exists. Never call this with
// mMutex held: the task, or one queued before it, may need the mutex and both threads would wait
// forever.
void CardSimulator::runOnThread(const std::function<void()> &task)
{
    if (!mWorker)
        return;
    // On the card's own thread a blocking call would wait for itself; handleCommand comes this way
    // through setMeasuring.
    if (QThread::currentThread() == &mThread)
        task();
    else
        QMetaObject::invokeMethod(mWorker, task, Qt::BlockingQueuedConnection);
}

// ---- behaviour ---------------------------------------------------------------

void CardSimulator::setSilent(bool silent)
{
    // A card that wakes samples from that moment on: its next frame is due a
    // frame period later.
    runOnThread([this, silent] {
        // Flag and new base change in one task, so no tick can see an awake card with the old base
        // and write the frames of the silent time.
        mSilent.store(silent);
        if (!silent)
            mWorker->resume();
    });
}

void CardSimulator::setInfo(const Info &info)
{
    QMutexLocker lock(&mMutex);
    mInfo = info;
}

CardSimulator::Info CardSimulator::info() const
{
    QMutexLocker lock(&mMutex);
    return mInfo;
}

void CardSimulator::setHeartbeatMs(int ms)
{
    // Stored as well as applied, so a value set before start() is picked up by setup().
    mHeartbeatMs.store(ms);
    runOnThread([this, ms] { mWorker->mHeartbeat->start(ms); });
}

void CardSimulator::pull()
{
    // The card stays silent until setSilent(false), and then must be configured and started again.
    // Its identity and the recorded commands remain.
    mSilent.store(true);
    setMeasuring(false);
    QMutexLocker lock(&mMutex);
    mMask = 0;
    // Two bytes for each of 30 channels. buildFrame indexes this without a check, so it must
    // always be 60 bytes long.
    mRangeGear = QByteArray(60, '\0');
    mBurnOut = false;
    mWiring = QByteArray(15, '\0');
    mInterval = 0.1;
}

void CardSimulator::tearFrames(int count, int bytes)
{
    {
        QMutexLocker lock(&mMutex);
        // The bound keeps the write inside the frame. With 0 no data is written, yet the event
        // still goes out.
        mTearBytes = qBound(0, bytes, FrameSize);
    }
    // Set after the length, so a frame that sees the count also finds the new length.
    mTearCount.store(count);
}

// Zero or less returns to the period derived from the sample interval. A running flow restarts its
// schedule, but the frame numbers go on.
void CardSimulator::setFramePeriodMs(int ms)
{
    {
        QMutexLocker lock(&mMutex);
        mFramePeriodOverride = ms;
    }
    runOnThread([this] {
        if (mWorker->mRunning)
            mWorker->startData(framePeriodMs());
    });
}

// The function is called inside buildFrame with mMutex held, so it must not call members that lock
// it. An empty function brings back the default words.
void CardSimulator::setRawWordFunction(const RawWordFunction &function)
{
    QMutexLocker lock(&mMutex);
    mRawWord = function;
}

void CardSimulator::setJunctionWords(qint32 low, qint32 high)
{
    QMutexLocker lock(&mMutex);
    mJunctionLow = low;
    mJunctionHigh = high;
}

void CardSimulator::setChannelMask(quint32 mask)
{
    QMutexLocker lock(&mMutex);
    mMask = mask;
}

void CardSimulator::setSampleInterval(double seconds)
{
    // framePeriodMs and buildFrame divide by the interval, so it must stay above zero.
    if (seconds <= 0)
        return;
    {
        QMutexLocker lock(&mMutex);
        mInterval = seconds;
    }
    runOnThread([this] {
        if (mWorker->mRunning)
            mWorker->startData(framePeriodMs());
    });
}

void CardSimulator::setMeasuring(bool on)
{
    mMeasuring.store(on);
    runOnThread([this, on] {
        if (on) {
            // Each start numbers from 0 again, also when the card was already measuring.
            mFrameNumber.store(0);
            mWorker->startData(framePeriodMs());
        } else {
            mWorker->stopData();
        }
    });
}

void CardSimulator::sendRaw(const QByteArray &bytes)
{
    // Goes straight to send, so neither silence nor the spoilt CRC applies.
    runOnThread([this, bytes] { mWorker->send(bytes); });
}

// Writes an extra frame that takes the next number but leaves the schedule alone. A silent card
// writes none.
void CardSimulator::writeFrameNow()
{
    runOnThread([this] { writeFrame(); });
}

quint32 CardSimulator::channelMask() const
{
    QMutexLocker lock(&mMutex);
    return mMask;
}

QByteArray CardSimulator::rangeGear() const
{
    QMutexLocker lock(&mMutex);
    return mRangeGear;
}

bool CardSimulator::burnOut() const
{
    QMutexLocker lock(&mMutex);
    return mBurnOut;
}

QByteArray CardSimulator::wiringMethod() const
{
    QMutexLocker lock(&mMutex);
    return mWiring;
}

double CardSimulator::sampleInterval() const
{
    QMutexLocker lock(&mMutex);
    return mInterval;
}

// Whole frames with header and CRC, including those received while silent.
QList<QByteArray> CardSimulator::commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

void CardSimulator::clearCommands()
{
    QMutexLocker lock(&mMutex);
    mCommands.clear();
}

// ---- the card's side ----------------------------------------------------------

int CardSimulator::framePeriodMs() const
{
    QMutexLocker lock(&mMutex);
    if (mFramePeriodOverride > 0)
        return mFramePeriodOverride;
    // Below 100 ms a frame carries 100 ms of samples.
    if (mInterval < 0.1) {
        // The small addend saves a block when the quotient lands just below a whole number. An
        // interval of 0.02 gives 5 blocks and 100 ms; 0.03 gives 3 blocks and 90 ms. buildFrame
        // must count blocks the same way.
        const int blocks = int(std::floor(0.1 / mInterval + 1e-9));
        return qMax(1, int(std::lround(blocks * mInterval * 1000)));
    }
    return int(std::lround(mInterval * 1000));
}

QByteArray CardSimulator::buildFrame(quint32 frameNumber) const
{
    QMutexLocker lock(&mMutex);
    QByteArray frame(FrameSize, '\0');
    frame[0] = char(0xA5);
    frame[1] = char(0x40);
    // Only the low byte is sent, so frame 256 carries 0 again.
    frame[2] = char(frameNumber & 0xFF);

    QList<int> channels;
    for (int ch = 1; ch <= 30; ++ch) {
        if (mMask & (1u << (ch - 1)))
            channels.append(ch);
    }
    // All 30 gears are looked at, whether or not the channel is switched on, so a channel that is
    // off can still add junction words.
    bool thermocouple = false;
    for (int ch = 0; ch < 30; ++ch) {
        const int kind = quint8(mRangeGear.at(2 * ch));
        thermocouple = thermocouple || (kind >= 3 && kind <= 11);
    }
    int blocks = mInterval < 0.1 ? int(std::floor(0.1 / mInterval + 1e-9)) : 1;
    if (thermocouple && mBurnOut)
        blocks *= 2;
    // Thirty channels with junction words take 128 bytes a block, so ten blocks end at byte 1283
    // and an eleventh would not fit. With no channels and no junction words the size is 0 and the
    // frame has header and CRC only.
    const int blockSize = 4 * channels.size() + (thermocouple ? 8 : 0);

    int offset = 3;
    for (int block = 0; block < blocks && blockSize > 0; ++block) {
        if (offset + blockSize > FrameDataEnd)
            break; // what does not fit before the CRC is left out
        for (int ch : qAsConst(channels)) {
            // The default word tells frame and channel apart, 2005 for channel 5 in frame 2, and
            // repeats in every block of a frame.
            const qint32 word = mRawWord ? mRawWord(frameNumber, block, ch)
                                         : qint32(frameNumber * 1000 + quint32(ch));
            putBigEndian32(frame.data() + offset, word);
            offset += 4;
        }
        if (thermocouple) {
            putBigEndian32(frame.data() + offset, mJunctionLow);
            putBigEndian32(frame.data() + offset + 4, mJunctionHigh);
            offset += 8;
        }
    }
    quint16 crc = CommBase::crc16Ccitt(frame.constData(), FrameDataEnd);
    // Inverting changes every bit, so the spoilt CRC always differs from the right one.
    if (mBadCrc.load())
        crc = quint16(~crc);
    frame[FrameDataEnd] = char(crc >> 8);
    frame[FrameDataEnd + 1] = char(crc & 0xFF);
    return frame;
}

void CardSimulator::writeFrame()
{
    if (mSilent.load() || mSpiFd < 0)
        return;
    // The number is used up even if the write fails, so a dropped frame shows as a gap in the
    // numbering.
    const quint32 number = mFrameNumber.fetch_add(1);
    const QByteArray frame = buildFrame(number);
    int size = FrameSize;
    if (mTearCount.load() > 0) {
        mTearCount.fetch_sub(1);
        QMutexLocker lock(&mMutex);
        size = mTearBytes;
    }
    // At most PIPE_BUF bytes: the write is all or nothing.
    if (size > 0 && ::write(mSpiFd, frame.constData(), size_t(size)) != size) {
        mFramesDropped.fetch_add(1);
        return;
    }
    const char event[4] = { 0, 0, 0, 1 };
    // The event follows the data, so a reader it wakes finds the frame there. If the event FIFO is
    // full only this wake-up is lost, hence the ignored result.
    [[maybe_unused]] const ssize_t r = ::write(mEventFd, event, sizeof event);
    mFramesWritten.fetch_add(1);
}

void CardSimulator::handleCommand(const QByteArray &frame)
{
    const int code = quint8(frame.at(1));
    // Four header bytes and two CRC bytes are cut off.
    const QByteArray payload = frame.mid(4, frame.size() - 6);
    {
        QMutexLocker lock(&mMutex);
        mCommands.append(frame);
    }
    // Sent on the card's thread with the mutex released, and before the silence check, so an
    // observer also sees commands that get no answer.
    emit commandReceived(code, payload);
    if (mSilent.load())
        return;

    auto ack = [this, code] { mWorker->sendReply(reply(code)); };
    if (code >= 112 && code <= 114) {
        // A refused step gets no reply at all.
        if (takeUpdateStep(code, payload))
            ack();
        return;
    }
    switch (code) {
    case 0x10: { // unit information
        const Info i = info();
        mWorker->sendReply(reply(code,
            textField(i.model) + textField(i.ch) + textField(i.name) + textField(i.serial)
                + textField(i.version)));
        return;
    }
    case 0x20: // sample interval
        if (!payload.isEmpty()) {
            const int index = quint8(payload.at(0));
            if (index >= 1 && index <= 10) {
                QMutexLocker lock(&mMutex);
                mInterval = INTERVALS[index - 1];
            }
        }
        // The lock above has ended by now; framePeriodMs takes it again. The schedule restarts
        // even if the index was out of range.
        if (mWorker->mRunning)
            mWorker->startData(framePeriodMs());
        break;
    case 0x21: // channel switch mask
        if (payload.size() >= 4) {
            QMutexLocker lock(&mMutex);
            // Each byte is made unsigned first, as a signed char of 0x80 or more would set all
            // higher bits. 00 00 00 05 switches on channels 1 and 3.
            mMask = (quint32(quint8(payload.at(0))) << 24) | (quint32(quint8(payload.at(1))) << 16)
                | (quint32(quint8(payload.at(2))) << 8) | quint32(quint8(payload.at(3)));
        }
        break;
    case 0x23: { // range gears
        QMutexLocker lock(&mMutex);
        mRangeGear = payload.left(60) + QByteArray(qMax(0, 60 - payload.size()), '\0');
        break;
    }
    case 0x24: // start / stop measuring
        // No lock here, since setMeasuring reaches framePeriodMs, which takes it. Any value but 1
        // stops.
        if (!payload.isEmpty())
            setMeasuring(payload.at(0) == 1);
        break;
    case 0x25: { // burn-out
        QMutexLocker lock(&mMutex);
        mBurnOut = !payload.isEmpty() && payload.at(0) != 0;
        break;
    }
    case 0x27: // version
        // The version goes out at its own length, not as a ten-byte field.
        mWorker->sendReply(reply(code, info().version));
        return;
    case 0x28: { // zero adjustment: the same code once finished
        const int ms = mZeroAdjustMs.load();
        if (ms <= 0) {
            ack();
        } else {
            // With the worker as context the reply runs on the card's thread and is dropped once
            // the worker is deleted. Silence is checked anew because it may have begun meanwhile.
            QTimer::singleShot(ms, mWorker, [this] {
                if (!mSilent.load())
                    mWorker->sendReply(reply(0x28));
            });
        }
        return;
    }
    case 0x2B: // model and serial: serial in bytes 0-9, model in 10-19
        if (payload.size() >= 20) {
            QMutexLocker lock(&mMutex);
            // Splitting at the first zero removes the padding.
            mInfo.serial = QByteArray(payload.constData(), 10).split('\0').first();
            mInfo.model = QByteArray(payload.constData() + 10, 10).split('\0').first();
        }
        break;
    case 0x2C: { // wiring methods
        QMutexLocker lock(&mMutex);
        mWiring = payload.left(15) + QByteArray(qMax(0, 15 - payload.size()), '\0');
        break;
    }
    default:
        break; // anything else: acknowledged
    }
    ack();
}

namespace {

// The caller makes sure that the range lies within the bytes. 00 00 01 02 gives 258.
quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

} // namespace

bool CardSimulator::takeUpdateStep(int code, const QByteArray &payload)
{
    QMutexLocker lock(&mMutex);
    if (code == 112) {
        if (payload.size() != 10)
            return false;
        mUpdateSize = bigEndian(payload, 0, 4);
        mUpdatePacks = bigEndian(payload, 4, 4);
        mUpdateCrc = quint16(bigEndian(payload, 8, 2));
        mUpdateImage.clear();
        // Packs count from 1; 0 means that no transfer was opened.
        mUpdateNext = 1;
        mUpdateVerified.store(false);
        return true;
    }
    if (code == 113) {
        if (mUpdateNext == 0 || payload.size() < 5)
            return false;
        const quint32 pack = bigEndian(payload, 0, 4);
        // The sender may have missed the reply, so the pack is acknowledged but not appended
        // twice. With 4 expected, 3 is such a resend, 4 is taken and 5 is refused.
        if (pack + 1 == mUpdateNext)
            return true; // a resend of the pack just taken
        if (pack != mUpdateNext || pack > mUpdatePacks)
            return false;
        mUpdateImage.append(payload.mid(4));
        ++mUpdateNext;
        return true;
    }
    // 114 with no transfer under way has nothing to check.
    if (mUpdateNext == 0)
        return true;
    // Otherwise the image must be whole and sound.
    if (quint32(mUpdateImage.size()) != mUpdateSize
        || CommBase::crc16Ccitt(mUpdateImage.constData(), quint32(mUpdateImage.size()))
            != mUpdateCrc)
        return false;
    mUpdateVerified.store(true);
    // From here on the information and version replies show the new version; an empty one leaves
    // the old in place.
    if (!mUpdateVersion.isEmpty())
        mInfo.version = mUpdateVersion;
    return true;
}

void CardSimulator::setUpdateVersion(const QByteArray &version)
{
    QMutexLocker lock(&mMutex);
    mUpdateVersion = version;
}

// During a transfer this holds the packs taken so far.
QByteArray CardSimulator::updateImage() const
{
    QMutexLocker lock(&mMutex);
    return mUpdateImage;
}
