#pragma once

#include "ChannelDescriber.h"
#include "DataHeader.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

// Where a manual save takes its samples from (the run's buffer files).
class SampleSource
{
public:
    virtual ~SampleSource();
    // Fills `row` with the samples at `index` of the header's channels, in
    // header order.
    virtual void readRow(quint64 index, float *row) = 0;
};

// One data file of a save (".qvd" or ".csv") with its splits. The save
// engine opens it under the save's name, writes the header at the first
// recorded sample and then one row per sample; the writer splits by size
// after a row and, when asked, by time, each split file opening with a
// complete header of its own.
//
// The current row holds one value per header channel; a value stays until it
// is set again, and every header (also a split file's) resets them to 0.
//
// A header and every row of writeRow() reach the file (the operating
// system's cache) before the call returns: a program that ends without
// closing the save (a crash, a kill) leaves every row written so far in the
// file; the "sync" at the save's end stores it for good. The rows of a
// manual range are collected in a small buffer and reach the file in blocks,
// as a buffered file would; size() counts them as written. Not thread-safe: the
// engine uses a save from one task at a time; only the setters of the next
// save's settings may be called meanwhile from the thread that calls open().
class DataFileWriter
{
public:
    enum Format { Qvd = 0, Csv = 1 };
    static constexpr qint64 kQvdSplitSize = Q_INT64_C(1073741824);
    static constexpr qint64 kCsvSplitSizePerChannel = 1048576;
    static constexpr int kBufferSize = 16384;

    using Progress = std::function<void(int percentage)>;

    // `describer` must outlive the writer; without one the headers carry
    // the channel names alone.
    explicit DataFileWriter(const ChannelDescriber *describer);
    ~DataFileWriter();
    DataFileWriter(const DataFileWriter &) = delete;
    DataFileWriter &operator=(const DataFileWriter &) = delete;

    // Settings of the next save: open() takes them over, so the settings
    // page may change them (GUI thread) while a save is being written.
    void setFormat(int format); // 1 ".csv", anything else ".qvd"
    // Format of the save being written.
    Format format() const { return mFormat; }
    // Text files keep only the rows whose index is a multiple of `factor`.
    void setDecimation(bool on, int factor);
    // Auto files: a new file every `seconds` of recorded time.
    void setTimeDivision(bool on, int seconds);
    // Replaces the format's split size (1 GiB, or 1 MiB per channel); 0
    // restores it.
    void setSizeLimit(qint64 bytes);

    // Starts a save: opens `folder`/`fileName` write-only, truncating.
    bool open(const QString &folder, const QString &fileName);
    // Writes the full header of the format and resets the row; the first
    // header of a save also fixes its split size. Split files repeat it.
    bool writeHeader(const DataHeader &head);

    // Columns count from 0 in header order; others are ignored.
    void setValue(int column, float value)
    {
        if (column >= 0 && size_t(column) < mRow.size())
            mRow[size_t(column)] = value;
    }
    // A channel that is not in the header is ignored.
    void setValue(const QString &chName, float value);
    const std::vector<float> &row() const { return mRow; }

    // Writes the current row as sample `index` (time = index × interval),
    // unless decimation drops it, to the file at once, then splits when the
    // file has reached its size. False once anything could not be written.
    bool writeRow(quint64 index);
    // Splits when time division is on and `rowsHandled` samples (the count
    // after the last row) have passed the current file's time.
    bool splitByTime(quint64 rowsHandled);
    // Writes samples `start` to `end` (inclusive) from `source`, reporting
    // the finished percentage whenever it changes.
    bool writeRange(SampleSource &source, quint64 start, quint64 end,
                    const Progress &progress = Progress());

    bool flush();
    // Writes what is buffered and closes the file; false when any write of
    // the save failed. A save that never got its header leaves no file.
    bool close();
    // As close(), but a file that a failed write left ending inside a row or
    // record is first cut back to its last whole one (when it can still be
    // changed), so that readers only ever see whole rows.
    bool closeWhole();

    // Asked before a split file is created; a false answer (the volume the
    // save started on is gone) fails the split instead of creating the file
    // elsewhere.
    using SplitGuard = std::function<bool()>;
    void setSplitGuard(SplitGuard guard) { mSplitGuard = std::move(guard); }

    bool isOpen() const { return mFile.isOpen(); }
    bool hasError() const { return mError; }
    QString folder() const { return mFolder; }
    QString firstFileName() const { return mFirstName; }
    QString fileName() const { return mFileName; }
    QString filePath() const;
    // Bytes of the current file, buffered rows included.
    qint64 size() const { return mWritten + qint64(mUsed); }
    qint64 sizeLimit() const;
    // Number of the next split (1 until the first split).
    int splitNumber() const { return mSplitNumber; }
    QStringList channels() const { return mHead.channels; }

private:
    QString pathOf(const QString &fileName) const;
    bool openFile(const QString &fileName);
    bool append(const char *data, int size);
    bool divideFile();
    QString freeSplitName();
    bool writeRowUnchecked(quint64 index);
    qint64 wholeLength(qint64 actual) const;

    struct Settings
    {
        Format format = Qvd;
        bool decimation = false;
        int decimationFactor = 2;
        bool timeDivide = false;
        int divideSeconds = 0;
        qint64 sizeLimit = 0;
    };

    const ChannelDescriber *mDescriber = nullptr;
    Settings mNext;
    // The save being written.
    Format mFormat = Qvd;
    bool mDecimation = false;
    int mDecimationFactor = 2;
    bool mTimeDivide = false;
    int mDivideSeconds = 0;
    qint64 mSizeLimitSetting = 0;

    QFile mFile;
    QString mFolder;
    QString mFirstName;
    QString mFileName;
    bool mError = false;
    bool mHeaderWritten = false;
    DataHeader mHead;
    QHash<QString, int> mColumns;
    std::vector<float> mRow;
    // Where setValue(name) looks first.
    int mNextColumn = 0;
    qint64 mSizeLimit = kQvdSplitSize;
    int mSplitNumber = 1;
    int mLastSplitName = 0;
    int mMaxRowSize = 0;
    // Bytes of the current file's header.
    qint64 mHeaderBytes = 0;
    SplitGuard mSplitGuard;

    std::vector<char> mBuffer;
    size_t mUsed = 0;
    qint64 mWritten = 0;
};
