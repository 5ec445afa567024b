// Alarm evaluation: the decisions as tables, whole sample sequences through
// real unit objects into the alarm log, the switch check with its prompts,
// a storm of alarms from a pool thread, and the buzzer and alarm-output
// words as the front panel's driver attribute (a FIFO) receives them.
#include "model/AlarmModel.h"

#include "HubFixture.h"
#include "ModalAnswerer.h"
#include "TestUnits.h"

#include "view/PromptWin.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTextEdit>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {
using Samples = QList<QVariantList>;

// The absolute device path; the fixture root's path() turns it into the place where initTestCase()
// makes the FIFO and opens it, so both calls must use this constant.
const QString FrontPanel
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");

// Every row of the run, lowest id first, as "id alarm channel error start stop".
QStringList logRows(AlarmModel &model)
{
    QStringList rows;
    // The query delivers the newest row first; prepending turns that round, so expected lists can
    // be written in the order in which the entries were opened.
    const QJsonArray array = model.selectDB();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        // The id goes in first and the five texts together in one arg() call, so a percent sign
        // inside a text is not taken for a place marker. An entry still open has an empty stop
        // time; trimmed() then removes the trailing space, which is why expected rows of open
        // entries simply end after the start time.
        rows.prepend(QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(o.value("id").toInt())
                         .arg(o.value("alarm").toString(), o.value("chName").toString(),
                             o.value("error").toString(), o.value("startTime").toString(),
                             o.value("stopTime").toString())
                         .trimmed());
    }
    return rows;
}

// The record time of sample i at 10 ms.
QString at(int i)
{
    // Uses the model's own formatting, so expected times are only as good as timeText(); numbers()
    // pins that function with literal texts. Sample 1 gives "0d 00:00:00.010".
    return AlarmModel::timeText(quint64(i), 0.01);
}

// `number` counts from 0, so 0 is ALM1 and 2 is ALM3. Slope 0 hits at or above the level, slope 1
// below it. Fields not set here keep what the unit gave them.
void levelAlarm(ChMessage *ch, int number, double level, int slope = 0)
{
    AlarmArg &a = ch->alarms[size_t(number)];
    a.type = 1;
    a.slope = slope;
    a.level = level;
}
} // namespace

// The fixture and the FIFO live for the whole class, while each test that runs samples makes its
// own units and model. What outlives a test, namely unread words and the static list of open
// channels, is reset in init().
class TestAlarmModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;
    // Read end of the FIFO, held open from initTestCase() to cleanupTestCase(); -1 until then.
    int mFrontPanel = -1;

    // Takes out whatever has arrived and returns at once: read() gives 0 without a writer and -1
    // when the non-blocking FIFO is empty, and both end the loop. Words come back joined without a
    // separator, and a second call does not see them again, so a caller that polls must collect
    // the pieces itself.
    QByteArray frontPanelWords()
    {
        QByteArray all;
        char buf[256];
        ssize_t n;
        while ((n = ::read(mFrontPanel, buf, sizeof buf)) > 0)
            all.append(buf, int(n));
        return all;
    }

    // A model on the test's units, switch on, 10 ms, filter 1.
    static void prepare(AlarmModel &model, TestUnits &units)
    {
        // Filter, hold and the AND/OR choice are not touched, so scenarios that leave them out
        // rely on a new model starting with filter 1, hold off and OR.
        model.setUnitLookup(units.lookup());
        model.setRecordInterval(0.01);
        // Comes after the interval because turning the switch on is checked against the interval
        // and the number of open channels.
        model.setAlarmSwitch(true);
    }

    // One scenario's settings.
    static void configure(const QString &setup, TestUnits &u, AlarmModel &m)
    {
        // The setup names are the keys used by sequences_data(); a new scenario needs the same
        // text in both places. Alarm index 0 is ALM1, the number whose state sequences() watches.
        ChMessage *c1 = u.ch("U1-1");
        ChMessage *c2 = u.ch("U1-2");
        if (setup == "high 5") {
            levelAlarm(c1, 0, 5);
        } else if (setup == "low 5") {
            levelAlarm(c1, 0, 5, 1);
        } else if (setup == "high 5, filter 0") {
            levelAlarm(c1, 0, 5);
            m.setFilter(0, 0);
        } else if (setup == "high 5, filter 2") {
            levelAlarm(c1, 0, 5);
            m.setFilter(0, 2);
        } else if (setup == "high 5, filter 2, hold") {
            levelAlarm(c1, 0, 5);
            m.setFilter(0, 2);
            m.setAlarmHold(true);
        } else if (setup == "hold, filter 2") {
            // The same settings as the scenario above, made in the opposite order, so neither call
            // may undo the other.
            levelAlarm(c1, 0, 5);
            m.setAlarmHold(true);
            m.setFilter(0, 2);
        } else if (setup == "pulse only, OR") {
            // Logic 2 hits while the channel reads 1, and mAlarmLogicCond[0] is the unit's enable
            // for ALM1. U1-1 gets a level alarm on the same number, so the two kinds can be told
            // apart in one run.
            u.makeLogic("P1");
            u.ch("P1")->alarms[0].logic = 2;
            u.pulse->mAlarmLogicCond[0] = 1;
            levelAlarm(c1, 0, 5);
        } else if (setup == "pulse logic disabled") {
            u.makeLogic("P1");
            u.ch("P1")->alarms[0].logic = 2;
            // The channel would hit at 1, so the unit's condition is the one thing that can hold
            // the alarm back.
            u.pulse->mAlarmLogicCond[0] = 0;
        } else if (setup == "AND, other kind 0") {
            levelAlarm(c1, 0, 5);
            // The first entry set to 1 puts ALM1 in AND mode. U1-2 is given no alarm kind here, so
            // its counter for ALM1 is off and must not block U1-1.
            m.setAlarmCond({ 1, 0, 0, 0, 0, 0, 0, 0 });
        } else if (setup == "AND of two, filter 2") {
            levelAlarm(c1, 0, 5);
            levelAlarm(c2, 0, 5);
            m.setFilter(0, 2);
            m.setAlarmCond({ 1 });
        } else if (setup == "OR of two") {
            levelAlarm(c1, 0, 5);
            levelAlarm(c2, 0, 5);
        } else if (setup == "window outside 0..10 on ALM3") {
            // Index 2 is ALM3. Type 2 is the window kind and state 1 means outside, so 11 hits and
            // 5 does not.
            AlarmArg &a = c1->alarms[2];
            a.type = 2;
            a.state = 1;
            a.upper = 10;
            a.lower = 0;
        } else {
            // A misspelt setup name fails the row instead of passing unnoticed as a run without
            // alarms.
            QFAIL(qPrintable("unknown setup " + setup));
        }
    }

