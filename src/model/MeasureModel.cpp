#include "model/MeasureModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "platform/CommandRunner.h"

#include <QDebug>
#include <QDir>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

namespace {
const int kDuTimeoutMs = 30000;
const quint64 kDaySeconds = 86400;

// A product or quotient of a decimal interval lands a hair beside a whole
// number (0.07 / 0.01 is 7.000000000000001, 0.1 * 3 is 0.30000000000000004):
// within a millionth it counts as that number.
double whole(double value)
{
    const double nearest = std::round(value);
    return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}
} // namespace

MeasureModel::MeasureModel(QObject *parent)
    : ModelBase(QStringLiteral("config/measure.conf"), parent)
    , mFreeSpace([] {
        const QStorageInfo storage(BUFFER_PATH);
        return storage.isValid() ? storage.bytesAvailable() : qint64(0);
    })
{
    // Measured before the settings are read: the first forecast already
    // counts what the last run left in the buffer folder as free.
    mFolderKiB = getFolderSize(BUFFER_PATH);
    readFile();
}

void MeasureModel::setFreeSpaceSource(const FreeSpaceSource &source)
{
    mFreeSpace = source;
}

void MeasureModel::setRecordInterval(const QString &text)
{
    mInterval = timeDiv.key(text, 0);
    qInfo() << "setRecordInterval" << text << mInterval;
    forcastTime();
}

void MeasureModel::setRecordType(int type)
{
    mRecordType = type;
    acturalTime();
}

void MeasureModel::calcConnRecordTime(int day, int hour, int min, int sec)
{
    // In 64 bits: a day count beyond what an int holds in seconds (a peer's
    // or a damaged file's) must not wrap, and a negative total is no time.
    const qint64 total = qint64(day) * 86400 + qint64(hour) * 3600 + qint64(min) * 60 + sec;
    mSpecTime = total > 0 ? quint64(total) : 0;
    acturalTime();
}

void MeasureModel::chChange()
{
    if (mTestRunning) {
        mForecastDue = true;
        return;
    }
    forcastTime();
}

void MeasureModel::initUI()
{
    forcastTime();
}

void MeasureModel::setTestState(bool running)
{
    mTestRunning = running;
    if (running)
        return;
    mFolderKiB = getFolderSize(BUFFER_PATH);
    if (mForecastDue) {
        mForecastDue = false;
        forcastTime();
    }
}

qint64 MeasureModel::getFolderSize(const QString &path)
{
    if (path.isEmpty() || !QDir(path).exists())
        return 0;
    platform::CommandOptions options;
    options.timeoutMs = kDuTimeoutMs;
    const platform::CommandResult result
        = platform::runCommand(QStringLiteral("du"), { QStringLiteral("-s"), path }, options);
    const QString out = QString::fromLocal8Bit(result.out).trimmed();
    bool ok = false;
    const qint64 kib = out.section(QLatin1Char('\t'), 0, 0).toLongLong(&ok);
    return ok ? kib : 0;
}

void MeasureModel::forcastTime()
{
    const qint64 opened = gChOpens.size();
    const qint64 n = opened > 0 ? opened : 1;
    // At most 4 GiB over all channels, and at most 60 % of the space.
    const qint64 cap = (qint64(1) << 32) / n;
    const qint64 free = mFreeSpace ? std::max<qint64>(mFreeSpace(), 0) : 0;
    const double space = double(free) + double(mFolderKiB) * 1024.0;
    const qint64 perChannel = qint64(space * 0.6 / double(n));
    mMaxCount = quint64(std::min(perChannel, cap) / 4); // 4 bytes per sample

    mMaxTime = quint64(whole(double(mMaxCount) * mInterval));
    mMaxDay = quint64(whole(double(mMaxCount) / double(kDaySeconds) * mInterval));
    quint64 rest = 0;
    if (mInterval > 1)
        rest = (quint64(mInterval) % kDaySeconds) * (mMaxCount % kDaySeconds) % kDaySeconds;
    else
        rest = mMaxTime % kDaySeconds;
    mMaxHour = rest / 3600;
    mMaxMin = (rest % 3600) / 60;
    mMaxSec = (rest % 3600) % 60;

    emit sigMaxRecordTime(int(mMaxDay), int(mMaxHour), int(mMaxMin), int(mMaxSec));
    acturalTime();
}

void MeasureModel::acturalTime()
{
    if (mRecordType != 0) {
        emit sigRecordNum(mMaxCount);
        return;
    }
    if (mSpecTime > mMaxTime) {
        // The specified time stays limited to this forecast.
        mSpecTime = mMaxTime;
        emit sigRecordNum(mMaxCount);
    } else if (mSpecTime == 0 || mInterval <= 0) {
        // No time, or no interval yet to divide it by.
        emit sigRecordNum(0);
    } else {
        emit sigRecordNum(qulonglong(std::ceil(whole(double(mSpecTime) / mInterval))));
    }
}
