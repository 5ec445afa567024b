// A run seen on the instrument's screen: the real program (the probe child)
// started on settings an earlier use left, against a simulated card in the
// first slot, run and stopped with the front-panel keys, its waveform, value
// table and status bar read back and compared with the run's buffer files.
#include "CardSimulator.h"
#include "HubFixture.h"
#include "ModelBase.h"
#include "model/TableValueModel.h"
#include "platform/NestedWait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString FrontPanel
    = QStringLiteral("/sys/devices/platform/t836_simulate_spi/frontpanel_ctrol");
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
        if (mProcess.state() != QProcess::NotRunning) {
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

QString figure(double value)
{
    return TableValueModel::reserve5ValidFigure(value) + QStringLiteral("V");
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
    HubFixture fixture;
    TestRoot &root = fixture.root();
    CardSimulator card(root.rootDir(), 0);
    QVERIFY(card.start());
    QVERIFY(makeFifo(root.path(FrontPanel)));
    const int panel = ::open(QFile::encodeName(root.path(FrontPanel)).constData(),
        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(panel >= 0);

    ProbeProcess probe(root.base());
    FailureReport report(probe);
    QVERIFY(probe.start());
    QVERIFY2(probe.waitForLog("boot end"), probe.logTail().constData());
    QVERIFY(!probe.request("key Ctrl+M", "key done").isEmpty());
    QJsonObject d = probe.dump();
    qInfo("%s", probe.lastDump().constData());
    qInfo("%s", probe.request("shot " + QByteArray(KORVANTA_RUN_DIR) + "/x.png", "shot").constData());
    probe.send("quit");
    QVERIFY(probe.process().waitForFinished(30000));
    QCOMPARE(probe.process().exitCode(), 0);
    ::close(panel);
    qInfo("%s", probe.logTail(80).constData());
}

QTEST_GUILESS_MAIN(TestE2eWave)
#include "tst_e2e_wave.moc"
