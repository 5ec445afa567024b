#pragma once

// The four settings codecs as the program has them: the thirteen controls
// and the real root window wired by the program's own AppControls, the
// controls' settings loaded and handed to the codecs, and a simulated card
// in card slot 1, so that "Unit1" is live.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/DataPack.h"
#include "rpc/DataUnpack.h"
#include "rpc/KespPack.h"
#include "rpc/KespPort.h"
#include "rpc/KespUnpack.h"

#include "CardSimulator.h"
#include "HubFixture.h"
#include "RootControls.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSharedPointer>
#include <QTest>

#include <memory>

// The members (section/key) in which two documents of sections differ.
inline QStringList differences(const QJsonObject &a, const QJsonObject &b)
{
    QStringList differing;
    QStringList sections = a.keys() + b.keys();
    sections.removeDuplicates();
    for (const QString &section : qAsConst(sections)) {
        if (!a.contains(section) || !b.contains(section)) {
            differing << section;
            continue;
        }
        const QJsonObject x = a.value(section).toObject();
        const QJsonObject y = b.value(section).toObject();
        QStringList members = x.keys() + y.keys();
        members.removeDuplicates();
        for (const QString &m : qAsConst(members)) {
            if (x.value(m) != y.value(m))
                differing << section + QLatin1Char('/') + m;
        }
    }
    return differing;
}

class CodecRig
{
public:
    CodecRig()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }
    ~CodecRig()
    {
        controls.reset();
        card.reset();
    }

    // True once the controls are wired and, with the card, "Unit1" is live.
    bool start(bool withCard = true)
    {
        if (withCard) {
            card.reset(new CardSimulator(hub.root().rootDir(), 0));
            if (!card->start())
                return false;
        }
        ControlProtocol *link = hub.hub();
        // The test decides when a card counts as gone.
        link->serialComm().setHeartbeatCheckMs(3600 * 1000);
        controls.reset(new RootControls);
        if (!controls->root)
            return false;
        controls->initArgs();
        controls->handToCodecs();
        return !withCard || QTest::qWaitFor([this] { return !unit(1).isNull(); }, 60000);
    }

    ChannelModel &registry() { return controls->channel.mChannelModel; }
    QSharedPointer<UnitBase> unit(quint16 id) { return registry().modualMessage(id); }

    DataPack *pcPack() { return CommPort::getIntance()->getPack(); }
    DataUnpack *pcUnpack() { return CommPort::getIntance()->getUnpack(); }
    KespPack *serverPack() { return KespPort::getInstance()->getPack(); }
    KespUnpack *serverUnpack() { return KespPort::getInstance()->getUnpack(); }

    // A settings file of the application's "config" folder.
    QJsonObject config(const QString &file)
    {
        QFile f(hub.root().appDir() + QStringLiteral("/config/") + file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }

    HubFixture hub;
    std::unique_ptr<CardSimulator> card;
    std::unique_ptr<RootControls> controls;
};
