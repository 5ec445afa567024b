#pragma once

// A measurement run in simulated time, with units as real links deliver
// them: the real record path (unit registry, unit table, acquisition, record
// and drawing tasks, buffer files, the PC stream) on a clock the test
// drives. Simulated units hand their frames to the acquisition at the
// moments their link gives:
// - per unit: a start delay (its count begins late), a fixed link delay and
//   a spread of delays (frames stay in order), a clock that runs fast or
//   slow, the pulse unit's transfer time as its delay;
// - events: frames held and delivered late at the bus rate, a count that
//   hangs, a card pulled and put back, frames lost by the reader, torn,
//   cut short or failing their CRC, delays that rise and fall back, and
//   frames measured before the run's start sent after it, frames a unit
//   held over a record's end sent after the next record's start.
// Cards (units 1-4) hand their frames over as the slots' readers do;
// wireless units (5-11) register with the wireless link as a unit in its
// registration window does and their frames come as the link hands them
// on, on the GUI thread.
// A run ends by the engine's stop at the row's stop, or by itself before
// it: its record length met, a stop trigger on the first unit's values, a
// repetitive series whose every record ends at its length until the stop.
// Every value tells which unit measured it and when (the unit's second
// channel carries the same count negated), so each record is checked
// against the invariants of the run's time axis exactly, and its buffer
// files against what the PC got; check() gives what broke.

#include "LogCapture.h"
#include "RunRig.h"
#include "WirelessUnitSimulator.h"
#include "ModelBase.h"
#include "data/SampleBlock.h"
#include "platform/RunClock.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <sys/stat.h>

namespace timeline {

// What the instrument's bus takes for one 1300-byte frame at 2 MHz.
constexpr double kBusFrameMs = 5.2;
// When the heartbeat watchdog tells a card gone.
constexpr double kHeartbeatVerdictMs = 10000;
// How long a run waits for a late unit (the acquisition's default).
constexpr double kLateWindowMs = 3000;
// What the pulse unit's 1024-byte block takes on its 500000 baud link.
constexpr double kPulseTransferMs = 20.48;
// How late a unit's first frame may come for its link and still count from
// the run's start.
constexpr double kStartMarginMs = 100;

enum class Kind {
    Hold, // delivers nothing for `ms`, then all it held at the bus rate
    Hang, // its count stops for `ms`, then goes on at its pace
    // Pulled at `at`: the unit table learns it at the heartbeat watchdog's
    // verdict; put back `ms` later (never when ms is 0), when it registers
    // anew.
    Pull,
    Crc, // the first frame after `at` fails its CRC
    Lost, // the first frame after `at` never reaches the acquisition
    Torn, // the first frame after `at` comes with its second half garbled
    Short, // the first frame after `at` comes cut short
    Delay, // frames measured from `at` for `ms` come `extra` ms later
    // Frames it measured for `ms` before the run's start come first, at
    // `at`, before its own (held until then).
    Stale,
    // Frames it measured for `ms` before a record's end, held over the stop
    // and sent `at` s after the next record of the series started, before
    // its own (held until then).
    Kept,
};

inline const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Hold: return "Hold";
    case Kind::Hang: return "Hang";
    case Kind::Pull: return "Pull";
    case Kind::Crc: return "Crc";
    case Kind::Lost: return "Lost";
    case Kind::Torn: return "Torn";
    case Kind::Short: return "Short";
    case Kind::Delay: return "Delay";
    case Kind::Stale: return "Stale";
    case Kind::Kept: return "Kept";
    }
    return "?";
}

struct Event
{
    int unit = 2; // the card of slot 2 unless said
    Kind kind = Kind::Hold;
    double at = 0; // s after the start
    double ms = 0;
    double extra = 0;
};

struct UnitSpec
{
    // 1-4 a card, 0 the pulse unit, 5-11 a wireless unit (a row's wireless
    // units take the ids from 5 on, one after the other).
    int id = 1;
    double seconds = 0; // its sample interval; 0: the record's
    double rate = 1; // how fast its clock runs
    double startMs = 0; // its count begins this late
    double delayMs = 0; // its link's fixed delay (the pulse unit: beyond its transfer)
    double spreadMs = 0; // and a spread of up to this much more
    // How long its start command takes to be answered: the sweep's next
    // start goes out that much later.
    double answerMs = 0;
};

struct Row
{
    double interval = 0.1;
    QVector<UnitSpec> units;
    QVector<Event> events;
    double stopAt = 10; // s after the start
    double slack = 0; // samples a drifting unit's values may stand off
    quint64 recordNumber = 0; // where the record ends (0: past the stop)
    bool repeat = false; // repetitive recording
    quint32 seed = 1; // of the links' spread
    // A stop trigger (s, 0: none): the first unit's values measured from
    // then on cross its second channel's stop level.
    double trigStopAt = 0;
};

// The row as code, so that a failing schedule can be replayed.
inline QString describe(const Row &row)
{
    QString s = QStringLiteral("Row { %1, {").arg(row.interval);
    for (const UnitSpec &u : row.units) {
        s += QStringLiteral(" UnitSpec { %1, %2, %3, %4, %5, %6, %7 },")
                 .arg(u.id)
                 .arg(u.seconds)
                 .arg(u.rate, 0, 'g', 8)
                 .arg(u.startMs)
                 .arg(u.delayMs)
                 .arg(u.spreadMs)
                 .arg(u.answerMs);
    }
    s += QStringLiteral(" }, {");
    for (const Event &e : row.events) {
        s += QStringLiteral(" Event { %1, Kind::%2, %3, %4, %5 },")
                 .arg(e.unit)
                 .arg(QLatin1String(kindName(e.kind)))
                 .arg(e.at, 0, 'g', 8)
                 .arg(e.ms, 0, 'g', 8)
                 .arg(e.extra, 0, 'g', 8);
    }
    s += QStringLiteral(" }, %1, %2, %3, %4, %5, %6 }")
             .arg(row.stopAt, 0, 'g', 8)
             .arg(row.slack)
             .arg(row.recordNumber)
             .arg(row.repeat ? QStringLiteral("true") : QStringLiteral("false"))
             .arg(row.seed)
             .arg(row.trigStopAt, 0, 'g', 8);
    return s;
}

inline QString channelOf(int unit, int k = 1)
{
    if (unit == 0)
        return QStringLiteral("P%1").arg(k);
    return unit >= 5 ? QStringLiteral("R%1-%2").arg(unit - 4).arg(k)
                     : QStringLiteral("U%1-%2").arg(unit).arg(k);
}

// Units 5-11 are wireless units.
inline bool isWireless(int unit)
{
    return unit >= 5 && unit <= 11;
}

