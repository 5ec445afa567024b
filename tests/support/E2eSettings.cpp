/*
 * Prepares the disk state an end-to-end run starts from and decodes what the run leaves behind.
 * The ramp functions are the shared basis: rampWord() gives the raw word to send, rampValue()
 * converts it, and the trigger and alarm levels are computed from those values, so the settings
 * written and the data expected cannot drift apart. writeSettings() lets the two unit modules
 * write their own files, then adds the JSON files and the mount table. The remaining functions
 * turn a buffer file or the front panel's byte stream back into samples and words.
 */
#include "E2eSettings.h"

#include "TestRoot.h"
#include "UnitFile.h"

#include "GlobalConst.h"
#include "board/M4180Module.h"
#include "board/WaveModule.h"
#include "data/DataConversion.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace e2e {

namespace {

const QString kUnitName = QStringLiteral("Unit1");
const QStringList kCardChannels = { QStringLiteral("U1-1"), QStringLiteral("U1-2"),
    QStringLiteral("U1-3"), QStringLiteral("U1-4") };

// 0.1 V per channel number, rising by 10 mV (channel 1) to 13 mV (channel 4)
// per sample: a five-minute run at 100 ms stays within the 10 V range.
qint32 offsetOf(int channel)
{
    // Raw words count millionths of a volt, the scale rampIndexOf() inverts: channel 2 starts at
    // 200000, which is 0.2 V.
    return 100000 * channel;
}
qint32 stepOf(int channel)
{
    // Each channel has its own slope, so samples of two channels that get swapped do not fit each
    // other's ramp: channel 1 rises by 10000 per sample, channel 4 by 13000.
    return 10000 + 1000 * (channel - 1);
}

// The level halfway between the ramp's samples n - 1 and n.
double between(int channel, qint64 n)
{
    // No sample equals a level that lies midway between two, so a rounding difference cannot move
    // the crossing to a neighbouring sample. n must be at least 1.
    return (double(rampValue(channel, n - 1)) + double(rampValue(channel, n))) / 2;
}

bool writeJson(const TestRoot &root, const QString &file, const QJsonObject &object)
{
    const QString path = root.appDir() + QLatin1Char('/') + file;
    if (writeBytes(path, QJsonDocument(object).toJson()))
        return true;
    qWarning("could not write %s", qPrintable(path));
    return false;
}

// The card's unit file as the module writes it: four channels on the 10 V
// range, sampling at the record interval, U1-1's start trigger and U1-2's
// level alarm.
bool writeCardFile(const TestRoot &root, const Options &options)
{
    // The module supplies the file format, and only the fields set here differ from what it starts
    // with. The lock is held just for the field changes; its scope ends before setRangeGear() and
    // writeUnitFile() are called. Success is judged by the file being present in the root's
    // application folder.
    M4180Module unit(1);
    unit.setFilePath(QStringLiteral("config/%1.conf").arg(kUnitName));
    for (const QString &name : kCardChannels) {
        {
            UnitWriteLocker lock(&unit);
            ChMessage *ch = unit.channelMessage(name);
            if (!ch || !ch->voltage)
                return false;
            ch->inputType = code(InputType::Voltage);
            ch->voltage->range = kRange;
            ch->voltage->display.decimalsPlace = displayDecimals(name);
            ch->voltage->display.units = QStringLiteral("V");
            // The limits come to 15 V and -15 V, outside the 10 V range.
            ch->trigger->upperLimit = 1.5 * kRange;
            ch->trigger->lowerLimit = -1.5 * kRange;
            if (name == QLatin1String("U1-1")) {
                ch->trigger->startSwitch = true;
                ch->trigger->startType = 0; // level
                ch->trigger->startSlop = 0; // rising
                ch->trigger->startLevel = triggerLevel();
            }
            if (name == QLatin1String("U1-2")) {
                AlarmArg &a = ch->alarms[0];
                a.type = 1; // level
                a.slope = 0; // at or above
                a.level = alarmLevel();
            }
        }
        unit.setRangeGear(name);
    }
    {
        UnitWriteLocker lock(&unit);
        // Looks the table up backwards, from the label to its number. A label the table does not
        // hold gives 0.1, while the label itself is still stored as given.
        unit.mSampleInterval = timeDiv.key(options.recordInterval, 0.1);
        unit.mSampleIntervalLabel = options.recordInterval;
    }
    writeUnitFile(unit);
    return QFile::exists(root.appDir() + QStringLiteral("/config/Unit1.conf"));
}

// W1 = 2 × U1-1 as four arithmetic operations.
bool writeWaveFile(const TestRoot &root)
{
    WaveModule wave;
    wave.setFilePath(QStringLiteral("config/WaveMath.conf"));
    {
        UnitWriteLocker lock(&wave);
        ChMessage *w1 = wave.channelMessage(QStringLiteral("W1"));
        if (!w1 || !w1->waveArgs)
            return false;
        WaveClacArgs &w = *w1->waveArgs;
        w.formulaType = 0;
        // The text and the list state the same formula and must be changed together: slot 0 holds
        // the factor, slot 1 the channel, and the other slots stay as freshFourOperList() made
        // them.
        w.fourOperFormula = QStringLiteral("2*U1-1");
        w.fourOperList = WaveClacArgs::freshFourOperList();
        w.fourOperList[0] = 2;
        w.fourOperList[1] = QStringLiteral("U1-1");
        w.units = QStringLiteral("V");
        w.decimalsPlace = displayDecimals(QStringLiteral("W1"));
    }
    writeUnitFile(wave);
    return QFile::exists(root.appDir() + QStringLiteral("/config/WaveMath.conf"));
}

} // namespace

