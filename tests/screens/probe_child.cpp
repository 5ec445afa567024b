// The whole program under a test's remote control: the real start-up with the
// real root document, plus a line protocol on standard input, read on the GUI
// thread once the event loop runs:
//   "key <sequence>"  presses and releases the key ("Ctrl+M") on the root
//                     window, so it passes the application's event filters
//                     as a front-panel key does;
//   "dump"            prints one line "dump <json>": the traces of the
//                     waveform plot, the value table's rows and every value
//                     the run state and the elapsed time took;
//   "shot <file>"     saves what the root window shows, for a person;
//   "quit"            ends the event loop.
// It only reads the program's objects; end of input ends the loop too, so a
// test that dies does not leave the program behind.
#include "AppControls.h"
#include "Startup.h"
#include "control/ScreenControl.h"
#include "model/TableValueModel.h"
#include "view/WavePaintedItem.h"
#include "wave/WaveGraph.h"
#include "wave/WaveMainPlot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <unistd.h>

namespace {

class Probe : public QObject
{
public:
    // Finds the program's objects; false while the root window is not there.
    bool attach()
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && AppControls::findWaveItem(quick)) {
                mRoot = quick;
                break;
            }
        }
        if (!mRoot)
            return false;
        mWaveItem = AppControls::findWaveItem(mRoot);
        QQmlEngine *engine = qmlEngine(mRoot);
        if (engine) {
            mScreen = qobject_cast<ScreenControl *>(
                engine->rootContext()
                    ->contextProperty(QStringLiteral("ScreenControl"))
                    .value<QObject *>());
        }
        if (!mScreen)
            return false;
        // The values they hold now, then every change.
        mTrigStates.append(mScreen->getTrigState());
        mInstantTimes.append(mScreen->getInstantTime());
        connect(mScreen, &ScreenControl::sigTrigState, this,
            [this] { mTrigStates.append(mScreen->getTrigState()); });
        connect(mScreen, &ScreenControl::sigInstantTime, this,
            [this] { mInstantTimes.append(mScreen->getInstantTime()); });

        mInput = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(mInput, &QSocketNotifier::activated, this, [this] { readInput(); });
        reply("probe ready");
        return true;
    }

private:
    void reply(const QByteArray &line)
    {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    void readInput()
    {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            mInput->setEnabled(false);
            mPending.append("quit");
        } else {
            mBuffer.append(buf, int(n));
            int end;
            while ((end = mBuffer.indexOf('\n')) >= 0) {
                mPending.append(mBuffer.left(end).trimmed());
                mBuffer.remove(0, end + 1);
            }
        }
        // A key's action may run a nested event loop (busy windows), in which
        // the next line arrives: it waits until the command before is done.
        if (mBusy)
            return;
        mBusy = true;
        while (!mPending.isEmpty())
            run(mPending.takeFirst());
        mBusy = false;
    }

    void run(const QByteArray &line)
    {
        if (line.startsWith("key ")) {
            const QKeySequence sequence = QKeySequence::fromString(
                QString::fromUtf8(line.mid(4)), QKeySequence::PortableText);
            if (sequence.isEmpty()) {
                reply("error " + line);
                return;
            }
            const auto key = Qt::Key(sequence[0] & ~Qt::KeyboardModifierMask);
            const auto modifiers = Qt::KeyboardModifiers(sequence[0] & Qt::KeyboardModifierMask);
            if (mRoot) {
                QTest::keyPress(mRoot, key, modifiers);
                QTest::keyRelease(mRoot, key, modifiers);
            }
            reply("key done");
        } else if (line == "dump") {
            reply("dump " + QJsonDocument(dump()).toJson(QJsonDocument::Compact));
        } else if (line.startsWith("shot ")) {
            const QString file = QString::fromLocal8Bit(line.mid(5));
            const bool saved = mRoot && QGuiApplication::primaryScreen()
                && QGuiApplication::primaryScreen()->grabWindow(mRoot->winId()).save(file);
            reply(saved ? "shot done" : "shot failed");
        } else if (line == "quit") {
            reply("quit done");
            QCoreApplication::quit();
        } else if (!line.isEmpty()) {
            reply("error " + line);
        }
    }

    QJsonObject dump() const
    {
        QJsonObject traces;
        WaveMainPlot *plot = mWaveItem ? mWaveItem->plot() : nullptr;
        if (plot) {
            for (const QString &name : plot->graphNames()) {
                QJsonArray points;
                const QSharedPointer<QCPGraphDataContainer> data = plot->graph(name)->data();
                for (auto it = data->constBegin(); it != data->constEnd(); ++it)
                    points.append(QJsonArray { it->key, it->value });
                traces.insert(name, points);
            }
        }

        TableValueModel *table = TableValueModel::getInstance();
        const QHash<int, QByteArray> roles = table->roleNames();
        QJsonArray rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QJsonObject row;
            for (int role = TableValueModel::ChRole; role <= TableValueModel::Calc10Role; ++role)
                row.insert(QString::fromUtf8(roles.value(role)),
                    table->data(table->index(r), role).toString());
            rows.append(row);
        }

        return QJsonObject {
            { QStringLiteral("traces"), traces },
            { QStringLiteral("table"), rows },
            { QStringLiteral("trigState"), QJsonArray::fromStringList(mTrigStates) },
            { QStringLiteral("instantTime"), QJsonArray::fromStringList(mInstantTimes) },
        };
    }

    QPointer<QQuickWindow> mRoot;
    QPointer<WavePaintedItem> mWaveItem;
    QPointer<ScreenControl> mScreen;
    QSocketNotifier *mInput = nullptr;
    QByteArray mBuffer;
    QList<QByteArray> mPending;
    bool mBusy = false;
    QStringList mTrigStates;
    QStringList mInstantTimes;
};

Probe *gProbe = nullptr;

// Start-up lets pending events run now and then (the boot splash paints
// itself) before the event loop runs; the probe waits for the loop.
void attachWhenRunning()
{
    if (gProbe && (QThread::currentThread()->loopLevel() == 0 || !gProbe->attach()))
        QTimer::singleShot(10, attachWhenRunning);
}

void installProbe()
{
    gProbe = new Probe;
    // It goes with the event loop, before the controls it watches.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        delete gProbe;
        gProbe = nullptr;
    });
    QTimer::singleShot(0, attachWhenRunning);
}

} // namespace

int main(int argc, char *argv[])
{
    qAddPreRoutine(installProbe);
    return startKorvanta(argc, argv, QUrl(QStringLiteral("qrc:/ui/main.qml")));
}
