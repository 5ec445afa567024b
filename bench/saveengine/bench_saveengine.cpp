// The save engine's per-sample path (n × autoSaveData + autoSaveDataToFile,
// the free-space check of every row included) at three loads, as ".qvd" and
// ".csv", beside the floors measured in the same run: the same records
// through fwrite, and the same rows through std::to_chars + fwrite.
// Targets: a ".csv" row ≤ 1.3 × its floor; a ".qvd" row ≤ 1 × the ".csv"
// floor of that row. "core share" is the CPU time of one row over the record
// interval: the part of one core the load takes.
//
// Every row of an auto save goes to the file as it is made (one write per
// row, so a crash loses none); its own floor is the same records written
// with one write() each, beside the buffered fwrite floor: their difference
// is what handing each row over at once costs.
//
// The manual export of 10^6 samples × 50 channels from real buffer files,
// beside the buffer read-back of the same values and the writer fed from
// memory. Target: export ≤ 1.2 × (read-back + writer).
//
// Runs in a temporary target root whose mount table lists "/ftp/USB1".

#include "Globals.h"
#include "data/BufferFileOpr.h"
#include "model/SaveModel.h"
#include "save/BufferSampleSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Load
{
    int channels;
    double interval;
};
const Load kLoads[] = { { 100, 0.01 }, { 200, 0.02 }, { 368, 0.05 } };
constexpr quint64 kRows = 20000;
constexpr int kTable = 1024;

// Channel names in channel order: U1…U4, R1…R7, P, W.
QStringList channelNames(int count)
{
    QStringList names;
    for (int u = 1; u <= 4; ++u)
        for (int n = 1; n <= 30; ++n)
            names << QStringLiteral("U%1-%2").arg(u).arg(n);
    for (int r = 1; r <= 7; ++r)
        for (int n = 1; n <= 30; ++n)
            names << QStringLiteral("R%1-%2").arg(r).arg(n);
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("P%1").arg(n);
    for (int n = 1; n <= 30; ++n)
        names << QStringLiteral("W%1").arg(n);
    return names.mid(0, count);
}

float sampleAt(quint64 row, int k)
{
    const quint64 r = row % kTable;
    return float((k % 7) * 12.5 + std::sin(double(r) * 0.013 + k) * (1 + k % 5) * 3.3
        + double((r * 7919 + quint64(k) * 104729) % 1000) * 1e-4);
}

const std::vector<float> &table(int channels)
{
    static std::vector<float> t;
    static int made = 0;
    if (made != channels) {
        t.assign(size_t(kTable) * size_t(channels), 0);
        for (int r = 0; r < kTable; ++r)
            for (int k = 0; k < channels; ++k)
                t[size_t(r) * size_t(channels) + size_t(k)] = sampleAt(quint64(r), k);
        made = channels;
    }
    return t;
}

// A target root with one mounted stick and the settings folder.
class Root
{
public:
    Root()
    {
        qputenv("KORVANTA_ROOT", QFile::encodeName(mDir.path()));
        qputenv("KORVANTA_APP_DIR", QFile::encodeName(mDir.path() + "/app"));
        QDir().mkpath(mDir.path() + "/proc/self");
        QDir().mkpath(usb());
        QFile mounts(mDir.path() + "/proc/self/mounts");
        mounts.open(QIODevice::WriteOnly);
        mounts.write("/dev/root / ext4 rw 0 0\n/dev/sda1 /ftp/USB1 vfat rw 0 0\n");
        BUFFER_PATH = mDir.path() + "/app/buffer";
        // "sync" of every save's end is a stand-in here: the machine's disks
        // are not what is measured.
        QDir().mkpath(mDir.path() + "/bin");
        QFile sync(mDir.path() + "/bin/sync");
        sync.open(QIODevice::WriteOnly);
        sync.write("#!/bin/sh\nexit 0\n");
        sync.close();
        sync.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(mDir.path() + "/bin:") + qgetenv("PATH"));
    }
    QString usb() const { return mDir.path() + "/ftp/USB1"; }
    QString path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
};

