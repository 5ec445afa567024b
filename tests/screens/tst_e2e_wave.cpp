// A run seen on the instrument's screen: the real program (the probe child)
// started on settings an earlier use left, against a simulated card in the
// first slot, run and stopped with the front-panel keys, its waveform, value
// table and status bar read back and compared with the run's buffer files.
#include "CardSimulator.h"
#include "E2eSettings.h"
#include "HubFixture.h"
#include "ModelBase.h"
#include "model/TableValueModel.h"
#include "platform/NestedWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr double Interval = 0.1; // s, the record interval the settings give

// The probe child under the test's hand: its replies ("dump …", "key done",
// …) apart from its log, which is everything else it prints.
class ProbeProcess
{
public:
    explicit ProbeProcess(const QString &workDir)
    {
        mProcess.setWorkingDirectory(workDir);
        QObject::connect(&mProcess, &QProcess::readyReadStandardOutput, [this] { takeOutput(); });
        QObject::connect(&mProcess, &QProcess::readyReadStandardError,
            [this] { mLog += mProcess.readAllStandardError(); });
    }
    ~ProbeProcess()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        // The end of its input ends the program as "quit" does (a failed
        // check returned early); it is killed only when that does not work.
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(30000)) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }

    QProcess &process() { return mProcess; }
    bool start()
    {
        mProcess.start(QStringLiteral(PROBE_CHILD), QStringList());
        return mProcess.waitForStarted(30000);
    }

    void send(const QByteArray &line) { mProcess.write(line + '\n'); }

    // Waits until `done` holds, or the program ended, or `ms` passed.
    bool waitFor(int ms, const std::function<bool()> &done)
    {
        platform::NestedWait wait;
        wait.wakeOn(&mProcess, &QProcess::readyReadStandardOutput);
        wait.wakeOn(&mProcess, &QProcess::readyReadStandardError);
        wait.wakeOn(&mProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        return wait.until(ms, [&] { return done() || mProcess.state() == QProcess::NotRunning; })
            && done();
    }
    bool waitForLog(const QByteArray &text, int ms = 60000)
    {
        return waitFor(ms, [&] { return mLog.contains(text); });
    }
    // Sends `line` and waits for its reply, the first line starting with
    // `prefix` after it; empty when none came.
    QByteArray request(const QByteArray &line, const QByteArray &prefix, int ms = 30000)
    {
        const int from = mReplies.size();
        send(line);
        QByteArray found;
        waitFor(ms, [&] {
            for (int i = from; i < mReplies.size(); ++i) {
                if (mReplies.at(i).startsWith(prefix)) {
                    found = mReplies.at(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    QJsonObject dump()
    {
        const QByteArray reply = request("dump", "dump ");
        if (reply.isEmpty())
            return QJsonObject();
        mLastDump = reply.mid(5);
        return QJsonDocument::fromJson(mLastDump).object();
    }

    QByteArray log() const { return mLog; }
    QByteArray lastDump() const { return mLastDump; }
    QByteArray logTail(int lines = 40) const
    {
        QList<QByteArray> all = mLog.split('\n');
        return all.mid(qMax(0, all.size() - lines)).join('\n');
    }

private:
    void takeOutput()
    {
        mOut += mProcess.readAllStandardOutput();
        int end;
        while ((end = mOut.indexOf('\n')) >= 0) {
            const QByteArray line = mOut.left(end);
            mOut.remove(0, end + 1);
            static const QList<QByteArray> replyHeads
                = { "dump ", "key done", "shot ", "quit done", "probe ready", "error " };
            bool isReply = false;
            for (const QByteArray &head : replyHeads)
                isReply = isReply || line.startsWith(head);
            if (isReply)
                mReplies.append(line);
            else
                mLog += line + '\n';
        }
    }

    QProcess mProcess;
    QByteArray mOut;
    QByteArray mLog;
    QList<QByteArray> mReplies;
    QByteArray mLastDump;
};

// On a failure, what the program said last and what it showed last.
class FailureReport
{
public:
    explicit FailureReport(const ProbeProcess &probe)
        : mProbe(probe)
    {
    }
    ~FailureReport()
    {
        if (!QTest::currentTestFailed())
            return;
        qInfo("---- the program's last log lines ----\n%s", mProbe.logTail().constData());
        qInfo("---- the last dump ----\n%s", mProbe.lastDump().constData());
    }

private:
    const ProbeProcess &mProbe;
};

// The trace of one channel as (key, value) pairs.
QVector<QPair<double, double>> pointsOf(const QJsonObject &dump, const QString &ch)
{
    QVector<QPair<double, double>> points;
    for (const QJsonValue &p : dump.value(QStringLiteral("traces")).toObject().value(ch).toArray())
        points.append({ p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble() });
    return points;
}

QStringList stringsOf(const QJsonObject &dump, const QString &key)
{
    QStringList list;
    for (const QJsonValue &v : dump.value(key).toArray())
        list.append(v.toString());
    return list;
}

// What the program said of the card (late, silent, out of step), for a
// failure.
QString saidOfCard(const QByteArray &log)
{
    return QString::fromUtf8(log)
        .split(QLatin1Char('\n'))
        .filter(QStringLiteral("Unit1"))
        .join(QLatin1Char('\n'));
}

// A calculation result: five significant digits.
QString figure(double value)
{
    return TableValueModel::reserve5ValidFigure(value) + QStringLiteral("V");
}

// A value in the channel's unit: no more decimals than its display shows.
QString shown(double value, const QString &channel)
{
    return TableValueModel::valueText(value, e2e::displayDecimals(channel)) + QStringLiteral("V");
}

} // namespace

class TestE2eWave : public QObject
{
    Q_OBJECT
private slots:
    void runDrawnAndTabled();
};

void TestE2eWave::runDrawnAndTabled()
{
    HubFixture fixture; // stub commands first on PATH, the test root; no hub here
    TestRoot &root = fixture.root();
    e2e::Options options;
    options.trigger = false;
    options.recordTimeSec = 30; // the keys end the run long before
    options.autoStart = false; // the start key starts it
    options.timeDiv = QStringLiteral("1s"); // a run of a few seconds fits one screen
    options.calcRow1Type = 3; // "Maximum"
    QVERIFY(e2e::writeSettings(root, options));

    CardSimulator card(root.rootDir(), 0); // card slot 1 ("Unit1")
    card.setRawWordFunction(e2e::rampWords());
    QVERIFY(card.start());
    e2e::FrontPanelReader panel;
    QVERIFY(panel.open(root));

    ProbeProcess probe(root.base());
    FailureReport report(probe);
    QVERIFY(probe.start());
    QVERIFY2(probe.waitForLog("boot end"), probe.logTail().constData());

    // Until start-up has finished the key passes on; during a run Ctrl+M
    // passes on too, so a repeat is harmless.
    QElapsedTimer clock;
    clock.start();
    while (!probe.log().contains("采集开始") && clock.elapsed() < 60000
        && probe.process().state() == QProcess::Running) {
        probe.request("key Ctrl+M", "key done");
        probe.waitForLog("采集开始", 1000);
    }
    QVERIFY2(probe.log().contains("采集开始"), probe.logTail().constData());

    // During the run: every point drawn is a recorded sample at its time.
    QTest::qWait(3000);
    QDir().mkpath(QStringLiteral(KORVANTA_RUN_DIR));
    QCOMPARE(probe.request("shot " KORVANTA_RUN_DIR "/e2e-wave-run.png", "shot "),
        QByteArray("shot done"));
    const QJsonObject during = probe.dump();
    QCOMPARE(during.value(QStringLiteral("traces")).toObject().keys().size(),
        e2e::openChannels().size());
    for (const QString &ch : e2e::openChannels()) {
        const QVector<float> samples = e2e::bufferSamples(root, ch);
        const int written = e2e::writtenCount(samples);
        const QVector<QPair<double, double>> points = pointsOf(during, ch);
        QVERIFY2(!points.isEmpty(), qPrintable(ch));
        for (const auto &p : points) {
            const qint64 i = qRound64(p.first / Interval);
            QVERIFY2(qAbs(p.first - double(i) * Interval) < 1e-9 && i >= 0 && i < written,
                qPrintable(
                    QStringLiteral("%1: key %2 of %3 written").arg(ch).arg(p.first).arg(written)));
            QCOMPARE(p.second, double(samples.at(int(i))));
        }
    }

    // The stop key; then the plot draws up to the last written sample.
    QVERIFY(!probe.request("key Ctrl+L", "key done").isEmpty());
    QVERIFY2(probe.waitForLog("采集结束", 30000), probe.logTail().constData());
    const QVector<float> first = e2e::bufferSamples(root, QStringLiteral("U1-1"));
    const int n = e2e::writtenCount(first);
    // Three seconds and more at 100 ms; a short run would prove little.
    QVERIFY2(n >= 10, qPrintable(QString::number(n)));
    QJsonObject after;
    QVERIFY(probe.waitFor(10000, [&] {
        after = probe.dump();
        const auto points = pointsOf(after, QStringLiteral("U1-1"));
        return !points.isEmpty() && qRound64(points.last().first / Interval) >= n - 1;
    }));

    for (const QString &ch : e2e::openChannels()) {
        const QVector<float> samples = e2e::bufferSamples(root, ch);
        QCOMPARE(e2e::writtenCount(samples), n);
        // The acquisition's lead block, then one ramp step each; W1 is
        // twice U1-1.
        const bool math = ch.startsWith(QLatin1Char('W'));
        const int cardCh = math ? 1 : ch.mid(3).toInt();
        const auto rampIndex = [&](int i) {
            return e2e::rampIndexOf(cardCh, math ? samples.at(i) / 2 : samples.at(i));
        };
        QCOMPARE(samples.at(1), samples.at(0));
        QVERIFY2(rampIndex(0) >= 0, qPrintable(ch));
        // One ramp step a sample: the card kept its pace and lost nothing,
        // so however late a busy machine lets its frames come through, its
        // count places each value at its moment and nothing takes it out of
        // step.
        for (int i = 2; i < n; ++i) {
            QVERIFY2(rampIndex(i) == rampIndex(i - 1) + 1,
                qPrintable(QStringLiteral("%1 sample %2: ramp step %3 after %4; the card dropped "
                                          "%5 frames; the program said:\n%6")
                               .arg(ch)
                               .arg(i)
                               .arg(rampIndex(i))
                               .arg(rampIndex(i - 1))
                               .arg(card.framesDropped())
                               .arg(saidOfCard(probe.log()))));
        }

        const QVector<QPair<double, double>> points = pointsOf(after, ch);
        QCOMPARE(points.size(), n);
        for (int i = 0; i < n; ++i) {
            QVERIFY2(qAbs(points.at(i).first - double(i) * Interval) < 1e-9,
                qPrintable(QStringLiteral("%1 key %2").arg(ch).arg(points.at(i).first)));
            QCOMPARE(points.at(i).second, double(samples.at(i)));
        }
    }

    // The value table: one row per channel, in channel order.
    const QJsonArray table = after.value(QStringLiteral("table")).toArray();
    QCOMPARE(table.size(), e2e::openChannels().size());
    for (int r = 0; r < table.size(); ++r) {
        const QString ch = e2e::openChannels().at(r);
        const QVector<float> samples = e2e::bufferSamples(root, ch);
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += double(samples.at(i));
        const double last = samples.at(n - 1);
        const double low = samples.at(0);
        const QJsonObject row = table.at(r).toObject();
        QCOMPARE(row.value(QStringLiteral("ch")).toString(), ch);
        QCOMPARE(row.value(QStringLiteral("curVal")).toString(), shown(last, ch));
        QCOMPARE(row.value(QStringLiteral("max")).toString(), shown(last, ch));
        QCOMPARE(row.value(QStringLiteral("min")).toString(), shown(low, ch));
        QCOMPARE(row.value(QStringLiteral("ave")).toString(), shown(sum / n, ch));
        QCOMPARE(row.value(QStringLiteral("pp")).toString(), shown(last - low, ch));
        QCOMPARE(row.value(QStringLiteral("calc1")).toString(), figure(last));
    }

    // The status bar: the run state went to measuring and ended stopped;
    // the elapsed time rose to the last sample's.
    const QStringList states = stringsOf(after, QStringLiteral("trigState"));
    QVERIFY2(states.contains(QStringLiteral("Measuring...")), qPrintable(states.join('|')));
    QCOMPARE(states.constLast(), QStringLiteral("Stop"));
    const QStringList times = stringsOf(after, QStringLiteral("instantTime"));
    QCOMPARE(times.constLast(), ModelBase::formatTime(qint64(n - 1) * 100));
    QVERIFY2(times.size() > 2, qPrintable(times.join('|')));
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i) > times.at(i - 1), qPrintable(times.join('|')));

    probe.send("quit");
    QVERIFY2(probe.process().waitForFinished(30000), probe.logTail().constData());
    QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process().exitCode(), 0);

    // The interface ran without a script error.
    static const QRegularExpression qmlError(
        QStringLiteral("ReferenceError|TypeError|Cannot assign|Binding loop detected"));
    const QStringList errors
        = QString::fromUtf8(probe.log()).split(QLatin1Char('\n')).filter(qmlError);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestE2eWave)
#include "tst_e2e_wave.moc"
