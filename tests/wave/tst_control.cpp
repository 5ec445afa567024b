// The wave display settings: the time-per-division limits that follow the
// record interval, the scale channel's fallback, the cursor type's readings
// and "config/wave.conf" across a restart.
#include "Globals.h"
#include "TestRoot.h"
#include "control/WaveControl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives a WaveControl through its setters and compares three views of the result: the getters,
// the signals counted by QSignalSpy, and the JSON in the settings file. The tests start with a new
// TestRoot and an emptied gChOpens, the global list of open channels. That list is shared state: a
// test fills it first and then calls chChange, which makes the control read it again. Spies are
// created after the preparing calls, so their counts cover only the step under test.
class TestWaveControl : public QObject
{
    Q_OBJECT

private:
    // Replaced before every test, so settings saved by one test are not there for the next;
    // defaultsWithoutFile depends on that. savedFile dereferences it, so it may only be called
    // between init and cleanup.
    std::unique_ptr<TestRoot> mRoot;

    // Reads the file again on every call, so a check right after a setter shows that the setter
    // itself wrote it, without saveArgs. A missing or unreadable file gives an empty object, whose
    // values read as "", 0 or false.
    QJsonObject savedFile() const
    {
        return QJsonDocument::fromJson(readBytes(mRoot->appDir() + "/config/wave.conf")).object();
    }

    // A control as start-up makes it: root signals wired, settings loaded.
    std::unique_ptr<WaveControl> started(double recordInterval = 0.01)
    {
        auto control = std::make_unique<WaveControl>();
        control->setRootObject(nullptr);
        // Set before the settings load. With the default 0.01 s the shortest division offered is
        // 20ms, so the default division of 10s is left alone.
        control->setRecordInterval(recordInterval);
        control->initArgs();
        return control;
    }

private slots:
    void init()
    {
        mRoot = std::make_unique<TestRoot>();
        // The global outlives the controls; channels left by an earlier test would show up among
        // the scale names of the next.
        gChOpens.clear();
    }
    void cleanup()
    {
        gChOpens.clear();
        mRoot.reset();
    }