private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        // Comes after the prompts are installed, so a prompt raised while the fixture starts
        // already has somewhere to go.
        f.reset(new HubFixture);
        // The front-panel attribute is a FIFO read by the test: the driver's
        // view of each word.
        QVERIFY(makeFifo(f->root().path(FrontPanel)));
        // With O_NONBLOCK the read end opens at once although there is no writer yet. It has to be
        // open before anything writes: opening a FIFO for writing without a reader blocks or
        // fails.
        mFrontPanel = ::open(
            QFile::encodeName(f->root().path(FrontPanel)).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(mFrontPanel >= 0);
        QVERIFY(f->hub());
    }
    void cleanupTestCase()
    {
        // The fixture goes first, so a word written during its teardown still finds a reader;
        // writing to a FIFO whose read end is closed raises SIGPIPE.
        f.reset();
        ::close(mFrontPanel);
    }
    void init()
    {
        // Words left by the previous test would otherwise stand at the front of this test's first
        // comparison.
        frontPanelWords();
        // The list is static and survives the units of the test that set it; switchCheck() also
        // counts on starting with no channel open.
        TestUnits::setOpen({});
    }

    // Each digit in "states" is the counter's state after the hit or miss at the same position: 0
    // off, 1 counting hits, 2 normal, 3 in alarm.
    void step_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("initial");
        QTest::addColumn<QString>("hits"); // H hit, M miss
        QTest::addColumn<QString>("states");
        QTest::newRow("filter 1: first hit") << 1 << false << 2 << "H"
                                             << "3";
        // With hold off a miss drops the count: H gives 1, M goes back to 2, and the next two hits
        // have to come in a row to reach 3.
        QTest::newRow("filter 2, hold off: hits 1 3 4") << 2 << false << 2 << "HMHH"
                                                        << "1213";
        // With hold on the miss leaves the count at one, so the hit after it is the second and
        // raises.
        QTest::newRow("filter 2, hold on: hits 1 3") << 2 << true << 2 << "HMH"
                                                     << "113";
        QTest::newRow("in alarm, miss ends it") << 1 << false << 2 << "HHM"
                                                << "332";
        QTest::newRow("in alarm, hold keeps it") << 1 << true << 2 << "HMMH"
                                                 << "3333";
        // A counter that starts off stays at 0 while it counts and is not reset by a miss even
        // with hold off, so the second hit raises at the third sample.
        QTest::newRow("from off, misses keep the count") << 2 << false << 0 << "HMH"
                                                         << "003";
        QTest::newRow("filter 5") << 5 << false << 2 << "HHHHH"
                                  << "11113";
    }
    void step()
    {
        QFETCH(int, filter);
        QFETCH(bool, hold);
        QFETCH(int, initial);
        QFETCH(QString, hits);
        QFETCH(QString, states);
        AlarmModel::Counter c;
        c.state = initial;
        QString got;
        int raised = 0;
        for (QChar h : hits) {
            // step() changes the counter in place and returns true just on the change into alarm.
            // In "HHM" the second H arrives in state 3 and must return false, or the log would get
            // a second entry for the same alarm.
            raised += AlarmModel::step(c, h == 'H', filter, hold) ? 1 : 0;
            got += QString::number(c.state);
        }
        QCOMPARE(got, states);
        // Raised once, on the sample that reached the filter.
        QCOMPARE(raised, 1);
    }

    // The rows sit on the limits: a high level includes its limit and a low one excludes it, and a
    // window's limits count as inside, so 6 hits "inside 4..6" while 4 misses "outside 4..6". The
    // error text depends on the kind and is given for a miss too.
    void isHit_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slope");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("hit");
        QTest::addColumn<QString>("error");
        QTest::newRow("high 5: 5.0") << 1 << 0 << 0 << 5.0 << true << "level";
        QTest::newRow("high 5: 4.999") << 1 << 0 << 0 << 4.999 << false << "level";
        QTest::newRow("low 5: 4.999") << 1 << 1 << 0 << 4.999 << true << "level";
        QTest::newRow("low 5: 5.0") << 1 << 1 << 0 << 5.0 << false << "level";
        QTest::newRow("level, slope 2 never") << 1 << 2 << 0 << 9.0 << false << "level";
        QTest::newRow("inside 4..6: 6") << 2 << 0 << 0 << 6.0 << true << "window";
        QTest::newRow("inside 4..6: 6.5") << 2 << 0 << 0 << 6.5 << false << "window";
        QTest::newRow("outside 4..6: 3.9") << 2 << 0 << 1 << 3.9 << true << "window";
        QTest::newRow("outside 4..6: 4") << 2 << 0 << 1 << 4.0 << false << "window";
        QTest::newRow("window, state 2 never") << 2 << 0 << 2 << 5.0 << false << "window";
        // An unknown kind neither hits nor leaves a text.
        QTest::newRow("kind 7 never") << 7 << 0 << 0 << 5.0 << false << "";
    }
    void isHit()
    {
        QFETCH(int, type);
        QFETCH(int, slope);
        QFETCH(int, state);
        QFETCH(double, x);
        QFETCH(bool, hit);
        QFETCH(QString, error);
        AlarmModel::HitInput in;
        in.arg.type = type;
        in.arg.slope = slope;
        in.arg.state = state;
        // The row names quote these limits, 5 for the level and 4 to 6 for the window; changing
        // them here makes the table wrong.
        in.arg.level = 5;
        in.arg.upper = 6;
        in.arg.lower = 4;
        QString text;
        QCOMPARE(AlarmModel::isHit(in, x, &text), hit);
        QCOMPARE(text, error);
    }

    void logicHit_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("logic");
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("hit");
        QTest::newRow("on high, reads 1") << true << 2 << 1.0 << true;
        QTest::newRow("on high, reads 0") << true << 2 << 0.0 << false;
        QTest::newRow("on low, reads 0") << true << 1 << 0.0 << true;
        // Logic 1 would hit at 0, as the row above shows, so the miss comes from the unit's
        // condition.
        QTest::newRow("unit condition off") << false << 1 << 0.0 << false;
        QTest::newRow("logic 0 never") << true << 0 << 0.0 << false;
    }
    void logicHit()
    {
        QFETCH(bool, enabled);
        QFETCH(int, logic);
        QFETCH(double, x);
        QFETCH(bool, hit);
        AlarmModel::HitInput in;
        in.logicChannel = true;
        in.logicEnabled = enabled;
        in.arg.type = 0; // the kind plays no part on a logic channel
        in.arg.logic = quint8(logic);
        QString text;
        QCOMPARE(AlarmModel::isHit(in, x, &text), hit);
        // The text is set on a miss and with the condition off as well.
        QCOMPARE(text, QStringLiteral("logic"));
    }

    // The states are those of one alarm number over its channels. OR needs one channel at 3. AND
    // leaves out channels at 0, and one at 2 is enough to block it; with every channel off nothing
    // is left to be in alarm, so the result is false.
    void isActive_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("andMode");
        QTest::addColumn<bool>("active");
        QTest::newRow("OR, one in alarm") << QList<int> { 2, 3 } << false << true;
        QTest::newRow("OR, pending only") << QList<int> { 1, 2 } << false << false;
        QTest::newRow("OR, none") << QList<int> {} << false << false;
        QTest::newRow("AND, one in alarm, other off") << QList<int> { 3, 0 } << true << true;
        QTest::newRow("AND, one normal") << QList<int> { 3, 2 } << true << false;
        QTest::newRow("AND, all off") << QList<int> { 0, 0 } << true << false;
        QTest::newRow("AND, all in alarm") << QList<int> { 3, 3 } << true << true;
    }
    void isActive()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, andMode);
        QFETCH(bool, active);
        QCOMPARE(AlarmModel::isActive(states, andMode), active);
    }

    void numbers()
    {
        // Log ids run 1 to 999999 and wrap to 1.
        QCOMPARE(AlarmModel::followingLogId(1), 2);
        QCOMPARE(AlarmModel::followingLogId(999998), 999999);
        // The id after the highest is 1 and not 0. A run long enough to wrap can therefore meet
        // ids that are already in the log.
        QCOMPARE(AlarmModel::followingLogId(999999), 1);
        // The record time of a sample, never a millisecond short.
        QCOMPARE(AlarmModel::timeText(29, 0.01), QStringLiteral("0d 00:00:00.290"));
        QCOMPARE(AlarmModel::timeText(7, 0.1), QStringLiteral("0d 00:00:00.700"));
        // 90061 s is 86400 + 3600 + 60 + 1, which puts a 1 in each of the four fields.
        QCOMPARE(AlarmModel::timeText(90061, 1), QStringLiteral("1d 01:01:01.000"));
        // Slope times at intervals of a second and more.
        QCOMPARE(AlarmModel::roundedSlopeTime(1, 2), 2);
        // The arguments are time and interval in seconds. 5 s at 2 s rounds up to 6, 4 s is a
        // multiple already, and at 0.5 s the time stays as it is.
        QCOMPARE(AlarmModel::roundedSlopeTime(5, 2), 6);
        QCOMPARE(AlarmModel::roundedSlopeTime(4, 2), 4);
        QCOMPARE(AlarmModel::roundedSlopeTime(3, 0.5), 3);
        QCOMPARE(AlarmModel::slopeSamples(3, 0.1), 30);
        // One second holds no whole interval of 2 s. A result of 0 means there is no span to
        // compare over, so such a slope alarm cannot hit; testing the rounded time is what avoids
        // this at long intervals.
        QCOMPARE(AlarmModel::slopeSamples(1, 2), 0);
        QCOMPARE(AlarmModel::slopeSamples(0, 0.01), 0);
    }

    // The interval is in seconds and the minimum in milliseconds. Rows come in pairs on both sides
    // of a channel count where the minimum changes, such as 59 and 60, so a shifted limit fails
    // one of them.
    void requiredInterval_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("minimum"); // 0: allowed
        QTest::newRow("59 at 10ms") << 59 << 0.01 << 0;
        QTest::newRow("60 at 10ms") << 60 << 0.01 << 20;
        QTest::newRow("89 at 20ms") << 89 << 0.02 << 0;
        QTest::newRow("90 at 20ms") << 90 << 0.02 << 50;
        // Still 50 ms: the next step begins at 180 channels, which the following row checks.
        QTest::newRow("179 at 20ms") << 179 << 0.02 << 50;
        QTest::newRow("180 at 50ms") << 180 << 0.05 << 100;
        QTest::newRow("329 at 100ms") << 329 << 0.1 << 0;
        QTest::newRow("330 at 100ms") << 330 << 0.1 << 110;
        QTest::newRow("368 at 200ms") << 368 << 0.2 << 0;
    }
    void requiredInterval()
    {
        QFETCH(int, channels);
        QFETCH(double, interval);
        QFETCH(int, minimum);
        QCOMPARE(AlarmModel::requiredIntervalMs(channels, interval), minimum);
    }

    // Whole runs at 10 ms: ALM1's state after each sample and the log.
    void sequences_data()
    {
        // A sample lists channel names and values in turn. "active" holds one value per sample or
        // clear, and for ALM1 alone. "log" lists the rows lowest id first, and a row with one time
        // is an entry that is still open.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<Samples>("samples"); // {"clear"} presses "Alarm Clear"
        QTest::addColumn<QList<bool>>("active");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("high 5: 5.0 raises, 4.999 releases")
            << "high 5" << Samples { { "U1-1", 4.999 }, { "U1-1", 5.0 }, { "U1-1", 4.999 } }
            << QList<bool> { false, true, false }
            << QStringList { "1 ALM1 U1-1 level " + at(1) + " " + at(2) };
        QTest::newRow("low 5") << "low 5" << Samples { { "U1-1", 5.0 }, { "U1-1", 4.999 } }
                               << QList<bool> { false, true }
                               << QStringList { "1 ALM1 U1-1 level " + at(1) };
        QTest::newRow("filter 0 is one hit")
            << "high 5, filter 0" << Samples { { "U1-1", 6 } } << QList<bool> { true }
            << QStringList { "1 ALM1 U1-1 level " + at(0) };
        // The entry starts at the sample that reached the filter and not at the first hit, so its
        // time is that of sample 3.
        QTest::newRow("filter 2, hold off: hits 1 3 4")
            << "high 5, filter 2"
            << Samples { { "U1-1", 6 }, { "U1-1", 0 }, { "U1-1", 6 }, { "U1-1", 6 } }
            << QList<bool> { false, false, false, true }
            << QStringList { "1 ALM1 U1-1 level " + at(3) };
        QTest::newRow("filter 2, hold on: hits 1 3")
            << "high 5, filter 2, hold" << Samples { { "U1-1", 6 }, { "U1-1", 0 }, { "U1-1", 6 } }
            << QList<bool> { false, false, true } << QStringList { "1 ALM1 U1-1 level " + at(2) };
        // Hold keeps the entry open and the number on until the clear, which
        // closes it at the last sample; a lasting condition then counts anew.
        QTest::newRow("hold until clear")
            << "hold, filter 2"
            << Samples { { "U1-1", 6 }, { "U1-1", 6 }, { "U1-1", 0 }, { "clear" }, { "U1-1", 6 },
                   { "U1-1", 6 } }
            << QList<bool> { false, true, true, false, false, true }
            << QStringList { "1 ALM1 U1-1 level " + at(1) + " " + at(2),
                   "2 ALM1 U1-1 level " + at(5) };
        // The pulse entry is logged at sample 0 while ALM1 stays inactive; ALM1 turns active when
        // U1-1 joins at sample 1. P1 reads 1 throughout, so its entry stays open.
        QTest::newRow("OR: a pulse channel alone never makes the number active")
            << "pulse only, OR" << Samples { { "P1", 1, "U1-1", 0 }, { "P1", 1, "U1-1", 6 } }
            << QList<bool> { false, true }
            << QStringList { "1 ALM1 P1 logic " + at(0), "2 ALM1 U1-1 level " + at(1) };
        QTest::newRow("logic alarm needs the unit's condition")
            << "pulse logic disabled" << Samples { { "P1", 1, "U1-1", 0 } } << QList<bool> { false }
            << QStringList {};
        QTest::newRow("AND: the other channel's number is off")
            << "AND, other kind 0" << Samples { { "U1-1", 6, "U1-2", 0 } } << QList<bool> { true }
            << QStringList { "1 ALM1 U1-1 level " + at(0) };
        // One channel back to normal ends the other's entry too, which must
        // then reach its filter again.
        QTest::newRow("AND: release closes both, filter again")
            << "AND of two, filter 2"
            << Samples { { "U1-1", 6, "U1-2", 6 }, { "U1-1", 6, "U1-2", 6 },
                   { "U1-1", 0, "U1-2", 6 }, { "U1-1", 6, "U1-2", 6 }, { "U1-1", 6, "U1-2", 6 } }
            << QList<bool> { false, true, false, false, true }
            << QStringList { "1 ALM1 U1-1 level " + at(1) + " " + at(2),
                   "2 ALM1 U1-2 level " + at(1) + " " + at(2), "3 ALM1 U1-1 level " + at(4),
                   "4 ALM1 U1-2 level " + at(4) };
        // U1-1 runs from sample 0 to 2 and U1-2 from 1 to 3. At sample 2 one closes while the
        // other keeps the number active.
        QTest::newRow("OR: each channel opens and closes its own")
            << "OR of two"
            << Samples { { "U1-1", 6, "U1-2", 0 }, { "U1-1", 6, "U1-2", 6 },
                   { "U1-1", 0, "U1-2", 6 }, { "U1-1", 0, "U1-2", 0 } }
            << QList<bool> { true, true, true, false }
            << QStringList { "1 ALM1 U1-1 level " + at(0) + " " + at(2),
                   "2 ALM1 U1-2 level " + at(1) + " " + at(3) };
        // Both "active" values are false although the alarm is raised, since that column follows
        // ALM1 and this one is ALM3; the log shows that it worked.
        QTest::newRow("window on ALM3")
            << "window outside 0..10 on ALM3" << Samples { { "U1-1", 11 }, { "U1-1", 5 } }
            << QList<bool> { false, false }
            << QStringList { "1 ALM3 U1-1 window " + at(0) + " " + at(1) };
    }
    void sequences()
    {
        QFETCH(QString, setup);
        QFETCH(Samples, samples);
        QFETCH(QList<bool>, active);
        QFETCH(QStringList, log);
        TestUnits units;
        AlarmModel model;
        prepare(model, units);
        configure(setup, units, model);
        // The open channels come from the first entry alone, so that entry must be a real sample
        // and name each channel the scenario uses.
        TestUnits::setOpen(sampleOf(samples.first()).keys());
        model.testStart();
        QList<bool> got;
        quint64 index = 0;
        for (const QVariantList &pairs : samples) {
            if (pairs == QVariantList { "clear" }) {
                model.onClearAlarm();
                got << model.alarmStates().at(0);
                // A clear carries no sample but uses up an index, so at(n) in the table matches
                // the position in the list: after the clear at 3, the second entry of "hold until
                // clear" starts at 5.
                ++index;
                continue;
            }
            QMap<QString, float> sample = sampleOf(pairs);
            model.alarmCondition(index++, &sample);
            got << model.alarmStates().at(0);
        }
        QCOMPARE(got, active);
        // Read while the run is still on, so entries the samples left open are seen as open.
        QCOMPARE(logRows(model), log);
        model.testStop();
    }

    // Slope: rise over the alarm's time against the level, on a history of
    // the channel's last values; times round up to the record interval.
    void slope_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("time");
        QTest::addColumn<double>("level");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<bool>>("active");
        QTest::addColumn<int>("storedTime");
        // 3 s at 1 s are 3 samples. The first two values are too few; at the third the rise is 2 -
        // 0 = 2, above the level 1; at the fourth it is 2 - 1 = 1, which is not above it.
        QTest::newRow("1 s over 3 s, rise 2 > 1") << 1.0 << 3 << 1.0 << QList<double> { 0, 1, 2, 2 }
                                                  << QList<bool> { false, false, true, false } << 3;
        QTest::newRow("rise equal to the level does not hit")
            << 1.0 << 3 << 2.0 << QList<double> { 0, 1, 2 } << QList<bool> { false, false, false }
            << 3;
        QTest::newRow("100 ms, 1 s = 10 samples")
            << 0.1 << 1 << 0.5 << QList<double> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }
            << QList<bool> { false, false, false, false, false, false, false, false, false, true }
            << 1;
        // 3 s is stored as 4 s, which is 2 samples, so the second value already has a full span: 5
        // - 0 is above 1.
        QTest::newRow("2 s interval rounds 3 s to 4 s")
            << 2.0 << 3 << 1.0 << QList<double> { 0, 5 } << QList<bool> { false, true } << 4;
        // The values rise by 9 against a level of 0, so the miss can come only from the missing
        // span.
        QTest::newRow("time below one interval never hits")
            << 0.5 << 0 << 0.0 << QList<double> { 0, 9, 18 } << QList<bool> { false, false, false }
            << 0;
    }
    void slope()
    {
        QFETCH(double, interval);
        QFETCH(int, time);
        QFETCH(double, level);
        QFETCH(QList<double>, values);
        QFETCH(QList<bool>, active);
        QFETCH(int, storedTime);
        TestUnits units;
        AlarmModel model;
        prepare(model, units);
        model.setRecordInterval(interval);
        // A reference into the unit, so the comparison at the end reads the rounded time that the
        // model wrote back.
        AlarmArg &a = units.ch("U1-1")->alarms[0];
        a.type = 3;
        a.time = time;
        a.level = level;
        TestUnits::setOpen({ "U1-1" });
        model.testStart();
        QList<bool> got;
        quint64 index = 0;
        for (double v : values) {
            QMap<QString, float> sample { { "U1-1", float(v) } };
            model.alarmCondition(index++, &sample);
            got << model.alarmStates().at(0);
        }
        QCOMPARE(got, active);
        QCOMPARE(a.time, storedTime);
        model.testStop();
    }

    // Switched off, nothing is evaluated; a missing sample is no sample.
    void switchOffEvaluatesNothing()
    {
        TestUnits units;
        AlarmModel model;
        prepare(model, units);
        levelAlarm(units.ch("U1-1"), 0, 5);
        TestUnits::setOpen({ "U1-1" });
        model.testStart();
        // The switch is still on here, so a null sample has to be tolerated by the evaluation
        // itself.
        model.alarmCondition(0, nullptr);
        model.setAlarmSwitch(false);
        // 9 is above the level 5 and the filter is 1, so this sample would raise if the switch did
        // not stop it.
        QMap<QString, float> sample { { "U1-1", 9 } };
        model.alarmCondition(1, &sample);
        QVERIFY(!model.alarmStates().at(0));
        QVERIFY(logRows(model).isEmpty());
        model.testStop();
    }

    // The switch check: refused on, turned off by a shorter interval or by
    // more channels, with the prompt the user sees.
    void switchCheck_data()
    {
        // switchCheck() picks its steps by the text of "action"; the prompts quote the minimum
        // that requiredInterval() has for the same channel count and interval.
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prompt"); // empty: allowed
        QTest::newRow("90 channels at 20ms: refused") << 90 << "switch on at 0.02"
                                                      << "The interval must be ≥ 50ms.";
        QTest::newRow("60 channels at 10ms: refused") << 60 << "switch on at 0.01"
                                                      << "The interval must be ≥ 20ms.";
        QTest::newRow("90 channels at 50ms: allowed") << 90 << "switch on at 0.05"
                                                      << "";
        QTest::newRow("interval made too short") << 90 << "interval 0.02 while on"
                                                 << "The alarm has been turned off.";
        QTest::newRow("channels added") << 90 << "channels while on at 0.02"
                                        << "The alarm has been turned off.";
    }
    void switchCheck()
    {
        QFETCH(int, channels);
        QFETCH(QString, action);
        QFETCH(QString, prompt);
        QStringList names;
        for (int i = 1; i <= channels; ++i)
            names << QStringLiteral("U1-%1").arg(i);
        AlarmModel model;
        QSignalSpy refused(&model, &AlarmModel::sigAlarmSwitchState);
        // Set up before the action, so it is ready when a prompt comes up. No unit objects are
        // made in this test: the list of open channels is enough for the check.
        ModalAnswerer answer(QString(), 3000);
        if (action.startsWith("switch on at ")) {
            TestUnits::setOpen(names);
            // 13 is the length of "switch on at ", so what remains is the interval, such as
            // "0.02".
            model.setRecordInterval(action.mid(13).toDouble());
            model.setAlarmSwitch(true);
        } else if (action == "interval 0.02 while on") {
            TestUnits::setOpen(names);
            model.setRecordInterval(0.05);
            model.setAlarmSwitch(true);
            // 90 channels are allowed at 50 ms. Checking that here ties the later refusal to the
            // shorter interval.
            QCOMPARE(refused.count(), 0);
            model.setRecordInterval(0.02);
        } else {
            model.setRecordInterval(0.02);
            // No channel is open yet, so 20 ms is allowed. The 90 names are set afterwards, and
            // the model is then asked to judge again.
            model.setAlarmSwitch(true);
            QCOMPARE(refused.count(), 0);
            TestUnits::setOpen(names);
            model.onJudgeAlarmSwitch();
        }
        if (prompt.isEmpty()) {
            // Gives a queued signal or prompt time to show up before its absence counts.
            QTest::qWait(50);
            QCOMPARE(refused.count(), 0);
            QVERIFY(!answer.answered());
            return;
        }
        QCOMPARE(refused.count(), 1);
        // The signal carries the state the switch must go back to.
        QCOMPARE(refused.at(0).at(0).toBool(), false);
        // The prompt needs the event loop, so the test waits for it to be answered. The text is
        // read afterwards from the shared window.
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        const QString shown = PromptWin::instance()
                                  ->findChild<QTextEdit *>(QStringLiteral("textEdit"))
                                  ->toPlainText();
        QCOMPARE(shown, prompt);
    }

    // A storm of alarms from the per-sample thread: the evaluation never
    // waits for the database; every entry arrives, in order, and is closed.
    void stormFromPoolThread()
    {
        TestUnits units;
        AlarmModel model;
        prepare(model, units);
        QStringList names;
        for (int n = 1; n <= 10; ++n) {
            names << QStringLiteral("U1-%1").arg(n);
            for (int i = 0; i < 8; ++i)
                levelAlarm(units.ch(names.last()), i, 5);
        }
        TestUnits::setOpen(names);
        model.testStart();
        // The GUI thread is busy waiting here, so no write can be carried
        // out during the run: they all wait in the queue.
        std::thread([&] {
            for (int s = 0; s < 50; ++s) {
                QMap<QString, float> sample;
                // Even samples raise and odd ones release. The last sample is 49, an odd one, so
                // nothing is left open at the end.
                for (const QString &n : names)
                    sample.insert(n, s % 2 ? 0 : 6);
                model.alarmCondition(quint64(s), &sample);
            }
        }).join();
        // 25 raising samples × 10 channels × 8 numbers, each closed again.
        const QJsonArray latest = model.dataFromDB();
        // The list stops at the 100 newest rows. Its first row being number 2000, closed at sample
        // 49, shows that the waiting writes were carried out before the read.
        QCOMPARE(latest.size(), 100);
        QCOMPARE(latest.first().toObject().value("id").toInt(), 2000);
        QCOMPARE(latest.first().toObject().value("stopTime").toString(), at(49));
        // Asks the database directly, because the model's list shows just a part of the rows.
        // Equal counts of 2000 with ids from 1 to 2000 leave no room for a gap or a duplicate.
        QSqlQuery count(QSqlDatabase::database());
        QVERIFY(count.exec("select count(*), count(distinct id), min(id), max(id) from alarmMsg "
                           "where stopTime <> ''"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 2000);
        QCOMPARE(count.value(1).toInt(), 2000);
        QCOMPARE(count.value(2).toInt(), 1);
        QCOMPARE(count.value(3).toInt(), 2000);
        // Releases the statement, so no open read cursor stays on the connection while the run
        // ends.
        count.finish();
        model.testStop();
    }

    // Buzzer and alarm output: the newest state reaches the front panel
    // within one output period; the off words follow the release.
    void outputWords()
    {
        TestUnits units;
        AlarmModel model;
        prepare(model, units);
        // A short period keeps the waits below short; the 150 ms waits cover three periods.
        model.setOutputPeriod(50);
        model.setAlarmBuzzer(true);
        levelAlarm(units.ch("U1-1"), 0, 5);
        TestUnits::setOpen({ "U1-1" });
        model.testStart();
        // Drops anything the run start sent, so the next comparison holds just the words of the
        // first alarm.
        frontPanelWords();

        QMap<QString, float> sample { { "U1-1", 6 } };
        model.alarmCondition(0, &sample);
        QByteArray words;
        // The output word comes after the buzzer word, so once it is there both have arrived. The
        // pieces are added up because each read empties the FIFO.
        QTRY_VERIFY_WITH_TIMEOUT((words += frontPanelWords()).contains("0x06000001"), 30000);
        QCOMPARE(words, QByteArray("0x40000FE0x06000001"));

        sample["U1-1"] = 0;
        model.alarmCondition(1, &sample);
        words.clear();
        QTRY_VERIFY_WITH_TIMEOUT((words += frontPanelWords()).contains("0x06000000"), 30000);
        QCOMPARE(words, QByteArray("0x40000000x06000000"));

        // With the buzzer switch off only the alarm output follows.
        model.setAlarmBuzzer(false);
        sample["U1-1"] = 6;
        model.alarmCondition(2, &sample);
        words.clear();
        QTRY_VERIFY_WITH_TIMEOUT((words += frontPanelWords()).contains("0x06000001"), 30000);
        // An exact comparison, so a buzzer word sent in front of the output word would fail it.
        QCOMPARE(words, QByteArray("0x06000001"));

        // Switched off while it sounds: nothing more is evaluated or sent,
        // so buzzer and output stay as they are until the run end.
        model.setAlarmSwitch(false);
        // This value would release the alarm if it were evaluated, so silence shows that the
        // switch stops the evaluation.
        sample["U1-1"] = 0;
        model.alarmCondition(3, &sample);
        QTest::qWait(150);
        QCOMPARE(frontPanelWords(), QByteArray());

        // The run end switches both off.
        model.testStop();
        // Read without running the event loop, so testStop() has to write the words itself before
        // it returns. The buzzer's off word is sent even though the buzzer switch is off by now.
        QCOMPARE(frontPanelWords(), QByteArray("0x40000000x06000000"));
        // No run, no output.
        QTest::qWait(150);
        QCOMPARE(frontPanelWords(), QByteArray());
    }
};

// Supplies the application object and event loop that the prompts and timed outputs depend on.
QTEST_MAIN(TestAlarmModel)
#include "tst_alarmmodel.moc"
