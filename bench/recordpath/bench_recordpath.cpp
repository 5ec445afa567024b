// The record path of a measurement run, end to end on the real objects:
// card frames and pulse blocks handed to the acquisition at the pace the
// path takes them, on a run clock that moves 100 ms with each frame (never
// at the pace of the wall), the record task with the trigger on, wave math, eight
// alarms per channel, ten calculation rows, statistics, real buffer files
// and the drawing task; links down and saving off.
//
// - recordpath/<channels>: process CPU time (all threads) per recorded
//   value, at 100 ch x 10 ms, 200 ch x 20 ms and 368 ch x 50 ms;
// - readback/<channels>: one range read-back of about 500 points per
//   channel from buffer files of 20,000 samples;
// - window/<config>/<slow>: the heap the queues hold while a run waits the
//   whole wait for one unit (its frame period and the late window of 3 s),
//   the other units' values queued, at 100 ch x 10 ms (config 0) and 368 ch
//   x 50 ms (config 2), with every card at the record interval (slow 0) or
//   the last card at 10 s (slow 10: the room sized for it);
// - soak: 10 simulated minutes at 368 ch x 50 ms with a shortened drawing
//   period, printing the anonymous resident memory and the heap in use
//   every simulated minute, then the CPU of a run that waits 2 s for data
//   that never comes.
//
// The wireless units are registered but not connected here (their link
// needs a paired unit on TCP), so their channels record their no-data value
// without waiting.

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/ChannelModel.h"
#include "model/OperationModel.h"
#include "model/SaveModel.h"
#include "model/TableValueModel.h"
#include "model/TriggerModel.h"
#include "model/UnitConnModel.h"
#include "model/UnitModel.h"
#include "platform/RunClock.h"
#include "protocol/CommBase.h"
#include "protocol/ControlProtocol.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

struct Config
{
    int cards;
    int chPerCard;
    int wireless;
    int pulse;
    int wave;
    double interval;
    const char *label;
};

const Config kConfigs[] = {
    { 4, 25, 0, 0, 0, 0.01, "10ms" },
    { 4, 30, 2, 8, 12, 0.02, "20ms" },
    { 4, 30, 7, 8, 30, 0.05, "50ms" },
};
const Config kReadback30 { 1, 30, 0, 0, 0, 0.01, "10ms" };

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

long rssAnonKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Raw value of sample s: a triangle over 200 samples, so that level alarms
// at its middle raise and clear.
double triangle(quint64 s)
{
    const int p = int(s % 200);
    return p < 100 ? p / 100.0 : (200 - p) / 100.0;
}

