// The cost per received byte of the reply cutter (card and wireless links)
// and of the pulse link's frame cutter, for one chunk of 1 KiB to 1 MiB of
// garbage full of false frame starts and of valid frames, and of the FTP
// listing reader for 1 KiB to 1 MiB of line feeds (one chunk), of one line
// without a line feed (in 4 KiB chunks, as a socket hands them over) and of
// listing entries (one chunk). Linear cutting shows the same bytes per
// second at every size.
#include "ftp/FtpListingReader.h"
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/PulseFrameCutter.h"
#include "protocol/ReplyCutter.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QByteArray heartbeatReply()
{
    QByteArray frame("\xA5\x12\x00\x00", 4);
    const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    frame.append(char(crc >> 8)).append(char(crc & 0xFF));
    return frame;
}

QByteArray pulseDataFrame()
{
    QByteArray frame(64, char(0x3C));
    frame[0] = char(0x5A);
    frame[1] = char(2);
    frame[2] = char(frame.size());
    frame[3] = 0;
    return frame;
}

QByteArray filled(const QByteArray &unit, int size)
{
    QByteArray chunk;
    chunk.reserve(size);
    while (chunk.size() + unit.size() <= size)
        chunk.append(unit);
    chunk.append(size - chunk.size(), char(0x00));
    return chunk;
}

// Kind 0: every byte a sync byte; 1: valid frames back to back.
QByteArray replyChunk(int kind, int size)
{
    return kind == 0 ? QByteArray(size, char(0xA5)) : filled(heartbeatReply(), size);
}

QByteArray pulseChunk(int kind, int size)
{
    return kind == 0 ? filled(QByteArray("\x5A\x02\xFF\xFF", 4), size)
                     : filled(pulseDataFrame(), size);
}

void BM_ReplyCutter(benchmark::State &state)
{
    qInstallMessageHandler(quiet);
    const QByteArray chunk = replyChunk(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        ReplyCutter cutter(QStringLiteral("Remote1"), true);
        cutter.append(chunk);
        QByteArray frame;
        int frames = 0;
        while (cutter.takeFrame(&frame))
            ++frames;
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
    state.SetLabel(state.range(0) == 0 ? "garbage" : "frames");
}

void BM_PulseFrameCutter(benchmark::State &state)
{
    qInstallMessageHandler(quiet);
    const QByteArray chunk = pulseChunk(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        PulseFrameCutter cutter;
        cutter.append(chunk);
        QByteArray frame;
        int frames = 0;
        while (cutter.takeFrame(&frame))
            ++frames;
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
    state.SetLabel(state.range(0) == 0 ? "garbage" : "frames");
}

// Kind 0: line feeds only; 1: one line without a line feed; 2: entries.
QByteArray listingBytes(int kind, int size)
{
    if (kind == 0)
        return QByteArray(size, '\n');
    if (kind == 1)
        return QByteArray(size, 'x');
    return filled("-rw-r--r--   1 owner    group     1048576 Mar 04 05:06 data_000123.csv\r\n",
        size);
}

void BM_FtpListing(benchmark::State &state)
{
    qInstallMessageHandler(quiet);
    const int kind = int(state.range(0));
    const QByteArray bytes = listingBytes(kind, int(state.range(1)));
    const int chunk = kind == 1 ? 4096 : bytes.size();
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    for (auto _ : state) {
        FtpListingReader reader;
        reader.begin(now);
        FtpListInfo info;
        int entries = 0;
        for (int at = 0; at < bytes.size(); at += chunk) {
            reader.append(bytes.mid(at, chunk));
            while (reader.next(&info))
                ++entries;
        }
        while (reader.next(&info, true))
            ++entries;
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel(kind == 0 ? "line feeds" : kind == 1 ? "one line, 4 KiB chunks" : "entries");
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int kind : {0, 1})
        for (int size = 1 << 10; size <= 1 << 20; size <<= 2)
            b->Args({kind, size});
}

} // namespace

BENCHMARK(BM_ReplyCutter)->Apply(sizes);
BENCHMARK(BM_PulseFrameCutter)->Apply(sizes);
BENCHMARK(BM_FtpListing)->Apply([](benchmark::internal::Benchmark *b) {
    for (int kind : { 0, 1, 2 })
        for (int size = 1 << 10; size <= 1 << 20; size <<= 2)
            b->Args({ kind, size });
});

BENCHMARK_MAIN();
