// The waveform page and the wave settings screen in the real root window,
// with the thirteen controls wired as start-up wires them: the window's own
// waveform item is the one the controls hold, a time per division chosen as
// a person would lands in "config/wave.conf", the value table follows the
// switched-on channels and the numerical display type, and the Chinese texts.
#include "Globals.h"
#include "model/TableValueModel.h"
#include "wave/WaveMainPlot.h"

#include "HubFixture.h"
#include "PageTest.h"
#include "QuickTouch.h"
#include "RootControls.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {
const int kGenerous = 30000;
}

class TestWaveScreen : public PageTest
{
    Q_OBJECT

    QJsonObject config()
    {
        return QJsonDocument::fromJson(
            readBytes(mRig->hub().root().appDir() + QStringLiteral("/config/wave.conf")))
            .object();
    }
    QQuickItem *waveValuePage() { return findItem(mControls->root, "waveValuePage"); }
    // The header texts of the value table, left to right.
    QStringList headerTexts()
    {
        QStringList texts;
        QQuickItem *header = findItem(waveValuePage(), "valueHeader");
        if (!header)
            return texts;
        for (QQuickItem *cell : header->childItems()) {
            if (!cell->childItems().isEmpty())
                texts << cell->childItems().first()->property("text").toString();
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Every QML warning of the interface counts.
        makeRig(QStringLiteral(".qml"));
        QVERIFY(startRig());
        mControls->wave.setRecordInterval(0.01);
        mControls->wave.initArgs();
        ChannelModel &registry = mControls->channel.mChannelModel;
        registry.onUnitConnChange(1, 0, true);
        for (int n = 1; n <= 3; ++n)
            registry.setChSwitch(QStringLiteral("U1-%1").arg(n), true);
        TableValueModel::getInstance()->clearData();
        QVERIFY(mRig->show());
        open(QStringLiteral("qrc:/ui/WaveComponent/Wave.qml"));
        QVERIFY(mPage);
    }

    void waveObjIsTheScreensItem()
    {
        WavePaintedItem *item = AppControls::findWaveItem(mControls->root);
        QVERIFY(item);
        QCOMPARE(item->objectName(), QStringLiteral("waveObj"));
        QCOMPARE(mControls->screen.getWaveItem(), item);
        // It fills the page beside the value table, and the plot follows.
        QVERIFY(item->width() > 0 && item->height() > 0);
        QCOMPARE(item->plot()->width(), int(item->width()));
    }

    // "Time/div" chosen on the display tab as a person would.
    void timeDivChosenLandsInFile()
    {
        QQuickItem *box = findItem(mPage, "timeDivBox");
        QVERIFY(box);
        const int index = mControls->wave.getAllTimeDiv().indexOf("2min");
        QVERIFY(index > 0);
        QSignalSpy changed(&mControls->wave, &WaveControl::sigTimeDiv);
        QVERIFY(choose(mControls->root, box, index));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->wave.getTimeDiv(), QStringLiteral("2min"), kGenerous);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(config().value("timeDiv").toString(), QStringLiteral("2min"));
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("2min"));

        QVERIFY(touch(mControls->root, findItem(mPage, "displayAxis2")));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->wave.getDisplayAxis(), 2, kGenerous);
        QCOMPARE(config().value("displayAxis").toInt(), 2);
    }

    // The cursor tab: the step buttons hand their steps to the control.
    void cursorSteps()
    {
        QVERIFY(touch(mControls->root, findItem(mPage, "waveTab1")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "cursorAStep-10"), kGenerous);
        QSignalSpy stepA(&mControls->wave, &WaveControl::sigCursorA);
        QVERIFY(touch(mControls->root, findItem(mPage, "cursorAStep-10")));
        QTRY_COMPARE_WITH_TIMEOUT(stepA.count(), 1, kGenerous);
        QCOMPARE(mControls->wave.getCursorA(), -10);
        QVERIFY(touch(mControls->root, findItem(mPage, "cursorType0")));
        QTRY_COMPARE_WITH_TIMEOUT(mControls->wave.getCursorType(), 0, kGenerous);
        QCOMPARE(mControls->wave.getATime(), QStringLiteral("A"));
        QVERIFY(touch(mControls->root, findItem(mPage, "waveTab0")));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(mPage, "timeDivBox"), kGenerous);
    }

    // A double click on the waveform, or the window's fullchange, gives the
    // waveform the whole page; the table goes.
    void fullScreen()
    {
        WavePaintedItem *item = mControls->screen.getWaveItem();
        QQuickItem *table = findItem(waveValuePage(), "valueTable");
        QVERIFY(table && table->isVisible());
        emit item->sigDoubleClick();
        QVERIFY(mControls->root->property("isFullScreen").toBool());
        QVERIFY(!table->isVisible());
        QCOMPARE(item->width(), waveValuePage()->width());
        QVERIFY(QMetaObject::invokeMethod(mControls->root, "fullchange", Q_ARG(bool, false)));
        QVERIFY(!mControls->root->property("isFullScreen").toBool());
        QVERIFY(table->isVisible());
        QVERIFY(item->width() < waveValuePage()->width());
    }

    void valueTableColumns_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("columns");
        QTest::newRow("Instant") << 0 << 6;
        QTest::newRow("Cursor") << 1 << 4;
        QTest::newRow("Numerical Calc") << 2 << 11;
    }
    void valueTableColumns()
    {
        QFETCH(int, type);
        QFETCH(int, columns);
        mControls->wave.setNumDisplayType(type);
        QTRY_COMPARE_WITH_TIMEOUT(headerTexts().size(), columns, kGenerous);
        // A row per switched-on channel, its first cell the channel.
        for (int row = 0; row < 3; ++row) {
            QQuickItem *rowItem = findItem(waveValuePage(), QStringLiteral("valueRow%1").arg(row));
            QVERIFY(rowItem);
            QCOMPARE(rowItem->childItems().size() - 1, columns); // and its repeater
            QVERIFY(findItemWithText(rowItem, QStringLiteral("U1-%1").arg(row + 1)));
        }
        QVERIFY(!findItem(waveValuePage(), "valueRow3"));
    }

    void chineseTexts_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("Display Setting") << "Display Setting" << "显示设置";
        QTest::newRow("Time/div") << "Time/div" << "时间/格";
        QTest::newRow("Vertical Scale") << "Vertical Scale" << "纵轴刻度";
        QTest::newRow("Data Points") << "Data Points" << "数据点";
        QTest::newRow("Numerical Calc") << "Numerical Calc" << "数值计算";
    }
    void chineseTexts()
    {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QVERIFY(findItemWithText(mPage, english));
        QVERIFY(showsInChinese(chinese));
    }

    // The texts of the cursor tab and the value table are translated too.
    void chineseTranslationsExist_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("Cursor Setting") << "Wave" << "Cursor Setting";
        QTest::newRow("Cursor Type") << "CurSor" << "Cursor Type";
        QTest::newRow("Linkage") << "CurSor" << "Linkage";
        QTest::newRow("Horizontal") << "CurSor" << "Horizontal";
        QTest::newRow("Max") << "WaveValue" << "Max";
        QTest::newRow("Instant") << "Display" << "Instant";
    }
    void chineseTranslationsExist()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(hasChinese(context, source));
    }
};

QTEST_MAIN(TestWaveScreen)
#include "tst_wave.moc"
