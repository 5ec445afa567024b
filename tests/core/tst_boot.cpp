#include "view/BootPage.h"

#include <QImage>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The ring's centre on a 1280 x 800 splash and the radius of the middle of
// the 4-pixel ring.
constexpr int kCentreX = 640;
constexpr int kCentreY = 586;
constexpr int kRingMiddle = 26;

bool near(QRgb pixel, const QColor &colour, int tolerance = 12)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
        && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Steps as the task emits them, recorded on the emitting pool thread.
struct StepLog
{
    std::mutex lock;
    std::vector<int> steps;
    void add(int step)
    {
        std::lock_guard<std::mutex> locker(lock);
        steps.push_back(step);
    }
    std::vector<int> copy()
    {
        std::lock_guard<std::mutex> locker(lock);
        return steps;
    }
};

} // namespace

class TestBoot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // No task of one case may run into the next.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    }

    // Centred on the screen; a smaller screen gives negative offsets, and
    // the halves are truncated toward zero.
    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("the panel") << 1280 << 800 << QPoint(0, 0);
        QTest::newRow("larger") << 1920 << 1080 << QPoint(320, 140);
        QTest::newRow("smaller") << 1024 << 600 << QPoint(-128, -100);
        QTest::newRow("one short") << 1279 << 799 << QPoint(0, 0);
        QTest::newRow("three short") << 1277 << 797 << QPoint(-1, -1);
    }
    void geometry()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QPoint, topLeft);
        BootPage page(width, height);
        QCOMPARE(page.geometry(), QRect(topLeft, QSize(1280, 800)));
        QVERIFY(!page.isEnabled());
    }

    // The sector grows clockwise from twelve o'clock over the grey ring;
    // looked at on the four diagonals (north-east, south-east, south-west,
    // north-west).
    void ring_data()
    {
        QTest::addColumn<int>("percentage");
        QTest::addColumn<QString>("filled");
        QTest::newRow("0") << 0 << "----";
        QTest::newRow("11: 39 degrees") << 11 << "----";
        QTest::newRow("14: 50 degrees") << 14 << "x---";
        QTest::newRow("25") << 25 << "x---";
        QTest::newRow("50") << 50 << "xx--";
        QTest::newRow("75") << 75 << "xxx-";
        QTest::newRow("99") << 99 << "xxxx";
        QTest::newRow("100") << 100 << "xxxx";
    }
    void ring()
    {
        QFETCH(int, percentage);
        QFETCH(QString, filled);
        BootPage page(1280, 800);
        page.setPercentage(percentage);
        const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(1280, 800));

        const QColor ring(159, 201, 48);
        const QColor grey(0xa0, 0xa0, 0xa4);
        const int d = int(kRingMiddle * 0.7071);
        const QPoint diagonals[] = { { kCentreX + d, kCentreY - d }, { kCentreX + d, kCentreY + d },
            { kCentreX - d, kCentreY + d }, { kCentreX - d, kCentreY - d } };
        for (int i = 0; i < 4; ++i) {
            const QRgb pixel = image.pixel(diagonals[i]);
            const QColor expected = filled.at(i) == QLatin1Char('x') ? ring : grey;
            QVERIFY2(near(pixel, expected),
                qPrintable(QStringLiteral("diagonal %1 is %2").arg(i).arg(QColor(pixel).name())));
        }

        // The number sits in the white disc, in the ring's colour.
        int numberPixels = 0;
        for (int y = kCentreY - 10; y <= kCentreY + 10; ++y)
            for (int x = kCentreX - 14; x <= kCentreX + 14; ++x)
                if (!near(image.pixel(x, y), Qt::white, 8))
                    ++numberPixels;
        QVERIFY(numberPixels > 5);
        QVERIFY(near(image.pixel(kCentreX, kCentreY - 21), Qt::white, 8));

        // The start-up picture fills the rest.
        QVERIFY(near(image.pixel(10, 10), QColor(16, 28, 44), 4));
    }

    // 100 % ends start-up at once; while the splash stays visible the
    // watchdog repeats the end, and once it is hidden the watchdog stops.
    void endAtHundred()
    {
        BootPage page(1280, 800);
        page.setWatchdogInterval(40);
        page.show();
        QSignalSpy ends(&page, &BootPage::sigEnd);
        page.setPercentage(100);
        QCOMPARE(ends.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 2, 30000);
        page.hide();
        const int seen = ends.count();
        QTest::qWait(200);
        QCOMPARE(ends.count(), seen);
    }

    // The watchdog starts with the first step shown: no end while nothing
    // has arrived, an end for every silent interval after a step.
    void watchdog()
    {
        BootPage page(1280, 800);
        page.setWatchdogInterval(40);
        page.show();
        QSignalSpy ends(&page, &BootPage::sigEnd);
        QTest::qWait(200);
        QCOMPARE(ends.count(), 0);

        page.setPercentage(40);
        QCOMPARE(ends.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 2, 30000);

        // Hidden while the steps stalled: the next time-out only stops it.
        page.hide();
        const int seen = ends.count();
        QTest::qWait(200);
        QCOMPARE(ends.count(), seen);
    }

    // The task emits 0 to 100 in order; the end follows step 100 once it is
    // shown on the GUI thread.
    void progressRuns()
    {
        BootPage page(1280, 800);
        page.setStepInterval(2);
        // Only step 100 may end it here, however slow the machine.
        page.setWatchdogInterval(60000);
        page.show();
        StepLog log;
        connect(
            &page, &BootPage::sigPercentage, &page, [&log](int step) { log.add(step); },
            Qt::DirectConnection);
        std::vector<size_t> stepsAtEnd;
        connect(&page, &BootPage::sigEnd, &page, [&] { stepsAtEnd.push_back(log.copy().size()); });

        page.startBoot();
        QTRY_VERIFY_WITH_TIMEOUT(!stepsAtEnd.empty(), 30000);
        QCOMPARE(stepsAtEnd.front(), size_t(101));
        const std::vector<int> steps = log.copy();
        QCOMPARE(int(steps.size()), 101);
        for (int i = 0; i <= 100; ++i)
            QCOMPARE(steps[size_t(i)], i);
    }

    // Destroyed while the task waits between two steps: the task wakes and
    // ends at once, emitting nothing more.
    void destroyedWhileWaiting()
    {
        auto *page = new BootPage(1280, 800);
        page->setStepInterval(60000);
        std::atomic<int> emitted { 0 };
        connect(
            page, &BootPage::sigPercentage, page, [&emitted](int) { ++emitted; },
            Qt::DirectConnection);
        page->startBoot();
        QTRY_COMPARE_WITH_TIMEOUT(emitted.load(), 1, 30000);
        delete page;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCOMPARE(emitted.load(), 1);
    }

    // Destroyed with steps still queued for the GUI thread and the task
    // running: the queued steps go with the splash and nothing is shown.
    void destroyedWithStepsQueued()
    {
        QPointer<BootPage> page = new BootPage(1280, 800);
        page->setStepInterval(1);
        page->setWatchdogInterval(10);
        page->show();
        int ends = 0;
        connect(page, &BootPage::sigEnd, this, [&ends] { ++ends; });
        page->startBoot();
        // The GUI thread stays busy while the task emits.
        QThread::msleep(30);
        delete page;
        QTest::qWait(100);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCOMPARE(ends, 0);
    }
};

QTEST_MAIN(TestBoot)
#include "tst_boot.moc"
