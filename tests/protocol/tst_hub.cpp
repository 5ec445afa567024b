/*
 * Drives the ControlProtocol singleton through its public calls and reads at the far end of pty
 * pairs which bytes reach four card ports and one pulse port. One fixture and its ports serve all
 * the cases, so each routing case has to read its ports empty for the next. Other cases check
 * interval lookup, wireless defaults and host naming. The last case takes the shared fixture and
 * ports down to try a hub without devices, so cases that need them have to be declared before it.
 */
#include "protocol/ControlProtocol.h"

#include "GlobalConst.h"
#include "board/M4180Module.h"

#include "HubFixture.h"
#include "PtyPair.h"

#include <QSerialPort>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The far end of one card or pulse port, as the unit sees it.
struct Peer
{
    // Declared before the port, so it is destroyed after it: the serial port closes while its pty
    // still exists.
    PtyPair pty;
    QSerialPort port;

    // The pair must be started first, because it creates the far path that the serial port then
    // opens. Returns false if either step fails.
    bool start(const QString &device, const QString &far)
    {
        if (!pty.start(device, far))
            return false;
        port.setPortName(far);
        return port.open(QIODevice::ReadWrite);
    }

    // Collects what arrives until `size` bytes are in or the time is up.
    QByteArray read(int size, int timeoutMs = 2000)
    {
        // Takes what is already buffered, since waitForReadyRead only reports data that is new.
        QByteArray bytes = port.readAll();
        QElapsedTimer timer;
        timer.start();
        // Waits in slices of 50 ms so that the total time is checked between them. When time runs
        // out the bytes so far are returned, and the caller's comparison shows what is missing.
        // With size 0 the loop is skipped and only the 100 ms listen below remains, which is how
        // silence is checked.
        while (bytes.size() < size && timer.elapsed() < timeoutMs) {
            if (port.waitForReadyRead(50))
                bytes += port.readAll();
        }
        // Anything beyond the expected bytes is an error as well.
        if (port.waitForReadyRead(100))
            bytes += port.readAll();
        return bytes;
    }
};

} // namespace

// The hub's routing by unit identifier, seen at the card and pulse ports.
class TestHub : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;
    // Indexed by slot from 0, so Unit1 is mCards[0].
    Peer mCards[4];
    Peer mPulse;

