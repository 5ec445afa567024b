#include "GlobalConst.h"
#include "base/UnitBase.h"
#include "data/DataProducer.h"
#include "model/ChannelModel.h"
#include "protocol/ControlProtocol.h"
#include "protocol/WirelessUnitConn.h"

#include "CardSimulator.h"
#include "HubFixture.h"

#include <QHostAddress>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

// A simulated card in slot 1 measures; the real hub sets it up and starts
// it, the producer's slot reader takes its frames off the FIFOs, and a
// consumer on the pool takes the converted values out of the channel
// queues as a record task does.
class TestAcquisitionE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(16); }

    void cardFramesReachChannelQueues()
    {
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        HubFixture fixture;
        CardSimulator card(fixture.root().rootDir(), 0);
        // Sample s of a frame (10 per frame at 10 ms): the voltage channels
        // carry s in mV plus their number in µV, the thermocouple 5 mV plus
        // s × 10 µV; the two junctions differ, so the wrong one would show.
        card.setRawWordFunction([](quint32 frame, int block, int ch) -> qint32 {
            const qint32 sample = qint32(frame) * 10 + block;
            return ch == 17 ? 5000 + sample * 10 : sample * 1000 + ch;
        });
        card.setJunctionWords(250, 180);
        QVERIFY(card.start());
        ControlProtocol *hub = fixture.hub();
        ChannelModel model;
        DataProducer producer(&model);

        model.onUnitConnChange(1, 0, true);
        const QSharedPointer<UnitBase> unit = model.modualMessage(1);
        QVERIFY(unit);
        const QStringList names { "U1-1", "U1-4", "U1-17" };
        for (const QString &name : names) {
            {
                UnitWriteLocker lock(unit.data());
                ChMessage *ch = unit->channelMessage(name);
                if (name == "U1-17") {
                    ch->inputType = code(InputType::Tc);
                    ch->tc->type = QStringLiteral("K");
                    ch->tc->range = 500;
                    ch->tc->rjc = 0;
                } else {
                    ch->inputType = code(InputType::Voltage);
                    ch->voltage->range = 10;
                }
            }
            unit->setRangeGear(name);
            model.setChSwitch(name, true);
        }
        {
            UnitWriteLocker lock(unit.data());
            unit->mSampleInterval = 0.01;
            unit->mSampleIntervalLabel = QStringLiteral("10ms");
        }
        hub->setAllUnitName(model.allUnitName());
        hub->setChSwitchAndRange();
        hub->setSampleInterval();
        QTRY_COMPARE_WITH_TIMEOUT(card.channelMask(), (1u << 0) | (1u << 3) | (1u << 16), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(card.sampleInterval(), 0.01, 30000);

        // The consumer: looks a queue up, then takes its values under the
        // unit lock, as the record task does.
        std::atomic<bool> consuming { true };
        std::atomic<int> takenFirst { 0 };
        QMap<QString, QList<data_type>> taken;
        auto takeAll = [&] {
            for (const QString &name : names) {
                QQueue<data_type> *queue = nullptr;
                {
                    QMutexLocker locker(&producer.mQueueMapMutex);
                    queue = producer.mChQueues.value(name);
                }
                if (!queue)
                    continue;
                producer.setMutex(name, true);
                while (!queue->isEmpty())
                    taken[name].append(queue->dequeue());
                producer.setMutex(name, false);
            }
            takenFirst.store(taken.value(names.first()).size());
        };
        producer.setRecordInterval(0.01);
        producer.dataProduce();
        QVERIFY(producer.mIsRunning.load());
        QTRY_VERIFY_WITH_TIMEOUT(card.isMeasuring(), 30000);
        QFuture<void> consumer = QtConcurrent::run([&] {
            while (consuming.load()) {
                takeAll();
                QThread::msleep(5);
            }
        });
        // Six frames and the lead block.
        QTRY_VERIFY_WITH_TIMEOUT(takenFirst.load() >= 61, 30000);
        producer.stopRun();
        QTRY_VERIFY_WITH_TIMEOUT(!card.isMeasuring(), 30000);
        producer.waitForConversions();
        consuming.store(false);
        consumer.waitForFinished();
        takeAll();

        // Every channel got the same run of samples, in order from the
        // card's first frame, the first sample twice.
        DataConversion reference;
        const int count = taken.value("U1-1").size();
        QVERIFY2(count >= 61, qPrintable(QString::number(count)));
        for (int k = 0; k < names.size(); ++k) {
            const QString &name = names.at(k);
            const QList<data_type> got = taken.value(name);
            QCOMPARE(got.size(), count);
            const int chNum = name.mid(3).toInt();
            for (int i = 0; i < count; ++i) {
                const qint32 sample = qMax(0, i - 1);
                const qint32 raw = chNum == 17 ? 5000 + sample * 10 : sample * 1000 + chNum;
                const data_type expected
                    = reference.dataConversion(1, k, raw, name, unit.data(), chNum, 250, 180);
                if (got.at(i) != expected) {
                    QFAIL(qPrintable(QStringLiteral("%1 value %2: %3, expected %4")
                                         .arg(name)
                                         .arg(i)
                                         .arg(double(got.at(i)))
                                         .arg(double(expected))));
                }
            }
        }
        // 5 mV with the junction of channels 16-30 (18.0 °C) is about 139.6 °C
        // (with the other junction's 25.0 °C it would be about 146.6 °C).
        const data_type tc = taken.value("U1-17").first();
        QVERIFY2(tc > 138.5f && tc < 141.0f, qPrintable(QString::number(double(tc))));
    }
};

QTEST_MAIN(TestAcquisitionE2E)
#include "tst_acquisition_e2e.moc"