Root &root()
{
    static Root r;
    return r;
}

void setOpen(const QStringList &names)
{
    QWriteLocker lock(&gChListsLock);
    gChOpens = names;
}

void report(benchmark::State &state, const Load &load, quint64 rows)
{
    const double n = double(rows) * double(state.iterations());
    state.counters["s/row"]
        = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // CPU seconds per row over the interval, as a rate: n rows / (interval ×
    // seconds) inverted gives seconds per row / interval.
    state.counters["core share"] = benchmark::Counter(
        n * load.interval, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void perSample(benchmark::State &state, int format)
{
    const Load load = kLoads[state.range(0)];
    const QStringList names = channelNames(load.channels);
    const std::vector<float> &values = table(load.channels);
    setOpen(names);
    SaveModel save;
    save.setSavePath(SAVE_AUTO, root().usb());
    save.setAutoSaveSwitch(true);
    save.setFileFormat(SAVE_AUTO, format);
    save.setFileNameType(SAVE_AUTO, SaveNaming::NameNumbering);
    save.setRecordInterval(load.interval);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(root().usb() + "/auto").removeRecursively();
        if (!save.autoSaveStart() || !save.isAutoSaving()) {
            state.SkipWithError("auto save did not start");
            break;
        }
        save.setTrigTime(QStringLiteral("2026-12-14 03:15:00.000"));
        save.autoSaveHeadMsg();
        state.ResumeTiming();
        for (quint64 i = 0; i < kRows; ++i) {
            const float *row = values.data() + size_t(i % kTable) * size_t(load.channels);
            for (int k = 0; k < load.channels; ++k)
                save.autoSaveData(names.at(k), row[k]);
            save.autoSaveDataToFile();
        }
        state.PauseTiming();
        save.autoSaveEnd();
        state.ResumeTiming();
    }
    report(state, load, kRows);
}

void BM_EngineQvdRow(benchmark::State &state)
{
    perSample(state, 0);
}
void BM_EngineCsvRow(benchmark::State &state)
{
    perSample(state, 1);
}

void BM_FloorQvdFwrite(benchmark::State &state)
{
    const Load load = kLoads[state.range(0)];
    const std::vector<float> &values = table(load.channels);
    const QByteArray path = QFile::encodeName(root().path() + "/floor.qvd");
    std::vector<float> record(size_t(load.channels) + 1);
    for (auto _ : state) {
        FILE *f = std::fopen(path.constData(), "wb");
        for (quint64 i = 0; i < kRows; ++i) {
            record[0] = float(double(i) * load.interval);
            std::memcpy(record.data() + 1,
                values.data() + size_t(i % kTable) * size_t(load.channels),
                sizeof(float) * size_t(load.channels));
            std::fwrite(record.data(), sizeof(float), record.size(), f);
        }
        std::fclose(f);
    }
    report(state, load, kRows);
}

// The ".qvd" records again, each handed to the file at once.
void BM_FloorQvdWritePerRow(benchmark::State &state)
{
    const Load load = kLoads[state.range(0)];
    const std::vector<float> &values = table(load.channels);
    const QByteArray path = QFile::encodeName(root().path() + "/floor.qvd");
    std::vector<float> record(size_t(load.channels) + 1);
    const size_t bytes = sizeof(float) * record.size();
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (quint64 i = 0; i < kRows; ++i) {
            record[0] = float(double(i) * load.interval);
            std::memcpy(record.data() + 1,
                values.data() + size_t(i % kTable) * size_t(load.channels),
                sizeof(float) * size_t(load.channels));
            if (::write(fd, record.data(), bytes) != ssize_t(bytes))
                state.SkipWithError("floor not written");
        }
        ::close(fd);
    }
    report(state, load, kRows);
}

