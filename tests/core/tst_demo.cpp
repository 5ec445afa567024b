// `scripts/run.sh --demo` as a newcomer uses it: the script plugs in its
// simulated units, starts the program, a run is started and stopped with the
// keyboard equivalents of the panel's Start and Stop keys, and the program is
// ended. The buffer files hold what the simulated units sent, and nothing the
// script started is left running.
#include "XWindows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &id : file.readAll().simplified().split(' ')) {
            if (!id.isEmpty())
                children.append(id.toLongLong());
        }
    }
    return children;
}

QString programName(qint64 pid)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// The number of samples a square wave of ±3 V has written: it is never 0.
int squareCount(const QVector<float> &samples)
{
    int n = 0;
    while (n < samples.size() && samples.at(n) != 0.0f)
        ++n;
    return n;
}

// Whether a process is there and not yet a zombie.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// The first `count` sample slots of a buffer file (the file is laid out for
// the whole recording length, far more than a test records).
QVector<float> samplesOf(const QString &file, int count = 2000)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = in.read(qint64(count) * qint64(sizeof(float)));
    QVector<float> samples(data.size() / int(sizeof(float)));
    if (!samples.isEmpty())
        std::memcpy(samples.data(), data.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void runWithDemoUnits();
};

void TestDemo::runWithDemoUnits()
{
    XWindows x;
    QVERIFY2(x.isOpen(), "needs an X server (the test runs under Xvfb)");
    QTemporaryDir runDir;
    QVERIFY(runDir.isValid());

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANTA_RUN_DIR"), runDir.path());
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray out;
    connect(&script, &QProcess::readyRead, [&] { out += script.readAll(); });
    script.start(QStringLiteral("bash"),
        { QStringLiteral(KORVANTA_SOURCE_DIR "/scripts/run.sh"), QStringLiteral("--demo") });
    QVERIFY(script.waitForStarted());
    // A failed check ends the script as a user would, so that nothing it
    // started outlives the test.
    struct EndScript
    {
        QProcess &process;
        ~EndScript()
        {
            if (process.state() == QProcess::NotRunning)
                return;
            ::kill(pid_t(process.processId()), SIGTERM);
            process.waitForFinished(60000);
        }
    } endScript { script };

    // The units come first, then the program; its root window shows once
    // start-up has ended.
    qint64 programPid = 0;
    qint64 unitsPid = 0;
    unsigned long rootWindow = 0;
    const auto rootWindowShown = [&] {
        for (qint64 child : childrenOf(script.processId())) {
            const QString name = programName(child);
            if (name == QLatin1String("korvanta"))
                programPid = child;
            else if (name == QLatin1String("korvanta_demo_units"))
                unitsPid = child;
        }
        for (const XWindows::Window &w : x.windowsOf(programPid)) {
            if (w.viewable && w.type == QLatin1String("NORMAL") && w.size.width() >= 1000)
                rootWindow = w.id;
        }
        return rootWindow != 0;
    };
    // The script builds what it starts first (up to date here, but a loaded
    // machine is slow to say so).
    QTRY_VERIFY_WITH_TIMEOUT(rootWindowShown() || script.state() == QProcess::NotRunning, 120000);
    QVERIFY2(rootWindow != 0, out.right(3000).constData());
    QVERIFY(out.contains("demo units ready"));
    const QList<qint64> socats = childrenOf(unitsPid);
    QCOMPARE(socats.size(), 3); // the pty pairs of two card slots and the pulse port

    // Keys count once start-up has ended; both cards have registered by then
    // or soon after. A key that comes while a busy window shows (a card
    // registering) is swallowed, as on the instrument: press again.
    const QString log = runDir.path() + QStringLiteral("/app/logs/log.txt");
    const auto logHas = [&log](const QByteArray &text) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(logHas("boot end") && logHas("DEMO-TC"), 60000);
    const QString buffer = runDir.path() + QStringLiteral("/app/buffer/");
    // Ctrl+M is the Start key; a few seconds of samples, then Ctrl+L, Stop.
    for (int press = 0; press < 10 && !logHas("Ctrl+M Start"); ++press) {
        QVERIFY(x.sendKey(rootWindow, "m", true));
        (void)QTest::qWaitFor([&] { return logHas("Ctrl+M Start"); }, 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(squareCount(samplesOf(buffer + QStringLiteral("U1-3.dat"))) >= 30, 60000);
    for (int press = 0; press < 10 && !logHas("Ctrl+L Stop"); ++press) {
        QVERIFY(x.sendKey(rootWindow, "l", true));
        (void)QTest::qWaitFor([&] { return logHas("Ctrl+L Stop"); }, 5000);
    }
    QVERIFY(logHas("Ctrl+L Stop"));

    // The program and the script end on SIGTERM, the units with them.
    QVERIFY(::kill(pid_t(script.processId()), SIGTERM) == 0);
    QVERIFY2(script.waitForFinished(60000), out.right(3000).constData());
    out += script.readAll();
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QVERIFY2(script.exitCode() == 0, out.right(3000).constData());
    QVERIFY(out.contains("app/buffer/"));
    for (qint64 pid : socats + QList<qint64> { programPid, unitsPid })
        QVERIFY2(!isAlive(pid), qPrintable(QStringLiteral("process %1 left running").arg(pid)));

    // The square wave of U1-3 (±3 V) is never 0: its samples count the run.
    const QVector<float> square = samplesOf(buffer + QStringLiteral("U1-3.dat"));
    const int n = squareCount(square);
    QVERIFY2(n >= 30, qPrintable(QStringLiteral("%1 samples").arg(n)));
    bool high = false;
    bool low = false;
    for (int i = 0; i < n; ++i) {
        QVERIFY2(qAbs(qAbs(square.at(i)) - 3.0f) < 1e-4f, qPrintable(QString::number(square.at(i))));
        (square.at(i) > 0 ? high : low) = true;
    }
    QVERIFY(high && low);

    struct Expected
    {
        const char *channel;
        float low;
        float high;
    };
    // The sine of U1-1 (5 V) and the room temperature of U2-1, after the
    // run's lead samples.
    for (const Expected &e : { Expected { "U1-1", -5.001f, 5.001f },
             Expected { "U2-1", 21.0f, 25.5f } }) {
        const QVector<float> samples = samplesOf(buffer + QLatin1String(e.channel) + ".dat");
        QVERIFY2(samples.size() >= n, e.channel);
        for (int i = 2; i < n - 1; ++i) {
            QVERIFY2(samples.at(i) >= e.low && samples.at(i) <= e.high,
                qPrintable(QStringLiteral("%1 sample %2: %3")
                               .arg(QLatin1String(e.channel))
                               .arg(i)
                               .arg(double(samples.at(i)))));
        }
    }
    // P1 counts 6 to 12 pulses a sample: its count rises by that much, from
    // its first block on (the pulse unit starts after the cards; its first
    // block stands where it was measured).
    const QVector<float> pulses = samplesOf(buffer + QStringLiteral("P1.dat"));
    int counting = 1;
    while (counting < pulses.size() && pulses.at(counting) == 0.0f)
        ++counting;
    QVERIFY2(counting < 10, qPrintable(QStringLiteral("P1 counts from sample %1").arg(counting)));
    for (int i = counting + 1; i < n - 1; ++i) {
        const float step = pulses.at(i) - pulses.at(i - 1);
        QVERIFY2(step >= 6.0f && step <= 12.0f,
            qPrintable(QStringLiteral("P1 sample %1: %2 after %3")
                           .arg(i)
                           .arg(double(pulses.at(i)))
                           .arg(double(pulses.at(i - 1)))));
    }
}

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
