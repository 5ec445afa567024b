/*
 * Builds the full set of controls over a test root and takes it down again. The constructor lets
 * the test fill the root, builds the hub on it, then the controls, and loads their settings last.
 * The helpers work on those live objects, reaching channel records through the channel control's
 * registry and the heartbeat timing through the hub's serial link.
 */
#include "ControlsRig.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "view/PromptWin.h"

#include "protocol/ControlProtocol.h"
#include "protocol/SerialComm.h"

#include <QThreadPool>
#include <QtTest>

ControlsRig::ControlsRig(const std::function<void(TestRoot &)> &prepare,
    const std::function<void(RootControls &)> &beforeSettings)
{
    hub.stubs().add(QStringLiteral("sync"));
    // Comes before hub() so that the files it writes are there when the instrument looks for them.
    if (prepare)
        prepare(hub.root());
    hub.hub();
    BUFFER_PATH = hub.root().appDir() + QStringLiteral("/buffer");
    controls.reset(new RootControls);
    controls->screen.setPollInterval(24 * 3600 * 1000);
    if (beforeSettings)
        beforeSettings(*controls);
    // Settings loaded as start-up loads them: the record interval reaches
    // the engines through the hub's fan-out.
    controls->initArgs();
}

ControlsRig::~ControlsRig()
{
    PromptWin::instance()->hide();
    // The controls go while hub, an earlier member, still exists; pool jobs then get up to 10 s to
    // end.
    controls.reset();
    QThreadPool::globalInstance()->waitForDone(10000);
}

// Stops at the first name that fails: that channel keeps its type and range, but those before it
// stay switched on.
bool ControlsRig::openVoltageChannels(const QStringList &names, double range)
{
    ChannelModel &registry = controls->channel.mChannelModel;
    for (const QString &name : names) {
        const QSharedPointer<UnitBase> unit
            = registry.modualMessage(quint16(ModelBase::chNameToUnitId(name)));
        if (!unit)
            return false;
        {
            UnitWriteLocker lock(unit.data());
            ChMessage *ch = unit->channelMessage(name);
            if (!ch || !ch->voltage)
                return false;
            ch->inputType = code(InputType::Voltage);
            ch->voltage->range = range;
        }
        unit->setRangeGear(name);
        registry.setChSwitch(name, true);
    }
    return true;
}

bool ControlsRig::watchCards(int ms)
{
    unit().setStopSettleMs(50);
    SerialComm &serial = hub.hub()->serialComm();
    serial.setHeartbeatCheckMs(3000);
    serial.setUnitInfoRetryMs(200);
    ChannelModel &registry = controls->channel.mChannelModel;
    return QTest::qWaitFor(
        [&registry] { return registry.modualMessage(1) && registry.modualMessage(2); }, ms);
}

void ControlsRig::plentyOfSpace(RootControls &controls)
{
    controls.measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1) << 30; });
}