private slots:
    void initTestCase()
    {
        f.reset(new HubFixture);
        // Listed in slot order, which is not the numeric order of the ports: Unit1 is on ttyS9 and
        // Unit2 on ttyS3. Swapping two names would make the routing rows look at the wrong card.
        const QStringList names = { "ttyS9", "ttyS3", "ttyS6", "ttyS7" };
        for (int slot = 0; slot < 4; ++slot) {
            QVERIFY(mCards[slot].start(f->root().path("/dev/" + names.at(slot)),
                f->root().base() + "/units/card" + QString::number(slot)));
        }
        QVERIFY(mPulse.start(f->root().path("/dev/ttyS1"), f->root().base() + "/units/pulse"));
        // Asked for only after the five device links are in place.
        QVERIFY(f->hub());
    }

    void cleanupTestCase() { f.reset(); }

    void singleInstance()
    {
        QCOMPARE(ControlProtocol::getInstance(), f->hub());
        QCOMPARE(ControlProtocol::getInstance(), ControlProtocol::getInstance());
    }

    void placeholderRows()
    {
        const QJsonArray rows = f->hub()->initDirect();
        QCOMPARE(rows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows.at(i).toObject(),
                (QJsonObject { { "no", QString("Unit%1").arg(i + 1) }, { "model", "-" } }));
        }
    }

    // Each action and the bytes it puts on each card port (and, where the
    // hub alone decides it, on the pulse port).
    void routing_data()
    {
        // The action is a small command line that routing() splits at spaces: a verb, then its
        // numbers. The cards column holds one expected byte string per slot, empty for silence.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<QByteArray>>("cards");
        QTest::addColumn<QVariant>("pulse"); // invalid: not looked at

        const QByteArray none;
        const QByteArray info = hex("5A 10 00 00 39 13");
        const QByteArray header = hex("00 00 04 00 00 00 00 02 12 34");
        // Put together by hand from 5A, the code 112 as 70 and the length 10 as 00 0A, so only the
        // CRC comes from the code under test.
        QByteArray headerFrame = hex("5A 70 00 0A") + header;
        ControlFrame::appendCrc(headerFrame);

        // Of the names Pulse, Unit2 and Remote3 only Unit2 belongs to a card, so slot 1 alone
        // receives the frame.
        QTest::newRow("start") << "start"
                               << QList<QByteArray> { none, hex("5A 24 00 01 01 AD B6"), none,
                                      none }
                               << QVariant();
        QTest::newRow("stop") << "stop"
                              << QList<QByteArray> { none, hex("5A 24 00 01 00 6D 77"), none, none }
                              << QVariant();
        QTest::newRow("start without units")
            << "start empty" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        // zeroAdjust() counts units from 1, so 3 reaches slot 2.
        QTest::newRow("zero adjust unit 3")
            << "zero 3" << QList<QByteArray> { none, none, hex("5A 28 00 00 F4 92"), none }
            << QVariant(none);
        QTest::newRow("zero adjust wave math")
            << "zero 12" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        QTest::newRow("zero adjust pulse")
            << "zero 0" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        // Here the index is the slot counted from 0, unlike the unit number of zeroAdjust(): 2
        // reaches the third card.
        QTest::newRow("version query slot 2")
            << "update 39 2" << QList<QByteArray> { none, none, hex("5A 27 00 00 F7 A2"), none }
            << QVariant(none);
        // Index -1 stands for the pulse unit.
        QTest::newRow("update end to the pulse unit")
            << "update 114 -1" << QList<QByteArray> { none, none, none, none }
            << QVariant(hex("5A 72 00 00 E7 B2"));
        QTest::newRow("update header slot 0")
            << "update 112 0" << QList<QByteArray> { headerFrame, none, none, none }
            << QVariant(none);
        // Index 10 sends nothing on these ports and is still accepted; 11 in the next row is the
        // first that draws a warning.
        QTest::newRow("update to a wireless slot")
            << "update 113 10" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        QTest::newRow("update, unknown index")
            << "update 113 11" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        QTest::newRow("update, unknown order")
            << "update 50 0" << QList<QByteArray> { none, none, none, none } << QVariant(none);
        QTest::newRow("unit information")
            << "info" << QList<QByteArray> { info, info, info, info } << QVariant(none);
        QTest::newRow("settings without unit objects")
            << "settings" << QList<QByteArray> { none, none, none, none } << QVariant(none);
    }

    void routing()
    {
        QFETCH(QString, action);
        QFETCH(QList<QByteArray>, cards);
        QFETCH(QVariant, pulse);
        ControlProtocol *hub = f->hub();
        const QStringList words = action.split(' ');

        if (action == "start" || action == "stop") {
            // The names come first, because the switch goes to the units named last.
            hub->setAllUnitName({ "Pulse", "Unit2", "Remote3" });
            hub->setTestSwitch(action == "start" ? 1 : 0, action == "start" ? 0.5 : 0);
        } else if (action == "start empty") {
            hub->setAllUnitName({});
            hub->setTestSwitch(1, 1.0);
            hub->setTestSwitch(0, 0);
        } else if (words.first() == "zero") {
            hub->zeroAdjust(words.at(1).toInt());
        } else if (words.first() == "update") {
            const int order = words.at(1).toInt();
            const int index = words.at(2).toInt();
            // The text has to match the hub's message letter for letter, its spelling included,
            // and must be announced before the call. The test also fails if the message does not
            // come.
            if (index == 11)
                QTest::ignoreMessage(QtWarningMsg, "unkonwn index: 11");
            if (order == 50)
                QTest::ignoreMessage(QtWarningMsg, "unkonwn order: 50");
            // The same ten bytes are passed for each order; 39 and 114 send an empty payload all
            // the same, as their rows expect.
            hub->sendUpdateMsg(quint8(order), hex("00 00 04 00 00 00 00 02 12 34"), index);
        } else if (action == "info") {
            hub->getUnitMsg();
        } else if (action == "settings") {
            hub->setAllUnitName({ "Unit1", "Remote1", "Pulse", "Wave Math" });
            QTest::ignoreMessage(QtWarningMsg, "error: unitBase is null!!!");
            hub->setChSwitchAndRange();
            hub->setSampleInterval();
        }

        // The silent cards are read as well, so a frame sent to the wrong slot is noticed.
        for (int slot = 0; slot < 4; ++slot)
            QCOMPARE(
                mCards[slot].read(cards.at(slot).size()).toHex(' '), cards.at(slot).toHex(' '));
        if (pulse.isValid()) {
            const QByteArray expected = pulse.toByteArray();
            QCOMPARE(mPulse.read(expected.size()).toHex(' '), expected.toHex(' '));
        } else {
            // Not compared, but read away so that these bytes do not turn up in a later row.
            mPulse.read(0);
        }
    }

    // What one card receives before a run: three frames, four for a
    // 15-channel card.
    void cardSettings()
    {
        M4180Module unit(2);
        // Bits 0, 2 and 29 are set, so the first and the last of the four mask bytes differ and a
        // reversed byte order would show.
        unit.mChSwitchMask = 0x20000005u;
        for (int i = 0; i < 60; ++i)
            unit.mRangeGear[size_t(i)] = quint8(i % 7);
        unit.mBurnOut = true;
        unit.mWiringMethod.fill(3);

        const QByteArray gear(reinterpret_cast<const char *>(unit.mRangeGear.data()), 60);
        // The order is part of the check: channel mask, range gears, then burn-out, 10 + 66 + 7 =
        // 83 bytes.
        QByteArray expected = ControlFrame::command(CTRL_CH_SWITCH, 0x20000005u)
            + ControlFrame::command(CTRL_RANGE_GEAR, gear) + hex("5A 25 00 01 01 51 B7");
        // The expected bytes come from the same builder the hub uses, so the mask's byte order is
        // pinned here against a literal.
        QCOMPARE(expected.left(8), hex("5A 21 00 04 20 00 00 05")); // mask high byte first
        f->hub()->sendCardSettings(2, &unit);
        QCOMPARE(mCards[1].read(expected.size()).toHex(' '), expected.toHex(' '));

        unit.mBoardType = 2; // a 15-channel card also gets its wiring methods
        // Burn-out switched off is still sent, as a frame with the payload 00. The wiring frame
        // adds 21 bytes, which makes 104.
        unit.mBurnOut = false;
        expected = ControlFrame::command(CTRL_CH_SWITCH, 0x20000005u)
            + ControlFrame::command(CTRL_RANGE_GEAR, gear) + hex("5A 25 00 01 00 91 76")
            + ControlFrame::command(CTRL_WIRING_METHOD, QByteArray(15, '\3'));
        f->hub()->sendCardSettings(2, &unit);
        QCOMPARE(mCards[1].read(expected.size()).toHex(' '), expected.toHex(' '));

        // Not a card identifier: nothing.
        f->hub()->sendCardSettings(5, &unit);
        f->hub()->sendCardSettings(0, &unit);
        // Covers the other cards too: none of them may have received the settings meant for unit
        // 2.
        for (Peer &card : mCards)
            QCOMPARE(card.read(0), QByteArray());
    }

    void sampleIntervalIndex_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("index");

        M4180Module unit(1);
        const QStringList list = unit.getSampleIntervalList(true);
        // The index counts from 1, so that 0 can mean "not found"; the rows therefore add 1 to
        // indexOf().
        QTest::newRow("first label") << list.first() << 0.0 << 1;
        QTest::newRow("50ms") << "50ms" << 0.0 << list.indexOf("50ms") + 1;
        // For "Auto" the seconds are first turned into a label through timeDiv, and that label is
        // then looked up in the list.
        QTest::newRow("auto, 0.1 s") << "Auto" << 0.1 << list.indexOf(timeDiv.value(0.1)) + 1;
        QTest::newRow("auto, 1 s") << "Auto" << 1.0 << list.indexOf("1s") + 1;
        // 0.3 s has no label in timeDiv, so the result is 0, the same as for a label that is not
        // in the list.
        QTest::newRow("auto, no time text") << "Auto" << 0.3 << 0;
        QTest::newRow("label not offered") << "3s" << 0.0 << 0;
        QTest::newRow("empty label") << "" << 0.0 << 0;
    }

    void sampleIntervalIndex()
    {
        QFETCH(QString, label);
        QFETCH(double, seconds);
        QFETCH(int, index);
        M4180Module unit(1);
        unit.mSampleIntervalLabel = label;
        unit.mSampleInterval = seconds;
        // If the label were missing, indexOf() would give -1 and the row would expect 0, so the
        // comparison below could pass without finding anything.
        if (label == "Auto" && seconds == 0.1)
            QVERIFY(index > 0); // 0.1 s has its time text in the card's list
        QCOMPARE(ControlProtocol::sampleIntervalIndex(&unit), index);
        QCOMPARE(ControlProtocol::sampleIntervalIndex(nullptr), 0);
    }

    void wirelessWithoutUnits()
    {
        ControlProtocol *hub = f->hub();
        QCOMPARE(hub->getWirelessUnitMsg(0), QJsonObject());
        QCOMPARE(hub->getWirelessUnitMsg(9), QJsonObject());
        // Has to be read before the name is set, since the hub is shared and keeps the new one.
        QCOMPARE(hub->getHostWifiName(), QStringLiteral("NEDGXLJ#76662115"));
        // The blanks on both sides are removed before the text is put behind the '#'.
        hub->setHostWifiName("  20240117 ");
        QCOMPARE(hub->getHostWifiName(), QStringLiteral("ZAVERUV#20240117"));
        hub->setWireConnState(true);
        QVERIFY(hub->getWireConnState());
        hub->setWireConnState(false);
        QVERIFY(!hub->getWireConnState());

        char frame[1300];
        // A fill other than zero makes the difference visible between a buffer left alone and one
        // that was cleared.
        std::memset(frame, 0x55, sizeof frame);
        hub->getTcpData(4, frame); // not a wireless unit: untouched
        QCOMPARE(frame[0], char(0x55));
        // An identifier taken as wireless overwrites the buffer even without data: the first byte
        // turns from 0x55 to 0.
        hub->getTcpData(11, frame);
        QCOMPARE(frame[0], char(0));
        // The size is 1024 even though no pulse data has come in.
        QCOMPARE(hub->getPulseData().size(), 1024);
    }

    // A hub without ports, devices or driver files works, and reports
    // nothing but empty results.
    void absentDevices()
    {
        // The fixture goes before the ptys, so its hub is not left working on ports that vanish
        // under it.
        f.reset();
        for (Peer &card : mCards)
            card.pty.stop();
        mPulse.pty.stop();

        HubFixture bare;
        ControlProtocol *hub = bare.hub();
        // One name of each kind, so that the calls below go through each route without a port
        // behind it.
        hub->setAllUnitName({ "Pulse", "Unit1", "Unit4", "Remote7", "Wave Math" });
        hub->setTestSwitch(1, 0.01);
        hub->setTestSwitch(0, 0);
        hub->getUnitMsg();
        hub->zeroAdjust(1);
        hub->sendUpdateMsg(39, {}, 3);
        char buf[1300];
        // Register reads report a missing driver as -1, while driverControl() answers with an
        // empty string.
        QCOMPARE(hub->spiIntRedReg(0, buf), -1);
        QCOMPARE(hub->spiReadReg(0, 0, buf, 1300), -1);
        QCOMPARE(hub->spiIntExtRedReg(2, buf), -1);
        QCOMPARE(hub->driverControl(ORDER_POWER_MODE), QString());
        QCOMPARE(hub->driverControl(ORDER_RUN_LED, true), QString());
        // Writing the LED state must not create the control file: a plain file at that path would
        // look like a present driver.
        QVERIFY(!QFileInfo::exists(
            bare.root().path("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol")));

        // A new instance after destory() opens everything again.
        ControlProtocol::destory();
        // The pointer in hub belongs to the instance just destroyed, so from here on the new one
        // is fetched through getInstance().
        QVERIFY(ControlProtocol::getInstance());
        QCOMPARE(ControlProtocol::getInstance()->initDirect().size(), 4);
    }
};

QTEST_MAIN(TestHub)
#include "tst_hub.moc"
