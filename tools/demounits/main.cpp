// korvanta_demo_units: the units of a demonstration instrument, for trying the
// program without its hardware. `scripts/run.sh --demo` starts it before the
// program, under the same target root (KORVANTA_ROOT) and application folder
// (KORVANTA_APP_DIR), and ends it with SIGTERM when the program has ended.
//
// It plugs into the root what the instrument's slots and ports would hold:
//   slot 1 ("Unit1"): a 30-channel card on voltage inputs, each channel a
//     waveform of its own (sine, triangle, square, saw tooth, slower sines);
//   slot 2 ("Unit2"): a 30-channel card on type K thermocouples reading a
//     room that drifts around 23 °C;
//   the pulse port: a pulse unit counting a few pulses per sample.
// On the first start (no "config/channel.conf" yet) it also leaves the
// settings a first-time user would: a few channels of each unit on, a record
// interval of 100 ms, no automatic start, auto save off with its folder on the
// internal storage, which is a volume of its own as on the instrument.

#include "CardSimulator.h"
#include "DemoPulseUnit.h"
#include "TestRoot.h"
#include "UnitFile.h"

#include "GlobalConst.h"
#include "board/M4180Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <atomic>
#include <cmath>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr double Pi = 3.14159265358979323846;
// Sample intervals by the 1-based index of the card's interval command.
const double INTERVALS[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10 };

const QStringList VOLTAGE_ON = { "U1-1", "U1-2", "U1-3", "U1-4" };
const QStringList THERMO_ON = { "U2-1", "U2-2" };
const QStringList PULSE_ON = { "P1" };

int gSignalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    (void)!::write(gSignalPipe[1], &byte, 1);
}

// A card's clock: the sample interval the instrument last set, so that a
// waveform keeps its period whatever the interval.
struct CardClock
{
    std::atomic<double> interval { 0.1 };

    void follow(CardSimulator &card)
    {
        QObject::connect(&card, &CardSimulator::commandReceived, &card,
            [this](int code, const QByteArray &payload) {
                const int index = payload.isEmpty() ? 0 : quint8(payload.at(0));
                if (code == 0x20 && index >= 1 && index <= 10)
                    interval.store(INTERVALS[index - 1]);
            },
            Qt::DirectConnection);
    }
    // The time of a card sample in seconds; a frame holds 100 ms of samples
    // below 100 ms, one sample from 100 ms on.
    double time(quint32 frame, int block) const
    {
        const double t = interval.load();
        const int blocks = t < 0.1 ? int(std::floor(0.1 / t + 1e-9)) : 1;
        return (double(frame) * blocks + block) * t;
    }
};

// Volts of voltage channel `channel` at time t: the first four channels show
// the usual test waveforms, the others slower sines of their own phase.
double voltsAt(int channel, double t)
{
    const double phase = std::fmod(t / 4.0, 1.0); // a 4 s period
    switch (channel) {
    case 1:
        return 5.0 * std::sin(2 * Pi * phase);
    case 2:
        return phase < 0.5 ? -4.0 + 16.0 * phase : 12.0 - 16.0 * phase;
    case 3:
        return phase < 0.5 ? 3.0 : -3.0;
    case 4:
        return -2.0 + 4.0 * phase;
    default:
        return 1.5 * std::sin(2 * Pi * (t / 20.0 + channel / 30.0));
    }
}

// Degrees of thermocouple channel `channel` at time t, as the EMF a type K
// couple gives against a 25.0 °C reference junction (about 40.7 µV per kelvin
// at room temperature).
qint32 thermoWord(int channel, double t)
{
    const double celsius = 23.0 + 0.1 * channel + 0.6 * std::sin(2 * Pi * (t / 60.0 + channel / 10.0));
    const double microvolts = (celsius - 25.0) * 40.7;
    return qint32(std::lround(microvolts)); // raw words are microvolts
}

