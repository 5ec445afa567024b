// The plot items: cursor grabbing and moving, tag placement, channel labels
// and their value ranges, the line endings and the line item.

#include "wave/WCPItemLine.h"
#include "wave/WCPItemText.h"
#include "wave/WCPLineEnding.h"
#include "wave/WaveAxisRect.h"
#include "wave/WaveCursor.h"
#include "wave/WaveGraph.h"
#include "wave/WavePlotBase.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Checks the plot items on real plots, through mouse events, direct calls and rendered pictures.
// makePlot gives a laid-out plot whose axes run from 0 to 10 divisions, and pixelOf turns
// divisions into the pixels a mouse event needs. The cursor tests use line codes: 0 and 1 are
// vertical A and B, 2 is horizontal B and 3 is horizontal A. The graph tests hang a WaveGraph on a
// value axis of its own, and the drawing tests search or compare images pixel by pixel. The
// declaration below lets a test table hold lists of points.
Q_DECLARE_METATYPE(QVector<QPointF>)

namespace {
// A shown plot of the instrument's screen size, laid out.
std::unique_ptr<WavePlotBase> makePlot()
{
    auto plot = std::make_unique<WavePlotBase>();
    plot->resize(1024, 600);
    plot->show();
    // Lays out the axis rect for the new size. Without it coordToPixel would work with old
    // geometry and the mouse presses would land beside the lines.
    plot->replot();
    return plot;
}

// Mouse events carry whole pixels, so a position read back after a drag can be off by a fraction
// of a division. Tests that go through this function compare with a tolerance, not for equality.
QPoint pixelOf(QCustomPlot *plot, double x, double y)
{
    return QPoint(qRound(plot->xAxis->coordToPixel(x)), qRound(plot->yAxis->coordToPixel(y)));
}

// Codes 0 and 1 are vertical lines, placed by x; 2 and 3 are horizontal, placed by y. The start
// point is enough, as both ends of a line share that coordinate.
double linePos(WaveCursor *cursor, int code)
{
    const QPointF c = cursor->line(code)->start->coords();
    return code < 2 ? c.x() : c.y();
}

// Compares without the alpha byte and needs an exact match, so a blended edge pixel does not
// count; the colour must cover at least one pixel fully.
bool hasColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}
// The largest difference of one colour channel between two pictures.
int largestDifference(const QImage &a, const QImage &b)
{
    // 256 is more than two channel values can differ (255 at most). It marks pictures of different
    // size and also stops the loop from starting, so b is not read outside its bounds.
    int largest = a.size() == b.size() ? 0 : 256;
    for (int y = 0; largest < 256 && y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}
} // namespace

// Qt Test runs each slot once per row of the table filled by the slot of the same name with _data.
// Declaring the slots here is what makes them run; where their bodies stand in the file does not
// matter.
class TestItems : public QObject
{
    Q_OBJECT

private slots:
    void grab_data();
    void grab();
    void grabOrder_data();
    void grabOrder();
    void dragMovesGrabbedLine();
    void tagFlip_data();
    void tagFlip();
    void linkedMove_data();
    void linkedMove();
    void labelHeight_data();
    void labelHeight();
    void programRangeNotReported();
    void endingPoints_data();
    void endingPoints();
    void lineDrawing_data();
    void lineDrawing();
    void layoutAndLabels();
    void textPicture_data();
    void textPicture();
};

void TestItems::grab_data()
{
    QTest::addColumn<int>("shownType"); // 0 horizontal pair, 1 vertical pair
    QTest::addColumn<int>("offset");    // pixels right of vertical A
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("grabbed"); // line code, -1 none

    // The reach includes its limit: 15 pixels from the line still grabs, 16 does not.
    QTest::newRow("15 px grabs") << 1 << 15 << int(Qt::LeftButton) << 0;
    QTest::newRow("on the line") << 1 << 0 << int(Qt::LeftButton) << 0;
    QTest::newRow("16 px misses") << 1 << 16 << int(Qt::LeftButton) << -1;
    // Opening the horizontal pair hides vertical A, which still stands right under the press. This
    // shows that visibility counts and not only distance.
    QTest::newRow("hidden line") << 0 << 0 << int(Qt::LeftButton) << -1;
    QTest::newRow("right button") << 1 << 0 << int(Qt::RightButton) << -1;
}

