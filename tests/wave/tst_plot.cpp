// The waveform plot against a real channel registry and the value table:
// the key range rule during and after a run, browsing, screens and moves,
// cursors and their readings, vertical scale and touch selection, value
// ranges written into the live records, labels, redraw coalescing, and a
// picture of a full screen for a person to look at.

#include "GlobalConst.h"
#include "Globals.h"
#include "TestRoot.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "model/TableValueModel.h"
#include "platform/NestedWait.h"
#include "wave/WCPItemLine.h"
#include "wave/WaveAxisRect.h"
#include "wave/WaveCursor.h"
#include "wave/WaveGraph.h"
#include "wave/WaveMainPlot.h"
#include "wave/WaveReplotTimer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QWriteLocker>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// Text of a reading that does not exist. Tests compare whole cells with it, so a cell holding a
// dash plus anything else fails.
const QString kDash = QStringLiteral("-");

// Counts the steps first and computes each key as first + i * step, so rounding errors do not add
// up along the list. llround absorbs the error of the division: 0 to 49.9 by 0.1 gives n = 499 and
// so 500 keys, the last one included. A last key a whole step or more below the first gives an
// empty list.
QList<double> keysFrom(double first, double last, double step)
{
    QList<double> keys;
    const int n = int(std::llround((last - first) / step));
    for (int i = 0; i <= n; ++i)
        keys << first + i * step;
    return keys;
}

// NaN stands for "no constant given" and makes each value equal its key, so a cursor reading can
// be checked against the key it stands on. NaN can therefore not be asked for as a constant.
QList<double> valuesOf(const QList<double> &keys, double constant = std::nan(""))
{
    QList<double> values;
    for (double k : keys)
        values << (std::isnan(constant) ? k : constant);
    return values;
}

// Reads the one table instance that all tests share; row 0 is the first channel of the fixture.
// What it returns depends on the latest Fixture, which clears the table.
QString cell(int row, int role)
{
    TableValueModel *table = TableValueModel::getInstance();
    return table->data(table->index(row), role).toString();
}

// A registry with its pulse and wave-math units, the named channels switched
// on and in the value table, and a plot of the instrument's screen size at
// 1 s per division with one trace per channel.
struct Fixture
{
    // Members are destroyed in reverse order: the plot goes first, then the model it was handed as
    // a raw pointer, then the root. Moving these lines would leave the plot with a dangling model
    // while it is torn down.
    TestRoot root;
    std::unique_ptr<ChannelModel> model;
    std::unique_ptr<WaveMainPlot> plot;

    explicit Fixture(const QStringList &channels = { QStringLiteral("P1"), QStringLiteral("P2") })
    {
        // The channel lists are globals and outlive a fixture, so both are replaced as a whole;
        // appending would let channels of an earlier test row leak into this one. The inner block
        // releases the write lock before the table is cleared and the plot is built.
        model.reset(new ChannelModel);
        {
            QWriteLocker lock(&gChListsLock);
            gChOpens = channels;
            gChannels.clear();
            for (const QString &ch : channels)
                gChannels.insert(ch, true);
        }
        TableValueModel::getInstance()->clearData();
        plot.reset(new WaveMainPlot);
        plot->resize(1024, 600);
        plot->show();
        plot->onChModel(model.get());
        for (const QString &ch : channels)
            plot->initPlot(ch, true);
        // One second per division over ten divisions makes a screen 10 keys wide, the width behind
        // all the ranges expected below.
        plot->xAxisRangeChanged(1);
        // QCustomPlot works out its layout during a replot, and converting coordinates to pixels,
        // as pixelOf does, depends on that layout.
        plot->replot();
    }

    QCPRange range() const { return plot->keyAxis()->range(); }

    // A run whose newest sample has key `newest`, fed one screen of keys
    // ending there (value = key) for every trace.
    void run(double newest, double step = 1)
    {
        // The order matters: starting the run also forgets the newest key of the run before, and
        // since that key only grows, a later run(4) after run(10) would otherwise stay at 10. The
        // samples come last, once the view has its end. For run(50) they are the keys 40 to 50,
        // for a run shorter than a screen they start at 0.
        plot->clearAllGraph(true);
        plot->onCurrentXVal(newest);
        feed(keysFrom(std::max(0.0, newest - plot->screenWidth()), newest, step));
    }

    // Gives every trace the plot has now the same keys, so channels removed earlier get nothing.
    // The new samples replace the old ones and are not appended.
    void feed(const QList<double> &keys, double constant = std::nan(""))
    {
        QMap<QString, QList<double>> values;
        for (const QString &ch : plot->graphNames())
            values.insert(ch, valuesOf(keys, constant));
        plot->onDataRangeUpdata(keys, values);
    }

    // The shared pointer to the unit is a temporary, so the returned raw pointer is good only
    // while the model itself holds the unit.
    ChMessage *record(const QString &ch)
    {
        return model->modualMessage(quint16(ModelBase::chNameToUnitId(ch)))->channelMessage(ch);
    }

    // Changes the input type under the unit's write lock. The shared pointer is declared before
    // the lock, so the unit outlives the unlocking. Call it before onYScaleName, which decides
    // then whether the scale labels get a text.
    void makeLogic(const QString &ch)
    {
        QSharedPointer<UnitBase> unit = model->modualMessage(0);
        UnitWriteLocker lock(unit.data());
        unit->channelMessage(ch)->inputType = code(InputType::Logic);
    }

    // Takes screen divisions from 0 to 10 and not keys or values: (5, 5) is the middle of the
    // screen whatever the key axis shows.
    QPoint pixelOf(double keyDiv, double valueDiv) const
    {
        return QPoint(qRound(plot->xAxis->coordToPixel(keyDiv)),
            qRound(plot->yAxis->coordToPixel(valueDiv)));
    }
};

