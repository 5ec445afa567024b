// The main screen in the real root window on a real GL scene graph (under
// Xvfb), where grabs show what a person sees: the alarm list covers the
// waveform it replaces although the window is not cleared between frames.
// Pictures of the display choices, the full-screen display, the keyboard,
// the status bar's signs and the help manual are left in the build folder
// for a person.
#include "PageRig.h"
#include "QuickTouch.h"

#include "model/TableValueModel.h"
#include "view/WavePaintedItem.h"

#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

const int kGenerous = 30000;
const QString PowerMode = QStringLiteral("/sys/devices/platform/t836_simulate_spi/power_mode");
const QStringList kChannels { "U1-1", "U1-2", "U1-3", "U1-4" };
const QColor kColours[] = { QColor("#FFED00"), QColor("#00FF2F"), QColor("#ED95F5"),
    QColor("#27FFFC") };

// Pixels of `image` inside `area` whose colour is close to `colour`.
int pixelsLike(const QImage &picture, const QRect &area, const QColor &colour)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(image.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = line[x];
            if (std::abs(qRed(c) - colour.red()) < 30 && std::abs(qGreen(c) - colour.green()) < 30
                && std::abs(qBlue(c) - colour.blue()) < 30)
                ++count;
        }
    }
    return count;
}

QRect sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

} // namespace

class TestMainGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        mRig.reset(new PageRig(QStringLiteral("MainComponent")));
        mRig->hub().root().writeFile(PowerMode, "0\n");
        // The manuals this build makes, for the picture of the help.
        for (const char *name : { "helpEN.pdf", "helpCH.pdf" })
            QFile::copy(QStringLiteral(KORVANTA_BUILD_DIR "/") + name,
                mRig->hub().root().appDir() + "/" + name);
        QVERIFY(mRig->start());
        // As start-up leaves it: the window is not cleared before a frame,
        // so every page must cover what it replaces.
        controls().root->setClearBeforeRendering(false);
        controls().screen.setKeyFullScreen(false);
        QVERIFY(mRig->show());
        controls().screen.setPollInterval(24 * 3600 * 1000);
        controls().measure.initArgs();
        controls().wave.initArgs();
        controls().screen.initArgs();
        controls().setup.setLanguage(1);

        ChannelModel &registry = controls().channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        for (const QString &ch : kChannels)
            registry.setChSwitch(ch, true);
        TableValueModel::getInstance()->clearData();
        WavePaintedItem *item = controls().waveItem();
        emit item->sigTimeDivChange(1);
        emit item->sigResetGraph(true);
        for (int c = 0; c < kChannels.size(); ++c) {
            emit item->sigSwitchChName(kChannels.at(c), true);
            emit item->sigChColor(kChannels.at(c), kColours[c]);
        }
        emit item->sigCurXVal(10);
        feed(false);
        TableValueModel *table = TableValueModel::getInstance();
        for (int row = 0; row < kChannels.size(); ++row) {
            table->changeVal(row, 1, 1.2345 * (row + 1), 1, QStringLiteral("V"));
            table->changeVal(row, 2, 5.0012, 1, QStringLiteral("V"));
            table->changeVal(row, 3, -4.9987, 1, QStringLiteral("V"));
            table->changeVal(row, 4, -1234.5678, 1, QStringLiteral("mV"));
            table->changeVal(row, 5, 9.9999, 1, QStringLiteral("V"));
        }
        table->updateCurData();
    }
    void cleanupTestCase()
    {
        const QStringList warnings = mRig->takeWarnings();
        mRig.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The alarm list is an opaque page: nothing of the waveform shown
    // before it stays around its alarm numbers.
    void alarmListCoversTheWaveform()
    {
        QQuickWindow *window = controls().root;
        // U1-4 zig-zags over the whole height of the plot.
        feed(true);
        const QRect plotArea = sceneRect(controls().waveItem());
        QTRY_VERIFY_WITH_TIMEOUT(
            pixelsLike(window->grabWindow(), plotArea, kColours[3]) > 200, kGenerous);

        mainPage()->setProperty("displayIndex", 3);
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(list = findItem(window, "warningLoader"), kGenerous);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "alarmLabel1"), kGenerous);
        QImage grab;
        QTRY_VERIFY_WITH_TIMEOUT((grab = window->grabWindow(),
                                     pixelsLike(grab, sceneRect(list), kColours[3]) == 0),
            kGenerous);
        save(grab, "warning");
        feed(false);
    }

    void picturesForAPerson()
    {
        QQuickWindow *window = controls().root;
        const char *names[] = { "wave", "value", "wave-value" };
        for (int choice = 0; choice < 3; ++choice) {
            mainPage()->setProperty("displayIndex", choice);
            QTest::qWait(500);
            save(window->grabWindow(), names[choice]);
        }

        // Full screen with its way out.
        controls().screen.setFullScreen(true);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "exitFullScreen")->isVisible(), kGenerous);
        QTest::qWait(500);
        save(window->grabWindow(), "fullscreen");
        controls().screen.setFullScreen(false);

        // The status bar and title with their signs: monitor mode, a
        // clock synchronisation asked for while it is off, the key lock.
        window->setProperty("isbegins", true);
        controls().screen.setMonitorState(true);
        controls().setup.onNTPSyncNow();
        controls().screen.setBootPage(true);
        controls().screen.setEscHoldMs(10);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        controls().screen.eventFilter(window, &press);
        QTRY_VERIFY_WITH_TIMEOUT(controls().screen.getKeyLock(), kGenerous);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        controls().screen.eventFilter(window, &release);
        QTest::qWait(500);
        save(window->grabWindow(), "signs");

        // The keyboard over a page, with its way out.
        window->setProperty("inputText", "12.5");
        window->setProperty("showkeyboard", true);
        QTest::qWait(500);
        save(window->grabWindow(), "keyboard");
        window->setProperty("showkeyboard", false);

        QVERIFY(touch(window, findItem(window, "helpButton")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(window, "helpManual"), kGenerous);
        QTest::qWait(800);
        save(window->grabWindow(), "help");
        // Scrolled to the end of the page: its last lines show.
        QQuickItem *view = findItem(window, "helpView");
        view->setProperty("contentY", view->property("contentHeight").toReal() - view->height());
        QTest::qWait(800);
        save(window->grabWindow(), "help-end");
    }

