// The per-sample channel walk: a record found once is used again only while
// its unit object is the same one.

#include "base/UnitBase.h"
#include "board/M4180Module.h"
#include "model/UnitWalk.h"

#include "TestRoot.h"

#include <QtTest>

#include <memory>

class TestUnitWalk : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> mRoot;
    QSharedPointer<UnitBase> mCard; // what the lookup hands out for unit 1

    UnitLookup lookup()
    {
        return [this](int id) { return id == 1 ? mCard : QSharedPointer<UnitBase>(); };
    }

private slots:
    void initTestCase()
    {
        mRoot = std::make_unique<TestRoot>();
        QVERIFY(mRoot->isValid());
    }

    // A card replaced between two samples (pulled and plugged in again) is
    // read anew; a card gone gives no record; a record of the same card is
    // the one found before.
    void replacedUnit()
    {
        mCard = QSharedPointer<M4180Module>::create(1);
        const UnitLookup units = lookup();
        UnitEpochs epochs;
        UnitSlot slot(QStringLiteral("U1-2"));
        QCOMPARE(slot.unitId, 1);

        ChMessage *first = nullptr;
        {
            UnitWalk<UnitReadLocker> walk(units, epochs);
            first = walk.record(slot);
            QVERIFY(first);
            QCOMPARE(first, mCard->channelMessage(QStringLiteral("U1-2")));
        }
        {
            UnitWalk<UnitReadLocker> walk(units, epochs);
            QCOMPARE(walk.record(slot), first);
        }

        // The old object is still held while the new one is made, so the
        // two cannot share an address.
        QSharedPointer<UnitBase> old = mCard;
        mCard = QSharedPointer<M4180Module>::create(1);
        {
            UnitWalk<UnitReadLocker> walk(units, epochs);
            ChMessage *now = walk.record(slot);
            QVERIFY(now);
            QCOMPARE(now, mCard->channelMessage(QStringLiteral("U1-2")));
            QVERIFY(now != first);
        }
        old.reset();

        mCard.reset();
        {
            UnitWalk<UnitReadLocker> walk(units, epochs);
            QVERIFY(!walk.record(slot));
        }
        // Gone and back as a new object: found again.
        mCard = QSharedPointer<M4180Module>::create(1);
        {
            UnitWalk<UnitReadLocker> walk(units, epochs);
            QCOMPARE(walk.record(slot), mCard->channelMessage(QStringLiteral("U1-2")));
        }
        // Replaced with no walk in between: the new object may take the old
        // one's address, and must still not be mistaken for it.
        for (int i = 0; i < 5; ++i) {
            mCard.reset();
            mCard = QSharedPointer<M4180Module>::create(1);
            UnitWalk<UnitReadLocker> walk(units, epochs);
            QCOMPARE(walk.record(slot), mCard->channelMessage(QStringLiteral("U1-2")));
        }
        mCard.reset();
    }

    // The walk holds a unit's lock while it is on that unit, and lets go
    // when it moves on or ends: a writer on another thread gets in then.
    void lockHeldPerUnit()
    {
        mCard = QSharedPointer<M4180Module>::create(1);
        const UnitLookup units = lookup();
        UnitEpochs epochs;
        UnitSlot onCard(QStringLiteral("U1-1"));
        UnitSlot elsewhere(QStringLiteral("U2-1")); // no such unit here
        std::atomic<bool> written { false };
        UnitWalk<UnitReadLocker> walk(units, epochs);
        QVERIFY(walk.record(onCard));
        QThread *writer = QThread::create([&] {
            UnitWriteLocker lock(mCard.data());
            written.store(true);
        });
        writer->start();
        QTest::qWait(100);
        QVERIFY(!written.load());
        QVERIFY(!walk.record(elsewhere));
        QTRY_VERIFY_WITH_TIMEOUT(written.load(), 10000);
        writer->wait();
        delete writer;
        mCard.reset();
    }
};

QTEST_GUILESS_MAIN(TestUnitWalk)
#include "tst_unitwalk.moc"