void TestItems::grab()
{
    QFETCH(int, shownType);
    QFETCH(int, offset);
    QFETCH(int, button);
    QFETCH(int, grabbed);

    auto plot = makePlot();
    WaveCursor cursor(plot.get());
    // Nothing can be grabbed while the switch is off, so it comes before the press even in the
    // rows that expect a miss.
    cursor.setCursorSwitch(true);
    cursor.setCursorPos(0, 5, 0, false);
    cursor.openCursor(shownType);
    plot->replot();
    // The spies start after the setup, so they count only what the press and the release cause.
    QSignalSpy selected(&cursor, &WaveCursor::sigCursorSelected);
    QSignalSpy which(&cursor, &WaveCursor::sigCurSelectCursor);

    const QPoint at = pixelOf(plot.get(), 5, 5) + QPoint(offset, 0);
    QTest::mousePress(plot.get(), Qt::MouseButton(button), Qt::NoModifier, at);

    // A miss must stay silent on both signals; a grab sends the line's code once and then reports
    // true.
    if (grabbed < 0) {
        QCOMPARE(which.count(), 0);
        QCOMPARE(selected.count(), 0);
        for (int code = 0; code < 4; ++code)
            QVERIFY(!cursor.isGrabbed(code));
    } else {
        QCOMPARE(which.count(), 1);
        QCOMPARE(which.at(0).at(0).toInt(), grabbed);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toBool(), true);
        QVERIFY(cursor.isGrabbed(grabbed));
        // The grabbed line is drawn 2 wide and the other three 1 wide, so a thicker line left from
        // an earlier grab would fail here.
        for (int code = 0; code < 4; ++code)
            QCOMPARE(cursor.line(code)->pen().width(), code == grabbed ? 2 : 1);
    }
    QTest::mouseRelease(plot.get(), Qt::MouseButton(button), Qt::NoModifier, at);
    for (int code = 0; code < 4; ++code)
        QVERIFY(!cursor.isGrabbed(code));
    if (grabbed >= 0) {
        // The release adds the second signal, now false; after a miss it adds none.
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toBool(), false);
        // The widths stay until the next grab.
        QCOMPARE(cursor.line(grabbed)->pen().width(), 2);
    }
}

void TestItems::grabOrder_data()
{
    // The position columns follow the line codes 0 to 3, so horizontal B stands before horizontal
    // A.
    QTest::addColumn<double>("vA");
    QTest::addColumn<double>("vB");
    QTest::addColumn<double>("hB");
    QTest::addColumn<double>("hA");
    QTest::addColumn<int>("grabbed");

    // The press is at (5, 5) divisions; lines not in play sit at the edges.
    QTest::newRow("vertical A before vertical B") << 5.0 << 5.0 << 10.0 << 0.0 << 0;
    QTest::newRow("vertical B before horizontal A") << 0.0 << 5.0 << 10.0 << 5.0 << 1;
    // The search does not follow the codes: with both horizontal lines at 5, code 3 wins over code
    // 2. The full order is 0, 1, 3, 2.
    QTest::newRow("horizontal A before horizontal B") << 0.0 << 0.0 << 5.0 << 5.0 << 3;
    QTest::newRow("horizontal B alone") << 0.0 << 0.0 << 5.0 << 0.0 << 2;
}

