// The channel screen's control against the real channel registry, hub and
// unit modules on a fresh test root; a plain object declaring the root
// window's signals stands in for the QML root.
#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "control/ChannelControl.h"
#include "control/ScreenControl.h"
#include "control/WaveControl.h"
#include "protocol/ControlProtocol.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"
#include "view/ViewPrompts.h"
#include "view/WavePaintedItem.h"

#include "CardSimulator.h"
#include "HubFixture.h"
#include "ModalAnswerer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// The cases emit these signals straight on the object, so one emit runs the same wiring in the
// control that the QML window would. Names and argument lists belong to the contract with the
// control: a signal changed here no longer stands for the window's.
class FakeRoot : public QObject
{
    Q_OBJECT
signals:
    void channelcontrol(bool state);
    // For "range" the value is an index into the labels of the channel's range list, not a
    // voltage: listPages sends an index and then finds the matching RANGE_VOLTAGE1 value in the
    // unit's file.
    void contchange(QString unitName, QString chName, QString label, QVariant price);
    // As listPages uses it, state 0 opens the input list of the named unit and state 1 its display
    // list; the name "Individual" stands for a page that has no list.
    void subunittype(QString unitName, int state);
    void zero();
};

namespace {

// The control wired as start-up wires it: main-screen control with its
// waveform item and waveform control first, then the channel control.
struct Screen
{
    // Members are destroyed in reverse order, so the objects the control was wired to are declared
    // before it and outlive it. The event list comes last and would go first, which the destructor
    // below has to allow for.
    HubFixture hub;
    QQmlApplicationEngine engine;
    WaveControl wave;
    ScreenControl screen;
    WavePaintedItem waveItem;
    FakeRoot root;
    std::unique_ptr<ChannelControl> control;
    std::unique_ptr<CardSimulator> card;
    QStringList events;

    // `prepare` writes what the test root must hold before the hub and the
    // registry read it.
    void build(const std::function<void(TestRoot &)> &prepare = {}, bool withScreen = true)
    {
        if (prepare)
            prepare(hub.root());
        // The returned hub is not used; the call is made for its effect, after the files are
        // prepared and before the channel control is constructed.
        hub.hub();
        control.reset(new ChannelControl);
        if (withScreen) {
            screen.init(engine, &wave, nullptr, nullptr);
            screen.setRootObject(&root, &waveItem);
            control->init(engine, &screen);
        } else {
            control->init(engine, nullptr);
        }
        control->setRootObject(&root);
        // Recording starts last, so signals sent during the wiring are not in the list. Those of a
        // later initArgs are, which is why many cases call take() right after it.
        record();
    }

    // The control goes first, while the event list and the card still exist. Left to member order,
    // the list would be gone already, and a signal sent while the control is torn down would be
    // appended to a destroyed object.
    ~Screen() { control.reset(); }

