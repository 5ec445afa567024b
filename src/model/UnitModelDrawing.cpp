// The drawing task of a measurement run and the range read-back from the
// buffer files.

#include "Globals.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/OperationModel.h"
#include "model/TableValueModel.h"
#include "model/UnitModel.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

// Most points read per channel and screen.
constexpr quint32 kScreenPoints = 500;

// A count that is negative or NaN gives 0, so the cast to unsigned does not see one; 1 s at 0.3 s
// gives 3.
quint64 stepsIn(double seconds, double interval)
{
    const double steps = std::trunc(ModelBase::wholeSteps(seconds, interval));
    return steps > 0 ? quint64(steps) : 0;
}

} // namespace

// Up to 60 channels are refreshed once a second and more of them every two, unless the interval is
// longer than that and becomes the period itself. With 10 channels, 0.1 s gives 1000 ms and 10
// samples, unpaced; 5 s gives 5000 ms and 1 sample, paced, where drawTask waits for the sample
// itself.
UnitModel::DrawPeriod UnitModel::drawPeriod(int channels, double interval)
{
    DrawPeriod d;
    const qint64 intervalMs = wholeMs(interval);
    const double limit = channels <= 60 ? 1.0 : 2.0;
    if (interval <= limit) {
        d.periodMs = channels <= 60 ? 1000 : 2000;
    } else {
        d.periodMs = intervalMs;
    }
    d.seconds = d.periodMs / 1000;
    // At least one sample a period, or the run would never go on.
    d.samples = std::max<quint64>(1, stepsIn(double(d.seconds), interval));
    d.paced = d.periodMs == intervalMs;
    return d;
}

void UnitModel::updataWaveData()
{
    // Made here, on the GUI thread, before the task refreshes it.
    TableValueModel::getInstance();
    const DrawPeriod period = drawPeriod(gChOpens.size(), mRecordInterval.load());
    const double interval = mRecordInterval.load();
    mDrawFuture = QtConcurrent::run(
        QThreadPool::globalInstance(), [this, period, interval] { drawTask(period, interval); });
}

