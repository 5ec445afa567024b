// The unit table at start-up: the stored wireless units' rows, and a card in
// a slot that reports itself over its serial link, gets its unit object in
// the channel registry and fills its row.
#include "CardSimulator.h"
#include "HubFixture.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "model/UnitConnModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {
void writeConfig(TestRoot &root, const QString &file, const QJsonObject &obj)
{
    QDir().mkpath(root.appDir() + QStringLiteral("/config"));
    QFile f(root.appDir() + QStringLiteral("/config/") + file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(obj).toJson());
}

QJsonObject readConfig(TestRoot &root, const QString &file)
{
    QFile f(root.appDir() + QStringLiteral("/config/") + file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// The hub, the registry and the unit table wired as the unit control wires
// them, on a fresh test root.
struct Table
{
    HubFixture hub;
    std::unique_ptr<ChannelModel> registry;
    std::unique_ptr<UnitConnModel> table;

    void build()
    {
        QVERIFY(hub.hub());
        registry.reset(new ChannelModel);
        table.reset(new UnitConnModel);
        table->setChannelModel(registry.get());
        QObject::connect(table.get(), &UnitConnModel::sigUnitConnChange, registry.get(),
            &ChannelModel::onUnitConnChange);
    }
    ~Table()
    {
        // Both go before the hub that knows them.
        table.reset();
        registry.reset();
    }
};
} // namespace

class TestUnitTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The wireless link's server stays on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
    }

    // A card answers the start-up query with its model: a module model gets
    // its unit object and a filled "Direct" row; any other is ignored and
    // its row stays blank.
    void cardReport_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("unitClass"); // empty: no unit object
        QTest::addColumn<int>("boardType");
        QTest::newRow("30 channels") << QByteArray("M4180") << "M4180Module" << 0;
        QTest::newRow("15 channels") << QByteArray("M4181") << "M4181Module" << 2;
        QTest::newRow("unknown model") << QByteArray("XYZ") << QString() << -1;
    }
    void cardReport()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, unitClass);
        QFETCH(int, boardType);

        Table t;
        CardSimulator card(t.hub.root().rootDir(), 0); // "Unit1"
        CardSimulator::Info info;
        info.model = model;
        info.serial = "5550123";
        card.setInfo(info);
        QVERIFY(card.start());
        t.build();
        QSignalSpy rows(t.table.get(), &UnitConnModel::sigOnlyUnit);
        QSignalSpy reports(t.table.get(), &UnitConnModel::sigUnitConnChange);
        if (unitClass.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addDirect: no card unit"));

        const QJsonArray initial = t.table->initDirect();
        QCOMPARE(initial.size(), 11);
        QCOMPARE(initial.at(0).toObject().value("no").toString(), QString("Unit1"));
        QCOMPARE(initial.at(10).toObject().value("no").toString(), QString("Remote7"));

        if (unitClass.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(reports.isEmpty());
            QVERIFY(rows.isEmpty());
            QVERIFY(!t.registry->modualMessage(1));
            QCOMPARE(t.table->getUnitList().at(0).toObject(), UnitConnModel::initListRow("Unit1"));
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, 30000);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).value<ushort>(), ushort(1));
        QCOMPARE(reports.at(0).at(1).value<ushort>(), ushort(boardType));
        QCOMPARE(reports.at(0).at(2).toBool(), true);

        const QSharedPointer<UnitBase> unit = t.registry->modualMessage(1);
        QVERIFY(unit);
        QCOMPARE(unit->metaObject()->className(), unitClass.toLatin1().constData());
        QCOMPARE(readConfig(t.hub.root(), "channel.conf").value("Unit1").toInt(-1), boardType);

        const QJsonObject row = t.table->getUnitList().at(0).toObject();
        QCOMPARE(rows.at(0).at(0).toJsonObject(), row);
        QCOMPARE(row.value("no").toString(), QString("Unit1"));
        QCOMPARE(row.value("model").toString(), QString::fromLatin1(model));
        QCOMPARE(row.value("serial").toString(), QString("5550123"));
        QCOMPARE(row.value("status").toString(), QString("Direct"));
        QCOMPARE(row.value("state").toBool(), true);
        QCOMPARE(row.value("filter").toString(), unit->currentFilterData());
        const QJsonArray update = row.value("update").toArray();
        QVERIFY(!update.isEmpty());
        QVERIFY(update.contains(row.value("updateVal")));
        QCOMPARE(row.value("updateVal").toString(), unit->sampleIntervalLabel());
        // The other rows stay as they were.
        for (int i = 1; i < 11; ++i)
            QCOMPARE(t.table->getUnitList().at(i), initial.at(i));
    }

    // A stored wireless unit has its row and a place in the delete list
    // from the start; the other wireless rows are blank.
    void storedWirelessRows()
    {
        Table t;
        const QJsonObject stored { { "no", "Remote2" }, { "model", "M5180" }, { "ch", "30" },
            { "name", "Tank" }, { "serial", "7001" }, { "version", "1.2" }, { "state", true } };
        writeConfig(t.hub.root(), "wireless.conf", QJsonObject { { "Remote2", stored } });
        t.build();
        QSignalSpy deleteList(t.table.get(), &UnitConnModel::sigDeleteList);

        const QJsonArray rows = t.table->initDirect();
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows, t.table->getUnitList());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                rows.at(i).toObject(), UnitConnModel::initListRow(QString("Unit%1").arg(i + 1)));
        for (int n = 1; n <= 7; ++n) {
            const QJsonObject row = rows.at(n + 3).toObject();
            if (n != 2) {
                QCOMPARE(row, UnitConnModel::initListRow(QString("Remote%1").arg(n)));
                continue;
            }
            // The link's record (not yet connected), completed.
            QJsonObject expected = t.hub.hub()->getWirelessUnitMsg(1);
            QCOMPARE(expected.value("serial").toString(), QString("7001"));
            expected.insert("filter", "-");
            expected.insert("updateVal", "-");
            expected.insert("status", "Remote");
            expected.insert("update", "");
            QCOMPARE(row, expected);
        }
        QCOMPARE(t.table->getDeleteList(), QStringList { "Remote2" });
        QCOMPARE(deleteList.count(), 7);
    }
};

QTEST_MAIN(TestUnitTable)
#include "tst_unittable.moc"