class Rig
{
public:
    // `full`: trigger, alarms and calculation rows on; otherwise only the
    // acquisition, wave math, statistics, the buffer files and drawing.
    explicit Rig(const Config &config, bool full = true)
        : mConfig(config)
    {
        BUFFER_PATH = QString::fromLocal8Bit(qgetenv("KORVANTA_APP_DIR")) + "/buffer";
        ControlProtocol *hub = ControlProtocol::getInstance();
        registry = std::make_unique<ChannelModel>();
        table = std::make_unique<UnitConnModel>();
        table->setChannelModel(registry.get());
        producer = std::make_unique<DataProducer>(registry.get());
        // The run's clock moves with the frames fed: the record path runs
        // as fast as it can, never at the pace of the wall.
        producer->setClock(clock);
        table->setDataProducer(producer.get());
        trigger = std::make_unique<TriggerModel>();
        trigger->setChannelModel(registry.get());
        alarm = std::make_unique<AlarmModel>();
        alarm->setChannelModel(*registry);
        operation = std::make_unique<OperationModel>();
        operation->setChannelModel(registry.get());
        save = std::make_unique<SaveModel>();
        engine = std::make_unique<UnitModel>();
        operation->setBufferFileOpr(engine->bufferFileOpr());
        engine->setChModel(registry.get());
        engine->setUnitConnModel(table.get());
        engine->setTriggerModel(trigger.get());
        engine->setOperationModel(operation.get());
        engine->setAlarmModel(alarm.get());
        engine->setSaveModel(save.get());
        engine->setDataProducer(producer.get());
        QObject::connect(engine.get(), &UnitModel::sigTestStart, engine.get(),
            [this](bool on) {
                if (on) {
                    trigger->testStart();
                    operation->testStart();
                } else {
                    trigger->testStop();
                    operation->testStop();
                }
            },
            Qt::DirectConnection);

        // The table's rows first; then the cards report themselves present
        // as their heartbeats would.
        table->initDirect();
        for (int unit = 1; unit <= config.cards; ++unit) {
            registry->onUnitConnChange(quint16(unit), 0, true);
            emit hub->sigUnitState(unit, true);
            openUnit(unit, config.chPerCard, unit == 1);
        }
        for (int w = 0; w < config.wireless; ++w) {
            registry->onUnitConnChange(quint16(5 + w), 1, true);
            openUnit(5 + w, 30, false);
        }
        const QSharedPointer<UnitBase> pulse = registry->modualMessage(0);
        for (int p = 1; p <= config.pulse; ++p) {
            const QString name = QStringLiteral("P%1").arg(p);
            {
                UnitWriteLocker lock(pulse.data());
                ChMessage *ch = pulse->channelMessage(name);
                ch->inputType = code(InputType::Count);
                ch->count->countMethod = 0;
                ch->count->reset = true;
                setAlarms(ch, 100);
            }
            registry->setChSwitch(name, true);
        }
        for (int w = 1; w <= config.wave; ++w)
            registry->setChSwitch(QStringLiteral("W%1").arg(w), true);

        engine->setRecordInterval(config.interval);
        operation->setRecordInterval(config.interval);
        trigger->setRecordInterval(config.interval);
        alarm->setRecordInterval(config.interval);
        // Trigger on: the start is met at once (no channel start
        // condition); a level stop on the first card channel is never met.
        if (full) {
            engine->setTrigSwitch(true);
            trigger->setTrigSwitch(true);
            alarm->setAlarmSwitch(true);
            for (int r = 0; r < OperationModel::kRows; ++r) {
                NumericalArgs row;
                row.type = r + 1;
                operation->setNumArgs(r, row);
            }
            operation->setNumCalcSwitch(true);
        }
        buildFrames();
    }

    ~Rig()
    {
        // Channel switches persist in the units' settings files: the next
        // configuration starts from none.
        engine.reset();
        for (const QString &name : QStringList(gChOpens))
            registry->setChSwitch(name, false);
        save.reset();
        operation.reset();
        alarm.reset();
        trigger.reset();
        producer.reset();
        table.reset();
        registry.reset();
    }

    int channels() const { return gChOpens.size(); }
    const QByteArray &cardFrame(size_t f) const { return mCardFrames[f % mCardFrames.size()]; }

    void start(quint64 samples, int drawDivisor)
    {
        engine->onSetFileSize(samples + 10);
        engine->setDrawPeriodDivisor(drawDivisor);
        mDrawDivisor = std::max(1, drawDivisor);
        engine->bufferFileOpr()->rmBufferDir();
        engine->setStopRepeatRecord(false);
        engine->resetData();
        mFed = 0;
    }

