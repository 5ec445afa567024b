#pragma once

#include "ModelBase.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The settings file of the measure screen ("config/measure.conf", whose keys
// the measure control owns) and the recording-time forecast: how long a
// continuous recording can last on the free space of the buffer folder, and
// how many samples per channel the next run takes. The recording engine
// sizes its buffer files from that count.
//
// GUI thread only.
class MeasureModel : public ModelBase
{
    Q_OBJECT
public:
    // Bytes free on the file system of the buffer folder.
    using FreeSpaceSource = std::function<qint64()>;

    explicit MeasureModel(QObject *parent = nullptr);

    // A new record interval text; a text the time table lacks counts 0 s.
    void setRecordInterval(const QString &text);
    // 1 continuous, 0 specified time.
    void setRecordType(int type);
    // The specified recording time.
    void calcConnRecordTime(int day, int hour, int min, int sec);
    // The switched-on channels changed. During a run the forecast waits for
    // its end: the run's sample count is the one it started with.
    void chChange();
    void initUI();
    // A run started (true) or ended (false); at its end the buffer
    // folder's size is measured again.
    void setTestState(bool running);
    // A run is recording: its interval, length and record type are the ones
    // it started with until it ends.
    bool isTestRunning() const { return mTestRunning; }

    // KiB taken by the folder as "du -s" counts them; 0 for a missing
    // folder or an output that cannot be read.
    static qint64 getFolderSize(const QString &path);

    // Where the free space comes from (by default the file system that
    // holds BUFFER_PATH).
    void setFreeSpaceSource(const FreeSpaceSource &source);

signals:
    void sigMaxRecordTime(int day, int hour, int min, int sec);
    void sigRecordNum(qulonglong actualNum);

private:
    void forcastTime();
    void acturalTime();

    double mInterval = 0;
    quint64 mMaxTime = 0;
    quint64 mMaxDay = 0;
    quint64 mMaxHour = 0;
    quint64 mMaxMin = 0;
    quint64 mMaxSec = 0;
    quint64 mSpecTime = 0;
    quint64 mMaxCount = 0;
    int mRecordType = 1;
    qint64 mFolderKiB = 0;
    bool mTestRunning = false;
    bool mForecastDue = false;
    FreeSpaceSource mFreeSpace;
};
