// A unit settings file ("config/Unit1.conf" or "config/Remote1.conf") as
// the program meets it: the unit connects and reads the file, every channel
// is switched on, and one unit data frame with a right CRC goes through the
// producer's conversion on the records the file left. The first byte
// chooses the unit (bits 0-1: a card's two kinds or a wireless unit) and
// the frame's samples (the other bits pick a fill pattern: extremes, zeros,
// a ramp); the rest is the file. Every value converted is a finite number.
#include "FuzzApp.h"
#include "FuzzQuiet.h"

#include "Globals.h"
#include "HubFixture.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "data/SampleBlock.h"
#include "model/ChannelModel.h"
#include "protocol/WirelessUnitConn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct UnitChoice
{
    quint16 id;
    quint16 boardType;
    const char *file;
};

const UnitChoice Units[] = {
    { 1, 0, "Unit1.conf" },
    { 1, 2, "Unit1.conf" },
    { 5, 1, "Remote1.conf" },
    { 1, 0, "Unit1.conf" },
};

class Rig
{
public:
    Rig()
    {
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        mHub.hub();
        model = std::make_unique<ChannelModel>();
        producer = std::make_unique<DataProducer>(model.get());
        producer->setRecordInterval(0.01);
        QDir().mkpath(configDir());
    }

    QString configDir() { return mHub.root().appDir() + QStringLiteral("/config"); }

    void run(const UnitChoice &unit, const QByteArray &file, int pattern)
    {
        {
            QFile out(configDir() + QLatin1Char('/') + QLatin1String(unit.file));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || out.write(file) != file.size())
                abort();
        }
        model->onUnitConnChange(unit.id, unit.boardType, true);
        const QSharedPointer<UnitBase> live = model->modualMessage(unit.id);
        if (!live)
            abort();
        const QStringList names = live->channelName();
        for (const QString &name : names) {
            // The switches stored by an earlier input come back by themselves.
            bool open;
            {
                QReadLocker lock(&gChListsLock);
                open = gChOpens.contains(name);
            }
            if (!open)
                model->setChSwitch(name, true);
        }
        producer->dataProduce();

        QByteArray frame(unitframe::FrameSize, '\0');
        for (int i = 2; i < unitframe::CrcOffset; ++i) {
            switch (pattern % 4) {
            case 0:
                frame[i] = char(i & 1 ? 0x7F : 0xFF);
                break;
            case 1:
                frame[i] = char(i & 1 ? 0x80 : 0x00);
                break;
            case 2:
                frame[i] = char(i * 37 + pattern);
                break;
            default:
                break; // zeros
            }
        }
        sealUnitFrame(frame);
        producer->enqueueFrame(unit.id, frame);
        producer->waitForConversions();
        drainQueues(*producer);
        producer->stopRun();
        model->onUnitConnChange(unit.id, unit.boardType, false);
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
    fuzzApplication<QApplication>("fuzz_unitsettings", true);
    // Reachable for the whole run: not a leak (see fuzz_unitframe).
    static Rig *rig = [] {
        Rig *made = new Rig;
        std::atexit([] { rig->producer->stopReaders(); });
        return made;
    }();
    if (size < 1)
        return 0;
    rig->run(Units[data[0] & 3],
        QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)), data[0] >> 2);
    return 0;
}
