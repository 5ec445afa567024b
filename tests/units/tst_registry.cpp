// The channel registry: units coming and going, channel switching, the
// vertical range, start-up restore and reset.
#include "GlobalConst.h"
#include "Globals.h"
#include "model/UnitConnModel.h"
#include "protocol/ControlProtocol.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include "tst_registry_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

using registrytest::Registry;

namespace {

// Numbering starts at 1, so names("U1-", 30) gives U1-1 to U1-30 and a count of 0 gives an empty
// list. The order is numeric, not textual: P10 would follow P9, so a caller comparing against
// sorted map keys has to sort first.
QStringList names(const QString &prefix, int count)
{
    QStringList list;
    for (int n = 1; n <= count; ++n)
        list << prefix + QString::number(n);
    return list;
}

// Dereferences the channel unchecked, so the unit must be connected and own ch. Reading the colour
// from the live channel keeps the expected signal lists independent of the factory palette.
QString colourOf(Registry &r, quint16 id, const QString &ch)
{
    return r.channel(id, ch)->color.name();
}

// Finds the text box by its object name. findChild returns null when no child has that name, so
// renaming the widget would crash here rather than fail a comparison.
QString promptText()
{
    return PromptWin::instance()->findChild<QTextEdit *>("textEdit")->toPlainText();
}

// A complete record in which only the unit name varies. It is returned by value, so a test can
// overwrite one field, such as the model, without touching other rows.
QJsonObject wirelessRecord(const QString &no)
{
    return QJsonObject { { "no", no }, { "model", "M5180" }, { "ch", "30" }, { "name", "Tank" },
        { "serial", "7001" }, { "version", "1.2" }, { "state", true } };
}

} // namespace

// Each test builds its own Registry, drives the model through its public calls, and compares the
// signals collected by take() in exact order. Because take() hands over what came since the
// previous take(), tests also call it bare to drop set-up signals before the step under test. The
// channel tables gChannels and gChOpens are globals, so they are checked alongside the unit
// objects and the files written to the config folder.
class TestRegistry : public QObject
{
    Q_OBJECT
private slots:
    // The models' prompts and busy windows show as the interface shows them.
    void initTestCase() { Prompts::install(ViewPrompts::instance()); }

    // Qt Test runs this after every test function and every data row. The prompt window is one
    // shared instance, so a prompt left open by one row would satisfy the isVisible() check of the
    // next.
    void cleanup() { PromptWin::instance()->hide(); }

    void construction()
    {
        Registry r;
        QCOMPARE(r.model->allUnitName(), QStringList { "Pulse" });
        QCOMPARE(r.model->getAllUnitName(), QStringList { "Pulse" });
        QCOMPARE(r.unit(0)->metaObject()->className(), "PulseModule");
        QCOMPARE(r.unit(12)->metaObject()->className(), "WaveModule");
        // Neither an unoccupied slot nor an id outside the table, up to the largest quint16, may
        // yield a unit.
        for (quint16 id : { 1, 4, 5, 11, 13, 0xFFFF })
            QVERIFY(!r.unit(id));
        // gChannels holds the 8 pulse and 30 wave-math channels from the start, whether on or off.
        // Its keys come back in text order, with W10 ahead of W2, hence the sort.
        QStringList expected = names("P", 8) + names("W", 30);
        expected.sort();
        QCOMPARE(gChannels.keys(), expected);
        QVERIFY(!gChannels.values().contains(true));
        QVERIFY(gChOpens.isEmpty());
        QVERIFY(r.take().isEmpty());
    }