void UnitModel::drawTask(DrawPeriod period, double interval)
{
    const quint64 samples = period.samples;
    // recordTask goes on while its record number is at most the right index plus the pre-trigger
    // count, so this value bounds how far it gets before the first refresh: 10 without pre-trigger
    // admits records 0 to 10.
    setRightIndex(samples);
    mSamplesPerScreen.store(stepsIn(mScreenWidth.load(), interval));
    // The display's period goes by the run's clock.
    DataProducer *producer = mDataProducer;
    const qint64 startMs = producer ? producer->clock().nowMs() : 0;
    auto elapsed = [producer, startMs] {
        return producer ? producer->clock().nowMs() - startMs : 0;
    };
    auto wallMs = [producer](qint64 ms) {
        return producer ? producer->wallWaitMs(ms) : int(qMax<qint64>(1, ms));
    };
    qInfo() << "画图等待" << samples << elapsed();

    {
        QMutexLocker locker(&mWakeMutex);
        while (!mRecordingStarted.load()) {
            if (stopRequested())
                return;
            mDrawWaiting.store(true);
            mWake.wait(&mWakeMutex, 1000);
            mDrawWaiting.store(false);
        }
    }

    const qint64 p = std::max<qint64>(1, period.periodMs / mDrawPeriodDivisor.load());
    // A paced run starts as if a whole period late, so the first deadline falls at once; the wait
    // for sample m sets the pace there.
    qint64 late = period.paced ? p : 0;
    qInfo() << "画图开始" << elapsed();
    qint64 scheduled = elapsed();

    while (mRecordingStarted.load()) {
        quint64 m = getRightIndex();
        // Lateness shortens the wait but cannot make it negative: with p 1000, 300 ms late leaves
        // 700 and 1500 ms late leaves 0.
        const qint64 deadline = elapsed() + std::max<qint64>(p - late, 0);
        bool flushed = false;
        {
            QMutexLocker locker(&mWakeMutex);
            for (;;) {
                // triggerMoment sets the flag once the pre-trigger samples are written and wakes
                // this wait, which cuts the period short.
                if (mTrigSwitch.load() && mPreTrigFlushed.load()) {
                    mPreTrigFlushed.store(false);
                    flushed = true;
                    break;
                }
                if (!mRecordingStarted.load())
                    break;
                const qint64 left = deadline - elapsed();
                if (left <= 0)
                    break;
                mDrawWaiting.store(true);
                mWake.wait(&mWakeMutex, ulong(wallMs(left)));
                mDrawWaiting.store(false);
            }
        }
        if (flushed) {
            // The pre-trigger samples are in the files: draw them at once.
            m = mPreTrigCount.load();
            // This pass is an extra one outside the schedule; taking p off here cancels the p
            // added at the end of the loop.
            scheduled -= p;
            setRightIndex(m);
        }

        quint64 cur = getCurRecordNum();
        if (period.paced) {
            // Sample m must be written first.
            QMutexLocker locker(&mWakeMutex);
            mRecordWaiters.fetch_add(1);
            // Read again under the mutex, since the record may have moved on after the first look.
            // Sample m exists once the record number is above it, because that number is the index
            // of the next sample.
            cur = getCurRecordNum();
            while (m >= cur && mRecordingStarted.load()) {
                mDrawWaiting.store(true);
                mWake.wait(&mWakeMutex, ulong(mRecheckMs.load()));
                mDrawWaiting.store(false);
                cur = getCurRecordNum();
            }
            mRecordWaiters.fetch_sub(1);
        } else if (cur > 0) {
            m = std::min(m, cur - 1);
        }
        // After a stop the last pass draws the last written sample.
        if (!mRecordingStarted.load())
            m = cur > 0 ? cur - 1 : 0;

        const double x = double(m) * interval;
        mCurIndex.store(m);
        // Must be stored before getWaveData, which cuts the right edge at mCurX.
        mCurX.store(x);
        emit sigCurXVal(x);
        emit sigInstantTime(formatTime(qint64(m) * mRecordIntervalMs.load()));
        if (mBrowseState.load() == 0) {
            const quint64 spp = mSamplesPerScreen.load();
            // A screen of 100 samples at m 250 starts at 150; at m 60 it starts at 0, as the
            // unsigned difference would wrap.
            const quint64 from = m > spp ? m - spp : 0;
            getWaveData(double(from) * interval, x);
            QList<double> xs;
            QMap<QString, QList<double>> ys;
            {
                // The lock order is range first, then Y data, as in getWaveData and yData; the
                // reverse could deadlock. The copies let the signal go out with neither lock held.
                QMutexLocker range(&mRangeMutex);
                xs = mXData;
                QMutexLocker y(&mYDataMutex);
                ys = mYData;
            }
            emit sigAppointRangeData(xs, ys);
        }
        refreshViews();

        // The next period's samples are admitted, and as many more as the
        // record lags behind the clock: after a unit's silence or a hang
        // the record catches up instead of staying behind for good.
        quint64 lag = 0;
        if (producer) {
            const quint64 now = producer->clockSample();
            const quint64 taken = mAcqSample.load();
            lag = now > taken ? now - taken : 0;
        }
        // With record number 100, 10 samples a period and no lag this gives 109, so without
        // pre-trigger records 100 to 109 are admitted; a lag of 5 makes it 114.
        setRightIndex(getCurRecordNum() + lag + samples - 1);
        scheduled += p;
        // Measured against the ideal schedule, not the last pass, so delays do not add up.
        late = std::max<qint64>(elapsed() - scheduled, 0);
    }
}

void UnitModel::refreshViews()
{
    if (mOperationModel) {
        mOperationModel->instantData();
        mOperationModel->numCalcData();
    }
    TableValueModel::getInstance()->updateCurData();
    if (mAlarmModel)
        mAlarmModel->alarmMessageData();
}

