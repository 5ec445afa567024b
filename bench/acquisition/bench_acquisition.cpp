// The record path must never be the bottleneck: at its peak the instrument
// converts 10,000 values a second, and one value must cost well under 1 us.
// Here: one card frame's worth of values (30 channels x 10 blocks) from
// big-endian words to engineering values, the same frame taken whole as the
// acquisition takes it (CRC check, block layout, conversion), and the
// buffer files' store and read-back per sample.
#include "Globals.h"
#include "base/UnitBase.h"
#include "board/M4180Module.h"
#include "data/BufferFileOpr.h"
#include "data/DataConversion.h"
#include "data/DataProducer.h"
#include "data/SampleBlock.h"
#include "protocol/CommBase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 30;
constexpr int kBlocks = 10;
constexpr int kHeader = 3;

QTemporaryDir &appDir()
{
    static QTemporaryDir dir;
    qputenv("KORVANTA_APP_DIR", QFile::encodeName(dir.path()));
    return dir;
}

struct FrameFixture
{
    std::unique_ptr<M4180Module> unit;
    QStringList names;
    QByteArray frame;
    int blockSize = 0;
};

// A frame of 10 blocks: 30 words plus, for a thermocouple card, the two
// reference-junction words (25.0 °C); values spread over the range.
FrameFixture makeFrame(bool thermocouple)
{
    appDir();
    FrameFixture f;
    f.unit = std::make_unique<M4180Module>(1);
    {
        UnitWriteLocker lock(f.unit.get());
        for (int n = 1; n <= kChannels; ++n) {
            const QString name = QStringLiteral("U1-%1").arg(n);
            f.names << name;
            ChMessage *ch = f.unit->channelMessage(name);
            if (thermocouple) {
                ch->inputType = 1;
                ch->tc->type = QStringLiteral("K");
                ch->tc->range = 500;
                ch->tc->rjc = 0;
            } else {
                ch->inputType = 0;
                ch->voltage->range = 10;
            }
        }
    }
    f.blockSize = 4 * kChannels + (thermocouple ? 8 : 0);
    f.frame = QByteArray(1300, '\0');
    uchar *p = reinterpret_cast<uchar *>(f.frame.data());
    for (int b = 0; b < kBlocks; ++b) {
        uchar *block = p + kHeader + b * f.blockSize;
        for (int c = 0; c < kChannels; ++c) {
            // Thermocouple: 0.5 to 20 mV; voltage: -9 to 9 V.
            const qint32 raw = thermocouple ? 500 + (c * 650 + b * 37) % 19500
                                            : -9000000 + (c * 600000 + b * 1234);
            qToBigEndian<qint32>(raw, block + 4 * c);
        }
        if (thermocouple) {
            qToBigEndian<qint32>(250, block + 4 * kChannels);
            qToBigEndian<qint32>(250, block + 4 * kChannels + 4);
        }
    }
    const quint16 crc = CommBase::crc16Ccitt(f.frame.constData(), unitframe::CrcOffset);
    f.frame[unitframe::CrcOffset] = char(crc >> 8);
    f.frame[unitframe::CrcOffset + 1] = char(crc & 0xFF);
    return f;
}

