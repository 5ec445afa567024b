// The PC and the server settings snapshots, built from the real controls
// and units: compact JSON as the links send it, compared with golden files
// (tests/rpc/golden; KORVANTA_WRITE_GOLDEN=1 rewrites them after a wanted
// change, to be read over before committing).
#include "CodecRig.h"
#include "ModelBase.h"
#include "iceconnlib.h"
#include "icekesplib.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryFile>
#include <QtConcurrent>
#include <QtTest>

namespace {

QByteArray compact(const QJsonObject &doc)
{
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// Empty when `doc` equals the golden file `name`; else what differs.
QString goldenDiff(const QJsonObject &doc, const QString &name)
{
    const QString file = QStringLiteral(KORVANTA_GOLDEN_DIR "/") + name;
    if (qEnvironmentVariableIsSet("KORVANTA_WRITE_GOLDEN")) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(compact(doc) + '\n') < 0)
            return QStringLiteral("cannot write ") + file;
        return QString();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("no golden file ") + file;
    const QJsonObject golden = QJsonDocument::fromJson(in.readAll()).object();
    if (golden == doc)
        return QString();
    // Kept for a person to compare, under a name of this run's own: two
    // suites side by side never write one file.
    QTemporaryFile out(QDir::temp().filePath(QStringLiteral("actual-XXXXXX-") + name));
    out.setAutoRemove(false);
    if (out.open())
        out.write(compact(doc) + '\n');
    const QString actual = out.fileName();
    const QStringList differing = differences(golden, doc);
    return QStringLiteral("%1 differs in %2; actual in %3")
        .arg(name, differing.join(QStringLiteral(", ")), actual);
}

} // namespace

class TestSnapshots : public QObject
{
    Q_OBJECT
    std::unique_ptr<CodecRig> mRig;

    QJsonObject pc() { return mRig->pcPack()->getAllArgs(); }
    QJsonObject server() { return mRig->serverPack()->getAllArgs(); }

    bool startRig(bool withCard)
    {
        mRig.reset();
        mRig.reset(new CodecRig);
        if (!mRig->start(withCard))
            return false;
        // The batteries as the golden files have them: mains, both empty.
        ScreenControl &screen = mRig->controls->screen;
        screen.setPollInterval(3600 * 1000);
        screen.setIsBattery1(false);
        screen.setBatteryVal1(0);
        screen.setBatteryVal2(0);
        return true;
    }

private slots:
    void cleanupTestCase() { mRig.reset(); }

    // No card or wireless unit: the pulse and wave-math units only.
    void noUnit()
    {
        QVERIFY(startRig(false));
        const QJsonObject pcDoc = pc();
        const QJsonObject serverDoc = server();
        const QStringList five = {"Pulse", "Pulse-general", "WaveMath", "WaveMath-general", "gChOpens"};
        QCOMPARE(pcDoc.value("unitChData").toObject().keys(), five);
        QString diff = goldenDiff(pcDoc, QStringLiteral("pc-nounit.json"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = goldenDiff(serverDoc, QStringLiteral("server-nounit.json"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // With the card in slot 1: every member of both tables, spelt and typed
    // as stored; a second call gives the same document.
    void withUnit1()
    {
        QVERIFY(startRig(true));
        const QJsonObject pcDoc = pc();
        const QJsonObject serverDoc = server();
        QString diff = goldenDiff(pcDoc, QStringLiteral("pc-unit1.json"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = goldenDiff(serverDoc, QStringLiteral("server-unit1.json"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(pc(), pcDoc);
        QCOMPARE(server(), serverDoc);
    }

    void battery_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("text");
        QTest::newRow("both empty") << 0 << 0 << "0;0";
        QTest::newRow("two levels") << 85 << 100 << "85;100";
    }
    void battery()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, text);
        ScreenControl &screen = mRig->controls->screen;
        screen.setBatteryVal1(first);
        screen.setBatteryVal2(second);
        const QJsonObject device = server().value("deviceMsg").toObject();
        screen.setBatteryVal1(0);
        screen.setBatteryVal2(0);
        QCOMPARE(device.value("battery").toString(), text);
    }

    // A unit that leaves the registry between two calls is gone from the
    // second; nothing else of the document changes.
    void unitDropped()
    {
        const QJsonObject before = server().value("unitChData").toObject();
        QVERIFY(before.contains("Unit1"));
        mRig->registry().onUnitConnChange(1, 0, false);
        QJsonObject expected = before;
        expected.remove("Unit1");
        expected.remove("Unit1-general");
        QCOMPARE(server().value("unitChData").toObject(), expected);
        QCOMPARE(pc().value("unitChData").toObject(), expected);
        mRig->registry().onUnitConnChange(1, 0, true);
    }

    // The server link's connect task asks for the serial number on a pool
    // thread: it gets the number the system information set last.
    void serialNumberOnPool()
    {
        KespPack *pack = mRig->serverPack();
        mRig->controls->message.setSerialNumber(QStringLiteral("KV2612001"));
        QCOMPARE(QtConcurrent::run([pack] { return pack->SerialNumber(); }).result(),
            QStringLiteral("KV2612001"));
        QCOMPARE(pack->getChannelControl(), &mRig->registry());
    }

    // Every slot filled (four cards, seven wireless units: 368 channels with
    // the pulse and wave-math units), every channel on: both snapshots, and
    // so a settings document of their size, fit what the links accept.
    void fullInstrumentFitsTheLinks()
    {
        ChannelModel &registry = mRig->registry();
        for (quint16 slot = 1; slot <= 4; ++slot)
            registry.onUnitConnChange(slot, 0, true);
        for (quint16 id = 5; id <= 11; ++id)
            registry.onUnitConnChange(id, 1, true);
        const QMap<QString, bool> channels = channelsSnapshot();
        QCOMPARE(channels.size(), 368);
        for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
            const QString unit = ModelBase::unitIdToUnitName(quint16(ModelBase::chNameToUnitId(it.key())));
            registry.listValChange(unit, it.key(), QStringLiteral("switch"), true, false);
        }
        QCOMPARE(gChOpens.size(), 368);

        const int pcSize = compact(pc()).size();
        const int serverSize = compact(server()).size();
        qInfo("compact sizes, fully equipped: PC snapshot %d bytes, server snapshot %d bytes",
            pcSize, serverSize);
        QVERIFY(pcSize < IceConnLib::MessageSizeMaxKiB * 1024);
        QVERIFY(serverSize < IceKespLib::MessageSizeMaxKiB * 1024);
    }
};

QTEST_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
