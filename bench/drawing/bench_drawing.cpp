// The waveform plot's share of a drawing period: a data update of every
// trace and one full replot, software raster at the screen's 1024 × 600.
// The floor, measured in the same iterations, is a bare QCustomPlot with
// as many graphs, the same points, pens and antialiasing, given the points
// with setData and replotted; the plot's extra is its channel labels, the
// hidden value axes, the cursors and the trigger mark.
#include "wave/WaveCursor.h"
#include "wave/WaveMainPlot.h"

#include <QApplication>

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
