#include "DataFileWriter.h"

#include "CsvWriter.h"
#include "QvdWriter.h"
#include "SaveNaming.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

SampleSource::~SampleSource() = default;

DataFileWriter::DataFileWriter(const ChannelDescriber *describer)
    : mDescriber(describer)
{
}

DataFileWriter::~DataFileWriter() { close(); }

void DataFileWriter::setFormat(int format) { mNext.format = format == Csv ? Csv : Qvd; }

void DataFileWriter::setDecimation(bool on, int factor)
{
    mNext.decimation = on;
    // A factor below 1 would divide by zero; it keeps every row.
    mNext.decimationFactor = std::max(1, factor);
}

void DataFileWriter::setTimeDivision(bool on, int seconds)
{
    mNext.timeDivide = on;
    mNext.divideSeconds = seconds;
}

void DataFileWriter::setSizeLimit(qint64 bytes) { mNext.sizeLimit = std::max<qint64>(0, bytes); }

qint64 DataFileWriter::sizeLimit() const { return mSizeLimit; }

QString DataFileWriter::filePath() const { return pathOf(mFileName); }

QString DataFileWriter::pathOf(const QString &fileName) const
{
    if (mFolder.endsWith(QLatin1Char('/')))
        return mFolder + fileName;
    return mFolder + QLatin1Char('/') + fileName;
}

bool DataFileWriter::open(const QString &folder, const QString &fileName)
{
    close();
    mFormat = mNext.format;
    mDecimation = mNext.decimation;
    mDecimationFactor = mNext.decimationFactor;
    mTimeDivide = mNext.timeDivide;
    mDivideSeconds = mNext.divideSeconds;
    mSizeLimitSetting = mNext.sizeLimit;
    mFolder = folder;
    mFirstName = fileName;
    mSplitNumber = 1;
    mLastSplitName = 0;
    mError = false;
    mHeaderWritten = false;
    mHead = DataHeader();
    mColumns.clear();
    mRow.clear();
    return openFile(fileName);
}

bool DataFileWriter::openFile(const QString &fileName)
{
    mFileName = fileName;
    mHeaderBytes = 0;
    mWritten = 0;
    mUsed = 0;
    mFile.setFileName(pathOf(fileName));
    // Unbuffered: the rows are already collected in mBuffer.
    if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning() << "cannot open data file" << mFile.fileName() << mFile.errorString();
        mError = true;
        return false;
    }
    return true;
}

bool DataFileWriter::writeHeader(const DataHeader &head)
{
    if (!mFile.isOpen())
        return false;
    mHead = head;
    const int n = head.channels.size();
    mColumns.clear();
    for (int k = 0; k < n; ++k)
        mColumns.insert(head.channels.at(k), k);
    mRow.assign(size_t(n), 0.0f);
    mNextColumn = 0;
    mMaxRowSize = mFormat == Qvd ? QvdWriter::recordSize(n) : CsvWriter::maxRowSize(n);
    if (!mHeaderWritten) {
        // The split size is fixed for the whole save; with no channel a text
        // file still gets 1 MiB rather than a split after every row.
        if (mSizeLimitSetting > 0)
            mSizeLimit = mSizeLimitSetting;
        else if (mFormat == Qvd)
            mSizeLimit = kQvdSplitSize;
        else
            mSizeLimit = std::max(1, n) * kCsvSplitSizePerChannel;
        mHeaderWritten = true;
    }
    mBuffer.resize(size_t(kBufferSize + mMaxRowSize));

    QVector<ChannelDescriptor> list;
    if (mDescriber) {
        list = mDescriber->describeAll(head.channels, head.recordIntervalText());
    } else {
        for (const QString &name : head.channels)
            list.append(ChannelDescriptor{name, {}, {}, {}, {}});
    }
    const QByteArray bytes =
        mFormat == Qvd ? QvdWriter::header(head, list) : CsvWriter::header(head, list, true);
    mHeaderBytes = size() + bytes.size();
    return append(bytes.constData(), bytes.size()) && flush();
}

void DataFileWriter::setValue(const QString &chName, float value)
{
    // A run hands its values over in column order: the column after the last
    // one placed is tried first, and the name table only when that misses.
    // The names handed over mostly share their text with the header's list
    // (both are copies of the channel list), which settles it without
    // comparing characters.
    if (mNextColumn < mHead.channels.size()) {
        const QString &next = mHead.channels.at(mNextColumn);
        if (next.isSharedWith(chName) || next == chName) {
            mRow[size_t(mNextColumn++)] = value;
            return;
        }
    }
    const auto it = mColumns.constFind(chName);
    if (it != mColumns.constEnd()) {
        mRow[size_t(it.value())] = value;
        mNextColumn = it.value() + 1;
    }
}

bool DataFileWriter::append(const char *data, int size)
{
    if (!mFile.isOpen())
        return false;
    if (mUsed + size_t(size) > mBuffer.size() && !flush())
        return false;
    if (size_t(size) > mBuffer.size()) {
        const qint64 n = mFile.write(data, size);
        mWritten += size;
        if (n != size)
            mError = true;
        return !mError;
    }
    std::memcpy(mBuffer.data() + mUsed, data, size_t(size));
    mUsed += size_t(size);
    return true;
}

bool DataFileWriter::flush()
{
    if (!mFile.isOpen())
        return false;
    if (mUsed > 0) {
        const qint64 n = mFile.write(mBuffer.data(), qint64(mUsed));
        if (n != qint64(mUsed)) {
            if (!mError)
                qWarning() << "cannot write data file" << mFile.fileName() << mFile.errorString();
            mError = true;
        }
        // Counted as written even when it failed, so that the size still
        // moves towards the split the way the rows say.
        mWritten += qint64(mUsed);
        mUsed = 0;
    }
    return !mError;
}