class Run
{
public:
    // Runs the row and checks it: empty when every invariant held, else
    // what broke. Setting-up failures are the test's own (QVERIFY).
    QString run(const Row &row)
    {
        mRow = row;
        mMeasured.clear();
        mDeliveries.clear();
        mReps.clear();
        mNext = 0;
        mBroke.clear();
        mMeasuring = false;
        mActive = false;
        mEnding.store(false);
        mEndSignals.store(0);
        mBreakMs = 1e18;
        mStarts = 0;
        mEnds = 0;
        mReplan = false;
        // What the record path logs while the run lasts: a queue it trims
        // is a fault of its own.
        LogCapture logs;
        mLogs = &logs;
        RunRig rig;
        rig.build(row.interval);
        if (QTest::currentTestFailed())
            return QString();
        auto clock = std::make_shared<platform::DrivenClock>();
        mClock = clock.get();
        rig.producer->setClock(clock);
        rig.producer->setSilenceMs(200);
        ControlProtocol *hub = rig.fixture.hub();
        rig.table->initDirect();
        // Declared after the rig: they go first, with the hub still there.
        // The link gives each wireless unit the first free slot: they
        // register in the order of their ids.
        std::vector<std::unique_ptr<WirelessUnitSimulator>> remotes;
        for (int id = 5; id <= 11; ++id) {
            for (const UnitSpec &u : row.units) {
                if (u.id != id)
                    continue;
                remotes.emplace_back(new WirelessUnitSimulator(QStringLiteral("M5180"),
                    QStringLiteral("2024%1").arg(u.id, 4, 10, QLatin1Char('0'))));
                registerWireless(rig, *remotes.back(), u.id);
                if (QTest::currentTestFailed())
                    return QString();
            }
        }
        for (const UnitSpec &u : row.units) {
            if (u.id == 0) {
                rig.openPulse(QStringLiteral("P1"));
            } else {
                if (!isWireless(u.id)) {
                    rig.registry->onUnitConnChange(quint16(u.id), 0, true);
                    emit hub->sigUnitState(u.id, true);
                }
                setUp(rig, u, row.interval);
            }
            if (QTest::currentTestFailed())
                return QString();
        }
        // The start sweep tells the units the registry has, in its order.
        hub->setAllUnitName(rig.registry->allUnitName());
        const double endMs = row.stopAt * 1000;
        mEndMs = endMs;
        mRandom.seed(row.seed);
        // The start sweep tells each unit to start in turn, and each answer
        // takes its time: a unit counts from where its own start went out.
        mStartSent.clear();
        QObject::connect(hub, &ControlProtocol::sigStartSent, rig.engine.get(),
            [this](int unit) {
                mStartSent[unit] = double(mClock->nowUs()) / 1000;
                for (const UnitSpec &u : mRow.units) {
                    if (u.id == unit && u.answerMs > 0)
                        mClock->advanceUs(qint64(std::llround(u.answerMs * 1000)));
                }
            },
            Qt::DirectConnection);

        rig.engine->onSetFileSize(
            row.recordNumber > 0 ? row.recordNumber : quint64(row.stopAt / row.interval) + 100);
        rig.engine->setRepeatRecord(row.repeat);
        // The pause between two records of a series is on the wall clock:
        // none here, where the run's clock stands still meanwhile. The units
        // are told to stop at a record's end and to start at the next one's
        // start, so no frame of one record reaches the next.
        rig.engine->setRepeatPauseMs(0);
        if (row.trigStopAt > 0)
            armStopTrigger(rig);
        if (QTest::currentTestFailed())
            return QString();

        // What the unit control does with the engine's signals: a start or
        // a stop fans out (RunRig), a repetition is the engine's own
        // (sigRepeatRecord), and the engine's stop (its record length met,
        // its stop trigger) reaches the key's slot, which stops the run as
        // the Stop key, the PC and the server stop it: the unit control's
        // stopRun, whose engine calls these are.
        QObject *engine = rig.engine.get();
        QObject::connect(rig.engine.get(), &UnitModel::sigTestStart, engine,
            [&](bool on) {
                if (on)
                    started(rig);
                else
                    ended(rig);
            },
            Qt::DirectConnection);
        // Emitted by the record task as it ends its record: it waits for
        // nothing more until the stop.
        auto ending = [this] {
            // A start refused (a series whose units are gone) ends no
            // record.
            if (!mActive.load())
                return;
            mEndSignals.fetch_add(1);
            mEnding.store(true);
        };
        QObject::connect(rig.engine.get(), &UnitModel::sigTrigStop, engine, ending,
            Qt::DirectConnection);
        QObject::connect(rig.engine.get(), &UnitModel::sigRepeatRecord, engine, ending,
            Qt::DirectConnection);
        QObject::connect(rig.engine.get(), &UnitModel::sigTrigStop, engine,
            [&] {
                // The engine only ever ends its own run: a stop of one
                // stopped already does nothing.
                if (!mMeasuring)
                    return;
                stopAsUnitControl(rig);
            },
            Qt::QueuedConnection);

        mMeasuring = true;
        rig.start();
        if (!rig.producer->mIsRunning.load())
            return QStringLiteral("the run did not start");
        // Planned once the units were told to start: where each began.
        for (const UnitSpec &u : row.units)
            plan(u, 0, 0);
        arrange();
        // Pulls and returns as the unit table tells them.
        QVector<QPair<double, std::function<void()>>> actions;
        for (const Event &e : row.events) {
            if (e.kind != Kind::Pull)
                continue;
            if (e.ms <= 0 || e.ms > kHeartbeatVerdictMs) {
                actions << qMakePair(e.at * 1000 + kHeartbeatVerdictMs,
                    std::function<void()>([hub, e] { emit hub->sigUnitState(e.unit, false); }));
            }
            if (e.ms > 0) {
                actions << qMakePair(e.at * 1000 + e.ms, std::function<void()>([&, hub, e] {
                    if (e.ms <= kHeartbeatVerdictMs)
                        emit hub->sigUnitState(e.unit, false);
                    emit hub->sigUnitState(e.unit, true);
                    // Set up again as the unit control sets up a card that
                    // came back, then told to start while a run goes on.
                    for (const UnitSpec &u : row.units) {
                        if (u.id == e.unit)
                            setUp(rig, u, row.interval);
                    }
                    if (mMeasuring)
                        rig.producer->restartUnit(e.unit);
                }));
            }
        }
        // Walk the timeline: every moment something arrives, and at least
        // every 50 ms, the clock moves there and the record path settles.
        double now = 0;
        const double maxFrameMs = slowestFrameMs();
        double linkMs = 0;
        for (const UnitSpec &u : row.units)
            linkMs = qMax(linkMs, u.delayMs + u.spreadMs + (u.id == 0 ? kPulseTransferMs : 0));
        // Live: the record keeps within a frame period (and the links'
        // delay) of the clock once every break had its late window and a
        // frame to be decided; while a unit is in trouble it waits for that
        // unit no longer than its jump and the late window, never for one in
        // no trouble.
        const double keepUpMs = maxFrameMs + linkMs + 2 * row.interval * 1000 + 100;
        while (now < endMs) {
            double to = qMin(endMs, now + 50);
            if (mNext < mDeliveries.size())
                to = qMin(to, mDeliveries.at(mNext).ms);
            for (const auto &a : actions) {
                if (a.first > now && a.first < to)
                    to = a.first;
            }
            to = qMax(to, now);
            clock->setUs(qint64(std::llround(to * 1000)));
            // The record path does what the moment asks before what arrives
            // at it is handed over, as it would on the instrument: one
            // order, whatever the load.
            if (!settle(rig))
                return QStringLiteral("the record path did not settle at %1 ms").arg(to);
            for (const auto &a : actions) {
                if (a.first > now - 1e-9 && a.first <= to && (a.first > now || now == 0))
                    a.second();
            }
            while (mNext < mDeliveries.size() && mDeliveries.at(mNext).ms <= to) {
                const Delivery &d = mDeliveries.at(mNext++);
                if (isWireless(d.unit)) {
                    // As the wireless link hands a whole frame on.
                    WirelessUnitConn &link = hub->wirelessConn();
                    emit link.sigUnitFrame(d.unit, d.bytes);
                    emit link.sigTcpData(d.unit);
                } else {
                    // The reader stamps it as it reads it, whatever the
                    // GUI thread does meanwhile.
                    rig.producer->enqueueFrame(d.unit, d.bytes, qint64(std::llround(d.ms * 1000)));
                }
            }
            now = to + 1e-6;
            if (!settle(rig))
                return QStringLiteral("the record path did not settle at %1 ms").arg(now);
            const double sinceMs = now - (mReps.isEmpty() ? 0 : mReps.last().startMs);
            if (mActive && !mEnding.load() && sinceMs > 3 * maxFrameMs) {
                const double recordedMs = double(rig.engine->getCurRecordNum()) * row.interval * 1000;
                const bool troubled = !calm(now);
                // A unit's late window runs from where its own start went
                // out in the sweep.
                double toldMs = 0;
                for (const auto &sent : mStartSent)
                    toldMs = qMax(toldMs, sent.second - (mReps.isEmpty() ? 0 : mReps.last().startMs));
                if (sinceMs - recordedMs
                    > keepUpMs + (troubled ? kLateWindowMs + toldMs + jumpedMs(now) : 0)) {
                    return QStringLiteral("the record lagged %1 ms behind the clock at %2 ms%3")
                        .arg(sinceMs - recordedMs)
                        .arg(std::round(now))
                        .arg(troubled ? QStringLiteral(", a unit in trouble") : QString());
                }
            }
            if (const QString trim = trimmed(); !trim.isEmpty())
                return trim;
            // What the record path posted to the main thread is handled at
            // this moment of the run, whatever the machine's load: the stop
            // of a record that ended, the next record of a series.
            QCoreApplication::processEvents();
            replan();
            if (!mBroke.isEmpty())
                return mBroke;
        }
        clock->setUs(qint64(std::llround(endMs * 1000)));
        if (!settle(rig))
            return QStringLiteral("the record path did not settle at the stop");

        QSignalSpy stops(rig.engine.get(), &UnitModel::sigTrigStop);
        QSignalSpy repeats(rig.engine.get(), &UnitModel::sigRepeatRecord);
        const int startsBefore = mStarts;
        if (mMeasuring) {
            // A record that ended itself while the record path settled is
            // no break: the stop finds it ended.
            mBreakMs = mEnding.load() ? 1e18 : endMs;
            stopAsUnitControl(rig);
            if (stops.count() != 0 || repeats.count() != 0)
                return QStringLiteral("the stop stopped or repeated the run again");
        }
        QCoreApplication::processEvents();
        if (!mBroke.isEmpty())
            return mBroke;
        if (mStarts != startsBefore)
            return QStringLiteral("a run started by itself at the stop");
        if (const QString trim = trimmed(); !trim.isEmpty())
            return trim;
        if (mActive || rig.producer->mIsRunning.load())
            return QStringLiteral("the acquisition runs after the stop");
        if (mEnds != mStarts)
            return QStringLiteral("%1 records started, %2 ended").arg(mStarts).arg(mEnds);
        // One stop ends the run (a series' records end without telling it).
        const QStringList states = rig.log.pcTexts(11);
        if (states.count(QStringLiteral("STP")) != 1)
            return QStringLiteral("the PC was told of %1 stops").arg(states.count(QStringLiteral("STP")));
        if (row.recordNumber == 0 && row.trigStopAt <= 0 && mReps.size() != 1)
            return QStringLiteral("%1 records in a run without a record length").arg(mReps.size());
        // Nothing emptied, replaced or started anew after the stop.
        return buffersKept(rig, mReps.last(), QStringLiteral("after the stop"));
    }

private:
    // One measured block of a simulated unit: the moment (ms) it was
    // measured, when its frame reached the acquisition (-1: never whole).
    struct Measured
    {
        int unit;
        double ms;
        bool first; // the first of its unit's count
        bool stale; // measured before the run's start
        int rep = 0; // the record of a series it was measured in
        double arrivedMs = -1;
        // The first of its count that reached the acquisition whole: the
        // unit is placed by it, which may stand a sample early.
        bool leads = false;
        // Its frame never reached the acquisition (lost on the way).
        bool dropped = false;
    };
    // A frame of a unit and when it reaches the acquisition.
    struct Delivery
    {
        double ms;
        int unit;
        QByteArray bytes;
        bool held = false; // one of what it held, sent late
        QVector<int> serials; // of the blocks it carries whole
    };
    // One record of the run (a series has several): when it started on the
    // run's clock (ms), where its samples begin in the PC stream, the
    // moment a stop broke it (none when it ended itself), the samples it
    // recorded and its buffer files as they were at its start.
    struct FileId
    {
        quint64 inode = 0;
        qint64 size = -1;
    };
    struct Rep
    {
        double startMs = 0;
        int pcFrom = 0;
        double breakMs = 1e18;
        quint64 recorded = 0;
        QMap<QString, FileId> files;
    };