void TestItems::grabOrder()
{
    QFETCH(double, vA);
    QFETCH(double, vB);
    QFETCH(double, hB);
    QFETCH(double, hA);
    QFETCH(int, grabbed);

    auto plot = makePlot();
    WaveCursor cursor(plot.get());
    cursor.setCursorSwitch(true);
    cursor.setCursorPos(0, vA, 0, false);
    cursor.setCursorPos(1, vB, 0, false);
    cursor.setCursorPos(2, hB, 0, false);
    cursor.setCursorPos(3, hA, 0, false);
    // openCursor shows one pair and hides the other, so the lines are made visible by hand to let
    // both pairs compete for the press.
    for (int code = 0; code < 4; ++code)
        cursor.line(code)->setVisible(true);
    plot->replot();
    QSignalSpy which(&cursor, &WaveCursor::sigCurSelectCursor);

    QTest::mousePress(plot.get(), Qt::LeftButton, Qt::NoModifier, pixelOf(plot.get(), 5, 5));
    // One press grabs one line, even where two lie on top of each other.
    QCOMPARE(which.count(), 1);
    QCOMPARE(which.at(0).at(0).toInt(), grabbed);
}

void TestItems::dragMovesGrabbedLine()
{
    auto plot = makePlot();
    WaveCursor cursor(plot.get());
    cursor.setCursorSwitch(true);
    cursor.setCursorPos(0, 5, 0, false);
    cursor.openCursor(1);
    plot->replot();
    QSignalSpy pos(&cursor, &WaveCursor::sigCursorLinePos);

    QTest::mousePress(plot.get(), Qt::LeftButton, Qt::NoModifier, pixelOf(plot.get(), 5, 5));
    // Built by hand because QTest::mouseMove cannot say that a button is held, and a drag needs
    // the left button among the pressed ones. sendEvent delivers it at once, so the checks can
    // follow directly.
    QMouseEvent move(QEvent::MouseMove, pixelOf(plot.get(), 7, 3), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot.get(), &move);
    QCOMPARE(pos.count(), 1);
    QCOMPARE(pos.at(0).at(0).toInt(), 0);
    // The pointer goes to (7, 3), but a vertical line follows only x. The tolerance of 0.02
    // divisions is under two pixels and covers the rounding in pixelOf.
    QVERIFY(qAbs(pos.at(0).at(1).toDouble() - 7) < 0.02);
    QVERIFY(qAbs(linePos(&cursor, 0) - 7) < 0.02);

    // Beyond the grid the line stops at the edge.
    QMouseEvent far(QEvent::MouseMove, QPoint(1020, 300), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(plot.get(), &far);
    // Pixel 1020 lies in the right margin of the 1024 pixel plot. The position is clamped to the
    // edge, so it can be compared exactly.
    QCOMPARE(linePos(&cursor, 0), 10.0);
    QTest::mouseRelease(plot.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1020, 300));

    // Closing a pair hides its lines and tags, and only those.
    cursor.openCursor(0);
    // Opening the horizontal pair also hides the vertical one: only one pair is shown at a time.
    QVERIFY(cursor.line(2)->visible() && cursor.tag(3)->visible() && !cursor.line(0)->visible());
    cursor.openCursor(1);
    // Opening the vertical pair has just hidden this line. It is shown again so that closing the
    // vertical pair can be seen to leave it alone.
    cursor.line(3)->setVisible(true);
    cursor.closeCursor(1);
    QVERIFY(!cursor.line(0)->visible() && !cursor.tag(1)->visible());
    QVERIFY(cursor.line(3)->visible());
    cursor.closeCursor(0);
    QVERIFY(!cursor.line(3)->visible());

    // With the cursor switch off nothing is grabbed.
    cursor.setCursorSwitch(false);
    QTest::mousePress(plot.get(), Qt::LeftButton, Qt::NoModifier, pixelOf(plot.get(), 10, 5));
    QVERIFY(!cursor.isGrabbed(0));
}