// For bounds that went through arithmetic such as -0.33 * 10, which need not hit the written
// decimal exactly. Comparing two QCPRange objects allows no tolerance.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}
} // namespace

// Qt Test runs each _data slot first and then its test once for each row. Every test builds its
// own Fixture, which resets the global channel lists and the shared table, so the tests do not
// depend on their order.
class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    void beforeData();
    void keyRangeDuringRun_data();
    void keyRangeDuringRun();
    void keyStep_data();
    void keyStep();
    void currentXValOnlyGrows();
    void moveWave_data();
    void moveWave();
    void scrollBarAndTrack();
    void linkedCursorsAtEdges_data();
    void linkedCursorsAtEdges();
    void horizontalCursorSteps_data();
    void horizontalCursorSteps();
    void verticalReadings();
    void scaleAndSelection_data();
    void scaleAndSelection();
    void endOfRunKeepsPoints();
    void background_data();
    void background();
    void valueRangeIntoRecord_data();
    void valueRangeIntoRecord();
    void dateLabels_data();
    void dateLabels();
    void roundedLabels_data();
    void roundedLabels();
    void badInputsChangeNothing();
    void redrawsCoalesce();
    void tracesComeAndGo();
    void monitorMode();
    void labelsStacked_data();
    void labelsStacked();
    void pictureForAPerson();
};

void TestPlot::beforeData()
{
    Fixture f;
    // With no run started the newest key counts as 0, so the screen of ten keys ends there.
    QCOMPARE(f.range(), QCPRange(-10, 0));
    QCOMPARE(f.plot->graphNames(), QStringList({ "P1", "P2" }));
    // Every trace on the hidden key axis, each with a hidden value axis.
    WaveGraph *p1 = f.plot->graph("P1");
    QCOMPARE(p1->keyAxis(), f.plot->keyAxis());
    QVERIFY(p1->valueAxis() != f.plot->graph("P2")->valueAxis());
    QVERIFY(!p1->valueAxis()->visible());
    QVERIFY(!f.plot->interactions().testFlag(QCP::iRangeZoom));
    QVERIFY(f.plot->interactions().testFlag(QCP::iRangeDrag));

    // Row 0 gets a text that is not a dash, so the dashes expected below cannot simply come from
    // an untouched row.
    TableValueModel::getInstance()->changeVal(0, 6, QStringLiteral("x"));
    QSignalSpy xVal(f.plot.get(), &WaveMainPlot::sigVerticalCursorXVal);
    f.plot->onCursorSwitch(true);
    // Switching the cursors on reports their keys exactly once, even though there is no sample to
    // read yet.
    QCOMPARE(xVal.count(), 1);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(cell(row, TableValueModel::ARole), kDash);
        QCOMPARE(cell(row, TableValueModel::BRole), kDash);
        QCOMPARE(cell(row, TableValueModel::BsubARole), kDash);
    }
    QVERIFY(f.plot->cursor()->line(0)->visible());
    QVERIFY(!f.plot->cursor()->line(3)->visible());
}

// A corrected view keeps its width of 10. Dragging to [25, 35] passes the newest key 30 and
// becomes [20, 30]; [-4, 6] starts before the run and becomes [0, 10]. With the newest key at 4
// there is less than one screen, so the only view is [-6, 4].
void TestPlot::keyRangeDuringRun_data()
{
    QTest::addColumn<double>("newest");
    QTest::addColumn<double>("lower"); // the range the user drags to
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("wantLower");
    QTest::addColumn<double>("wantUpper");
    QTest::addColumn<bool>("browsing");
    QTest::addColumn<bool>("requests"); // asks for the samples of the view

    QTest::newRow("past the newest sample snaps back")
        << 30.0 << 25.0 << 35.0 << 20.0 << 30.0 << false << false;
    QTest::newRow("left of 0 gives the first screen")
        << 30.0 << -4.0 << 6.0 << 0.0 << 10.0 << true << true;
    QTest::newRow("back in time browses") << 30.0 << 12.0 << 22.0 << 12.0 << 22.0 << true << true;
    QTest::newRow("short run cannot be browsed")
        << 4.0 << -8.0 << 2.0 << -6.0 << 4.0 << false << true;
}

void TestPlot::keyRangeDuringRun()
{
    QFETCH(double, newest);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, wantLower);
    QFETCH(double, wantUpper);
    QFETCH(bool, browsing);
    QFETCH(bool, requests);

    Fixture f;
    f.plot->clearAllGraph(true);
    f.plot->onCurrentXVal(newest);
    // The short run's batch ends before its newest sample.
    f.feed(keysFrom(std::max(0.0, newest - 10), newest < 10 ? newest - 1 : newest, 1));
    QCOMPARE(f.range(), QCPRange(newest - 10, newest));

    // Created after the first batch, so only requests caused by the drag are counted.
    QSignalSpy request(f.plot.get(), &WaveMainPlot::sigGetAppointRangeData);
    // Setting the range stands in for a user's drag. The plot must have corrected it by the time
    // this call returns, since the next line already reads the result.
    f.plot->keyAxis()->setRange(lower, upper);
    QCOMPARE(f.range(), QCPRange(wantLower, wantUpper));
    QCOMPARE(f.plot->isBrowsing(), browsing);
    QCOMPARE(!request.isEmpty(), requests);
    if (requests) {
        // The request must carry the corrected bounds, not the dragged ones: a drag to [-4, 6]
        // asks for 0 to 10. The last request is taken because the correction may itself cause a
        // further one.
        QCOMPARE(request.last().at(0).toDouble(), wantLower);
        QCOMPARE(request.last().at(1).toDouble(), wantUpper);
    }

    // A data update while browsing leaves the view; otherwise it pins it.
    f.feed(keysFrom(wantLower < 0 ? 0 : wantLower, newest < 10 ? newest - 1 : wantUpper, 1));
    // In the short run the batch ends at key 3 while the newest key is 4, so a view ending at 4
    // shows that it follows the reported newest key and not the last key fed.
    QCOMPARE(f.range(), browsing ? QCPRange(wantLower, wantUpper) : QCPRange(newest - 10, newest));
}

