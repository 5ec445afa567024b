// How long the real program takes from SIGTERM to its end while peers and
// the machine do their worst. Target: at most 2000 ms in every iteration.
//
// Each iteration starts the program in a fresh root and application folder
// (offscreen), waits for its boot end, lets the flood run for 3 s, sends
// SIGTERM during the flood and times the end.
//
// - Exit/0/*: no flood;
// - Exit/1/*: wireless units that connect to port 8090, answer the unit
//   query with a model no wireless unit has, are refused and come again;
// - Exit/2/*: connections to port 8090 opened, given a few bytes and closed
//   as fast as they go.
// The second argument is the number of threads that keep every core busy
// meanwhile (0, or twice the cores). Prints exit_ms (this iteration's) and
// worst_ms (the worst so far).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const quint16 kWirelessPort = 8090;

quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray reply(int code, const QByteArray &payload = QByteArray())
{
    QByteArray frame;
    frame.append(char(0xA5)).append(char(code)).append(char(0));
    frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    frame.append(payload);
    const quint16 crc = crc16(frame);
    frame.append(char(crc >> 8)).append(char(crc & 0xFF));
    return frame;
}

QByteArray field10(const QByteArray &text)
{
    return text.left(10) + QByteArray(10 - qMin(10, text.size()), '\0');
}

int connectWireless()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kWirelessPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One refused unit, again and again: answers the unit query with a model
// that no wireless unit has, acknowledges the verdict, goes and comes back.
void refusedUnit(int index, const std::atomic<bool> &stop)
{
    const QByteArray info = reply(0x10,
        field10("X9999") + field10("30") + field10("WU") + field10(QByteArray::number(7700 + index))
            + field10("V1.02"));
    while (!stop.load()) {
        const int fd = connectWireless();
        if (fd < 0) {
            QThread::msleep(5);
            continue;
        }
        QByteArray in;
        for (int rounds = 0; rounds < 40 && !stop.load(); ++rounds) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            in.append(buffer, int(n));
            if (in.contains("\x5a\x10")) {
                (void)!::write(fd, info.constData(), size_t(info.size()));
                in.clear();
            } else if (in.contains("\x5a\x41")) {
                const QByteArray ack = reply(0x41);
                (void)!::write(fd, ack.constData(), size_t(ack.size()));
                break;
            }
        }
        ::close(fd);
    }
}

void connectAndClose(const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        const int fd = connectWireless();
        if (fd < 0) {
            QThread::msleep(5);
            continue;
        }
        (void)!::write(fd, "\x5a\x5a\x5a\x5a", 4);
        ::close(fd);
    }
}

void busy(const std::atomic<bool> &stop)
{
    volatile unsigned spin = 0;
    while (!stop.load())
        spin = spin + 1;
}

// Starts the program and waits for its boot end; false when it did not come.
bool startProgram(QProcess &program, const QTemporaryDir &dir)
{
    QDir().mkpath(dir.path() + "/app");
    QDir().mkpath(dir.path() + "/root");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANTA_APP_DIR", dir.path() + "/app");
    env.insert("KORVANTA_ROOT", dir.path() + "/root");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KORVANTA_EXE), QStringList());
    if (!program.waitForStarted(30000))
        return false;
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        out += program.readAll();
        if (out.contains("boot end"))
            return true;
        out = out.right(64);
    }
    return false;
}

void Exit(benchmark::State &state)
{
    const int flood = int(state.range(0));
    const int busyThreads = int(state.range(1));
    double worst = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        QProcess program;
        if (!startProgram(program, dir)) {
            state.SkipWithError("the program did not boot");
            break;
        }
        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
        for (int i = 0; i < busyThreads; ++i)
            threads.emplace_back(busy, std::cref(stop));
        for (int i = 0; i < (flood ? 8 : 0); ++i) {
            if (flood == 1)
                threads.emplace_back(refusedUnit, i, std::cref(stop));
            else
                threads.emplace_back(connectAndClose, std::cref(stop));
        }
        // The program's output is read meanwhile, or its pipe would fill.
        QElapsedTimer flooding;
        flooding.start();
        while (flooding.elapsed() < 3000) {
            program.waitForReadyRead(100);
            program.readAll();
        }
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        while (program.state() == QProcess::Running && ending.elapsed() < 60000) {
            program.waitForFinished(20);
            program.readAll();
        }
        const double ms = double(ending.nsecsElapsed()) / 1e6;
        stop.store(true);
        for (std::thread &t : threads)
            t.join();
        if (program.state() == QProcess::Running) {
            program.kill();
            program.waitForFinished(10000);
            state.SkipWithError("the program did not end within 60 s");
            break;
        }
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
        state.counters["exit_ms"] = ms;
        state.counters["worst_ms"] = worst;
    }
}

void exitArgs(benchmark::internal::Benchmark *b)
{
    const int loaded = 2 * int(std::max(1u, std::thread::hardware_concurrency()));
    for (int flood : { 0, 1, 2 })
        for (int busyThreads : { 0, loaded })
            b->Args({ flood, busyThreads });
}

BENCHMARK(Exit)->Apply(exitArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
