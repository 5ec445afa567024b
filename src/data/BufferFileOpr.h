#pragma once

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

typedef float data_type;

// The sample buffer files of a measurement run: one file per switched-on
// channel in BUFFER_PATH ("<channel>.dat"), sample i as a native float at
// byte 4 * i, no header. Samples are appended through a memory-mapped write
// window and read back through a separate read window of the same file, so
// a written sample is readable at once. One lock serialises every call; the
// writer is the record task, the readers are the drawing tasks, the manual
// calculation and saving.
class BufferFileOpr
{
public:
    BufferFileOpr();
    ~BufferFileOpr();
    BufferFileOpr(const BufferFileOpr &) = delete;
    BufferFileOpr &operator=(const BufferFileOpr &) = delete;

    // Length of every file of the next run, from 4 x the run's maximum number
    // of samples per channel: rounded up to whole KiB, at least one window.
    // One sample more than the byte count asks for is always room in the
    // file, as a run records its sample numbers 0 to its record number.
    void setFileSize(quint64 bytes);
    void setMaxDataNum(quint64 num);
    quint64 getMaxDataNum() const;

    // Empties the buffer folder (creating it when missing).
    void rmBufferDir();
    // Creates (truncating) the files of the channels of gChOpens; false when
    // a file cannot be created, leaving the channels before it open.
    bool initFile();
    void writeData(const QString &chName, data_type value);
    // writeData for every channel of one sample, under one lock.
    void writeSample(const QMap<QString, data_type> &sample);
    data_type getData(const QString &chName, quint64 index);
    // The samples `indexes` of one channel, each as the call above gives it,
    // under one lock and one look-up of the channel: a screen's read-back is
    // hundreds of samples of hundreds of channels.
    QList<double> getData(const QString &chName, const QVector<quint64> &indexes);
    QStringList getAllSaveChannel() const;
    bool isExistCh(const QString &chName) const;
    // Unmaps and closes every file; the files stay on disk.
    void resetArgs();

    static constexpr int kBlockSize = 1024 * 1024;
    static constexpr int kBlockSamples = kBlockSize / int(sizeof(data_type));

private:
    // One channel's file with its write and read windows.
    struct Channel
    {
        QFile *file = nullptr;
        uchar *write = nullptr;
        uchar *read = nullptr;
        // Samples each window holds: a window is shorter than mBlockSize at
        // the end of the file, and 0 when it could not be mapped.
        qint64 writeLen = 0;
        qint64 readLen = 0;
        int curDataNum = 0; // next sample's place in the write window
        int curBlockNum = 1; // 1-based number of the write window
        qint64 readBlockNum = -1; // the read window's block, -1 none
    };
    // Where one channel's read window lives; valid while the lock is held
    // and no file is opened or closed.
    struct ReadCursor
    {
        const QString *name = nullptr;
        Channel *channel = nullptr;
    };
    void writeLocked(const QString &chName, Channel &ch, data_type value);
    // False (logged) for a channel without a file or before its first sample.
    bool readCursorLocked(const QString &chName, quint64 firstIndex, ReadCursor *cursor);
    data_type readLocked(const ReadCursor &cursor, quint64 index);
    void resetArgsLocked();
    // Maps window `block` (0-based) of the channel's file, clipped to the
    // file's end; null (and 0 samples) when nothing of it lies in the file.
    uchar *mapBlock(QFile *file, qint64 block, qint64 *samples) const;

    QStringList mSaveChannels;
    QMap<QString, Channel> mChannels;
    const int mBlockSize = kBlockSize;
    mutable QMutex mMutex;
    quint64 mFileSize = kBlockSize;
    quint64 mMaxDataNum = 0;
    // Length of the files that are open now (mFileSize at their creation).
    qint64 mOpenFileSize = 0;
};