// Each row starts from a step of 0.5. Keys that are 0.2 apart change it only when there are at
// least three of them.
void TestPlot::keyStep_data()
{
    QTest::addColumn<QList<double>>("keys");
    QTest::addColumn<double>("step");

    QTest::newRow("one key keeps it") << QList<double> { 3 } << 0.5;
    QTest::newRow("two keys keep it") << QList<double> { 0, 0.2 } << 0.5;
    QTest::newRow("three keys set it") << QList<double> { 0, 0.2, 0.4 } << 0.2;
}

void TestPlot::keyStep()
{
    QFETCH(QList<double>, keys);
    QFETCH(double, step);

    Fixture f;
    // Sets a known step first, so that "keeps it" means this value and not some starting value.
    f.feed({ 0, 0.5, 1 });
    QCOMPARE(f.plot->keyStep(), 0.5);
    f.feed(keys);
    QCOMPARE(f.plot->keyStep(), step);
    // The samples are replaced even when the step is kept: the single-key row leaves one point
    // where there were three.
    QCOMPARE(f.plot->graph("P1")->data()->size(), keys.size());
}

void TestPlot::currentXValOnlyGrows()
{
    Fixture f;
    f.plot->clearAllGraph(true);
    QSignalSpy screens(f.plot.get(), &WaveMainPlot::sigScrollBarRange);
    f.plot->onCurrentXVal(25);
    QCOMPARE(screens.count(), 1);
    // The scroll bar counts started screens: 25 keys at 10 a screen make 3.
    QCOMPARE(screens.at(0).at(0).toInt(), 3);
    f.plot->onCurrentXVal(25);
    f.plot->onCurrentXVal(20);
    // Neither an equal nor a smaller key moves the newest key back, and neither announces the
    // screen count again.
    QCOMPARE(f.plot->newestKey(), 25.0);
    QCOMPARE(screens.count(), 1);
}

// A move shifts the upper end of the view, here 30, by the divisions times 1 s. A shift of -30
// gives 0 and is ignored, -25 gives 5, which is less than a screen and so shows [0, 10], and 25
// gives 55, past the newest key 50, and so shows [40, 50].
void TestPlot::moveWave_data()
{
    QTest::addColumn<int>("divisions");
    QTest::addColumn<double>("wantLower");
    QTest::addColumn<double>("wantUpper");

    // The view starts at [20, 30] with the newest sample at 50.
    QTest::newRow("target 0 changes nothing") << -30 << 20.0 << 30.0;
    QTest::newRow("target below 0 changes nothing") << -40 << 20.0 << 30.0;
    QTest::newRow("beyond the newest: newest screen") << 25 << 40.0 << 50.0;
    QTest::newRow("less than a screen: first screen") << -25 << 0.0 << 10.0;
    QTest::newRow("forward") << 5 << 25.0 << 35.0;
    QTest::newRow("back") << -5 << 15.0 << 25.0;
}

void TestPlot::moveWave()
{
    QFETCH(int, divisions);
    QFETCH(double, wantLower);
    QFETCH(double, wantUpper);

    Fixture f;
    f.run(50);
    f.plot->keyAxis()->setRange(20, 30);
    // Confirms the starting view before the move. The samples fed cover only 40 to 50, so the move
    // works on the range alone and needs no points in view.
    QCOMPARE(f.range(), QCPRange(20, 30));
    f.plot->onMoveWave(divisions);
    QCOMPARE(f.range(), QCPRange(wantLower, wantUpper));
}

void TestPlot::scrollBarAndTrack()
{
    Fixture f;
    f.run(50);
    QSignalSpy browse(f.plot.get(), &WaveMainPlot::sigBrowseState);
    // A negative value is ignored. The value 2 is the second screen, [10, 20], and 9 lies beyond
    // the five screens of this run, so it lands on the newest one and ends browsing.
    f.plot->onScrollBarValueChange(-1);
    QCOMPARE(f.range(), QCPRange(40, 50));
    f.plot->onScrollBarValueChange(2);
    QCOMPARE(f.range(), QCPRange(10, 20));
    QVERIFY(f.plot->isBrowsing());
    f.plot->onScrollBarValueChange(9);
    QCOMPARE(f.range(), QCPRange(40, 50));
    QVERIFY(!f.plot->isBrowsing());

    f.plot->onScrollBarValueChange(1);
    QVERIFY(f.plot->isBrowsing());
    // Drops the signals of the scroll bar moves above, so the single one counted below belongs to
    // the track click.
    browse.clear();
    f.plot->onTrackClicked();
    QVERIFY(!f.plot->isBrowsing());
    QCOMPARE(browse.count(), 1);
    QCOMPARE(browse.at(0).at(0).toBool(), false);
    f.feed(keysFrom(40, 50, 1));
    QCOMPARE(f.range(), QCPRange(40, 50));
}

