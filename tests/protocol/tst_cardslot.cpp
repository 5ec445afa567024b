#include "protocol/ControlProtocol.h"
#include "view/HiddenConfig.h"

#include "CardSimulator.h"
#include "HubFixture.h"
#include "LogCapture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The hub with a simulated card in every slot.
struct Rig
{
    HubFixture fixture;
    std::unique_ptr<CardSimulator> cards[4];

    explicit Rig(int heartbeatMs = 50)
    {
        for (int slot = 0; slot < 4; ++slot) {
            cards[slot].reset(new CardSimulator(fixture.root().rootDir(), slot));
            cards[slot]->setHeartbeatMs(heartbeatMs);
        }
    }
    bool start()
    {
        for (auto &card : cards) {
            if (!card->start())
                return false;
        }
        if (!fixture.hub())
            return false;
        // The tests ask for unit information themselves, except where the
        // repeated request is what they check.
        serial().setUnitInfoRetryMs(3600 * 1000);
        return true;
    }
    ControlProtocol *hub() { return fixture.hub(); }
    SerialComm &serial() { return fixture.hub()->serialComm(); }
};

QList<int> codesOf(const QList<QByteArray> &frames)
{
    QList<int> codes;
    for (const QByteArray &frame : frames)
        codes.append(quint8(frame.at(1)));
    return codes;
}

} // namespace

// The card-slot serial link against simulated cards on pty pairs.
class TestCardSlot : public QObject
{
    Q_OBJECT

private slots:
    // A card is reported once when its heartbeats start, lost only at the
    // second check without one, and back with its next heartbeat.
    void heartbeatPresenceAndLoss()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.serial().setHeartbeatCheckMs(3600 * 1000); // the test runs the checks
        QSignalSpy hubStates(rig.hub(), &ControlProtocol::sigUnitState);

        QTRY_COMPARE_WITH_TIMEOUT(hubStates.count(), 4, 30000);
        QSet<int> present;
        for (const QList<QVariant> &args : hubStates) {
            QCOMPARE(args.at(1).toBool(), true);
            present.insert(args.at(0).toInt());
        }
        QCOMPARE(present, (QSet<int> { 1, 2, 3, 4 }));
        // Heartbeats go on: nothing more is said.
        QTest::qWait(300);
        QCOMPARE(hubStates.count(), 4);

        hubStates.clear();
        rig.cards[2]->setSilent(true);
        QTest::qWait(200); // the last heartbeat is in
        LogCapture log;
        rig.serial().checkHeartbeats(); // a heartbeat since the last check
        QCOMPARE(hubStates.count(), 0);
        QCOMPARE(rig.serial().heartbeatState(2), 1);
        QTest::qWait(200);
        rig.serial().checkHeartbeats(); // a whole period without one
        QCOMPARE(hubStates.count(), 1);
        QCOMPARE(hubStates.at(0), (QList<QVariant> { 3, false }));
        QVERIFY(log.messages().contains(QStringLiteral("Unit3断开")));
        QCOMPARE(rig.serial().heartbeatState(2), 0);
        // The cards that kept beating are still there.
        for (int slot : { 0, 1, 3 })
            QCOMPARE(rig.serial().heartbeatState(slot), 1);
        QTest::qWait(200);
        rig.serial().checkHeartbeats();
        QCOMPARE(hubStates.count(), 1); // lost once, not again