void TestItems::tagFlip_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("pos");
    QTest::addColumn<int>("alignment");

    // The alignment names the side of the tag that touches the line: AlignLeft puts its left edge
    // there, so the tag extends to the right. Near the right edge of the grid it has to turn to
    // the other side.
    QTest::newRow("vertical at 9.8: right of the line") << 0 << 9.8 << int(Qt::AlignLeft);
    QTest::newRow("vertical at 9.9: left of the line") << 1 << 9.9 << int(Qt::AlignRight);
    // Close to the bottom of the grid there is no room below the line, so the tag stands on it
    // with its lower edge.
    QTest::newRow("horizontal at 0.1: above") << 3 << 0.1 << int(Qt::AlignBottom);
    QTest::newRow("horizontal at 0.2: below") << 2 << 0.2 << int(Qt::AlignTop);
}

void TestItems::tagFlip()
{
    QFETCH(int, code);
    QFETCH(double, pos);
    QFETCH(int, alignment);

    auto plot = makePlot();
    WaveCursor cursor(plot.get());
    cursor.setCursorPos(code, pos, 0, false);
    QCOMPARE(int(cursor.tag(code)->positionAlignment()), alignment);
    const QPointF at = cursor.tag(code)->position->coords();
    // Tags of vertical lines hang at the top of the grid, y = 10; those of horizontal lines sit at
    // its left edge, x = 0. The other coordinate follows the line.
    QCOMPARE(at, code < 2 ? QPointF(pos, 10) : QPointF(0, pos));
}

void TestItems::linkedMove_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("a"); // the pair's A and B before the move
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("newA");
    QTest::addColumn<double>("newB");

    // Linked lines keep their distance: A goes from 2 to 5, and B, which was 2 above, goes from 4
    // to 7.
    QTest::newRow("horizontal A free") << 3 << 2.0 << 4.0 << 5.0 << 5.0 << 7.0;
    // When the partner would leave the grid, the pair is pushed back as a whole. A goes from 5 to
    // 1, which would put B at -1; B stops at 0 and A at 2, still 2 apart.
    QTest::newRow("horizontal A, B below A, under 0") << 3 << 5.0 << 3.0 << 1.0 << 2.0 << 0.0;
    QTest::newRow("horizontal A, B above 10") << 3 << 5.0 << 8.0 << 9.0 << 7.0 << 10.0;
    // The columns a, b, newA and newB mean the pair's A and B whichever line is moved. Here B goes
    // to 1, A would be at -1, so A stops at 0 and B at 2.
    QTest::newRow("horizontal B, A under 0") << 2 << 3.0 << 5.0 << 1.0 << 0.0 << 2.0;
    QTest::newRow("horizontal B, A above 10") << 2 << 8.0 << 5.0 << 9.0 << 10.0 << 7.0;
    QTest::newRow("vertical A, B under 0") << 0 << 5.0 << 3.0 << 1.0 << 2.0 << 0.0;
    QTest::newRow("vertical A, B above 10") << 0 << 5.0 << 8.0 << 9.0 << 7.0 << 10.0;
    QTest::newRow("vertical B, A under 0") << 1 << 3.0 << 5.0 << 1.0 << 0.0 << 2.0;
    QTest::newRow("vertical B, A above 10") << 1 << 8.0 << 5.0 << 9.0 << 10.0 << 7.0;
    // The target -4 becomes 0, which would put A at -1; both are then shifted up by 1, to 0 and 1.
    QTest::newRow("position clamped first") << 1 << 2.0 << 3.0 << -4.0 << 0.0 << 1.0;
}