    // A card connects, has channels switched and a range changed, goes and
    // comes back: the exact signals and "config/channel.conf".
    void connectChangeDisconnectReconnect()
    {
        Registry r;
        // The arguments are unit id, board type and connected. Board type 0 in slot 1 creates an
        // M4180Module with 30 channels, all of them off.
        r.model->onUnitConnChange(1, 0, true);
        QCOMPARE(r.take(), (QStringList { "units [Unit1,Pulse] Unit1", "unit Unit1 1" }));
        QCOMPARE(r.unit(1)->metaObject()->className(), "M4180Module");
        // channel.conf keeps the board type under the unit's name. Type 0 is a real value, so it
        // must be told apart from a missing entry.
        QCOMPARE(r.config("channel.conf"), (QJsonObject { { "Unit1", 0 } }));
        QVERIFY(!r.configExists("Unit1.conf")); // factory settings, nothing stored yet
        // The default of true makes a channel missing from gChannels fail too, instead of passing
        // as switched off.
        for (const QString &ch : names("U1-", 30))
            QCOMPARE(gChannels.value(ch, true), false);

        const QString c1 = colourOf(r, 1, "U1-1");
        const QString c3 = colourOf(r, 1, "U1-3");
        r.model->listValChange("Unit1", "U1-1", "switch", true);
        r.model->listValChange("Unit1", "U1-3", "switch", true);
        // Switching on sends three signals per channel: the switch, its vertical range, then its
        // colour. The factory range of 100 with zero in the middle gives -50 to 50.
        QCOMPARE(r.take(),
            (QStringList { "switch U1-1 1", "yRange U1-1 -50 50", "color U1-1 " + c1,
                "switch U1-3 1", "yRange U1-3 -50 50", "color U1-3 " + c3 }));
        QCOMPARE(gChOpens, (QStringList { "U1-1", "U1-3" }));
        QCOMPARE(r.unit(1)->mOpenChCount, 2);
        // Channel n owns bit n-1 of the mask, so channels 1 and 3 set bits 0 and 2, which is
        // 0b101. The open count must agree with the number of bits set.
        QCOMPARE(r.unit(1)->mChSwitchMask, quint32(0b101));
        QCOMPARE(r.channel(1, "U1-1")->stateId, 2);

        // The value is an index into the range list, not a voltage. Index 2 stores a range of 0.1,
        // and half of it on each side of zero gives -0.05 to 0.05.
        r.model->listValChange("Unit1", "U1-1", "range", 2); // "100mV"
        QCOMPARE(
            r.take(), (QStringList { "yRange U1-1 -0.05 0.05", "input U1-1", "display U1-1" }));
        const QJsonObject unitFile = r.config("Unit1.conf");
        // Only the changed channel's three sections and the general one are stored. U1-3 was
        // merely switched, and switches live in channel.conf, so it has no section here.
        QCOMPARE(unitFile.keys(),
            (QStringList { "GENERAL_ARGS", "U1-1_ALAEM_ARGS", "U1-1_CH_ARGS", "U1-1_TRIG_ARGS" }));
        QCOMPARE(unitFile["U1-1_CH_ARGS"].toObject()["inputVoltage_range"].toDouble(), 0.1);

        r.model->onUnitConnChange(1, 0, false);
        // The open channels are switched off before the unit leaves the list, so listeners hear of
        // each channel while its unit is still announced.
        QCOMPARE(r.take(),
            (QStringList { "switch U1-1 0", "switch U1-3 0", "units [Pulse] ", "unit Unit1 0" }));
        QVERIFY(!r.unit(1));
        QVERIFY(gChOpens.isEmpty());
        QVERIFY(!gChannels.contains("U1-1"));
        QCOMPARE(gChannels.size(), 38);
        // The switch-offs caused by a disconnection are not written: the file still says true for
        // both channels. That is what lets the card come back with them on.
        const QJsonObject stored { { "Unit1", 0 }, { "U1-1", true }, { "U1-3", true } };
        QCOMPARE(r.config("channel.conf"), stored);

        r.model->onUnitConnChange(1, 0, true);
        // Restoring happens before the unit is announced: sampling label, switches, ranges and
        // colours come first, the unit list last. U1-1 returns with its stored 0.1 range, while
        // U1-3 still has the factory one.
        QCOMPARE(r.take(),
            (QStringList { "sampleLabel 1", "switch U1-1 1", "yRange U1-1 -0.05 0.05",
                "color U1-1 " + c1, "switch U1-3 1", "yRange U1-3 -50 50", "color U1-3 " + c3,
                "units [Unit1,Pulse] Unit1", "unit Unit1 1" }));
        QCOMPARE(r.channel(1, "U1-1")->voltage->range, 0.1);
        QCOMPARE(gChOpens, (QStringList { "U1-1", "U1-3" }));
        QCOMPARE(r.unit(1)->mOpenChCount, 2);
        QCOMPARE(r.unit(1)->mChSwitchMask, quint32(0b101));
        // Restoring must leave channel.conf as it was; the switches it replays are already in it.
        QCOMPARE(r.config("channel.conf"), stored);
    }

