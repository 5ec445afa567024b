// The measure screen in the real root window, with the thirteen controls
// wired as start-up wires them: a person sets a recording time on the
// keyboard and picks a record interval that the open channels refuse.
#include "Globals.h"
#include "view/MessageWin.h"

#include "HubFixture.h"
#include "PageTest.h"
#include "ModalAnswerer.h"
#include "QuickTouch.h"
#include "RootControls.h"
#include "WarningRecorder.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTranslator>
#include <QtTest>

#include <memory>

class TestMeasureScreen : public PageTest
{
    Q_OBJECT

    QJsonObject config()
    {
        return QJsonDocument::fromJson(
            readBytes(mHub->root().appDir() + QStringLiteral("/config/measure.conf")))
            .object();
    }

private slots:
    void initTestCase()
    {
        makeRig(QStringLiteral("MeasureComponent"));
        QVERIFY(startRig());
        // Four cards and one wireless unit: 150 channels to switch on.
        ChannelModel &registry = mControls->channel.mChannelModel;
        for (quint16 slot = 1; slot <= 4; ++slot)
            registry.onUnitConnChange(slot, 0, true);
        registry.onUnitConnChange(5, 1, true);
        mControls->measure.mMeasureModel.setFreeSpaceSource([] { return qint64(1000000000); });
        mControls->measure.initArgs();
        QVERIFY(mRig->show());

        QQuickWindow *root = mControls->root;
        mPage = mRig->open(QStringLiteral("qrc:/ui/MeasureComponent/Measure.qml"));
        QVERIFY(mPage);
        QVERIFY(QMetaObject::invokeMethod(root, "measurecontrol", Q_ARG(bool, true)));
    }

    // "Specifed Time" touched and 10 seconds typed: both in the file, and
    // 1000 samples at 10 ms.
    void specifiedTimeByKeyboard()
    {
        MeasureControl &measure = mControls->measure;
        QCOMPARE(measure.getRecordInterval(), QStringLiteral("10ms"));
        measure.setRecordTimeSec(0);
        QCOMPARE(findItem(mPage, "pointsText")->property("text").toString(),
            QStringLiteral("150000000"));

        QVERIFY(touch(mControls->root, findItem(mPage, "specifiedTime")));
        QTRY_COMPARE_WITH_TIMEOUT(measure.getRecordType(), 0, 30000);
        QCOMPARE(config().value("recordType").toInt(-1), 0);

        QVERIFY(touch(mControls->root, findItem(mPage, "secInput")));
        QTRY_VERIFY_WITH_TIMEOUT(mControls->root->property("showkeyboard").toBool(), 30000);
        QVERIFY(type({ "Clear", "1", "0", "Enter" }));
        QTRY_COMPARE_WITH_TIMEOUT(measure.getRecordTimeSec(), 10, 30000);
        QVERIFY(!mControls->root->property("showkeyboard").toBool());
        QCOMPARE(config().value("recordTimeSec").toInt(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(
            findItem(mPage, "pointsText")->property("text").toString(), QStringLiteral("1000"), 30000);
        QCOMPARE(
            findItem(mPage, "secInput")->property("controltext").toString(), QStringLiteral("10"));
        // The forecast beside "Max": 1 GB free, no channel.
        QCOMPARE(findItem(mPage, "maxText")->property("text").toString(),
            QStringLiteral("17 Day 8 Hour 40 Min 0 Second"));
    }

    // With 150 channels on, "10ms" chosen is refused with prompt 53 and the
    // box shows the interval it had.
    void refusedInterval()
    {
        MeasureControl &measure = mControls->measure;
        measure.setRecordInterval(QStringLiteral("100ms"));
        ChannelModel &registry = mControls->channel.mChannelModel;
        for (int slot = 1; slot <= 4; ++slot)
            for (int n = 1; n <= 30; ++n)
                registry.setChSwitch(QStringLiteral("U%1-%2").arg(slot).arg(n), true);
        for (int n = 1; n <= 30; ++n)
            registry.setChSwitch(QStringLiteral("R1-%1").arg(n), true);
        QCOMPARE(gChOpens.size(), 150);

        QQuickItem *box = findItem(mPage, "intervalBox");
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("100ms"));
        ModalAnswerer answerer(QStringLiteral("OK"), 10000);
        QVERIFY(choose(mControls->root, box, 0));
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.shownText(), QStringLiteral("Record interval cannot be set! "));
        QCOMPARE(measure.getRecordInterval(), QStringLiteral("100ms"));
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("100ms"));
        QCOMPARE(config().value("recordInterval").toString(), QStringLiteral("100ms"));

        // "20ms" is taken.
        QVERIFY(choose(mControls->root, box, 1));
        QTRY_COMPARE_WITH_TIMEOUT(measure.getRecordInterval(), QStringLiteral("20ms"), 30000);
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("20ms"));
    }

    // With the Chinese translation the page shows the Chinese texts.
    void chineseTexts_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("Recording Interval") << "Recording Interval"
                                            << "记录间隔";
        QTest::newRow("Repetitive Recording") << "Repetitive Recording"
                                              << "重复记录";
        QTest::newRow("Recording Time") << "Recording Time"
                                        << "记录时间";
        QTest::newRow("Specifed Time") << "Specifed Time"
                                       << "指定时间";
        QTest::newRow("Continuous") << "Continuous"
                                    << "连续";
        QTest::newRow("Second") << "Second"
                                << "秒";
        QTest::newRow("Max") << "Max"
                             << "最大";
        QTest::newRow("Number of data points") << "Number of data points"
                                               << "数据点数";
    }
    void chineseTexts()
    {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QVERIFY(findItemWithText(mPage, english));
        QVERIFY(showsInChinese(chinese));
        QVERIFY(findItemWithText(mPage, english));
    }
};

QTEST_MAIN(TestMeasureScreen)
#include "tst_measure.moc"
