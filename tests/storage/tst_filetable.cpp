// The file table model: rows changed silently and published by redraw, the
// five roles, the lookups by row, and a QML list on the model as start-up
// publishes it.
#include "AppControls.h"
#include "model/FileTableModel.h"

#include "HubFixture.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using Rows = QList<QList<QVariant>>;

namespace {

// Fields stand in the order of the roles ico, name, size, type and date. The icon stays an unset
// QVariant, since no test here looks at it.
QList<QVariant> row(const QString &name, const QString &type = QStringLiteral("csv"))
{
    return { QVariant(), name, QStringLiteral("1KB"), type, QStringLiteral("2024-05-01 10:00:00") };
}

// The delegate item `name` of a list, searched among the items below it.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    // The search goes depth first through all levels, because a ListView parents its delegates to
    // an inner content item and not to itself.
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Reads through data() and not getName(), so it also sees rows that were changed but not yet
// redrawn. An invalid value turns into an empty string.
QStringList namesInRoles(const FileTableModel &model)
{
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names << model.data(model.index(i), FileTableModel::NameRole).toString();
    return names;
}

} // namespace

class TestFileTable : public QObject
{
    Q_OBJECT

private slots:
    void edgeCases_data();
    void edgeCases();
    void invalidIndexes();
    void qmlList();
};

void TestFileTable::edgeCases_data()
{
    // A fresh model; `published` rows are handed over and redrawn first
    // (none: the model was never redrawn). Then the step runs, and what the
    // view was told, `length` and the lookups are compared.
    QTest::addColumn<Rows>("published");
    QTest::addColumn<QString>("step");  // changeData, headInsert+redraw, setLength, none
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("resets");
    QTest::addColumn<int>("lengthSignals");
    QTest::addColumn<int>("ownDataChanged");
    // The order is name 0, type 0, name 1, type 1; a row that is not there gives empty strings.
    QTest::addColumn<QStringList>("lookups");  // getName/getType of rows 0 and 1
    QTest::addColumn<QStringList>("names");    // role "name" of every row, "" when invalid

    // The roles already deliver a and b, but length stays 0 and getName and getType find nothing
    // until a first redraw.
    QTest::newRow("before the first redraw nothing is looked up")
        << Rows {} << "changeData" << Rows { row("a"), row("b") } << 0 << 0 << 0 << 0
        << QStringList { "", "", "", "" } << QStringList { "a", "b" };
    // After one redraw the lookups follow the new rows at once: getName(1) gives b although the
    // published length is still 1.
    QTest::newRow("changed without redraw: the view keeps the old rows")
        << Rows { row("old") } << "changeData" << Rows { row("a"), row("b") } << 1 << 0 << 0 << 0
        << QStringList { "a", "csv", "b", "csv" } << QStringList { "a", "b" };
    QTest::newRow("the same length again tells nothing")
        << Rows { row("a"), row("b") } << "setLength" << Rows {} << 2 << 0 << 0 << 0
        << QStringList { "a", "csv", "b", "csv" } << QStringList { "a", "b" };
    // The two ways of reading differ here: getName and getType still find fields 1 and 3, while
    // data() refuses the row for each role. The row counts towards the length all the same.
    QTest::newRow("a row of four fields shows nothing")
        << Rows { { QVariant(), "short", "1KB", "csv" } } << "none" << Rows {} << 1 << 0 << 0 << 0
        << QStringList { "short", "csv", "", "" } << QStringList { "" };
    // The length goes from 2 to 3 with a single reset, a single lengthChanged and a single
    // dataChanged.
    QTest::newRow("a new folder on top")
        << Rows { row("a"), row("b") } << "headInsert+redraw" << Rows { row("new", "Folder") } << 3
        << 1 << 1 << 1 << QStringList { "new", "Folder", "a", "csv" }
        << QStringList { "new", "a", "b" };
    QTest::newRow("emptied and redrawn")
        << Rows { row("a") } << "clear+redraw" << Rows {} << 0 << 1 << 1 << 1
        << QStringList { "", "", "", "" } << QStringList {};
}