    void recordIntervalLiftsTimeDiv_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("firstOffered");
        // A division must be strictly longer than the interval: 1s is not longer than 1.0 s, so
        // the next one, 2s, is kept and is also the first offered.
        QTest::newRow("1s lifts 1s") << 1.0 << "1s" << "2s" << "2s";
        QTest::newRow("1s lifts 500ms") << 1.0 << "500ms" << "2s" << "2s";
        QTest::newRow("10ms keeps 10s") << 0.01 << "10s" << "10s" << "20ms";
        QTest::newRow("10ms lifts 10ms") << 0.01 << "10ms" << "20ms" << "20ms";
        QTest::newRow("30s lifts 30s") << 30.0 << "30s" << "1min" << "1min";
        QTest::newRow("1hour lifts 1hour") << 3600.0 << "1hour" << "2hour" << "2hour";
        // Text that names no division ends at the first one offered: with 0.1 s that is 200ms.
        QTest::newRow("unknown text") << 0.1 << "7s" << "200ms" << "200ms";
    }
    void recordIntervalLiftsTimeDiv()
    {
        QFETCH(double, interval);
        QFETCH(QString, asked);
        QFETCH(QString, kept);
        QFETCH(QString, firstOffered);
        auto control = started();
        control->setRecordInterval(interval);
        // Created after setRecordInterval, because a new interval can move the division by itself
        // and that signal would be counted too.
        QSignalSpy changed(control.get(), &WaveControl::sigTimeDiv);
        control->setTimeDiv(asked);
        QCOMPARE(control->getTimeDiv(), kept);
        QCOMPARE(control->getAllTimeDiv().value(0), firstOffered);
        QCOMPARE(savedFile().value("timeDiv").toString(), kept);
        QVERIFY(control->model().timeDiv() > interval);
        // 10s is already the division after started(), so asking for it is silent. A refused
        // request is announced even when the division ends where it was: 30 s has already lifted
        // 10s to 1min, and asking for 30s gives one signal more.
        QCOMPARE(changed.count(), asked == "10s" ? 0 : 1);
    }

    // The interval arriving after the division was loaded lifts it too.
    void laterIntervalLiftsLoadedTimeDiv()
    {
        auto control = started();
        control->setTimeDiv("1s");
        QSignalSpy offered(control.get(), &WaveControl::sigAllTimeDiv);
        control->setRecordInterval(1.0);
        QCOMPARE(control->getTimeDiv(), QString("2s"));
        QCOMPARE(control->getAllTimeDiv().first(), QString("2s"));
        // Only the short end of the list is cut; the longest division stays on offer.
        QCOMPARE(control->getAllTimeDiv().last(), QString("1day"));
        QCOMPARE(offered.count(), 1);
        // The same interval again must not publish the list a second time.
        control->setRecordInterval(1.0);
        QCOMPARE(offered.count(), 1);
    }

    void scaleNameFallback_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("open channel") << QStringList { "U1-1", "U1-2" } << "U1-2" << "U1-2";
        // U3-9 is not open, so U1-1 is shown, while the file gets OFF.
        QTest::newRow("unknown: first open") << QStringList { "U1-1", "U1-2" } << "U3-9" << "U1-1";
        QTest::newRow("unknown, none open") << QStringList {} << "U3-9" << "OFF";
        QTest::newRow("OFF") << QStringList { "U1-1" } << "OFF" << "OFF";
    }
    void scaleNameFallback()
    {
        QFETCH(QStringList, open);
        QFETCH(QString, asked);
        QFETCH(QString, shown);
        auto control = started();
        gChOpens = open;
        // The argument alone does not make the list: the names come from gChOpens, which therefore
        // has to be set first. value(0) is used because one row has no open channel.
        control->chChange(open.value(0), true);
        QCOMPARE(control->getAllScaleName(), QStringList { "OFF" } + open);
        QSignalSpy changed(control.get(), &WaveControl::sigScaleName);
        control->setScaleName(asked);
        QCOMPARE(control->getScaleName(), shown);
        // A stand-in is only shown; the file keeps a real choice.
        QCOMPARE(savedFile().value("verticalScale").toString(),
            control->getAllScaleName().contains(asked) ? asked : QString("OFF"));
        // Announced even when nothing changed.
        control->setScaleName(asked);
        QCOMPARE(changed.count(), 2);
    }

    // Switching the shown channel off moves the scale to the first one left.
    void switchedOffScaleFallsBack()
    {
        auto control = started();
        gChOpens = QStringList { "U1-1", "U1-2" };
        control->chChange("U1-2", true);
        control->onCurrSelectChOfWave("U1-2");
        QCOMPARE(control->getScaleName(), QString("U1-2"));
        // The list is shortened before chChange reports the channel off; in the other order the
        // control would still find U1-2 open.
        gChOpens = QStringList { "U1-1" };
        control->chChange("U1-2", false);
        QCOMPARE(control->getScaleName(), QString("U1-1"));
        // Switched on again, the chosen channel's scale is back.
        gChOpens = QStringList { "U1-1", "U1-2" };
        control->chChange("U1-2", true);
        QCOMPARE(control->getScaleName(), QString("U1-2"));
        QCOMPARE(savedFile().value("verticalScale").toString(), QString("U1-2"));
    }

    void cursorTypeAndSteps()
    {
        auto control = started();
        control->setATime("A 0d 00:00:01.000");
        control->setCursorType(0);
        // Type 0 cuts the readings down to the bare letters, dropping the time set above.
        QCOMPARE(control->getATime(), QString("A"));
        QCOMPARE(control->getBTime(), QString("B"));
        QCOMPARE(savedFile().value("cursorType").toInt(), 0);

        // Steps and the always-written switches announce every time.
        QSignalSpy a(control.get(), &WaveControl::sigCursorA);
        QSignalSpy sw(control.get(), &WaveControl::sigCursorSwitch);
        QSignalSpy axis(control.get(), &WaveControl::sigDisplayAxis);
        // A step is a movement and not a state, so a second -1 counts again and cannot be dropped
        // as unchanged.
        control->setCursorA(-1);
        control->setCursorA(-1);
        control->setCursorSwitch(false);
        control->setDisplayAxis(0);
        QCOMPARE(a.count(), 2);
        QCOMPARE(sw.count(), 1);
        // Axis 0 is already set and stays silent, unlike the cursor switch, which announces false
        // although it was false before.
        QCOMPARE(axis.count(), 0);
    }

    void judgeTimeDivAtRunStart_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QString>("division");
        QTest::addColumn<QString>("after");
        // The limit at run start works from the long end: at 10ms and 50ms nothing above 1hour
        // remains, at 100ms nothing above 10hour, while 1s still allows 1day.
        QTest::newRow("10ms 1day") << 0.01 << "1day" << "1hour";
        QTest::newRow("50ms 2hour") << 0.05 << "2hour" << "1hour";
        QTest::newRow("10ms 1hour stays") << 0.01 << "1hour" << "1hour";
        QTest::newRow("100ms 12hour") << 0.1 << "12hour" << "10hour";
        QTest::newRow("1s 1day stays") << 1.0 << "1day" << "1day";
    }
    void judgeTimeDivAtRunStart()
    {
        QFETCH(double, interval);
        QFETCH(QString, division);
        QFETCH(QString, after);
        auto control = started(interval);
        // The setter accepts a division that is too long for the interval; it is shortened only by
        // JudgeTimeDiv below.
        control->setTimeDiv(division);
        QSignalSpy judged(&control->model(), &WaveModel::sigJudgeTimeDiv);
        control->model().JudgeTimeDiv();
        QCOMPARE(judged.count(), division == after ? 0 : 1);
        QCOMPARE(control->getTimeDiv(), after);
        QCOMPARE(savedFile().value("timeDiv").toString(), after);
    }

    void settingsSurviveRestart()
    {
        gChOpens = QStringList { "U1-1", "U1-2" };
        {
            // The block destroys the first control before the second is made, so the values can
            // only come back through the file.
            auto control = started();
            control->chChange("U1-1", true);
            control->setTimeDiv("2min");
            control->setDisplayAxis(2);
            control->setScaleName("U1-2");
            control->setCHLabel(false);
            control->setNumDisplayType(1);
            control->setCursorSwitch(true);
            control->setCursorType(0);
            control->setLinkageSwitch(true);
            control->saveArgs();
        }
        // As at start-up: the settings load before the units report their
        // channels.
        auto control = std::make_unique<WaveControl>();
        control->setRecordInterval(0.01);
        control->initArgs();
        // The saved U1-2 is not shown yet, although gChOpens holds it: the control looks at the
        // open channels when chChange arrives.
        QCOMPARE(control->getScaleName(), QString("OFF"));
        control->chChange("U1-1", true);
        QCOMPARE(control->getTimeDiv(), QString("2min"));
        QCOMPARE(control->getDisplayAxis(), 2);
        QCOMPARE(control->getScaleName(), QString("U1-2"));
        QCOMPARE(control->getCHLabel(), false);
        QCOMPARE(control->getNumDisplayType(), 1);
        QCOMPARE(control->getCursorSwitch(), true);
        QCOMPARE(control->getCursorType(), 0);
        QCOMPARE(control->getLinkageSwitch(), true);

        // Returns to the defaults and writes them to the file at once, as the last two checks
        // show.
        control->initProperty();
        QCOMPARE(control->getTimeDiv(), QString("10s"));
        QCOMPARE(control->getScaleName(), QString("OFF"));
        QCOMPARE(control->getCursorType(), 1);
        QCOMPARE(savedFile().value("chLabel").toBool(), true);
        QCOMPARE(savedFile().value("linkageSwitch").toBool(), false);
    }

    void defaultsWithoutFile()
    {
        auto control = started();
        QCOMPARE(control->getTimeDiv(), QString("10s"));
        QCOMPARE(control->getDisplayAxis(), 0);
        QCOMPARE(control->getAllScaleName(), QStringList { "OFF" });
        QCOMPARE(control->getScaleName(), QString("OFF"));
        QCOMPARE(control->getCHLabel(), true);
        QCOMPARE(control->getNumDisplayType(), 0);
        QCOMPARE(control->getCursorSwitch(), false);
        QCOMPARE(control->getCursorType(), 1);
        QCOMPARE(control->getLinkageSwitch(), false);
        QCOMPARE(control->getATime(), QString("A 0d 00:00:00.000"));
        // Before any record interval nothing is judged against one.
        WaveControl fresh;
        QCOMPARE(fresh.model().recordInterval(), 0.0);
    }
};

// A QCoreApplication is enough, as the control runs here with no window and a null root object.
QTEST_GUILESS_MAIN(TestWaveControl)
#include "tst_control.moc"
