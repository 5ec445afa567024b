#pragma once

// Real unit objects for the trigger and alarm evaluations: a 30-channel card
// in slot 1 (U1-1 to U1-30) and the pulse unit (P1 to P8), reached through
// the evaluations' unit lookup as the registry would hand them out. Create
// it after the test root, so the units' files stay in the test's folder.

#include "Globals.h"
#include "base/UnitBase.h"
#include "base/UnitLookup.h"
#include "board/M4180Module.h"
#include "board/PulseModule.h"

#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QWriteLocker>

struct TestUnits
{
    const QSharedPointer<M4180Module> card = QSharedPointer<M4180Module>::create(1);
    const QSharedPointer<PulseModule> pulse = QSharedPointer<PulseModule>::create();

    UnitLookup lookup()
    {
        return [this](int unitId) -> QSharedPointer<UnitBase> {
            if (unitId == 1)
                return card;
            if (unitId == 0)
                return pulse;
            return {};
        };
    }

    ChMessage *ch(const QString &name)
    {
        return name.startsWith(QLatin1Char('P')) ? pulse->channelMessage(name)
                                                 : card->channelMessage(name);
    }

    // Makes a pulse channel a logic channel.
    void makeLogic(const QString &name) { ch(name)->inputType = 7; }

    // The switched-on channels, as the registry would set them.
    static void setOpen(const QStringList &names)
    {
        QWriteLocker lock(&gChListsLock);
        gChOpens = names;
        gChannels.clear();
        for (const QString &n : names)
            gChannels.insert(n, true);
    }
};

// A sample: alternating channel names and values.
inline QMap<QString, float> sampleOf(const QVariantList &pairs)
{
    QMap<QString, float> sample;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        sample.insert(pairs.at(i).toString(), pairs.at(i + 1).toFloat());
    return sample;
}