    // Feeds frames until `samples` are recorded, never more than half a
    // second ahead of the record task (past its backlog the acquisition
    // drops the oldest values). Runs the event loop meanwhile.
    void feedUntil(quint64 samples, const std::function<void(quint64)> &onMinute = {})
    {
        const quint64 perFrame = quint64(std::lround(0.1 / mConfig.interval));
        const quint64 ahead = std::max<quint64>(perFrame, quint64(0.5 / mConfig.interval));
        // The feeder stands for the card readers, which wake once a frame
        // (100 ms): it looks again after a tenth of its lead as the drawing
        // admits samples, not every few milliseconds.
        const auto pause = std::chrono::milliseconds(std::clamp(50 / mDrawDivisor, 2, 50));
        std::atomic<bool> done { false };
        std::thread feeder([&] {
            quint64 frame = 0;
            while (!done.load()) {
                const quint64 recorded = engine->getCurRecordNum();
                if (frame * perFrame >= recorded + ahead || frame * perFrame > samples + perFrame) {
                    std::this_thread::sleep_for(pause);
                    continue;
                }
                for (int unit = 1; unit <= mConfig.cards; ++unit)
                    producer->enqueueFrame(unit, mCardFrames[size_t(frame % mCardFrames.size())]);
                if (mConfig.pulse > 0)
                    producer->enqueueFrame(0, mPulseBlock);
                ++frame;
                // A frame carries 100 ms.
                producer->waitForConversions();
                clock->advanceMs(100);
            }
        });
        quint64 nextMinute = quint64(std::lround(60.0 / mConfig.interval));
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const quint64 recorded = engine->getCurRecordNum();
            if (onMinute && recorded >= nextMinute) {
                onMinute(nextMinute);
                nextMinute += quint64(std::lround(60.0 / mConfig.interval));
            }
            if (recorded >= samples)
                loop.quit();
        });
        poll.start(50);
        loop.exec();
        done.store(true);
        feeder.join();
    }

    void stop()
    {
        engine->setStopRepeatRecord(true);
        engine->stopTest();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<platform::DrivenClock> clock = std::make_shared<platform::DrivenClock>();
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<UnitConnModel> table;
    std::unique_ptr<DataProducer> producer;
    std::unique_ptr<TriggerModel> trigger;
    std::unique_ptr<AlarmModel> alarm;
    std::unique_ptr<OperationModel> operation;
    std::unique_ptr<SaveModel> save;
    std::unique_ptr<UnitModel> engine;

private:
    static void setAlarms(ChMessage *ch, double level)
    {
        for (int a = 0; a < 8; ++a) {
            ch->alarms[size_t(a)].type = 1;
            ch->alarms[size_t(a)].slope = a % 2;
            ch->alarms[size_t(a)].level = level;
        }
    }

    void openUnit(int unitId, int count, bool thermocouple)
    {
        const QSharedPointer<UnitBase> unit = registry->modualMessage(quint16(unitId));
        if (!unit)
            return;
        const QString prefix = unitId <= 4 ? QStringLiteral("U%1-").arg(unitId)
                                           : QStringLiteral("R%1-").arg(unitId - 4);
        for (int n = 1; n <= count; ++n) {
            const QString name = prefix + QString::number(n);
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(name);
                if (!ch)
                    continue;
                if (thermocouple) {
                    ch->inputType = code(InputType::Tc);
                    ch->tc->type = QStringLiteral("K");
                    ch->tc->range = 500;
                    ch->tc->rjc = 0;
                    setAlarms(ch, 250);
                } else {
                    ch->inputType = code(InputType::Voltage);
                    ch->voltage->range = 10;
                    setAlarms(ch, 4.5);
                }
                if (unitId == 1 && n == 1) {
                    ch->trigger->stopSwitch = true;
                    ch->trigger->stopLevel = 1e9;
                }
            }
            unit->setRangeGear(name);
            registry->setChSwitch(name, true);
        }
        UnitWriteLocker lock(unit.data());
        unit->mSampleInterval = mConfig.interval;
        unit->mSampleIntervalLabel = QString::fromLatin1(mConfig.label);
    }

    // 200 samples' worth of card frames (the triangle's period) and one
    // pulse block, built once.
    void buildFrames()
    {
        const int blocks = std::max(1, int(std::lround(0.1 / mConfig.interval)));
        const int frames = std::max(1, 200 / blocks);
        const int n = mConfig.chPerCard;
        for (int f = 0; f < frames; ++f) {
            QByteArray frame(1300, '\0');
            uchar *p = reinterpret_cast<uchar *>(frame.data());
            p[0] = 0xA5;
            p[1] = 0x40;
            p[2] = uchar(f);
            // Unit 1 is a thermocouple card with its two junction words;
            // the same frame serves the voltage cards (their blocks are
            // shorter; the rest is never read). 0.5 to 20 mV, and -9 to 9 V.
            const int blockSize = 4 * n + 8;
            for (int b = 0; b < blocks; ++b) {
                const double t = triangle(quint64(f * blocks + b));
                uchar *block = p + 3 + b * blockSize;
                for (int c = 0; c < n; ++c) {
                    const qint32 raw = qint32(-9000000 + 18000000 * t) + c;
                    qToBigEndian<qint32>(raw, block + 4 * c);
                }
                qToBigEndian<qint32>(250, block + 4 * n);
                qToBigEndian<qint32>(250, block + 4 * n + 4);
            }
            mCardFrames.push_back(frame);
        }
        // The thermocouple card's frames carry the same words as the others;
        // its values are voltages seen as mV, all within range.
        const quint16 crcDummy = 0;
        Q_UNUSED(crcDummy)
        for (QByteArray &frame : mCardFrames) {
            const quint16 crc = CommBase::crc16Ccitt(frame.constData(), 1298);
            frame[1298] = char(crc >> 8);
            frame[1299] = char(crc & 0xFF);
        }
        // Pulse: N = the interval in ms, 100 ms of samples a block.
        mPulseBlock = QByteArray(1024, '\0');
        const quint32 ms = quint32(std::lround(mConfig.interval * 1000));
        qToLittleEndian<quint32>(ms, reinterpret_cast<uchar *>(mPulseBlock.data()) + 10);
        const int length = ms < 50 ? int(100 / ms) : 4;
        int at = 14;
        for (int ch = 0; ch < 8; ++ch) {
            mPulseBlock[at + 2] = char(length);
            at += 4;
            for (int i = 0; i < length; ++i)
                mPulseBlock[at + i] = char(ms < 50 ? 3 : (i % 2 == 0 ? 3 : 0));
            at += length;
        }
    }

    Config mConfig;
    std::vector<QByteArray> mCardFrames;
    QByteArray mPulseBlock;
    quint64 mFed = 0;
    int mDrawDivisor = 1;
};