// One step is a key for vertical cursors and a tenth of a division for horizontal ones. The pair
// keeps its distance, so whichever cursor meets the edge first stops both: A at 2 and B at 5 moved
// by 8 would put B at 13, so B stops at 10 and A at 7. Horizontally, 60 steps are 6 divisions, B
// would reach 11, and the pair again ends at 7 and 10.
void TestPlot::linkedCursorsAtEdges_data()
{
    QTest::addColumn<int>("type"); // 1 vertical, 0 horizontal
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("wantA");
    QTest::addColumn<double>("wantB");

    // View [0, 10] with one key per division.
    QTest::newRow("vertical free") << 1 << 2.0 << 5.0 << 1 << 3.0 << 6.0;
    QTest::newRow("vertical pinned at the lower key") << 1 << 2.0 << 5.0 << -5 << 0.0 << 3.0;
    QTest::newRow("vertical pinned at the upper key") << 1 << 2.0 << 5.0 << 8 << 7.0 << 10.0;
    QTest::newRow("vertical B first, pinned low") << 1 << 5.0 << 2.0 << -5 << 3.0 << 0.0;
    QTest::newRow("horizontal pinned at 0") << 0 << 2.0 << 5.0 << -30 << 0.0 << 3.0;
    QTest::newRow("horizontal pinned at 10") << 0 << 2.0 << 5.0 << 60 << 7.0 << 10.0;
    QTest::newRow("horizontal B below A pinned at 0") << 0 << 5.0 << 2.0 << -30 << 3.0 << 0.0;
}

void TestPlot::linkedCursorsAtEdges()
{
    QFETCH(int, type);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, steps);
    QFETCH(double, wantA);
    QFETCH(double, wantB);

    Fixture f;
    f.run(10);
    QCOMPARE(f.range(), QCPRange(0, 10));
    f.plot->onCursorType(type);
    f.plot->onCursorSwitch(true);
    // Linking is on before the cursors are placed, and the rows hold only if placing B leaves A
    // where it was put. Only the stepwise move carries both.
    f.plot->onCursorLinkage(true);
    // Placed as a drag would place them.
    WaveCursor *cursor = f.plot->cursor();
    // The line codes are not in the same order for both types: vertical A and B are 0 and 1, but
    // horizontal A is 3 and B is 2.
    const int codeA = type == 1 ? 0 : 3;
    const int codeB = type == 1 ? 1 : 2;
    cursor->setCursorPos(codeA, a, 0, true);
    cursor->setCursorPos(codeB, b, 0, true);

    f.plot->onCursorAMove(steps);
    QVERIFY2(std::fabs(f.plot->cursorPos(codeA) - wantA) < 1e-9,
        qPrintable(QString::number(f.plot->cursorPos(codeA))));
    QVERIFY(std::fabs(f.plot->cursorPos(codeB) - wantB) < 1e-9);
    // The drawn line is checked as well as the stored position, since the two could drift apart. A
    // vertical line is placed by its x, a horizontal one by its y.
    const QPointF lineA = cursor->line(codeA)->start->coords();
    QVERIFY(std::fabs((type == 1 ? lineA.x() : lineA.y()) - wantA) < 1e-9);
}

// Horizontal A starts at 0 and B at 10, and a step is 0.1 division. The moves 3 and -10 take A to
// 0.3 and then towards -0.7, where it is held at 0; 150 steps would be 15 divisions and stop at
// 10.
void TestPlot::horizontalCursorSteps_data()
{
    QTest::addColumn<bool>("isA");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<double>("want");

    QTest::newRow("A up three steps") << true << QList<int> { 3 } << 0.3;
    QTest::newRow("A stops at 0") << true << QList<int> { 3, -10 } << 0.0;
    QTest::newRow("B stops at 10") << false << QList<int> { 5 } << 10.0;
    QTest::newRow("B down four steps") << false << QList<int> { -4 } << 9.6;
    QTest::newRow("A stops at 10") << true << QList<int> { 150 } << 10.0;
}

void TestPlot::horizontalCursorSteps()
{
    QFETCH(bool, isA);
    QFETCH(QList<int>, moves);
    QFETCH(double, want);

    Fixture f;
    f.run(10);
    f.plot->onCursorType(0);
    // Linkage is not switched on here, so each move concerns its own cursor only.
    f.plot->onCursorSwitch(true);
    for (int n : moves) {
        if (isA)
            f.plot->onCursorAMove(n);
        else
            f.plot->onCursorBMove(n);
    }
    const int code = isA ? 3 : 2;
    QVERIFY2(std::fabs(f.plot->cursorPos(code) - want) < 1e-9,
        qPrintable(QString::number(f.plot->cursorPos(code))));
    QVERIFY(std::fabs(f.plot->cursor()->line(code)->start->coords().y() - want) < 1e-9);
    // The reading is the height in the trace's value range [0, 10].
    const QString reading = cell(0, isA ? TableValueModel::ARole : TableValueModel::BRole);
    // With a value range of [0, 10] the reading equals the height in divisions. Only the start is
    // compared, because the cell may go on with more digits or a unit.
    QVERIFY2(reading.startsWith(QString::number(want)), qPrintable(reading));
}

// Covers the default vertical type, where a cursor reads the sample nearest to its key. Since
// values equal keys, A on 2 and B on 7.4 read 2 and 7, and the difference is 5.
void TestPlot::verticalReadings()
{
    Fixture f;
    f.run(10);
    f.plot->onCursorSwitch(true);
    QSignalSpy xVal(f.plot.get(), &WaveMainPlot::sigVerticalCursorXVal);
    f.plot->cursor()->setCursorPos(0, 2, 0, true);
    f.plot->cursor()->setCursorPos(1, 7.4, 0, true);
    QVERIFY(!xVal.isEmpty());
    QCOMPARE(xVal.last().at(0).toDouble(), 2.0);
    QCOMPARE(xVal.last().at(1).toDouble(), 7.0); // the nearest sample
    QVERIFY2(cell(0, TableValueModel::ARole).startsWith("2"), qPrintable(cell(0, TableValueModel::ARole)));
    QVERIFY(cell(0, TableValueModel::BRole).startsWith("7"));
    QVERIFY(cell(0, TableValueModel::BsubARole).startsWith("5"));

    // A cursor left of key 0 reads nothing.
    f.plot->clearAllGraph(true);
    // The newest key 4 puts the view at [-6, 4], so a cursor in division d stands on key d - 6.
    f.plot->onCurrentXVal(4);
    f.feed(keysFrom(0, 4, 1));
    QCOMPARE(f.range(), QCPRange(-6, 4));
    f.plot->cursor()->setCursorPos(0, 1, 0, true); // key -5
    f.plot->cursor()->setCursorPos(1, 9, 0, true); // key 3
    QCOMPARE(cell(0, TableValueModel::ARole), kDash);
    QVERIFY(cell(0, TableValueModel::BRole).startsWith("3"));
    // The difference needs both readings; B alone has one, yet the cell still shows a dash.
    QCOMPARE(cell(0, TableValueModel::BsubARole), kDash);
}

