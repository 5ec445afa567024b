// The external trigger input: the endless reader on the hub's event device
// "/dev/spi_int6", here a FIFO the test writes 4-byte events into.
#include "model/TriggerModel.h"
#include "protocol/ControlProtocol.h"

#include "../alarm/TestUnits.h"
#include "HubFixture.h"

#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {
const QString ExtTrigDevice = QStringLiteral("/dev/spi_int6");
}

class TestExtTrigger : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;
    int mEventWriter = -1;

    void fire() { QCOMPARE(::write(mEventWriter, "\x01\x00\x00\x00", 4), ssize_t(4)); }

private slots:
    void initTestCase()
    {
        f.reset(new HubFixture);
        QVERIFY(makeFifo(f->root().path(ExtTrigDevice)));
        // Both ends in the test's hand too, so writing never blocks.
        mEventWriter = ::open(QFile::encodeName(f->root().path(ExtTrigDevice)).constData(),
            O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(mEventWriter >= 0);
        QVERIFY(f->hub());
    }

    // The hub goes only after the external trigger reader has returned
    // from it: its model is gone (reader told to stop), the hub's reads are
    // woken, the pool runs dry.
    void cleanupTestCase()
    {
        f->hub()->stopSpiReads();
        QThreadPool::globalInstance()->waitForDone();
        f.reset();
        ::close(mEventWriter);
    }

    void eventsReachTheRunOnly()
    {
        TestUnits units;
        TriggerModel model;
        model.setUnitLookup(units.lookup());
        // No channel condition in use: the start waits for the input alone.
        model.setExtTrigSwitch(true);
        const QMap<QString, float> sample = sampleOf({ "U1-1", 1 });
        TestUnits::setOpen({ "U1-1" });

        model.testStart(); // starts the reader
        QCOMPARE(model.startTrigCondition(sample), 0);
        fire();
        QTRY_COMPARE_WITH_TIMEOUT(model.startTrigCondition(sample), 1, 30000);
        QCOMPARE(model.extTrigEvents(), 1);

        // An input between runs is read and ignored.
        model.testStop();
        fire();
        QTRY_COMPARE_WITH_TIMEOUT(model.extTrigEvents(), 2, 30000);
        model.testStart();
        QCOMPARE(model.startTrigCondition(sample), 0);
        // The first event after the run start fires; later ones change nothing.
        fire();
        QTRY_COMPARE_WITH_TIMEOUT(model.startTrigCondition(sample), 1, 30000);
        fire();
        QTRY_COMPARE_WITH_TIMEOUT(model.extTrigEvents(), 4, 30000);
        QCOMPARE(model.startTrigCondition(sample), 1);
        model.testStop();

        // With the switch off at the moment of the event, the run's one
        // event is spent: switching on afterwards does not fire.
        model.setExtTrigSwitch(false);
        model.testStart();
        fire();
        QTRY_COMPARE_WITH_TIMEOUT(model.extTrigEvents(), 5, 30000);
        model.setExtTrigSwitch(true);
        QCOMPARE(model.startTrigCondition(sample), 0);
        model.testStop();
    }
};

QTEST_MAIN(TestExtTrigger)
#include "tst_exttrigger.moc"