int displayDecimals(const QString &channel)
{
    if (channel.startsWith(QLatin1Char('W')))
        return 3;
    // The key is the text form of kRange, so a change of range has to be made in both places.
    return RANGE_VOLTAGE_DEC.value(QStringLiteral("10V"));
}

const QStringList &openChannels()
{
    // Built on the first call from kCardChannels, so it must not be called while another file's
    // static objects are still being initialised.
    static const QStringList channels = kCardChannels + QStringList { QStringLiteral("W1") };
    return channels;
}

qint32 rampWord(int channel, qint64 n)
{
    // The sum is formed in 64 bits because n is 64 bits wide, then narrowed. It fits a qint32 on
    // channel 1 up to n = 214738, and on steeper channels for fewer samples.
    return qint32(offsetOf(channel) + stepOf(channel) * n);
}

float rampValue(int channel, qint64 n)
{
    // Uses the program's conversion instead of a division by 1e6, which is what lets rampIndexOf()
    // compare floats with ==.
    return DataConversion::voltageValue(DataConversion::dataSwap(rampWord(channel, n)), kRange);
}

qint64 rampIndexOf(int channel, float value)
{
    // Inverts the ramp to get a near sample number, then tries it and both neighbours for an exact
    // match, since the float has lost some digits. For 0.233 on channel 2, (233000 - 200000) /
    // 11000 gives 3, so 2, 3 and 4 are tried. A value well below the offset gives a negative
    // guess, the loop does not run and the result is -1.
    const qint64 guess
        = std::llround((double(value) * 1e6 - offsetOf(channel)) / double(stepOf(channel)));
    for (qint64 n = qMax<qint64>(0, guess - 1); n <= guess + 1; ++n) {
        if (rampValue(channel, n) == value)
            return n;
    }
    return -1;
}

CardSimulator::RawWordFunction rampWords(int blocksPerFrame)
{
    // Numbers samples continuously across frames, with frames and blocks counted from 0: at 5
    // blocks per frame, frame 3, block 2 is sample 17. The cast comes before the product so that
    // it cannot wrap at 32 bits.
    return [blocksPerFrame](quint32 frame, int block, int channel) {
        return rampWord(channel, qint64(frame) * blocksPerFrame + block);
    };
}

double triggerLevel()
{
    // Samples 30 and 31 of channel 1 are 0.40 V and 0.41 V, so the level is about 0.405 V.
    return between(1, kTriggerSample);
}
double alarmLevel()
{
    // Samples 50 and 51 of channel 2 are 0.750 V and 0.761 V, so the level is about 0.7555 V.
    return between(2, kAlarmSample);
}

QString localDisk(const TestRoot &root)
{
    return root.path(QStringLiteral("/LOCAL"));
}

