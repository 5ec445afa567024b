// The waveform item on a real GL scene graph (under Xvfb): it paints the
// plot through its frame buffer object, and a grab of the window shows the
// traces. The grab is left in the build folder for a person to look at.
#include "view/WavePaintedItem.h"
#include "wave/WaveMainPlot.h"

#include <QQuickView>
#include <QtTest>

#include <cmath>

class TestWaveItemGl : public QObject
{
    Q_OBJECT

private slots:
    void rendersThroughFrameBuffer()
    {
        QQuickView view;
        view.resize(1024, 600);
        auto *item = new WavePaintedItem(view.contentItem());
        item->setSize(QSizeF(1024, 600));
        QCOMPARE(item->renderTarget(), QQuickPaintedItem::FramebufferObject);

        const QColor colours[] = { QColor("#FFED00"), QColor("#00FF2F"), QColor("#27FFFC") };
        const QStringList names { "U1-1", "U1-2", "U1-3" };
        emit item->sigTimeDivChange(1);
        for (int t = 0; t < names.size(); ++t) {
            emit item->sigSwitchChName(names.at(t), true);
            emit item->sigChColor(names.at(t), colours[t]);
        }
        emit item->sigResetGraph(true);
        QList<double> keys;
        QMap<QString, QList<double>> values;
        for (int i = 0; i <= 200; ++i)
            keys << i * 0.05;
        for (int t = 0; t < names.size(); ++t) {
            QList<double> v;
            for (double k : keys)
                v << 0.3 * t + 0.1 * std::sin(k * 2);
            values.insert(names.at(t), v);
        }
        emit item->sigCurXVal(10);
        emit item->sigAppointRangeData(keys, values);

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The coalesced replot, then the paced repaint.
        QTRY_VERIFY_WITH_TIMEOUT(item->repaintCount() >= 2, 30000);
        QImage grab;
        int tracePixels = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                grab = view.grabWindow();
                tracePixels = 0;
                for (int y = 0; y < grab.height(); ++y) {
                    for (int x = 0; x < grab.width(); ++x) {
                        const QColor c = grab.pixelColor(x, y);
                        for (const QColor &trace : colours) {
                            if (std::abs(c.red() - trace.red()) < 20
                                && std::abs(c.green() - trace.green()) < 20
                                && std::abs(c.blue() - trace.blue()) < 20)
                                ++tracePixels;
                        }
                    }
                }
                return tracePixels > 500;
            }(),
            30000);
        QVERIFY(grab.save(QStringLiteral(KORVANTA_BUILD_DIR "/wave_item_gl.png")));
    }
};

QTEST_MAIN(TestWaveItemGl)
#include "tst_wavegl.moc"