void TestItems::linkedMove()
{
    QFETCH(int, code);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, to);
    QFETCH(double, newA);
    QFETCH(double, newB);

    auto plot = makePlot();
    WaveCursor cursor(plot.get());
    const bool vertical = code < 2;
    // The codes of the horizontal pair run the other way round: A is 3 and B is 2, while the
    // vertical pair has A as 0 and B as 1.
    const int codeA = vertical ? 0 : 3;
    const int codeB = vertical ? 1 : 2;
    cursor.setCursorPos(codeA, a, 0, false);
    cursor.setCursorPos(codeB, b, 0, false);
    // Switched on once both lines are placed, so the distance to keep is the one given by the row.
    cursor.setCursorLinkage(true);
    QSignalSpy pos(&cursor, &WaveCursor::sigCursorLinePos);

    cursor.moveCursor(code, to);
    QCOMPARE(linePos(&cursor, codeA), newA);
    QCOMPARE(linePos(&cursor, codeB), newB);
    // A linked move sends one signal for the pair and not one per line. It carries 5 for the
    // vertical or 4 for the horizontal pair in place of a line code, then the positions of A and
    // B, in that order even when B was moved.
    QCOMPARE(pos.count(), 1);
    QCOMPARE(pos.at(0).at(0).toInt(), vertical ? 5 : 4);
    QCOMPARE(pos.at(0).at(1).toDouble(), newA);
    QCOMPARE(pos.at(0).at(2).toDouble(), newB);
}

void TestItems::labelHeight_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("height");

    QTest::newRow("inside") << QList<double> { 1, 3 } << 0.0 << 10.0 << 3.0;
    // The label stands at the value of the newest point, limited to the visible range: 25 in a
    // range of 0 to 10 gives 10.
    QTest::newRow("above the range: top edge") << QList<double> { 1, 25 } << 0.0 << 10.0 << 10.0;
    QTest::newRow("below the range: bottom edge") << QList<double> { 1, -3 } << 0.0 << 10.0 << 0.0;
    QTest::newRow("no points: 0") << QList<double>() << -5.0 << 5.0 << 0.0;
    // Without points the height is 0, and the same limit applies: 0 in a range of 2 to 5 gives 2.
    QTest::newRow("no points: 0 clamped") << QList<double>() << 2.0 << 5.0 << 2.0;
}

void TestItems::labelHeight()
{
    QFETCH(QList<double>, values);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, height);

    auto plot = makePlot();
    QCPAxis *valueAxis = plot->waveAxisRect()->addCustomYAxis(QCPAxis::atLeft);
    // The graph registers itself with the plot of its axes, which then owns it, so it is not
    // deleted here.
    auto *graph = new WaveGraph(plot->waveAxisRect()->keyAxis(), valueAxis, QStringLiteral("U1-1"));
    QList<double> keys;
    for (int i = 0; i < values.size(); ++i)
        keys << i;
    // Unsorted keys come out sorted: the last point is the newest.
    std::reverse(keys.begin(), keys.end());
    // Keys and values are reversed together, so the pairs stay intact and only their order is
    // wrong: keys 1, 0 with values 25, 1. Taking the last element handed in, without sorting,
    // would give 1 and not 25.
    QList<double> reversed = values;
    std::reverse(reversed.begin(), reversed.end());
    graph->dataRangeUpdata(keys, reversed, keys.size());
    // The upper limit comes first, unlike in QCPRange and QCPAxis::setRange.
    graph->setYAxisRange(upper, lower);
    // The expected x is 1 also in the rows without points, where no newest key could supply it;
    // the data decide only the height.
    QCOMPARE(graph->labelTracer()->position->coords(), QPointF(1, height));
    QCOMPARE(graph->labelText()->text(), QStringLiteral("U1-1"));

    // The trace takes its label items with it.
    const int items = plot->itemCount();
    plot->removeGraph(graph);
    QCOMPARE(plot->itemCount(), items - 3);
}