    // A unit data frame: a card's 3-byte header or a wireless unit's 6
    // bytes (its code and length), the blocks, the CRC.
    static QByteArray unitFrame(int unit, const QVector<qint32> &words, bool badCrc)
    {
        QByteArray frame(unitframe::FrameSize, '\0');
        frame[0] = char(0xA5);
        frame[1] = char(0x40);
        if (isWireless(unit)) {
            const int length = unitframe::FrameSize - 6;
            frame[3] = char(length >> 8);
            frame[4] = char(length & 0xFF);
        }
        uchar *p = reinterpret_cast<uchar *>(frame.data())
            + (isWireless(unit) ? unitframe::WirelessHeader : unitframe::CardHeader);
        for (qint32 word : words) {
            qToBigEndian<qint32>(word, p);
            p += 4;
            qToBigEndian<qint32>(-word, p);
            p += 4;
        }
        quint16 crc = CommBase::crc16Ccitt(frame.constData(), unitframe::CrcOffset);
        if (badCrc)
            crc ^= 0x0101;
        frame[unitframe::CrcOffset] = char(crc >> 8);
        frame[unitframe::CrcOffset + 1] = char(crc & 0xFF);
        return frame;
    }

    // A pulse data block with interval code `n` ms and one-byte (or, from
    // 50 ms on, two-byte) samples in P1's section.
    static QByteArray pulseBlock(quint32 n, const QByteArray &p1)
    {
        QByteArray block(pulseblock::BlockSize, '\0');
        qToLittleEndian<quint32>(n, reinterpret_cast<uchar *>(block.data()) + 10);
        int at = pulseblock::SectionsOffset;
        for (int ch = 0; ch < pulseblock::ChannelCount; ++ch) {
            block[at + 2] = char(ch == 0 ? p1.size() : 0);
            at += pulseblock::SectionHeader;
            if (ch == 0) {
                block.replace(at, p1.size(), p1);
                at += p1.size();
            }
        }
        return block;
    }

    double sampleSeconds(const UnitSpec &u) const
    {
        return u.id == 0 ? mRow.interval : (u.seconds > 0 ? u.seconds : mRow.interval);
    }
    double frameMsOf(const UnitSpec &u) const
    {
        return qMax(100.0, sampleSeconds(u) * 1000);
    }
    double slowestFrameMs() const
    {
        double ms = 100;
        for (const UnitSpec &u : mRow.units)
            ms = qMax(ms, frameMsOf(u));
        return ms;
    }

    // Whether the run is past every break's late window and decision.
    bool calm(double now) const
    {
        const double maxFrameMs = slowestFrameMs();
        const double since = mReps.isEmpty() ? 0 : mReps.last().startMs;
        for (const UnitSpec &u : mRow.units) {
            // A unit that started late, or whose start went out late in the
            // sweep, is waited for as a late one.
            const double told = mStartSent.count(u.id) && mStartSent.at(u.id) >= since
                ? mStartSent.at(u.id) - since
                : 0;
            const double started = told + u.startMs + (u.id == 0 ? 42 : 0);
            if ((u.startMs > 0 || told > 0)
                && now < since + started + 2 * maxFrameMs + kLateWindowMs + 500)
                return false;
        }
        for (const Event &e : mRow.events) {
            // Frames held over a record's end come after the next one's
            // start, which waits for its unit meanwhile.
            if (e.kind == Kind::Kept) {
                if (mReps.size() > 1
                    && now < since + e.at * 1000 + 2 * maxFrameMs + kLateWindowMs + 500)
                    return false;
                continue;
            }
            // A unit that sends frames from before the start held its own.
            const double from = e.kind == Kind::Stale ? 0 : e.at * 1000;
            if (now >= from && now < troubleEndMs(e))
                return false;
        }
        return true;
    }

    // How much later than its count a unit in trouble sends its frames at
    // `now`, at most: a delay adds to them, a hang or a hold moves them on,
    // and troubles of one unit that overlap add up. Each may come and go
    // within the late window after the frame that met it, so the run waits
    // that long after such a frame; one beyond the window cannot.
    double jumpedMs(double now) const
    {
        double most = 0;
        for (const UnitSpec &u : mRow.units) {
            double sum = 0;
            for (const Event &e : mRow.events) {
                if (e.unit != u.id)
                    continue;
                const double jump = e.kind == Kind::Delay ? e.extra
                    : (e.kind == Kind::Hang || e.kind == Kind::Hold) && e.ms <= kLateWindowMs
                    ? e.ms
                    : 0;
                if (jump > 0 && now >= e.at * 1000 && now < troubleEndMs(e))
                    sum += jump;
            }
            most = qMax(most, sum);
        }
        return most;
    }

    // Until when an event keeps its unit in trouble (ms): its own length,
    // then two frames and the late window to be decided.
    double troubleEndMs(const Event &e) const
    {
        const double length = e.kind == Kind::Pull && e.ms <= 0 ? 1e12
            : e.kind == Kind::Delay                           ? e.ms + e.extra
                                                              : e.ms;
        return startOf(e) + length + 2 * slowestFrameMs() + kLateWindowMs + 500;
    }

