// The main screen's alarm list page, MainComponent/Warning.qml, on a real
// AlarmControl, inside a window that offers what the root window offers
// its pages (`root.font`, the signal "clearalarm()").
#include "control/AlarmControl.h"
#include "control/ScreenControl.h"

#include "TestRoot.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
const char *WindowQml = "import QtQuick 2.12\n"
                        "import QtQuick.Window 2.12\n"
                        "Window {\n"
                        "    id: root\n"
                        "    width: 1000; height: 600; visible: true\n"
                        "    property string font: \"Sans\"\n"
                        "    property int clears: 0\n"
                        "    signal clearalarm()\n"
                        "    onClearalarm: clears++\n"
                        "    Loader { anchors.fill: parent;"
                        " source: \"qrc:/ui/MainComponent/Warning.qml\" }\n"
                        "}\n";

// Collects the non-empty "text" values of everything below an item, depth first, without the item
// itself. property() gives an invalid variant for items that have no such property, so plain
// rectangles and layouts are skipped but still searched.
QStringList textsBelow(QQuickItem *item)
{
    QStringList texts;
    for (QQuickItem *child : item->childItems()) {
        const QVariant text = child->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            texts << text.toString();
        texts << textsBelow(child);
    }
    return texts;
}
} // namespace

// Each test gets its own root, controls, engine and window, built in init() and torn down in
// cleanup(). A test feeds the controls from C++, then finds the page's items by objectName and
// compares what they show. QML warnings are gathered throughout and fail the test at the end, even
// if its own checks passed.
class TestWarning : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> mRoot;
    std::unique_ptr<AlarmControl> mAlarm;
    std::unique_ptr<ScreenControl> mScreen;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    // Owned here: create() hands its object to the caller, so cleanup() deletes it.
    QQuickWindow *mWindow = nullptr;
    QStringList mWarnings;

    // Pages come through a Loader: search the item tree, not QObject children.
    static QQuickItem *findItem(QQuickItem *in, const QString &name)
    {
        // Depth first, the first match wins; null when the name is nowhere below.
        for (QQuickItem *child : in->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name)
    {
        return findItem(mWindow->contentItem(), QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        mRoot.reset(); // the environment of an earlier root goes first
        mRoot.reset(new TestRoot);
        mAlarm.reset(new AlarmControl);
        mScreen.reset(new ScreenControl);
        mEngine.reset(new QQmlApplicationEngine);
        mWarnings.clear();
        // Connected before the window is created, so warnings from loading the page count too.
        connect(mEngine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                mWarnings << e.toString();
        });
        // Both names must be in the context before create(), because the page's bindings look them
        // up as soon as they are evaluated.
        mEngine->rootContext()->setContextProperty("AlarmControl", mAlarm.get());
        mEngine->rootContext()->setContextProperty("ScreenControl", mScreen.get());
        QQmlComponent component(mEngine.get());
        component.setData(WindowQml, QUrl());
        mWindow = qobject_cast<QQuickWindow *>(component.create());
        QVERIFY2(mWindow, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(mWindow));
        // The window can be exposed before the Loader has its page; finding one of the page's
        // items shows that it has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(item("alarmClear"), 30000);
    }
    void cleanup()
    {
        // The window goes before the engine and the controls, so no binding is left to read a
        // control that is gone. The warnings are checked last to include those of the teardown.
        delete mWindow;
        mWindow = nullptr;
        mEngine.reset();
        mScreen.reset();
        mAlarm.reset();
        mRoot.reset();
        QVERIFY2(mWarnings.isEmpty(), qPrintable(mWarnings.join('\n')));
    }

    void numbersShowTheirState()
    {
        QQuickItem *alm1 = item("alarmLabel1");
        QQuickItem *alm2 = item("alarmLabel2");
        QVERIFY(alm1 && alm2);
        // The idle colour is taken from the page rather than written here, so only the alarm
        // colour is fixed by this test.
        const QColor idle = alm1->property("color").value<QColor>();
        QCOMPARE(alm2->property("color").value<QColor>(), idle);
        mAlarm->setAlarmState({ true, false, false, false, false, false, false, false });
        QCOMPARE(alm1->property("color").value<QColor>(), QColor("#E71F19"));
        QCOMPARE(alm2->property("color").value<QColor>(), idle);

        QCOMPARE(item("alarmCond3")->property("text").toString(), QStringLiteral("OR"));
        // Entry 0 belongs to alarm 1, so the 1 at index 2 turns alarmCond3 to "AND", while the 0
        // beside it leaves alarmCond2 at "OR".
        mAlarm->setAlarmCond({ 0, 0, 1, 0, 0, 0, 0, 0 });
        QCOMPARE(item("alarmCond3")->property("text").toString(), QStringLiteral("AND"));
        QCOMPARE(item("alarmCond2")->property("text").toString(), QStringLiteral("OR"));
    }

    void rowsFillTheTable()
    {
        QQuickItem *rows = item("alarmRows");
        QVERIFY(rows);
        QCOMPARE(rows->property("count").toInt(), 0);
        QJsonArray list;
        // An alarm without a release yet has an empty stopTime.
        list.append(QJsonObject { { "id", 2 }, { "alarm", "ALM3" }, { "chName", "U1-2" },
            { "error", "window" }, { "startTime", "0d 00:00:01.000" }, { "stopTime", "" } });
        list.append(QJsonObject { { "id", 1 }, { "alarm", "ALM1" }, { "chName", "U1-1" },
            { "error", "level" }, { "startTime", "0d 00:00:00.010" },
            { "stopTime", "0d 00:00:00.500" } });
        mAlarm->setAlarmMessage(list);
        QTRY_COMPARE_WITH_TIMEOUT(rows->property("count").toInt(), 2, 30000);
        // The count can be right before the row items exist, so the test waits for a text of the
        // second row before it reads them all.
        QTRY_VERIFY_WITH_TIMEOUT(textsBelow(rows).contains("0d 00:00:00.500"), 30000);
        const QStringList texts = textsBelow(rows);
        // The page turns the numeric id into text and shows the error "window" as "Window".
        for (const char *text : { "2", "ALM3", "U1-2", "Window", "0d 00:00:01.000", "1", "ALM1",
                 "U1-1", "Level", "0d 00:00:00.010" })
            QVERIFY2(texts.contains(text), text);
        // The headers of the six columns.
        const QStringList page = textsBelow(mWindow->contentItem());
        for (const char *title : { "NO.", "ALM", "Channel", "Error", "Occurrence Time",
                 "Release Time", "Display Alarms", "Alarm Clear" })
            QVERIFY2(page.contains(title), title);
    }

    void clearButtonEmitsTheRootSignal()
    {
        QQuickItem *button = item("alarmClear");
        // mouseClick() takes window coordinates, so the middle of the button is mapped from its
        // own coordinates to the scene.
        const QPointF centre
            = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(mWindow->property("clears").toInt(), 1, 30000);
    }

    // The choice goes to the main screen's alarm display once the screen
    // control has it; until then it is shown disabled on "All".
    void displayChoice()
    {
        QQuickItem *choice = item("displayAlarms");
        QVERIFY(choice);
        // indexOfProperty() gives -1 for a property the class does not declare, which selects the
        // check for the disabled state.
        if (mScreen->metaObject()->indexOfProperty("alarmDisplay") < 0) {
            QVERIFY(!choice->isEnabled());
            QCOMPARE(choice->property("currentIndex").toInt(), 0);
            return;
        }
        QVERIFY(choice->isEnabled());
        mScreen->setProperty("alarmDisplay", 3);
        QCOMPARE(choice->property("currentIndex").toInt(), 3);
    }
};

QTEST_MAIN(TestWarning)
#include "tst_warning.moc"