bool writeSettings(const TestRoot &root, const Options &options)
{
    // In each step below the write stands to the left of "&& ok", so it runs even after an earlier
    // failure and one call reports every JSON file that could not be written.
    bool ok = writeCardFile(root, options);
    ok = writeWaveFile(root) && ok;

    // The unit's entry is a number, while each channel's entry is a switch.
    QJsonObject channels { { kUnitName, 0 } };
    for (const QString &name : openChannels())
        channels.insert(name, true);
    ok = writeJson(root, QStringLiteral("config/channel.conf"), channels) && ok;

    ok = writeJson(root, QStringLiteral("config/measure.conf"),
             { { QStringLiteral("recordInterval"), options.recordInterval },
                 { QStringLiteral("recordType"), 0 }, { QStringLiteral("recordTimeDay"), 0 },
                 { QStringLiteral("recordTimeHour"), 0 }, { QStringLiteral("recordTimeMin"), 0 },
                 { QStringLiteral("recordTimeSec"), options.recordTimeSec } })
        && ok;
    ok = writeJson(root, QStringLiteral("config/trigger.conf"),
             { { QStringLiteral("trigSwitch"), options.trigger },
                 { QStringLiteral("trigTiming"), 0 },
                 { QStringLiteral("preTrigSec"), options.preTrigSec } })
        && ok;
    ok = writeJson(root, QStringLiteral("config/alarm.conf"),
             { { QStringLiteral("alarmSwitch"), options.alarm },
                 { QStringLiteral("alarmBuzzer"), options.alarm } })
        && ok;
    ok = writeJson(root, QStringLiteral("config/system.conf"),
             { { QStringLiteral("autoStartMeas"), options.autoStart } })
        && ok;
    ok = writeJson(root, QStringLiteral("config/save.conf"),
             { { QStringLiteral("autoIsSave"), options.autoSave },
                 { QStringLiteral("autoSavePath"), QStringLiteral("LOCAL/") },
                 { QStringLiteral("autoFileSaveType"), options.autoFileSaveType } })
        && ok;
    if (!options.timeDiv.isEmpty())
        ok = writeJson(root, QStringLiteral("config/wave.conf"),
                 { { QStringLiteral("timeDiv"), options.timeDiv } })
            && ok;
    if (options.calcRow1Type != 0) {
        // The table has ten rows: the requested type first, then nine of type 0.
        QJsonArray rows;
        rows.append(QJsonObject { { QStringLiteral("type"), options.calcRow1Type } });
        for (int r = 1; r < 10; ++r)
            rows.append(QJsonObject { { QStringLiteral("type"), 0 } });
        ok = writeJson(root, QStringLiteral("config/operation.conf"),
                 { { QStringLiteral("numCalcSwitch"), true },
                     { QStringLiteral("numCalcTable"), rows } })
            && ok;
    }

    // Internal storage is a volume of its own, as on the instrument.
    ok = root.writeFile(QStringLiteral("/proc/self/mounts"),
             "/dev/root / ext4 rw 0 0\n"
             "proc /proc proc rw 0 0\n"
             "/dev/mmcblk0p7 /LOCAL ext4 rw 0 0\n")
        && ok;
    // The mount table only names the volume; the folder must exist too, and it is the one
    // localDisk() returns.
    ok = root.makeDir(QStringLiteral("/LOCAL")) && ok;
    return ok;
}

QVector<float> bufferSamples(const TestRoot &root, const QString &channel)
{
    const QByteArray data
        = readBytes(root.appDir() + QStringLiteral("/buffer/") + channel + QStringLiteral(".dat"));
    // The integer division drops an incomplete float at the end: 10 bytes give 2 samples.
    QVector<float> samples(data.size() / int(sizeof(float)));
    if (!samples.isEmpty())
        std::memcpy(samples.data(), data.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

int writtenCount(const QVector<float> &samples)
{
    // Only zeros at the end are cut: 0.1, 0, 0.2, 0, 0 counts as 3. This relies on the recorded
    // signal not ending in a real 0.
    int n = samples.size();
    while (n > 0 && samples.at(n - 1) == 0.0f)
        --n;
    return n;
}

QList<QByteArray> panelWords(const QByteArray &stream)
{
    QList<QByteArray> words;
    int at = stream.indexOf("0x");
    while (at >= 0) {
        // The search resumes behind the current prefix, and the next prefix ends the word:
        // "0x010x02" gives "0x01" and "0x02". The last word runs to the end of the stream, so it
        // may still be incomplete if more is to come.
        const int next = stream.indexOf("0x", at + 2);
        words.append(stream.mid(at, next < 0 ? -1 : next - at));
        at = next;
    }
    return words;
}

FrontPanelReader::~FrontPanelReader()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool FrontPanelReader::open(const TestRoot &root)
{
    const QString attribute
        = root.path(QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol"));
    // One reader serves one FIFO: a second call after a success returns false and leaves the open
    // descriptor alone.
    if (mFd >= 0 || !makeFifo(attribute))
        return false;
    // With O_NONBLOCK the reading end of a FIFO opens at once, though no writer exists yet;
    // without it the call would wait for one.
    mFd = ::open(QFile::encodeName(attribute).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return mFd >= 0;
}

const QByteArray &FrontPanelReader::read()
{
    char buf[256];
    ssize_t n;
    // Ends when the FIFO is empty or no writer has it open; neither is treated as an error. The
    // returned reference is to the growing buffer, so a later call changes what it shows.
    while (mFd >= 0 && (n = ::read(mFd, buf, sizeof buf)) > 0)
        mReceived.append(buf, int(n));
    return mReceived;
}

} // namespace e2e
