// Every subsystem logs through one handler; a message must cost little next
// to the record path it may be called from.
#include "MessageLog.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

static void BM_FormatLine(benchmark::State &state)
{
    const QMessageLogContext context("src/data/DataConversion.cpp", 123, "f", "default");
    const QString text = QStringLiteral("frame crc error on Unit2");
    for (auto _ : state)
        benchmark::DoNotOptimize(formatLogLine(QtInfoMsg, context, text));
}
BENCHMARK(BM_FormatLine);

static void BM_LogMessageToFile(benchmark::State &state)
{
    static QTemporaryDir dir;
    qputenv("KORVANTA_APP_DIR", QFile::encodeName(dir.path()));
    // The console echo goes nowhere while measuring, so the file append is
    // what is measured; the report's standard output comes back afterwards.
    std::fflush(stdout);
    const int console = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const QMessageLogContext context("src/data/DataConversion.cpp", 123, "f", "default");
    const QString text = QStringLiteral("frame crc error on Unit2");
    for (auto _ : state)
        myMessageOutput(QtInfoMsg, context, text);
    std::fflush(stdout);
    ::dup2(console, STDOUT_FILENO);
    ::close(console);
    ::close(null);
}
BENCHMARK(BM_LogMessageToFile);

BENCHMARK_MAIN();