void convertFrame(benchmark::State &state, bool thermocouple)
{
    FrameFixture f = makeFrame(thermocouple);
    DataConversion conversion;
    const uchar *p = reinterpret_cast<const uchar *>(f.frame.constData());
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            const uchar *block = p + kHeader + b * f.blockSize;
            int rjc1 = 195;
            int rjc2 = 0;
            if (thermocouple) {
                rjc1 = qFromBigEndian<qint32>(block + 4 * kChannels);
                rjc2 = qFromBigEndian<qint32>(block + 4 * kChannels + 4);
            }
            for (int c = 0; c < kChannels; ++c) {
                const qint32 raw = qFromBigEndian<qint32>(block + 4 * c);
                benchmark::DoNotOptimize(conversion.dataConversion(
                    1, c, raw, f.names.at(c), f.unit.get(), c + 1, rjc1, rjc2));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kChannels);
    // Shown as the time one value costs.
    state.counters["per_value"]
        = benchmark::Counter(double(kBlocks * kChannels) * double(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_ConvertFrameTc30x10(benchmark::State &state)
{
    convertFrame(state, true);
}
BENCHMARK(BM_ConvertFrameTc30x10);

void BM_ConvertFrameVoltage30x10(benchmark::State &state)
{
    convertFrame(state, false);
}
BENCHMARK(BM_ConvertFrameVoltage30x10);

// The whole frame as the acquisition's conversion task takes it: CRC over
// 1298 bytes, the unit's block layout, then every block's words converted.
void decodeFrame(benchmark::State &state, bool thermocouple)
{
    FrameFixture f = makeFrame(thermocouple);
    DataConversion conversion;
    QVector<int> chNums;
    for (int n = 1; n <= kChannels; ++n)
        chNums << n;
    const unitframe::BlockLayout layout { unitframe::CardHeader, kChannels, thermocouple };
    data_type values[kChannels];
    for (auto _ : state) {
        if (!unitframe::crcOk(f.frame.constData())) {
            state.SkipWithError("bad CRC");
            break;
        }
        const int blocks = layout.fittingBlocks(unitframe::blocksPerFrame(0.01, false));
        for (int b = 0; b < blocks; ++b) {
            const unitframe::SampleBlock block(
                f.frame.constData() + layout.offset(b), kChannels, thermocouple);
            DataProducer::convertBlock(conversion, 1, f.unit.get(), f.names, chNums, block, values);
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kChannels);
    state.counters["per_value"]
        = benchmark::Counter(double(kBlocks * kChannels) * double(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_DecodeFrameTc30x10(benchmark::State &state)
{
    decodeFrame(state, true);
}
BENCHMARK(BM_DecodeFrameTc30x10);

void BM_DecodeFrameVoltage30x10(benchmark::State &state)
{
    decodeFrame(state, false);
}
BENCHMARK(BM_DecodeFrameVoltage30x10);

// The CRC alone, over the 1298 bytes before it.
void BM_FrameCrc(benchmark::State &state)
{
    FrameFixture f = makeFrame(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(CommBase::crc16Ccitt(f.frame.constData(), unitframe::CrcOffset));
    state.SetBytesProcessed(state.iterations() * unitframe::CrcOffset);
}
BENCHMARK(BM_FrameCrc);

// Buffer files: one sample stored per call, for one channel of a run sized
// for a million samples (four window changes per pass).
void BM_BufferWrite(benchmark::State &state)
{
    const QString buffer = appDir().path() + QStringLiteral("/buffer");
    QDir().mkpath(buffer);
    BUFFER_PATH = buffer;
    gChOpens = QStringList { QStringLiteral("U1-1") };
    BufferFileOpr files;
    const quint64 samples = 1000000;
    files.setFileSize(4 * samples);
    files.initFile();
    quint64 n = 0;
    const QString channel = QStringLiteral("U1-1");
    for (auto _ : state) {
        files.writeData(channel, float(n));
        if (++n == samples) {
            state.PauseTiming();
            files.initFile();
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    files.resetArgs();
}
BENCHMARK(BM_BufferWrite);

// The drawing task's read-back: a stretch of 500 consecutive samples.
void BM_BufferReadRange500(benchmark::State &state)
{
    const QString buffer = appDir().path() + QStringLiteral("/buffer");
    QDir().mkpath(buffer);
    BUFFER_PATH = buffer;
    gChOpens = QStringList { QStringLiteral("U1-1") };
    BufferFileOpr files;
    const quint64 samples = 600000;
    files.setFileSize(4 * samples);
    files.initFile();
    const QString channel = QStringLiteral("U1-1");
    for (quint64 i = 0; i < samples; ++i)
        files.writeData(channel, float(i));
    quint64 start = 0;
    for (auto _ : state) {
        float sum = 0;
        for (quint64 i = start; i < start + 500; ++i)
            sum += files.getData(channel, i);
        benchmark::DoNotOptimize(sum);
        start = (start + 100003) % (samples - 500);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    files.resetArgs();
}
BENCHMARK(BM_BufferReadRange500);

} // namespace

BENCHMARK_MAIN();
