// The waveform plot's share of a drawing period: a data update of every
// trace and one full replot, software raster at the screen's 1024 × 600.
// The floor, measured in the same iterations, is a bare QCustomPlot with
// as many graphs, the same points, pens and antialiasing, given the points
// with setData and replotted; the plot's extra is its channel labels, the
// hidden value axes, the cursors and the trigger mark.
#include "Globals.h"
#include "data/BufferFileOpr.h"
#include "view/WavePaintedItem.h"
#include "wave/WaveCursor.h"
#include "wave/WaveMainPlot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {
constexpr int kPoints = 500;
constexpr double kTimeDiv = 1; // s per division: a screen of 10 s

QColor colourOf(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200, 255);
}

QString nameOf(int i)
{
    return QStringLiteral("U%1-%2").arg(i / 30 + 1).arg(i % 30 + 1);
}

// One screen of keys ending at `newest`, and a value list per trace.
void makeBatch(int traces, double newest, QList<double> &keys,
    QMap<QString, QList<double>> &values)
{
    keys.clear();
    values.clear();
    const double step = 10 * kTimeDiv / (kPoints - 1);
    for (int i = 0; i < kPoints; ++i)
        keys << newest - 10 * kTimeDiv + i * step;
    for (int t = 0; t < traces; ++t) {
        QList<double> v;
        v.reserve(kPoints);
        for (double k : keys)
            v << 5 + 4 * std::sin(k * (0.5 + 0.01 * t) + t);
        values.insert(nameOf(t), v);
    }
}

std::unique_ptr<WaveMainPlot> makePlot(int traces)
{
    auto plot = std::make_unique<WaveMainPlot>();
    plot->resize(1024, 600);
    plot->show();
    for (int t = 0; t < traces; ++t) {
        plot->initPlot(nameOf(t), true);
        plot->onColorChange(nameOf(t), colourOf(t));
    }
    plot->xAxisRangeChanged(kTimeDiv);
    plot->onTrigSwitch(true);
    plot->onTrigPoint(12);
    plot->clearAllGraph(true);
    plot->onCursorSwitch(true);
    plot->cursor()->setCursorPos(5, 3, 6.5, true);
    return plot;
}

std::unique_ptr<QCustomPlot> makeFloor(int traces)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(1024, 600);
    plot->show();
    plot->setBackground(QBrush(Qt::black));
    for (int t = 0; t < traces; ++t)
        plot->addGraph()->setPen(QPen(colourOf(t)));
    return plot;
}

void BM_Plot(benchmark::State &state)
{
    const int traces = int(state.range(0));
    auto plot = makePlot(traces);
    auto floor = makeFloor(traces);
    QList<double> keys;
    QMap<QString, QList<double>> values;
    double newest = 20;
    double floorSeconds = 0;
    double plotSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        newest += 0.5;
        makeBatch(traces, newest, keys, values);
        const QVector<double> keyVector = keys.toVector();

        const auto t0 = Clock::now();
        plot->onCurrentXVal(newest);
        plot->onDataRangeUpdata(keys, values);
        plot->replot(); // what the coalescing timer does once per burst
        const auto t1 = Clock::now();
        for (int t = 0; t < traces; ++t)
            floor->graph(t)->setData(keyVector, values.value(nameOf(t)).toVector(), true);
        floor->xAxis->setRange(newest - 10 * kTimeDiv, newest);
        floor->replot();
        const auto t2 = Clock::now();

        const double plotTime = std::chrono::duration<double>(t1 - t0).count();
        plotSeconds += plotTime;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(plotTime);
    }
    state.counters["floor_ms"] = benchmark::Counter(1000 * floorSeconds / state.iterations());
    state.counters["ratio"] = benchmark::Counter(floorSeconds > 0 ? plotSeconds / floorSeconds : 0);
}
BENCHMARK(BM_Plot)
    ->Name("plot")
    ->Arg(30)
    ->Arg(100)
    ->Arg(368)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- one drawing period ------------------------------------------------
//
// What the drawing task does once per period for the visible range, with
// the instrument's numbers: the range read back from the buffer files
// (a screen of 20,000 samples per channel thinned to 500 points), handed
// through the waveform item into the plot, replotted, and the item painted
// into a 1024 x 600 image as the scene graph would. The floor, measured in
// the same iterations, is a bare QCustomPlot given the same points with
// setData and replotted (same graphs, pens, antialiasing and size).

constexpr quint64 kScreenSamples = 20000;
constexpr double kInterval = 0.05; // s: 368 channels need at least 50 ms