        rig.cards[2]->setSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(hubStates.count(), 2, 30000);
        QCOMPARE(hubStates.at(1), (QList<QVariant> { 3, true }));
    }

    // The check runs on its own timer as well.
    void heartbeatTimer()
    {
        Rig rig;
        QVERIFY(rig.start());
        // Generous beside the 50 ms heartbeats: a busy machine may hold a
        // healthy card's heartbeats back for a while, and only silence may
        // report it lost.
        rig.serial().setHeartbeatCheckMs(2000);
        QSignalSpy states(rig.hub(), &ControlProtocol::sigUnitState);
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 4, 30000);
        rig.cards[0]->setSilent(true);
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 5, 30000);
        QCOMPARE(states.at(4), (QList<QVariant> { 1, false }));
        QCOMPARE(states.count(), 5);
    }

    // A torn reply header announces a frame far longer than what follows;
    // once the line would have carried it, the header is dropped and the
    // heartbeats behind it count: the card is never reported lost.
    void tornHeaderHidesNoCard()
    {
        Rig rig(50);
        QVERIFY(rig.start());
        rig.serial().setReplyMarginMs(100);
        // The torn header would swallow the heartbeats of some 12 s; a
        // healthy card may miss a check period on a busy machine.
        rig.serial().setHeartbeatCheckMs(2000);
        QSignalSpy states(rig.hub(), &ControlProtocol::sigUnitState);
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 4, 20000);
        LogCapture log;
        rig.cards[1]->sendRaw(QByteArray::fromHex("A5200007F0"));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Unit2: reply header of 2039 bytes")),
            20000);
        QTest::qWait(6000); // three check periods
        QCOMPARE(states.count(), 4);
        QCOMPARE(rig.serial().heartbeatState(1) > 0, true);
    }

    // A card that missed the one unit-information request (silent at that
    // moment) is asked again once its heartbeats come, logged once; the
    // registered cards are not asked again.
    void missedUnitInformationAskedAgain()
    {
        Rig rig(50);
        QVERIFY(rig.start());
        QSignalSpy states(rig.hub(), &ControlProtocol::sigUnitState);
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 4, 20000);
        QSignalSpy rows(rig.hub(), &ControlProtocol::sigAddDirect);
        rig.cards[2]->setSilent(true);
        QTest::qWait(200);
        rig.hub()->getUnitMsg();
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 3, 20000);

        LogCapture log;
        rig.serial().setUnitInfoRetryMs(100);
        QTest::qWait(500);
        QCOMPARE(rows.count(), 3); // still silent: no heartbeat, no question
        rig.cards[2]->setSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 4, 20000);
        QCOMPARE(rows.at(3).at(0).toJsonObject().value("no").toString(), QStringLiteral("Unit3"));
        QTest::qWait(500);
        QCOMPARE(rows.count(), 4);
        int asked = 0;
        for (const QString &line : log.messages())
            asked += line.contains(QStringLiteral("Unit3 sends heartbeats but is not registered"));
        QCOMPARE(asked, 1);
        for (int slot : { 0, 1, 3 })
            QCOMPARE(codesOf(rig.cards[slot]->commands()), QList<int> { 0x10 });
    }

    // A card whose port hangs up (the far end gone) is closed, logged once
    // and reported lost by the heartbeat watchdog; the port is reopened
    // with a back-off and the next card in that slot is found and
    // registered.
    void hangUpReopensThePort()
    {
        Rig rig(50);
        QVERIFY(rig.start());
        QSignalSpy states(rig.hub(), &ControlProtocol::sigUnitState);
        QSignalSpy rows(rig.hub(), &ControlProtocol::sigAddDirect);
        // Registered by one request each: a short retry on a busy machine
        // would ask a card again before its reply is handled.
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 4, 20000);
        rig.hub()->getUnitMsg();
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 4, 20000);
        rig.serial().setPortBackoffMs(50, 400);
        rig.serial().setHeartbeatCheckMs(300);
        rig.serial().setUnitInfoRetryMs(200);

        LogCapture log;
        rig.cards[0]->stop();
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QList<QVariant> { 1, false }), 20000);
        QVERIFY(log.contains(QStringLiteral("Unit1: port")));
        QTest::qWait(1000); // reopen attempts fail while no card is there
        int failures = 0;
        for (const QString &line : log.messages())
            failures += line.startsWith(QStringLiteral("Unit1: port")) && line.contains("failed");
        QCOMPARE(failures, 1);

        rig.cards[0].reset(new CardSimulator(rig.fixture.root().rootDir(), 0));
        CardSimulator::Info info;
        info.serial = "NEWCARD1";
        rig.cards[0]->setInfo(info);
        rig.cards[0]->setHeartbeatMs(50);
        QVERIFY(rig.cards[0]->start());
        QTRY_VERIFY_WITH_TIMEOUT(
            rows.last().at(0).toJsonObject().value("serial").toString() == "NEWCARD1", 20000);
        QCOMPARE(rows.last().at(0).toJsonObject().value("no").toString(), QStringLiteral("Unit1"));
    }

    // Unit information reaches the hub's sigAddDirect, one row per slot in
    // slot order, handled inside each send's reply wait.
    void unitInformation()
    {
        Rig rig(1000);
        for (int slot = 0; slot < 4; ++slot) {
            CardSimulator::Info info;
            info.model = slot == 1 ? "M4181" : "M4180";
            info.ch = slot == 1 ? "15" : "30";
            info.name = "Card" + QByteArray::number(slot);
            info.serial = "SN00" + QByteArray::number(slot);
            info.version = "V1.0" + QByteArray::number(slot);
            rig.cards[slot]->setInfo(info);
        }
        // Slot 3's name fills its whole field: no zero byte ends it.
        CardSimulator::Info full = rig.cards[3]->info();
        full.name = "ABCDEFGHIJ";
        rig.cards[3]->setInfo(full);
        QVERIFY(rig.start());
        QSignalSpy rows(rig.hub(), &ControlProtocol::sigAddDirect);

        rig.hub()->getUnitMsg();
        // Normally each reply is handled inside its send's reply wait; a
        // heartbeat arriving first may end that wait early.
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 4, 30000);
        QMap<QString, QJsonObject> byName;
        for (const QList<QVariant> &args : rows) {
            const QJsonObject row = args.at(0).toJsonObject();
            byName.insert(row.value("no").toString(), row);
        }
        for (int slot = 0; slot < 4; ++slot) {
            const QJsonObject row = byName.value(QString("Unit%1").arg(slot + 1));
            const QJsonObject expected { { "no", QString("Unit%1").arg(slot + 1) },
                { "model", slot == 1 ? "M4181" : "M4180" }, { "ch", slot == 1 ? "15" : "30" },
                { "name", slot == 3 ? QString("ABCDEFGHIJ") : QString("Card%1").arg(slot) },
                { "serial", QString("SN00%1").arg(slot) },
                { "version", QString("V1.0%1").arg(slot) }, { "state", true } };
            QCOMPARE(row, expected);
            QCOMPARE(codesOf(rig.cards[slot]->commands()), QList<int> { 0x10 });
        }
    }

    // Odd unit-information replies: a short payload, a split frame with
    // noise in front.
    void unitInformationEdges_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("texts"); // model, ch, name, serial, version

        QTest::newRow("full") << QByteArray("M4180\0\0\0\0\0"
                                            "30\0\0\0\0\0\0\0\0"
                                            "N\0\0\0\0\0\0\0\0\0"
                                            "S1\0\0\0\0\0\0\0\0"
                                            "V9\0\0\0\0\0\0\0\0",
            50) << QStringList { "M4180", "30", "N", "S1", "V9" };
        QTest::newRow("25 bytes: half a name, no serial or version") << QByteArray(
            "M4180\0\0\0\0\0"
            "30\0\0\0\0\0\0\0\0"
            "ABCDE",
            25) << QStringList { "M4180", "30", "ABCDE", "", "" };
        QTest::newRow("empty payload") << QByteArray() << QStringList { "", "", "", "", "" };
        QTest::newRow("60 bytes: only 50 are read")
            << QByteArray("0123456789"
                          "0123456789"
                          "0123456789"
                          "0123456789"
                          "0123456789"
                          "XXXXXXXXXX")
            << QStringList { "0123456789", "0123456789", "0123456789", "0123456789", "0123456789" };
    }

    void unitInformationEdges()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, texts);
        Rig rig(1000);
        QVERIFY(rig.start());
        // However late the second piece comes on a busy machine, the first
        // is not dropped as a torn header.
        rig.serial().setReplyMarginMs(60000);
        QSignalSpy rows(rig.hub(), &ControlProtocol::sigAddDirect);
        const QByteArray frame = CardSimulator::reply(0x10, payload);
        // No heartbeat may come between the two pieces: it would be a torn
        // reply, not the split one this case sends.
        rig.cards[1]->setSilent(true);
        QTest::qWait(100);
        // Noise first, then the reply in two pieces.
        rig.cards[1]->sendRaw(QByteArray("\x01\x02\x5A", 3) + frame.left(4));
        QTest::qWait(100);
        QCOMPARE(rows.count(), 0);
        rig.cards[1]->sendRaw(frame.mid(4));
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, 30000);
        const QJsonObject row = rows.at(0).at(0).toJsonObject();
        QCOMPARE(row.value("no").toString(), QStringLiteral("Unit2"));
        const char *keys[] = { "model", "ch", "name", "serial", "version" };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(row.value(keys[i]).toString(), texts.at(i));
        QCOMPARE(row.value("state"), QJsonValue(true));
    }

    // Each reply reaches the hub's signal with the slot it came from.
    void repliesRouteBySlot()
    {
        Rig rig(1000);
        CardSimulator::Info info = rig.cards[2]->info();
        info.version = "V2.07";
        rig.cards[2]->setInfo(info);
        QVERIFY(rig.start());
        ControlProtocol *hub = rig.hub();
        QSignalSpy versions(hub, &ControlProtocol::sigVersionReply);
        QSignalSpy updates(hub, &ControlProtocol::sigUpdateReply);
        QSignalSpy zeroEnds(hub, &ControlProtocol::sigZeroAdjustEnd);

        hub->sendUpdateMsg(39, {}, 2);
        QTRY_COMPARE_WITH_TIMEOUT(versions.count(), 1, 30000);
        QCOMPARE(versions.at(0), (QList<QVariant> { "V2.07", 2 }));

        hub->sendUpdateMsg(114, {}, 3);
        QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 30000);
        QCOMPARE(updates.at(0).at(0).toInt(), 3);
        hub->sendUpdateMsg(112, QByteArray(10, '\0'), 0);
        QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 30000);
        QCOMPARE(updates.at(1).at(0).toInt(), 0);

        // The zero adjustment ends later than the send's reply wait.
        rig.cards[1]->setZeroAdjustMs(700);
        hub->zeroAdjust(2);
        QCOMPARE(zeroEnds.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(zeroEnds.count(), 1, 30000);
        QCOMPARE(codesOf(rig.cards[1]->commands()), QList<int> { 0x28 });

        // A version text longer than its 10-byte field is cut there; the
        // text ends at its first zero byte.
        rig.cards[0]->sendRaw(CardSimulator::reply(0x27, "V1.2.3-beta-long"));
        QTRY_COMPARE_WITH_TIMEOUT(versions.count(), 2, 30000);
        QCOMPARE(versions.at(1), (QList<QVariant> { "V1.2.3-bet", 0 }));
        rig.cards[3]->sendRaw(CardSimulator::reply(0x27, QByteArray("V3\0junk", 7)));
        QTRY_COMPARE_WITH_TIMEOUT(versions.count(), 3, 30000);
        QCOMPARE(versions.at(2), (QList<QVariant> { "V3", 3 }));
        for (const QByteArray &code : { QByteArray("\x71"), QByteArray("\x72") })
            rig.cards[1]->sendRaw(CardSimulator::reply(quint8(code.at(0))));
        QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 4, 30000);
        QCOMPARE(updates.at(2).at(0).toInt(), 1);
        QCOMPARE(updates.at(3).at(0).toInt(), 1);
        // A wrong checksum is logged but the reply is still handled.
        rig.cards[2]->setBadCrc(true);
        hub->zeroAdjust(3);
        QTRY_COMPARE_WITH_TIMEOUT(zeroEnds.count(), 2, 30000);
    }

    // A reply and its acknowledgement are logged with the buffered bytes;
    // heartbeats and unknown codes are not logged at all.
    void replyLogging()
    {
        Rig rig(1000);
        QVERIFY(rig.start());
        // Only what the case sends: a heartbeat of the card's own read
        // together with a reply would be logged with it. Whatever came
        // before is read first.
        rig.cards[0]->setSilent(true);
        rig.serial().setHeartbeatCheckMs(3600 * 1000);
        QTest::qWait(200);
        LogCapture log;
        auto hexLines = [&log] {
            QStringList lines;
            for (const QString &line : log.messages()) {
                if (line.startsWith(QLatin1String("a5 ")))
                    lines.append(line);
            }
            return lines;
        };
        const QByteArray ack = CardSimulator::reply(0x21);
        rig.cards[0]->sendRaw(ack);
        const QString ackHex = QString::fromLatin1(ack.toHex(' ')) + QLatin1Char(' ');
        QTRY_COMPARE_WITH_TIMEOUT(hexLines(), QStringList { ackHex }, 30000);
        rig.cards[0]->sendRaw(CardSimulator::reply(0x55, "zz"));
        rig.cards[0]->sendRaw(CardSimulator::heartbeat());
        QTRY_COMPARE_WITH_TIMEOUT(rig.serial().heartbeatState(0), 2, 30000);
        QTest::qWait(50);
        QCOMPARE(hexLines(), QStringList { ackHex });
    }

    // The service window's change goes to the card it names, as code 43.
    void serviceWindowChange_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("slot"); // -1: no card gets anything

        QTest::newRow("Unit2") << "Unit2" << 1;
        QTest::newRow("Unit4") << "Unit4" << 3;
        QTest::newRow("Remote2 is the wireless link's") << "Remote2" << -1;
        QTest::newRow("Unit5: no such slot") << "Unit5" << -1;
        QTest::newRow("U2 without the word") << "U2" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void serviceWindowChange()
    {
        QFETCH(QString, unit);
        QFETCH(int, slot);
        Rig rig(1000);
        QVERIFY(rig.start());
        HiddenConfig *win = HiddenConfig::getInstance();
        win->setWirelessName({ unit });
        win->findChild<QLineEdit *>("lineEdit_model")->setText("M4181");
        win->findChild<QLineEdit *>("lineEdit_serial")->setText("20240117");
        QTest::mouseClick(win->findChild<QPushButton *>("pushButton_ok"), Qt::LeftButton);

        const QByteArray expected = ControlFrame::command(CTRL_SET_MODEL_SERIAL, "M4181;20240117");
        QCOMPARE(expected.size(), 26);
        if (slot >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.cards[slot]->commands(), QList<QByteArray> { expected }, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(rig.cards[slot]->info().model, QByteArray("M4181"), 30000);
            QCOMPARE(rig.cards[slot]->info().serial, QByteArray("20240117"));
        }
        QTest::qWait(100);
        for (int other = 0; other < 4; ++other) {
            if (other != slot)
                QCOMPARE(rig.cards[other]->commands(), QList<QByteArray>());
        }
    }

    // Sends that cannot go anywhere are dropped; only a closed port's
    // drop is logged.
    void sendsThatGoNowhere()
    {
        Rig rig(1000);
        QVERIFY(rig.start());
        SerialComm &serial = rig.serial();
        const QByteArray frame = ControlFrame::command(CTRL_UNIT_INFO);
        {
            LogCapture log;
            serial.sendDataToSerial(4, frame.constData(), frame.size());
            serial.sendDataToSerial(-1, frame.constData(), frame.size());
            serial.sendDataToSerial(0, frame.constData(), 0);
            serial.sendDataToSerial(0, nullptr, 6);
            serial.sendToSerial(0, CTRL_HEARTBEAT); // not a card-slot command
            serial.sendToSerial(0, CTRL_SET_MODEL_SERIAL, "no separator");
            QCOMPARE(log.messages(), QStringList());
        }
        QTest::qWait(100);
        for (auto &card : rig.cards)
            QCOMPARE(card->commands(), QList<QByteArray>());
    }

    // A slot without a port: its sends are logged and dropped, the others work.
    void closedPort()
    {
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 0);
        card.setHeartbeatMs(1000);
        QVERIFY(card.start());
        ControlProtocol *hub = fixture.hub();
        QSignalSpy rows(hub, &ControlProtocol::sigAddDirect);
        LogCapture log;
        hub->zeroAdjust(2);
        QVERIFY(log.contains("mSerialPort is not open! serialIndex:"));
        hub->getUnitMsg();
        // Normally handled inside the send's reply wait; a heartbeat
        // arriving first may end that wait early.
        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, 30000);
        QCOMPARE(rows.at(0).at(0).toJsonObject().value("no").toString(), QStringLiteral("Unit1"));
        QCOMPARE(hub->serialComm().heartbeatState(1), 0);
    }
};

QTEST_MAIN(TestCardSlot)
#include "tst_cardslot.moc"