bool writeJson(const QString &appDir, const QString &file, const QJsonObject &object)
{
    QFile out(appDir + QLatin1Char('/') + file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(QJsonDocument(object).toJson()) > 0;
}

// The two cards' unit files, as the program writes them once the cards have
// registered: voltage channels on the 10 V range, thermocouples of type K.
void writeCardFiles()
{
    M4180Module voltage(1);
    voltage.setFilePath(QStringLiteral("config/Unit1.conf"));
    for (const QString &name : voltage.channelName()) {
        {
            UnitWriteLocker lock(&voltage);
            ChMessage *ch = voltage.channelMessage(name);
            ch->inputType = code(InputType::Voltage);
            ch->voltage->range = 10.0;
            ch->voltage->display.decimalsPlace = RANGE_VOLTAGE_DEC.value(QStringLiteral("10V"));
            ch->voltage->display.units = QStringLiteral("V");
        }
        voltage.setRangeGear(name);
    }
    writeUnitFile(voltage);

    M4180Module thermo(2);
    thermo.setFilePath(QStringLiteral("config/Unit2.conf"));
    for (const QString &name : thermo.channelName()) {
        {
            UnitWriteLocker lock(&thermo);
            thermo.channelMessage(name)->inputType = code(InputType::Tc);
        }
        thermo.setRangeGear(name);
    }
    writeUnitFile(thermo);
}

bool seedSettings(const QString &rootDir, const QString &appDir)
{
    if (!QDir().mkpath(appDir + QStringLiteral("/config")))
        return false;
    writeCardFiles();
    QJsonObject channels { { QStringLiteral("Unit1"), 0 }, { QStringLiteral("Unit2"), 0 } };
    for (const QString &name : VOLTAGE_ON + THERMO_ON + PULSE_ON)
        channels.insert(name, true);
    bool ok = writeJson(appDir, QStringLiteral("config/measure.conf"),
        { { QStringLiteral("recordInterval"), QStringLiteral("100ms") } });
    ok = writeJson(appDir, QStringLiteral("config/system.conf"),
             { { QStringLiteral("autoStartMeas"), false } })
        && ok;
    ok = writeJson(appDir, QStringLiteral("config/save.conf"),
             { { QStringLiteral("autoIsSave"), false },
                 { QStringLiteral("autoSavePath"), QStringLiteral("LOCAL/") } })
        && ok;
    // Internal storage is a volume of its own, as on the instrument, so that
    // an auto save there finds room to write into.
    ok = QDir().mkpath(rootDir + QStringLiteral("/LOCAL")) && ok;
    ok = writeBytes(rootDir + QStringLiteral("/proc/self/mounts"),
             "/dev/root / ext4 rw 0 0\n"
             "proc /proc proc rw 0 0\n"
             "/dev/mmcblk0p7 /LOCAL ext4 rw 0 0\n")
        && ok;
    // The channel switches last: their file says the demonstration is set up.
    return writeJson(appDir, QStringLiteral("config/channel.conf"), channels) && ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString rootDir = QString::fromLocal8Bit(qgetenv("KORVANTA_ROOT"));
    const QString appDir = QString::fromLocal8Bit(qgetenv("KORVANTA_APP_DIR"));
    if (rootDir.isEmpty() || appDir.isEmpty()) {
        qCritical("korvanta_demo_units: KORVANTA_ROOT and KORVANTA_APP_DIR must name the "
                  "program's target root and application folder");
        return 2;
    }
    if (!QFileInfo::exists(appDir + QStringLiteral("/config/channel.conf"))
        && !seedSettings(rootDir, appDir)) {
        qCritical("korvanta_demo_units: could not write the first settings in %s",
            qPrintable(appDir));
        return 1;
    }
    QDir().mkpath(rootDir + QStringLiteral("/dev"));

    // SIGTERM, SIGINT and SIGHUP end the units through the event loop, so
    // that the pty pairs and threads are taken down in order.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return 1;
    QSocketNotifier quitNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        std::signal(sig, onSignal);

    CardSimulator voltage(rootDir, 0);
    CardSimulator thermo(rootDir, 1);
    voltage.setInfo({ "M4180", "30", "DEMO-V", "20260001", "V1.00" });
    thermo.setInfo({ "M4180", "30", "DEMO-TC", "20260002", "V1.00" });
    CardClock voltageClock;
    CardClock thermoClock;
    voltageClock.follow(voltage);
    thermoClock.follow(thermo);
    voltage.setRawWordFunction([&voltageClock](quint32 frame, int block, int channel) {
        return qint32(std::lround(voltsAt(channel, voltageClock.time(frame, block)) * 1e6));
    });
    thermo.setRawWordFunction([&thermoClock](quint32 frame, int block, int channel) {
        return thermoWord(channel, thermoClock.time(frame, block));
    });
    DemoPulseUnit pulse([](int channel, qint64 n) {
        return quint16(5 * channel + 4 + std::lround(3 * std::sin(2 * Pi * n / 50.0)));
    });

    const QString farEnds = QFileInfo(rootDir).absolutePath() + QStringLiteral("/cardsim");
    QDir().mkpath(farEnds);
    if (!voltage.start() || !thermo.start()
        || !pulse.start(rootDir + QStringLiteral("/dev/ttyS1"), farEnds + QStringLiteral("/pulse"))) {
        qCritical("korvanta_demo_units: the units could not be plugged in under %s "
                  "(is socat installed?)",
            qPrintable(rootDir));
        return 1;
    }
    // run.sh starts the program once this line is out.
    fprintf(stdout, "demo units ready: voltage card in slot 1, thermocouple card in slot 2, "
                    "pulse unit\n");
    fflush(stdout);
    return app.exec();
}
