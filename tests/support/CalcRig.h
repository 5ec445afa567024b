#pragma once

// The calculations on real unit objects: a fresh test root, the board-link
// hub behind its stub commands, the channel registry with a 30-channel card
// in slot 1 (U1-1 … U1-30), the pulse unit and the wave-math unit, and an
// OperationModel reaching them through the registry as the program does.

#include "Globals.h"
#include "HubFixture.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "model/OperationModel.h"
#include "protocol/WirelessUnitConn.h"

#include <QHostAddress>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

// A lone channel record of `inputType` whose voltage, thermocouple, RTD and
// humidity records all have the range `range`: enough for the marker tests.
inline ChMessage markerRecord(int inputType, double range)
{
    ChMessage ch;
    ch.inputType = quint8(inputType);
    ch.voltage = std::make_unique<VoltageArg>();
    ch.tc = std::make_unique<TcArg>();
    ch.rtd = std::make_unique<RTDArg>();
    ch.humidity = std::make_unique<HumidityArg>();
    ch.voltage->range = range;
    ch.tc->range = range;
    ch.rtd->range = range;
    ch.humidity->range = range;
    return ch;
}

struct CalcRig
{
    HubFixture hub;
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<OperationModel> model;

    CalcRig()
    {
        // The wireless link's server stays on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        hub.hub();
        registry.reset(new ChannelModel);
        registry->onUnitConnChange(1, 0, true);
        model.reset(new OperationModel);
        model->setChannelModel(registry.get());
    }
    ~CalcRig()
    {
        // Both go before the hub that knows the registry.
        model.reset();
        registry.reset();
    }

    // Switches the channels on, in the order given (gChOpens keeps channel
    // order whatever the order here).
    void open(const QStringList &channels)
    {
        for (const QString &ch : channels)
            registry->setChSwitch(ch, true);
    }

    QSharedPointer<UnitBase> unitOf(const QString &ch)
    {
        return registry->modualMessage(quint16(ModelBase::chNameToUnitId(ch)));
    }
    // The record, for the test's own (GUI-thread) reads and set-up.
    ChMessage *rec(const QString &ch)
    {
        const QSharedPointer<UnitBase> u = unitOf(ch);
        return u ? u->channelMessage(ch) : nullptr;
    }
    // Sets a card channel's input type and that type's range.
    void setInput(const QString &ch, int inputType, double range)
    {
        const QSharedPointer<UnitBase> u = unitOf(ch);
        UnitWriteLocker lock(u.data());
        ChMessage *r = u->channelMessage(ch);
        r->inputType = quint8(inputType);
        if (inputType == 0 && r->voltage)
            r->voltage->range = range;
        if (inputType == 1 && r->tc)
            r->tc->range = range;
        if (inputType == 2 && r->rtd)
            r->rtd->range = range;
        if (inputType == 3 && r->humidity)
            r->humidity->range = range;
    }
    // The calculation settings of a wave channel, changed in place.
    template <typename F>
    void setWave(const QString &ch, F change)
    {
        const QSharedPointer<UnitBase> u = unitOf(ch);
        UnitWriteLocker lock(u.data());
        change(*u->channelMessage(ch)->waveArgs);
    }
};