// The drawing task's read-back: the screen's samples thinned to kPoints
// per channel, read through the one buffer-file object one channel at a
// time, as the task's per-channel reads do.
void readBack(BufferFileOpr &files, const QStringList &names, quint64 first, QList<double> &keys,
    QMap<QString, QList<double>> &values)
{
    keys.clear();
    values.clear();
    const quint64 step = kScreenSamples / kPoints;
    QVector<quint64> indexes;
    for (int i = 0; i < kPoints; ++i) {
        indexes << first + quint64(i) * step;
        keys << double(indexes.last()) * kInterval;
    }
    for (const QString &name : names)
        values.insert(name, files.getData(name, indexes));
}

void BM_Period(benchmark::State &state)
{
    const int channels = int(state.range(0));
    QTemporaryDir dir;
    BUFFER_PATH = dir.path() + QStringLiteral("/buffer");
    QStringList names;
    for (int t = 0; t < channels; ++t)
        names << nameOf(t);
    gChOpens = names;
    BufferFileOpr files;
    files.rmBufferDir();
    files.setFileSize(4 * (kScreenSamples + 1));
    files.setMaxDataNum(kScreenSamples + 1);
    if (!files.initFile()) {
        state.SkipWithError("buffer files");
        return;
    }
    for (quint64 i = 0; i < kScreenSamples; ++i) {
        for (int t = 0; t < channels; ++t)
            files.writeData(names.at(t), data_type(5 + 4 * std::sin(i * 0.001 * (1 + t % 7) + t)));
    }

    WavePaintedItem item;
    item.setSize(QSizeF(1024, 600));
    WaveMainPlot *plot = item.plot();
    // Screen of 20,000 samples at 50 ms: 100 s per division.
    emit item.sigTimeDivChange(kScreenSamples * kInterval / 10);
    for (int t = 0; t < channels; ++t) {
        emit item.sigSwitchChName(names.at(t), true);
        emit item.sigChColor(names.at(t), colourOf(t));
    }
    emit item.sigTrigSwitch(true);
    emit item.sigTrigPoint(12);
    emit item.sigResetGraph(true);
    emit item.sigCursorSwitch(true);
    plot->cursor()->setCursorPos(5, 3, 6.5, true);
    QImage image(1024, 600, QImage::Format_ARGB32_Premultiplied);

    auto floor = makeFloor(channels);
    QList<double> keys;
    QMap<QString, QList<double>> values;
    const double period = channels > 60 ? 2.0 : 1.0;
    double floorSeconds = 0;
    double periodSeconds = 0;
    double readSeconds = 0;
    double paintSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        readBack(files, names, 0, keys, values);
        const auto tr = Clock::now();
        readSeconds += std::chrono::duration<double>(tr - t0).count();
        const double newest = (kScreenSamples - 1) * kInterval;
        emit item.sigCurXVal(newest);
        emit item.sigAppointRangeData(keys, values);
        plot->replot(); // what the coalescing timer does once per period
        const auto tp = Clock::now();
        {
            QPainter painter(&image);
            item.paint(&painter);
        }
        const auto t1 = Clock::now();
        paintSeconds += std::chrono::duration<double>(t1 - tp).count();
        const QVector<double> keyVector = keys.toVector();
        for (int t = 0; t < channels; ++t)
            floor->graph(t)->setData(keyVector, values.value(names.at(t)).toVector(), true);
        floor->xAxis->setRange(keys.first(), keys.last());
        floor->replot();
        const auto t2 = Clock::now();

        const double periodTime = std::chrono::duration<double>(t1 - t0).count();
        periodSeconds += periodTime;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(periodTime);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = benchmark::Counter(1000 * floorSeconds / n);
    state.counters["ratio"] = benchmark::Counter(floorSeconds > 0 ? periodSeconds / floorSeconds : 0);
    state.counters["read_ms"] = benchmark::Counter(1000 * readSeconds / n);
    state.counters["paint_ms"] = benchmark::Counter(1000 * paintSeconds / n);
    state.counters["share_of_P"] = benchmark::Counter(periodSeconds / n / period);
    files.resetArgs();
    gChOpens.clear();
}
BENCHMARK(BM_Period)
    ->Name("period")
    ->Arg(30)
    ->Arg(100)
    ->Arg(368)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The OpenGL request of the plot is noted once per plot; keep the table clean.
    qputenv("QT_LOGGING_RULES", "default.debug=false;qt.qpa.*=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
