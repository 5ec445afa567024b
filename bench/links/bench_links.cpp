// The server half of the links: KespPort::sendToKesp of one recorded
// sample of 100 channels against a platform on loopback (the link library's
// "serverService" servant on 127.0.0.1:10001), beside a floor measured in the
// same run: the same report object written by QJsonDocument::toJson(Compact)
// alone. Target: at most 1.5 x the floor per report.
//
// - send/0: the platform reads;
// - send/1: another thread asks for a granted selection's report over and
//   over meanwhile (its snapshot is built before the report lock);
// - send/2: the platform's adapter is held (it stops reading).
// Each prints floor_us, send_us, ratio and core_pct_at_100Hz (the share of
// one core that 100 reports per second take).
//
// - held_memory: 100 reports per second for 9 s while the platform stops
//   reading; prints the largest growth of the anonymous resident memory, which
//   the link's 5000 ms write time-out bounds (the connection is then closed
//   and its queued reports let go).

#include "rpc/KespPort.h"

#include "serverinterface.h"

#include <Ice/Ice.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <thread>

namespace {

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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

// Turns the event loop for `ms`.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class CountingPlatform : public ServerInterface
{
public:
    core::RpcResponse report(core::KespMsgEnum, const std::string &, const Ice::Current &) override
    {
        ++reports;
        return emptyRpcResponse();
    }
    std::atomic<long> reports { 0 };
};
typedef IceUtil::Handle<CountingPlatform> CountingPlatformPtr;

// The platform on 127.0.0.1:10001 with the instrument registered and
// connected.
class Platform
{
public:
    Platform()
        : mServant(new CountingPlatform)
    {
        mIc = Ice::initialize();
        mAdapter = mIc->createObjectAdapterWithEndpoints("Platform", "tcp -h 127.0.0.1 -p 10001");
        mAdapter->add(mServant, Ice::stringToIdentity("serverService"));
        mAdapter->activate();
        KespPort *port = KespPort::getInstance();
        port->setFirstWaitMs(10);
        port->setRetryWaitMs(100);
        // No heartbeat tick during a run: the held platform is not dropped
        // before the write time-out acts.
        port->setHeartbeatMs(600000);
        port->setKespSwitch(true);
        QElapsedTimer t;
        t.start();
        while (!port->getConnState() && t.elapsed() < 30000)
            spin(20);
    }
    ~Platform()
    {
        KespPort::getInstance()->setKespSwitch(false);
        mIc->destroy();
    }
    bool connected() const { return KespPort::getInstance()->getConnState(); }
    void hold() { mAdapter->hold(); }

private:
    CountingPlatformPtr mServant;
    Ice::CommunicatorPtr mIc;
    Ice::ObjectAdapterPtr mAdapter;
};

QJsonObject sample100(int index)
{
    QJsonObject sample;
    for (int ch = 0; ch < 100; ++ch)
        sample.insert(QStringLiteral("U%1-%2").arg(ch / 30 + 1).arg(ch % 30 + 1), 12.345 + ch + index);
    sample.insert(QStringLiteral("dataIndex"), QString::number(index));
    return sample;
}

void BM_Send(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const int reports = 2000;
    Platform platform;
    if (!platform.connected()) {
        state.SkipWithError("no registration on 127.0.0.1:10001");
        return;
    }
    if (mode == 2)
        platform.hold();
    KespPort *port = KespPort::getInstance();
    QList<QJsonObject> samples;
    for (int i = 0; i < 64; ++i)
        samples << sample100(i);

    std::atomic<bool> disturb { mode == 1 };
    std::thread selector([&disturb, port] {
        while (disturb.load())
            port->sendToKesp(core::KespIsSelected, true);
    });

    for (auto _ : state) {
        double floorCpu = 0;
        size_t bytes = 0;
        {
            const double before = threadCpuSeconds();
            for (int i = 0; i < reports; ++i) {
                const QJsonObject report { { QStringLiteral("KespCurData"), samples.at(i % 64) } };
                bytes += size_t(QJsonDocument(report).toJson(QJsonDocument::Compact).size());
            }
            floorCpu = threadCpuSeconds() - before;
        }
        const double before = threadCpuSeconds();
        for (int i = 0; i < reports; ++i)
            port->sendToKesp(core::KespCurData, samples.at(i % 64));
        const double sendCpu = threadCpuSeconds() - before;
        benchmark::DoNotOptimize(bytes);
        state.counters["floor_us"] = floorCpu * 1e6 / reports;
        state.counters["send_us"] = sendCpu * 1e6 / reports;
        state.counters["ratio"] = floorCpu > 0 ? sendCpu / floorCpu : 0;
        state.counters["core_pct_at_100Hz"] = sendCpu / reports * 100 * 100;
    }
    disturb.store(false);
    selector.join();
}
BENCHMARK(BM_Send)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HeldMemory(benchmark::State &state)
{
    Platform platform;
    if (!platform.connected()) {
        state.SkipWithError("no registration on 127.0.0.1:10001");
        return;
    }
    KespPort *port = KespPort::getInstance();
    for (auto _ : state) {
        const long start = rssAnonKiB();
        long peak = start;
        platform.hold();
        QElapsedTimer t;
        t.start();
        int sent = 0;
        while (t.elapsed() < 9000) {
            port->sendToKesp(core::KespCurData, sample100(sent++));
            peak = qMax(peak, rssAnonKiB());
            spin(10);
        }
        state.counters["peak_growth_KiB"] = double(peak - start);
        state.counters["end_growth_KiB"] = double(rssAnonKiB() - start);
        state.counters["reports"] = sent;
    }
}
BENCHMARK(BM_HeldMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("KORVANTA_ROOT", QFile::encodeName(dir.path() + "/root"));
    qputenv("KORVANTA_APP_DIR", QFile::encodeName(dir.path() + "/app"));
    QDir().mkpath(dir.path() + "/root/opt/korvanta");
    QDir().mkpath(dir.path() + "/app/config");
    QFile ini(dir.path() + "/root/opt/korvanta/KESP.ini");
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[General]\nIP=127.0.0.1\nPORT=10001\n");
    ini.close();
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    QCoreApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(24);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