void TestPlot::scaleAndSelection_data()
{
    QTest::addColumn<bool>("logic");
    QTest::newRow("pulse count channel") << false;
    QTest::newRow("pulse logic channel") << true;
}

// Selecting a trace hands dragging over from the key axis to that trace's value axis. A logic
// channel can be selected as well, but has neither scale labels nor a value axis to drag.
void TestPlot::scaleAndSelection()
{
    QFETCH(bool, logic);

    Fixture f({ QStringLiteral("P1") });
    // The input type has to be set before the scale is asked for below.
    if (logic)
        f.makeLogic("P1");
    f.run(10);
    // The value 5 lies at half the height of [0, 10], so a click in the middle of the screen hits
    // the trace, and one at division 9 is well clear of it.
    f.feed(keysFrom(0, 10, 0.1), 5); // a flat line across the middle
    f.plot->onYScaleName("P1", false);
    if (logic) {
        QCOMPARE(f.plot->upLabel()->text(), QString());
        QCOMPARE(f.plot->downLabel()->text(), QString());
    } else {
        QVERIFY2(f.plot->upLabel()->text().startsWith("10"), qPrintable(f.plot->upLabel()->text()));
        QVERIFY(f.plot->downLabel()->text().startsWith("0"));
    }
    // Brings layout and traces up to date before the click position is worked out from them.
    f.plot->replot();

    QSignalSpy selected(f.plot.get(), &WaveMainPlot::sigCurrSelectChOfWave);
    QTest::mouseClick(f.plot.get(), Qt::LeftButton, Qt::NoModifier, f.pixelOf(5, 5));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("P1"));
    WaveGraph *graph = f.plot->graph("P1");
    QCOMPARE(f.plot->selectedValueAxis(), graph->valueAxis());
    WaveAxisRect *rect = f.plot->waveAxisRect();
    QVERIFY(!rect->rangeDragAxis(Qt::Horizontal));
    // Horizontal dragging is off in both rows. With a logic channel selected nothing can be
    // dragged at all.
    QCOMPARE(rect->rangeDragAxis(Qt::Vertical), logic ? nullptr : graph->valueAxis());

    // A click beside every trace gives the key axis back.
    QTest::mouseClick(f.plot.get(), Qt::LeftButton, Qt::NoModifier, f.pixelOf(5, 9));
    QVERIFY(!f.plot->selectedValueAxis());
    QCOMPARE(rect->rangeDragAxis(Qt::Horizontal), f.plot->keyAxis());
    QVERIFY(!rect->rangeDragAxis(Qt::Vertical));
}

void TestPlot::endOfRunKeepsPoints()
{
    Fixture f;
    f.run(30);
    // Taken before the run ends, and required to be above zero, because comparing two empty traces
    // later would prove nothing.
    const int points = f.plot->graph("P1")->data()->size();
    QVERIFY(points > 0);
    QSignalSpy state(f.plot.get(), &WaveMainPlot::sigTestState);
    // The same call starts a run with true and ends it with false; ending it keeps both the points
    // and the view.
    f.plot->clearAllGraph(false);
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toBool(), false);
    QVERIFY(!f.plot->isRunning());
    QCOMPARE(f.plot->graph("P1")->data()->size(), points);
    QCOMPARE(f.range(), QCPRange(20, 30));

    // After the run the whole run can be browsed; every view asks for data.
    QSignalSpy request(f.plot.get(), &WaveMainPlot::sigGetAppointRangeData);
    f.plot->keyAxis()->setRange(5, 15);
    QCOMPARE(f.range(), QCPRange(5, 15));
    // The points in memory are those of [20, 30], so the samples for the earlier view have to be
    // requested.
    QCOMPARE(request.last().at(0).toDouble(), 5.0);
}

void TestPlot::background_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0 black") << 0 << QColor(Qt::black);
    QTest::newRow("1 white") << 1 << QColor(Qt::white);
    QTest::newRow("2 white") << 2 << QColor(Qt::white);
}

void TestPlot::background()
{
    QFETCH(int, type);
    QFETCH(QColor, colour);
    Fixture f;
    // Sets the opposite colour first, so the result must come from the second call: type 0 is
    // preceded by 1, and both 1 and 2 by 0.
    f.plot->onSetBgColor(1 - std::min(type, 1));
    f.plot->onSetBgColor(type);
    const QImage image = f.plot->toPixmap(1024, 600).toImage();
    // A pixel close to the corner, away from the traces, shows the plain background.
    QCOMPARE(QColor(image.pixel(3, 3)), colour);
}

// In span mode the record keeps where zero lies as a share of the height. A drag to -3.3333 with a
// span of 10 gives 0.33333, stored as 0.33, and the axis is then set from the stored value to
// [-3.3, 6.7]. The other two kinds store both bounds as dragged and leave the axis alone.
void TestPlot::valueRangeIntoRecord_data()
{
    QTest::addColumn<QString>("ch");
    QTest::addColumn<int>("displayType");
    QTest::addColumn<double>("lower"); // dragged to
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("wantLower");
    QTest::addColumn<double>("wantUpper");

    // Span 10 with zero at 0.3333 of the height: h rounds to 0.33.
    QTest::newRow("span mode rounds h") << "P1" << 0 << -3.3333 << 6.6667 << -3.3 << 6.7;
    QTest::newRow("upper and lower mode") << "P1" << 1 << -3.3333 << 6.6667 << -3.3333 << 6.6667;
    QTest::newRow("wave math") << "W1" << 0 << -2.5 << 12.5 << -2.5 << 12.5;
}

