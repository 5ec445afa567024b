// The server half of the links: KespPort::sendToKesp of one recorded
// sample of 100 channels against a platform on loopback (the link library's
// "serverService" servant on 127.0.0.1:10001), beside a floor measured in the
// same run: the same report object written by QJsonDocument::toJson(Compact)
// alone. The platform is a process of its own. Target: at most 1.5 x the floor per report.
//
// - send/0: the platform reads;
// - send/1: the GUI thread answers a granted selection every 10 ms
//   meanwhile, each with a snapshot of the real controls (built before the
//   report lock);
// - send/2: the platform's adapter is held (it stops reading).
// Each prints floor_us, send_us, ratio and core_pct_at_100Hz (the share of
// one core that 100 reports per second take).
//
// - HeldMemory/100 and /0: 100 reports per second, and as many as go, for
//   9 s while the platform stops reading; prints the largest growth of the
//   heap in use, at the end and 7 s after the last report. At 100 per second the sockets' buffers take
//   it all; a flood fills them, and what queues in the process is bounded by
//   the link's 5000 ms write time-out (the connection is then closed and its
//   queued reports let go).

#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"

#include "serverinterface.h"
#include "serverinterfacei.h"

#include "HubFixture.h"
#include "RootControls.h"

#include <sys/wait.h>
#include <unistd.h>

