#pragma once

// A measurement run headless: the real hub with simulated cards started
// before it, the channel registry, the unit table, the acquisition, the
// trigger, alarm and operation models, the save model and the recording
// engine, wired as the unit control wires them, with buffer files and the
// alarm database under a fresh test root. The links are a recorder that
// would always send and keeps every message in order.

#include "CardSimulator.h"
#include "GlobalConst.h"
#include "Globals.h"
#include "HubFixture.h"
#include "ProducerFeed.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/AlarmModel.h"
#include "model/ChannelModel.h"
#include "model/OperationModel.h"
#include "model/SaveModel.h"
#include "model/TableValueModel.h"
#include "model/TriggerModel.h"
#include "model/UnitConnModel.h"
#include "model/UnitModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QMutex>
#include <QVariant>
#include <QtTest>

#include <memory>

using feed::ramp;

struct LinkMsg
{
    bool server = false;
    int code = 0; // PC code, or the server message kind
    QVariant value;
    qint64 ms = 0; // since the recorder started
};

class LinkRecorder
{
public:
    LinkRecorder() { mClock.start(); }
    PortLinks links()
    {
        PortLinks l;
        l.sendToPc = [this](int code, const QVariant &v) {
            add(false, code, v);
            return true;
        };
        l.sendToServer = [this](core::KespMsgEnum m, const QVariant &v) { add(true, int(m), v); };
        l.pcWouldSend = [] { return true; };
        l.serverWouldSend = [] { return true; };
        return l;
    }
    QList<LinkMsg> all()
    {
        QMutexLocker lock(&mMutex);
        return mMsgs;
    }
    QList<LinkMsg> pc(int code)
    {
        QList<LinkMsg> out;
        for (const LinkMsg &m : all())
            if (!m.server && m.code == code)
                out << m;
        return out;
    }
    QList<LinkMsg> server(core::KespMsgEnum kind)
    {
        QList<LinkMsg> out;
        for (const LinkMsg &m : all())
            if (m.server && m.code == int(kind))
                out << m;
        return out;
    }
    QStringList pcTexts(int code)
    {
        QStringList out;
        for (const LinkMsg &m : pc(code))
            out << m.value.toString();
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&mMutex);
        mMsgs.clear();
    }
    qint64 now() const { return mClock.elapsed(); }

private:
    void add(bool server, int code, const QVariant &v)
    {
        QMutexLocker lock(&mMutex);
        mMsgs.append(LinkMsg { server, code, v, mClock.elapsed() });
    }
    QMutex mMutex;
    QList<LinkMsg> mMsgs;
    QElapsedTimer mClock;
};

class RunRig
{
public:
    static constexpr int kSilenceMs = 1000;

