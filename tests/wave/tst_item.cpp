// The waveform item in a QQuickView: the scroll bar it derives from the
// plot's screens (run start, 0 pages, browsing during and after a run), its
// sizing of the plot, the input it hands on and its repaint pacing.

#include "platform/NestedWait.h"
#include "view/WavePaintedItem.h"
#include "wave/WaveMainPlot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
const int kGenerous = 10000;

struct Fixture
{
    QQuickView view;
    WavePaintedItem *item = nullptr;
    WaveMainPlot *plot = nullptr;

    Fixture()
    {
        view.resize(700, 500);
        item = new WavePaintedItem(view.contentItem());
        item->setSize(QSizeF(640, 480));
        plot = item->plot();
        // 1 s per division: a screen of 10 s.
        emit item->sigTimeDivChange(1);
        emit item->sigSwitchChName(QStringLiteral("U1-1"), true);
        view.show();
    }

    // A run whose newest sample is at `newest` seconds, fed as the drawing
    // task feeds it.
    void run(double newest)
    {
        emit item->sigResetGraph(true);
        emit item->sigCurXVal(newest);
        emit item->sigAppointRangeData(
            { newest - 1, newest }, { { QStringLiteral("U1-1"), { 1.0, 2.0 } } });
    }
    double shownUpper() const { return plot->keyAxis()->range().upper; }
};
} // namespace

class TestWaveItem : public QObject
{
    Q_OBJECT

private slots:
    void runStartResetsBar()
    {
        Fixture f;
        f.run(35);
        QCOMPARE(f.item->pageCount(), 4);
        QCOMPARE(f.item->scrollSize(), 0.25);
        f.item->setScrollPos(0.5);
        QSignalSpy size(f.item, &WavePaintedItem::scrollSizeChanged);
        QSignalSpy pos(f.item, &WavePaintedItem::scrollPosChanged);
        f.plot->clearAllGraph(true);
        QCOMPARE(f.item->pageCount(), 1);
        QCOMPARE(f.item->currentPage(), 0);
        QCOMPARE(f.item->scrollSize(), 1.0);
        QCOMPARE(f.item->scrollPos(), 0.0);
        QCOMPARE(size.count(), 1);
        QCOMPARE(pos.count(), 1);
        // A run's end leaves the bar as it is.
        f.plot->clearAllGraph(false);
        QCOMPARE(size.count(), 1);
        QCOMPARE(pos.count(), 1);
    }

    void scrollPosOneIsLastPosition_data()
    {
        QTest::addColumn<double>("newest");
        QTest::addColumn<double>("expected");
        QTest::newRow("4 pages") << 35.0 << 0.75;
        QTest::newRow("1 page") << 5.0 << 0.0;
    }
    void scrollPosOneIsLastPosition()
    {
        QFETCH(double, newest);
        QFETCH(double, expected);
        Fixture f;
        f.run(newest);
        QSignalSpy pos(f.item, &WavePaintedItem::scrollPosChanged);
        f.item->setScrollPos(1);
        QCOMPARE(f.item->scrollPos(), expected);
        // Always announced, even unchanged.
        f.item->setScrollPos(f.item->scrollPos());
        QCOMPARE(pos.count(), 2);
    }

    void zeroPagesCountAsOne()
    {
        Fixture f;
        f.plot->clearAllGraph(false);
        emit f.plot->sigScrollBarRange(0);
        QCOMPARE(f.item->pageCount(), 1);
        QCOMPARE(f.item->scrollSize(), 1.0);
        QCOMPARE(f.item->scrollPos(), 0.0);
        QVERIFY(std::isfinite(f.item->scrollPos()));
        f.item->setCurScrollPos(0.5);
        QVERIFY(std::isfinite(f.item->scrollPos()));
    }

    void barDuringRun()
    {
        Fixture f;
        f.run(35);
        QSignalSpy browse(f.item, &WavePaintedItem::sigBrowseState);
        QCOMPARE(f.shownUpper(), 35.0);
        QCOMPARE(f.item->currentPage(), 4);

        // An earlier screen: browsing, and that screen is shown.
        f.item->setCurScrollPos(0.25);
        QVERIFY(browse.count() >= 1);
        QCOMPARE(browse.first().value(0).toBool(), true);
        QCOMPARE(f.item->currentPage(), 2);
        QCOMPARE(f.plot->keyAxis()->range().lower, 10.0);
        QCOMPARE(f.shownUpper(), 20.0);
        QVERIFY(f.plot->isBrowsing());

        // The last screen: browsing ends without the bar moving the view;
        // the next data show the newest screen.
        browse.clear();
        f.item->setCurScrollPos(0.75);
        QCOMPARE(browse.count(), 1);
        QCOMPARE(browse.last().value(0).toBool(), false);
        QVERIFY(!f.plot->isBrowsing());
        QCOMPARE(f.shownUpper(), 20.0);
        emit f.item->sigCurXVal(36);
        emit f.item->sigAppointRangeData({ 35, 36 }, { { QStringLiteral("U1-1"), { 1.0, 2.0 } } });
        QCOMPARE(f.shownUpper(), 36.0);
    }

    void barAfterRun()
    {
        Fixture f;
        f.run(35);
        f.plot->clearAllGraph(false);
        const QList<QPair<double, double>> positions {
            { 0.25, 20 }, { 0.0, 10 }, { 0.5, 30 }, { 0.75, 35 }, { 0.25, 20 } };
        for (const auto &p : positions) {
            f.item->setCurScrollPos(p.first);
            QCOMPARE(f.shownUpper(), p.second);
        }
    }

    void resizeGivesWholePixels()
    {
        Fixture f;
        f.item->setSize(QSizeF(640.7, 480.4));
        QCOMPARE(f.plot->geometry(), QRect(0, 0, 640, 480));
        QCOMPARE(f.plot->viewport(), QRect(0, 0, 640, 480));
        f.item->setWidth(1023.99);
        QCOMPARE(f.plot->size(), QSize(1023, 480));
    }

    void doubleClickEmitsAndReachesPlot()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy doubleClick(f.item, &WavePaintedItem::sigDoubleClick);
        int plotDouble = 0;
        int plotPress = 0;
        QPoint at;
        connect(f.plot, &QCustomPlot::mouseDoubleClick, this, [&](QMouseEvent *e) {
            ++plotDouble;
            at = e->pos();
        });
        connect(f.plot, &QCustomPlot::mousePress, this, [&] { ++plotPress; });
        QTest::mouseDClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        QCOMPARE(doubleClick.count(), 1);
        // The plot gets its copies through the event queue, at the same
        // place (the item sits at the view's origin).
        QTRY_COMPARE_WITH_TIMEOUT(plotDouble, 1, kGenerous);
        QVERIFY(plotPress >= 1);
        QCOMPARE(at, QPoint(300, 200));
    }

    void replotsPaceRepaints()
    {
        Fixture f;
        platform::waitEvents(100);
        const int before = f.item->repaintCount();
        QElapsedTimer clock;
        clock.start();
        // Events run between the replots, so the repaint timer can fire in
        // the middle of the burst.
        for (int i = 0; i < 50; ++i) {
            f.plot->replot();
            platform::waitEvents(2);
        }
        const qint64 spent = clock.elapsed();
        platform::waitEvents(200);
        const int repaints = f.item->repaintCount() - before;
        QVERIFY(repaints >= 1);
        QVERIFY2(repaints <= spent / 16 + 1,
            qPrintable(QString("%1 repaints in %2 ms").arg(repaints).arg(spent)));
    }
};

QTEST_MAIN(TestWaveItem)
#include "tst_item.moc"