void TestPlot::valueRangeIntoRecord()
{
    QFETCH(QString, ch);
    QFETCH(int, displayType);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, wantLower);
    QFETCH(double, wantUpper);

    Fixture f({ ch });
    ChMessage *record = f.record(ch);
    QSharedPointer<UnitBase> unit = f.model->modualMessage(quint16(ModelBase::chNameToUnitId(ch)));
    // The result may be null, so it is checked before the display type is set; only the rows for
    // pulse channels use it further down.
    DisplayArg *display = unit->getDisplayOfInput(ch);
    if (display)
        display->displayType = quint8(displayType);
    f.run(10);
    f.plot->onYScaleName(ch, false);
    // Created once the scale is in place, so it counts only what the drag sends.
    QSignalSpy zero(f.plot.get(), &WaveMainPlot::sigChZeroPos);

    // What a vertical drag of the trace does to its value axis.
    WaveGraph *graph = f.plot->graph(ch);
    // Within this one call the plot writes the record and puts the rounded range back on the axis;
    // both are checked right after it.
    graph->valueAxis()->setRange(lower, upper);

    QVERIFY(near(graph->valueAxis()->range().lower, wantLower));
    QVERIFY(near(graph->valueAxis()->range().upper, wantUpper));
    if (ch.startsWith('W')) {
        QCOMPARE(record->waveArgs->lower, lower);
        QCOMPARE(record->waveArgs->upper, upper);
        QCOMPARE(zero.count(), 0);
    } else if (displayType == 0) {
        // Exactly one signal is expected, although putting the rounded range back changes the axis
        // a second time.
        QCOMPARE(zero.count(), 1);
        QCOMPARE(zero.at(0).at(0).toString(), ch);
        QCOMPARE(zero.at(0).at(1).toDouble(), 0.33);
        QCOMPARE(display->zeroPos, 0.33);
    } else {
        QCOMPARE(zero.count(), 0);
        QCOMPARE(display->lower, lower);
        QCOMPARE(display->upper, upper);
    }
    // The scale labels follow the trace they show.
    QVERIFY2(f.plot->upLabel()->text().startsWith(QString::number(wantUpper, 'g', 5)),
        qPrintable(f.plot->upLabel()->text()));
}

void TestPlot::dateLabels_data()
{
    QTest::addColumn<bool>("trigger");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    // Trigger at 05:06:07 with 5 s before it; the view is [-10, 0].
    QTest::newRow("trigger on: key 0 is the first sample")
        << true << "26-03-04 05:05:52.000" << "26-03-04 05:06:02.000";
    QTest::newRow("trigger off: key 0 is the trigger time")
        << false << "26-03-04 05:05:57.000" << "26-03-04 05:06:07.000";
}

// With the trigger on, key 0 is 5 s before the trigger time, 05:06:02, and the left edge is
// another 10 s earlier. With it off, key 0 is the trigger time itself. The labels drop the century
// from the year.
void TestPlot::dateLabels()
{
    QFETCH(bool, trigger);
    QFETCH(QString, left);
    QFETCH(QString, right);

    Fixture f;
    f.plot->onTrigSwitch(trigger);
    f.plot->onTrigPoint(5);
    f.plot->onTrigTime(QStringLiteral("2026-03-04 05:06:07.000"));
    f.plot->clearAllGraph(true);
    f.plot->setXAxisLabelType(1);
    QCOMPARE(f.plot->leftLabel()->text(), left);
    QCOMPARE(f.plot->rightLabel()->text(), right);
    // With the trigger on, the mark stands 5 s after the first sample; with it off, the 5 s are
    // ignored and it stands at key 0.
    QCOMPARE(f.plot->trigTracer()->position->key(), trigger ? 5.0 : 0.0);
}

// Two demands pull against each other. A product such as 29 * 0.01 is not exact, so bare
// truncation might show 28; but a key truly between samples must not be rounded up: 3.9 s at 0.5 s
// a sample is 7.8 and shows 7. An interval of 0 cannot be divided by and gives a dash.
void TestPlot::roundedLabels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("key");
    QTest::addColumn<QString>("right");

    QTest::newRow("time of sample 803 at 10 ms") << 0 << 0.01 << 803 * 0.01 << "0d 00:00:08.030";
    QTest::newRow("time truncates") << 0 << 0.01 << 1.0019 << "0d 00:00:01.001";
    QTest::newRow("sample 29 at 10 ms") << 2 << 0.01 << 29 * 0.01 << "29";
    QTest::newRow("sample 7 at 10 ms") << 2 << 0.01 << 7 * 0.01 << "7";
    QTest::newRow("between samples truncates") << 2 << 0.5 << 3.9 << "7";
    QTest::newRow("no record interval yet") << 2 << 0.0 << 3.0 << "-";
}

void TestPlot::roundedLabels()
{
    QFETCH(int, type);
    QFETCH(double, interval);
    QFETCH(double, key);
    QFETCH(QString, right);

    Fixture f;
    f.plot->setRecordInterval(interval);
    f.plot->setXAxisLabelType(type);
    // No run is started, only the newest key is set, so the view ends at exactly the key whose
    // label is tested.
    f.plot->onCurrentXVal(key);
    // Outside a run a view beyond the newest key ends at it.
    f.plot->keyAxis()->setRange(key - 1, key + 1);
    QCOMPARE(f.range().upper, key);
    QCOMPARE(f.plot->rightLabel()->text(), right);
}

