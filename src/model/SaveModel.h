#pragma once

#include "ModelBase.h"
#include "base/PortLinks.h"
#include "base/UnitLookup.h"
#include "platform/Volumes.h"
#include "save/ChannelDescriber.h"
#include "save/DataFileWriter.h"
#include "save/SaveNaming.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class BufferFileOpr;
class ChannelModel;
class QQuickWindow;

// The two kinds of save; the kind argument of the engine's operations.
enum SaveType : int {
    SAVE_AUTO = 0,
    SAVE_MANUAL = 1,
};

// The save engine: automatic data files during a run, the run's numeric
// results at its end, and manual waveform, screenshot and numeric-result
// saves.
//
// Threads: the setters, autoSaveStart, autoSaveEnd, setDataNum, numCalcData,
// onManualSave and screenShot run on the GUI thread; setTrigTime,
// autoSaveHeadMsg and the pre-trigger rows on the record task; autoSaveData
// and autoSaveDataToFile on the per-sample tasks (which never overlap); the
// manual waveform and numeric saves on one pool task. A run's auto save
// takes its settings and its channel list at autoSaveStart, so changes made
// during the run apply to the next one. One mutex (uncontended on the record
// path) covers a row's write and the end of the auto save, so a failed write,
// a run's stop and a row never meet.
class SaveModel : public ModelBase
{
    Q_OBJECT
public:
    // The free bytes of a volume (before the reserve is taken off).
    using FreeSpaceFunction = std::function<qint64(const platform::Volume &)>;

    explicit SaveModel(QObject *parent = nullptr);
    ~SaveModel() override;

    // ---- settings (GUI thread; kind 0 auto, 1 manual) ----
    // A path loses one trailing "/".
    void setSavePath(int kind, QString path);
    // The auto-save path names a disk that is not there (ejected or pulled):
    // a run then says so instead of calling its path empty or wrong.
    void setAutoSaveDiskGone(bool gone) { mAutoSaveDiskGone = gone; }
    void setFileNameType(int kind, int type);
    void setCustomFileName(int kind, QString name);
    // 0 ".qvd", 1 ".csv".
    void setFileFormat(int kind, int format);
    void setDecimation(int kind, bool on);
    void setDecimationFactor(int kind, int factor);
    void setAutoSaveSwitch(bool on);
    void setAutoFileDivide(bool on);
    void setDivideTime(int seconds);
    void setAutoSaveNumCalcSwtich(bool on);
    // 0 waveform, 1 image, 2 numeric results.
    void manualSaveType(const int &type);
    void setManualSaveRange(int range);
    // 1 continuous, 0 specified time.
    void setRecordType(int type);
    void setChannelModel(ChannelModel *model);
    // The ports a manual save tells it is under way; none until the owner
    // hands them in.
    void setPortLinks(const PortLinks &links) { mLinks = links; }

    // Grabs the window and saves the image as the manual save file; the
    // image save's answer to sigScreenShot (synchronous).
    void screenShot(QQuickWindow *win);

    // ---- run hooks, in the order a run calls them ----
    void setBufferFileOpr(BufferFileOpr *buffer);
    void setRecordInterval(double seconds);
    // Prepares and opens the auto file; false only when it cannot be opened
    // (the run is then not started). Refusals (no path, no folder, no
    // space) show their prompt without blocking and return true.
    bool autoSaveStart();
    // "yyyy-MM-dd hh:mm:ss.zzz" of the first recorded sample (record task).
    void setTrigTime(const QString &time);
    // The header, at the first recorded sample (record task).
    void autoSaveHeadMsg();
    // One channel's value of the current row; a channel the run's file has
    // no column for is ignored.
    void autoSaveData(const QString &channel, float value);
    // Writes the current row, splits, checks the free space.
    void autoSaveDataToFile();
    void autoSaveEnd();
    void setDataNum(qint64 num);
    // The run's numeric results; written at once when so set.
    void numCalcData(QPair<QStringList, QStringList> namesAndUnits, QList<double> values);

    // ---- cursors and trigger (GUI thread) ----
    void setPreTrigPoint(int seconds);
    void setCursorSwitch(bool on);
    void setCursorType(int type);

    // ---- queries ----
    // Free bytes of the volume holding `path`, the reserve taken off; 0 for
    // a path on no mounted volume.
    qint64 getDiskFreeSpace(const QString &path) const;
    // Bytes of the values a save is expected to write.
    qint64 getDataSize(SaveType kind) const;
    // The sample range of a manual waveform save, both ends inclusive;
    // end < start for an empty range.
    void manualSaveWaveRangeIndex(quint64 &start, quint64 &end) const;