    // When an event begins (ms): a hang that comes while an earlier hang of
    // its unit still stands follows it.
    double startOf(const Event &e) const
    {
        double start = e.at * 1000;
        if (e.kind != Kind::Hang)
            return start;
        for (const Event &o : mRow.events) {
            if (&o != &e && o.unit == e.unit && o.kind == Kind::Hang && o.at < e.at)
                start = qMax(start, startOf(o) + o.ms);
        }
        return start;
    }

    // A unit's channels switched on as voltage inputs at its interval.
    static void setUp(RunRig &rig, const UnitSpec &u, double interval)
    {
        const QSharedPointer<UnitBase> unit = rig.registry->modualMessage(quint16(u.id));
        QVERIFY(unit);
        for (int k = 1; k <= 2; ++k) {
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(channelOf(u.id, k));
                ch->inputType = code(InputType::Voltage);
                ch->voltage->range = 10;
                unit->mSampleInterval = u.seconds > 0 ? u.seconds : interval;
            }
            unit->setRangeGear(channelOf(u.id, k));
            rig.registry->setChSwitch(channelOf(u.id, k), true);
        }
    }

    // Waits until the acquisition converted what it got and the record and
    // drawing tasks have nothing left to do at this moment. A record that
    // ended itself waits for nothing but its stop, and a stopped run has no
    // tasks.
    bool settle(RunRig &rig)
    {
        rig.producer->waitForConversions();
        if (!mActive)
            return true;
        QElapsedTimer since;
        since.start();
        while (!mEnding.load() && !rig.engine->tasksIdle()) {
            if (since.elapsed() > 60000)
                return false;
            QThread::usleep(50);
        }
        return true;
    }

    // The timeline of one unit in record `rep` of the run, started at
    // `fromMs`: its blocks as measured and its frames as they arrive, up to
    // the stop. Each record's start tells the units to start: they count
    // anew.
    void plan(const UnitSpec &u, double fromMs, int rep)
    {
        const double endMs = mEndMs;
        std::mt19937 &random = mRandom;
        const double interval = mRow.interval;
        const double si = sampleSeconds(u);
        const int blocks = si < 0.1 ? int(std::lround(0.1 / si)) : 1;
        const double siMs = si * 1000 / u.rate;
        QVector<Event> mine;
        for (const Event &e : mRow.events) {
            if (e.unit == u.id)
                mine << e;
        }
        std::uniform_real_distribution<double> spread(0, qMax(0.0, u.spreadMs));
        QVector<bool> applied(mine.size(), false);
        // The pulse unit's start goes out after the cards'.
        const double told = mStartSent.count(u.id) ? qMax(fromMs, mStartSent.at(u.id)) : fromMs;
        double origin = told + (u.id == 0 ? 42 : 0) + u.startMs; // where its count began
        double shift = 0; // how long its count stood still since
        bool first = true;
        // What happened to it before this record: a unit pulled then is
        // gone, or counts from its return; what it lost or hung then is
        // over.
        for (int j = 0; j < mine.size(); ++j) {
            const Event &e = mine.at(j);
            if (e.at * 1000 >= fromMs || e.kind == Kind::Hold || e.kind == Kind::Delay)
                continue;
            applied[j] = true;
            if (e.kind == Kind::Pull) {
                if (e.ms <= 0)
                    return;
                origin = qMax(origin, e.at * 1000 + e.ms);
            }
        }
        qint64 k = 0; // blocks measured since `origin`
        QVector<qint32> words;
        QVector<int> serials;
        struct Held
        {
            QByteArray bytes;
            QVector<int> serials;
        };
        QVector<Held> held;
        // When the hold that keeps the frames in `held` ends (ms).
        double heldEndMs = -1;
        double lastArrive = -1e9;
        // What a hold kept goes out when it ends, back to back at the bus
        // rate, in order.
        const auto sendHeld = [&](double endOfHoldMs) {
            for (const Held &h : qAsConst(held)) {
                lastArrive = qMax(endOfHoldMs, lastArrive + kBusFrameMs);
                deliver(lastArrive, u.id, h.bytes, h.serials, true);
            }
            held.clear();
        };
        // Frames measured before the run's start (or, held over the stop,
        // before this record's), sent first at the event's moment.
        const auto old = [&](const Event &e) {
            return u.id != 0
                && ((e.kind == Kind::Stale && rep == 0) || (e.kind == Kind::Kept && rep > 0));
        };
        const auto oldUntil = [&](const Event &e) {
            return (e.kind == Kind::Kept ? fromMs : 0) + e.at * 1000;
        };
        for (const Event &e : qAsConst(mine)) {
            if (!old(e))
                continue;
            const double base = e.kind == Kind::Kept ? fromMs : 0;
            for (double t = base - e.ms; t < base; t += siMs * blocks) {
                QVector<qint32> old;
                QVector<int> oldSerials;
                for (int b = 0; b < blocks; ++b) {
                    mMeasured.push_back(Measured { u.id, t + b * siMs, false, true, rep });
                    old << qint32(mMeasured.size());
                    oldSerials << int(mMeasured.size());
                }
                held << Held { unitFrame(u.id, old, false), oldSerials };
            }
        }
        for (;;) {
            const double t = origin + shift + double(k + 1) * siMs;
            if (t > endMs)
                break;
            // What happens to the unit before this block.
            bool again = false;
            for (int j = 0; j < mine.size(); ++j) {
                const Event &e = mine.at(j);
                const double a = e.at * 1000;
                if (applied.at(j) || t < a)
                    continue;
                // A unit stops counting between two frames.
                if (e.kind == Kind::Hang && words.isEmpty()) {
                    applied[j] = true;
                    shift += e.ms; // its count stood still meanwhile
                    again = true;
                } else if (e.kind == Kind::Pull) {
                    applied[j] = true;
                    if (e.ms <= 0)
                        return;
                    // Put back: it counts anew from the moment it came; what
                    // it had measured is gone with it.
                    origin = a + e.ms;
                    shift = 0;
                    k = 0;
                    first = true;
                    words.clear();
                    serials.clear();
                    held.clear();
                    again = true;
                }
            }
            if (again)
                continue;
            mMeasured.push_back(Measured { u.id, t, first, false, rep });
            first = false;
            words << qint32(mMeasured.size());
            serials << int(mMeasured.size());
            ++k;
            if (words.size() < blocks)
                continue;
            // The frame goes out with its last block.
            bool crc = false;
            bool lost = false;
            bool torn = false;
            bool cut = false;
            for (int j = 0; j < mine.size(); ++j) {
                const Kind kind = mine.at(j).kind;
                if (applied.at(j) || t < mine.at(j).at * 1000)
                    continue;
                if (kind == Kind::Crc || kind == Kind::Lost || kind == Kind::Torn
                    || kind == Kind::Short) {
                    applied[j] = true;
                    crc = crc || kind == Kind::Crc;
                    lost = lost || kind == Kind::Lost;
                    torn = torn || kind == Kind::Torn;
                    cut = cut || kind == Kind::Short;
                }
            }
            QByteArray bytes;
            if (u.id == 0) {
                const quint32 n = quint32(std::lround(interval * 1000));
                QByteArray p1;
                for (qint32 w : words) {
                    const quint16 raw = quint16(w % 250 + 1);
                    p1.append(char(raw & 0xFF));
                    if (n >= 50)
                        p1.append(char(raw >> 8));
                }
                bytes = pulseBlock(n, p1);
            } else {
                bytes = unitFrame(u.id, words, crc);
                if (torn)
                    std::fill(bytes.begin() + 600, bytes.begin() + 1200, '\x5A');
                if (cut)
                    bytes.truncate(1000);
            }
            const bool whole = !crc && !torn && !cut;
            const QVector<int> frameSerials = serials;
            words.clear();
            serials.clear();
            // The reader dropped it (a frame read short or cut short on
            // the way is told, as a spoilt one is).
            if (lost) {
                for (int s : frameSerials)
                    mMeasured[size_t(s - 1)].dropped = true;
                continue;
            }
            // Its link: a fixed delay, a spread, delays that rise for a while.
            double arrive = t + u.delayMs + spread(random) + (u.id == 0 ? kPulseTransferMs : 0);
            for (const Event &e : qAsConst(mine)) {
                if (e.kind == Kind::Delay && t >= e.at * 1000 && t < e.at * 1000 + e.ms)
                    arrive += e.extra;
            }
            // Held back while a hold lasts; what it held goes out when the
            // hold ends, back to back at the bus rate, before this frame.
            double holdEnd = -1;
            for (const Event &e : qAsConst(mine)) {
                if (e.kind == Kind::Hold && t >= e.at * 1000)
                    holdEnd = qMax(holdEnd, e.at * 1000 + e.ms);
                else if (old(e))
                    holdEnd = qMax(holdEnd, oldUntil(e));
            }
            if (holdEnd > arrive) {
                held << Held { bytes, whole ? frameSerials : QVector<int>() };
                heldEndMs = holdEnd;
                continue;
            }
            // A unit's frames come in order, one at a time on the bus.
            sendHeld(holdEnd);
            lastArrive = qMax(arrive, lastArrive + kBusFrameMs);
            deliver(lastArrive, u.id, bytes, whole ? frameSerials : QVector<int>());
        }
        // A hold that ends before the stop sends what it held then, whether
        // or not a frame of the unit follows before the stop.
        if (heldEndMs < endMs)
            sendHeld(heldEndMs);
    }

    void deliver(double ms, int unit, const QByteArray &bytes, const QVector<int> &serials,
        bool held = false)
    {
        mDeliveries << Delivery { ms, unit, bytes, held, serials };
        for (int s : serials)
            mMeasured[size_t(s - 1)].arrivedMs = ms;
    }

    // The unit's own troubles, as moments (ms) where its values may be
    // missing: before its first frame came, its events' spans with their
    // late window and a frame, the last frame period (and its link's delay)
    // before the stop.
    bool mayMiss(const UnitSpec &u, double momentMs, double endMs, int rep) const
    {
        const double frameMs = frameMsOf(u);
        double firstMs = 1e18;
        for (const Measured &m : mMeasured) {
            if (m.unit == u.id && !m.stale && m.rep == rep && m.arrivedMs >= 0)
                firstMs = qMin(firstMs, m.arrivedMs);
        }
        // Its last frames measured before the stop may still be on their way
        // then: a frame period and its link's longest delay.
        const double linkMs = u.delayMs + u.spreadMs + (u.id == 0 ? kPulseTransferMs : 0);
        if (momentMs <= firstMs + frameMs
            || momentMs >= endMs - frameMs - linkMs - mRow.interval * 1000)
            return true;
        for (const Event &e : mRow.events) {
            if (e.unit != u.id)
                continue;
            // The frame the event spoils holds blocks measured up to a frame
            // period before it, each standing within a sample (and the
            // row's slack) of its moment.
            const double from
                = e.at * 1000 - frameMs - (std::ceil(mRow.slack) + 1) * mRow.interval * 1000;
            double to = startOf(e) + e.ms + 2 * frameMs;
            switch (e.kind) {
            case Kind::Crc:
            case Kind::Lost:
            case Kind::Torn:
            case Kind::Short:
                to = e.at * 1000 + 2 * frameMs;
                break;
            case Kind::Delay: {
                // A stop while its frames come late cannot tell a delay
                // from a hang: it takes them for a hang.
                const bool stopped
                    = endMs >= e.at * 1000 && endMs <= e.at * 1000 + e.ms + e.extra + frameMs;
                const double silence = silenceEnds(e, frameMs);
                if (!stopped && silence < 0 && e.extra + frameMs < kLateWindowMs
                    && !takenForBreak(e, frameMs) && !startedIn(u, e, frameMs))
                    continue; // only late within the window: nothing missing
                const Episode slow = episode(e);
                to = stopped ? 1e18
                             : qMax(slow.toMs + slow.extraMs, silence) + kLateWindowMs + 2 * frameMs;
                break;
            }
            case Kind::Stale:
                to = e.at * 1000 + kLateWindowMs + 2 * frameMs;
                break;
            case Kind::Kept:
                if (rep == 0)
                    continue;
                if (momentMs >= mCheckStartMs
                    && momentMs <= mCheckStartMs + e.at * 1000 + kLateWindowMs + 2 * frameMs)
                    return true;
                continue;
            case Kind::Hold: {
                // A hold that begins while another holds the unit's frames
                // keeps those too: they come when the last one ends.
                const double heldMs = heldUntil(e) - e.at * 1000;
                // Pulled while it holds them, the frames are gone with it.
                bool pulled = false;
                for (const Event &o : mRow.events) {
                    if (o.unit == e.unit && o.kind == Kind::Pull && o.at >= e.at
                        && o.at * 1000 <= e.at * 1000 + heldMs)
                        pulled = true;
                }
                // Stopped while it holds them, the frames come after the
                // stop: its samples from the hold on have no data.
                const bool stopped = endMs >= e.at * 1000 && endMs <= e.at * 1000 + heldMs;
                if (!pulled && !stopped && heldMs + frameMs < kLateWindowMs)
                    continue; // only late within the window
                to += heldMs - e.ms + (stopped ? 1e18 : kLateWindowMs);
                break;
            }
            case Kind::Pull:
                if (e.ms <= 0)
                    to = 1e18;
                else
                    to += kLateWindowMs + kHeartbeatVerdictMs;
                break;
            case Kind::Hang:
                to += kLateWindowMs;
                break;
            }
            if (momentMs >= from && momentMs <= to)
                return true;
        }
        return false;
    }

    // A stop while a unit's frames come late (a delay episode) cannot tell
    // the delay from a hang and takes it for one, nor can a run that waited
    // the late window for it: its values measured in the episode may stand
    // late by the delay. A silence after the late frames leaves no frame at
    // the unit's pace behind the backlog they held up (what it measured
    // while they were on their way), so those may stand as late.
    double stoppedLateMs(const UnitSpec &u, double momentMs, double endMs) const
    {
        double late = 0;
        for (const Event &e : mRow.events) {
            if (e.unit != u.id || e.kind != Kind::Delay || momentMs < e.at * 1000 - frameMsOf(u))
                continue;
            if ((endMs >= e.at * 1000 && endMs <= e.at * 1000 + e.ms + e.extra + frameMsOf(u))
                || (silenceEnds(e, frameMsOf(u)) >= 0 && momentMs <= e.at * 1000 + e.ms + e.extra))
                late = qMax(late, e.extra);
            const Episode slow = episode(e);
            if ((takenForBreak(e, frameMsOf(u)) || startedIn(u, e, frameMsOf(u))) && momentMs <= slow.toMs)
                late = qMax(late, slow.extraMs);
        }
        return late;
    }

    // A record of a series that starts while a unit's frames come late, or
    // a unit that starts late and whose first frame comes then: its first
    // frame's lateness looks like a late start (a unit's link is taken to
    // be quick then), so it is placed late by the delay until its frames
    // come less late again.
    bool startedIn(const UnitSpec &u, const Event &delay, double frameMs) const
    {
        const Episode slow = episode(delay);
        const auto inside = [&](double ms) {
            return ms >= slow.fromMs - frameMs && ms <= slow.toMs + slow.extraMs;
        };
        return (mCheckStartMs > 0 && inside(mCheckStartMs))
            || (u.startMs > kStartMarginMs && inside(mCheckStartMs + u.startMs + frameMs));
    }

    // A delay whose late frames last beyond the late window: the record
    // waits no longer and takes it for a break, until its frames come less
    // late again and its values go back to where they were measured.
    bool takenForBreak(const Event &delay, double frameMs) const
    {
        const Episode slow = episode(delay);
        return slow.toMs - slow.fromMs + frameMs >= kLateWindowMs;
    }
    // The delays of a unit that overlap make one slow while: when it
    // begins and ends (ms) and the most they add (ms).
    struct Episode
    {
        double fromMs, toMs, extraMs;
    };
    Episode episode(const Event &delay) const
    {
        Episode slow { delay.at * 1000, delay.at * 1000 + delay.ms, delay.extra };
        for (bool grew = true; grew;) {
            grew = false;
            for (const Event &o : mRow.events) {
                const double from = o.at * 1000;
                const double to = from + o.ms;
                if (o.unit != delay.unit || o.kind != Kind::Delay || from > slow.toMs
                    || to < slow.fromMs || (from >= slow.fromMs && to <= slow.toMs))
                    continue;
                slow = Episode { qMin(slow.fromMs, from), qMax(slow.toMs, to),
                    qMax(slow.extraMs, o.extra) };
                grew = true;
            }
        }
        return slow;
    }

    // When the frames a hold keeps come (ms): another hold of its unit that
    // has begun by then keeps them on until it ends.
    double heldUntil(const Event &hold) const
    {
        double until = hold.at * 1000 + hold.ms;
        for (bool grew = true; grew;) {
            grew = false;
            for (const Event &o : mRow.events) {
                const double end = o.at * 1000 + o.ms;
                if (o.unit == hold.unit && o.kind == Kind::Hold && o.at * 1000 <= until
                    && end > until) {
                    until = end;
                    grew = true;
                }
            }
        }
        return until;
    }

    // A delay whose late frames are followed by silence (the unit hangs,
    // holds its frames or is pulled before its frames come on time again)
    // reaches the acquisition as a hang would: the moment (ms) that silence
    // ends, or -1.
    double silenceEnds(const Event &delay, double frameMs) const
    {
        const double from = delay.at * 1000;
        const double to = from + delay.ms + delay.extra + frameMs;
        double ends = -1;
        for (const Event &e : mRow.events) {
            if (e.unit != delay.unit
                || (e.kind != Kind::Hang && e.kind != Kind::Hold && e.kind != Kind::Pull))
                continue;
            if (e.at * 1000 >= from && e.at * 1000 <= to)
                ends = qMax(ends, e.kind == Kind::Pull && e.ms <= 0 ? 1e17 : e.at * 1000 + e.ms);
        }
        return ends;
    }

    // The samples of a record as the PC got them (the buffer files must
    // hold the same).
    static QList<QJsonObject> pcSamples(RunRig &rig, const Rep &rep)
    {
        QList<QJsonObject> out;
        const QList<LinkMsg> pc = rig.log.pc(6);
        for (int i = rep.pcFrom; i < pc.size(); ++i)
            out << pc.at(i).value.toJsonObject();
        return out;
    }

    // The record of `rep`, just ended. `rep.breakMs` is the moment of the
    // stop that broke it: it records what was delivered before then. A
    // record that ended itself (its length met, its stop trigger) waited
    // for every unit up to its last sample as for any other.
    QString check(RunRig &rig, const Rep &rep, int repIndex)
    {
        const double intervalMs = mRow.interval * 1000;
        const double endMs = rep.breakMs;
        const double fromMs = rep.startMs;
        mCheckStartMs = fromMs;
        const quint64 recorded = rep.recorded;
        const bool broken = endMs < 1e17;
        if (broken) {
            // A sample measured at the stop's very moment may be recorded
            // already.
            const quint64 beforeStop = quint64(std::floor((endMs - fromMs) / intervalMs + 1e-9)) + 1;
            if (recorded > beforeStop)
                return QStringLiteral("%1 samples recorded, the stop came at %2").arg(recorded).arg(beforeStop);
        }
        const QList<QJsonObject> pc = pcSamples(rig, rep);
        if (quint64(pc.size()) != recorded)
            return QStringLiteral("%1 samples sent to the PC, %2 recorded").arg(pc.size()).arg(recorded);
        // The record's end: within a frame period of the stop for a unit
        // that delivered then. Frames it held and sends at the stop were
        // measured long before: what it measured since comes after the stop,
        // and no rule records it.
        double endFrameMs = 1e18;
        for (const UnitSpec &u : mRow.units) {
            double lastMs = -1;
            for (const Delivery &d : qAsConst(mDeliveries)) {
                if (d.unit == u.id && d.ms >= fromMs && d.ms < endMs && !d.held)
                    lastMs = d.ms;
            }
            if (lastMs >= endMs - frameMsOf(u) - kBusFrameMs * 4)
                endFrameMs = qMin(endFrameMs, frameMsOf(u));
        }
        if (broken && endFrameMs < 1e17 && mRow.recordNumber == 0) {
            const double shortMs = endMs - fromMs - double(recorded) * intervalMs;
            if (shortMs > endFrameMs + 2 * intervalMs + kBusFrameMs * 4)
                return QStringLiteral("the record ends %1 ms before the stop").arg(shortMs);
        }
        if (!broken) {
            // It ended itself: at its length, or at the first sample whose
            // value crossed the stop level (the trigger's own sample is
            // recorded, a sample after it never is).
            const bool atLength = mRow.recordNumber > 0 && recorded == mRow.recordNumber + 1;
            const qint64 crossed = mRow.trigStopAt > 0 ? firstCrossing(pc) : -1;
            if (crossed >= 0 && quint64(crossed) + 1 < recorded)
                return QStringLiteral("the stop trigger met at sample %1 did not end the record of %2")
                    .arg(crossed)
                    .arg(recorded);
            if (!atLength && (crossed < 0 || quint64(crossed) + 1 != recorded))
                return QStringLiteral("the record ended by itself after %1 samples").arg(recorded);
        }

        for (const UnitSpec &u : mRow.units) {
            const QString name = channelOf(u.id);
            const double si = sampleSeconds(u);
            // A unit whose first frames of the record never came looks like
            // one that started late: nothing in the frame that comes first
            // tells lost frames from a late start, nor its link's delay from
            // lateness, so it stands where that frame came, late by its
            // link's delay and spread.
            qint64 unseenLate = 0;
            for (const Measured &m : mMeasured) {
                if (m.unit != u.id || m.stale || m.rep != repIndex)
                    continue;
                if (m.first && m.dropped)
                    unseenLate = qint64(std::ceil((u.delayMs + u.spreadMs) / intervalMs));
                break;
            }
            // So does a unit whose first frame of the record came while its
            // link was slow for a while: that frame's lateness looks like a
            // late start, and once its frames come quicker again its values
            // move back by what the delay added, not by its link's own delay,
            // which no frame of the record told.
            for (const Event &e : mRow.events) {
                if (e.unit == u.id && e.kind == Kind::Delay && startedIn(u, e, frameMsOf(u)))
                    unseenLate = qint64(std::ceil((u.delayMs + u.spreadMs) / intervalMs));
            }
            // So does a unit whose first frame came later than a link's
            // delay may make it at a start: it stands late by what that
            // frame took.
            for (const Measured &m : mMeasured) {
                if (m.unit != u.id || m.stale || m.rep != repIndex || !m.leads)
                    continue;
                double frameEndMs = m.ms;
                for (const Measured &o : mMeasured) {
                    if (o.unit == u.id && !o.stale && o.rep == repIndex && o.arrivedMs == m.arrivedMs)
                        frameEndMs = qMax(frameEndMs, o.ms);
                }
                // What its link made it (not a hold: held frames come with
                // a backlog that tells where they were measured).
                double linkMs = u.delayMs + u.spreadMs + (u.id == 0 ? kPulseTransferMs : 0);
                for (const Event &e : mRow.events) {
                    if (e.unit == u.id && e.kind == Kind::Delay && frameEndMs >= e.at * 1000
                        && frameEndMs < e.at * 1000 + e.ms)
                        linkMs += e.extra;
                }
                if (m.arrivedMs - frameEndMs > kStartMarginMs && m.arrivedMs - frameEndMs <= linkMs + 1e-6)
                    unseenLate = qMax(unseenLate, qint64(std::ceil((m.arrivedMs - frameEndMs) / intervalMs)));
                break;
            }
            const qint64 span = qMax<qint64>(1, std::llround(si / mRow.interval));
            // A drift is told from a link's spread only once it has gone
            // beyond what the least of the unit's frames wanders, about half
            // that spread: until then its values may stand that much
            // further off.
            const qint64 driftSlack = u.rate != 1 && u.spreadMs > 0
                ? qint64(std::ceil(u.spreadMs / 2 / intervalMs))
                : 0;
            // A clock that differs is taken up one sample at a time: a slow
            // one leaves a no-data sample where it fell a sample behind, a
            // fast one drops a value where it got a value ahead. Over the
            // record that is what its drift needs, and one more where the
            // record's edges cut a step; nothing else.
            const double driftValues = double(recorded) * intervalMs * std::fabs(u.rate - 1) / (si * 1000);
            qint64 driftGaps = u.rate < 1 ? qint64(std::ceil(driftValues)) * span + span : 0;
            const qint64 driftDrops = u.rate > 1 ? qint64(std::ceil(driftValues)) + 1 : 0;
            std::map<qint64, int> seen;
            qint64 lastSerial = 0;
            for (quint64 i = 0; i < recorded; ++i) {
                const float v = rig.stored(name, i);
                if (pc.at(int(i)).value(name).toDouble() != double(v))
                    return QStringLiteral("%1[%2]: the PC got another value than the buffer").arg(name).arg(i);
                qint64 serial = 0;
                if (u.id == 0) {
                    if (v == 0.0f)
                        continue; // no count
                    // A pulse value tells its serial modulo 250: the one
                    // nearest to this sample's is taken.
                    const qint64 rest = qint64(std::lround(v)) - 1;
                    qint64 best = -1;
                    for (qint64 s = rest; s <= qint64(mMeasured.size()); s += 250) {
                        if (s >= 1 && mMeasured[size_t(s - 1)].unit == 0
                            && mMeasured[size_t(s - 1)].rep == repIndex
                            && (best < 0
                                || std::fabs((mMeasured[size_t(s - 1)].ms - fromMs) / intervalMs - double(i))
                                    < std::fabs((mMeasured[size_t(best - 1)].ms - fromMs) / intervalMs - double(i))))
                            best = s;
                    }
                    serial = best;
                } else {
                    const float other = rig.stored(channelOf(u.id, 2), i);
                    if ((v > 10.0f) != (other > 10.0f))
                        return QStringLiteral("%1[%2]: its channels differ in no data").arg(name).arg(i);
                    if (v > 10.0f) {
                        if (!mayMiss(u, fromMs + double(i) * intervalMs, endMs, repIndex)
                            && driftGaps-- <= 0)
                            return QStringLiteral("%1: no data at %2").arg(name).arg(i);
                        continue; // no data
                    }
                    serial = std::llround(double(v) * 1e6);
                    if (std::llround(-double(other) * 1e6) != serial)
                        return QStringLiteral("%1[%2]: its channels hold values of different moments").arg(name).arg(i);
                }
                if (serial < 1 || serial > qint64(mMeasured.size()))
                    return QStringLiteral("%1[%2] = %3").arg(name).arg(i).arg(double(v));
                const Measured &m = mMeasured[size_t(serial - 1)];
                if (m.unit != u.id)
                    return QStringLiteral("%1[%2] holds a value of unit %3").arg(name).arg(i).arg(m.unit);
                if (m.stale)
                    return QStringLiteral("%1[%2] holds a value measured before the start (%3)").arg(name).arg(i).arg(m.ms);
                if (m.rep != repIndex)
                    return QStringLiteral("%1[%2] holds a value of record %3").arg(name).arg(i).arg(m.rep + 1);
                const qint64 at = std::llround((m.ms - fromMs) / intervalMs);
                const qint64 lead = m.leads ? 1 : 0;
                // A start within the margin a first frame has for its link's
                // delay looks like a start with the run: the unit keeps its
                // count and stands that much early.
                const qint64 slack = qint64(std::ceil(mRow.slack)) + driftSlack
                    + (u.startMs > 0 && u.startMs <= kStartMarginMs
                            ? qint64(std::ceil(u.startMs / intervalMs))
                            : 0);
                const qint64 late
                    = qint64(std::ceil(stoppedLateMs(u, m.ms, endMs) / intervalMs)) + unseenLate;
                if (qint64(i) < at - lead - slack || qint64(i) > at + span - 1 + slack + late) {
                    return QStringLiteral("%1[%2] holds the value measured at %3 ms (sample %4)")
                        .arg(name)
                        .arg(i)
                        .arg(m.ms)
                        .arg(at);
                }
                if (serial < lastSerial)
                    return QStringLiteral("%1[%2] goes back").arg(name).arg(i);
                if (++seen[serial] > span + lead)
                    return QStringLiteral("%1[%2] doubled").arg(name).arg(i);
                lastSerial = serial;
            }
            // Of a unit faster than the record only every so many blocks
            // are taken.
            if (u.id == 0 || si < mRow.interval - 1e-9)
                continue;
            // Every value it delivered whole is recorded, unless it was in
            // trouble then or its clock runs fast and its drift needed it.
            qint64 drops = 0;
            for (size_t s = 0; s < mMeasured.size(); ++s) {
                const Measured &m = mMeasured[s];
                if (m.unit != u.id || m.stale || m.rep != repIndex || m.arrivedMs < 0)
                    continue;
                const qint64 at = std::llround((m.ms - fromMs) / intervalMs);
                // Where it may stand at the latest lies past the record's end.
                const qint64 slack = qint64(std::ceil(mRow.slack)) + driftSlack
                    + qint64(std::ceil(stoppedLateMs(u, m.ms, endMs) / intervalMs)) + unseenLate;
                if (at + span + slack > qint64(recorded) || m.arrivedMs >= endMs)
                    continue;
                if (seen.count(qint64(s + 1)) == 0 && !mayMiss(u, m.ms, endMs, repIndex)
                    && ++drops > driftDrops) {
                    return QStringLiteral("%1 lost the value measured at %2 ms%3")
                        .arg(name)
                        .arg(m.ms)
                        .arg(u.rate > 1 ? QStringLiteral(" (%1 dropped, its drift needs %2)")
                                              .arg(drops)
                                              .arg(driftDrops - 1)
                                        : QString());
                }
            }
        }
        return QString();
    }

    // The first sample of a record whose value of the first unit crossed
    // its stop level (its second channel falls below it), or -1. The
    // first sample of a record only starts it, and the next one is where
    // the level's crossing is looked for from.
    qint64 firstCrossing(const QList<QJsonObject> &pc) const
    {
        const QString name = channelOf(mRow.units.value(0).id, 2);
        for (int i = 2; i < pc.size(); ++i) {
            const double v = pc.at(i).value(name).toDouble();
            const double before = pc.at(i - 1).value(name).toDouble();
            if (v < mStopLevel && before > mStopLevel)
                return i;
        }
        return -1;
    }

    // The stop trigger: the first unit's second channel carries its count
    // negated, so its level is crossed falling by the first value measured
    // from `trigStopAt` on. Only the stop conditions count, so the record
    // starts with the run.
    void armStopTrigger(RunRig &rig)
    {
        const int unitId = mRow.units.value(0).id;
        qint64 serial = qint64(mMeasured.size()) + 1;
        for (size_t s = 0; s < mMeasured.size(); ++s) {
            const Measured &m = mMeasured[s];
            if (m.unit == unitId && !m.stale && m.ms >= mRow.trigStopAt * 1000) {
                serial = qint64(s + 1);
                break;
            }
        }
        mStopLevel = -(double(serial) - 0.5) * 1e-6;
        const QSharedPointer<UnitBase> unit = rig.registry->modualMessage(quint16(unitId));
        QVERIFY(unit);
        {
            UnitWriteLocker lock(unit.data());
            ChMessage *ch = unit->channelMessage(channelOf(unitId, 2));
            QVERIFY(ch && ch->trigger);
            ch->trigger->stopSwitch = true;
            ch->trigger->stopType = 0;
            ch->trigger->stopSlop = 1;
            ch->trigger->stopLevel = mStopLevel;
        }
        rig.trigger->setTrigTiming(1);
        rig.trigger->setStopConditon(0);
        rig.trigger->setTrigSwitch(true);
        rig.engine->setTrigTiming(1);
        rig.engine->setTrigSwitch(true);
    }

    // A wireless unit registers as one does in the link's registration
    // window: it connects over loopback and answers who it is. Its
    // heartbeats are the link's concern on the wall clock, not the run's:
    // the link's watchdog stays out of the simulated run.
    static void registerWireless(RunRig &rig, WirelessUnitSimulator &sim, int unitId)
    {
        WirelessUnitConn &link = rig.fixture.hub()->wirelessConn();
        link.setWatchdogMs(24 * 3600 * 1000);
        link.setStartupState(true);
        link.setAutoConnWindowMs(30000);
        const quint16 port = link.serverPort();
        QTimer::singleShot(0, &link, [&sim, port] { sim.connectTo(port); });
        link.setAutoConnModel();
        QTRY_VERIFY_WITH_TIMEOUT(rig.table->getUnitConnState(unitId), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.registry->modualMessage(quint16(unitId)), 30000);
        // The unit has its verdict before anything else is asked of it.
        QVERIFY(!sim.waitForCommand(CTRL_REGISTER, 30000).isEmpty());
    }

    // A record starts (the run's first, or the next of a series): its
    // units are told to start and count anew from now.
    void started(RunRig &rig)
    {
        ++mStarts;
        if (!mMeasuring)
            note(QStringLiteral("a run started by itself after the stop"));
        mEnding.store(false);
        mEndSignals.store(0);
        mActive = true;
        Rep rep;
        rep.startMs = double(mClock->nowUs()) / 1000;
        rep.pcFrom = rig.log.pc(6).size();
        if (!mReps.isEmpty()) {
            // What was still on its way from the record before is not sent:
            // its units were told to stop.
            for (int i = mNext; i < mDeliveries.size(); ++i) {
                for (int s : mDeliveries.at(i).serials)
                    mMeasured[size_t(s - 1)].arrivedMs = -1;
            }
            mDeliveries.resize(mNext);
            // Planned once its start sweep is over (see replan).
            mReplan = true;
        }
        rep.files = files();
        mReps << rep;
    }

    // The units of a series' next record, planned once its start sweep
    // told each of them to start.
    void replan()
    {
        if (!mReplan || mReps.isEmpty())
            return;
        mReplan = false;
        for (const UnitSpec &u : mRow.units)
            plan(u, mReps.last().startMs, mReps.size() - 1);
        arrange();
    }

    // A record ends (at its length, its stop trigger or a stop): checked at
    // once, before a series' next record takes its buffer files.
    void ended(RunRig &rig)
    {
        ++mEnds;
        mActive = false;
        if (mReps.isEmpty())
            return;
        Rep &rep = mReps.last();
        rep.recorded = rig.engine->getCurRecordNum();
        rep.breakMs = mBreakMs;
        if (mEndSignals.load() > 1)
            note(QStringLiteral("the record ended %1 times").arg(mEndSignals.load()));
        QString broke = check(rig, rep, mReps.size() - 1);
        if (broke.isEmpty())
            broke = buffersKept(rig, rep, QStringLiteral("at its end"));
        if (!broke.isEmpty() && mRow.repeat)
            broke = QStringLiteral("record %1: %2").arg(mReps.size()).arg(broke);
        note(broke);
    }

    // The stop the unit control makes (UnitControl::stopRun): the series
    // ends, the stop's moment is taken, the run ends. The Stop key, the PC
    // and the server come to these engine calls the same way.
    void stopAsUnitControl(RunRig &rig)
    {
        mMeasuring = false;
        rig.engine->setStopRepeatRecord(true);
        rig.engine->markStop();
        rig.engine->stopTest();
    }

    // A queue the record path trimmed (it says so once per unit) of a unit
    // whose link kept nothing back: values lost because another unit was
    // late. A unit that held or delayed its own frames longer than a queue
    // holds may lose its oldest.
    QString trimmed() const
    {
        for (const QString &m : mLogs->warnings()) {
            if (!m.contains(QLatin1String("its oldest values are dropped")))
                continue;
            bool own = false;
            for (const Event &e : mRow.events) {
                own = own
                    || (m.startsWith(ModelBase::unitIdToUnitName(quint16(e.unit)) + QLatin1Char(':'))
                        && (e.kind == Kind::Hold || e.kind == Kind::Delay));
            }
            if (!own)
                return QStringLiteral("a queue was trimmed: %1").arg(m);
        }
        return QString();
    }

    void note(const QString &broke)
    {
        if (mBroke.isEmpty())
            mBroke = broke;
    }

    // The frames planned so far in the order they arrive, on the clock's
    // own grain (µs), so that what comes at one moment comes together; the
    // block each unit is placed by.
    void arrange()
    {
        std::map<int, bool> placing;
        for (Measured &m : mMeasured) {
            m.leads = false;
            if (m.first)
                placing[m.unit] = true;
            if (placing[m.unit] && !m.stale && m.arrivedMs >= 0) {
                m.leads = true;
                placing[m.unit] = false;
            }
        }
        for (int i = mNext; i < mDeliveries.size(); ++i)
            mDeliveries[i].ms = std::round(mDeliveries.at(i).ms * 1000) / 1000;
        std::stable_sort(mDeliveries.begin() + mNext, mDeliveries.end(),
            [](const Delivery &a, const Delivery &b) { return a.ms < b.ms; });
    }

    // The run's buffer files as they stand: which file each is and its
    // length.
    static QMap<QString, FileId> files()
    {
        QMap<QString, FileId> out;
        for (const QString &name : chOpensSnapshot()) {
            struct stat st;
            FileId id;
            if (::stat(QFile::encodeName(BUFFER_PATH + QLatin1Char('/') + name + QStringLiteral(".dat"))
                           .constData(),
                    &st)
                == 0) {
                id.inode = quint64(st.st_ino);
                id.size = qint64(st.st_size);
            }
            out.insert(name, id);
        }
        return out;
    }

    // The record's buffer files are the ones it started with, and hold on
    // disk what the PC got: nothing emptied, replaced or started anew.
    QString buffersKept(RunRig &rig, const Rep &rep, const QString &when) const
    {
        const QList<QJsonObject> pc = pcSamples(rig, rep);
        const QMap<QString, FileId> now = files();
        for (auto it = rep.files.constBegin(); it != rep.files.constEnd(); ++it) {
            const FileId was = it.value();
            const FileId is = now.value(it.key());
            if (was.size < 0 || is.size != was.size || is.inode != was.inode)
                return QStringLiteral("%1: the buffer file was replaced %2").arg(it.key(), when);
            QFile file(BUFFER_PATH + QLatin1Char('/') + it.key() + QStringLiteral(".dat"));
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("%1: the buffer file cannot be read %2").arg(it.key(), when);
            const QByteArray bytes = file.read(qint64(pc.size()) * qint64(sizeof(float)));
            if (bytes.size() != pc.size() * int(sizeof(float)))
                return QStringLiteral("%1: the buffer file was cut %2").arg(it.key(), when);
            for (int i = 0; i < pc.size(); ++i) {
                float v;
                std::memcpy(&v, bytes.constData() + i * int(sizeof(float)), sizeof(v));
                if (double(v) != pc.at(i).value(it.key()).toDouble())
                    return QStringLiteral("%1[%2]: the buffer file holds another value %3").arg(it.key()).arg(i).arg(when);
            }
        }
        return QString();
    }

    Row mRow;
    std::vector<Measured> mMeasured; // by serial - 1
    QVector<Delivery> mDeliveries;
    // The next frame to deliver.
    int mNext = 0;
    // The records of the run.
    QVector<Rep> mReps;
    double mEndMs = 0;
    std::mt19937 mRandom;
    platform::DrivenClock *mClock = nullptr;
    double mStopLevel = 0;
    // The start of the record being checked (ms).
    double mCheckStartMs = 0;
    // Where each unit's start went out last (ms), and a series' next record
    // to plan.
    std::map<int, double> mStartSent;
    bool mReplan = false;
    // The unit control's view: a run (a series) goes on until stopped.
    bool mMeasuring = false;
    // A record runs (between the engine's start and end of it).
    std::atomic<bool> mActive { false };
    // The record task ended its record (its length, its stop trigger) and
    // waits for the stop; how often it said so in this record.
    std::atomic<bool> mEnding { false };
    std::atomic<int> mEndSignals { 0 };
    // The moment of the stop that breaks the record (none: it ended itself).
    double mBreakMs = 1e18;
    int mStarts = 0;
    int mEnds = 0;
    QString mBroke;
    const LogCapture *mLogs = nullptr;
};

} // namespace timeline

Q_DECLARE_METATYPE(timeline::Row)
