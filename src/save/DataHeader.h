#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What every data file's header is made of, apart from the channels' own
// descriptors: the same for the first file of a save and for its splits.
struct DataHeader
{
    double recordInterval = 1.0; // seconds; time column = index × interval
    QString trigTime;            // "yyyy-MM-dd hh:mm:ss.zzz" of the first recorded sample
    int preTrigSeconds = 0;
    QStringList channels;        // column order

    // The record interval's time text ("100ms", "1s" …); "" when the
    // interval has none.
    QString recordIntervalText() const;

    // The trigger-time text of a moment, in local time (take the moment from
    // the save's clock, SaveNaming::now(), so that it can be fixed in tests).
    static QString trigTimeText(const QDateTime &moment);
};
