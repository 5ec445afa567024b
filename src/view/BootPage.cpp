#include "view/BootPage.h"

#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
constexpr int kLogoWidth = 1280;
constexpr int kLogoHeight = 800;
constexpr int kRing = 56;
constexpr int kRingWidth = 4;
} // namespace

struct BootPage::Progress
{
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> stopRequested { false };
};

BootPage::BootPage(int width, int height)
    : QSplashScreen(QPixmap())
    , logo(QStringLiteral(":/pic/bootPageLogo_3.png"))
    , ringColour(159, 201, 48)
    , progress(std::make_shared<Progress>())
    , watchdog(new QTimer)
{
    // Centred on the screen; a smaller screen clips the picture evenly on
    // both sides (the offsets truncate toward zero, so an odd difference
    // leaves the extra pixel on the right and bottom).
    setGeometry((width - kLogoWidth) / 2, (height - kLogoHeight) / 2, kLogoWidth, kLogoHeight);
    // Touches must not reach the splash: a click would hide it early.
    setEnabled(false);

    // The task emits on a pool thread, so the step is shown on the GUI thread.
    connect(this, &BootPage::sigPercentage, this, &BootPage::setPercentage);
    connect(watchdog, &QTimer::timeout, this, [this] {
        if (isVisible())
            emit sigEnd();
        else
            watchdog->stop();
    });
}

BootPage::~BootPage()
{
    {
        std::lock_guard<std::mutex> locker(progress->lock);
        progress->stopRequested = true;
    }
    progress->wake.notify_all();
    delete watchdog;
}

void BootPage::startBoot()
{
    // The task owns its share of the state and a plain pointer to the splash
    // that it only uses under the lock while stopRequested is clear, i.e.
    // while the splash is alive. Steps still queued when the splash goes are
    // dropped with it.
    const std::shared_ptr<Progress> shared = progress;
    const std::chrono::milliseconds step(stepInterval);
    BootPage *self = this;
    QtConcurrent::run([shared, step, self] {
        for (int i = 0; i <= 100; ++i) {
            std::unique_lock<std::mutex> locker(shared->lock);
            if (shared->stopRequested)
                return;
            emit self->sigPercentage(i);
            const auto deadline = std::chrono::steady_clock::now() + step;
            if (shared->wake.wait_until(
                    locker, deadline, [&shared] { return shared->stopRequested.load(); }))
                return;
        }
    });
}

void BootPage::setPercentage(int value)
{
    watchdog->stop();
    spanAngle = int(value * 3.6);
    percentage = value;
    // Not QSplashScreen::repaint(), which also turns the event loop: steps
    // queued behind this one would then run inside it.
    QWidget::repaint();
    if (percentage > 99) {
        QPointer<BootPage> alive(this);
        emit sigEnd();
        if (!alive)
            return;
    }
    watchdog->start(watchdogInterval);
}

void BootPage::drawContents(QPainter *painter)
{
    QFont font = painter->font();
    font.setPointSize(10);
    painter->setFont(font);

    const int w = width();
    const int h = height();
    if (!logo.isNull())
        painter->drawPixmap((w - logo.width()) / 2, (h - logo.height()) / 2, logo);

    painter->setRenderHint(QPainter::Antialiasing, true);
    const int x = (w - kRing) / 2;
    const int y = ((h - kRing) / 4) * 3;

    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(Qt::gray, Qt::SolidPattern));
    painter->drawEllipse(x, y, kRing, kRing);

    // Grows clockwise from twelve o'clock.
    painter->setPen(ringColour);
    painter->setBrush(QBrush(ringColour, Qt::SolidPattern));
    painter->drawPie(x, y, kRing, kRing, startAngle * 16, -spanAngle * 16);

    const int inner = kRing - 2 * kRingWidth;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter->drawEllipse(x + kRingWidth, y + kRingWidth, inner, inner);

    painter->setPen(ringColour);
    painter->drawText(QRect(x, y, kRing, kRing), Qt::AlignCenter, QString::number(percentage));
}
