#pragma once

// What an earlier use of the instrument leaves behind for the end-to-end
// tests of the real program, and how they read its results.
//
// writeSettings() writes, in a TestRoot's application folder, the settings
// files a user would have left: the card's unit file "config/Unit1.conf" and
// the wave-math file "config/WaveMath.conf" written by the unit modules
// themselves, "config/channel.conf" and the control files as JSON, and, in
// the root, a mount table that lists "/LOCAL" as a volume so that an auto save
// there has free space to write into.
//
// The card (CardSimulator in slot 1) sends a ramp on each channel: channel c
// starts at its own offset and rises by its own step every sample, never
// reaching 0 within a run, so a lost, doubled or reordered sample shows in
// the data and the written part of a buffer file ends at its last non-zero
// sample.

#include "CardSimulator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class TestRoot;

namespace e2e {

// Channels U1-1 … U1-4 (10 V range) and W1 (2 × U1-1) are on.
const QStringList &openChannels();
constexpr double kRange = 10.0; // volts
// The decimals the display of an open channel shows.
int displayDecimals(const QString &channel);

// ---- the ramp the card sends ----------------------------------------------
// Raw word of card channel `channel` (1..30) at its sample number `n` (0 is
// the first sample after the card's start).
qint32 rampWord(int channel, qint64 n);
// That word as the program records it: its conversion on the 10 V range.
float rampValue(int channel, qint64 n);
// The sample number of `value` on the ramp of `channel`; -1 when the ramp
// does not pass through that exact value.
qint64 rampIndexOf(int channel, float value);
// For CardSimulator::setRawWordFunction; `blocksPerFrame` is the card's
// number of samples in one frame (1 at sample intervals of 100 ms and more).
CardSimulator::RawWordFunction rampWords(int blocksPerFrame = 1);

// The start trigger of U1-1: a rising level between the ramp's samples 30
// and 31 (about three seconds after the card started).
constexpr qint64 kTriggerSample = 31;
double triggerLevel();
// Alarm 1 of U1-2, "at or above": a level between the ramp's samples 50 and
// 51, after the trigger and before a five-second run ends.
constexpr qint64 kAlarmSample = 51;
double alarmLevel();

// ---- settings ---------------------------------------------------------------
struct Options
{
    // "config/trigger.conf": "trigSwitch", "trigTiming" 0, "preTrigSec"; the
    // unit file holds U1-1's start trigger either way.
    bool trigger = true;
    int preTrigSec = 1;
    // "config/measure.conf": "recordInterval", "recordType" 0, "recordTimeSec".
    QString recordInterval = QStringLiteral("100ms");
    int recordTimeSec = 5;
    // "config/alarm.conf" "alarmSwitch" and "alarmBuzzer"; the unit file holds
    // U1-2's alarm 1 either way.
    bool alarm = true;
    // "config/system.conf" "autoStartMeas".
    bool autoStart = true;
    // "config/save.conf": "autoIsSave", "autoSavePath" "LOCAL/",
    // "autoFileSaveType" (0 ".qvd", 1 ".csv").
    bool autoSave = true;
    int autoFileSaveType = 1;
    // "config/wave.conf" "timeDiv"; empty: no wave settings file.
    QString timeDiv;
    // "config/operation.conf": when not 0, "numCalcSwitch" true and row 1 of
    // the calculation table of this type (3 is "Maximum").
    int calcRow1Type = 0;
};

// Writes every file; false (with a warning naming the file) when one could
// not be written. Call it before the program starts.
bool writeSettings(const TestRoot &root, const Options &options = Options());

// The real folder the auto save writes into ("/LOCAL" of the root).
QString localDisk(const TestRoot &root);

// ---- results ----------------------------------------------------------------
// Every sample slot of "buffer/<channel>.dat" (a native float each), written
// or not; empty when the file cannot be read.
QVector<float> bufferSamples(const TestRoot &root, const QString &channel);
// The written samples: the slots up to the last one that is not 0.
int writtenCount(const QVector<float> &samples);

// The words the front-panel attribute received, one per write, from what a
// reader of the attribute's FIFO got: writes carry no line end, and every
// word starts with "0x".
QList<QByteArray> panelWords(const QByteArray &stream);

// The front-panel attribute of a test root as a FIFO, read by the test. The
// hub opens the attribute without waiting for a reader, so the reading end
// is opened first, before the program starts.
class FrontPanelReader
{
public:
    FrontPanelReader() = default;
    ~FrontPanelReader();
    FrontPanelReader(const FrontPanelReader &) = delete;
    FrontPanelReader &operator=(const FrontPanelReader &) = delete;

    // Makes the FIFO in `root` and opens its reading end; false on failure.
    bool open(const TestRoot &root);
    // Takes what has come since the last call; returns all received so far.
    const QByteArray &read();
    const QByteArray &received() const { return mReceived; }

private:
    int mFd = -1;
    QByteArray mReceived;
};

} // namespace e2e
