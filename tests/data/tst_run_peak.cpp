// The busiest local set-up: four cards of 25 channels each at 10 ms, 100
// channels in all, for ten seconds. The drawing period is 2000 ms here and
// the acquisition drops frames once a consumer lags a second; the run must
// keep up so that every buffer file holds its card's ramp, sample for
// sample.

#include "RunRig.h"

class TestRunPeak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(24); }

    void hundredChannelsAtTenMs()
    {
        RunRig rig;
        // Sample s of channel c carries s mV plus c µV.
        const CardSimulator::RawWordFunction ramp = [](quint32 frame, int block, int ch) {
            return qint32((frame * 10 + quint32(block)) * 1000 + quint32(ch));
        };
        for (int slot = 0; slot < 4; ++slot)
            rig.addCard(slot)->setRawWordFunction(ramp);
        rig.build(0.01);
        QStringList names;
        for (int unit = 1; unit <= 4; ++unit) {
            QStringList ofUnit;
            for (int ch = 1; ch <= 25; ++ch)
                ofUnit << QString("U%1-%2").arg(unit).arg(ch);
            rig.openCardChannels(unit, ofUnit, 0.01, "10ms");
            names << ofUnit;
        }
        QCOMPARE(gChOpens.size(), 100);
        for (CardSimulator *card : qAsConst(rig.cards)) {
            QTRY_COMPARE_WITH_TIMEOUT(card->channelMask(), (1u << 25) - 1, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(card->sampleInterval(), 0.01, 30000);
        }
        QCOMPARE(UnitModel::drawPeriod(100, 0.01).periodMs, qint64(2000));
        rig.engine->onSetFileSize(100000);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine->getCurRecordNum() >= 1000, 60000);
        rig.stop();
        const quint64 recorded = rig.engine->getCurRecordNum();
        for (CardSimulator *card : qAsConst(rig.cards))
            QCOMPARE(card->framesDropped(), 0u);

        // Each file: the first sample twice (the lead block), then every
        // sample of the card once, in order. Each card counts from where its
        // own start went out: no data before its first value, and after its
        // last what the cards started later delivered beyond it (its frame
        // with those samples came after the stop).
        DataConversion reference;
        for (const QString &name : qAsConst(names)) {
            const int unitId = ModelBase::chNameToUnitId(name);
            const int ch = ModelBase::chNameToId(name);
            const QSharedPointer<UnitBase> unit = rig.registry->modualMessage(quint16(unitId));
            QVERIFY(unit);
            data_type noData;
            {
                UnitReadLocker lock(unit.data());
                noData = reference.noData(unit->channelMessage(name));
            }
            quint64 from = 0;
            while (from < recorded && rig.stored(name, from) == noData)
                ++from;
            quint64 to = recorded;
            while (to > from && rig.stored(name, to - 1) == noData)
                --to;
            // A busy machine may answer each start a while later, and the
            // last frame of a card started earlier ends before the others'.
            QVERIFY2(from <= 100 && recorded - to <= 110 && to > from + 800,
                qPrintable(QString("%1: values from %2 to %3 of %4").arg(name).arg(from).arg(to).arg(recorded)));
            for (quint64 i = from; i < to; ++i) {
                const qint32 sample = qint32(i == from ? 0 : i - from - 1);
                const data_type expected = reference.dataConversion(
                    unitId, ch - 1, sample * 1000 + ch, name, unit.data(), ch, 250, 250);
                const data_type got = rig.stored(name, i);
                if (got != expected) {
                    QFAIL(qPrintable(QString("%1 index %2: %3, expected %4")
                                         .arg(name)
                                         .arg(i)
                                         .arg(double(got))
                                         .arg(double(expected))));
                }
            }
        }
    }
};

QTEST_MAIN(TestRunPeak)
#include "tst_run_peak.moc"