void TestPlot::badInputsChangeNothing()
{
    Fixture f;
    f.run(30);
    QSignalSpy range(f.plot.get(), &WaveMainPlot::sigScrollBarRange);
    QSignalSpy val(f.plot.get(), &WaveMainPlot::sigScrollBarVal);
    QSignalSpy zero(f.plot.get(), &WaveMainPlot::sigChZeroPos);

    // A time per division the time table lacks arrives as 0.
    f.plot->xAxisRangeChanged(0);
    f.plot->onCurrentXVal(40);
    f.feed(keysFrom(30, 40, 1));
    f.plot->keyAxis()->setRange(0, 5);
    f.plot->onScrollBarValueChange(3);
    f.plot->onMoveWave(2);
    QCOMPARE(range.count(), 0);
    QCOMPARE(val.count(), 0);

    // A zero, upside-down or non-finite value range.
    f.plot->xAxisRangeChanged(1);
    const DisplayArg *display = f.model->modualMessage(0)->getDisplayOfInput("P1");
    // Copied by value because display points at the live record, which would change along with any
    // wrong write.
    const double zeroPos = display->zeroPos;
    const QCPRange before = f.plot->graph("P1")->valueAxis()->range();
    // Equal, reversed, NaN and infinite bounds, then a channel without a trace: none may reach the
    // record, the axis or the signal.
    f.plot->yAxisRangeChanged("P1", 5, 5);
    f.plot->yAxisRangeChanged("P1", 6, 5);
    f.plot->yAxisRangeChanged("P1", std::nan(""), 5);
    f.plot->yAxisRangeChanged("P1", 0, INFINITY);
    f.plot->yAxisRangeChanged("nope", 0, 1);
    QCOMPARE(zero.count(), 0);
    QCOMPARE(display->zeroPos, zeroPos);
    QCOMPARE(f.plot->graph("P1")->valueAxis()->range(), before);

    // Monitor mode's history is shorter than a screen of keys.
    QMap<QString, QList<double>> values { { "P1", valuesOf(keysFrom(0, 100, 1)) } };
    // There are 500 keys but only 101 values, and none at all for P2. The trace takes as many
    // points as both lists can pair.
    f.plot->onDataRangeUpdata(keysFrom(0, 49.9, 0.1), values);
    QCOMPARE(f.plot->graph("P1")->data()->size(), 101);
    // An empty key list leaves the existing points in place and does not clear the trace.
    f.plot->onDataRangeUpdata({}, values);
    QCOMPARE(f.plot->graph("P1")->data()->size(), 101);
    f.plot->replot();
}

void TestPlot::redrawsCoalesce()
{
    Fixture f;
    platform::waitEvents(200); // let the start-up requests settle
    QSignalSpy replots(f.plot.get(), &QCustomPlot::afterReplot);
    QElapsedTimer clock;
    clock.start();
    // The loop does not return to the event loop, so the fifty calls may only leave a request
    // behind. The label switch alternates, so each of its calls really changes something.
    for (int i = 0; i < 25; ++i) {
        f.plot->requestReplot();
        f.plot->onCHLabelSwitch(i % 2 == 0);
    }
    QVERIFY(clock.elapsed() < 60);
    QCOMPARE(replots.count(), 0); // nothing drawn synchronously
    QVERIFY(replots.wait(5000));
    // Leaves time for a second redraw to show up; without this wait the count of one would prove
    // little.
    platform::waitEvents(150);
    QCOMPARE(replots.count(), 1);
}

void TestPlot::tracesComeAndGo()
{
    Fixture f({ "P1", "P2", "W1" });
    // Both counts are taken before cursors and trigger are switched on and still used afterwards,
    // so switching them on may show items but must not create any.
    const int axes = f.plot->waveAxisRect()->axisCount(QCPAxis::atLeft);
    const int items = f.plot->itemCount();
    f.plot->initPlot("P1", true); // already there: kept
    QCOMPARE(f.plot->graphCount(), 3);
    f.run(20);
    f.plot->onCursorSwitch(true);
    f.plot->onTrigSwitch(true);
    QTest::mouseClick(f.plot.get(), Qt::LeftButton, Qt::NoModifier, f.pixelOf(5, 5));
    f.plot->initPlot("P2", false);
    f.plot->initPlot("P2", false); // gone: ignored
    QCOMPARE(f.plot->graphCount(), 2);
    QCOMPARE(f.plot->waveAxisRect()->axisCount(QCPAxis::atLeft), axes - 1);
    // A trace takes its value axis and three plot items with it; leaving them behind would make
    // the plot grow with every channel switched.
    QCOMPARE(f.plot->itemCount(), items - 3);
    QVERIFY(!f.plot->selectedValueAxis());
    f.plot->onColorChange("P1", QColor(Qt::green));
    QCOMPARE(f.plot->graph("P1")->pen().color(), QColor(Qt::green));
    QCOMPARE(f.plot->graph("P1")->labelLine()->pen().color(), QColor(Qt::green));
    f.plot->onCHLabelSwitch(false);
    QVERIFY(!f.plot->graph("W1")->labelText()->visible());
    QCOMPARE(f.plot->plotLayout()->margins().right(), 20);
    // Deleting the plot with traces, cursors and the trigger mark in place.
    f.plot.reset();
}