void TestItems::programRangeNotReported()
{
    auto plot = makePlot();
    plot->setInteractions(QCP::iRangeDrag);
    QCPAxis *valueAxis = plot->waveAxisRect()->addCustomYAxis(QCPAxis::atLeft);
    auto *graph = new WaveGraph(plot->waveAxisRect()->keyAxis(), valueAxis, QStringLiteral("P1"));
    graph->dataRangeUpdata({ 0, 1, 2 }, { 1, 2, 3 }, 3);
    QSignalSpy reported(graph, &WaveGraph::sigYRangeChange);

    graph->setYAxisRange(20, -20);
    QCOMPARE(valueAxis->range(), QCPRange(-20, 20));
    // A range set by the program must not come back as if the user had changed it; only a change
    // from elsewhere, such as the drag below, is reported.
    QCOMPARE(reported.count(), 0);
    // The same range again changes nothing and leaves the next drag reported.
    graph->setYAxisRange(20, -20);

    // A user's drag of the trace: the value axis is the vertical drag axis.
    plot->waveAxisRect()->setRangeDragAxes(nullptr, valueAxis);
    const QPoint from = pixelOf(plot.get(), 5, 5);
    // Moving down 56 pixels is about a tenth of the grid's height, so the range of 40 shifts by
    // about 4. The curve follows the pointer, so the limits rise, from 20 to about 24 at the top.
    const QPoint to = from + QPoint(0, 56);
    QTest::mousePress(plot.get(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot.get(), &move);
    QTest::mouseRelease(plot.get(), Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(reported.count() >= 1);
    QCOMPARE(reported.last().at(0).toString(), QStringLiteral("P1"));
    // The report gives the lower limit before the upper one, the reverse of setYAxisRange's
    // arguments.
    QCOMPARE(reported.last().at(1).toDouble(), valueAxis->range().lower);
    QCOMPARE(reported.last().at(2).toDouble(), valueAxis->range().upper);
    QVERIFY(valueAxis->range().upper > 20);

    // A trace without points reports nothing.
    graph->clearGraphData();
    reported.clear();
    // Changes the axis directly and not through setYAxisRange, so only the lack of points can keep
    // the graph silent.
    valueAxis->setRange(-1, 1);
    QCOMPARE(reported.count(), 0);
}

void TestItems::endingPoints_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QVector<QPointF>>("points");

    // Tip at (100, 100) pointing right, width 8, length 10:
    // L = (10, 0), W = (0, 4).
    QTest::newRow("none") << 0 << false << QVector<QPointF>();
    // The custom styles tested here start at 100; another number gives an empty list, not a
    // default shape.
    QTest::newRow("unknown style") << 7 << false << QVector<QPointF>();
    // The base lies half a length behind the tip: x = 100 - 5 = 95, with the corners one W to
    // either side, at 104 and 96.
    QTest::newRow("esHalfFlatArrow") << 100 << false
                                     << QVector<QPointF> { { 100, 100 }, { 95, 104 }, { 95, 96 } };
    // Inversion turns both L and W round, so the base moves to x = 105 and its two corners also
    // change places in the list.
    QTest::newRow("esHalfFlatArrow inverted")
        << 100 << true << QVector<QPointF> { { 100, 100 }, { 105, 96 }, { 105, 104 } };
    // The arms reach 1.5 W to either side, 6 pixels, and the tip is the middle point, so the three
    // points can be drawn as one open line.
    QTest::newRow("esHalfLineArrow") << 101 << false
                                     << QVector<QPointF> { { 95, 106 }, { 100, 100 }, { 95, 94 } };
    // The slanted part is one L long and 2 W to either side. Behind it the body runs on to x = 0,
    // the left edge of the picture, however far away the tip is.
    QTest::newRow("esLabelTag") << 102 << false
                                << QVector<QPointF> { { 100, 100 }, { 90, 108 }, { 0, 108 },
                                       { 0, 92 }, { 90, 92 } };
    QTest::newRow("esFlag") << 103 << false
                            << QVector<QPointF> { { 100, 100 }, { 95, 100 }, { 95, 94 } };
    // The first pair is a stem, followed by three pairs for bars that shorten towards the tip's
    // height: 12, 8 and 4 pixels long.
    QTest::newRow("esGround") << 104 << false
                              << QVector<QPointF> { { 100, 100 }, { 100, 96 }, { 94, 96 },
                                     { 106, 96 }, { 96, 98 }, { 104, 98 }, { 98, 100 },
                                     { 102, 100 } };
    // Unlike the label tag, the body has a fixed length: it ends two L behind the tip, at x = 80.
    // The tip is the last point of this list.
    QTest::newRow("esSmallTag") << 105 << false
                                << QVector<QPointF> { { 90, 96 }, { 80, 96 }, { 80, 104 },
                                       { 90, 104 }, { 100, 100 } };
}

void TestItems::endingPoints()
{
    QFETCH(int, style);
    QFETCH(bool, inverted);
    QFETCH(QVector<QPointF>, points);

    const WCPLineEnding ending(WCPLineEnding::EndingStyle(style), 8, 10, inverted);
    // The custom style is kept apart from the one QCustomPlot knows, which stays esNone, so the
    // stock code has no ending of its own to draw.
    QCOMPARE(ending.style(), QCPLineEnding::esNone);
    // The direction has length 3 on purpose: the expected points still use a length of 10, so only
    // its angle may count.
    const QVector<QPointF> got = ending.points(QCPVector2D(100, 100), QCPVector2D(3, 0));
    // Has to come before the loop, which reads both lists with the same index.
    QCOMPARE(got.size(), points.size());
    // qFuzzyCompare works relative to the size of its arguments and is of no use around 0. Adding
    // 1 to both sides makes it usable for the points at x = 0.
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(qFuzzyCompare(got.at(i).x() + 1, points.at(i).x() + 1)
                && qFuzzyCompare(got.at(i).y() + 1, points.at(i).y() + 1),
            qPrintable(QStringLiteral("point %1: %2,%3").arg(i).arg(got.at(i).x()).arg(got.at(i).y())));
}

void TestItems::lineDrawing_data()
{
    QTest::addColumn<bool>("coincident");
    QTest::newRow("coincident ends draw nothing") << true;
    QTest::newRow("a real line draws line and tag") << false;
}

void TestItems::lineDrawing()
{
    QFETCH(bool, coincident);

    auto plot = makePlot();
    const QRgb red = qRgb(0xFF, 0, 0);
    auto *line = new WCPItemLine(plot.get());
    line->setPen(QPen(QColor(red)));
    line->setWHead(WCPLineEnding(WCPLineEnding::esLabelTag, 8, 10, false));
    line->start->setAxes(plot->xAxis, plot->yAxis);
    line->end->setAxes(plot->xAxis, plot->yAxis);
    // Either a line one division long or two ends on the same spot. The second has no direction
    // along which a tag could be placed.
    line->start->setCoords(coincident ? 5 : 4, 5);
    line->end->setCoords(5, 5);
    // Renders the plot afresh at the given size, so no replot is needed after the item was set up.
    const QImage image = plot->toPixmap(1024, 600).toImage();
    QCOMPARE(hasColour(image, red), !coincident);
}

void TestItems::layoutAndLabels()
{
    auto plot = makePlot();
    QCOMPARE(plot->axisRectCount(), 1);
    QVERIFY(plot->axisRect() == plot->waveAxisRect());
    QVERIFY(!plot->legend);
    // The wide right margin of 60 is the state that setGraphSize(true) gives; the calls at the end
    // switch it to 20 and back.
    QCOMPARE(plot->plotLayout()->margins(), QMargins(20, 20, 60, 20));
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 10));
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 10));
    QVERIFY(!plot->waveAxisRect()->keyAxis()->visible());
    // The key axis is invisible and still the one that a horizontal drag moves. No axis is set for
    // vertical drags, which is why programRangeNotReported sets its value axis itself.
    QCOMPARE(plot->waveAxisRect()->rangeDragAxis(Qt::Horizontal),
        plot->waveAxisRect()->keyAxis());
    QVERIFY(!plot->waveAxisRect()->rangeDragAxis(Qt::Vertical));
    const QPen grid = plot->xAxis->grid()->pen();
    // 3 is Qt::DotLine.
    QCOMPARE(int(grid.style()), 3);
    QCOMPARE(grid.widthF(), 0.5);
    QCOMPARE(grid.color(), QColor(0x80, 0x80, 0x80));

    QCOMPARE(plot->leftLabel()->text(), QStringLiteral("LEFT"));
    QCOMPARE(plot->rightLabel()->text(), QStringLiteral("RIGHT"));
    QCOMPARE(plot->upLabel()->text(), QStringLiteral("UP"));
    QCOMPARE(plot->downLabel()->text(), QStringLiteral("DOWN"));
    QCOMPARE(plot->downLabel()->positionAlignment(), Qt::AlignLeft | Qt::AlignBottom);
    QCOMPARE(plot->upLabel()->padding(), QMargins(5, 5, 0, 0));

    plot->setGraphSize(false);
    QCOMPARE(plot->plotLayout()->margins().right(), 20);
    plot->setGraphSize(true);
    QCOMPARE(plot->plotLayout()->margins().right(), 60);
}