void BM_RecordPath(benchmark::State &state)
{
    const Config &config = kConfigs[state.range(0)];
    Rig rig(config, state.range(1) != 0);
    const quint64 samples = quint64(std::lround(10.0 / config.interval));
    double cpu = 0;
    quint64 values = 0;
    for (auto _ : state) {
        rig.start(samples, 1);
        const double before = processCpuSeconds();
        rig.feedUntil(samples);
        cpu += processCpuSeconds() - before;
        values += rig.engine->getCurRecordNum() * quint64(rig.channels());
        rig.stop();
    }
    state.counters["channels"] = rig.channels();
    state.counters["cpu_us_per_value"] = values ? cpu * 1e6 / double(values) : 0;
    state.counters["values"] = double(values);
}
// Second argument: 1 everything on, 0 without trigger, alarms and rows.
BENCHMARK(BM_RecordPath)
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Args({ 2, 1 })
    ->Args({ 0, 0 })
    ->Args({ 2, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Readback(benchmark::State &state)
{
    const Config config = state.range(0) == 30 ? kReadback30
        : state.range(0) == 100               ? kConfigs[0]
                                              : kConfigs[2];
    Rig rig(config);
    const quint64 samples = 20000;
    rig.start(samples, 100);
    rig.feedUntil(samples);
    rig.stop();
    // 10000 samples on screen: every 20th read, 500 points a channel.
    rig.engine->setTimeDivChange(1000 * config.interval);
    const double right = double(samples - 1) * config.interval;
    for (auto _ : state)
        rig.engine->getWaveData(right - 10000 * config.interval, right);
    state.counters["channels"] = rig.channels();
    state.counters["points"] = rig.engine->xData().size();
}
BENCHMARK(BM_Readback)->Arg(30)->Arg(100)->Arg(368)->Unit(benchmark::kMillisecond);

// The acquisition alone, no consumer: what the wait for one unit leaves
// queued of every card's frames (an upper bound: the awaited unit's own
// frames are counted too).
void BM_Window(benchmark::State &state)
{
    const Config &config = kConfigs[state.range(0)];
    const int slowSeconds = int(state.range(1));
    Rig rig(config, false);
    DataProducer &producer = *rig.producer;
    if (slowSeconds > 0) {
        const QSharedPointer<UnitBase> slow = rig.registry->modualMessage(quint16(config.cards));
        UnitWriteLocker lock(slow.data());
        slow->mSampleInterval = slowSeconds;
    }
    for (auto _ : state) {
        // The queues of the run are made (and reserve their room) at the
        // start: counted from before it.
        producer.stopRun();
        producer.setRecordInterval(config.interval);
        const size_t before = mallinfo2().uordblks;
        producer.dataProduce();
        const int frames = (producer.lateWindowMs() + 1000 * slowSeconds) / 100;
        for (int f = 0; f < frames; ++f) {
            for (int unit = 1; unit <= config.cards; ++unit) {
                if (unit != config.cards || slowSeconds == 0 || f % (10 * slowSeconds) == 0)
                    producer.enqueueFrame(unit, rig.cardFrame(size_t(f)));
            }
        }
        producer.waitForConversions();
        const size_t after = mallinfo2().uordblks;
        qint64 queued = 0;
        {
            QMutexLocker locker(&producer.mQueueMapMutex);
            for (QQueue<data_type> *queue : qAsConst(producer.mChQueues))
                queued += queue->size();
        }
        producer.stopRun();
        state.counters["channels"] = rig.channels();
        state.counters["wait_ms"] = producer.lateWindowMs() + 1000 * slowSeconds;
        state.counters["queued_values"] = double(queued);
        state.counters["heap_KiB"] = (double(after) - double(before)) / 1024;
        state.counters["bytes_per_value"] = queued ? (double(after) - double(before)) / queued : 0;
        state.counters["backlog_limit"] = producer.backlogLimit();
    }
}
BENCHMARK(BM_Window)
    ->Args({ 0, 0 })
    ->Args({ 0, 10 })
    ->Args({ 2, 0 })
    ->Args({ 2, 10 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Soak(benchmark::State &state)
{
    for (auto _ : state) {
        Rig rig(kConfigs[2], state.range(0) != 0);
        const quint64 samples = 12000; // 10 minutes at 50 ms
        rig.start(samples, 40);
        long firstRss = -1;
        long lastRss = -1;
        size_t firstHeap = 0;
        size_t lastHeap = 0;
        rig.feedUntil(samples, [&](quint64 at) {
            const long rss = rssAnonKiB();
            const size_t heap = mallinfo2().uordblks;
            std::printf("soak minute %llu: RssAnon %ld KiB, heap in use %zu KiB\n",
                (unsigned long long)(at / 1200), rss, heap / 1024);
            std::fflush(stdout);
            if (firstRss < 0) {
                firstRss = rss;
                firstHeap = heap;
            }
            lastRss = rss;
            lastHeap = heap;
        });
        rig.stop();
        state.counters["rss_growth_KiB"] = double(lastRss - firstRss);
        state.counters["heap_growth_KiB"] = (double(lastHeap) - double(firstHeap)) / 1024;

        // A run that waits for data that never comes.
        rig.start(1000, 1);
        const double before = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["idle_cpu_ms_per_2s"] = (processCpuSeconds() - before) * 1000;
        rig.stop();
    }
}
// 1 everything on, 0 without trigger, alarms and rows.
BENCHMARK(BM_Soak)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("KORVANTA_ROOT", QFile::encodeName(dir.path() + "/root"));
    qputenv("KORVANTA_APP_DIR", QFile::encodeName(dir.path() + "/app"));
    QDir().mkpath(dir.path() + "/root");
    QDir().mkpath(dir.path() + "/app/config");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    QApplication app(argc, argv);
    gElapsedTimer.start();
    QThreadPool::globalInstance()->setMaxThreadCount(24);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ControlProtocol::getInstance()->stopSpiReads();
    return 0;
}