// Monitor mode follows the newest key only: entering it empties the traces and stops horizontal
// dragging, and updates neither touch the scroll bar nor request samples. Leaving it gives the key
// axis back for dragging.
void TestPlot::monitorMode()
{
    Fixture f;
    f.run(30);
    QSignalSpy request(f.plot.get(), &WaveMainPlot::sigGetAppointRangeData);
    QSignalSpy range(f.plot.get(), &WaveMainPlot::sigScrollBarRange);
    f.plot->onMonitorModel(true);
    QCOMPARE(f.plot->graph("P1")->data()->size(), 0);
    QVERIFY(!f.plot->waveAxisRect()->rangeDragAxis(Qt::Horizontal));
    // Key 12 is below the 30 of the run before and yet moves the view to [2, 12], so entering
    // monitor mode must also have reset the newest key.
    f.plot->onCurrentXVal(12);
    f.feed(keysFrom(2, 12, 1));
    QCOMPARE(f.range(), QCPRange(2, 12));
    QCOMPARE(range.count(), 0);
    QCOMPARE(request.count(), 0);
    f.plot->onMonitorModel(false);
    QCOMPARE(f.plot->waveAxisRect()->rangeDragAxis(Qt::Horizontal), f.plot->keyAxis());
}

// Channel labels whose traces end at one height are stacked one tag height
// apart, as near their traces as the others let them, inside the axis
// rectangle; more labels than its height holds share it evenly.
void TestPlot::labelsStacked_data()
{
    QTest::addColumn<int>("traces");
    QTest::addColumn<double>("value");
    QTest::newRow("same height") << 5 << 5.0;
    QTest::newRow("above the range") << 5 << 50.0;
    QTest::newRow("below the range") << 5 << -50.0;
    // 38 tags of 16 pixels need 608, more than the 600 pixels of the whole plot, so they have to
    // move closer together.
    QTest::newRow("more than the height holds") << 38 << 5.0;
}

void TestPlot::labelsStacked()
{
    QFETCH(int, traces);
    QFETCH(double, value);
    QStringList channels;
    // Pulse channels are used up first, P1 to P8, and wave math channels fill the rest, so 38
    // traces end with W30.
    for (int i = 1; i <= 8 && channels.size() < traces; ++i)
        channels << QStringLiteral("P%1").arg(i);
    for (int i = 1; channels.size() < traces; ++i)
        channels << QStringLiteral("W%1").arg(i);
    Fixture f(channels);
    f.feed(keysFrom(0, 10, 1), value);
    f.plot->replot();

    const QRect rect = f.plot->waveAxisRect()->rect();
    // A tag reaches 8 pixels up and down from its point.
    const double tagHeight = 16;
    QVector<double> tags;
    double nearest = 1e9;
    for (const QString &ch : channels) {
        WaveGraph *graph = f.plot->graph(ch);
        const double y = graph->labelLine()->end->pixelPosition().y();
        QVERIFY2(y >= rect.top() - 1.5 && y <= rect.bottom() + 0.5, qPrintable(ch));
        tags << y;
        // The y coordinate of the end point is taken as how far the tag was moved from its place.
        // When all tags fit, at least one of them must not have been moved.
        nearest = std::min(nearest, std::fabs(graph->labelLine()->end->coords().y()));
    }
    // The tags were collected in channel order; only after sorting by height are neighbours in the
    // list neighbours on the screen.
    std::sort(tags.begin(), tags.end());
    // N tags have N - 1 gaps between them, so a rectangle 518 pixels high would leave 38 tags 518
    // / 37 = 14 pixels each.
    const double gap = std::min(tagHeight, rect.height() / (traces - 1.0));
    for (int i = 1; i < tags.size(); ++i)
        QVERIFY2(tags.at(i) - tags.at(i - 1) >= gap - 0.01, qPrintable(QString::number(i)));
    // A label that has room stays at its trace's height.
    if (traces * tagHeight < rect.height())
        QVERIFY(nearest < 0.01);
}

// Draws thirty traces with trigger mark, cursors and scale labels. The checks only ensure that a
// picture was written; whether it looks right is for the person to judge.
void TestPlot::pictureForAPerson()
{
    QStringList channels;
    for (int i = 1; i <= 8; ++i)
        channels << QStringLiteral("P%1").arg(i);
    for (int i = 1; i <= 22; ++i)
        channels << QStringLiteral("W%1").arg(i);
    Fixture f(channels);
    f.plot->onTrigSwitch(true);
    f.plot->onTrigPoint(4);
    f.plot->clearAllGraph(true);
    f.plot->onCurrentXVal(10);
    const QList<double> keys = keysFrom(0, 10, 0.02);
    QMap<QString, QList<double>> values;
    for (int c = 0; c < channels.size(); ++c) {
        // Each trace has its own frequency, phase and offset. The offsets run from -2.25 to 2.1,
        // so some curves leave the range [0, 10] and the picture shows that case too.
        QList<double> v;
        for (double k : keys)
            v << 5 + 4 * std::sin(k * (0.6 + 0.05 * c) + c) + (c - 15) * 0.15;
        values.insert(channels.at(c), v);
        // Thirty hues 12 degrees apart, from 0 to 348, so no two traces share a colour.
        f.plot->onColorChange(channels.at(c), QColor::fromHsv((c * 360 / 30) % 360, 200, 255));
    }
    f.plot->onDataRangeUpdata(keys, values);
    f.plot->onCursorSwitch(true);
    // Unlike the cursor lines placed in the other tests, this one is given a height as well as a
    // horizontal position.
    f.plot->cursor()->setCursorPos(5, 3, 6.5, true);
    f.plot->onYScaleName("W3", false);
    QVERIFY(f.plot->trigLine()->visible());

    // The build has to define this macro as a string literal, since QStringLiteral accepts nothing
    // else.
    const QString file = QStringLiteral(KORVANTA_BUILD_DIR) + "/wave_plot_30.png";
    QVERIFY(f.plot->toPixmap(1024, 600).save(file));
    QVERIFY(QFileInfo(file).size() > 0);
    qInfo() << "picture:" << file;
}

// Supplies main with an application object, which the widgets need. The class with Q_OBJECT is
// defined in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