private:
    RootControls &controls() { return mRig->controls(); }
    // Ten seconds of the four channels; three of them end at one height,
    // so their labels would cover one another. With `zigZag` U1-4 swings
    // far beyond its range at every sample instead.
    void feed(bool zigZag)
    {
        QList<double> keys;
        QMap<QString, QList<double>> values;
        for (int i = 0; i <= 400; ++i)
            keys << i * 0.025;
        for (int c = 0; c < kChannels.size(); ++c) {
            QList<double> v;
            for (int i = 0; i < keys.size(); ++i) {
                const double k = keys.at(i);
                if (c == 3)
                    v << (zigZag ? (i % 2 ? 1000.0 : -1000.0) : 8 * std::sin(k));
                else
                    v << (k < 9 ? 5 * std::sin(k * (1 + c)) : 2.0);
            }
            values.insert(kChannels.at(c), v);
        }
        emit controls().waveItem()->sigAppointRangeData(keys, values);
    }
    QQuickItem *mainPage() { return findItem(controls().root, "mainPage"); }
    void save(const QImage &image, const char *name)
    {
        const QString file = QStringLiteral(KORVANTA_BUILD_DIR "/ui-main-%1.png").arg(name);
        QVERIFY(image.save(file));
        qInfo() << "picture:" << file;
    }

    std::unique_ptr<PageRig> mRig;
};

QTEST_MAIN(TestMainGl)
#include "tst_maingl.moc"
