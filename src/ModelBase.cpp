/*
 * Translates between unit ids, unit names and channel names, puts names in display order, and
 * groups the open channels by unit. Nearly everything is decided by a name's first letter, so the
 * switch statements and both sort orders have to agree on the letters U, R, P and W. Rounding,
 * time, JSON and folder helpers stand beside them. The one lasting state here is the list of unit
 * texts already warned about, which has its own mutex.
 */
#include "ModelBase.h"

#include <cmath>

#include "GlobalConst.h"
#include "Globals.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

// An index past the end gives the null character, so empty or short names need no check by the
// callers: the switch statements send them to their default case.
QChar charAt(const QString &s, int i)
{
    return i < s.size() ? s.at(i) : QChar();
}

// Rank of a name's group by its first character: every character but "W" by
// descending code (so "U", "R", "P"), "W" last.
std::pair<int, int> groupRank(QChar first)
{
    if (first == QLatin1Char('W'))
        return {1, 0};
    // Negating the code gives descending order: U is -85, R -82 and P -80. An empty name gets 0
    // and sorts after these but before "W".
    return {0, -int(first.unicode())};
}

// Channel order as a computed key, so that std::sort always gets a strict
// weak order. Within "U"/"R"/"P" the names run by slot/unit digit, then by
// length (U1-2 before U1-10), then as text; "W" names by length, then as text.
bool channelBefore(const QString &a, const QString &b)
{
    const QChar a0 = charAt(a, 0);
    const QChar b0 = charAt(b, 0);
    if (a0 != b0)
        return groupRank(a0) < groupRank(b0);
    // "W" names have no slot digit. Comparing their second character would put "W10" before "W2";
    // the length test below orders them by number instead.
    if (a0 != QLatin1Char('W')) {
        const ushort a1 = charAt(a, 1).unicode();
        const ushort b1 = charAt(b, 1).unicode();
        if (a1 != b1)
            return a1 < b1;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool unitBefore(const QString &a, const QString &b)
{
    const QChar a0 = charAt(a, 0);
    const QChar b0 = charAt(b, 0);
    if (a0 != b0)
        return groupRank(a0) < groupRank(b0);
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// True when a file system is mounted on `folder` or anywhere below it.
bool hasMountAtOrBelow(const QString &folder)
{
    // The added slash keeps "/mnt/usb" from matching "/mnt/usb2"; the root folder already ends in
    // one.
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    for (const QString &mountPoint : platform::mountPoints()) {
        const QString point = QDir::cleanPath(platform::path(mountPoint));
        if (point == folder || point.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

ModelBase::ModelBase(const QString &fileName, QObject *parent)
    : ArgsSetting(parent)
{
    this->fileName = fileName;
}

QString ModelBase::unitIdToUnitName(quint16 unitId)
{
    if (unitId == 0)
        return QStringLiteral("Pulse");
    if (unitId == 12)
        return QStringLiteral("Wave Math");
    if (unitId >= 1 && unitId <= 4)
        return QStringLiteral("Unit%1").arg(unitId);
    // Ids are not range-checked: whatever is left lands here, so 5 gives "Remote1" but 13 gives
    // "Remote9".
    return QStringLiteral("Remote%1").arg(int(unitId) - 4);
}

quint16 ModelBase::unitNameToId(const QString &unitName)
{
    // Splitting "Remote3" at "Remote" gives an empty text and "3", hence id 7.
    if (unitName.left(6) == QLatin1String("Remote"))
        return quint16(unitName.split(QStringLiteral("Remote")).value(1).toInt() + 4);
    if (unitName.left(4) == QLatin1String("Unit"))
        return quint16(unitName.split(QStringLiteral("Unit")).value(1).toInt());
    if (unitName == QLatin1String("Pulse"))
        return 0;
    if (unitName == QLatin1String("Wave Math") || unitName == QLatin1String("WaveMath"))
        return 12;
    return 0xFFFF;
}

// Reads a single digit after the letter, so "R3-12" gives 3 + 4 = 7. An unknown letter gives -1
// here, whereas unitNameToId() reports 0xFFFF.
int ModelBase::chNameToUnitId(const QString &chName)
{
    switch (charAt(chName, 0).unicode()) {
    case 'P':
        return 0;
    case 'U':
        return chName.mid(1, 1).toInt();
    case 'R':
        return chName.mid(1, 1).toInt() + 4;
    case 'W':
        return 12;
    default:
        return -1;
    }
}

QString ModelBase::chNameToUnitName(const QString &chName)
{
    switch (charAt(chName, 0).unicode()) {
    case 'P':
        return QStringLiteral("Pulse");
    case 'U':
        return QStringLiteral("Unit") + chName.mid(1, 1);
    case 'R':
        return QStringLiteral("Remote") + chName.mid(1, 1);
    case 'W':
        return QStringLiteral("Wave Math");
    default:
        return QString();
    }
}

int ModelBase::chNameToId(const QString &chName)
{
    switch (charAt(chName, 0).unicode()) {
    case 'P':
    case 'W':
        return chName.mid(1).toInt();
    case 'U':
    case 'R':
        // Skips letter, digit and dash, so "U1-12" gives 12. This relies on the slot or unit
        // number having one digit.
        return chName.mid(3).toInt();
    default:
        return -1;
    }
}

int ModelBase::getBoardTypeIndex(const QString &model)
{
    if (model == QLatin1String("M4180") || model == QLatin1String("ZP-TA417"))
        return 0;
    if (model == QLatin1String("M5180") || model == QLatin1String("ZP-TC417"))
        return 1;
    if (model == QLatin1String("M4181") || model == QLatin1String("ZP-TA418"))
        return 2;
    return -1;
}

void ModelBase::chSort(QStringList &chNames)
{
    std::sort(chNames.begin(), chNames.end(), channelBefore);
}

void ModelBase::unitSort(QStringList &unitNames)
{
    std::sort(unitNames.begin(), unitNames.end(), unitBefore);
}

QMap<QString, QStringList> ModelBase::openChToUnitAndCh()
{
    // A pool task may call this while the registry changes gChOpens.
    const QStringList open = chOpensSnapshot();
    if (open.isEmpty())
        return {};
    // Names are mapped on pool threads, but one thread at a time runs the reduce step, so the map
    // needs no lock. Results arrive in no fixed order, which is why each list is sorted
    // afterwards.
    QMap<QString, QStringList> result =
        QtConcurrent::blockingMappedReduced(open, &ModelBase::unitOpenChMap,
                                            &ModelBase::unitOpenChReduce);
    for (QStringList &list : result)
        chSort(list);
    return result;
}

QPair<QString, QString> ModelBase::unitOpenChMap(const QString &chName)
{
    switch (charAt(chName, 0).unicode()) {
    case 'U':
        return {QStringLiteral("Unit") + chName.mid(1, 1), chName};
    case 'R':
        return {QStringLiteral("Remote") + chName.mid(1, 1), chName};
    case 'P':
        return {QStringLiteral("Pulse"), chName};
    case 'W':
        return {QStringLiteral("Wave Math"), chName};
    default:
        // The reduce step does not filter, so such a name adds an empty text under the empty key.
        return {QString(), QString()};
    }
}

void ModelBase::unitOpenChReduce(QMap<QString, QStringList> &result,
                                 const QPair<QString, QString> &unitAndCh)
{
    result[unitAndCh.first].append(unitAndCh.second);
}

// For example, 90061001 ms splits into 1 day, 1 hour, 1 minute, 1 second and 1 ms and reads "1d
// 01:01:01.001". Days are not padded.
QString ModelBase::formatTime(qint64 ms)
{
    // The magnitude in unsigned arithmetic, so that the most negative count
    // does not overflow.
    const quint64 m = ms < 0 ? quint64(0) - quint64(ms) : quint64(ms);
    const quint64 days = m / 86400000;
    const quint64 r = m - days * 86400000;
    const quint64 hours = r / 3600000;
    const quint64 minutes = (r % 3600000) / 60000;
    const quint64 seconds = (r % 3600000 % 60000) / 1000;
    const quint64 millis = m % 1000;
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1%2d %3:%4:%5.%6")
        .arg(ms < 0 ? QStringLiteral("-") : QString())
        .arg(days)
        .arg(hours, 2, 10, zero)
        .arg(minutes, 2, 10, zero)
        .arg(seconds, 2, 10, zero)
        .arg(millis, 3, 10, zero);
}

void ModelBase::createDirIfNotExist(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}

void ModelBase::deleteDirIfExist(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return;
    // A recursive removal would reach into the files of a disk mounted there.
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Mount points are compared as absolute, cleaned paths, so the folder must have that form too.
    if (hasMountAtOrBelow(folder)) {
        qWarning("Folder %s not removed: a file system is mounted on or below it",
                 qPrintable(folder));
        return;
    }
    dir.removeRecursively();
}

QList<bool> ModelBase::jsonArrayToListBool(const QJsonArray &array)
{
    QList<bool> list;
    // An element of another type becomes false rather than being skipped, so positions stay
    // aligned with the source array.
    for (const QJsonValue &v : array)
        list.append(v.toBool(false));
    return list;
}

QList<int> ModelBase::jsonArrayToListInt(const QJsonArray &array)
{
    QList<int> list;
    // As with the booleans, positions are kept; a number with a fraction also counts as 0.
    for (const QJsonValue &v : array)
        list.append(v.toInt(0));
    return list;
}

int ModelBase::wholePercent(double fraction)
{
    const double percent = fraction * 100;
    // Keeps the result within int; converting a larger or non-finite double would be undefined.
    if (!std::isfinite(percent) || std::fabs(percent) > 1e9)
        return 0;
    // The nudge points away from zero, so 0.57 gives 57 and -0.57 gives -57, while 0.575 is still
    // cut to 57.
    return int(std::trunc(percent + (percent < 0 ? -1e-9 : 1e-9)));
}

qint64 ModelBase::wholeMs(double seconds)
{
    const double ms = seconds * 1000.0;
    // The bound lies below 2^53, up to which a double holds every whole number exactly.
    if (!std::isfinite(ms) || std::fabs(ms) > 9e15)
        return 0;
    return qint64(std::llround(ms));
}

double ModelBase::wholeSteps(double value, double step)
{
    if (step == 0 || !std::isfinite(step))
        return 0;
    const double quotient = value / step;
    const double whole = std::nearbyint(quotient);
    // Below 1 the tolerance is an absolute 1e-9, as a relative one would shrink to nothing near
    // zero. A quotient of 2.5 is 0.5 away from its whole number and is returned unchanged.
    if (std::fabs(quotient - whole) <= 1e-9 * std::max(1.0, std::fabs(whole)))
        return whole;
    return quotient;
}

double ModelBase::unitDivisor(const QString &units)
{
    const auto it = UNITS_CONVERSION.constFind(units);
    if (it != UNITS_CONVERSION.constEnd() && it.value() != 0)
        return it.value();
    // Known texts have returned by now, so the mutex is taken only for a missing or zero factor.
    static QMutex loggedMutex;
    static QSet<QString> logged;
    QMutexLocker lock(&loggedMutex);
    if (!logged.contains(units)) {
        logged.insert(units);
        qWarning() << "unitDivisor: no conversion factor for unit" << units << "- shown unscaled";
    }
    return 1;
}
