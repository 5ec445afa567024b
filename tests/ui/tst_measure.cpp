// The measure screen in the real root window, with the thirteen controls
// wired as start-up wires them: a person sets a recording time on the
// keyboard, picks a record interval that the open channels refuse, and finds
// the recording settings locked while a run is active.
#include "Globals.h"
#include "view/MessageWin.h"

#include "HubFixture.h"
#include "PageTest.h"
#include "ModalAnswerer.h"
#include "ProducerFeed.h"
#include "model/UnitModel.h"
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
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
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

    // "Specified Time" touched and 10 seconds typed: both in the file, and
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

    // While a run records, its interval, record type and specified time stay
    // as it started: the page shows them disabled and a touch says why
    // (prompt 52); the setters refuse the same way whoever calls them, and
    // nothing reaches the settings file or the run. The forecast waits for
    // the run's end. After the stop everything is free again.
    void lockedDuringRun()
    {
        MeasureControl &measure = mControls->measure;
        UnitControl &hub = mControls->unit;
        ChannelModel &registry = mControls->channel.mChannelModel;
        hub.setStopSettleMs(50);
        // As the program sizes it: a run holds pool threads for good, and
        // the hub's channel look-ups need a free one.
        QThreadPool::globalInstance()->setMaxThreadCount(24);
        BUFFER_PATH = mHub->root().appDir() + QStringLiteral("/buffer");
        for (const QString &ch : chOpensSnapshot())
            registry.setChSwitch(ch, false);
        feed::openPulse(registry, QStringLiteral("P1"));
        measure.setRecordInterval(QStringLiteral("1s"));
        measure.setRecordType(1);
        const qulonglong points = measure.getMaxRecordNum();
        QCOMPARE(points, qulonglong(150000000));

        emit mControls->screen.sigKeyStartOrStop();
        auto stop = qScopeGuard([&hub] { hub.stopWithoutPrompt(); });
        QVERIFY(hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(mControls->root->property("isbegins").toBool(), 30000);
        QQuickItem *box = findItem(mPage, "intervalBox");
        QVERIFY(!box->isEnabled());
        QVERIFY(!findItem(mPage, "specifiedTime")->isEnabled());
        QVERIFY(!findItem(mPage, "secInput")->isEnabled());
        QVERIFY(findItem(mPage, "repetitiveSwitch")->isEnabled());
        QTest::qWait(100);
        QVERIFY(mControls->root->screen()->grabWindow(mControls->root->winId()).toImage().save(
            QStringLiteral(KORVANTA_BUILD_DIR "/ui-measure-run.png")));

        // A touch on the interval: the reason, and no list opens.
        const QString refused = QStringLiteral("Measuring, unable to operate！");
        {
            ModalAnswerer answer(QStringLiteral("OK"), 30000);
            QVERIFY(touch(mControls->root, box));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
            QCOMPARE(answer.shownText(), refused);
            QVERIFY(!box->property("popup").value<QObject *>()->property("visible").toBool());
        }

        // The setters, as the title bar, a stale page or a peer reach them.
        QSignalSpy announced(&measure, &MeasureControl::sigRecordInterval);
        const auto refusedBy = [&](const std::function<void()> &attempt) {
            ModalAnswerer answer(QStringLiteral("OK"), 30000);
            attempt();
            return QTest::qWaitFor([&] { return answer.answered(); }, 30000)
                && answer.shownText() == refused;
        };
        QVERIFY(refusedBy([&] { measure.setRecordInterval(QStringLiteral("5s")); }));
        QVERIFY(refusedBy([&] { measure.setRecordType(0); }));
        QVERIFY(refusedBy([&] { measure.setRecordTimeSec(30); }));
        QCOMPARE(measure.getRecordInterval(), QStringLiteral("1s"));
        QCOMPARE(measure.getRecordInterDou(), 1.0);
        QCOMPARE(measure.getRecordType(), 1);
        QCOMPARE(measure.getRecordTimeSec(), 10);
        QCOMPARE(announced.count(), 0);
        const QJsonObject stored = config();
        QCOMPARE(stored.value("recordInterval").toString(), QStringLiteral("1s"));
        QCOMPARE(stored.value("recordType").toInt(1), 1);
        QCOMPARE(stored.value("recordTimeSec").toInt(), 10);
        QCOMPARE(box->property("currentText").toString(), QStringLiteral("1s"));
        // Repetition decides what follows the run, not the run: free.
        measure.setRepetitiveRecord(true);
        QVERIFY(measure.getRepetitiveRecord());
        measure.setRepetitiveRecord(false);

        // A unit coming back switches its channels on meanwhile: the run
        // keeps its sample count until it ends.
        registry.setChSwitch(QStringLiteral("P2"), true);
        QCOMPARE(measure.getMaxRecordNum(), points);

        emit mControls->screen.sigKeyStartOrStop();
        QVERIFY(!hub.isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(measure.getMaxRecordNum() < points, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled(), 30000);
        QVERIFY(findItem(mPage, "specifiedTime")->isEnabled());
        measure.setRecordInterval(QStringLiteral("5s"));
        QCOMPARE(measure.getRecordInterval(), QStringLiteral("5s"));
        QCOMPARE(config().value("recordInterval").toString(), QStringLiteral("5s"));
        registry.setChSwitch(QStringLiteral("P1"), false);
        registry.setChSwitch(QStringLiteral("P2"), false);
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
        QTest::newRow("Specified Time") << "Specified Time"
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