#include <Ice/Ice.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Heap in use (freed memory that the allocator keeps does not count).
long heapKiB()
{
    return long(mallinfo2().uordblks / 1024);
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

// The platform runs in a process of its own (forked before anything else
// starts), so the memory measured here is the instrument's alone; the pipe
// tells it to hold ('h') or activate ('a') its adapter.
int gPlatformPipe = -1;

// Serves `servant` on `endpoints` until the command pipe closes, holding
// its adapter on 'h' and activating it again on 'a'.
void serveUntilClosed(int commands, const char *endpoints, const Ice::ObjectPtr &servant,
    const char *identity)
{
    Ice::CommunicatorPtr ic = Ice::initialize();
    Ice::ObjectAdapterPtr adapter = ic->createObjectAdapterWithEndpoints("Peer", endpoints);
    adapter->add(servant, Ice::stringToIdentity(identity));
    adapter->activate();
    char c = 0;
    while (::read(commands, &c, 1) == 1) {
        if (c == 'h')
            adapter->hold();
        else if (c == 'a')
            adapter->activate();
    }
    ic->destroy();
}

void servePlatform(int commands)
{
    serveUntilClosed(commands, "tcp -h 127.0.0.1 -p 10001", new ServerInterface, "serverService");
}

// The platform on 127.0.0.1:10001, reading, with the instrument registered
// and connected.
class Platform
{
public:
    Platform()
    {
        tell('a');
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
        tell('a');
    }
    bool connected() const { return KespPort::getInstance()->getConnState(); }
    void hold() { tell('h'); }

private:
    static void tell(char c)
    {
        if (::write(gPlatformPipe, &c, 1) != 1)
            std::perror("platform pipe");
    }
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
    QList<QJsonObject> reportObjects;
    for (int i = 0; i < 64; ++i) {
        samples << sample100(i);
        reportObjects << QJsonObject { { QStringLiteral("KespCurData"), samples.last() } };
    }

    for (auto _ : state) {
        // The samples are reported from a thread of their own, as the run's
        // per-sample tasks do; the GUI thread meanwhile answers a selection
        // every 10 ms (mode 1), far more often than a platform asks, each
        // with a snapshot of the real controls.
        double floorCpu = 0;
        double sendCpu = 0;
        std::atomic<bool> done { false };
        std::thread sender([&] {
            size_t bytes = 0;
            double before = threadCpuSeconds();
            for (int i = 0; i < reports; ++i)
                bytes += size_t(
                    QJsonDocument(reportObjects.at(i % 64)).toJson(QJsonDocument::Compact).size());
            floorCpu = threadCpuSeconds() - before;
            benchmark::DoNotOptimize(bytes);
            before = threadCpuSeconds();
            for (int i = 0; i < reports; ++i)
                port->sendToKesp(core::KespCurData, samples.at(i % 64));
            sendCpu = threadCpuSeconds() - before;
            done.store(true);
        });
        int selections = 0;
        while (!done.load()) {
            if (mode == 1) {
                port->sendToKesp(core::KespIsSelected, true);
                ++selections;
            }
            spin(10);
        }
        sender.join();
        state.counters["floor_us"] = floorCpu * 1e6 / reports;
        state.counters["send_us"] = sendCpu * 1e6 / reports;
        state.counters["ratio"] = floorCpu > 0 ? sendCpu / floorCpu : 0;
        state.counters["core_pct_at_100Hz"] = sendCpu / reports * 100 * 100;
        state.counters["selections"] = selections;
    }
}
BENCHMARK(BM_Send)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// Argument: reports per second (0: as fast as they go).
void BM_HeldMemory(benchmark::State &state)
{
    const int rate = int(state.range(0));
    Platform platform;
    if (!platform.connected()) {
        state.SkipWithError("no registration on 127.0.0.1:10001");
        return;
    }
    KespPort *port = KespPort::getInstance();
    for (auto _ : state) {
        const long start = heapKiB();
        long peak = start;
        platform.hold();
        QElapsedTimer t;
        t.start();
        int sent = 0;
        const QJsonObject sample = sample100(0);
        while (t.elapsed() < 9000) {
            port->sendToKesp(core::KespCurData, sample);
            ++sent;
            if (rate > 0) {
                peak = qMax(peak, heapKiB());
                spin(1000 / rate);
            } else if (sent % 100 == 0) {
                peak = qMax(peak, heapKiB());
                QCoreApplication::processEvents();
            }
        }
        state.counters["peak_growth_KiB"] = double(peak - start);
        state.counters["end_growth_KiB"] = double(heapKiB() - start);
        // Past one more write time-out without reports: what is still held.
        spin(7000);
        state.counters["after_7s_growth_KiB"] = double(heapKiB() - start);
        state.counters["reports"] = sent;
    }
}
BENCHMARK(BM_HeldMemory)->Arg(100)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The PC half: CommPort::sendToServerCtrlMsg(6, ...) of one sample of 100
// channels against a PC on 127.0.0.2:10001 (the PC link library's "server"
// servant, in a process of its own), beside the same object through
// QJsonDocument::toJson(Compact) alone. pc/0: the PC reads; pc/1: the PC's
// adapter is held for 5 s meanwhile. Prints floor_us, send_us, ratio,
// core_pct_at_100Hz (100 ch x 10 ms) and, held, the heap the instrument
// gained (bounded by the PC link's send queue and what the sockets hold).
int gPcPipe = -1;

void servePc(int commands)
{
    serveUntilClosed(commands, "tcp -h 127.0.0.2 -p 10001", new ServerInterfaceI, "server");
}

void tellPc(char c)
{
    if (::write(gPcPipe, &c, 1) != 1)
        std::perror("pc pipe");
}

void BM_PcSend(benchmark::State &state)
{
    const bool held = state.range(0) == 1;
    CommPort *port = CommPort::getIntance();
    tellPc('a');
    int up = 0;
    port->onStartIce(QStringLiteral("127.0.0.2"), up);
    if (!up) {
        state.SkipWithError("the PC link did not come up");
        return;
    }
    port->getUDPComm()->setConnState(1);
    QJsonObject sample = sample100(0);
    sample.remove(QStringLiteral("dataIndex"));
    const int messages = 500;
    for (auto _ : state) {
        double floorCpu = threadCpuSeconds();
        for (int i = 0; i < messages; ++i)
            benchmark::DoNotOptimize(QJsonDocument(sample).toJson(QJsonDocument::Compact));
        floorCpu = threadCpuSeconds() - floorCpu;
        if (held)
            tellPc('h');
        const long heapBefore = heapKiB();
        long heapMax = heapBefore;
        QElapsedTimer wall;
        wall.start();
        double sendCpu = 0;
        int sent = 0;
        do {
            const double t = threadCpuSeconds();
            for (int i = 0; i < messages; ++i)
                port->sendToServerCtrlMsg(6, sample);
            sendCpu += threadCpuSeconds() - t;
            sent += messages;
            heapMax = qMax(heapMax, heapKiB());
            if (held)
                QThread::msleep(50);
        } while (held && wall.elapsed() < 5000);
        const double floorUs = floorCpu * 1e6 / messages;
        const double sendUs = sendCpu * 1e6 / sent;
        state.counters["floor_us"] = floorUs;
        state.counters["send_us"] = sendUs;
        state.counters["ratio"] = floorUs > 0 ? sendUs / floorUs : 0;
        state.counters["core_pct_at_100Hz"] = sendUs * 100 / 1e6 * 100;
        state.counters["held_heap_growth_KiB"] = double(heapMax - heapBefore);
    }
    tellPc('a');
    port->getUDPComm()->setConnState(0);
    port->iceDisconnect();
}
BENCHMARK(BM_PcSend)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    int pcFds[2];
    if (::pipe(pcFds) != 0)
        return 1;
    const pid_t pc = ::fork();
    if (pc == 0) {
        ::close(pcFds[1]);
        servePc(pcFds[0]);
        ::_exit(0);
    }
    ::close(pcFds[0]);
    gPcPipe = pcFds[1];

    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    const pid_t platform = ::fork();
    if (platform == 0) {
        ::close(fds[1]);
        servePlatform(fds[0]);
        ::_exit(0);
    }
    ::close(fds[0]);
    gPlatformPipe = fds[1];

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(24);
    int rc = 0;
    {
        // The real controls behind the snapshot, on stub commands under a
        // temporary root, wired as start-up wires them.
        HubFixture hub;
        hub.stubs().add(QStringLiteral("sync"));
        hub.root().writeFile(
            QStringLiteral("/opt/korvanta/KESP.ini"), "[General]\nIP=127.0.0.1\nPORT=10001\n");
        hub.hub();
        RootControls controls;
        controls.screen.setPollInterval(24 * 3600 * 1000);
        controls.initArgs();
        controls.handToCodecs();
        if (!controls.root) {
            std::fprintf(stderr, "the controls did not load\n");
            rc = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
        }
        KespPort::getInstance()->setKespSwitch(false);
    }
    ::close(gPlatformPipe);
    ::waitpid(platform, nullptr, 0);
    ::close(gPcPipe);
    ::waitpid(pc, nullptr, 0);
    return rc;
}
