// The operation screens' control: the numerical table kept in
// "config/operation.conf" (unit and channel choices do not survive a
// restart), the wave-math channels kept in the wave unit's file, and the
// values from outside that must change nothing.
#include "control/ChannelControl.h"
#include "control/OperationControl.h"

#include "FileWrites.h"
#include "Globals.h"
#include "HubFixture.h"
#include "WiredControl.h"
#include "base/UnitBase.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

namespace {
// What the control connects to, as the root window declares it.
const char *RootQml = "import QtQml 2.12\n"
                      "QtObject {\n"
                      "    signal numericalchange(var index, var label, var price)\n"
                      "    signal waveformchange(string name, string label, var val)\n"
                      "    signal operationcontrol(bool state)\n"
                      "}\n";
} // namespace

class TestOperationControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubFixture> f;

    // The control and its peers wired as start-up wires them, on a registry
    // with a card in slot 1 whose first two channels are on.
    struct Wired : WiredControl<OperationControl>
    {
        Wired()
            : WiredControl(RootQml, [](ChannelModel &registry) {
                registry.setChSwitch("U1-1", true);
                registry.setChSwitch("U1-2", true);
            })
        {
        }
        UnitBase *wave() { return channel.mChannelModel.modualMessage(12).data(); }
        WaveClacArgs &args(const char *ch) { return *wave()->channelMessage(ch)->waveArgs; }
    };

    QJsonObject config(const QString &name)
    {
        return QJsonDocument::fromJson(readBytes(f->root().appDir() + "/config/" + name)).object();
    }