bool DataFileWriter::writeRowUnchecked(quint64 index)
{
    mNextColumn = 0;
    if (mBuffer.size() - mUsed < size_t(mMaxRowSize) && !flush())
        return false;
    char *begin = mBuffer.data() + mUsed;
    const double time = double(index) * mHead.recordInterval;
    const int n = int(mRow.size());
    char *end = mFormat == Qvd ? QvdWriter::writeRecord(begin, time, mRow.data(), n)
                               : CsvWriter::writeRow(begin, time, mRow.data(), n);
    mUsed += size_t(end - begin);
    if (mUsed >= size_t(kBufferSize))
        return flush();
    return true;
}

bool DataFileWriter::writeRow(quint64 index)
{
    mNextColumn = 0;
    if (!mFile.isOpen() || !mHeaderWritten)
        return false;
    if (mFormat == Csv && mDecimation && index % quint64(mDecimationFactor) != 0)
        return !mError;
    // One write per row: an auto save keeps nothing in memory that a crash
    // could take with it.
    if (writeRowUnchecked(index))
        flush();
    if (size() >= mSizeLimit)
        divideFile();
    return !mError;
}

bool DataFileWriter::splitByTime(quint64 rowsHandled)
{
    if (!mTimeDivide || !mFile.isOpen() || !mHeaderWritten)
        return !mError;
    const double interval = mHead.recordInterval;
    // A divide time shorter than one record never splits.
    if (mDivideSeconds <= 0 || !(interval > 0) || quint64(mDivideSeconds / interval) == 0)
        return !mError;
    if (double(rowsHandled) * interval > double(mDivideSeconds) * double(mSplitNumber))
        divideFile();
    return !mError;
}

bool DataFileWriter::writeRange(SampleSource &source, quint64 start, quint64 end,
                                const Progress &progress)
{
    if (!mFile.isOpen() || !mHeaderWritten)
        return false;
    if (end < start)
        return !mError;
    const quint64 count = end - start + 1;
    int last = -1;
    for (quint64 i = start;; ++i) {
        if (!(mFormat == Csv && mDecimation && i % quint64(mDecimationFactor) != 0)) {
            source.readRow(i, mRow.data());
            writeRowUnchecked(i);
            const int percentage = int((i - start + 1) * 100 / count);
            if (percentage != last) {
                last = percentage;
                if (progress)
                    progress(percentage);
            }
            if (size() >= mSizeLimit)
                divideFile();
            // A full volume or a split that cannot be created ends the save.
            if (mError || !mFile.isOpen())
                break;
        }
        if (i == end)
            break;
    }
    return !mError;
}

QString DataFileWriter::freeSplitName()
{
    // A split never replaces a file that is already there (an older save's
    // split of the same name): the numbering moves on to the next free one.
    int k = std::max(mSplitNumber, mLastSplitName + 1);
    while (QFileInfo::exists(pathOf(SaveNaming::fileNameOfDivide(mFirstName, k))))
        ++k;
    mLastSplitName = k;
    return SaveNaming::fileNameOfDivide(mFirstName, k);
}

bool DataFileWriter::divideFile()
{
    // A file whose last rows could not be written stays open, so that the
    // save's end can cut it back to its last whole row.
    if (!flush())
        return false;
    if (mSplitGuard && !mSplitGuard()) {
        qWarning() << "data file not split: its volume is gone" << mFile.fileName();
        mFile.close();
        mError = true;
        return false;
    }
    const QString name = freeSplitName();
    mFile.close();
    ++mSplitNumber;
    if (!openFile(name))
        return false;
    return writeHeader(mHead);
}

bool DataFileWriter::close()
{
    if (mFile.isOpen()) {
        flush();
        mFile.close();
        // A save that got no sample (a run stopped before its trigger) never
        // wrote its header: an empty file is no data file a reader can open,
        // so none is left, as a manual save with no data writes none.
        if (!mHeaderWritten && mFile.size() == 0 && !mFile.remove())
            qWarning() << "empty data file cannot be removed" << mFile.fileName()
                       << mFile.errorString();
    }
    mHeaderWritten = false;
    return !mError;
}

qint64 DataFileWriter::wholeLength(qint64 actual) const
{
    // A file whose header is not whole holds nothing a reader can use.
    if (actual < mHeaderBytes)
        return 0;
    if (mFormat == Qvd) {
        const qint64 record = QvdWriter::recordSize(int(mRow.size()));
        return mHeaderBytes + (actual - mHeaderBytes) / record * record;
    }
    // A text row ends in a line feed: keep up to the last one written.
    QFile back(mFile.fileName());
    if (!back.open(QIODevice::ReadOnly))
        return actual;
    const qint64 from = std::max(mHeaderBytes, actual - qint64(mMaxRowSize) - 1);
    if (!back.seek(from))
        return actual;
    const QByteArray tail = back.read(actual - from);
    const int feed = tail.lastIndexOf('\n');
    return feed < 0 ? mHeaderBytes : from + feed + 1;
}

bool DataFileWriter::closeWhole()
{
    if (!mFile.isOpen())
        return close();
    flush();
    if (mError) {
        const qint64 actual = mFile.size();
        const qint64 keep = wholeLength(actual);
        if (keep < actual) {
            if (mFile.resize(keep))
                qWarning() << "data file cut back to its last whole row" << mFile.fileName()
                           << actual << "->" << keep;
            else
                qWarning() << "data file cannot be cut back" << mFile.fileName()
                           << mFile.errorString();
        }
    }
    return close();
}
