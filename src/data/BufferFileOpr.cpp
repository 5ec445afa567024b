#include "BufferFileOpr.h"

#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>

#include <cstring>

BufferFileOpr::BufferFileOpr() = default;

BufferFileOpr::~BufferFileOpr()
{
    resetArgs();
}

void BufferFileOpr::setFileSize(quint64 bytes)
{
    // The run writes sample numbers 0 to its record number, one sample more
    // than 4 x record number bytes hold; keep room for it so the run's last
    // sample is stored like every other.
    const quint64 needed = bytes + sizeof(data_type);
    const quint64 rounded = (needed + 1023) / 1024 * 1024;
    QMutexLocker locker(&mMutex);
    mFileSize = qMax<quint64>(quint64(mBlockSize), rounded);
}

void BufferFileOpr::setMaxDataNum(quint64 num)
{
    QMutexLocker locker(&mMutex);
    mMaxDataNum = num;
}

quint64 BufferFileOpr::getMaxDataNum() const
{
    QMutexLocker locker(&mMutex);
    return mMaxDataNum;
}

void BufferFileOpr::rmBufferDir()
{
    QMutexLocker locker(&mMutex);
    // An unset folder would name the working directory: never empty that.
    if (BUFFER_PATH.isEmpty()) {
        qWarning() << "rmBufferDir"
                   << "buffer path is not set";
        return;
    }
    QDir(BUFFER_PATH).removeRecursively();
    if (!QDir(BUFFER_PATH).exists())
        QDir().mkpath(BUFFER_PATH);
}

uchar *BufferFileOpr::mapBlock(QFile *file, qint64 block, qint64 *samples) const
{
    *samples = 0;
    const qint64 offset = block * mBlockSize;
    const qint64 length = qMin<qint64>(mBlockSize, mOpenFileSize - offset);
    // Only whole samples inside the file are ever touched; a window past the
    // file's end would fault on first access.
    if (file == nullptr || length < qint64(sizeof(data_type)))
        return nullptr;
    uchar *window = file->map(offset, length);
    if (window != nullptr)
        *samples = length / qint64(sizeof(data_type));
    return window;
}

bool BufferFileOpr::initFile()
{
    QMutexLocker locker(&mMutex);
    resetArgsLocked();
    mSaveChannels.clear();
    mOpenFileSize = qint64(mFileSize);
    // The start may run off the GUI thread: read the list as a snapshot.
    const QStringList channels = chOpensSnapshot();
    for (const QString &name : channels) {
        auto *file = new QFile(BUFFER_PATH + QLatin1Char('/') + name + QStringLiteral(".dat"));
        if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            qWarning() << "open file in fileMap error" << name << file->errorString();
            delete file;
            return false;
        }
        // Mapped pages beyond the file's end fault on access, so a file that
        // cannot get its length is given up like one that cannot be opened.
        if (!file->resize(mOpenFileSize)) {
            qWarning() << "open file in fileMap error" << name << file->errorString();
            file->close();
            delete file;
            return false;
        }
        qint64 writeLen = 0;
        qint64 readLen = 0;
        uchar *write = mapBlock(file, 0, &writeLen);
        uchar *read = mapBlock(file, 0, &readLen);
        if (write == nullptr || read == nullptr)
            qWarning() << "initFile map error" << name << file->errorString();
        mSaveChannels.append(name);
        fileMap.insert(name, file);
        mWriteMap.insert(name, write);
        mReadMap.insert(name, read);
        mWriteLen.insert(name, writeLen);
        mReadLen.insert(name, readLen);
        mCurBlockNum.insert(name, 1);
        mCurDataNum.insert(name, 0);
        mReadBlockNum.insert(name, read != nullptr ? 0 : -1);
    }
    return true;
}

void BufferFileOpr::writeData(const QString &chName, data_type value)
{
    QMutexLocker locker(&mMutex);
    auto num = mCurDataNum.find(chName);
    if (num == mCurDataNum.end()) {
        qWarning() << "mCurDataNum does not contain chName" << chName;
        return;
    }
    auto window = mWriteMap.find(chName);
    // A sample whose place is not mapped (past the file's end, or a window
    // that failed to map) is dropped; it never lands on another's place.
    if (*window != nullptr && *num < mWriteLen.value(chName))
        std::memcpy(*window + qint64(*num) * qint64(sizeof(data_type)), &value, sizeof(value));
    ++*num;
    if (*num < mBlockSize / int(sizeof(data_type)))
        return;

    *num = 0;
    int &block = mCurBlockNum[chName];
    ++block;
    QFile *file = fileMap.value(chName);
    qint64 samples = 0;
    uchar *next = mapBlock(file, block - 1, &samples);
    if (next == nullptr && qint64(block - 1) * mBlockSize < mOpenFileSize)
        qWarning() << "writeData map error" << chName << (file ? file->errorString() : QString());
    if (*window != nullptr)
        file->unmap(*window);
    *window = next;
    mWriteLen[chName] = samples;
}

