// Writing a run of 100 channels × 100,000 samples as ".qvd" and as ".csv",
// next to the floors the writers are held to: the same bytes through a bare
// fwrite loop, and the same text from a bare std::to_chars formatter.
// Targets: .qvd at least 0.8 × the fwrite floor, .csv at least 0.8 × the
// to_chars floor. Read "s/value" (CPU time per value, lower is better) and
// bytes_per_second. CPU time includes the kernel's time in write(), and is
// what stays comparable on a loaded machine.

#include "save/DataFileWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kChannels = 100;
constexpr quint64 kSamples = 100000;
constexpr double kInterval = 0.01;
constexpr int kTable = 1024; // rows of distinct sample values, cycled

// Readings as a run gives them: a few digits of signal and noise around
// different offsets per channel.
const std::vector<float> &samples()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(size_t(kTable) * kChannels);
        for (int r = 0; r < kTable; ++r)
            for (int k = 0; k < kChannels; ++k)
                t[size_t(r) * kChannels + size_t(k)] =
                    float((k % 7) * 12.5 + std::sin(r * 0.013 + k) * (1 + k % 5) * 3.3
                          + ((r * 7919 + k * 104729) % 1000) * 1e-4);
        return t;
    }();
    return table;
}

const float *rowOf(quint64 i) { return samples().data() + size_t(i % kTable) * kChannels; }

DataHeader header()
{
    DataHeader h;
    h.recordInterval = kInterval;
    h.trigTime = QStringLiteral("2024-03-01 10:15:00.123");
    for (int k = 1; k <= kChannels; ++k)
        h.channels << QStringLiteral("U%1-%2").arg((k - 1) / 30 + 1).arg((k - 1) % 30 + 1);
    return h;
}

class TableSource : public SampleSource
{
public:
    void readRow(quint64 index, float *row) override
    {
        std::memcpy(row, rowOf(index), sizeof(float) * kChannels);
    }
};

void report(benchmark::State &state, qint64 bytes)
{
    const double values = double(kChannels) * double(kSamples) * double(state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
    // Seconds of CPU time per value (printed with its SI prefix, "n" for ns).
    state.counters["s/value"] =
        benchmark::Counter(values, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The auto save's road: one value per channel, then the row.
void writeAuto(benchmark::State &state, int format)
{
    QTemporaryDir dir;
    const DataHeader head = header();
    qint64 bytes = 0;
    for (auto _ : state) {
        DataFileWriter w(nullptr);
        w.setFormat(format);
        w.open(dir.path(), QStringLiteral("run"));
        w.writeHeader(head);
        for (quint64 i = 0; i < kSamples; ++i) {
            const float *row = rowOf(i);
            for (int k = 0; k < kChannels; ++k)
                w.setValue(k, row[k]);
            w.writeRow(i);
        }
        bytes = w.size();
        if (!w.close() || w.splitNumber() != 1)
            state.SkipWithError("write failed or split");
    }
    report(state, bytes);
}

// The manual save's road: the range read from the run's buffer files.
void writeRange(benchmark::State &state, int format)
{
    QTemporaryDir dir;
    const DataHeader head = header();
    TableSource source;
    qint64 bytes = 0;
    for (auto _ : state) {
        DataFileWriter w(nullptr);
        w.setFormat(format);
        w.open(dir.path(), QStringLiteral("run"));
        w.writeHeader(head);
        w.writeRange(source, 0, kSamples - 1, [](int) {});
        bytes = w.size();
        if (!w.close() || w.splitNumber() != 1)
            state.SkipWithError("write failed or split");
    }
    report(state, bytes);
}

void BM_QvdAutoRows(benchmark::State &state) { writeAuto(state, DataFileWriter::Qvd); }
void BM_QvdRange(benchmark::State &state) { writeRange(state, DataFileWriter::Qvd); }
void BM_CsvAutoRows(benchmark::State &state) { writeAuto(state, DataFileWriter::Csv); }
void BM_CsvRange(benchmark::State &state) { writeRange(state, DataFileWriter::Csv); }

// Floor of .qvd: the same records, built and handed to fwrite one by one.
void BM_FloorQvdFwrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("floor.qvd"));
    qint64 bytes = 0;
    for (auto _ : state) {
        FILE *f = std::fopen(path.constData(), "wb");
        float record[kChannels + 1];
        bytes = 0;
        for (quint64 i = 0; i < kSamples; ++i) {
            record[0] = float(double(i) * kInterval);
            std::memcpy(record + 1, rowOf(i), sizeof(float) * kChannels);
            std::fwrite(record, sizeof record, 1, f);
            bytes += qint64(sizeof record);
        }
        std::fclose(f);
    }
    report(state, bytes);
}

char *toChars(char *out, double v)
{
    return std::to_chars(out, out + 32, v, std::chars_format::general, 6).ptr;
}

// Floor of .csv: the same rows from bare std::to_chars, through fwrite.
void BM_FloorCsvToChars(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("floor.csv"));
    qint64 bytes = 0;
    for (auto _ : state) {
        FILE *f = std::fopen(path.constData(), "wb");
        char line[(kChannels + 1) * 33 + 1];
        bytes = 0;
        for (quint64 i = 0; i < kSamples; ++i) {
            char *p = toChars(line, double(i) * kInterval);
            *p++ = ',';
            const float *row = rowOf(i);
            for (int k = 0; k < kChannels; ++k) {
                p = toChars(p, double(row[k]));
                *p++ = ',';
            }
            *p++ = '\n';
            std::fwrite(line, size_t(p - line), 1, f);
            bytes += p - line;
        }
        std::fclose(f);
    }
    report(state, bytes);
}

// The formatting alone, without any file: what the text costs by itself.
void BM_ToCharsOnly(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        char line[(kChannels + 1) * 33 + 1];
        bytes = 0;
        for (quint64 i = 0; i < kSamples; ++i) {
            char *p = toChars(line, double(i) * kInterval);
            *p++ = ',';
            const float *row = rowOf(i);
            for (int k = 0; k < kChannels; ++k) {
                p = toChars(p, double(row[k]));
                *p++ = ',';
            }
            *p++ = '\n';
            benchmark::DoNotOptimize(line);
            bytes += p - line;
        }
    }
    report(state, bytes);
}

} // namespace

BENCHMARK(BM_FloorQvdFwrite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_QvdAutoRows)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_QvdRange)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ToCharsOnly)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FloorCsvToChars)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CsvAutoRows)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CsvRange)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