    ChannelModel &model() { return control->mChannelModel; }
    QSharedPointer<UnitBase> unit(quint16 id) { return model().modualMessage(id); }
    // Gives null for an unknown unit. The pointer refers into the unit's own record and does not
    // keep it alive: the shared pointer taken here ends with the call, so the result is valid only
    // as long as the registry holds the unit.
    ChMessage *channel(quint16 id, const QString &name)
    {
        const QSharedPointer<UnitBase> u = unit(id);
        return u ? u->channelMessage(name) : nullptr;
    }
    // Refers to the live record, not a copy. A case can fetch it once and watch later writes
    // through it, as unchangedValues does with the zoom and the upper limit. Null for an unknown
    // unit.
    DisplayArg *display(quint16 id, const QString &name)
    {
        const QSharedPointer<UnitBase> u = unit(id);
        return u ? u->getDisplayOfInput(name, -1) : nullptr;
    }
    // A card comes, as the unit control reports it.
    void connectCard(quint16 slot, quint16 boardType = 0)
    {
        // The board type decides the channel count: in selection, type 0 gives Unit1 30 channels
        // and type 2 gives Unit2 15.
        model().onUnitConnChange(slot, boardType, true);
    }
    // Reads the file anew on each call, so a check sees what has really been written at that
    // moment. A file that is absent or does not parse gives an empty object, and the comparison
    // then fails on a missing value.
    QJsonObject config(const QString &file)
    {
        QFile f(hub.root().appDir() + QStringLiteral("/config/") + file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }
    QJsonObject section(const QString &file, const QString &key)
    {
        return config(file).value(key).toObject();
    }
    // Returns what was recorded since the last call and empties the list, so a case can drop the
    // noise of its preparation and then compare exactly the signals of one action.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }

private:
    void record()
    {
        // The control is the context object of the connections below, so they end with it, the one
        // from the waveform control included. Everything lives in one thread, so the lambdas run
        // inside the emit and the list keeps the true order of the signals.
        ChannelControl *c = control.get();
        // The pointer type admits only signals without arguments. The strings are the names the
        // cases compare with, so renaming one here means changing the expected lists too.
        const QList<QPair<QString, void (ChannelControl::*)()>> named = {
            { "unitName", &ChannelControl::sigUnitName },
            { "chName", &ChannelControl::sigChName },
            { "displayType", &ChannelControl::sigDisplayType },
            { "range", &ChannelControl::sigRange },
            { "zoom", &ChannelControl::sigZoom },
            { "zeroPos", &ChannelControl::sigZeroPos },
            { "upperLimit", &ChannelControl::sigUpperLimit },
            { "allUnitName", &ChannelControl::sigAllUnitName },
            { "panelClose", &ChannelControl::sigChPanelClose },
            { "judgeAlarm", &ChannelControl::sigJudgeAlarmSwitch },
            { "allInputData", &ChannelControl::sigAllInputData },
            { "allDisplayData", &ChannelControl::sigAllDisplayData },
            { "inputRows", &ChannelControl::sigAllInputDataChanged },
            { "displayRows", &ChannelControl::sigAllDisplayDataChanged },
        };
        for (const auto &entry : named) {
            // Copied into a local and captured by value, because the lambda is called long after
            // the loop and its list are gone.
            const QString name = entry.first;
            QObject::connect(c, entry.second, c, [this, name] { events << name; });
        }
        // Goes into the same list as the control's own signals, so that openAndClose can check
        // where the cursor refresh falls between the other two.
        QObject::connect(&wave, &WaveControl::sigUpdateCursorVal, c,
            [this] { events << QStringLiteral("updateCursorVal"); });
    }
};

QString promptText()
{
    return PromptWin::instance()->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
}

// The text a prompt code shows, as the prompt dialog writes it.
QString promptTextOf(PrompText code)
{
    // The text is obtained by having the one shared dialog show the code, which overwrites
    // whatever text it held. zeroAdjust therefore collects its expected texts before the action
    // and hides the dialog again.
    PromptWin::instance(code, true, false);
    return promptText();
}

// The command code is the second byte of a frame; a frame shorter than two bytes has none and is
// skipped. It is read as unsigned so that codes above 127 compare correctly with an int.
int commandCount(const CardSimulator &card, int code)
{
    int n = 0;
    for (const QByteArray &frame : card.commands()) {
        if (frame.size() > 1 && quint8(frame.at(1)) == code)
            ++n;
    }
    return n;
}

} // namespace

// A case builds its own Screen, and with it a fresh test root, control and registry. The prompt
// and message windows are singletons that outlive it, so their visibility is the state that can
// leak from one case to the next.
class TestChannelControl : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and after each data row. A prompt left visible
    // would spoil the next case that expects none to be shown.
    void cleanup()
    {
        PromptWin::instance()->hide();
        MessageWin::getInstance()->setIsShow(true);
        MessageWin::getInstance()->hide();
    }

    // The unit list and the selection: an empty list changes nothing; a
    // list without the current unit selects its first unit and that unit's
    // first channel; the same unit again keeps the channel.
    void selection()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.connectCard(2, 2);
        s.control->initArgs();
        // Nothing is stored in a fresh root, so the start selects Unit1 and its first channel
        // although two cards are connected.
        QCOMPARE(s.control->getUnitName(), QStringLiteral("Unit1"));
        QCOMPARE(s.control->getChName(), QStringLiteral("U1-1"));
        QCOMPARE(s.control->getAllChNameOfUnit().size(), 30);

        s.control->setChName(QStringLiteral("U1-5"));
        s.take();
        s.control->setAllUnitName({});
        QCOMPARE(s.take(), QStringList());

        s.control->setAllUnitName({ "Unit1", "Pulse" });
        QCOMPARE(s.control->getUnitName(), QStringLiteral("Unit1"));
        QCOMPARE(s.control->getChName(), QStringLiteral("U1-5"));