    void otherKindOfCardInTheSlot()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        r.model->listValChange("Unit1", "U1-1", "switch", true);
        r.model->listValChange("Unit1", "U1-2", "range", 2);
        r.model->onUnitConnChange(1, 0, false);
        r.take();

        // Board type 2 now occupies the slot whose files were written by a type 0 card. Neither
        // the stored range of U1-2 nor the stored switch of U1-1 may be applied to it.
        r.model->onUnitConnChange(1, 2, true);
        QCOMPARE(r.take(), (QStringList { "units [Unit1,Pulse] Unit1", "unit Unit1 1" }));
        QCOMPARE(r.unit(1)->metaObject()->className(), "M4181Module");
        QVERIFY(r.unit(1)->json.isEmpty()); // the stored settings are not this card's
        QCOMPARE(r.channel(1, "U1-2")->voltage->range, 100.0);
        QVERIFY(gChOpens.isEmpty());
        // The board type is updated at once, with -1 as default so that a missing entry fails. The
        // old switch entry of U1-1 stays in the file although the channel was not opened.
        QCOMPARE(r.config("channel.conf")["Unit1"].toInt(-1), 2);
        QCOMPARE(r.config("channel.conf")["U1-1"].toBool(), true);
    }

    // "config/channel.conf" lost (cut short, or gone): a card's own intact
    // settings file is still what the card comes back with, and it stays as
    // it was; only what the lost file held, the channel switches, falls back.
    void lostChannelConfKeepsUnitFiles_data()
    {
        QTest::addColumn<bool>("cutShort"); // else removed
        QTest::addColumn<int>("boardType"); // of the card that comes back to slot 1
        QTest::addColumn<bool>("loaded");
        QTest::newRow("cut short") << true << 0 << true;
        QTest::newRow("removed") << false << 0 << true;
        // A 15-channel card cannot tell the file was another card's by
        // channel.conf any more; the file's own sections tell.
        QTest::newRow("another kind of card") << true << 2 << false;
    }
    void lostChannelConfKeepsUnitFiles()
    {
        QFETCH(bool, cutShort);
        QFETCH(int, boardType);
        QFETCH(bool, loaded);
        // The mask and open count are dropped from the snapshot because they follow the switches,
        // which are lost with channel.conf. What is left has to come from the unit's own settings
        // file.
        auto settings = [](Registry &r, quint16 id) {
            QJsonObject all = Registry::snapshot(*r.unit(id));
            all.remove("mask");
            all.remove("open");
            return all;
        };
        Registry r;
        QMap<quint16, QJsonObject> before;
        QMap<quint16, QByteArray> files;
        for (quint16 id : { 1, 3 }) {
            const QString unit = QString("Unit%1").arg(id);
            const QString ch = QString("U%1-").arg(id);
            r.model->onUnitConnChange(id, 0, true);
            // Set directly on the unit, before the listValChange calls below that get its settings
            // file written.
            r.unit(id)->mSampleIntervalLabel = "1s";
            r.unit(id)->mSampleInterval = 1;
            r.model->listValChange(unit, ch + "1", "switch", true);
            r.model->listValChange(unit, ch + "1", "range", 2);
            r.model->listValChange(unit, ch + "2", "color", "#123456");
            r.model->listValChange(unit, ch + "20", "zoom", 0);
            // The snapshot has to be taken while the card is connected, since the unit object is
            // gone from the registry after the disconnection.
            before[id] = settings(r, id);
            files[id] = r.configBytes(unit + ".conf");
            r.model->onUnitConnChange(id, 0, false);
        }
        const QByteArray conf = r.configBytes("channel.conf");
        // Makes sure both cards are recorded before the file is damaged; otherwise its loss would
        // prove nothing.
        QVERIFY(conf.contains("\"Unit3\""));
        if (cutShort) {
            // Half of the bytes leaves a JSON object without its end, so the file exists but
            // cannot be parsed.
            QFile f(r.configPath("channel.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(conf.left(conf.size() / 2));
        } else {
            QVERIFY(r.removeConfig("channel.conf"));
        }
        // An ignored message that never arrives fails the test, so the warning is expected only
        // for the damaged file. A removed file has nothing to parse.
        if (cutShort)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("channel.conf.*does not parse"));
        // The old model is destroyed before the new one is built. A single reset(new ChannelModel)
        // would construct the second while the first still lived, and both work on the same global
        // channel tables.
        r.model.reset();
        r.model.reset(new ChannelModel);

        r.model->onUnitConnChange(1, quint16(boardType), true);
        // Unit3 gets its own kind of card back in every row, so its settings must return even when
        // those of Unit1 are refused.
        r.model->onUnitConnChange(3, 0, true);
        QCOMPARE(settings(r, 3), before[3]);
        if (loaded)
            QCOMPARE(settings(r, 1), before[1]);
        else
            QVERIFY(r.unit(1)->json.isEmpty());
        QVERIFY(gChOpens.isEmpty());
        // Connecting must not rewrite a settings file, not even one that was refused because it
        // belongs to another kind of card.
        QCOMPARE(r.configBytes("Unit1.conf"), files[1]);
        QCOMPARE(r.configBytes("Unit3.conf"), files[3]);
        // The rebuilt file holds board types only. The switch of channel 1 on each card was known
        // to the lost file alone.
        QCOMPARE(r.config("channel.conf"), (QJsonObject { { "Unit1", boardType }, { "Unit3", 0 } }));
        // The unreadable file is kept under a second name; a file that was simply gone leaves
        // nothing to keep.
        QCOMPARE(QFile::exists(r.configPath("channel.conf.damaged")), cutShort);

        // The next change writes the file whole: the other channels' and
        // the unit's settings stay in it.
        r.model->listValChange("Unit3", "U3-5", "color", "#654321");
        QJsonObject stored = QJsonDocument::fromJson(files[3]).object();
        const QJsonObject written = r.config("Unit3.conf");
        QCOMPARE(written["U3-5_CH_ARGS"].toObject()["color"].toString(), QString("#654321"));
        // Every section outside U3-5 must match the earlier bytes. A section that was dropped
        // reads as undefined and so fails the comparison as well.
        for (const QString &key : stored.keys()) {
            if (!key.startsWith("U3-5_"))
                QVERIFY2(written.value(key) == stored.value(key), qPrintable(key));
        }
    }

    void unitOrder()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        r.take();
        // Unit id 6 is Remote2. It takes its place ahead of Pulse, which stays last in the list
        // although its id is 0.
        r.model->onUnitConnChange(6, 1, true);
        QCOMPARE(
            r.take(), (QStringList { "units [Unit1,Remote2,Pulse] Remote2", "unit Remote2 1" }));
        QCOMPARE(r.unit(6)->metaObject()->className(), "M5180Module");
        QVERIFY(gChannels.contains("R2-30"));
        // Unit3 connects after Remote2 but is listed before it, so the order does not depend on
        // arrival.
        r.model->onUnitConnChange(3, 2, true);
        QCOMPARE(r.model->allUnitName(), (QStringList { "Unit1", "Unit3", "Remote2", "Pulse" }));
        r.model->listValChange("Remote2", "R2-2", "switch", true);
        r.model->listValChange("Pulse", "P1", "switch", true);
        r.model->listValChange("Unit3", "U3-10", "switch", true);
        r.model->listValChange("Unit3", "U3-2", "switch", true);
        r.model->listValChange("Wave Math", "W2", "switch", true);
        // The open list follows the unit order, with wave math at the end, whatever the order of
        // switching. Within a unit it is numeric: U3-2 precedes U3-10, which a text sort would
        // reverse.
        QCOMPARE(gChOpens, (QStringList { "U3-2", "U3-10", "R2-2", "P1", "W2" }));
    }

    void switchingTwice()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        r.model->setChSwitch("U1-2", true);
        r.take();
        QVERIFY(r.removeConfig("channel.conf"));
        {
            // The mask is changed under the unit's write lock, and the braces release the lock
            // before setChSwitch works on the same unit.
            UnitWriteLocker lock(r.unit(1).data());
            r.unit(1)->mChSwitchMask = 0;
        }
        // The channel is already on, so no signal goes out and the count stays 1 rather than
        // becoming 2. The mask bit and the file entry, both wiped above, are still put back.
        r.model->setChSwitch("U1-2", true);
        QVERIFY(r.take().isEmpty());
        QCOMPARE(r.unit(1)->mChSwitchMask, quint32(0b10));
        QCOMPARE(r.unit(1)->mOpenChCount, 1);
        QCOMPARE(gChOpens, QStringList { "U1-2" });
        QCOMPARE(r.config("channel.conf")["U1-2"].toBool(), true); // written again

        r.model->setChSwitch("U1-2", false);
        // A repeated switch-off sends no second signal and must not take the open count below 0.
        r.model->setChSwitch("U1-2", false);
        QCOMPARE(r.take(), QStringList { "switch U1-2 0" });
        QCOMPARE(r.unit(1)->mOpenChCount, 0);
        QCOMPARE(r.unit(1)->mChSwitchMask, quint32(0));
        QCOMPARE(r.channel(1, "U1-2")->stateId, 1);
        QCOMPARE(r.config("channel.conf")["U1-2"].toBool(true), false);
    }

    // The rows fail at different points: U3-1 has no unit in its slot, U1-31 is one past the last
    // channel of a live card, and X1 belongs to no unit at all.
    void switchingAMissingChannel_data()
    {
        QTest::addColumn<QString>("chName");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty slot") << "U3-1"
                                    << "error: unitBase is null!!!";
        QTest::newRow("no such channel") << "U1-31"
                                         << "error: chMessage is null!!!";
        QTest::newRow("not a channel name") << "X1"
                                            << "error: unitBase is null!!!";
    }
    void switchingAMissingChannel()
    {
        QFETCH(QString, chName);
        QFETCH(QString, warning);
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        r.take();
        // The raw bytes are compared later, so even a rewrite with the same meaning but a
        // different layout would be noticed.
        const QByteArray before = r.configBytes("channel.conf");
        const QStringList channels = gChannels.keys();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        r.model->setChSwitch(chName, true);
        QVERIFY(r.take().isEmpty());
        QCOMPARE(r.configBytes("channel.conf"), before);
        QCOMPARE(gChannels.keys(), channels);
        QVERIFY(gChOpens.isEmpty());
    }

    void verticalRange_data()
    {
        QTest::addColumn<QString>("chName");
        QTest::addColumn<quint16>("inputType");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("displayType");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("zeroPos");
        QTest::addColumn<double>("lower"); // scale ends (custom scale, wave math)
        QTest::addColumn<double>("upper");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("expected"); // empty: nothing emitted
        const quint16 voltage = code(InputType::Voltage);
        const quint16 tc = code(InputType::Tc);
        const quint16 count = code(InputType::Count);
        const quint16 logic = code(InputType::Logic);
        const quint16 revSpd = code(InputType::RevSpd);

        // The visible span is range / zoom, and zeroPos is the share of it below zero. Here 10 / 2
        // = 5, of which a quarter lies below zero, giving -1.25 to 3.75.
        QTest::newRow("zoom 2, zero at a quarter")
            << "U1-1" << voltage << 10.0 << 0 << 2.0 << 0.25 << 0.0 << 0.0 << true << "-1.25 3.75";
        QTest::newRow("zoom 1, zero in the middle")
            << "U1-1" << voltage << 10.0 << 0 << 1.0 << 0.5 << 0.0 << 0.0 << true << "-5 5";
        QTest::newRow("switched off")
            << "U1-1" << voltage << 10.0 << 0 << 1.0 << 0.5 << 0.0 << 0.0 << false << "";
        // Display type 1 takes the ends from lower and upper directly; range, zoom and zero
        // position play no part.
        QTest::newRow("custom scale")
            << "U1-1" << voltage << 10.0 << 1 << 1.0 << 0.5 << -2.0 << 7.0 << true << "-2 7";
        // With zeroPos 0 nothing lies below zero: 500 / 5 = 100, so the scale runs from 0 to 100.
        QTest::newRow("thermocouple, zero at the bottom")
            << "U1-1" << tc << 500.0 << 0 << 5.0 << 0.0 << 0.0 << 0.0 << true << "0 100";
        // Count and logic inputs report 0 to 0 whatever range is set, even the 1e9 given here.
        QTest::newRow("count") << "P1" << count << 1e9 << 0 << 1.0 << 0.5 << 0.0 << 0.0 << true
                               << "0 0";
        QTest::newRow("logic") << "P1" << logic << 0.0 << 0 << 1.0 << 0.5 << 0.0 << 0.0 << true
                               << "0 0";
        QTest::newRow("rotation speed")
            << "P1" << revSpd << 5000.0 << 0 << 2.0 << 0.5 << 0.0 << 0.0 << true << "-1250 1250";
        // A wave-math channel reports its own lower and upper ends, with display type 0 as well.
        QTest::newRow("wave math")
            << "W3" << voltage << 0.0 << 0 << 1.0 << 0.5 << -3.5 << 12.0 << true << "-3.5 12";
        // A zoom of 0 would divide by zero. It counts as 1 instead, so the range of 10 gives -5 to
        // 5, along with a warning.
        QTest::newRow("zoom 0 from a damaged file")
            << "U1-1" << voltage << 10.0 << 0 << 0.0 << 0.5 << 0.0 << 0.0 << true << "-5 5";
    }
    void verticalRange()
    {
        QFETCH(QString, chName);
        QFETCH(quint16, inputType);
        QFETCH(double, range);
        QFETCH(int, displayType);
        QFETCH(double, zoom);
        QFETCH(double, zeroPos);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(bool, on);
        QFETCH(QString, expected);
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        const int unitId = ModelBase::chNameToUnitId(chName);
        // Holding the shared pointer keeps the unit, and with it the raw channel pointer taken
        // next, alive for the rest of the test.
        const QSharedPointer<UnitBase> unit = r.unit(quint16(unitId));
        ChMessage *ch = unit->channelMessage(chName);
        {
            UnitWriteLocker lock(unit.data());
            if (ch->waveArgs) {
                ch->waveArgs->lower = lower;
                ch->waveArgs->upper = upper;
            } else {
                // The input type has to be set before getDisplayOfInput is called below, because
                // that call picks the display record of the current input. In the other order the
                // zoom and scale would land in the wrong record.
                ch->inputType = quint8(inputType);
                // A channel carries records only for some inputs, so each pointer is checked
                // before its range is set.
                if (ch->voltage && inputType == InputType::Voltage)
                    ch->voltage->range = range;
                if (ch->tc && inputType == InputType::Tc)
                    ch->tc->range = range;
                if (ch->count && inputType == InputType::Count)
                    ch->count->range = range;
                if (ch->revSpd && inputType == InputType::RevSpd)
                    ch->revSpd->range = range;
                DisplayArg *d = unit->getDisplayOfInput(chName);
                d->displayType = quint8(displayType);
                d->zoom = zoom;
                d->zeroPos = zeroPos;
                d->lower = lower;
                d->upper = upper;
            }
        }
        r.model->setChSwitch(chName, on);
        // Switching on already sends a yRange of its own; it is dropped so that the comparison
        // sees only the direct call.
        r.take();
        // Registered after the switching, so only a warning from the yRange call itself can
        // satisfy it.
        if (zoom == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("zoom"));
        r.model->yRange(unitId, chName);
        QCOMPARE(r.take(),
            expected.isEmpty() ? QStringList()
                               : QStringList { "yRange " + chName + " " + expected });
    }

    // Every live unit back to its factory settings, every channel off.
    void reset()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        r.model->listValChange("Unit1", "U1-1", "range", 0);
        r.model->listValChange("Pulse", "P3", "switch", true);
        r.model->listValChange("Unit1", "U1-1", "switch", true);
        r.take();
        // With the file removed, finding it again after the reset proves that the reset wrote it.
        QVERIFY(r.removeConfig("Unit1.conf"));

        r.model->initProperty();
        // P3 was switched on first, yet U1-1 goes off first: the reset follows the order of the
        // open list, not that of switching.
        QCOMPARE(r.take(), (QStringList { "switch U1-1 0", "switch P3 0" }));
        QCOMPARE(r.channel(1, "U1-1")->voltage->range, 100.0);
        for (const char *file : { "Unit1.conf", "pulse.conf", "WaveMath.conf" })
            QVERIFY2(r.configExists(file), file);
        // A reset stores the whole unit: three sections for each of 30 channels plus the general
        // one, 91 in all, where a single change stores only the sections of its channel.
        QCOMPARE(r.config("Unit1.conf").size(), 3 * 30 + 1);
        QVERIFY(gChOpens.isEmpty());
        // The default of true makes a missing entry fail: the reset must store the switch as off,
        // unlike a disconnection, which leaves it on.
        QCOMPARE(r.config("channel.conf")["U1-1"].toBool(true), false);
        QCOMPARE(r.config("channel.conf")["P3"].toBool(true), false);
    }

    // Start-up: stored pulse and wave-math switches come back, and every
    // stored wireless unit is reported, connected and restored through the
    // unit table before the call returns.
    void startUpRestore()
    {
        // The callback fills the config folder before initPulseAndWaveOper reads it. P4 is stored
        // as off and Remote5 has an empty record, and neither may lead to a signal.
        Registry r([](TestRoot &root) {
            const QJsonObject channels { { "P2", true }, { "P4", false }, { "W5", true },
                { "Remote2", 1 }, { "R2-4", true } };
            Registry::writeConfig(root, "channel.conf", channels);
            const QJsonObject wireless { { "Remote2", wirelessRecord("Remote2") },
                { "Remote5", QJsonObject() } };
            Registry::writeConfig(root, "wireless.conf", wireless);
        });
        UnitConnModel table;
        table.setChannelModel(r.model.get());
        // These two connections close a loop: the model reports a stored unit, the table registers
        // it, and the table's connection signal returns to the model, which creates the unit.
        // Within one thread they are direct calls, so all of it runs inside initPulseAndWaveOper.
        QObject::connect(
            r.model.get(), &ChannelModel::sigAddRemote, &table, &UnitConnModel::onAddRemote);
        QObject::connect(&table, &UnitConnModel::sigUnitConnChange, r.model.get(),
            &ChannelModel::onUnitConnChange);
        QSignalSpy rows(&table, &UnitConnModel::sigOnlyUnit);
        QSignalSpy deleteList(&table, &UnitConnModel::sigDeleteList);

        r.model->initPulseAndWaveOper();
        QCOMPARE(r.take(),
            (QStringList { "switch P2 1", "yRange P2 -5000 5000", "color P2 #00ff2f",
                "waveSwitch W5 Switch true", "unit Pulse 1", "addRemote Remote2 1", "sampleLabel 6",
                "switch R2-4 1", "yRange R2-4 -50 50", "color R2-4 " + colourOf(r, 6, "R2-4"),
                "units [Remote2,Pulse] Remote2", "unit Remote2 1" }));
        QCOMPARE(r.unit(6)->metaObject()->className(), "M5180Module");
        // W5 is not in the open list when the call returns: its stored switch was only announced,
        // through the waveSwitch signal.
        QCOMPARE(gChOpens, (QStringList { "R2-4", "P2" }));
        // One row for two stored records, as the empty Remote5 record adds none.
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).at(0).toJsonObject();
        QCOMPARE(row["no"].toString(), QString("Remote2"));
        QCOMPARE(row["status"].toString(), QString("Remote"));
        QCOMPARE(row["updateVal"].toString(), QString("10ms"));
        QCOMPARE(row["update"].toArray().size(), 11);
        QCOMPARE(deleteList.size(), 1);
        QCOMPARE(table.getDeleteList(), QStringList { "Remote2" });
    }

    // What the wireless link may report that is no wireless unit.
    void wirelessReportRefused_data()
    {
        QTest::addColumn<QJsonObject>("record");
        // The row differs from a good record in its model alone, so the refusal can only come from
        // that.
        QJsonObject unknownModel = wirelessRecord("Remote3");
        unknownModel["model"] = "XYZ";
        QTest::newRow("unknown model") << unknownModel;
        QTest::newRow("card slot name") << wirelessRecord("Unit1");
        QTest::newRow("no such unit") << wirelessRecord("Remote9");
        QTest::newRow("empty") << QJsonObject();
    }
    void wirelessReportRefused()
    {
        QFETCH(QJsonObject, record);
        Registry r;
        UnitConnModel table;
        table.setChannelModel(r.model.get());
        QObject::connect(&table, &UnitConnModel::sigUnitConnChange, r.model.get(),
            &ChannelModel::onUnitConnChange);
        // The spy watches the signal that feeds the model, so a refusal is seen at the table
        // itself and not just by the model ignoring the report.
        QSignalSpy reports(&table, &UnitConnModel::sigUnitConnChange);
        table.onAddRemote(record, true);
        QVERIFY(reports.isEmpty());
        QCOMPARE(r.model->allUnitName(), QStringList { "Pulse" });
        QVERIFY(PromptWin::instance()->isVisible());
        QCOMPARE(promptText(), QString::fromUtf8("Fail to register！"));
        QVERIFY(table.getDeleteList().isEmpty());
    }

    // Reports the unit-connection code never sends: nothing is created
    // twice and nothing stays behind.
    void unexpectedReports()
    {
        Registry r;
        // Ids 0 and 12 belong to the built-in pulse and wave-math units, which exist without a
        // connection, and 13 is no unit at all.
        for (quint16 id : { 0, 12, 13 })
            r.model->onUnitConnChange(id, 0, true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be unit 1"));
        // Board types are bound to kinds of slot: type 1 is wireless and cannot sit in card slot
        // 1, type 0 is a card and cannot be unit 6, and type 4 is refused for slot 2.
        r.model->onUnitConnChange(1, 1, true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be unit 6"));
        r.model->onUnitConnChange(6, 0, true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be unit 2"));
        r.model->onUnitConnChange(2, 4, true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not connected"));
        r.model->onUnitConnChange(3, 0, false);
        QVERIFY(r.take().isEmpty());
        QCOMPARE(r.model->allUnitName(), QStringList { "Pulse" });
        QVERIFY(!r.configExists("channel.conf"));

        r.model->onUnitConnChange(1, 0, true);
        const QSharedPointer<UnitBase> first = r.unit(1);
        r.take();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already connected"));
        r.model->onUnitConnChange(1, 0, true);
        QVERIFY(r.take().isEmpty());
        // Comparing the pointers shows that the live unit was kept, not replaced by an equal new
        // one.
        QCOMPARE(r.unit(1), first);

        // Another kind of card while the first was not seen to go.
        r.model->listValChange("Unit1", "U1-1", "switch", true);
        r.take();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("changed from board type 0 to 2"));
        r.model->onUnitConnChange(1, 2, true);
        // A changed board type is handled as a full disconnection followed by a connection. U1-1
        // is switched off with the old card and not restored on the new one, whose kind differs.
        QCOMPARE(r.take(),
            (QStringList { "switch U1-1 0", "units [Pulse] ", "unit Unit1 0",
                "units [Unit1,Pulse] Unit1", "unit Unit1 1" }));
        QCOMPARE(r.unit(1)->metaObject()->className(), "M4181Module");
        QCOMPARE(r.model->allUnitName(), (QStringList { "Unit1", "Pulse" }));
        // The new card has 15 channels, so U1-16 is the lowest name that must disappear.
        QVERIFY(!gChannels.contains("U1-16")); // the 30-channel card's channels are gone

        // A disconnection naming the wrong board type still drops the live unit.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has board type 2 not 0"));
        r.model->onUnitConnChange(1, 0, false);
        QVERIFY(!r.unit(1));
        QCOMPARE(r.model->allUnitName(), QStringList { "Pulse" });
        QVERIFY(!gChannels.contains("U1-1"));
    }

    void recordInterval()
    {
        Registry r;
        r.model->onUnitConnChange(2, 2, true);
        r.model->onUnitConnChange(7, 1, true);
        r.model->setRecordInterval(0.5);
        // The interval reaches the built-in units 0 and 12 as well as the connected card and
        // wireless unit.
        for (quint16 id : { 0, 2, 7, 12 })
            QCOMPARE(r.unit(id)->mRecordInterval, 0.5);
        // A unit connecting later starts with it.
        r.model->onUnitConnChange(1, 0, true);
        QCOMPARE(r.unit(1)->mRecordInterval, 0.5);
    }

    void displayRecordLookup()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        // The addresses are compared, so the model must hand out the channel's own display record
        // and not a copy; changes made through the pointer take effect on the channel.
        QCOMPARE(r.model->getDisplayOfInput(1, "U1-1"), &r.channel(1, "U1-1")->voltage->display);
        r.model->listValChange("Unit1", "U1-1", "input", "Tc");
        // After the change of input the same call yields the thermocouple's record, so a pointer
        // fetched earlier no longer describes the input in use.
        QCOMPARE(r.model->getDisplayOfInput(1, "U1-1"), &r.channel(1, "U1-1")->tc->display);
        QVERIFY(!r.model->getDisplayOfInput(1, "U1-31"));
        QVERIFY(!r.model->getDisplayOfInput(3, "U3-1"));
        QVERIFY(!r.model->getDisplayOfInput(12, "W1")); // computed channels have no input record
    }
};

// The prompt is a widget and needs the QApplication that QTEST_MAIN creates when Qt Widgets is in
// use. The moc output is included below because the Q_OBJECT class is defined in a source file,
// not a header.
QTEST_MAIN(TestRegistry)
#include "tst_registry.moc"