// The spies are compared as exact counts, so a signal too many fails just as a missing one does.
void TestFileTable::edgeCases()
{
    QFETCH(Rows, published);
    QFETCH(QString, step);
    QFETCH(Rows, rows);
    QFETCH(int, length);
    QFETCH(int, resets);
    QFETCH(int, lengthSignals);
    QFETCH(int, ownDataChanged);
    QFETCH(QStringList, lookups);
    QFETCH(QStringList, names);

    FileTableModel model;
    // Attached before the first change, so it checks the model's signals and indexes during
    // publishing too, and reports a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // 256 is Qt::UserRole; the five roles follow it without a gap, which the loop from 256 to 260
    // below relies on.
    const QHash<int, QByteArray> roles { { 256, "ico" }, { 257, "name" }, { 258, "size" },
        { 259, "type" }, { 260, "date" } };
    QCOMPARE(model.roleNames(), roles);
    QCOMPARE(model.length(), 0);
    if (!published.isEmpty()) {
        model.changeData(published);
        model.redraw();
    }

    // The spies start only after the initial redraw, so the signals of publishing are not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy lengthChanged(&model, &FileTableModel::lengthChanged);
    // QOverload<> picks the model's own signal without arguments; QAbstractItemModel has a
    // dataChanged with arguments as well.
    QSignalSpy dataChanged(&model, QOverload<>::of(&FileTableModel::dataChanged));
    // A step matching no branch, such as "none", leaves the model as it was published.
    if (step == QLatin1String("changeData")) {
        model.changeData(rows);
    } else if (step == QLatin1String("setLength")) {
        model.setLength(model.length());
    } else if (step == QLatin1String("headInsert+redraw")) {
        model.headInsertData(rows.value(0));
        model.redraw();
    } else if (step == QLatin1String("clear+redraw")) {
        model.clear();
        model.redraw();
    }

    QCOMPARE(model.length(), length);
    QCOMPARE(reset.size(), resets);
    // Rows are published by a model reset, never by row insertion, even when one was put on top.
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(lengthChanged.size(), lengthSignals);
    QCOMPARE(dataChanged.size(), ownDataChanged);
    QCOMPARE((QStringList { model.getName(0), model.getType(0), model.getName(1), model.getType(1) }),
        lookups);

    // ignoreMessage covers one message and fails the test if it does not come, so it is set once
    // for each data() call on the short row: here for the name, below for each of the five roles.
    if (names.contains(QString()))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^data 4 ")));
    QCOMPARE(namesInRoles(model), names);
    if (names.contains(QString())) {
        for (int role = 256; role <= 260; ++role) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^data 4 ")));
            QVERIFY(!model.data(model.index(0), role).isValid());
        }
    }
}

// One published row makes index 1 the first row past the end, and 261 is the first role past the
// date.
void TestFileTable::invalidIndexes()
{
    FileTableModel model;
    model.changeData({ row("a") });
    model.redraw();
    QVERIFY(!model.data(QModelIndex(), FileTableModel::NameRole).isValid());
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(0), 261).isValid());
    QCOMPARE(model.getName(-1), QString());
    QCOMPARE(model.getName(1), QString());
    QCOMPARE(model.data(model.index(0), FileTableModel::DateRole).toString(),
        QStringLiteral("2024-05-01 10:00:00"));
}

void TestFileTable::qmlList()
{
    // The page keeps the Connections syntax of the board's Qt 5.12, which
    // 5.15 calls deprecated; that note is no fault of the page.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    HubFixture hub;
    AppControls controls;
    controls.setContextModels();
    // Errors in bindings do not make create() fail; they arrive as engine warnings, so they are
    // collected and checked at the end.
    QList<QQmlError> warnings;
    connect(&controls.engine, &QQmlEngine::warnings, this,
        [&warnings](const QList<QQmlError> &list) { warnings << list; });

    // The page uses this single shared instance, so the rows set here are the ones the ListView
    // shows.
    FileTableModel *model = FileTableModel::getInstance();
    QCOMPARE(controls.engine.rootContext()->contextProperty(QStringLiteral("FileTableModel"))
                 .value<QObject *>(),
        model);
    model->changeData({ row("a"), row("b") });
    model->redraw();

    QQmlComponent component(&controls.engine);
    // The delegates carry the object name "row" plus their index, which is how findItem gets at
    // them.
    component.setData(R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 300; height: 300; visible: true
    property int changes: 0
    property alias list: list
    ListView {
        id: list
        anchors.fill: parent
        model: FileTableModel
        delegate: Text { objectName: "row" + index; text: name + "." + type; height: 20 }
    }
    Connections {
        target: FileTableModel
        onDataChanged: changes = changes + 1
    }
}
)",
        QUrl(QStringLiteral("qrc:/tst_filetable.qml")));
    // Declared after the engine's owner and the component, so the window is destroyed before both.
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    auto *list = window->property("list").value<QQuickItem *>();
    QVERIFY(list);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 2, 30000);

    // Silent changes stay unseen until the redraw.
    model->headInsertData(row("new", "Folder"));
    // Runs the event loop for a while, so that a wrongly sent update would have time to reach the
    // page.
    QTest::qWait(50);
    QCOMPARE(list->property("count").toInt(), 2);
    QCOMPARE(window->property("changes").toInt(), 0);

    model->redraw();
    // Read without waiting: the QML handler runs inside redraw(), once for each dataChanged.
    QCOMPARE(window->property("changes").toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 3, 30000);
    // Wait for the delegate to exist first, since the next check reads a property of the item
    // found.
    QTRY_VERIFY_WITH_TIMEOUT(findItem(list, QStringLiteral("row0")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(findItem(list, QStringLiteral("row0"))->property("text").toString(),
        QStringLiteral("new.Folder"), 30000);
    QCOMPARE(model->length(), 3);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));

    // The instance outlives this test, so it is left without rows.
    model->clear();
    model->redraw();
}

// A window is opened, so this needs a GUI application and not the guiless main.
QTEST_MAIN(TestFileTable)
#include "tst_filetable.moc"