        s.control->setAllUnitName({ "Unit2", "Pulse" });
        QCOMPARE(s.control->getUnitName(), QStringLiteral("Unit2"));
        QCOMPARE(s.control->getChName(), QStringLiteral("U2-1"));
        QCOMPARE(s.control->getAllChNameOfUnit().size(), 15);

        // Pulse is unit 0 in the registry, and its channel names have no unit number or dash: P1,
        // not U0-1.
        s.control->setUnitName(QStringLiteral("Pulse"));
        QCOMPARE(s.control->getChName(), QStringLiteral("P1"));
        QCOMPARE(s.control->getAllInput(), s.unit(0)->inputArgs());
        s.control->setChName(QStringLiteral("P3"));
        s.control->setUnitName(QStringLiteral("Pulse"));
        QCOMPARE(s.control->getChName(), QStringLiteral("P3"));
        // INPUT_TYPE maps a label to its code, so key() goes back from the channel's code to the
        // label the control shows.
        QCOMPARE(s.control->getInputTypeIndex(),
            INPUT_TYPE.key(s.channel(0, QStringLiteral("P3"))->inputType));

        // Every selection is stored for the next start.
        QCOMPARE(s.config("channel.conf").value("m_unitName").toString(), QStringLiteral("Pulse"));
        QCOMPARE(s.config("channel.conf").value("m_chName").toString(), QStringLiteral("P3"));
    }

    // The selected channel's settings show in the properties, and a
    // property written from the screen reaches the channel and its file.
    void propertiesShowAndChangeTheChannel()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        ChMessage *ch = s.channel(1, QStringLiteral("U1-1"));
        QVERIFY(ch);
        // QColor::name() gives lower-case hex digits while the control shows upper case, hence the
        // conversion here and for the stored colour further down.
        QCOMPARE(s.control->getChColor(), ch->color.name().toUpper());
        QCOMPARE(s.control->getInputTypeIndex(), QStringLiteral("Voltage"));
        QCOMPARE(s.control->getRange(), RANGE_VOLTAGE1.key(ch->voltage->range));
        QCOMPARE(s.control->getAllRange(), RANGE_VOLTAGE1_LABEL);
        QCOMPARE(s.control->getDisplayUnit(), QStringLiteral("V"));

        // The label is looked up and stored as a number in volts: "200mV" becomes 0.2 in the
        // channel record and in the unit's file.
        s.control->setRange(QStringLiteral("200mV"));
        QCOMPARE(ch->voltage->range, 0.2);
        QCOMPARE(s.section("Unit1.conf", "U1-1_CH_ARGS").value("inputVoltage_range").toDouble(), 0.2);

        // Watches the waveform item to show that a colour set on the channel control travels on to
        // the trace, exactly once and under the channel's name.
        QSignalSpy itemColour(&s.waveItem, &WavePaintedItem::sigChColor);
        s.control->setChColor(QStringLiteral("#00A29A"));
        QCOMPARE(ch->color, QColor(QStringLiteral("#00A29A")));
        QCOMPARE(itemColour.size(), 1);
        QCOMPARE(itemColour.at(0).at(0).toString(), QStringLiteral("U1-1"));
        QCOMPARE(s.section("Unit1.conf", "U1-1_CH_ARGS").value("color").toString().toUpper(),
            QStringLiteral("#00A29A"));

        s.control->setChSwitch(true);
        // The switch has two effects: the name joins the global list of open channels, and
        // channel.conf gets an entry under the channel's own name, beside the stored selection.
        QVERIFY(gChOpens.contains(QStringLiteral("U1-1")));
        QCOMPARE(s.config("channel.conf").value("U1-1").toBool(), true);

        // The input type brings its own choices.
        s.control->setInputTypeIndex(QStringLiteral("Tc"));
        QCOMPARE(int(ch->inputType), 1);
        QCOMPARE(s.control->getAllType(), TYPE_TC_LABEL);
        QCOMPARE(s.control->getAllRange(), RANGE_TC_AND_RTD_LABEL);
        QCOMPARE(s.control->getDisplayUnit(), QStringLiteral("°C"));
        s.control->setType(QStringLiteral("J"));
        QCOMPARE(ch->tc->type, QStringLiteral("J"));
    }

    // Thermocouples need more than 10 ms between samples while the unit
    // detects burn-outs: prompt 58, and the old type stays.
    void tcRefusedAtFastRate_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<bool>("refused");
        QTest::newRow("10 ms") << 0.01 << true;
        QTest::newRow("20 ms") << 0.02 << false;
    }

    void tcRefusedAtFastRate()
    {
        QFETCH(double, interval);
        QFETCH(bool, refused);
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        const QSharedPointer<UnitBase> unit = s.unit(1);
        {
            // The block ends the write lock before the control is called, so the test never holds
            // the unit's lock while the control works on the same unit.
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = true;
            unit->mSampleInterval = interval;
        }
        s.control->setInputTypeIndex(QStringLiteral("Tc"));
        QCOMPARE(s.control->getInputTypeIndex(), refused ? QStringLiteral("Voltage") : QStringLiteral("Tc"));
        QCOMPARE(int(s.channel(1, QStringLiteral("U1-1"))->inputType), refused ? 0 : 1);
        // The prompt has to match the outcome both ways: shown on a refusal, and not shown when 20
        // ms lets the type through.
        QCOMPARE(PromptWin::instance()->isVisible(), refused);
        if (refused)
            QCOMPARE(promptText(), promptTextOf(PROMPT_UPDATE_RATE_TOO_FAST));
    }

    // "1-5V" turns the display to upper/lower before the range is stored;
    // other ranges leave the display type alone.
    void oneToFiveVoltRange()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        QCOMPARE(s.control->getDisplayType(), 0);
        s.take();
        s.control->setRange(QStringLiteral("1-5V"));
        const QStringList events = s.take();
        // The first condition is needed because indexOf gives -1 for a missing name, and -1 would
        // count as earlier than any position. A missing "range" fails the second condition by
        // itself.
        QVERIFY2(events.indexOf("displayType") >= 0
                && events.indexOf("displayType") < events.indexOf("range"),
            qPrintable(events.join(' ')));
        QCOMPARE(s.control->getDisplayType(), 1);
        QCOMPARE(s.control->getUpperLimit(), 5.0);
        QCOMPARE(s.control->getLowerLimit(), 1.0);
        const QJsonObject stored = s.section("Unit1.conf", "U1-1_CH_ARGS");
        // The stored range of "1-5V" is 0, not a span in volts; the limits 1 and 5 appear in the
        // display settings instead.
        QCOMPARE(stored.value("inputVoltage_range").toDouble(), 0.0);
        QCOMPARE(stored.value("inputVoltage_displayType").toInt(), 1);

        // Back to type 0 first, so that a display type wrongly changed by the "10V" range would
        // show.
        s.control->setDisplayType(0);
        s.take();
        s.control->setRange(QStringLiteral("10V"));
        QVERIFY(!s.take().contains("displayType"));
        QCOMPARE(s.control->getDisplayType(), 0);
    }

    // Unchanged values and unknown labels.
    void unchangedValues()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        DisplayArg *d = s.display(1, QStringLiteral("U1-1"));
        QVERIFY(d);
        const double zoom = d->zoom;

        s.take();
        s.control->setZoom(QStringLiteral("x3"));
        QCOMPARE(s.control->getZoom(), QStringLiteral("x3"));
        QCOMPARE(d->zoom, zoom); // index -1: the registry keeps the zoom
        s.control->setZoom(QStringLiteral("x2"));
        QCOMPARE(d->zoom, 2.0);

        s.control->setZeroPos(s.control->getZeroPos());
        s.control->setDisplayType(1);
        // Sets a known starting value; the take() that follows drops its signals, so only the two
        // small changes below are judged.
        s.control->setUpperLimit(1.0);
        s.take();
        // A difference of 1e-13 counts as unchanged and sends nothing, while the 0.001 of the next
        // step is a real change and reaches the record.
        s.control->setUpperLimit(1.0000000000001);
        QCOMPARE(s.take(), QStringList());
        s.control->setUpperLimit(1.001);
        QCOMPARE(s.take(), QStringList { "upperLimit" });
        QCOMPARE(d->upper, 1.001);
    }

    // The waveform's zero position of the selected channel shows as whole
    // percent; a whole percent stored as a fraction reads back unchanged.
    void zeroPosition_data()
    {
        QTest::addColumn<QString>("chName");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("shown");
        // The fraction is cut off, not rounded: 0.357 is 35.7 percent and shows as 35.
        QTest::newRow("selected") << "U1-1" << 0.357 << 35;
        // In binary floating point 0.57 * 100 comes out just under 57, so plain truncation would
        // show 56. The row requires the conversion to allow for that.
        QTest::newRow("whole percent") << "U1-1" << 0.57 << 57;
        // A position reported for a channel that is not selected leaves the shown value at its
        // starting 50.
        QTest::newRow("other channel") << "U1-2" << 0.357 << 50;
    }

    void zeroPosition()
    {
        QFETCH(QString, chName);
        QFETCH(double, position);
        QFETCH(int, shown);
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        QCOMPARE(s.control->getZeroPos(), 50);
        emit s.waveItem.sigChZeroPos(chName, position);
        QCOMPARE(s.control->getZeroPos(), shown);
    }

    void zeroPositionSurvivesReselection()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        // 57 is stored as 0.57 and has to read back as 57 when the channel is selected again. If
        // it came back as 56, merely switching channels would alter what the user set.
        s.control->setZeroPos(57);
        QCOMPARE(s.display(1, QStringLiteral("U1-1"))->zeroPos, 0.57);
        s.control->setChName(QStringLiteral("U1-2"));
        s.control->setChName(QStringLiteral("U1-1"));
        QCOMPARE(s.control->getZeroPos(), 57);
        QCOMPARE(s.display(1, QStringLiteral("U1-1"))->zeroPos, 0.57);
    }

    // The stored selection comes back at start, or once its unit reports.
    void startUpSelection_data()
    {
        QTest::addColumn<QString>("storedUnit");
        QTest::addColumn<QString>("storedCh");
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<QString>("unitAtStart");
        QTest::addColumn<QString>("chAtStart");
        QTest::addColumn<bool>("clearPending");
        QTest::addColumn<QString>("unitAfterCard");
        QTest::addColumn<QString>("chAfterCard");

        QTest::newRow("pulse") << "Pulse" << "P3" << false << "Pulse" << "P3" << false << "Pulse"
                               << "P3";
        // A stored wireless unit that registers during the start takes the selection: Remote1 and
        // its first channel win over the stored Pulse and P3, and a card arriving later does not
        // change that.
        QTest::newRow("pulse, wireless unit first")
            << "Pulse" << "P3" << true << "Remote1" << "R1-1" << false << "Remote1" << "R1-1";
        // Unit1 is not there yet at the start, so the selection falls back to Pulse and P1 while
        // the stored pair stays pending. The card's arrival then brings U1-4 back.
        QTest::newRow("card reports later")
            << "Unit1" << "U1-4" << false << "Pulse" << "P1" << false << "Unit1" << "U1-4";
        // The same start, but clearLoadName() drops the pending pair, so the arriving card leaves
        // the selection on P1.
        QTest::newRow("pending cleared")
            << "Unit1" << "U1-4" << false << "Pulse" << "P1" << true << "Pulse" << "P1";
    }

    void startUpSelection()
    {
        QFETCH(QString, storedUnit);
        QFETCH(QString, storedCh);
        QFETCH(bool, wireless);
        QFETCH(QString, unitAtStart);
        QFETCH(QString, chAtStart);
        QFETCH(bool, clearPending);
        QFETCH(QString, unitAfterCard);
        QFETCH(QString, chAfterCard);

        Screen s;
        s.build([&](TestRoot &root) {
            QDir().mkpath(root.appDir() + "/config");
            QFile f(root.appDir() + "/config/channel.conf");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject { { "m_unitName", storedUnit }, { "m_chName", storedCh } })
                        .toJson());
            f.close();
            if (wireless) {
                QFile w(root.appDir() + "/config/wireless.conf");
                QVERIFY(w.open(QIODevice::WriteOnly));
                const QJsonObject unit { { "no", "Remote1" }, { "model", "M5180" }, { "ch", "30" },
                    { "name", "R" }, { "serial", "87654321" } };
                w.write(QJsonDocument(QJsonObject { { "Remote1", unit } }).toJson());
            }
        });
        // The unit control registers each stored wireless unit as it comes.
        QObject::connect(&s.model(), &ChannelModel::sigAddRemote, [&s](const QJsonObject &unit, bool) {
            // Stands in for the unit control: the name "Remote1" is turned into its unit id and
            // reported connected with board type 1. The connection has to exist before initArgs,
            // where the wireless row expects the unit to be selected.
            s.model().onUnitConnChange(
                ModelBase::unitNameToId(unit.value("no").toString()), 1, true);
        });

        s.control->initArgs();
        QCOMPARE(s.control->getUnitName(), unitAtStart);
        QCOMPARE(s.control->getChName(), chAtStart);
        if (clearPending)
            s.control->clearLoadName();
        // The card comes in all rows, so the rows without a pending Unit1 also prove that a new
        // unit does not pull the selection away.
        s.connectCard(1);
        QCOMPARE(s.control->getUnitName(), unitAfterCard);
        QCOMPARE(s.control->getChName(), chAfterCard);
    }

    // Opening changes nothing; closing shows the busy text, announces the
    // close, refreshes the cursor readings and has the alarm switch checked;
    // nothing while a run is active.
    void openAndClose()
    {
        Screen s;
        s.build();
        s.control->initArgs();
        s.take();
        emit s.root.channelcontrol(true);
        QCOMPARE(s.take(), QStringList());

        s.control->setTestState(true);
        emit s.root.channelcontrol(false);
        QCOMPARE(s.take(), QStringList());

        s.control->setTestState(false);
        emit s.root.channelcontrol(false);
        // The whole list is compared, so the order counts as well: the close is announced first,
        // then the cursor values are refreshed, and the alarm switch is checked last.
        QCOMPARE(s.take(), (QStringList { "panelClose", "updateCursorVal", "judgeAlarm" }));
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }

    // Without the main-screen control nothing is wired; closing announces
    // the close and does not leave the busy window up.
    void withoutScreenControl()
    {
        Screen s;
        s.build({}, false);
        s.control->initArgs();
        s.take();
        // Called directly, because without the screen control the root's signals reach nothing, as
        // the subunittype emit below confirms. The false argument is the closing, as with
        // channelcontrol(false).
        s.control->initUI(false);
        QCOMPARE(s.take(), QStringList { "panelClose" });
        QVERIFY(!MessageWin::getInstance()->isVisible());
        emit s.root.subunittype(QStringLiteral("Pulse"), 0);
        QCOMPARE(s.take(), QStringList());
    }

    // The list pages read a unit's rows and follow single rows of it.
    void listPages()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        const QSharedPointer<UnitBase> unit = s.unit(1);
        {
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = true;
        }

        emit s.root.subunittype(QStringLiteral("Unit1"), 0);
        QCOMPARE(s.control->getAllInputData().size(), 30);
        // Opening a page fills two lists with the same rows: one keeps the state at opening, the
        // other follows later changes.
        QCOMPARE(s.control->getAllInputDataChanged(), s.control->getAllInputData());
        QCOMPARE(s.control->getAllChName().size(), 30);
        QVERIFY(s.control->getListBurnOut());

        // The display list leaves the burn-out as it was.
        {
            // The flag is flipped before the display page opens. The list's flag staying true then
            // shows that this page does not read it again.
            UnitWriteLocker lock(unit.data());
            unit->mBurnOut = false;
        }
        emit s.root.subunittype(QStringLiteral("Unit1"), 1);
        QCOMPARE(s.control->getAllDisplayData().size(), 30);
        QVERIFY(s.control->getListBurnOut());

        // Display list open: only display rows follow, and only the page's
        // own unit.
        s.take();
        // Rows stand in channel order from index 0, so U1-2 is row 1.
        emit s.root.contchange(QStringLiteral("Unit1"), QStringLiteral("U1-2"), QStringLiteral("zoom"), 2);
        QCOMPARE(s.take(), QStringList { "displayRows" });
        QCOMPARE(s.control->getAllDisplayDataChanged().at(1).toObject().value("zoom").toInt(), 2);
        // P2 would also be row 1. Had the control not compared the unit, the 3 would land in
        // Unit1's row and replace the 2 checked below.
        emit s.root.contchange(QStringLiteral("Pulse"), QStringLiteral("P2"), QStringLiteral("zoom"), 3);
        QCOMPARE(s.take(), QStringList());
        QCOMPARE(s.control->getAllDisplayDataChanged().at(1).toObject().value("zoom").toInt(), 2);

        // Input list open: the changed row follows, the page's opening rows
        // stay as they were read.
        emit s.root.subunittype(QStringLiteral("Unit1"), 0);
        const int before = s.control->getAllInputData().at(2).toObject().value("range").toInt();
        // Picks the next range index and wraps to 0 after the last label, so the new value is
        // valid and differs from the old one whatever the default is.
        const int range = (before + 1) % RANGE_VOLTAGE1_LABEL.size();
        s.take();
        emit s.root.contchange(QStringLiteral("Unit1"), QStringLiteral("U1-3"), QStringLiteral("range"), range);
        QCOMPARE(s.take(), QStringList { "inputRows" });
        QCOMPARE(s.control->getAllInputDataChanged().at(2).toObject().value("range").toInt(), range);
        QCOMPARE(s.control->getAllInputData().at(2).toObject().value("range").toInt(), before);
        QCOMPARE(s.section("Unit1.conf", "U1-3_CH_ARGS").value("inputVoltage_range").toDouble(),
            RANGE_VOLTAGE1.value(RANGE_VOLTAGE1_LABEL.at(range)));

        // The "Individual" page open: no list follows.
        emit s.root.subunittype(QStringLiteral("Individual"), 0);
        s.take();
        emit s.root.contchange(QStringLiteral("Unit1"), QStringLiteral("U1-3"), QStringLiteral("range"), 2);
        const QStringList events = s.take();
        QVERIFY(!events.contains("inputRows") && !events.contains("displayRows"));
    }

    // Copying one channel's settings to others of its unit.
    void copy()
    {
        Screen s;
        s.build();
        s.connectCard(1);
        s.control->initArgs();
        s.control->setInputTypeIndex(QStringLiteral("Tc"));
        s.control->setType(QStringLiteral("J"));
        s.control->setRange(QStringLiteral("2000°C"));
        // The input list has to be open for the copy to read the page again, which the single
        // "allInputData" below reports.
        emit s.root.subunittype(QStringLiteral("Unit1"), 0);
        s.take();

        s.control->setCopyData(QJsonObject {
            { "sourceCh", "U1-1" }, { "copyTo", QJsonArray { "U1-2", "U1-3" } } });
        const QSharedPointer<UnitBase> unit = s.unit(1);
        for (const QString &target : { QStringLiteral("U1-2"), QStringLiteral("U1-3") }) {
            ChMessage *ch = s.channel(1, target);
            QCOMPARE(int(ch->inputType), 1);
            QCOMPARE(ch->tc->type, QStringLiteral("J"));
            QCOMPARE(ch->tc->range, 2000.0);
            // Channel n has its gear pair at indexes 2n-2 and 2n-1: U1-2 at 2 and 3, U1-3 at 4 and
            // 5. The source U1-1 is at 0 and 1. The copy has to carry this pair along with the
            // settings.
            const int n = ModelBase::chNameToId(target);
            QCOMPARE(unit->mRangeGear[2 * n - 2], unit->mRangeGear[0]);
            QCOMPARE(unit->mRangeGear[2 * n - 1], unit->mRangeGear[1]);
            const QJsonObject stored = s.section("Unit1.conf", target + "_CH_ARGS");
            QCOMPARE(stored.value("inputType").toInt(), 1);
            QCOMPARE(stored.value("inputTc_range").toDouble(), 2000.0);
            QCOMPARE(s.control->getAllInputData().at(n - 1).toObject().value("input").toString(),
                QStringLiteral("Tc"));
        }
        QCOMPARE(int(s.channel(1, QStringLiteral("U1-4"))->inputType), 0);
        // Two targets still cause only one new reading of the page.
        QCOMPARE(s.take(), QStringList { "allInputData" });
        QCOMPARE(s.control->getCopyData().value("sourceCh").toString(), QStringLiteral("U1-1"));

        // No targets: the file is written and the page read again.
        QVERIFY(QFile::remove(s.hub.root().appDir() + "/config/Unit1.conf"));
        s.control->setCopyData(QJsonObject { { "sourceCh", "U1-1" }, { "copyTo", QJsonArray() } });
        QVERIFY(!s.section("Unit1.conf", "U1-1_CH_ARGS").isEmpty());
        QCOMPARE(s.take(), QStringList { "allInputData" });
    }

    // Zero adjustment of the open list page's unit: refused for a unit that
    // is not connected, and during a run or monitor mode (it would shift the
    // values of the record), where the unit is not even asked for; otherwise
    // the command goes out and the end, or the time-out, is reported.
    void zeroAdjust_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("cardMs");
        QTest::addColumn<int>("prompt");
        QTest::newRow("not connected") << false << false << 0 << int(PROMPT_MODULE_ERROR);
        QTest::newRow("ends") << false << true << 0 << int(PROMPT_ZERO_OK);
        // The card needs 1500 ms against the control's limit of 200 ms set below, so the time-out
        // comes first by a wide margin.
        QTest::newRow("times out") << false << true << 1500 << int(PROMPT_ZERO_FAIL);
        QTest::newRow("during a run or monitor mode")
            << true << true << 0 << int(PROMPT_MEASURING_NO_OPERATION);
    }

    void zeroAdjust()
    {
        QFETCH(bool, running);
        QFETCH(bool, connected);
        QFETCH(int, cardMs);
        QFETCH(int, prompt);
        // The run lock's prompt goes through the prompt seam.
        if (running)
            Prompts::install(ViewPrompts::instance());
        // Runs on any way out, including the early return of a failed check, so the next row does
        // not inherit the installed prompts. Declared before the Screen, it fires only after the
        // Screen has been destroyed.
        auto uninstall = qScopeGuard([] { Prompts::install(nullptr); });
        Screen s;
        // The simulated card is set up and started on the test root before build() brings up the
        // hub.
        s.card.reset(new CardSimulator(s.hub.root().rootDir(), 0));
        s.card->setZeroAdjustMs(cardMs);
        QVERIFY(s.card->start());
        s.build();
        s.connectCard(1);
        s.control->setZeroTimeoutMs(200);
        QList<int> asked;
        // The control asks through a reference and needs the answer when the emit returns, so the
        // connection has to be direct. The unit ids are kept to show whether the question was put
        // at all.
        QObject::connect(s.control.get(), &ChannelControl::sigQueryUnitState, s.control.get(),
            [&](int unitId, bool &state) {
                asked << unitId;
                state = connected;
            },
            Qt::DirectConnection);
        const QString expected = promptTextOf(PrompText(prompt));
        const QString zeroed = promptTextOf(PROMPT_ZERO_OK);
        PromptWin::instance()->hide();
        QSignalSpy ended(ControlProtocol::getInstance(), &ControlProtocol::sigZeroAdjustEnd);

        emit s.root.subunittype(QStringLiteral("Unit1"), 0);
        s.control->setTestState(running);
        // Needed only for the two refusals, and created before the emit because their prompt has
        // to be answered by the time the emit returns.
        std::unique_ptr<ModalAnswerer> answerer;
        if (!connected || running)
            answerer.reset(new ModalAnswerer);
        emit s.root.zero();
        QCOMPARE(asked, running ? QList<int>() : QList<int> { 1 });

        if (!connected || running) {
            QVERIFY(answerer->answered());
            QCOMPARE(promptText(), expected);
            QVERIFY(!MessageWin::getInstance()->isVisible());
            // Gives a command sent by mistake time to reach the card before the count of 0 is
            // checked.
            QTest::qWait(300);
            QCOMPARE(commandCount(*s.card, 40), 0);
            // The unconnected row ends here; only the row with the run goes on, to show that the
            // refusal was not lasting.
            if (!running)
                return;
            // After the stop the zero goes out again.
            s.control->setTestState(false);
            PromptWin::instance()->hide();
            emit s.root.zero();
            QTRY_COMPARE_WITH_TIMEOUT(commandCount(*s.card, 40), 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(PromptWin::instance()->isVisible(), 30000);
            QCOMPARE(promptText(), zeroed);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(PromptWin::instance()->isVisible(), 30000);
        QCOMPARE(promptText(), expected);
        QVERIFY(!MessageWin::getInstance()->isVisible());
        QCOMPARE(commandCount(*s.card, 40), 1);
        if (cardMs > 0) {
            // The late end changes nothing.
            PromptWin::instance()->hide();
            // The card's end arrives long after the time-out was reported. The wait covers that
            // end and a further 100 ms in which a wrong second prompt would appear.
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
            QTest::qWait(100);
            QVERIFY(!PromptWin::instance()->isVisible());
        } else {
            // The time-out after an end changes nothing either.
            PromptWin::instance()->hide();
            // Longer than the 200 ms limit, so a time-out left running after the successful end
            // would have fired by now.
            QTest::qWait(400);
            QVERIFY(!PromptWin::instance()->isVisible());
        }
    }

    // An end with no zero adjustment pending is ignored.
    void zeroEndWithoutRequest()
    {
        Screen s;
        s.build();
        emit ControlProtocol::getInstance()->sigZeroAdjustEnd();
        // Runs the event loop briefly, so that a prompt delivered through a queued call would also
        // be seen.
        QTest::qWait(50);
        QVERIFY(!PromptWin::instance()->isVisible());
    }
};

// With Qt Widgets linked, QTEST_MAIN creates a QApplication, which the prompt and message windows
// need. The moc file is included after it because classes with Q_OBJECT are defined in this source
// file itself.
QTEST_MAIN(TestChannelControl)
#include "tst_channelcontrol.moc"
