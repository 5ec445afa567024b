#include "BufferFileOpr.h"

#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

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
    if (window != nullptr) {
        *samples = length / qint64(sizeof(data_type));
        // Samples are touched one page at a time: without this a first
        // touch reads ahead (for a new file: zero-fills) much of the window.
        const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
        const quintptr start = quintptr(window) & ~(page - 1);
        madvise(reinterpret_cast<void *>(start), size_t(quintptr(window) + quintptr(length) - start),
            MADV_RANDOM);
    }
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
        Channel ch;
        ch.file = file;
        ch.write = write;
        ch.read = read;
        ch.writeLen = writeLen;
        ch.readLen = readLen;
        ch.readBlockNum = read != nullptr ? 0 : -1;
        mChannels.insert(name, ch);
    }
    return true;
}

void BufferFileOpr::writeData(const QString &chName, data_type value)
{
    QMutexLocker locker(&mMutex);
    auto ch = mChannels.find(chName);
    if (ch == mChannels.end()) {
        qWarning() << "mCurDataNum does not contain chName" << chName;
        return;
    }
    writeLocked(chName, *ch, value);
}

void BufferFileOpr::writeSample(const QMap<QString, data_type> &sample)
{
    QMutexLocker locker(&mMutex);
    // Both maps are sorted by name: one pass pairs them.
    auto ch = mChannels.begin();
    for (auto it = sample.constBegin(); it != sample.constEnd(); ++it) {
        const QString &name = it.key();
        while (ch != mChannels.end() && ch.key() != name && ch.key() < name)
            ++ch;
        if (ch == mChannels.end() || ch.key() != name) {
            qWarning() << "mCurDataNum does not contain chName" << name;
            continue;
        }
        writeLocked(name, *ch, it.value());
    }
}

void BufferFileOpr::writeLocked(const QString &chName, Channel &ch, data_type value)
{
    // A sample whose place is not mapped (past the file's end, or a window
    // that failed to map) is dropped; it never lands on another's place.
    if (ch.write != nullptr && ch.curDataNum < ch.writeLen)
        std::memcpy(ch.write + qint64(ch.curDataNum) * qint64(sizeof(data_type)), &value,
            sizeof(value));
    ++ch.curDataNum;
    if (ch.curDataNum < mBlockSize / int(sizeof(data_type)))
        return;

    ch.curDataNum = 0;
    ++ch.curBlockNum;
    qint64 samples = 0;
    uchar *next = mapBlock(ch.file, ch.curBlockNum - 1, &samples);
    if (next == nullptr && qint64(ch.curBlockNum - 1) * mBlockSize < mOpenFileSize)
        qWarning() << "writeData map error" << chName
                   << (ch.file ? ch.file->errorString() : QString());
    if (ch.write != nullptr)
        ch.file->unmap(ch.write);
    ch.write = next;
    ch.writeLen = samples;
}

bool BufferFileOpr::readCursorLocked(const QString &chName, quint64 firstIndex, ReadCursor *cursor)
{
    const auto ch = mChannels.find(chName);
    if (ch == mChannels.end()) {
        qWarning() << "mCurBlockNum or mCurDataNum does not include " << chName;
        return false;
    }
    if (ch->curBlockNum == 0 && ch->curDataNum == 0) {
        qWarning() << "mCurBlockNum and mCurDataNum is 0" << chName << firstIndex;
        return false;
    }
    cursor->name = &chName;
    cursor->channel = &*ch;
    return true;
}

data_type BufferFileOpr::readLocked(const ReadCursor &cursor, quint64 index)
{
    // Nothing is read beyond the file.
    if (index >= quint64(mOpenFileSize) / sizeof(data_type))
        return 0.0f;

    Channel &ch = *cursor.channel;
    const qint64 readBlock = qint64(index / quint64(kBlockSamples));
    if (readBlock != ch.readBlockNum) {
        qint64 samples = 0;
        uchar *next = mapBlock(ch.file, readBlock, &samples);
        if (ch.read != nullptr)
            ch.file->unmap(ch.read);
        ch.read = next;
        ch.readLen = samples;
        // A failed mapping leaves no window rather than the old one, whose
        // samples belong to other indexes; the next read tries again.
        ch.readBlockNum = next != nullptr ? readBlock : -1;
        if (next == nullptr) {
            qWarning() << "getData map error" << *cursor.name
                       << (ch.file ? ch.file->errorString() : QString());
            return 0.0f;
        }
    }
    const qint64 pos = qint64(index) - readBlock * kBlockSamples;
    if (ch.read == nullptr || pos >= ch.readLen)
        return 0.0f;
    data_type value;
    std::memcpy(&value, ch.read + pos * qint64(sizeof(data_type)), sizeof(value));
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
    return mChannels.contains(chName);
}

void BufferFileOpr::resetArgs()
{
    QMutexLocker locker(&mMutex);
    resetArgsLocked();
}

void BufferFileOpr::resetArgsLocked()
{
    for (Channel &ch : mChannels) {
        if (ch.write != nullptr)
            ch.file->unmap(ch.write);
        if (ch.read != nullptr)
            ch.file->unmap(ch.read);
        ch.file->close();
        delete ch.file;
    }
    mChannels.clear();
}
