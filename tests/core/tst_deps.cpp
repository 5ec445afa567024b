// Each third-party dependency is linked and does one real thing, so a broken
// install shows up here and not in the middle of a feature.
#include <Ice/Ice.h>
#include <qcustomplot.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// A failed check returns from its own slot only, so the slots for the other libraries still run.
class TestDeps : public QObject
{
    Q_OBJECT
private slots:
    void ice()
    {
        Ice::CommunicatorPtr communicator = Ice::initialize();
        // Port 0 lets the system choose a free port, so one already in use cannot fail the test.
        Ice::ObjectAdapterPtr adapter =
            communicator->createObjectAdapterWithEndpoints("deps", "tcp -h 127.0.0.1 -p 0");
        adapter->activate();
        QVERIFY(!adapter->getEndpoints().empty());
        communicator->destroy();
    }

    void mupdf()
    {
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
        QVERIFY(ctx);
        fz_pixmap *pix = nullptr;
        // MuPDF raises errors by a long jump to the enclosing fz_try, so a call that can fail has
        // to stand inside one.
        fz_try(ctx) pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), 4, 3, nullptr, 0);
        fz_catch(ctx) QFAIL("fz_new_pixmap failed");
        QCOMPARE(fz_pixmap_width(ctx, pix), 4);
        fz_drop_pixmap(ctx, pix);
        fz_drop_context(ctx);
    }

    void qcustomplot()
    {
        QCustomPlot plot;
        plot.addGraph();
        plot.graph(0)->setData({0, 1, 2}, {1, 4, 9});
        // Fits the axes to the data: keys 0 to 2 give the x axis an upper end of 2.0.
        plot.rescaleAxes();
        QCOMPARE(plot.graph(0)->data()->size(), 3);
        QCOMPARE(plot.xAxis->range().upper, 2.0);
    }

    void sqlite()
    {
        QTemporaryDir dir;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "deps");
            db.setDatabaseName(dir.filePath("t.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE t (v INTEGER)"));
            QVERIFY(q.prepare("INSERT INTO t VALUES (?)"));
            q.addBindValue(5);
            QVERIFY(q.exec());
        }
        // A connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more,
        // hence the inner block around db and q.
        QSqlDatabase::removeDatabase("deps");
    }

    void qmlModules()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.12\n"
                          "import QtQuick.Window 2.12\n"
                          "import QtQuick.Layouts 1.12\n"
                          "import QtQuick.Controls 2.12\n"
                          "import QtQuick.Shapes 1.12\n"
                          "import QtGraphicalEffects 1.12\n"
                          "import QtQuick.Dialogs 1.3\n"
                          "Item { Button { text: \"ok\" } }\n",
                          QUrl());
        // With a module missing, create() returns null and errorString() tells which import
        // failed. Declared after the engine, the object is destroyed before it.
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }
};

QTEST_MAIN(TestDeps)
#include "tst_deps.moc"