private slots:
    void init()
    {
        f.reset(new HubFixture);
        QVERIFY(f->hub());
    }
    void cleanup() { f.reset(); }

    // A row restricted to one unit's channel applies to "ALL CH" after a
    // restart; its type, threshold and method stay.
    void rowsAfterRestart()
    {
        {
            Wired w;
            OperationControl &c = w.control;
            c.mOperationModel.chChange(
                { { "Unit2", { "U2-1", "U2-2", "U2-3" } } }, QStringList { "Unit2" });
            QCOMPARE(c.getAllUnitName(), (QStringList { "ALL CH", "Unit2" }));
            QSignalSpy row(&c, &OperationControl::sigNumericalCalcRow);
            emit c.sigTestState(false);
            c.onNumClacChange(1, "type", 9);
            c.onNumClacChange(1, "targetUnit", 1);
            c.onNumClacChange(1, "targetChName", 2);
            c.onNumClacChange(1, "threshold", 2.5);
            c.onNumClacChange(2, "type", 7);
            c.onNumClacChange(2, "method", 2);
            QCOMPARE(row.count(), 6);
            QCOMPARE(c.mOperationModel.numArgs(0).targetChName, QStringLiteral("U2-3"));
            const QJsonObject first
                = config("operation.conf").value("numCalcTable").toArray().at(0).toObject();
            QCOMPARE(first.value("targetUnit").toInt(), 1);
            QCOMPARE(first.value("targetChName").toInt(), 2);
            QCOMPARE(first.value("threshold").toDouble(), 2.5);
            QCOMPARE(c.getNumericalCalcRow(), c.getNumericalCalc().at(1).toObject());
        }
        Wired again;
        const NumericalArgs first = again.control.mOperationModel.numArgs(0);
        QCOMPARE(first.type, 9);
        QCOMPARE(first.threshold, 2.5);
        QCOMPARE(first.targetUnit, QStringLiteral("ALL CH"));
        QVERIFY(first.targetChName.isEmpty());
        const NumericalArgs second = again.control.mOperationModel.numArgs(1);
        QCOMPARE(second.type, 7);
        QCOMPARE(second.method, 2);
        QCOMPARE(again.control.getNumericalCalc().at(0).toObject().value("targetUnit").toInt(), 0);

        // The factory settings show ten rows of "OFF" while the file keeps
        // the table until the next edit.
        again.control.initProperty();
        QCOMPARE(again.control.mOperationModel.numArgs(0).type, 0);
        QCOMPARE(config("operation.conf")
                     .value("numCalcTable")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("type")
                     .toInt(),
            9);
    }

    // Values from outside that index nothing or are no numbers: refused,
    // nothing changes and nothing is written.
    void refusedEdits_data()
    {
        QTest::addColumn<QVariant>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("row 0") << QVariant(0) << "type" << QVariant(3);
        QTest::newRow("row 11") << QVariant(11) << "type" << QVariant(3);
        QTest::newRow("row as text") << QVariant("x") << "type" << QVariant(3);
        QTest::newRow("type 14") << QVariant(1) << "type" << QVariant(14);
        QTest::newRow("type -1") << QVariant(1) << "type" << QVariant(-1);
        QTest::newRow("type 2.5") << QVariant(1) << "type" << QVariant(2.5);
        QTest::newRow("unit -1") << QVariant(1) << "targetUnit" << QVariant(-1);
        QTest::newRow("unit beyond the list") << QVariant(1) << "targetUnit" << QVariant(2);
        QTest::newRow("channel of ALL CH") << QVariant(1) << "targetChName" << QVariant(0);
        QTest::newRow("method 4") << QVariant(1) << "method" << QVariant(4);
        QTest::newRow("threshold NaN")
            << QVariant(1) << "threshold" << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("threshold infinite")
            << QVariant(1) << "threshold" << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("threshold text") << QVariant(1) << "threshold" << QVariant("abc");
    }
    void refusedEdits()
    {
        QFETCH(QVariant, row);
        QFETCH(QString, label);
        QFETCH(QVariant, value);
        Wired w;
        OperationControl &c = w.control;
        c.mOperationModel.chChange({ { "Unit2", { "U2-1" } } }, QStringList { "Unit2" });
        c.onNumClacChange(1, "type", 9);
        const QByteArray file = readBytes(f->root().appDir() + "/config/operation.conf");
        QSignalSpy rowSignal(&c, &OperationControl::sigNumericalCalcRow);
        c.onNumClacChange(row, label, value);
        QCOMPARE(rowSignal.count(), 0);
        QCOMPARE(readBytes(f->root().appDir() + "/config/operation.conf"), file);
        const NumericalArgs first = c.mOperationModel.numArgs(0);
        QCOMPARE(first.type, 9);
        QCOMPARE(first.targetUnit, QStringLiteral("ALL CH"));
        QCOMPARE(first.threshold, 0.0);
        QCOMPARE(first.method, 0);
    }

    // Wave-channel edits that name no colour, no type or no number change
    // nothing, the record and the file alike.
    void refusedWaveEdits_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("colour") << "Color" << QVariant("no-such-colour");
        QTest::newRow("type 5") << "Formula Type" << QVariant(5);
        QTest::newRow("type -1") << "Formula Type" << QVariant(-1);
        QTest::newRow("upper NaN") << "Upper" << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("lower infinite")
            << "Lower" << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("empty four-arithmetic formula") << "Formula" << QVariant("");
    }
    void refusedWaveEdits()
    {
        QFETCH(QString, label);
        QFETCH(QVariant, value);
        Wired w;
        const QJsonObject before = w.wave()->saveArgs("W6");
        FileWrites writes(f->root().appDir() + "/config", "WaveMath.conf");
        w.control.onWaveformChange("W6", label, value);
        QCOMPARE(w.wave()->saveArgs("W6"), before);
        QCOMPARE(writes.take(), 0);
    }

    // The token list is kept in the record only: a restart loses it unless
    // another change of the channel was written after it.
    void tokenListNeedsAWrittenChange()
    {
        const QVariantList tokens { 2, "U1-1", "*", 1, "", "+", 1, "", "+", 1, "", "+", 0 };
        {
            Wired w;
            w.control.onWaveformChange("W1", "FormulaArray", tokens);
            QCOMPARE(w.args("W1").fourOperList, tokens);
            w.control.onWaveformChange("W2", "FormulaArray", tokens);
            w.control.onWaveformChange("W2", "Unit", "kPa");
        }
        Wired again;
        QVERIFY(again.args("W1").fourOperList != tokens);
        QCOMPARE(again.args("W2").fourOperList, tokens);
        QCOMPARE(again.args("W2").units, QStringLiteral("kPa"));
    }

    // "Switch" goes through the registry: channel.conf changes, the wave
    // unit's file does not. The other labels reach their listeners.
    void waveEdits()
    {
        Wired w;
        OperationControl &c = w.control;
        FileWrites writes(f->root().appDir() + "/config", "WaveMath.conf");
        c.onWaveformChange("W3", "Switch", true);
        QCOMPARE(config("channel.conf").value("W3").toBool(), true);
        QVERIFY(gChannels.value("W3"));
        QCOMPARE(writes.take(), 0);

        QSignalSpy colour(&w.channel.mChannelModel, &ChannelModel::sigChColor);
        QSignalSpy range(&w.channel.mChannelModel, &ChannelModel::sigYRange);
        QSignalSpy units(&c, &OperationControl::sigUnitsChange);
        QSignalSpy formula(&c, &OperationControl::sigFormula);
        // Each edit is written at once.
        c.onWaveformChange("W3", "Color", "#00FF2F");
        QCOMPARE(writes.take(), 1);
        c.onWaveformChange("W3", "Upper", 50.5);
        QCOMPARE(writes.take(), 1);
        c.onWaveformChange("W3", "Unit", "mm");
        QCOMPARE(writes.take(), 1);
        c.onWaveformChange("W3", "Formula", "[(1*U1-1)+(1*)+(1*)+(1*)]+0");
        QCOMPARE(writes.take(), 1);
        c.onWaveformChange("W3", "Formula Type", 4);
        QCOMPARE(writes.take(), 1);
        QCOMPARE(colour.count(), 1);
        QCOMPARE(range.count(), 1);
        QCOMPARE(range.first().at(2).toDouble(), 50.5);
        QCOMPARE(units.count(), 1);
        QCOMPARE(formula.count(), 1);
        QCOMPARE(formula.first().at(0).toString(), QStringLiteral("Integration()"));
        const QJsonObject section = config("WaveMath.conf").value("W3_CH_ARGS").toObject();
        QCOMPARE(section.value("upper").toDouble(), 50.5);
        QCOMPARE(section.value("units").toString(), QStringLiteral("mm"));
        QCOMPARE(section.value("formulaType").toInt(), 4);
        QCOMPARE(section.value("fourOperFormula").toString(),
            QStringLiteral("[(1*U1-1)+(1*)+(1*)+(1*)]+0"));

        // A channel that is off is drawn by nobody: no colour or range goes out.
        c.onWaveformChange("W4", "Color", "#00FF2F");
        c.onWaveformChange("W4", "Lower", -5);
        QCOMPARE(colour.count(), 1);
        QCOMPARE(range.count(), 1);
    }

    // Copying W1 to W2 and W3 with the formula page open: one write of the
    // wave unit's file, then one refresh of the page's rows.
    void copyWritesOnce()
    {
        Wired w;
        OperationControl &c = w.control;
        c.setPageField("Formula");
        c.onWaveformChange("W1", "Formula Type", 2);
        c.setPageField("Formula");
        FileWrites writes(f->root().appDir() + "/config", "WaveMath.conf");
        QSignalSpy rows(&c, &OperationControl::sigWaveCalcFormula);
        int writesAtRefresh = -1;
        connect(&c, &OperationControl::sigWaveCalcFormula, &c,
            [&] { writesAtRefresh = writes.take(); });
        c.setCopyData(
            QJsonObject { { "sourceCh", "W1" }, { "copyTo", QJsonArray { "W2", "W3" } } });
        QCOMPARE(rows.count(), 1);
        QCOMPARE(writesAtRefresh, 1);
        QCOMPARE(c.getWaveCalcFormula().at(2).toObject().value("formulaType").toInt(), 2);
        QCOMPARE(
            config("WaveMath.conf").value("W3_CH_ARGS").toObject().value("formulaType").toInt(), 2);
    }

    // Opening the setup of a channel whose source went off: the first
    // channel offered takes its place, in the record and the file.
    void setupFallsBack()
    {
        Wired w;
        OperationControl &c = w.control;
        c.onWaveformChange("W4", "Formula Type", 1);
        c.setChNameOfFormula("W4");
        QJsonObject args = c.getConfigFormulaArgs();
        QCOMPARE(args.value("allChName").toArray(), (QJsonArray { "U1-1", "U1-2" }));
        args.insert("chName", "U1-2");
        args.insert("resetIntervalDay", 1);
        args.insert("resetIntervalHour", 2);
        args.insert("resetIntervalMin", 3);
        c.setConfigFormulaArgs(args);
        QCOMPARE(w.args("W4").targetChName, QStringLiteral("U1-2"));
        QCOMPARE(w.args("W4").resetInterval, 86400 + 7200 + 180);
        c.setChNameOfFormula("W4");
        QCOMPARE(c.getConfigFormulaArgs().value("chNameIndex").toInt(), 1);

        w.channel.mChannelModel.setChSwitch("U1-2", false);
        c.setChNameOfFormula("W4");
        QCOMPARE(c.getConfigFormulaArgs().value("chName").toString(), QStringLiteral("U1-1"));
        QCOMPARE(c.getConfigFormulaArgs().value("chNameIndex").toInt(), 0);
        QCOMPARE(w.args("W4").targetChName, QStringLiteral("U1-1"));
        QCOMPARE(
            config("WaveMath.conf").value("W4_CH_ARGS").toObject().value("targetChName").toString(),
            QStringLiteral("U1-1"));

        // The four-arithmetic editor gets the channel's tokens and the
        // channels a term may use.
        c.setChNameOfFourOper("W4");
        QCOMPARE(c.getConfigFourOperArgs().value("formulaArray").toArray().size(), 13);
        QCOMPARE(c.getConfigFourOperArgs().value("allChName").toArray(), QJsonArray { "U1-1" });
    }

    // Without a channel control nothing is reached and nothing announced.
    void withoutChannelControl()
    {
        QQmlApplicationEngine engine;
        QQmlComponent component(&engine);
        component.setData(RootQml, QUrl());
        std::unique_ptr<QObject> root(component.create());
        OperationControl c;
        c.setRootObject(root.get());
        QSignalSpy page(&c, &OperationControl::sigPageField);
        QSignalSpy copy(&c, &OperationControl::sigCopyData);
        c.setPageField("Formula");
        c.setCopyData(QJsonObject { { "sourceCh", "W1" }, { "copyTo", QJsonArray { "W2" } } });
        c.onWaveformChange("W1", "Unit", "V");
        QCOMPARE(c.getPageField(), QStringLiteral("Formula"));
        QCOMPARE(page.count(), 0);
        QCOMPARE(copy.count(), 0);
    }
};

QTEST_MAIN(TestOperationControl)
#include "tst_operationcontrol.moc"