// Supplies a QApplication, which the plot widgets and the pixmaps need.
QTEST_MAIN(TestItems)
#include "tst_items.moc"

void TestItems::textPicture_data()
{
    QTest::addColumn<bool>("boxed");
    QTest::addColumn<int>("alignment");
    QTest::newRow("channel label") << false << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("framed and filled") << true << int(Qt::AlignRight | Qt::AlignBottom);
}

// The label drawn from its kept picture looks as the stock text item draws
// it, also after it moved and after its text and colour changed.
void TestItems::textPicture()
{
    QFETCH(bool, boxed);
    QFETCH(int, alignment);
    QCustomPlot stock;
    QCustomPlot kept;
    // Both items are set up through the same base class calls, so a difference between the
    // pictures can only come from how they are drawn. The plots own the items.
    QList<QCPItemText *> texts { new QCPItemText(&stock), new WCPItemText(&kept) };
    for (QCPItemText *text : texts) {
        text->setClipToAxisRect(false);
        text->setPadding(QMargins(10, 0, 0, 0));
        text->setPositionAlignment(Qt::Alignment(alignment));
        text->setTextAlignment(Qt::AlignRight);
        // Absolute positions are pixels, so the place does not depend on the axes or the layout of
        // either plot.
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->position->setCoords(120, 60);
        text->setFont(QFont(QStringLiteral("Arial"), 10));
        text->setText(QStringLiteral("U1-12"));
        if (boxed) {
            text->setPen(QPen(Qt::blue, 2));
            text->setBrush(QBrush(Qt::yellow));
        }
    }
    auto picture = [](QCustomPlot &plot) { return plot.toPixmap(300, 120).toImage(); };
    // Two empty pictures would also be equal, so black text must be found before the comparison
    // means anything.
    QVERIFY(hasColour(picture(kept), qRgb(0, 0, 0)));
    // Text drawn by way of a picture may round blended edge pixels a little differently, hence up
    // to 8 steps per channel and not equality.
    QVERIFY(largestDifference(picture(stock), picture(kept)) <= 8);

    // By now the label has been drawn once, so a picture of the old text exists. The setters of
    // QCPItemText are not virtual, so WCPItemText cannot catch these calls by overriding them; it
    // has to notice the new text and colour when it draws.
    for (QCPItemText *text : texts) {
        text->position->setCoords(40, 30);
        text->setText(QStringLiteral("R7-30"));
        text->setColor(Qt::red);
    }
    // Pure red shows that the picture was made again; one kept from the first drawing would still
    // be black.
    QVERIFY(hasColour(picture(kept), qRgb(0xFF, 0, 0)));
    QVERIFY(largestDifference(picture(stock), picture(kept)) <= 8);
}