// Replaces mXData and mYData with the samples between two times. mRangeMutex is held until the
// parallel reads are in, so keys and values belong to the same range. The early returns keep the
// old data, though the last range is already noted by then.
void UnitModel::getWaveData(double xLeft, double xRight)
{
    QMutexLocker range(&mRangeMutex);
    const double interval = mRecordInterval.load();
    const quint32 spp = quint32(stepsIn(mScreenWidth.load(), interval));
    // Derived from the screen width, not from the range asked for: 5000 samples a screen give step
    // 10.
    const quint32 step = spp > kScreenPoints ? spp / kScreenPoints : 1;
    mLastLeft = xLeft;
    mLastRight = xRight;
    const double curX = mCurX.load();
    if (xRight <= 0 || curX <= 0) {
        qWarning() << "getWaveData"
                   << "xRight < 0" << xRight << curX;
        return;
    }
    const qint64 left = qint64(std::max(std::floor(wholeSteps(xLeft, interval)), 0.0));
    qint64 right = qint64(std::ceil(wholeSteps(std::min(curX, xRight), interval)));
    if (right < 1) {
        qWarning() << "getWaveData"
                   << "indexRight <= 0" << right;
        return;
    }
    if (!mIsMonitor.load()) {
        // Only recorded samples are read.
        const qint64 cur = qint64(getCurRecordNum());
        if (right >= cur)
            right = cur - 1;
    }

    mXData.clear();
    {
        QMutexLocker y(&mYDataMutex);
        mYData.clear();
    }
    QVector<quint64> indexes;
    for (qint64 i = left; i <= right; i += step) {
        indexes.append(quint64(i));
        mXData.append(double(i) * interval);
    }

    const QStringList opens = chOpensSnapshot();
    QList<QFuture<void>> reads;
    for (const QString &name : opens) {
        if (!mBufferFileOpr.isExistCh(name))
            continue;
        // Channels are drawn from the trigger on (stateId 0).
        const QSharedPointer<UnitBase> unit = mUnits ? mUnits(chNameToUnitId(name)) : nullptr;
        if (unit) {
            UnitReadLocker lock(unit.data());
            const ChMessage *ch = unit->channelMessage(name);
            if (ch && ch->stateId != 0)
                continue;
        }
        // The file reads run in parallel and just the insert is serialised by mYDataMutex.
        reads.append(QtConcurrent::run(QThreadPool::globalInstance(), [this, name, indexes] {
            const QList<double> values = mBufferFileOpr.getData(name, indexes);
            QMutexLocker y(&mYDataMutex);
            mYData.insert(name, values);
        }));
    }
    for (QFuture<void> &read : reads)
        read.waitForFinished();
}

QList<double> UnitModel::xData()
{
    QMutexLocker range(&mRangeMutex);
    return mXData;
}

QMap<QString, QList<double>> UnitModel::yData()
{
    QMutexLocker range(&mRangeMutex);
    QMutexLocker y(&mYDataMutex);
    return mYData;
}

void UnitModel::onGetWaveData(double xLeft, double xRight)
{
    if (mIsMonitor.load() || xRight <= 0) {
        qWarning() << "onGetWaveData"
                   << "mIsMonitor" << xRight;
        return;
    }
    getWaveData(xLeft, xRight);
    emit sigAppointRangeData(xData(), yData());
}

// While this is set, drawTask sends no ranges, so its next period does not replace one read by
// onGetWaveData.
void UnitModel::onBrowseState(bool state)
{
    mBrowseState.store(state ? 1 : 0);
}

void UnitModel::setTimeDivChange(double secondsPerDiv)
{
    // Ten divisions make a screen: 0.5 s each give 5 s, which is 50 samples at 0.1 s.
    mScreenWidth.store(10.0 * secondsPerDiv);
    mSamplesPerScreen.store(stepsIn(10.0 * secondsPerDiv, mRecordInterval.load()));
}

void UnitModel::endMonitor()
{
    double left;
    double right;
    {
        // Copied out in a block of its own, as getWaveData locks mRangeMutex again.
        QMutexLocker range(&mRangeMutex);
        left = mLastLeft;
        right = mLastRight;
    }
    if (!(right > 0))
        return;
    const double x = mCurX.load();
    emit sigCurXVal(x);
    emit sigInstantTime(formatTime(qint64(mCurIndex.load()) * mRecordIntervalMs.load()));
    {
        // getWaveData can return early without touching mYData; clearing it first keeps old curves
        // out of the signal below.
        QMutexLocker y(&mYDataMutex);
        mYData.clear();
    }
    getWaveData(left, right);
    emit sigAppointRangeData(xData(), yData());
    if (mOperationModel) {
        mOperationModel->instantData();
        mOperationModel->numCalcData();
    }
    TableValueModel::getInstance()->updateCurData();
}
