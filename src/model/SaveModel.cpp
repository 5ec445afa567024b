/*
 * Runs three kinds of save: a data file written row by row while a run records, the run's numeric
 * results, and a manual save of waveform, image or numeric results. For the run's file,
 * autoSaveStart freezes columns and interval and opens the file, autoSaveHeadMsg writes the
 * header, and autoSaveData calls fill a row that autoSaveDataToFile writes. A failed write, a full
 * volume or autoSaveEnd closes it. mAutoMutex guards the row writes, the closing and the trigger
 * time, and mAutoSaving tells the tasks whether a file is open. onManualSave checks and copies
 * what it needs on the GUI thread, hands waveform and numeric writing to a pool task, and learns
 * the outcome through sigManualSaveEnd.
 */
#include "SaveModel.h"

#include "Globals.h"
#include "base/Prompts.h"
#include "data/BufferFileOpr.h"
#include "platform/CommandRunner.h"
#include "protocol/ControlProtocol.h"
#include "save/BufferSampleSource.h"
#include "save/NumCalcWriter.h"
#include "save/ScreenShot.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

// A name type outside the three known ones names by date and time, rather
// than leaving the save without a file.
int knownNameType(int type)
{
    return type >= SaveNaming::NameDateTime && type <= SaveNaming::NameCustom
        ? type
        : int(SaveNaming::NameDateTime);
}