char *toChars(char *out, double v)
{
    return std::to_chars(out, out + 32, v, std::chars_format::general, 6).ptr;
}

void BM_FloorCsvToChars(benchmark::State &state)
{
    const Load load = kLoads[state.range(0)];
    const std::vector<float> &values = table(load.channels);
    const QByteArray path = QFile::encodeName(root().path() + "/floor.csv");
    std::vector<char> line(size_t(load.channels + 1) * 33 + 1);
    for (auto _ : state) {
        FILE *f = std::fopen(path.constData(), "wb");
        for (quint64 i = 0; i < kRows; ++i) {
            char *p = toChars(line.data(), double(i) * load.interval);
            *p++ = ',';
            const float *row = values.data() + size_t(i % kTable) * size_t(load.channels);
            for (int k = 0; k < load.channels; ++k) {
                p = toChars(p, double(row[k]));
                *p++ = ',';
            }
            *p++ = '\n';
            std::fwrite(line.data(), size_t(p - line.data()), 1, f);
        }
        std::fclose(f);
    }
    report(state, load, kRows);
}

// ---- manual export ----

constexpr quint64 kExportSamples = 1000000;
constexpr int kExportChannels = 50;

BufferFileOpr &exportBuffer()
{
    static BufferFileOpr *buffer = [] {
        setOpen(channelNames(kExportChannels));
        auto *b = new BufferFileOpr;
        b->setMaxDataNum(kExportSamples);
        b->setFileSize(kExportSamples * 4);
        b->rmBufferDir();
        b->initFile();
        const QStringList names = b->getAllSaveChannel();
        for (quint64 i = 0; i < kExportSamples; ++i)
            for (int k = 0; k < names.size(); ++k)
                b->writeData(names.at(k), sampleAt(i, k));
        return b;
    }();
    return *buffer;
}

DataHeader exportHeader()
{
    DataHeader head;
    head.recordInterval = 0.01;
    head.channels = channelNames(kExportChannels);
    return head;
}

class TableSource : public SampleSource
{
public:
    void readRow(quint64 index, float *row) override
    {
        std::memcpy(row, table(kExportChannels).data() + size_t(index % kTable) * kExportChannels,
            sizeof(float) * kExportChannels);
    }
};

void exportWith(benchmark::State &state, SampleSource &source)
{
    const int format = int(state.range(0));
    const DataHeader head = exportHeader();
    for (auto _ : state) {
        DataFileWriter w(nullptr);
        w.setFormat(format);
        w.setSizeLimit(Q_INT64_C(1) << 40);
        w.open(root().path(), QStringLiteral("export"));
        w.writeHeader(head);
        w.writeRange(source, 0, kExportSamples - 1, [](int) {});
        if (!w.close())
            state.SkipWithError("export not written");
    }
    QFile::remove(root().path() + "/export");
    state.counters["s/sample"]
        = benchmark::Counter(double(kExportSamples) * double(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The export as the engine's waveform task writes it.
void BM_ManualExport(benchmark::State &state)
{
    BufferSampleSource source(&exportBuffer(), channelNames(kExportChannels));
    exportWith(state, source);
}

// Its floors: the writer fed from memory, and the read-back alone.
void BM_ManualWriterFloor(benchmark::State &state)
{
    TableSource source;
    exportWith(state, source);
}

void BM_ManualReadBack(benchmark::State &state)
{
    BufferSampleSource source(&exportBuffer(), channelNames(kExportChannels));
    std::vector<float> row(kExportChannels);
    for (auto _ : state) {
        for (quint64 i = 0; i < kExportSamples; ++i) {
            source.readRow(i, row.data());
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.counters["s/sample"]
        = benchmark::Counter(double(kExportSamples) * double(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_FloorQvdFwrite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorQvdWritePerRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCsvToChars)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineQvdRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCsvRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManualReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManualWriterFloor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManualExport)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The engine's header warnings (no unit registry here) and start-up
    // lines are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
