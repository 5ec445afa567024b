#pragma once

#include "ArgsSetting.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

// Base of every settings model, and home of the naming scheme every part of
// the system shares: unit identifiers, unit names, channel names and their
// orders. The helpers keep no state, so they are static and safe on any
// thread; a model instance may still be used to call them.
//
// unitId: 0 "Pulse", 1-4 "Unit1"-"Unit4", 5-11 "Remote1"-"Remote7",
// 12 "Wave Math", 0xFFFF no unit.
// Channel names: "U<slot>-<n>", "R<unit>-<n>", "P<n>", "W<n>".
// boardType: 0 M4180 (card, 30 ch), 1 M5180 (wireless, 30), 2 M4181 (card, 15),
// 4 pulse (8), 5 wave math (30).
class ModelBase : public ArgsSetting
{
    Q_OBJECT
public:
    explicit ModelBase(const QString &fileName = QString(), QObject *parent = nullptr);

    static QString unitIdToUnitName(quint16 unitId);
    static quint16 unitNameToId(const QString &unitName);
    static int chNameToUnitId(const QString &chName);
    static QString chNameToUnitName(const QString &chName);
    static int chNameToId(const QString &chName);
    static int getBoardTypeIndex(const QString &model);

    // Channel order: U, R, P, then W; by slot or unit digit, then by number.
    static void chSort(QStringList &chNames);
    // Unit order: Unit1-4, Remote1-7, Pulse, Wave Math.
    static void unitSort(QStringList &unitNames);

    // The switched-on channels grouped by unit name, each list in channel order.
    static QMap<QString, QStringList> openChToUnitAndCh();
    static QPair<QString, QString> unitOpenChMap(const QString &chName);
    static void unitOpenChReduce(QMap<QString, QStringList> &result,
                                 const QPair<QString, QString> &unitAndCh);

    // The whole percent of a fraction such as a zero position. A fraction that
    // came from a whole percent (0.57) is a hair below it in binary (56.999…);
    // it must read back as the percent it was entered as, not one less.
    static int wholePercent(double fraction);
    // The nearest whole millisecond of a time in seconds. Every record
    // interval is a whole number of milliseconds, so clocks that count steps
    // of it in integer milliseconds stay exact where adding doubles drifts
    // (6000 × 0.01 s adds up to a hair below 60 s). Non-finite gives 0.
    static qint64 wholeMs(double seconds);
    // value ÷ step, snapped to the nearest whole number when it lies within
    // a relative 1e-9 of it (7 × 0.01 ÷ 0.01 is 7.000000000000001, 29 × 0.01
    // ÷ 0.01 is 28.999999999999996); otherwise the plain quotient, which the
    // caller truncates or rounds up as it needs. A zero or non-finite step
    // gives 0.
    static double wholeSteps(double value, double step);
    // The divisor that turns a value in base units into the display unit
    // `units` (UNITS_CONVERSION). A unit text the table lacks divides by 1,
    // never by 0 (which would show every reading as "inf"); each such text
    // is logged once. Safe on any thread; allocates nothing for a known text.
    static double unitDivisor(const QString &units);

    // Elapsed time as "[-]<days>d hh:mm:ss.zzz".
    static QString formatTime(qint64 ms);

    static void createDirIfNotExist(const QString &path);
    // Removes the folder with everything below it, unless a file system is
    // mounted on it or below it.
    static void deleteDirIfExist(const QString &path);

    static QList<bool> jsonArrayToListBool(const QJsonArray &array);
    static QList<int> jsonArrayToListInt(const QJsonArray &array);
    template <typename T>
    static QJsonObject mapToJsonObj(const QMap<QString, T> *map);
};

template <typename T>
QJsonObject ModelBase::mapToJsonObj(const QMap<QString, T> *map)
{
    QJsonObject obj;
    if (!map)
        return obj;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it)
        obj.insert(it.key(), double(it.value()));
    return obj;
}