QString joinPath(const QString &folder, const QString &name)
{
    // Takes a folder with or without its closing slash: "/data" and "/data/" both give
    // "/data/a.csv" for the name "a.csv".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

SaveModel::SaveModel(QObject *parent)
    : ModelBase(QStringLiteral("config/save.conf"), parent)
    , mDescriber([this](int unitId) {
        // Looked up at each call, not bound here: mUnitLookup is still empty at construction and
        // is set later by setChannelModel. Until then the describer gets a null unit.
        return mUnitLookup ? mUnitLookup(unitId) : QSharedPointer<UnitBase>();
    })
    , mFreeSpace(&platform::freeBytes)
    , mAutoWriter(&mDescriber)
    , mManualWriter(&mDescriber)
{
    readFile();
    // The engine is the context: emits of the pool tasks reach these on the
    // GUI thread.
    connect(this, &SaveModel::sigManualSaveEnd, this, &SaveModel::onManualSaveEnd);
    // Both progress signals share one name and differ only in their arguments, so QOverload has to
    // pick each one. The short form arrives with an empty file number.
    connect(this, QOverload<int, QString>::of(&SaveModel::sigManualSaveProgress), this,
        [this](
            int percentage, const QString &fileNum) { onManualSaveProgress(percentage, fileNum); });
    connect(this, QOverload<int>::of(&SaveModel::sigManualSaveProgress), this,
        [this](int percentage) { onManualSaveProgress(percentage, QString()); });
    connect(this, &SaveModel::sigDiskFull, this, &SaveModel::onDiskFull);
    // A split never goes to another volume than the one the save began on.
    mAutoWriter.setSplitGuard([this] { return freeOf(mAutoVolume) > 0; });
}

SaveModel::~SaveModel()
{
    // The pool task uses this object and mManualWriter, so it has to finish before any member is
    // destroyed.
    waitForManualSave();
    QMutexLocker lock(&mAutoMutex);
    if (mAutoSaving)
        endAutoSaveLocked();
}

// ---- settings ----

void SaveModel::setSavePath(int kind, QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    qInfo() << "setSavePath" << kind << path;
    if (kind == SAVE_AUTO)
        mAutoSavePath = path;
    else
        mManualSavePath = path;
}

// The type is stored as given. A value outside the known ones is replaced only when a name is
// made, by knownNameType.
void SaveModel::setFileNameType(int kind, int type)
{
    (kind == SAVE_AUTO ? mAutoFileNameType : mManualFileNameType) = type;
}

void SaveModel::setCustomFileName(int kind, QString name)
{
    (kind == SAVE_AUTO ? mAutoCustomName : mManualCustomName) = name;
}

void SaveModel::setFileFormat(int kind, int format)
{
    qInfo() << "setFileFormat" << kind << format;
    (kind == SAVE_AUTO ? mAutoFileSaveType : mManualFileSaveType) = format;
}

void SaveModel::setDecimation(int kind, bool on)
{
    (kind == SAVE_AUTO ? mAutoDecimation : mManualDecimation) = on;
}

void SaveModel::setDecimationFactor(int kind, int factor)
{
    (kind == SAVE_AUTO ? mAutoDecimationFactor : mManualDecimationFactor) = factor;
}

// Read only in autoSaveStart, so switching it off during a run leaves the open file recording
// until the run ends.
void SaveModel::setAutoSaveSwitch(bool on)
{
    mAutoSaveSwitch = on;
}

void SaveModel::setAutoFileDivide(bool on)
{
    mAutoFileDivide = on;
}

static quint64 divideRecordsOf(int seconds, double interval)
{
    // Written as !(interval > 0) so that a NaN interval is caught along with zero and negative
    // ones, before the division. 0 stands for no division.
    if (seconds <= 0 || !(interval > 0))
        return 0;
    // The fraction is cut off: 60 s at 0.5 s gives 120 records, 1 s at 0.3 s gives 3.
    return quint64(double(seconds) / interval);
}

void SaveModel::setDivideTime(int seconds)
{
    mDivideSeconds = seconds;
    // Worked out here and in setRecordInterval, so the two may be called in either order. The
    // count is only handed out by getDivideRecords; the writer itself is given mDivideSeconds.
    mDivideRecords = divideRecordsOf(mDivideSeconds, mRecordInterval);
}

void SaveModel::setAutoSaveNumCalcSwtich(bool on)
{
    mAutoSaveNumCalc = on;
}

void SaveModel::manualSaveType(const int &type)
{
    mManualSaveType = type;
}

void SaveModel::setManualSaveRange(int range)
{
    mManualSaveWaveRange = range;
}

void SaveModel::setRecordType(int type)
{
    mRecordType = type;
}

void SaveModel::setChannelModel(ChannelModel *model)
{
    mChannelModel = model;
    mUnitLookup = unitLookupOf(model);
}

void SaveModel::screenShot(QQuickWindow *win)
{
    // Relies on onManualSave having chosen mManualFileName before it emitted sigScreenShot; the
    // result goes back to it through mShotSaved.
    const QString file = joinPath(mManualSavePath, mManualFileName);
    mShotSaved = ScreenShot::save(win, file);
    if (!mShotSaved)
        qWarning() << "screenshot not saved" << file;
}

void SaveModel::setFreeSpaceFunction(FreeSpaceFunction function)
{
    // An empty function brings back the platform's own query, so mFreeSpace stays callable.
    mFreeSpace = function ? std::move(function) : FreeSpaceFunction(&platform::freeBytes);
}

// ---- cursors and trigger ----

void SaveModel::setPreTrigPoint(int seconds)
{
    // Atomic because headerOf reads it on the record task while the GUI thread may set it. A
    // change therefore still reaches a run's header as long as that is not yet written.
    mPreTrigTime = seconds;
}

void SaveModel::setCursorSwitch(bool on)
{
    mCursorSwitch = on;
}

void SaveModel::setCursorType(int type)
{
    mCursorType = type;
}

void SaveModel::onCursorVal(double val, double valLink)
{
    mCursorA = val;
    mCursorB = valLink;
}

// ---- queries ----

qint64 SaveModel::freeOf(const platform::Volume &volume) const
{
    if (!volume.isValid() || !mFreeSpace)
        return 0;
    // Never negative: with the default reserve of 1048576 bytes, a volume with 1500000 free gives
    // 451424, and one with 1000000 free gives 0. Callers treat 0 as full, the same answer as for
    // an invalid volume.
    return std::max<qint64>(0, mFreeSpace(volume) - mFreeSpaceReserve);
}

qint64 SaveModel::getDiskFreeSpace(const QString &path) const
{
    return freeOf(platform::volumeOf(path));
}

qint64 SaveModel::getDataSize(SaveType kind) const
{
    if (kind == SAVE_AUTO) {
        // Counts the columns frozen in mAutoChannels, so autoSaveStart has to take its snapshot
        // before asking. At 4 bytes a value, 1000 samples of 10 channels make 40000 bytes.
        const qint64 samples = mBufferFileOpr ? qint64(mBufferFileOpr->getMaxDataNum()) : 0;
        return samples * mAutoChannels.size() * 4;
    }
    const int channels = mBufferFileOpr ? mBufferFileOpr->getAllSaveChannel().size() : 0;
    return mDataNum * channels * 4;
}

void SaveModel::manualSaveWaveRangeIndex(quint64 &start, quint64 &end) const
{
    const quint64 n = mDataNum > 0 ? quint64(mDataNum) : 0;
    if (n == 0) {
        // The indexes are unsigned and an inclusive end of 0 still means one sample, so emptiness
        // is expressed by a start of 1 above an end of 0.
        start = 1;
        end = 0;
        return;
    }
    const quint64 last = n - 1;
    start = 0;
    end = last;
    // Without cursors the whole record is saved, whatever range is set.
    if (!mCursorSwitch || mCursorType == 0)
        return;
    // A cursor's sample: its time over the run's interval, a hair below a
    // whole step counting as that step (0.7 s ÷ 0.1 s is 6.999…); one
    // beyond the last sample counts as the last.
    const auto indexOf = [this, last](double seconds) {
        const double steps = std::floor(ModelBase::wholeSteps(seconds, mRunInterval));
        // The negated test also sends NaN to sample 0, which must not reach the conversion to an
        // integer.
        if (!(steps >= 0))
            return quint64(0);
        // Compared as doubles before converting, so a huge time cannot overflow. With 100 samples
        // at 0.1 s, a cursor at 0.7 s gives 7 and one at 12 s gives 99.
        return steps >= double(last) ? last : quint64(steps);
    };
    const bool hasA = mCursorA >= 0;
    const bool hasB = mCursorB >= 0;
    const quint64 a = hasA ? indexOf(mCursorA) : 0;
    const quint64 b = hasB ? indexOf(mCursorB) : 0;
    const auto empty = [&] {
        start = 1;
        end = 0;
    };
    // Start and end already cover the whole record, so each case moves only the end its cursor
    // sets. With 100 samples, A at 7 and B at 3: range 1 gives 3 to 7, range 2 gives 0 to 7, range
    // 4 gives 7 to 99.
    switch (mManualSaveWaveRange) {
    case 1: // A to B
        if (hasA && hasB) {
            start = std::min(a, b);
            end = std::max(a, b);
        } else if (hasA || hasB) {
            // With one cursor placed, start stays 0, so the range runs from the beginning of the
            // record to that cursor.
            end = hasA ? a : b;
        } else {
            empty();
        }
        break;
    case 2: // "Start-A"
        if (hasA)
            end = a;
        else
            empty();
        break;
    case 3: // "Start-B"
        if (hasB)
            end = b;
        else
            empty();
        break;
    case 4: // "A-End"
        // An unplaced cursor leaves the whole record here, unlike the ranges that end at a cursor,
        // which become empty.
        if (hasA)
            start = a;
        break;
    case 5: // "B-End"
        if (hasB)
            start = b;
        break;
    default:
        break;
    }
}

// ---- helpers ----

void SaveModel::setSaveIndicator(bool on)
{
    ControlProtocol::getInstance()->driverControl(ORDER_SAVE_LED, on);
}

void SaveModel::syncDisks()
{
    // Has the system write its cached file data to the disks. endAutoSaveLocked calls this with
    // the mutex held, so a row arriving meanwhile waits.
    const platform::CommandResult result = platform::runCommand(QStringLiteral("sync"), {});
    if (!result.ok())
        qWarning() << "sync failed" << result.exitCode << result.err;
}

// Reads mTrigTime, which the record task sets, so the caller needs mAutoMutex. Code already
// holding it calls this directly; lockedHeaderOf would deadlock there, as the mutex is not
// recursive.
DataHeader SaveModel::headerOf(const QStringList &channels) const
{
    DataHeader head;
    head.recordInterval = mRunInterval;
    head.trigTime = mTrigTime;
    head.preTrigSeconds = mPreTrigTime;
    head.channels = channels;
    return head;
}

// ---- the auto save ----

void SaveModel::setBufferFileOpr(BufferFileOpr *buffer)
{
    // Kept but not owned. A manual waveform task reads through this pointer, so the buffer has to
    // outlive that task.
    mBufferFileOpr = buffer;
}

void SaveModel::setRecordInterval(double seconds)
{
    mRecordInterval = seconds;
    mDivideRecords = divideRecordsOf(mDivideSeconds, mRecordInterval);
}

bool SaveModel::autoSaveStart()
{
    QMutexLocker lock(&mAutoMutex);
    mAutoSaving = false;
    // Until setDataNum gives a new count, manual waveform and numeric saves are refused as having
    // no data.
    mDataNum = 0;
    mAutoFileName.clear();
    mTrigTime.clear();
    // The run's columns and interval stay as they are now for the whole run:
    // a channel switched on or off meanwhile must not move the values under
    // another channel's heading.
    mRunInterval = mRecordInterval;
    mAutoChannels = chOpensSnapshot();
    if (!mAutoSaveSwitch)
        return true;

    // -1 stands for no refusal; the checks below run in order and the first that fails picks the
    // prompt.
    PrompText refusal = PrompText(-1);
    platform::Volume volume;
    if (mAutoSaveDiskGone) {
        refusal = PROMPT_AUTO_SAVE_NO_DISK;
    } else if (mAutoSavePath.isEmpty()) {
        refusal = PROMPT_AUTO_SAVE_PATH_EMPTY;
    } else if (!QFileInfo(mAutoSavePath).isDir()) {
        refusal = PROMPT_STORAGE_PATH_ERROR;
    } else {
        volume = platform::volumeOf(mAutoSavePath);
        const qint64 free = freeOf(volume);
        // A run of specified time must fit as a whole, while a continuous one has no known size
        // and needs only some free space.
        if (free <= 0 || (mRecordType == 0 && getDataSize(SAVE_AUTO) > free))
            refusal = PROMPT_DISK_LOW;
    }
    if (refusal != PrompText(-1)) {
        // The mutex is released before the prompt is raised, so nothing the prompt does can hold
        // up a task waiting for it.
        lock.unlock();
        qInfo() << "auto save refused" << int(refusal) << mAutoSavePath;
        Prompts::current().notice(refusal);
        // The run goes on without a file: mAutoSaving is still false, so the header, row and end
        // hooks return at once.
        return true;
    }

    const QString folder = SaveNaming::autoWaveFolder(mAutoSavePath);
    mAutoWriter.setFormat(mAutoFileSaveType);
    mAutoWriter.setDecimation(mAutoDecimation, mAutoDecimationFactor);
    mAutoWriter.setTimeDivision(mAutoFileDivide, mDivideSeconds);
    mAutoWriter.setSizeLimit(0);
    mAutoFileName = mNaming.newSaveName(folder, knownNameType(mAutoFileNameType), mAutoCustomName,
        SaveNaming::dataSuffix(mAutoFileSaveType));
    mAutoVolume = volume;
    mAutoRowIndex = 0;
    createDirIfNotExist(folder);
    if (!mAutoWriter.open(folder, mAutoFileName)) {
        qWarning() << "auto save: cannot open" << folder + mAutoFileName;
        return false;
    }
    // Set last. autoSaveData tests this flag without the mutex, and its acquire load pairs with
    // this store, so a task that sees true also sees the opened writer.
    mAutoSaving = true;
    return true;
}

void SaveModel::setTrigTime(const QString &time)
{
    QMutexLocker lock(&mAutoMutex);
    // Stored even with no auto save running, since the headers of manual saves carry it too. It
    // has to be set before autoSaveHeadMsg, which copies it into the file's header.
    mTrigTime = time;
}

void SaveModel::autoSaveHeadMsg()
{
    QMutexLocker lock(&mAutoMutex);
    if (!mAutoSaving)
        return;
    if (!mAutoWriter.writeHeader(headerOf(mAutoChannels)))
        failAutoSaveLocked();
}

void SaveModel::autoSaveData(const QString &channel, float value)
{
    // Only the per-sample task (or the record task before it) places values,
    // and the row is not released until the next run opens its file.
    if (!mAutoSaving.load(std::memory_order_acquire))
        return;
    mAutoWriter.setValue(channel, value);
}

void SaveModel::autoSaveDataToFile()
{
    if (!mAutoSaving.load(std::memory_order_acquire))
        return;
    QMutexLocker lock(&mAutoMutex);
    // Tested again under the mutex: the run's stop may have closed the file after the first test.
    if (!mAutoSaving)
        return;
    const bool written = mAutoWriter.writeRow(mAutoRowIndex);
    ++mAutoRowIndex;
    if (!written) {
        qWarning() << "auto save: a row cannot be written" << mAutoWriter.filePath();
        failAutoSaveLocked();
        return;
    }
    // Checked after each row and before the split, so a full volume ends the save rather than
    // starting another file.
    if (freeOf(mAutoVolume) <= 0) {
        qWarning() << "auto save: no free space left on" << mAutoVolume.root;
        failAutoSaveLocked();
        return;
    }
    // The index has already moved on to the next row: after the first row, number 0, the writer is
    // asked about row 1.
    if (!mAutoWriter.splitByTime(mAutoRowIndex)) {
        qWarning() << "auto save: the next file cannot be written" << mAutoWriter.filePath();
        failAutoSaveLocked();
    }
}

void SaveModel::failAutoSaveLocked()
{
    // Emitted with mAutoMutex held. From a task's thread it is queued, so onDiskFull runs later on
    // the GUI thread; a slot connected directly must not call autoSaveEnd, which would lock the
    // same mutex again.
    emit sigDiskFull();
    endAutoSaveLocked();
}

void SaveModel::endAutoSaveLocked()
{
    // Cleared before the writer is closed, so that later calls of the row hooks turn back at their
    // first test.
    mAutoSaving = false;
    if (!mAutoWriter.closeWhole())
        qWarning() << "auto save ended on a failed write" << mAutoWriter.filePath();
    syncDisks();
}

void SaveModel::autoSaveEnd()
{
    QMutexLocker lock(&mAutoMutex);
    // A failed write or full volume may have ended the save already; the file is then not closed a
    // second time.
    if (!mAutoSaving)
        return;
    endAutoSaveLocked();
}

void SaveModel::setDataNum(qint64 num)
{
    mDataNum = num;
}

// Takes names, units and values as arguments instead of reading the mCalc members: a manual save
// calls it on the pool task, while numCalcData may replace those members on the GUI thread.
bool SaveModel::writeNumCalc(const QString &filePath, const DataHeader &head,
    const QStringList &names, const QStringList &units, const QList<double> &values) const
{
    const QVector<ChannelDescriptor> list
        = mDescriber.describeAll(head.channels, head.recordIntervalText());
    return NumCalcWriter::write(filePath, head, list, names, units, values);
}

DataHeader SaveModel::lockedHeaderOf(const QStringList &channels) const
{
    QMutexLocker lock(&mAutoMutex);
    return headerOf(channels);
}

void SaveModel::numCalcData(QPair<QStringList, QStringList> namesAndUnits, QList<double> values)
{
    // Kept before the switch is tested, so a manual save of numeric results has them even when
    // automatic saving of them is off.
    mCalcNames = namesAndUnits.first;
    mCalcUnits = namesAndUnits.second;
    mCalcValues = values;
    if (!mAutoSaveNumCalc)
        return;
    // A full (or gone) volume: the results stay for a manual save.
    if (getDiskFreeSpace(mAutoSavePath) <= 0) {
        qInfo() << "numeric results not saved: no free space on" << mAutoSavePath;
        return;
    }
    // Path and naming settings are read at this moment, so changes made during the run already
    // apply here, while the channels are still those frozen at autoSaveStart.
    const QString folder = SaveNaming::autoNumericFolder(mAutoSavePath);
    const QString name = mNaming.newSaveName(
        folder, knownNameType(mAutoFileNameType), mAutoCustomName, SaveNaming::numericSuffix());
    createDirIfNotExist(folder);
    if (!writeNumCalc(joinPath(folder, name), lockedHeaderOf(mAutoChannels), mCalcNames, mCalcUnits,
            mCalcValues))
        qWarning() << "numeric results not saved" << folder + name;
    syncDisks();
}

// ---- the manual save ----

void SaveModel::refuseManualSave(int prompt, bool busyShown)
{
    // The busy window is up only for refusals that come after showBusy; it is closed first so the
    // prompt does not compete with it.
    if (busyShown)
        Prompts::current().closeBusy(MSG_SAVING);
    Prompts::current().ask(PrompText(prompt), false);
    // A refused save emits no sigManualSaveEnd, so the indicator has to be turned off here.
    setSaveIndicator(false);
}

void SaveModel::onManualSave()
{
    setSaveIndicator(true);
    if (mManualSavePath.isEmpty()) {
        refuseManualSave(PROMPT_SAVE_PATH_EMPTY, false);
        return;
    }
    if (!QFileInfo(mManualSavePath).isDir()) {
        refuseManualSave(PROMPT_STORAGE_PATH_ERROR, false);
        return;
    }
    // A save whose task still runs is waited for: its file and flags must
    // not meet the next one's.
    waitForManualSave();
    Prompts::current().showBusy(MSG_SAVING);
    mManualFileName = mNaming.newSaveName(mManualSavePath, knownNameType(mManualFileNameType),
        mManualCustomName, SaveNaming::manualSuffix(mManualSaveType, mManualFileSaveType));
    const QString file = joinPath(mManualSavePath, mManualFileName);

    if (mManualSaveType == 1) {
        if (getDiskFreeSpace(mManualSavePath) <= 0) {
            refuseManualSave(PROMPT_DISK_LOW, true);
            return;
        }
        // Cleared first so that an earlier picture's success cannot count for this one: if nothing
        // answers the signal, the save is reported as failed.
        mShotSaved = false;
        // The answer is read right after this returns, so screenShot has to be called directly
        // from the signal, not through a queued connection.
        emit sigScreenShot();
        if (!mShotSaved)
            qWarning() << "manual save: the picture was not written" << file;
        syncDisks();
        emit sigManualSaveEnd(mShotSaved ? 1 : 0);
        return;
    }

    // An image needs no recorded samples; the two kinds below do.
    if (mDataNum <= 0) {
        refuseManualSave(PROMPT_SAVE_DATA_EMPTY, true);
        return;
    }
    const QStringList channels
        = mBufferFileOpr ? mBufferFileOpr->getAllSaveChannel() : QStringList();

    if (mManualSaveType == 2) {
        if (getDiskFreeSpace(mManualSavePath) <= 0) {
            refuseManualSave(PROMPT_DISK_LOW, true);
            return;
        }
        if (mLinks.setCopyFile)
            mLinks.setCopyFile(true);
        // Header and results are copied here and captured by value, so a run that starts or ends
        // meanwhile does not change what the task writes.
        const DataHeader head = lockedHeaderOf(channels);
        const QStringList names = mCalcNames;
        const QStringList units = mCalcUnits;
        const QList<double> values = mCalcValues;
        mManualTask = QtConcurrent::run([this, file, head, names, units, values] {
            const bool ok = writeNumCalc(file, head, names, units, values);
            if (!ok)
                qWarning() << "manual save: numeric results not written" << file;
            syncDisks();
            emit sigManualSaveEnd(ok ? 1 : 0);
        });
        return;
    }

    // The estimate covers the whole record, even when cursors or decimation make the file smaller.
    // 1000000 samples of 8 channels need 32000000 bytes free; exactly that much is enough.
    if (getDataSize(SAVE_MANUAL) > getDiskFreeSpace(mManualSavePath)) {
        refuseManualSave(PROMPT_DISK_LOW, true);
        return;
    }
    // The task gets its settings now: the settings may change (a remote
    // peer) while it writes.
    quint64 start = 0;
    quint64 end = 0;
    manualSaveWaveRangeIndex(start, end);
    mManualWriter.setFormat(mManualFileSaveType);
    mManualWriter.setDecimation(mManualDecimation, mManualDecimationFactor);
    mManualWriter.setTimeDivision(false, 0);
    mManualWriter.setSizeLimit(0);
    const DataHeader head = lockedHeaderOf(channels);
    const QString folder = mManualSavePath;
    const QString name = mManualFileName;
    BufferFileOpr *buffer = mBufferFileOpr;
    mManualTask = QtConcurrent::run([this, folder, name, head, start, end, buffer] {
        bool ok = false;
        if (!mManualWriter.open(folder, name)) {
            qWarning() << "manual save: cannot open" << joinPath(folder, name);
        } else {
            ok = mManualWriter.writeHeader(head);
            if (ok) {
                // Built from the header's own channel list, so the values stand in the same order
                // as the headings.
                BufferSampleSource source(buffer, head.channels);
                ok = mManualWriter.writeRange(source, start, end,
                    [this](int percentage) { emit sigManualSaveProgress(percentage, QString()); });
            }
            // closeWhole stands first because && skips its right side: the file is closed even
            // when the header or the range has failed.
            ok = mManualWriter.closeWhole() && ok;
            if (!ok)
                qWarning() << "manual save: the file could not be written"
                           << joinPath(folder, name);
        }
        syncDisks();
        // Emitted on failure too, since only onManualSaveEnd closes the busy window and turns the
        // indicator off. It follows the sync, so success is shown after the flush.
        emit sigManualSaveEnd(ok ? 1 : 0);
    });
}

void SaveModel::waitForManualSave()
{
    // Returns at once when no task was ever started. Blocking the GUI thread here cannot deadlock
    // on the task's signals, as they are queued and the task does not wait for their delivery.
    mManualTask.waitForFinished();
}

void SaveModel::onManualSaveEnd(int state)
{
    qInfo() << "sigManualSaveEnd" << state;
    if (mLinks.setCopyFile)
        mLinks.setCopyFile(false);
    Prompts::current().closeBusy(MSG_SAVING);
    // A failure brings no prompt, only the closed busy window; the branch that failed has written
    // a warning to the log.
    if (state == 1)
        Prompts::current().ask(PROMPT_SAVE_OK, false);
    setSaveIndicator(false);
}

void SaveModel::onManualSaveProgress(int percentage, const QString &fileNum)
{
    Prompts::current().setBusyPercentage(percentage, fileNum);
}

void SaveModel::onDiskFull()
{
    // Also shown when a write or a split fails, since failAutoSaveLocked has this one signal for
    // every cause.
    Prompts::current().notice(PROMPT_DISK_LOW);
}