    qint64 getDataNum() const { return mDataNum; }
    bool isAutoSaving() const { return mAutoSaving.load(); }
    quint64 getDivideRecords() const { return mDivideRecords; }

    // The volumes' free space (default: the mounted volume's statvfs).
    void setFreeSpaceFunction(FreeSpaceFunction function);
    // Bytes of a volume kept free (default 1 MiB).
    void setFreeSpaceReserve(qint64 bytes) { mFreeSpaceReserve = bytes; }

public slots:
    // Saves at once by the manual save type (root "savemanual()", the
    // front-panel "Quick Save").
    void onManualSave();
    // Cursor A and cursor B in seconds from the start of the record;
    // negative when not placed.
    void onCursorVal(double val, double valLink);

signals:
    // An image save asks the root window for a screenshot.
    void sigScreenShot();
    // A manual save ended: 1 success, 0 failure.
    void sigManualSaveEnd(int state);
    void sigManualSaveProgress(int percentage, QString fileNum);
    void sigManualSaveProgress(int percentage);
    // The auto save ended because its volume is full or cannot be written.
    void sigDiskFull();

private:
    // Waits for a running manual save task.
    void waitForManualSave();
    void onManualSaveEnd(int state);
    void onManualSaveProgress(int percentage, const QString &fileNum);
    void onDiskFull();

    qint64 freeOf(const platform::Volume &volume) const;
    void setSaveIndicator(bool on);
    static void syncDisks();
    DataHeader headerOf(const QStringList &channels) const;
    // Ends the auto save (auto mutex held): the file closed, cut back to
    // whole rows after a failed write, then "sync".
    void endAutoSaveLocked();
    // Ends the auto save after a failed write or a full volume (record path).
    void failAutoSaveLocked();
    DataHeader lockedHeaderOf(const QStringList &channels) const;
    bool writeNumCalc(const QString &filePath, const DataHeader &head, const QStringList &names,
        const QStringList &units, const QList<double> &values) const;
    // Refuses a manual save: busy window closed, modal prompt, indicator off.
    void refuseManualSave(int prompt, bool busyShown);

    // Whose units the headers describe (the registry's modualMessage).
    UnitLookup mUnitLookup;
    PortLinks mLinks;
    UnitChannelDescriber mDescriber;
    SaveNaming mNaming;
    FreeSpaceFunction mFreeSpace;

    BufferFileOpr *mBufferFileOpr = nullptr;
    ChannelModel *mChannelModel = nullptr;
    double mRecordInterval = 1.0;
    // Interval of the current or last run: the time column of its manual
    // saves and the cursors' sample positions.
    double mRunInterval = 1.0;
    QString mTrigTime;
    std::atomic<int> mPreTrigTime { 0 };
    int mRecordType = 1;
    qint64 mDataNum = 0;
    bool mCursorSwitch = false;
    int mCursorType = 1;
    double mCursorA = 0;
    double mCursorB = 0;
    qint64 mFreeSpaceReserve = 1048576;

    QString mAutoSavePath;
    bool mAutoSaveDiskGone = false;
    QString mManualSavePath;
    QString mAutoFileName;
    QString mManualFileName;
    QString mAutoCustomName;
    QString mManualCustomName;
    int mAutoFileNameType = 0;
    int mManualFileNameType = 0;
    int mAutoFileSaveType = 0;
    int mManualFileSaveType = 0;
    bool mAutoDecimation = false;
    bool mManualDecimation = false;
    int mAutoDecimationFactor = 2;
    int mManualDecimationFactor = 2;
    bool mAutoSaveSwitch = false;
    bool mAutoFileDivide = false;
    int mDivideSeconds = 0;
    quint64 mDivideRecords = 0;
    bool mAutoSaveNumCalc = false;
    int mManualSaveType = 0;
    int mManualSaveWaveRange = 0;

    QStringList mCalcNames;
    QStringList mCalcUnits;
    QList<double> mCalcValues;

    // ---- the running auto save ----
    // Covers mAutoWriter's rows and the end of the auto save, and mTrigTime.
    mutable QMutex mAutoMutex;
    std::atomic<bool> mAutoSaving { false };
    DataFileWriter mAutoWriter;
    // The run's columns: the switched-on channels at its start.
    QStringList mAutoChannels;
    platform::Volume mAutoVolume;
    quint64 mAutoRowIndex = 0;

    // ---- the manual save ----
    DataFileWriter mManualWriter;
    QFuture<void> mManualTask;
    // The image save's answer, set by screenShot during sigScreenShot.
    bool mShotSaved = false;
};