    RunRig() { WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0); }
    ~RunRig()
    {
        engine.reset();
        save.reset();
        operation.reset();
        alarm.reset();
        trigger.reset();
        producer.reset();
        table.reset();
        registry.reset();
        qDeleteAll(cards);
    }

    // Before build(): a card in slot 0-3 (unit 1-4) measuring every
    // `seconds`.
    CardSimulator *addCard(int slot)
    {
        auto *card = new CardSimulator(fixture.root().rootDir(), slot);
        cards << card;
        return card;
    }

    void build(double interval)
    {
        for (CardSimulator *card : qAsConst(cards))
            QVERIFY(card->start());
        QVERIFY(fixture.hub());
        BUFFER_PATH = fixture.root().appDir() + QStringLiteral("/buffer");
        registry.reset(new ChannelModel);
        table.reset(new UnitConnModel);
        table->setChannelModel(registry.get());
        QObject::connect(table.get(), &UnitConnModel::sigUnitConnChange, registry.get(),
            &ChannelModel::onUnitConnChange);
        producer.reset(new DataProducer(registry.get()));
        // The cards are simulated on a machine that may be busy: one late
        // by a frame period or two must not count as silent here.
        producer->setSilenceMs(kSilenceMs);
        table->setDataProducer(producer.get());
        trigger.reset(new TriggerModel);
        trigger->setChannelModel(registry.get());
        alarm.reset(new AlarmModel);
        alarm->setChannelModel(*registry);
        operation.reset(new OperationModel);
        operation->setChannelModel(registry.get());
        save.reset(new SaveModel);
        engine.reset(new UnitModel);
        operation->setBufferFileOpr(engine->bufferFileOpr());
        engine->setChModel(registry.get());
        engine->setUnitConnModel(table.get());
        engine->setTriggerModel(trigger.get());
        engine->setOperationModel(operation.get());
        engine->setAlarmModel(alarm.get());
        engine->setSaveModel(save.get());
        engine->setDataProducer(producer.get());
        engine->setRunLinks(log.links());
        // The run-state fan-out of the unit control, direct as there.
        QObject::connect(engine.get(), &UnitModel::sigTestStart, engine.get(),
            [this](bool on) {
                if (on) {
                    trigger->testStart();
                    operation->testStart();
                } else {
                    trigger->testStop();
                    operation->testStop();
                }
            },
            Qt::DirectConnection);
        setInterval(interval);
        if (!cards.isEmpty()) {
            table->initDirect();
            for (CardSimulator *card : qAsConst(cards)) {
                const int id = card->slot() + 1;
                QTRY_VERIFY_WITH_TIMEOUT(table->getUnitConnState(id), 30000);
                QTRY_VERIFY_WITH_TIMEOUT(registry->modualMessage(quint16(id)), 30000);
            }
        }
    }

    void setInterval(double seconds)
    {
        engine->setRecordInterval(seconds);
        operation->setRecordInterval(seconds);
        trigger->setRecordInterval(seconds);
        alarm->setRecordInterval(seconds);
    }

    // A pulse channel switched on; Count "Instant" passes values as they
    // come, "Addition" (method 0) totals them.
    void openPulse(const QString &name, int countMethod = 1, int timing = 0, bool reset = false)
    {
        feed::openPulse(*registry, name, countMethod, timing, reset);
        QVERIFY(gChOpens.contains(name));
    }

    // A start level on a pulse channel that its values never reach, so
    // only a manual trigger starts the recording.
    void unreachableStart(const QString &name)
    {
        const QSharedPointer<UnitBase> pulse = registry->modualMessage(0);
        UnitWriteLocker lock(pulse.data());
        ChMessage *ch = pulse->channelMessage(name);
        ch->trigger->startSwitch = true;
        ch->trigger->startType = 0;
        ch->trigger->startSlop = 0;
        ch->trigger->startLevel = 1e9;
    }

    // Voltage channels of a card unit switched on and sent to the card.
    void openCardChannels(int unitId, const QStringList &names, double sampleInterval,
        const QString &label)
    {
        const QSharedPointer<UnitBase> unit = registry->modualMessage(quint16(unitId));
        QVERIFY(unit);
        for (const QString &name : names) {
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(name);
                QVERIFY(ch);
                ch->inputType = code(InputType::Voltage);
                ch->voltage->range = 10;
            }
            unit->setRangeGear(name);
            registry->setChSwitch(name, true);
        }
        {
            UnitWriteLocker lock(unit.data());
            unit->mSampleInterval = sampleInterval;
            unit->mSampleIntervalLabel = label;
        }
        ControlProtocol *hub = fixture.hub();
        hub->setAllUnitName(registry->allUnitName());
        hub->setChSwitchAndRange();
        hub->setSampleInterval();
    }

    // Values into a channel's acquisition queue, as the conversion puts
    // them there.
    void push(const QString &name, const QList<float> &values)
    {
        feed::push(*producer, name, values);
    }

    // A start as the unit control makes it: the buffer folder emptied, the
    // repetition cleared.
    void start()
    {
        engine->bufferFileOpr()->rmBufferDir();
        engine->setStopRepeatRecord(false);
        engine->resetData();
    }
    // A stop as the unit control makes it.
    void stop()
    {
        engine->setStopRepeatRecord(true);
        engine->stopTest();
    }

    float stored(const QString &name, quint64 index)
    {
        return engine->bufferFileOpr()->getData(name, index);
    }

    HubFixture fixture;
    QList<CardSimulator *> cards;
    LinkRecorder log;
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<UnitConnModel> table;
    std::unique_ptr<DataProducer> producer;
    std::unique_ptr<TriggerModel> trigger;
    std::unique_ptr<AlarmModel> alarm;
    std::unique_ptr<OperationModel> operation;
    std::unique_ptr<SaveModel> save;
    std::unique_ptr<UnitModel> engine;
};
