// Pool tasks hold unit objects from the registry while the GUI thread
// connects, changes and disconnects the units. Meant to run under
// AddressSanitizer as well: a unit used after its destruction, or a half-
// changed channel list, shows there.
#include "Globals.h"

#include "tst_registry_fixture.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

using registrytest::Registry;

class TestRegistryStress : public QObject
{
    Q_OBJECT
private slots:
    // Every connection and switch writes an info line; thousands of them
    // only hide what matters.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.info=false\ndefault.debug=false");
    }

    // A task holding a unit across its disconnection keeps it whole; the
    // unit goes when the task lets go, on the GUI thread.
    void heldUnitOutlivesDisconnection()
    {
        Registry r;
        r.model->onUnitConnChange(1, 0, true);
        QPointer<UnitBase> watch = r.unit(1).data();
        QThread *destroyedOn = nullptr;
        QObject::connect(watch.data(), &QObject::destroyed,
            [&destroyedOn] { destroyedOn = QThread::currentThread(); });

        QSemaphore holding;
        QSemaphore dropped;
        std::atomic<int> channels { 0 };
        QString colour;
        QFuture<void> task = QtConcurrent::run([&] {
            QSharedPointer<UnitBase> unit = r.model->modualMessage(1);
            holding.release();
            dropped.acquire(); // the GUI thread has disconnected the unit
            {
                UnitReadLocker lock(unit.data());
                channels = unit->channelName().size();
                colour = unit->channelMessage("U1-30")->color.name();
            }
            unit.reset(); // the last holder
        });
        holding.acquire();
        r.model->onUnitConnChange(1, 0, false);
        QVERIFY(!r.unit(1));
        QVERIFY(!watch.isNull());
        dropped.release();
        task.waitForFinished();

        QCOMPARE(channels.load(), 30);
        QVERIFY(QColor::isValidColor(colour));
        QVERIFY(!watch.isNull()); // deferred to the GUI thread
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 30000);
        QCOMPARE(destroyedOn, QThread::currentThread());
    }

    // Without a holder the unit goes at once.
    void unheldUnitGoesAtOnce()
    {
        Registry r;
        r.model->onUnitConnChange(6, 1, true);
        QPointer<UnitBase> watch = r.unit(6).data();
        r.model->onUnitConnChange(6, 1, false);
        QVERIFY(watch.isNull());
    }

    void poolTasksAgainstConnections()
    {
        Registry r;
        std::atomic<bool> stop { false };
        std::atomic<int> uses { 0 };
        std::atomic<int> snapshots { 0 };
        std::atomic<int> faults { 0 };
        QThreadPool pool;
        pool.setMaxThreadCount(6);

        // Record steps: take the unit, read its records under its lock,
        // keep it a little, read it again.
        auto reader = [&](quint16 unitId) {
            while (!stop) {
                const QSharedPointer<UnitBase> unit = r.model->modualMessage(unitId);
                if (!unit) {
                    QThread::yieldCurrentThread();
                    continue;
                }
                double sum = 0;
                {
                    UnitReadLocker lock(unit.data());
                    for (const QString &name : unit->channelName()) {
                        const ChMessage *ch = unit->channelMessage(name);
                        sum += ch->stateId + ch->trigger->upperLimit;
                        if (const DisplayArg *d = unit->getDisplayOfInput(name))
                            sum += d->zoom + d->units.size();
                    }
                    sum += unit->mOpenChCount + unit->mSampleInterval;
                }
                QThread::usleep(100);
                {
                    UnitReadLocker lock(unit.data());
                    sum += unit->channelMessage(unit->channelName().last())->color.red();
                }
                if (!(sum >= 0))
                    ++faults;
                ++uses;
            }
        };
        // The acquisition's and the data files' view of the open channels.
        auto lists = [&] {
            while (!stop) {
                const QMap<QString, QStringList> byUnit = ModelBase::openChToUnitAndCh();
                const QStringList open = chOpensSnapshot();
                const QMap<QString, bool> states = channelsSnapshot();
                // A list is never seen half changed: always in channel order,
                // every pulse and wave-math channel always known.
                QStringList sorted = open;
                ModelBase::chSort(sorted);
                if (sorted != open || byUnit.size() > 4 || !states.contains("P8")
                    || !states.contains("W30"))
                    ++faults;
                ++snapshots;
            }
        };
        QList<QFuture<void>> tasks;
        for (quint16 id : { 1, 1, 2, 6 })
            tasks << QtConcurrent::run(&pool, reader, id);
        tasks << QtConcurrent::run(&pool, lists);

        int created = 0;
        std::atomic<int> destroyed { 0 };
        for (int i = 0; i < 150; ++i) {
            const quint16 type = i % 3 == 2 ? 2 : 0;
            r.model->onUnitConnChange(1, type, true);
            r.model->onUnitConnChange(2, 0, true);
            r.model->onUnitConnChange(6, 1, true);
            for (quint16 id : { 1, 2, 6 }) {
                ++created;
                QObject::connect(
                    r.unit(id).data(), &QObject::destroyed, [&destroyed] { ++destroyed; });
            }
            const QString u1 = QStringLiteral("U1-%1").arg(i % 15 + 1);
            r.model->listValChange("Unit1", u1, "switch", true, false);
            r.model->listValChange("Unit1", u1, "range", i % 10, false);
            r.model->listValChange("Unit1", u1, "input", i % 2 ? "Tc" : "Voltage", false);
            r.model->listValChange("Remote2", "R2-3", "switch", i % 2 == 0, false);
            r.model->listValChange("Pulse", "P1", "switch", i % 2 == 1, false);
            r.model->onUnitConnChange(1, type, false);
            r.model->onUnitConnChange(6, 1, false);
            r.model->onUnitConnChange(2, 0, false);
            if (i % 8 == 0)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        stop = true;
        for (QFuture<void> &task : tasks)
            task.waitForFinished();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(uses > 0);
        QVERIFY(snapshots > 0);
        QCOMPARE(faults.load(), 0);
        QCOMPARE(destroyed.load(), created);
        QCOMPARE(r.model->allUnitName(), QStringList { "Pulse" });
        QCOMPARE(gChannels.size(), 38);
    }
};

QTEST_MAIN(TestRegistryStress)
#include "tst_registry_stress.moc"