bool BufferFileOpr::readCursorLocked(const QString &chName, quint64 firstIndex, ReadCursor *cursor)
{
    const auto block = mCurBlockNum.constFind(chName);
    const auto num = mCurDataNum.constFind(chName);
    if (block == mCurBlockNum.constEnd() || num == mCurDataNum.constEnd()) {
        qWarning() << "mCurBlockNum or mCurDataNum does not include " << chName;
        return false;
    }
    if (*block == 0 && *num == 0) {
        qWarning() << "mCurBlockNum and mCurDataNum is 0" << chName << firstIndex;
        return false;
    }
    cursor->name = &chName;
    cursor->file = fileMap.value(chName);
    cursor->window = &mReadMap[chName];
    cursor->block = &mReadBlockNum[chName];
    cursor->samples = &mReadLen[chName];
    return true;
}

data_type BufferFileOpr::readLocked(const ReadCursor &cursor, quint64 index)
{
    // Nothing is read beyond the file.
    if (index >= quint64(mOpenFileSize) / sizeof(data_type))
        return 0.0f;

    const qint64 readBlock = qint64(index / quint64(kBlockSamples));
    uchar *&window = *cursor.window;
    qint64 &current = *cursor.block;
    if (readBlock != current) {
        qint64 samples = 0;
        uchar *next = mapBlock(cursor.file, readBlock, &samples);
        if (window != nullptr)
            cursor.file->unmap(window);
        window = next;
        *cursor.samples = samples;
        // A failed mapping leaves no window rather than the old one, whose
        // samples belong to other indexes; the next read tries again.
        current = next != nullptr ? readBlock : -1;
        if (next == nullptr) {
            qWarning() << "getData map error" << *cursor.name
                       << (cursor.file ? cursor.file->errorString() : QString());
            return 0.0f;
        }
    }
    const qint64 pos = qint64(index) - readBlock * kBlockSamples;
    if (window == nullptr || pos >= *cursor.samples)
        return 0.0f;
    data_type value;
    std::memcpy(&value, window + pos * qint64(sizeof(data_type)), sizeof(value));
    return value;
}

data_type BufferFileOpr::getData(const QString &chName, quint64 index)
{
    QMutexLocker locker(&mMutex);
    ReadCursor cursor;
    if (!readCursorLocked(chName, index, &cursor))
        return 0.0f;
    return readLocked(cursor, index);
}

QList<double> BufferFileOpr::getData(const QString &chName, const QVector<quint64> &indexes)
{
    QList<double> values;
    values.reserve(indexes.size());
    QMutexLocker locker(&mMutex);
    ReadCursor cursor;
    const bool readable = !indexes.isEmpty() && readCursorLocked(chName, indexes.first(), &cursor);
    for (quint64 index : indexes)
        values.append(readable ? double(readLocked(cursor, index)) : 0.0);
    return values;
}

QStringList BufferFileOpr::getAllSaveChannel() const
{
    QMutexLocker locker(&mMutex);
    return mSaveChannels;
}

bool BufferFileOpr::isExistCh(const QString &chName) const
{
    QMutexLocker locker(&mMutex);
    return mCurBlockNum.contains(chName);
}

void BufferFileOpr::resetArgs()
{
    QMutexLocker locker(&mMutex);
    resetArgsLocked();
}

void BufferFileOpr::resetArgsLocked()
{
    for (auto it = fileMap.begin(); it != fileMap.end(); ++it) {
        QFile *file = it.value();
        if (uchar *write = mWriteMap.value(it.key()))
            file->unmap(write);
        if (uchar *read = mReadMap.value(it.key()))
            file->unmap(read);
        file->close();
        delete file;
    }
    fileMap.clear();
    mWriteMap.clear();
    mReadMap.clear();
    mWriteLen.clear();
    mReadLen.clear();
    mCurDataNum.clear();
    mCurBlockNum.clear();
    mReadBlockNum.clear();
}
