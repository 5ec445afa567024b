// One received 1300-byte unit data frame (a card in slot 1) or 1024-byte
// pulse data block, through the producer's conversion into the channel
// queues, on real unit records of every input type the units offer: voltage
// (10 V and 1-5 V), K thermocouples on the three ranges with burn-out
// detection, humidity; count, rotation speed and logic. The first byte
// chooses the unit and whether the frame's CRC is made right, so the
// fuzzer reaches the blocks behind the check.
#include "FuzzApp.h"
#include "FuzzQuiet.h"

#include "GlobalConst.h"
#include "HubFixture.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "data/SampleBlock.h"
#include "model/ChannelModel.h"
#include "protocol/WirelessUnitConn.h"

#include <QApplication>
#include <QHostAddress>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class Rig
{
public:
    Rig()
    {
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        mHub.hub();
        model = std::make_unique<ChannelModel>();
        model->onUnitConnChange(1, 0, true);
        const QSharedPointer<UnitBase> card = model->modualMessage(1);
        const QSharedPointer<UnitBase> pulse = model->modualMessage(0);
        if (!card || !pulse)
            abort();
        {
            UnitWriteLocker lock(card.data());
            card->mBurnOut = true;
        }
        for (int n = 1; n <= 30; ++n) {
            const QString name = QStringLiteral("U1-%1").arg(n);
            {
                UnitWriteLocker lock(card.data());
                ChMessage *ch = card->channelMessage(name);
                switch (n % 6) {
                case 0:
                    ch->inputType = code(InputType::Voltage);
                    ch->voltage->range = 10;
                    break;
                case 1:
                    ch->inputType = code(InputType::Voltage);
                    ch->voltage->range = 0; // 1-5 V
                    break;
                case 5:
                    ch->inputType = code(InputType::Humidity);
                    break;
                default:
                    ch->inputType = code(InputType::Tc);
                    ch->tc->type = QStringLiteral("K");
                    ch->tc->range = n % 6 == 2 ? 100 : n % 6 == 3 ? 500 : 2000;
                    ch->tc->rjc = quint8(n % 2);
                    break;
                }
            }
            card->setRangeGear(name);
            model->setChSwitch(name, true);
        }
        const InputType pulseTypes[] = { InputType::Count, InputType::RevSpd, InputType::Logic };
        for (int n = 1; n <= 8; ++n) {
            const QString name = QStringLiteral("P%1").arg(n);
            {
                UnitWriteLocker lock(pulse.data());
                pulse->channelMessage(name)->inputType = code(pulseTypes[n % 3]);
            }
            model->setChSwitch(name, true);
        }
        producer = std::make_unique<DataProducer>(model.get());
        producer->setRecordInterval(0.01);
        producer->dataProduce();
    }

    std::unique_ptr<ChannelModel> model;
    std::unique_ptr<DataProducer> producer;

private:
    HubFixture mHub;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    fuzzApplication<QApplication>("fuzz_unitframe");
    // Reachable for the whole run: not a leak. Its slot readers are pool
    // tasks that only end when told, before the pool waits for them at exit.
    static Rig *rig = [] {
        Rig *made = new Rig;
        std::atexit([] { rig->producer->stopReaders(); });
        return made;
    }();
    if (size < 1)
        return 0;
    const bool pulse = data[0] & 1;
    const bool goodCrc = data[0] & 2;
    QByteArray frame(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (pulse) {
        frame = frame.leftJustified(pulseblock::BlockSize, '\0', true);
        rig->producer->enqueueFrame(0, frame);
    } else {
        sealUnitFrame(frame, goodCrc);
        rig->producer->enqueueFrame(1, frame);
    }
    rig->producer->waitForConversions();
    drainQueues(*rig->producer);
    return 0;
}
